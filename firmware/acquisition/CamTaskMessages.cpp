// The camera task's start, message loop and dispatch.
#include "acquisition/CamTask.h"

#include "acquisition/GlobISR.h"
#include "acquisition/Heartbeat.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerTask.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Runs the camera task: it sets the defaults, then takes commands from the queue one at a time and
// acts on each by its message number. Because the loop handles a command to its end before the
// next, the steps of a cycle do not overlap; the state mutex is taken where the trigger side
// shares the data. The result of dispatch() decides ownership: true lets the loop free the
// command, false means it lives on, as a member that is posted again or as a parked setting.
// Settings that arrive during a capture are parked and the newest one wins.
constexpr int32_t kCamErrorShortReceive = 2;
constexpr int32_t kCamErrorInvalidMessage = 11;
constexpr int32_t kErrorSource17 = 31;
constexpr int32_t kErrorSource18 = 32;

// The order must match messages 1269 to 1275, because dispatch() indexes with the number less
// 1269: 1271 gives entry 2, the "DONT_CARE" text.
const char* const kRecordFilterEntries[] = {
    "BMP_RECORD_MODE_FILTER_PASS",
    "BMP_RECORD_MODE_FILTER_FAIL",
    "BMP_RECORD_MODE_FILTER_DONT_CARE",
    "BMP_RECORD_MODE_FILTER_REMOTE_TEACH",
    "BMP_RECORD_MODE_FILTER_REMOTE_TEACH_PASS",
    "BMP_RECORD_MODE_FILTER_REMOTE_TEACH_FAIL",
    "BMP_RECORD_MODE_FILTER_NONE",
};

}  // namespace

// One semaphore serves two starts in turn. The trigger task is brought up first and its give is
// awaited here; then the camera task is spawned and TaskMain() gives the semaphore again once its
// defaults are set.
bool CamTask::Initialize(SEM_ID startup)
{
    m_trigger->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    return spawnTask(TASK_CAMTASK, &CamTask::MainWrapper, startup);
}

// The task entry takes plain integers, so the object and the semaphore travel as intptr_t and are
// cast back here. The object must outlive the task.
int CamTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<CamTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

// Does nothing if the receiver is not in the task list, so a command can be posted to a task that
// does not exist yet.
void CamTask::post(TASK_ID receiver, CMF_Command_VAR* command)
{
    if (BaseTask* task = TaskList::Instance()->GetTask(receiver)) {
        task->putQueue(command);
    }
}

void CamTask::postSelf(CMF_Command_VAR* command) { putQueue(command); }

void CamTask::track(const char* text) { __TrackEntry(0x4000, 1, "CamTask::TaskMain()", "%s", text); }

void CamTask::TaskMain(SEM_ID startup)
{
    postHeartbeat(TASK_CAMTASK);
    CpApex* apex = CpApex::Instance();
    // The trigger inputs stay masked and their latched states are cleared while the settings below
    // are made, so no trigger arrives half way through.
    apex->clearDigInStat(CpApex::DIG_IN_TRIGGER);
    apex->setInterrupt(CpApex::INT_TRIGGER, false);
    apex->clearDigInStat(CpApex::DIG_IN_TRIGGER_RELEASE);
    apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
    apex->setInterrupt(CpApex::INT_SHORT_CIRCUIT, true);
    apex->setInterrupt(CpApex::INT_ERROR_17, true);
    apex->setInterrupt(CpApex::INT_ERROR_18, true);
    apex->clearInterrupt(CpApex::INT_ERROR_18);

    tagRECT fov = m_currentFov;
    setCurrentFov(fov);
    set_trigger_polarity(TRIGGER_POSITIVE);
    set_exposure_time(m_exposureTime);
    set_gain(m_gain);
    m_isr->connectInts();
    set_trigger_mode(TRIGGER_TRIGGERED);
    set_snap_mode(SNAP_AUTOMATIC);
    set_proc_buffer_state(false);
    set_image_buffer_state(false);
    // Given only after the defaults are in place, so whoever waits for the start finds a
    // configured camera.
    semGive(startup);

    m_run = 1;
    while (m_run != 0) {
        CMF_Command_VAR* command = nullptr;
        const Received received = receiveCommand(command);
        // A short read yields no usable command, so there is nothing to dispatch or free; the
        // error is recorded and the loop goes on.
        if (received == Received::Incomplete) {
            m_systemError->set_system_error(kCamErrorShortReceive);
            continue;
        }
        if (received != Received::Command || command == nullptr) {
            continue;
        }
        if (dispatch(command)) {
            // The payload array is released before the command that refers to it.
            command->getParam1().deleteArray();
            delete command;
        }
    }
}

