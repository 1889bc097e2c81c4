/*
 * Turns the PC's camera mode and snap requests into commands for the camera task and the
 * inspection manager. A mode request acts as a switch: when the inspection is idle it starts the
 * requested mode, otherwise it stops the running one. Starting and stopping are sequences of
 * posted commands covering iteration mode, buffers, trigger, snap mode and inspect mode. The
 * single and continuous snaps work only while the inspection is idle and answer with the number
 * expected for the next frame. cameraModeCode goes the other way and derives the PC's mode code
 * from the current settings.
 */
#include "pclink/CameraModeAndSnap.h"

#include "acquisition/CamTask.h"
#include "acquisition/SysStat.h"
#include "inspection/InspMgrTypes.h"
#include "inspection/InspectMode.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx::pclink {

namespace {

// Camera-task commands.
constexpr uint32_t kCamFlush = 61;
constexpr uint32_t kCamTriggerMode = 76;
constexpr uint32_t kCamSnapMode = 77;
constexpr uint32_t kCamProcBuffer = 84;
constexpr uint32_t kCamImageBuffer = 85;
// Inspection-manager commands.
constexpr uint32_t kMgrOverrideInspection = 1060;
constexpr uint32_t kMgrIterationMode = 1122;
constexpr uint32_t kMgrResetIterations = 1125;
constexpr uint32_t kMgrInspectMode = 1126;
// The RAM-disk inspection that teach runs.
constexpr uint32_t kTeachInspection = 10000;
// Checks of the image channel before a snap goes on without it.
constexpr int kChannelChecks = 11;

void toCamera(CommsMgr& comms, uint32_t id, uint32_t value)
{
    postNew(comms, TASK_CAMTASK, id, scalarVariant(VT_UI2, value));
}

void toManager(CommsMgr& comms, uint32_t id, uint32_t value)
{
    postNew(comms, TASK_INSPMGR, id, scalarVariant(VT_UI2, value));
}

bool isLive(int32_t code) { return code == kCameraModeTeachLive || code == kCameraModeEvaluateLive; }

// The automatic snap mode is posted last, after the buffers and the immediate trigger. That
// trigger and snap mode together are what cameraModeCode recognises as live.
void prepareLive(CommsMgr& comms)
{
    toManager(comms, kMgrIterationMode, MANUAL_ITERATION_MODE);
    toCamera(comms, kCamProcBuffer, 0);
    toCamera(comms, kCamImageBuffer, 1);
    toCamera(comms, kCamTriggerMode, TRIGGER_IMMEDIATE);
    toCamera(comms, kCamSnapMode, SNAP_AUTOMATIC);
}

void prepareTriggered(CommsMgr& comms)
{
    toManager(comms, kMgrIterationMode, AUTO_ITERATION_MODE);
    toCamera(comms, kCamProcBuffer, 0);
    toCamera(comms, kCamImageBuffer, 0);
    // Starts as immediate, so the triggered mode is also chosen if the getter leaves the value
    // alone.
    TY_TRIGGER_MODE trigger = TRIGGER_IMMEDIATE;
    CamTask::Instance()->get_trigger_mode(trigger);
    // A timed or hardware trigger the PC chose stays in force.
    if (trigger == TRIGGER_IMMEDIATE) {
        toCamera(comms, kCamTriggerMode, TRIGGER_TRIGGERED);
    }
    toCamera(comms, kCamSnapMode, SNAP_ON_REQUEST);
    postNew(comms, TASK_CAMTASK, kCamFlush);
}

TY_INSPECT_MODE inspectModeOf(int32_t code)
{
    switch (code) {
        case kCameraModeInspect:
            return INSPECT_MODE_INSPECT;
        case kCameraModeTeach:
        case kCameraModeTeachLive:
            return INSPECT_MODE_TEACH;
        case kCameraModeEvaluate:
        case kCameraModeEvaluateLive:
            return INSPECT_MODE_EVALUATE;
        // An unknown code ends up as idle; startMode then still posts the triggered preparation,
        // but no inspection mode is started.
        default:
            return INSPECT_MODE_IDLE;
    }
}

// The iteration reset and a flush go out before the new settings, and the inspect mode follows
// them. For teach, the inspection override is posted ahead of the mode. Product changes are
// unblocked only for inspect; stopMode blocks them again.
void startMode(CommsMgr& comms, int32_t code)
{
    postNew(comms, TASK_INSPMGR, kMgrResetIterations);
    postNew(comms, TASK_CAMTASK, kCamFlush);
    if (isLive(code)) {
        prepareLive(comms);
    } else {
        prepareTriggered(comms);
    }
    const TY_INSPECT_MODE mode = inspectModeOf(code);
    if (mode == INSPECT_MODE_TEACH) {
        postNew(comms, TASK_INSPMGR, kMgrOverrideInspection, scalarVariant(VT_UI4, kTeachInspection));
    }
    toManager(comms, kMgrInspectMode, mode);
    if (mode == INSPECT_MODE_INSPECT) {
        comms.postFixed(TASK_INSPMGR, comms.unblockProductChange());
    }
}

// Puts the camera on request first, which ends automatic snapping, and flushes last. It needs no
// mode code, because the same steps end every mode.
void stopMode(CommsMgr& comms)
{
    toCamera(comms, kCamSnapMode, SNAP_ON_REQUEST);
    toManager(comms, kMgrIterationMode, MANUAL_ITERATION_MODE);
    toCamera(comms, kCamProcBuffer, 1);
    toCamera(comms, kCamImageBuffer, 1);
    toManager(comms, kMgrInspectMode, INSPECT_MODE_IDLE);
    comms.postFixed(TASK_INSPMGR, comms.blockProductChange());
    postNew(comms, TASK_CAMTASK, kCamFlush);
}

bool imageChannelConnected()
{
    SysStat* status = SysStat::Instance();
    // About a fortieth of a second in ticks; the added 1 keeps the pause from being 0 at clock
    // rates below 40. At 60 ticks a second it is 60 / 40 + 1 = 2 ticks, so the ten pauses between
    // eleven checks block the calling task for about a third of a second at most.
    const int pause = sysClkRateGet() / 40 + 1;
    for (int check = 0; check < kChannelChecks; ++check) {
        if (check > 0) {
            taskDelay(pause);
        }
        if (status->IsBackXferConnection()) {
            return true;
        }
    }
    return false;
}

// A forecast, not the number of a frame already taken: with 41 as the current number it returns
// 42.
uint32_t nextFrameNumber()
{
    uint32_t frame = 0;
    CamTask::Instance()->get_frame_number(frame);
    return frame + 1u;
}

void replyFrame(CommsMgr& comms, uint32_t frame) { comms.reply(scalarVariant(VT_UI4, frame)); }

}  // namespace

