/*
 * Prints two reports on the console, one of the inspection settings and one of the camera and
 * system settings. Each report first collects its values into locals from the tasks and hardware
 * objects that own them, and only then prints, turning mode numbers into names through the small
 * helpers. The collecting happens in the calling task through direct calls, also for the
 * inspection log, which is asked by message number. The values come from separate calls, so a
 * running system may change between them.
 */
#include "service/SettingsDump.h"

#include <initializer_list>

#include "acquisition/CamTask.h"
#include "acquisition/ImageBuffer.h"
#include "acquisition/Stq.h"
#include "acquisition/SysStat.h"
#include "hal/CamHal.h"
#include "inspection/InspLogTask.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "service/CameraMessageIds.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

// Message numbers that askInspectionLog puts to the log task; the answer comes back as the
// handler's return value.
constexpr uint32_t kLogStrategy = 1199;
constexpr uint32_t kLogCount = 1203;
constexpr uint32_t kLogMissedCount = 1204;
// Used both as the size of the name buffer and as the limit given to the getter, so the two cannot
// drift apart.
constexpr int kInspectionNameSize = 80;

// Names by value, from 0; a value outside them prints as UNKNOWN.
void printNamed(const char* label, int32_t value, std::initializer_list<const char*> names)
{
    const char* name = "UNKNOWN";
    // With two names, 0 and 1 pick one, while 2 and -1 keep UNKNOWN. The lists given by the
    // callers must therefore follow the numeric order of their enums, without gaps.
    if (value >= 0 && static_cast<size_t>(value) < names.size()) {
        name = names.begin()[value];
    }
    conPrintf("%s%s\n", label, name);
}

void printSwitch(const char* what, bool on) { conPrintf("%s is %s\n", what, on ? "ENABLED" : "DISABLED"); }

// The inspection log task's answer to a message, handled in the calling task.
int32_t askInspectionLog(uint32_t message)
{
    // The command exists only for the length of this call, which suits a direct call to the
    // handler; it is not put on a queue.
    CMF_Command_VAR command(message);
    return InspLogTask::Instance()->handle_message(&command);
}

// Takes a plain integer so that the trigger polarity and the product change polarity, two
// different enum types, can share it.
const char* polarityName(int32_t polarity)
{
    return polarity == 0 ? "POSITIVE_POLARITY" : polarity == 1 ? "NEGATIVE_POLARITY" : "UNKNOWN";
}

const char* strobeFunctionName(int32_t function)
{
    switch (function) {
    case STROBE_DISABLED:
        return "DISABLED";
    case STROBE_ALWAYS_ACTIVE:
        return "ALWAYS_ACTIVE";
    case 3:
        return "USER_DEFINED";
    // Every value not listed above ends here, so this name covers more than one number and there
    // is no UNKNOWN for strobe functions.
    default:
        return "IMAGE_DEPENDENT";
    }
}

// Derives the polarity from the output's contact type: a normally closed contact reads as active
// low, a normally open one as active high.
const char* strobePolarityName(uint16_t contact)
{
    return contact == OUTPUT_NORMALLYCLOSED ? "ACTIVE LOW" : contact == OUTPUT_NORMALLYOPEN ? "ACTIVE HIGH" : "UNKNOWN";
}

}  // namespace