// Applies a setting now if the imager is idle, or keeps it in its slot. Returns true when the
// caller may free the command. If two gain changes arrive during one capture, the first is freed
// unapplied and only the second takes effect.
bool CamTask::deferOrApply(CMF_Command_VAR* command, CMF_Command_VAR*& slot)
{
    if (m_capturing != 0 || m_idleAllowed == 0) {
        // The comparison with the slot covers the same command coming round again; freeing it
        // would leave the slot pointing at deleted memory.
        if (slot != nullptr && slot != command) {
            slot->getParam1().deleteArray();
            delete slot;
        }
        slot = command;
        return false;
    }
    applyDeferred(command);
    return true;
}

// Shared by the direct and the deferred path, so both check payloads alike. A value with the wrong
// tag leaves the setting as it was, without an error.
void CamTask::applyDeferred(CMF_Command_VAR* command)
{
    const CMF_Variant& value = command->getParam1();
    switch (command->messageType) {
    case 1007:
        if (value.tag == VT_UI4) {
            set_gain(static_cast<int32_t>(value.value.u32));
        }
        break;
    case 81:
        if (value.tag == VT_UI4) {
            set_exposure_time(static_cast<int32_t>(value.value.u32));
        }
        break;
    case 1208:
        if (const uint32_t* v = command->getParam1().elementsOf<uint32_t>(VT_ARRAY_UI4, 4)) {
            tagRECT fov{static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2]),
                        static_cast<int32_t>(v[3])};
            setCurrentFov(fov);
        }
        break;
    case 1289:
        if (const uint32_t* v = command->getParam1().elementsOf<uint32_t>(VT_ARRAY_UI4, 3)) {
            SetWhiteBalanceValues(v);
        }
        break;
    default:
        break;
    }
}