// Live needs both the immediate trigger and automatic snapping; teach with automatic snapping but
// a hardware trigger is reported as plain teach. Inspect and remote teach ignore the trigger and
// snap settings.
int32_t cameraModeCode(int32_t inspectMode, int32_t triggerMode, int32_t snapMode)
{
    const bool liveSnaps = triggerMode == TRIGGER_IMMEDIATE && snapMode == SNAP_AUTOMATIC;
    switch (inspectMode) {
        case INSPECT_MODE_INSPECT:
        case INSPECT_MODE_REMOTE_TEACH:
            return kCameraModeInspect;
        case INSPECT_MODE_EVALUATE:
            return liveSnaps ? kCameraModeEvaluateLive : kCameraModeEvaluate;
        case INSPECT_MODE_TEACH:
            return liveSnaps ? kCameraModeTeachLive : kCameraModeTeach;
        default:
            return kCameraModeIdle;
    }
}

void setCameraMode(CommsMgr& comms)
{
    const CMF_Variant request = comms.param();
    if (request.tag != VT_I4) {
        comms.setStatus(CommsMgr::kWrongType);
        return;
    }
    // While a mode is running the requested code is not looked at, so changing from teach to
    // inspect takes two requests: the first stops teach, the second starts inspect.
    if (inspectionIsIdle()) {
        startMode(comms, request.value.i32);
    } else {
        stopMode(comms);
    }
}

// Refusal answers with frame 0. A missing image channel only sets the failed status: the snap is
// still posted and its frame number still returned.
void snapImage(CommsMgr& comms)
{
    SysStat::Instance()->SetSnapContinuous(false);
    if (!inspectionIsIdle()) {
        comms.setStatus(CommsMgr::kRefused);
        replyFrame(comms, 0);
        return;
    }
    if (!imageChannelConnected()) {
        comms.setStatus(CommsMgr::kFailed);
    }
    comms.postFixed(TASK_CAMTASK, comms.snapCommand());
    replyFrame(comms, nextFrameNumber());
}

void snapContinuous(CommsMgr& comms)
{
    SysStat::Instance()->SetSnapContinuous(true);
    if (!inspectionIsIdle()) {
        comms.setStatus(CommsMgr::kRefused);
        replyFrame(comms, 0);
        return;
    }
    // The trigger mode is left as it is; only the buffers and the snap mode change.
    toCamera(comms, kCamProcBuffer, 1);
    toCamera(comms, kCamImageBuffer, 1);
    toCamera(comms, kCamSnapMode, SNAP_AUTOMATIC);
    replyFrame(comms, nextFrameNumber());
}

// Needs no idle inspection, and leaves the buffer settings made by snapContinuous in place. The
// reply carries no frame number.
void snapStop(CommsMgr& comms)
{
    SysStat::Instance()->SetSnapContinuous(false);
    toCamera(comms, kCamSnapMode, SNAP_ON_REQUEST);
    comms.reply();
}

}  // namespace lmsx::pclink