int32_t raim()
{
    InspMgrTask* manager = InspMgrTask::Instance();
    // Each local starts with a definite value, so a getter that leaves its argument alone makes
    // the report show that value and not leftover memory.
    TY_ITERATION_MODE iteration = AUTO_ITERATION_MODE;
    int32_t maxIterations = 0;
    int32_t iterationCount = 0;
    TY_INSPECT_MODE inspection = INSPECT_MODE_IDLE;
    TY_CAPTURE_MODE capture = CAPTURE_NEXT;
    uint32_t captureFrame = 0;
    int32_t passCount = 0;
    int32_t failCount = 0;
    int enabled = 0;
    bool softwareOverride = false;
    int current = 0;
    int32_t missedTriggers = 0;
    bool captureImage = false;
    TY_INSP_LOG_MODE logMode = LOGNONE;
    bool logImage = false;
    // Zeroed, so it prints as an empty name if nothing is written to it.
    char name[kInspectionNameSize] = {};
    int32_t selectRegister = 0;
    bool blockProductChange = false;
    int32_t startupSelect = 0;
    bool outputs = false;
    // All getters run before the first line is printed, so slow console output does not spread the
    // readings further apart.
    manager->get_iteration_mode(iteration);
    manager->get_max_iterations(maxIterations);
    manager->get_iteration_count(iterationCount);
    manager->get_inspection_mode(inspection);
    manager->get_capture_mode(capture);
    manager->get_capture_frame(captureFrame);
    manager->get_pass_fail_count(passCount, failCount);
    // Fills two values at once: the number of the enabled inspection and whether software
    // overrides the choice, printed as separate lines below.
    manager->get_enabled_inspection(enabled, softwareOverride);
    manager->get_current_inspection(current);
    manager->get_missed_trigger_count(missedTriggers);
    manager->get_capture_image_enable(captureImage);
    manager->get_insp_log_mode(logMode);
    manager->get_insp_log_image_enable(logImage);
    manager->get_current_inspection_name(name, kInspectionNameSize);
    manager->get_hw_select_register(selectRegister);
    manager->get_block_product_change_state(blockProductChange);
    manager->get_hardware_startup_select(startupSelect);
    // This one state comes from the Stq object, although it is printed among the inspection
    // manager's values.
    Stq::Instance()->get_outputs_enabled_state(outputs);
    // Three separate messages, so an inspection logged in between can show in the later answers
    // and not in the earlier ones.
    const int32_t logStrategy = askInspectionLog(kLogStrategy);
    const int32_t logCount = askInspectionLog(kLogCount);
    const int32_t logMissed = askInspectionLog(kLogMissedCount);

    conPrintf("\n  INSPECTION SETTINGS  \n\n");
    // The position in the list is the enum value: an iteration mode of 1 prints
    // MANUAL_ITERATION_MODE. A value added to one of these enums prints UNKNOWN until its name is
    // added here.
    printNamed("Iteration Mode = ", iteration, {"AUTO_ITERATION_MODE", "MANUAL_ITERATION_MODE"});
    printNamed("Inspection Mode = ", inspection, {"INSPECT_MODE", "EVALUATE_MODE", "TEACH_MODE", "IDLE_MODE"});
    printNamed("Capture Mode = ", capture,
               {"CAPTURE_NEXT", "CAPTURE_NEXT_PASS", "CAPTURE_NEXT_FAIL", "CAPTURE_NONE", "CAPTURE_NEXT_REMOTE",
                "CAPTURE_NEXT_REMOTE_PASS", "CAPTURE_NEXT_REMOTE_FAIL"});
    conPrintf("Current Inspection Number = %d\n", current);
    conPrintf("Enabled Inspection Number = %d\n", enabled);
    printSwitch("Software Override", softwareOverride);
    conPrintf("\n");
    conPrintf("Capture Frame = %u\n", captureFrame);
    conPrintf("Max Iterations = %d\n", maxIterations);
    conPrintf("Iteration Count = %d\n", iterationCount);
    conPrintf("Pass Count = %d\n", passCount);
    conPrintf("Fail Count = %d\n", failCount);
    conPrintf("Missed Trigger Count = %d\n", missedTriggers);
    conPrintf("\n");
    printSwitch("Output", outputs);
    printSwitch("Capture Image", captureImage);
    printNamed("Insp Log Mode = ", logMode,
               {"INSP_LOG_NONE", "INSP_LOG_PASS", "INSP_LOG_FAIL", "INSP_LOG_ALL", "INSP_LOG_REMOTE_ALL",
                "INSP_LOG_REMOTE_PASS", "INSP_LOG_REMOTE_FAIL"});
    printSwitch("Insp Log Image", logImage);
    conPrintf("Current Inspection Name = %s\n", name);
    conPrintf("HW Select Register Value = %d\n", selectRegister);
    conPrintf("HW Start-Up Select Value = %d\n", startupSelect);
    conPrintf("\n");
    conPrintf("Block Product Change mode = %s\n", blockProductChange ? "ENABLED" : "DISABLED");
    // The strategy is the raw answer of the log task, so an answer outside 0 to 2, such as a
    // negative error code, shows as UNKNOWN.
    printNamed("Insp Log Strategy = ", logStrategy,
               {"INSP_LOG_FIFO_STRATEGY", "INSP_LOG_RING_STRATEGY", "INSP_LOG_FIFO_RING_STRATEGY"});
    conPrintf("Insp Log Count = %d\n", logCount);
    conPrintf("Insp Log Missed Count = %d\n", logMissed);
    conPrintf("\n");
    // Called last because the manager is asked to display this part itself, outside the
    // collect-then-print order used above.
    manager->display_pass_fail_count_array();
    return 0;
}

// A second, readable name for the same report.
int32_t PrintInspectionSettings() { return raim(); }

