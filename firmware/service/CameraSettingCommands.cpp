/*
 * Console commands that check an argument where it has a limit and then post a message to the
 * camera task or the inspection manager. The tasks act on it later, so a result of 0 means only
 * that the argument was accepted. Settings with a value travel in a new command from
 * postNewCommand, while the snap and block commands reuse two static objects. Strobe mode, strobe
 * polarity and white balance are also stored through LMSXFileIO; strobe polarity and zoom go
 * straight to CamHal with no message.
 */
#include "service/CameraSettingCommands.h"

#include "acquisition/CamTask.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/CommandPost.h"
#include "service/CameraMessageIds.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

// Messages of the camera task.
constexpr uint32_t kSetExposureTime = 81;
constexpr uint32_t kSetDecimationLevel = 82;
constexpr uint32_t kSetStrobeMode = 1142;
// Messages of the inspection manager.
constexpr uint32_t kSoftwareOverride = 1062;
constexpr uint32_t kSetCaptureMode = 1064;
constexpr uint32_t kResetPassFailCount = 1127;
constexpr uint32_t kBlockProductChange = 1196;
constexpr uint32_t kUnblockProductChange = 1197;

// The limits are inclusive: decimation level 4 is sent, 5 is refused.
constexpr uint32_t kLargestDecimationLevel = 4;
constexpr uint32_t kLargestGain = 100;
constexpr uint32_t kLargestTriggerWidth = 1000000;
constexpr uint32_t kLargestStrobeMode = 3;
constexpr uint32_t kLargestColourValue = 255;
constexpr uint32_t kLargestZoom = 2;

// Long-lived commands, posted by pointer: their receivers keep them.
CMF_Command_VAR snapCommand;
// Shared by both block commands, which differ only in the message number written into it before
// posting.
CMF_Command_VAR blk_command;

// The tag sets the type the value has inside the variant, so it must be the one the receiver reads
// for this message. The result is 0 whether or not the command was queued.
int32_t toCamera(uint32_t message, uint16_t tag, uint32_t value)
{
    postNewCommand(CamTask::Instance(), message, CMF_Variant::ofScalar(tag, value));
    return 0;
}

int32_t toManager(uint32_t message, uint16_t tag, uint32_t value)
{
    postNewCommand(InspMgrTask::Instance(), message, CMF_Variant::ofScalar(tag, value));
    return 0;
}

int32_t toManager(uint32_t message)
{
    postNewCommand(InspMgrTask::Instance(), message);
    return 0;
}

// The shared block command with the message set; the queue's answer is not reported.
int32_t postBlockCommand(uint32_t message)
{
    // Overwrites the object in place. If a 1196 were still waiting in the queue, writing 1197
    // would change that entry too, which is why the calls must not overlap.
    blk_command.messageType = message;
    InspMgrTask::Instance()->putQueue(&blk_command);
    return 0;
}

// Prints the refusal of a value above the largest one allowed.
bool refused(uint32_t value, uint32_t largest, const char* name)
{
    if (value <= largest) {
        return false;
    }
    // Printed as signed, so a -1 typed at the console shows as -1 and not as 4294967295.
    conPrintf("ERROR - invalid %s (%d) \n", name, static_cast<int32_t>(value));
    return true;
}

// Sends a bounded setting to the camera task, or refuses it with nothing sent.
int32_t toCameraUpTo(uint32_t largest, const char* name, uint32_t message, uint16_t tag, uint32_t value)
{
    if (refused(value, largest, name)) {
        return -1;
    }
    return toCamera(message, tag, value);
}

}  // namespace

void lmsx::reportSettingHeldForCapture(const CamTask* camera, const char* setting, uint32_t value)
{
    // The state is read after the setting was posted, and the camera task may move on meanwhile,
    // so the line is a hint to the operator and decides nothing.
    if (camera != nullptr && (camera->isSnapArmed() || camera->isCapturing())) {
        conPrintf("%s %u applies at the next capture.\n", setting, static_cast<unsigned>(value));
    }
}

int32_t SetIterationModeAuto() { return toManager(kSetIterationMode, VT_UI2, AUTO_ITERATION_MODE); }
int32_t SetSnapModeAuto() { return toCamera(kSetSnapMode, VT_UI2, SNAP_AUTOMATIC); }
int32_t SetSnapModeManual() { return toCamera(kSetSnapMode, VT_UI2, SNAP_ON_REQUEST); }
int32_t SetCapModeNone() { return toManager(kSetCaptureMode, VT_UI2, CAPTURE_NONE); }
int32_t SetImageBufferStateEnabled() { return toCamera(kSetImageBufferState, VT_UI2, 1); }
int32_t SetProcBufferStateEnabled() { return toCamera(kSetProcBufferState, VT_UI2, 1); }
int32_t SetInspectionModeIdle() { return toManager(kSetInspectionMode, VT_UI2, INSPECT_MODE_IDLE); }
int32_t SetTriggerModeImmediate() { return toCamera(kSetTriggerMode, VT_UI2, TRIGGER_IMMEDIATE); }
int32_t SetTriggerModeTriggered() { return toCamera(kSetTriggerMode, VT_UI2, TRIGGER_TRIGGERED); }
int32_t EnableBlockProductChange() { return postBlockCommand(kBlockProductChange); }
int32_t DisableBlockProductChange() { return postBlockCommand(kUnblockProductChange); }
int32_t ResetIterationCount() { return toManager(kResetIterationCount); }
int32_t ResetPassFailCount() { return toManager(kResetPassFailCount); }

