// The console's image acquisition commands: trigger, snap, exposure, gain,
// field of view and strobe of the camera task.
#include <cstdint>

#include "acquisition/CamTask.h"
#include "acquisition/TriggerTask.h"
#include "hal/CamHal.h"
#include "hal/Imager.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Variant.h"
#include "service/CameraMessageIds.h"
#include "service/CameraSettingCommands.h"
#include "service/SerCtrl.h"
#include "service/SerCtrlCommands.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

using serctrl::callByName;
using serctrl::Command;
using serctrl::need;

// These message numbers are a contract with the receiving task: a number changed here alone would
// no longer reach its handler.
constexpr uint32_t kFlush = 61;
constexpr uint32_t kSetDecimation = 82;
constexpr uint32_t kSetStrobe = 1142;
constexpr uint32_t kSetFov = 1208;
constexpr uint32_t kSetSoftTriggerPeriod = 1238;

// Posted by "stm" only; "tm" and "im" go through the manufacturing functions instead.
constexpr uint32_t kSoftTriggeredMode = 2;
// The two codes that setStrobePolarity stores as the contact of the strobe output.
constexpr uint16_t kActiveLow = 2011;
constexpr uint16_t kActiveHigh = 2010;

BaseTask* camera(SerCtrl& c) { return c.services().cameraQueue; }

void postToCamera(SerCtrl& c, uint32_t message) { c.post(camera(c), message); }

void postToCamera(SerCtrl& c, uint32_t message, uint16_t tag, uint32_t value)
{
    c.post(camera(c), message, tag, value);
}

// A long-lived command stays the console's: it is never freed, queued or not.
void postLongLived(BaseTask* queue, CMF_Command_VAR* command)
{
    if (queue == nullptr) {
        serctrl::printUnavailable("the receiving task");
        return;
    }
    // The queue gets the pointer itself and no new command is made, so the same object may be
    // queued several times.
    queue->putQueue(command);
}

// The order is start column, start row, stop column, stop row. All four have the same type, so
// swapped arguments would compile without a warning; changeFov asks for both columns first and has
// to reorder them here.
void sendFov(SerCtrl& c, uint32_t startColumn, uint32_t startRow, uint32_t stopColumn, uint32_t stopRow)
{
    const uint32_t fov[4] = {startColumn, startRow, stopColumn, stopRow};
    c.postArray(camera(c), kSetFov, fov, 4);
}

// Without the camera task the rows are still worked out and shown, but not sent.
void setStartAndStopRows(SerCtrl& c, char* line)
{
    conPuts("formula:  start reg = (16 - 2 + input start row) / 2\n");
    conPuts("           stop reg = (16 + input stop row + 1) / 2\n\n");
    CamTask* cam = need(c.services().camTask, "CamTask");
    tagRECT max;
    if (cam != nullptr) {
        // Only the left and right edges are used later, so that the new rows apply across the full
        // width.
        cam->getMaxFov(max);
    }
    const uint32_t start = static_cast<uint32_t>(c.askNumber("Input the start row (even): ", line));
    const uint32_t stop = static_cast<uint32_t>(c.askNumber("Input the stop row (odd): ", line));
    // The 14 is the 16 - 2 of the printed formula: start row 100 gives 114 / 2 = 57. An even start
    // row makes the sum even, so the division loses nothing.
    const uint32_t actualStart = (start + 14) / 2;
    // The 17 is 16 + 1: stop row 479 gives 496 / 2 = 248. Here it is an odd row that divides
    // evenly.
    const uint32_t actualStop = (stop + 17) / 2;
    if (cam != nullptr) {
        // The rows go out as they were entered; the two values worked out above are only shown.
        sendFov(c, static_cast<uint32_t>(max.left), start, static_cast<uint32_t>(max.right), stop);
    }
    conPrintf("actual start row = %ld\n", static_cast<long>(actualStart));
    conPrintf("actual stop row  = %ld\n\n", static_cast<long>(actualStop));
}