int32_t raiam()
{
    // Decides only the wording of the connection line at the end of the report.
    const bool ppp = SysStat::Instance()->getConnectionPPP();
    CamTask* camera = CamTask::Instance();
    int32_t divide = 0;
    int32_t delay = 0;
    TY_TRIGGER_POLARITY polarity = TRIGGER_POSITIVE;
    int32_t width = 0;
    int32_t softPeriod = 0;
    int32_t gain = 0;
    int32_t exposure = 0;
    uint32_t minWidth = 0;
    uint32_t minHeight = 0;
    tagRECT maxFov{};
    tagRECT currentFov{};
    uint16_t decimation = 0;
    uint32_t frame = 0;
    TY_SNAP_MODE snap = SNAP_AUTOMATIC;
    TY_TRIGGER_MODE trigger = TRIGGER_IMMEDIATE;
    bool procBuffer = false;
    bool imageBuffer = false;
    unsigned char strobeFunction = 0;
    camera->get_trigger_divide(divide);
    camera->get_trigger_delay(delay);
    camera->get_trigger_polarity(polarity);
    camera->get_trigger_width(width);
    camera->get_soft_trigger_period(softPeriod);
    camera->get_gain(gain);
    camera->get_exposure_time(exposure);
    // The smallest field of view comes as a width and a height, the largest and the current one as
    // rectangles, hence the different print formats below.
    camera->getMinFov(minWidth, minHeight);
    camera->getMaxFov(maxFov);
    camera->getCurrentFov(currentFov);
    camera->get_decimation_level(decimation);
    camera->get_frame_number(frame);
    camera->get_snap_mode(snap);
    camera->get_trigger_mode(trigger);
    camera->get_proc_buffer_state(procBuffer);
    camera->get_image_buffer_state(imageBuffer);
    camera->get_external_strobe(strobeFunction);
    // Copies the colour out of the structure behind the pointer, so all three parts printed later
    // belong to one reading.
    const RGBPixel balance = camera->GetWhiteBalanceValues()->referenceColor;
    // A local copy of the strobe output's settings, of which only the contact type is used, to
    // name the polarity.
    const _OutputSettings strobe = LMSXFileIO::Instance()->GetOutputProperty(kStrobeOutput);
    bool synchronised = false;
    bool firstFull = false;
    bool secondFull = false;
    ImageBuffer::Instance()->get_sync_image_buffer_stats(synchronised, firstFull, secondFull);
    TY_PRODUCT_CHANGE_POLARITY selectPolarity = PRODUCT_CHANGE_POSITIVE;
    // Asked of the controller behind CamHal and not of the camera task, which supplies the trigger
    // polarity.
    CamHal::Instance()->getCpApex()->getProductChangeSelectPolarity(selectPolarity);

    conPrintf("\n  SYSTEM SETTINGS  \n\n");
    conPrintf("Trigger Divide = %d\n", divide);
    conPrintf("Trigger Delay = %d\n", delay);
    // The raw number; the same value appears again further down as a name, which helps when it is
    // neither 0 nor 1 and the name reads UNKNOWN.
    conPrintf("Trigger Polarity = %d\n", polarity);
    conPrintf("Trigger Width = %d\n", width);
    conPrintf("Soft Trigger Period = %d\n", softPeriod);
    conPrintf("Gain = %d\n", gain);
    conPrintf("Exposure Time (us) = %d\n", exposure);
    conPrintf("White Balance Values = %d %d %d \n", balance.red, balance.green, balance.blue);
    conPrintf("\n");
    // The casts make the unsigned sizes match the %d in the format.
    conPrintf("Min FOV = width(%d) height(%d)\n", static_cast<int32_t>(minWidth), static_cast<int32_t>(minHeight));
    conPrintf("Max FOV = %d,%d : %d,%d\n", maxFov.left, maxFov.top, maxFov.right, maxFov.bottom);
    conPrintf("Current FOV = %d,%d : %d,%d\n", currentFov.left, currentFov.top, currentFov.right, currentFov.bottom);
    // A 16-bit value is widened to int when passed to a variadic function, so %d fits without a
    // cast.
    conPrintf("Decimation Level = %d\n", decimation);
    conPrintf("Frame Number = %u\n", frame);
    conPrintf("\n");
    printNamed("Snap Mode = ", snap, {"AUTO_SNAP_MODE", "MANUAL_SNAP_MODE"});
    printNamed("Trigger Mode = ", trigger, {"IMMEDIATE_MODE", "TRIGGERED_MODE", "SOFT_TRIGGERED_MODE"});
    printSwitch("Proc Buffer", procBuffer);
    printSwitch("Image Buffer", imageBuffer);
    conPrintf("Trigger Polarity = %s\n", polarityName(polarity));
    conPrintf("Product Change Select Polarity = %s\n", polarityName(selectPolarity));
    conPrintf("\n");
    conPrintf("External Strobe Function = %s\n", strobeFunctionName(strobeFunction));
    conPrintf("External Strobe Polarity = %s\n", strobePolarityName(strobe.contact));
    conPrintf("Image Synchronization is %s\n", synchronised ? "ENABLED" : "DISABLED");
    conPrintf("   Buffer 1 is %s\n", firstFull ? "FULL" : "EMPTY");
    conPrintf("   Buffer 2 is %s\n", secondFull ? "FULL" : "EMPTY");
    conPrintf("Connection to GUI is configured as %s.\n", ppp ? "PPP (serial)" : "Ethernet");
    conPrintf("\n");
    return 0;
}

// A second, readable name for the system report, as PrintInspectionSettings is for the other one.
int32_t PrintSystemSettings() { return raiam(); }