int32_t SnapImage()
{
    snapCommand.messageType = kSnap;
    CamTask::Instance()->putQueue(&snapCommand);
    return 0;
}

int32_t SetDecimationLevel(uint32_t level)
{
    return toCameraUpTo(kLargestDecimationLevel, "decimation level", kSetDecimationLevel, VT_UI2, level);
}

int32_t SetExposureTime(uint32_t time)
{
    // Posted first and reported afterwards: the notice speaks of a value that is already on its
    // way.
    const int32_t result = toCamera(kSetExposureTime, VT_UI4, time);
    reportSettingHeldForCapture(CamTask::Instance(), "Exposure", time);
    return result;
}

int32_t SetGain(uint32_t gain)
{
    const int32_t result = toCameraUpTo(kLargestGain, "gain", kSetGain, VT_UI4, gain);
    // A refused gain was never sent, so it must not be announced as applying later.
    if (result == 0) {
        reportSettingHeldForCapture(CamTask::Instance(), "Gain", gain);
    }
    return result;
}

int32_t SetMaxIterations(uint32_t num) { return toManager(kSetMaxIterations, VT_UI4, num); }

int32_t SetTriggerDelay(int32_t delay)
{
    // The parameter is signed so that a negative delay can be caught here. After the cast below,
    // -1 would be a delay of 4294967295.
    if (delay < 0) {
        conPrintf("ERROR - invalid delay (%d) \n", delay);
        return -1;
    }
    return toCamera(kSetTriggerDelay, VT_UI4, static_cast<uint32_t>(delay));
}

int32_t SoftwareOverride(uint32_t state)
{
    if (refused(state, 1, "state")) {
        return -1;
    }
    return toManager(kSoftwareOverride, VT_I1, state);
}

int32_t SetTriggerPolarity(int32_t state)
{
    return toCamera(kSetTriggerPolarity, VT_UI4, state != 0 ? TRIGGER_POSITIVE : TRIGGER_NEGATIVE);
}

int32_t SetTriggerWidth(uint32_t width)
{
    return toCameraUpTo(kLargestTriggerWidth, "width", kSetTriggerWidth, VT_I4, width);
}

int32_t SetTriggerDivide(uint32_t divide) { return toCamera(kSetTriggerDivide, VT_UI4, divide); }

int32_t SetStrobeMode(uint32_t mode)
{
    // Nonzero only for a value above 3, so nothing out of range is stored and the cast to the
    // enumeration stays within 0 to 3.
    if (toCameraUpTo(kLargestStrobeMode, "mode", kSetStrobeMode, VT_UI1, mode) != 0) {
        return -1;
    }
    LMSXFileIO::Instance()->set_external_strobe_function(static_cast<EXTERNAL_STROBE_FUNCTION>(mode));
    return 0;
}

int32_t SetStrobePolarity(int32_t state)
{
    // Starts as a mode other than idle, so the change is refused if the call leaves the variable
    // untouched.
    TY_INSPECT_MODE mode = INSPECT_MODE_INSPECT;
    InspMgrTask::Instance()->get_inspection_mode(mode);
    if (mode != INSPECT_MODE_IDLE) {
        conPrintf("Error - Please put the camera in IDLE mode and try again...\n");
        return -1;
    }
    LMSXFileIO* file = LMSXFileIO::Instance();
    // Takes the stored settings as they are and changes only the contact, so the output's other
    // properties survive the write back.
    _OutputSettings strobe = file->GetOutputProperty(kStrobeOutput);
    if (state != 0 && state != 1) {
        conPrintf("Error - Invalid Polarity (%d) \n", state);
        return -1;
    }
    // State 0 gives normally closed and passes true to both hardware calls below; state 1 gives
    // normally open and passes false.
    const bool activeLow = state == 0;
    strobe.contact = activeLow ? OUTPUT_NORMALLYCLOSED : OUTPUT_NORMALLYOPEN;
    file->SetOutputProperty(kStrobeOutput, strobe);
    file->Save(false);
    CamHal* hal = CamHal::Instance();
    hal->set_open_close_map(activeLow, kStrobeOutput);
    hal->setDigOut(activeLow, kStrobeOutput);
    return 0;
}

int32_t ChangeEnabledInspection(uint32_t inspNum) { return toManager(kSetOverrideInspection, VT_UI4, inspNum); }

int32_t ManualWhiteBalance(uint32_t r, uint32_t g, uint32_t b)
{
    // Stops at the first bad value, so 10, 300, 400 reports only g. All three must pass before
    // anything is stored or sent.
    if (refused(r, kLargestColourValue, "r") || refused(g, kLargestColourValue, "g") ||
        refused(b, kLargestColourValue, "b")) {
        return -1;
    }
    const uint32_t values[3] = {r, g, b};
    LMSXFileIO::Instance()->SetWhiteBalanceValues(values);
    postNewCommand(CamTask::Instance(), kSetWhiteBalance, CMF_Variant::ofU32Array(values, 3));
    return 0;
}

int32_t ZoomNtsc(uint32_t factor)
{
    if (refused(factor, kLargestZoom, "zoom factor")) {
        return -1;
    }
    // Acts in the calling task, without a queue; the check above keeps the cast within 0 to 2.
    CamHal::Instance()->zoomNtsc(static_cast<TY_NTSC_ZOOM>(factor));
    return 0;
}