void changeFov(SerCtrl& c, char* line)
{
    const uint32_t startColumn = static_cast<uint32_t>(c.askNumber("Input the start column (even): ", line));
    const uint32_t stopColumn = static_cast<uint32_t>(c.askNumber("Input the stop column (odd): ", line));
    const uint32_t startRow = static_cast<uint32_t>(c.askNumber("Input the start row (even): ", line));
    const uint32_t stopRow = static_cast<uint32_t>(c.askNumber("Input the stop row (odd): ", line));
    sendFov(c, startColumn, startRow, stopColumn, stopRow);
}

// Stores the field of view that the camera task reports and not the numbers typed for "fov". Both
// services are looked up before the test, and nothing is written unless both are there.
void storeFov(SerCtrl& c, char*)
{
    CamTask* cam = need(c.services().camTask, "CamTask");
    LMSXFileIO* file = need(c.services().fileIO, "The camera file");
    if (cam == nullptr || file == nullptr) {
        return;
    }
    tagRECT fov;
    cam->getCurrentFov(fov);
    file->set_current_fov(fov);
}

// Raises the console's task just above the camera task's entered priority
// for one snap, so that the console waits for the snap it sent.
void testSnap(SerCtrl& c, char* line)
{
    const int cameraPriority = c.askNumber("Input the priority of CamTask: ", line);
    CamTask* cam = need(c.services().camTask, "CamTask");
    if (cam == nullptr) {
        return;
    }
    int original = 0;
    // Task 0 means the calling task. Its priority is read before it is changed, so that it can be
    // put back at the end.
    taskPriorityGet(0, &original);
    conPrintf("Setting our priority to 1 less then CamTask, i.e. Priority of %d\n", cameraPriority + 1);
    // In VxWorks a larger number is a lower priority: the answer 100 puts this task at 101, behind
    // a camera task running at 100. The answer is used as typed and not compared with the camera
    // task's real priority.
    taskPrioritySet(0, cameraPriority + 1);
    conPuts("Sending Snap Command to CamTask\n");
    conPuts("Waiting for Snap Complete from CamTask\n");
    // A result of true means that the snap failed. Both outcomes go on to the lines that restore
    // the priority.
    if (cam->snapAndWait(c.snapCommand())) {
        conPuts("Snap completed WITH an ERROR!!!\n");
    } else {
        conPuts("Snap completed WITHOUT an ERROR.\n");
    }
    conPrintf("Setting our priority back to original state, i.e. Priority of %d\n", original);
    taskPrioritySet(0, original);
}

void setTriggerPolarity(SerCtrl& c, char* line)
{
    const int answer = c.askNumber("Input the trigger polarity (1 - positive, 0 - negative): ", line);
    // The message counts the other way round from the prompt: the answer 1 (positive) is sent as
    // 0, and any other answer, even 5, is sent as 1 (negative).
    postToCamera(c, kSetTriggerPolarity, VT_UI4, answer == 1 ? 0 : 1);
}

void setStrobeFunction(SerCtrl& c, char* line)
{
    int function = c.askNumber(
        "Input strobe function (0-disabled, 1-always on, 2-image dependent, 3-user defined): ", line);
    // Any number outside the list becomes 2, image dependent: 7 is sent as 2. Text that is no
    // number reads as 0 and so disables the strobe.
    if (function != 0 && function != 1 && function != 3) {
        function = 2;
    }
    // The message is posted before the camera file is looked up, so a missing file does not keep
    // the new function from the camera task.
    postToCamera(c, kSetStrobe, VT_UI1, static_cast<uint32_t>(function));
    if (LMSXFileIO* file = need(c.services().fileIO, "The camera file")) {
        file->set_external_strobe_function(static_cast<EXTERNAL_STROBE_FUNCTION>(function));
    }
}