// Returns true if the caller must free the command. A handler that keeps it, puts it back in the
// queue or was sent a reusable member command must return false, or the memory would be freed
// while still in use.
bool CamTask::dispatch(CMF_Command_VAR* command)
{
    const uint32_t id = command->messageType;
    const CMF_Variant& value = command->getParam1();
    switch (id) {
    case 41:
        timeoutStart();
        return false;
    case 42: {
        MutexHold hold(m_stateMutex);
        post(TASK_INSPMGR, &m_cmdMissedTrigger);
        return false;
    }
    case 43:
        // An empty hold: it only waits for a trigger decision in another task to finish.
        takeStateMutex();
        giveStateMutex();
        return false;
    case 44:
        arm();
        return false;
    case 47:
        captureDone();
        return false;
    case 51:
        cycleEnd();
        return false;
    case 56:
        frameStep();
        return false;
    case 59:
        pyramidStep();
        return false;
    case 61:
        flush_snap_or_sdram_image();
        return true;
    case 76:
        if (value.tag == VT_UI2) {
            set_trigger_mode(static_cast<TY_TRIGGER_MODE>(value.value.u16));
        }
        return true;
    case 77:
        if (m_decimationOnRequest != 0) {
            // It waits in the queue until the pending decimation has ended.
            return putQueue(command) != 0;
        }
        if (value.tag == VT_UI2) {
            set_snap_mode(static_cast<TY_SNAP_MODE>(value.value.u16));
        }
        return true;
    case 78:
        if (value.tag == VT_UI4) {
            set_trigger_divide(static_cast<int32_t>(value.value.u32));
        }
        return true;
    case 79:
        if (value.tag == VT_UI4) {
            set_trigger_delay(static_cast<int32_t>(value.value.u32));
        }
        return true;
    case 80:
        if (value.tag == VT_UI4) {
            set_trigger_polarity(static_cast<TY_TRIGGER_POLARITY>(value.value.u32));
        }
        return true;
    case 81:
        return deferOrApply(command, m_deferredExposure);
    case 82:
        if (value.tag == VT_UI2) {
            set_decimation_level(value.value.u16);
        }
        return true;
    case 83:
        decimationOnRequest();
        return false;
    case 84:
        if (value.tag == VT_UI2) {
            set_proc_buffer_state(value.value.u16 != 0);
        }
        return true;
    case 85:
        if (value.tag == VT_UI2) {
            set_image_buffer_state(value.value.u16 != 0);
        }
        return true;
    case 87:
        shortCircuit();
        return false;
    case 88:
        shortCircuitOver();
        return false;
    case 89:
        if (value.tag == VT_I4) {
            set_trigger_width(value.value.i32);
        }
        return true;
    case 91: {
        MutexHold hold(m_stateMutex);
        post(TASK_INSPMGR, &m_cmdMissedTrigger);
        check_and_set_system_error();
        return false;
    }
    case 93:
        m_stq->ClearOutput(Stq::OUT_MISSED_TRIGGER);
        return false;
    case 1003:
        snapRequest();
        return false;
    case 1007:
        return deferOrApply(command, m_deferredGain);
    case 1070:
        postHeartbeat(TASK_CAMTASK);
        return true;
    case 1072:
        conPrintf("Error: KILL_TASK is currently NOT handled.\n");
        return true;
    case 1090:
        acquisitionTimeout();
        return true;
    case 1117:
        // The six values are gain, exposure time and the four members of the field of view, in
        // that order. The force_ setters are called directly, so this message is not parked during
        // a capture.
        if (const int32_t* v = command->getParam1().elementsOf<int32_t>(VT_ARRAY_I4, 6)) {
            force_gain(v[0]);
            force_exposure_time(v[1]);
            tagRECT fov{v[2], v[3], v[4], v[5]};
            forceCurrentFov(fov);
        }
        return true;
    case 1135:
        decimationTimeout();
        return true;
    case 1139:
        conPrintf("Error********  CamTask:: GlobISR had interrupt but no reason for int found!\n");
        return false;
    case 1142:
        if (value.tag == VT_UI1) {
            set_external_strobe(value.value.u8);
        }
        return true;
    case 1208:
        return deferOrApply(command, m_deferredFov);
    case 1214:
        captureEnd();
        return false;
    case 1215: {
        MutexHold hold(m_stateMutex);
        m_systemError->set_system_error(kErrorSource17);
        CpApex::Instance()->clearInterrupt(CpApex::INT_ERROR_18);
        return false;
    }
    case 1216: {
        MutexHold hold(m_stateMutex);
        m_systemError->set_system_error(kErrorSource18);
        CpApex* apex = CpApex::Instance();
        apex->clearInterrupt(CpApex::INT_ERROR_18);
        apex->clearInterrupt(CpApex::INT_ERROR_18);
        apex->setInterrupt(CpApex::INT_ERROR_18, true);
        return false;
    }
    case 1217:
        pyramidStep();
        return false;
    case 1219:
        // Idle can come before or after the end of the cycle, and the later of the two runs
        // process_idle(). With a snap still armed only the flag is set here, and cycleEnd() does
        // the work when it sees it.
        if (m_snapArmed == 0) {
            process_idle();
        }
        m_idleAllowed = 1;
        return false;
    case 1227:
        // Starts the next snap without a requester, except in on-request mode, where only message
        // 1003 starts one.
        if (m_snapMode != SNAP_ON_REQUEST) {
            snapRequest();
        }
        return false;
    case 1238:
        if (value.tag == VT_I4) {
            set_soft_trigger_period(value.value.i32);
        }
        return true;
    case 1259:
        track("BMP_RECORD_MODE_ACTIVATE");
        m_bmpMode = 2;
        return false;
    case 1269:
    case 1270:
    case 1271:
    case 1272:
    case 1273:
    case 1274:
    case 1275:
        track(kRecordFilterEntries[id - 1269]);
        m_recordFilter = static_cast<int32_t>(id - 1269);
        return true;
    case 1280:
        // Only marks the cycle. It fails when cycleEnd() sees the flag, and arm() clears it for
        // the next one.
        m_abort = 1;
        return false;
    case 1283:
        conPrintf("Error********  CamTask:: GlobISR had error with intEnable() function\n");
        return false;
    case 1289:
        return deferOrApply(command, m_deferredWhiteBalance);
    case 1304:
        // With the hold gone, cycleEnd() switches the video output to new images again.
        m_failHold = 0;
        return false;
    case 1353:
        m_stq->ClearTriggerGatedOutputs();
        return false;
    default:
        conPrintf("CamTask: Invalid message received, message ID was: %ld\n", static_cast<long>(id));
        m_systemError->set_system_error(kCamErrorInvalidMessage);
        return false;
    }
}

}  // namespace lmsx