// Checks everything before it changes anything: the three services, the idle mode and the answer.
// The new polarity then goes to the camera file first and to the hardware last.
void setStrobePolarity(SerCtrl& c, char* line)
{
    const int answer = c.askNumber("Input strobe polarity (0-Active Low, 1-Active High): ", line);
    // All three are looked up before the common test, so that each missing one can be reported in
    // the same run.
    InspMgrTask* manager = need(c.services().inspMgr, "InspMgrTask");
    LMSXFileIO* file = need(c.services().fileIO, "The camera file");
    CamHal* hal = serctrl::hardware(c);
    if (manager == nullptr || file == nullptr || hal == nullptr) {
        return;
    }
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    manager->get_inspection_mode(mode);
    // The answer has been read by now but nothing has changed, so the command can simply be
    // repeated once the camera is idle.
    if (mode != INSPECT_MODE_IDLE) {
        conPuts("Please put the camera in IDLE mode and try again...\n");
        return;
    }
    // The whole property is read and written back with only its contact changed, which keeps the
    // output's other settings.
    _OutputSettings settings = file->GetOutputProperty(kStrobeOutput);
    // The test sees the number, not the text: 7 is refused, but a word that is no number reads as
    // 0 and selects active low.
    if (answer != 0 && answer != 1) {
        conPrintf("Polarity NOT changed: Invalid entry(%s) \n", line);
        return;
    }
    const uint16_t code = answer == 0 ? kActiveLow : kActiveHigh;
    settings.contact = code;
    file->SetOutputProperty(kStrobeOutput, settings);
    file->Save(false);
    // Both calls get the same flag, true for active low: the answer 0 gives code 2011 and so true,
    // the answer 1 gives 2010 and so false.
    hal->set_open_close_map(code == kActiveLow, kStrobeOutput);
    hal->setDigOut(code == kActiveLow, kStrobeOutput);
}

void updateLatticeHead(SerCtrl& c, char* line)
{
    // Triggered mode is requested before the file name is asked for. The result is not tested, so
    // the command goes on when that function cannot be found.
    callByName("SetTriggerModeTriggered");
    c.ask("Input the file name with full path if needed : ", line);
    if (CamHal* hal = serctrl::hardware(c)) {
        // The path is the whole answer, blanks included, and is cut if it does not fit the
        // console's line buffer.
        hal->reprogramLattice(line);
    }
    conPuts("\n    !!! Please reboot the camera !!!\n\n");
}

// Declared ahead because the table names this function and the function in turn reads the table.
void printAcquisitionHelp(SerCtrl&, char*);

// Maps each word to its action. Some actions call a manufacturing function by name, others post to
// a queue directly, and neither kind passes a result back to the console. A null help text keeps a
// word out of the list but not out of use. Actions that prompt write the answer into line, over
// the command word.
const Command kAcquisitionCommands[] = {
    {"tm", "Enter triggered image mode", [](SerCtrl&, char*) { callByName("SetTriggerModeTriggered"); }},
    {"stm", "Enter soft triggered image mode",
     [](SerCtrl& c, char*) { postToCamera(c, kSetTriggerMode, VT_UI2, kSoftTriggeredMode); }},
    {"im", "Enter immediate image mode", [](SerCtrl&, char*) { callByName("SetTriggerModeImmediate"); }},
    {"sstp", "Set soft trigger period",
     [](SerCtrl& c, char* line) {
         const int period = c.askNumber("Input the soft trigger period in ms: ", line);
         // Sent with a signed type; the cast to unsigned keeps the bits of a negative answer.
         postToCamera(c, kSetSoftTriggerPeriod, VT_I4, static_cast<uint32_t>(period));
     }},
    {"softtrig", "Send a Soft Trigger command",
     [](SerCtrl& c, char*) { postLongLived(c.services().triggerQueue, c.softTriggerCommand()); }},
    {"exp", "Set exposure",
     [](SerCtrl& c, char* line) {
         const uint32_t exposure = static_cast<uint32_t>(c.askNumber("Input the exposure (us) : ", line));
         postToCamera(c, kSetExposure, VT_UI4, exposure);
         // Gets the same number that was just posted, so the report and the message cannot differ.
         reportSettingHeldForCapture(c.services().camTask, "Exposure", exposure);
     }},
    {"gain", "Set gain",
     [](SerCtrl& c, char* line) {
         // Only the low 16 bits are kept, so 65537 becomes 1. The range of 0 to 100 in the prompt
         // is not enforced here.
         const uint32_t gain = static_cast<uint32_t>(c.askNumber("Input the gain (0 ~ 100) : ", line)) & 0xFFFFu;
         postToCamera(c, kSetGain, VT_UI4, gain);
         reportSettingHeldForCapture(c.services().camTask, "Gain", gain);
     }},
    {"sssr", "Set start and stop rows", setStartAndStopRows},
    {"declev", "Set decimation level",
     [](SerCtrl& c, char* line) {
         // The prompt is an argument of the post, so the question is answered before anything is
         // sent.
         postToCamera(c, kSetDecimation, VT_UI2, static_cast<uint32_t>(c.askNumber("Input the decimation level: ", line)));
     }},
    {"asnap", "Enter Auto-Snap mode", [](SerCtrl&, char*) { callByName("SetSnapModeAuto"); }},
    {"msnap", "Enter Manual-Snap mode", [](SerCtrl&, char*) { callByName("SetSnapModeManual"); }},
    {"epb", "Enable Proc Buffer State", [](SerCtrl&, char*) { callByName("SetProcBufferStateEnabled"); }},
    {"dpb", "Disable Proc Buffer State", [](SerCtrl& c, char*) { postToCamera(c, kSetProcBufferState, VT_UI2, 0); }},
    {"eib", "Enable Image Buffer State", [](SerCtrl&, char*) { callByName("SetImageBufferStateEnabled"); }},
    {"dib", "Disable Image Buffer State", [](SerCtrl& c, char*) { postToCamera(c, kSetImageBufferState, VT_UI2, 0); }},
    {"uib", "Update Image Buffer", [](SerCtrl& c, char*) { postLongLived(camera(c), c.updateImageBufferCommand()); }},
    {"snap", "Send Snap command", [](SerCtrl& c, char*) { postLongLived(camera(c), c.snapCommand()); }},
    {"tsnap", "Test Snap command with Snap_Complete and Error", testSnap},
    {"flush", "Flush current SNAP command or buffered image in SDRAM",
     [](SerCtrl& c, char*) { postToCamera(c, kFlush); }},
    {"stw", "Set trigger width",
     [](SerCtrl& c, char* line) {
         postToCamera(c, kSetTriggerWidth, VT_I4, static_cast<uint32_t>(c.askNumber("Input the trigger width: ", line)));
     }},
    {"stp", "Set trigger polarity", setTriggerPolarity},
    {"strb", "Set strobe function", setStrobeFunction},
    {"strbp", "Set strobe polarity", setStrobePolarity},
    {"fov", "Change FOV", changeFov},
    {"sfov", "Store current FOV into flash", storeFov},
    {"updateLatticeHead", nullptr, updateLatticeHead},
    {"hiam", nullptr, printAcquisitionHelp},
};

// Reads the same table that runs the commands, so the list needs no separate upkeep when a row is
// added.
void printAcquisitionHelp(SerCtrl&, char*)
{
    serctrl::printHelpList(" Image Acquisition Management commands\n\n", kAcquisitionCommands, 9);
}

}  // namespace

// A result of 0 means that no row has this word, and the loop then offers the line to the next
// group.
int SerCtrl::image_acquisition_management(char* line)
{
    return serctrl::runCommand(*this, kAcquisitionCommands, line);
}

}  // namespace lmsx
