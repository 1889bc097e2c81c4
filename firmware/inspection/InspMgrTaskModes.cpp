// The inspection manager's modes: start and stop of an inspection, the end
// of a script, the restart timer, single step, remote teach and the block of
// product changes.
#include <cstdio>
#include <cstring>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "acquisition/Stq.h"
#include "acquisition/SysStat.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/SystemError.h"
#include "storage/LMSXFileIO.h"

namespace lmsx {

namespace {

// Takes an inspection from start to stop while holding both locks. A change away from idle in
// set_inspection_mode leads through start_inspection to applyStart, which posts the script to the
// Tcl task; a change to idle leads to stop_inspection, which only withdraws the permission to go
// on. The script counts as ended when end_of_script clears m_executing. Until then a new start is
// parked in m_pending_restart_mode and m_restart, and either the timer or the end of the script
// carries it out. The methods call one another with the locks held, so BothLocks must allow
// nesting within one task.
constexpr int32_t kErrorAlreadyExecuting = 400;
// A stored inspection that failed to start: this plus its number.
constexpr int32_t kErrorStartFailed = 1000;
// The string variant of message 68.
constexpr int32_t kScriptNameVariantSize = 256;

bool isRunning(TY_INSPECT_MODE mode) { return mode != INSPECT_MODE_IDLE; }

}  // namespace

// The script is started or stopped only when the mode leaves or enters idle. Between two running
// modes, such as inspect and remote teach, just the stored mode changes. The steps after the
// comparison run even when the mode stays the same.
void InspMgrTask::set_inspection_mode(TY_INSPECT_MODE mode, bool save)
{
    BothLocks hold(*this);
    if (mode != m_inspect_mode) {
        if (m_inspect_mode == INSPECT_MODE_IDLE) {
            // Set before start_inspection, which copies m_inspect_mode into m_pending_restart_mode
            // when it has to put the start off.
            m_inspect_mode = mode;
            if (mode == INSPECT_MODE_INSPECT) {
                m_file_io->SetCameraMode(SysStat::kCameraModeInspect);
                if (save) {
                    m_file_io->Save(false);
                }
            }
            cache_reference_image(DISCARD_IMAGE);
            start_inspection();
        } else if (mode == INSPECT_MODE_IDLE) {
            if (m_inspect_mode == INSPECT_MODE_INSPECT) {
                m_file_io->SetCameraMode(SysStat::kCameraModeStoredOther);
                if (save) {
                    m_file_io->Save(false);
                }
            }
            m_inspect_mode = INSPECT_MODE_IDLE;
            // A stop also cancels a parked start: a timer that expires later finds RESTART_NONE
            // and does nothing.
            m_restart = RESTART_NONE;
            stop_inspection();
        } else {
            m_inspect_mode = mode;
        }
    }
    postOutputsEnabled();
    // Tests the member and not the argument, because a failed start has already gone back to idle
    // inside start_inspection.
    if (m_inspect_mode == INSPECT_MODE_IDLE) {
        CpApex* apex = m_cam_hal->getCpApex();
        apex->setInterrupt(CpApex::INT_TRIGGER, false);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
        releasePendingSnap();
    } else {
        armTriggerSources();
    }
}

void InspMgrTask::postOutputsEnabled()
{
    const bool enabled = m_inspect_mode == INSPECT_MODE_INSPECT || m_inspect_mode == INSPECT_MODE_IDLE ||
                         m_inspect_mode == INSPECT_MODE_REMOTE_TEACH;
    postValue(TASK_STQ, 1151, enabled ? 1 : 0);
}

void InspMgrTask::releasePendingSnap()
{
    SEM_ID acquisition = m_cam_task->acquisitionMutex();
    // Taking the mutex without waiting is only a probe. If it is free it is given straight back;
    // if it is held, the camera task gets message 61.
    if (semTake(acquisition, NO_WAIT) == OK) {
        semGive(acquisition);
    } else {
        post(TASK_CAMTASK, 61);
    }
}

void InspMgrTask::armTriggerSources()
{
    TY_TRIGGER_MODE trigger = TRIGGER_IMMEDIATE;
    m_cam_task->get_trigger_mode(trigger);
    CpApex* apex = m_cam_hal->getCpApex();
    if (trigger == TRIGGER_TRIGGERED) {
        // Old status is cleared before each interrupt is enabled, so that an earlier input change
        // is not taken for a new trigger.
        apex->clearDigInStat(CpApex::DIG_IN_TRIGGER);
        apex->setInterrupt(CpApex::INT_TRIGGER, true);
        apex->clearDigInStat(CpApex::DIG_IN_TRIGGER_RELEASE);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, true);
    } else {
        apex->setInterrupt(CpApex::INT_TRIGGER, false);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
    }
}

void InspMgrTask::start_inspection()
{
    BothLocks hold(*this);
    // m_continue drops at the stop, m_executing only when the script has ended. A start with
    // m_continue set is therefore an error, while one with only m_executing set is put off.
    if (m_continue) {
        m_system_error->set_system_error(kErrorAlreadyExecuting);
        return;
    }
    if (m_executing.load()) {
        // The stopped script has not returned yet: try again later.
        m_pending_restart_mode = m_inspect_mode;
        // Without a timer the end of that script starts it.
        m_restart = postFixed(TASK_STQ, m_restart_timer_request) ? RESTART_ARMED : RESTART_EXPIRED;
        return;
    }
    applyStart();
}

void InspMgrTask::applyStart()
{
    m_missed_trigger_count = 0;
    bool softwareOverride = false;
    get_enabled_inspection(m_current_inspection, softwareOverride);
    setPassFailCountPtrs();
    FileOps* files = FileOps::Instance();
    if (m_current_inspection < 0 || !files->copyInspectiontoRamdisk(static_cast<uint32_t>(m_current_inspection)) ||
        !files->getRamdiskTclName(m_script_name)) {
        failStart();
        return;
    }
    // From here until end_of_script or failStart clears it, another start cannot post a second
    // script.
    m_executing.store(true);
    m_stq->InspFireOutput(Stq::OUT_ONLINE, true);
    m_tools_may_run = true;
    m_continue = true;
    m_cam_hal->getCpApex()->enableInputSampling();
    m_stq->LoadInsp();
    if (!postScript()) {
        failStart();
        return;
    }
    // Reached only once the script is posted, so a failed start keeps the saved mark.
    if (savedSinceLoaded(m_current_inspection)) {
        CMF_Variant number;
        number.tag = VT_I4;
        number.value.i32 = m_current_inspection;
        post(TASK_INSPLOGTASK, new CMF_Command_VAR(1282, number));
        clearSavedSinceLoaded(m_current_inspection);
        m_same_slot_prod_change = true;
    }
}

bool InspMgrTask::postScript()
{
    CMF_Variant name;
    name.tag = VT_LPSTR;
    name.count = kScriptNameVariantSize;
    name.value.str = new char[kScriptNameVariantSize]{};
    // The precision limits how much of m_script_name is read, and snprintf terminates the copy.
    std::snprintf(name.value.str, kScriptNameVariantSize, "%.*s", static_cast<int>(kScriptNameSize - 1), m_script_name);
    return post(TASK_TCLTASK, new CMF_Command_VAR(68, name), true);
}

void InspMgrTask::failStart()
{
    // Comes first, while m_current_inspection still holds the number: inspection 7 reports 1007.
    m_system_error->set_system_error(kErrorStartFailed + m_current_inspection);
    set_inspection_mode(INSPECT_MODE_IDLE, false);
    m_cam_hal->ClearNtscOverlay();
    m_executing.store(false);
    m_stq->ClearOutput(Stq::OUT_ONLINE);
    notifyRemoteCommands(1344);
    m_current_inspection = -1;
}

void InspMgrTask::stop_inspection()
{
    BothLocks hold(*this);
    notifyRemoteCommands(1332);
    m_tools_may_run = false;
    m_continue = false;
    // During a product change the name is kept; selectInspection sets the flag before it goes idle
    // for this reason.
    if (!m_product_change_pending) {
        m_script_name[0] = '\0';
    }
    releaseStepWait();
    m_cam_hal->getCpApex()->disableInputSampling();
}

void InspMgrTask::end_of_script()
{
    BothLocks hold(*this);
    // Read before going idle, which resets m_restart.
    const RestartState restart = m_restart;
    set_inspection_mode(INSPECT_MODE_IDLE, false);
    m_cam_hal->ClearNtscOverlay();
    m_executing.store(false);
    if (m_product_change_pending) {
        m_product_change_pending = false;
        // m_executing has to be clear by now, or start_inspection would put this start off instead
        // of running it.
        set_inspection_mode(m_resume_mode, false);
        m_remote_selection_pending = false;
        return;
    }
    m_stq->ClearOutput(Stq::OUT_ONLINE);
    m_current_inspection = -1;
    if (restart == RESTART_EXPIRED) {
        // The timer has come and gone while this script still ran.
        set_inspection_mode(m_pending_restart_mode, false);
    } else {
        // Puts back what going idle cleared, so that a timer still armed finds its start to carry
        // out.
        m_restart = restart;
    }
}

void InspMgrTask::restart_timer_expired()
{
    BothLocks hold(*this);
    if (m_restart == RESTART_NONE) {
        return;
    }
    // Example: stop, then inspect while the old script runs, arms the timer. If it expires first,
    // the state becomes expired and end_of_script starts the inspection; if the script ends first,
    // the lines below do.
    if (m_executing.load()) {
        m_restart = RESTART_EXPIRED;
        return;
    }
    m_restart = RESTART_NONE;
    set_inspection_mode(m_pending_restart_mode, false);
}

void InspMgrTask::set_block_product_change_state(bool block)
{
    BothLocks hold(*this);
    // A refused block also lifts one already set, and is answered with 1197 like an unblock.
    if (block && (m_inspect_mode == INSPECT_MODE_INSPECT || m_product_change_pending)) {
        m_block_product_change = false;
        notifyRemoteCommands(1197);
        return;
    }
    m_block_product_change = block;
    notifyRemoteCommands(block ? 1196 : 1197);
}

void InspMgrTask::set_iteration_mode(TY_ITERATION_MODE mode)
{
    BothLocks hold(*this);
    if (mode != m_iteration_mode) {
        releaseStepWait();
    }
    m_iteration_mode = mode;
}

void InspMgrTask::single_iteration()
{
    BothLocks hold(*this);
    if (m_iteration_mode != MANUAL_ITERATION_MODE || !isRunning(m_inspect_mode)) {
        return;
    }
    TY_SNAP_MODE snap = SNAP_ON_REQUEST;
    m_cam_task->get_snap_mode(snap);
    m_saved_snap_mode = snap;
    postValue(TASK_CAMTASK, 77, SNAP_ON_REQUEST);
    if (m_step_awaited) {
        releaseStepWait();
    } else {
        semGive(m_single_step_sem);  // kept for the script's next wait
    }
}

// The caller must hold m_task_sem: it is given up during the wait so that other tasks can reach
// releaseStepWait, and is held again on return.
void InspMgrTask::await_step()
{
    if (semTake(m_single_step_sem, NO_WAIT) == OK) {
        return;  // asked for before the script came to wait
    }
    // A flush while the script is between the give and the take would find
    // no waiter and be lost; a count given while the flag is set is not.
    m_step_awaited = true;
    semGive(m_task_sem);
    semTake(m_single_step_sem, WAIT_FOREVER);
    semTake(m_task_sem, WAIT_FOREVER);
    m_step_awaited = false;
}

void InspMgrTask::releaseStepWait()
{
    if (m_step_awaited) {
        // Cleared before the give, so that a second release adds no extra count, which would let a
        // later wait pass at once.
        m_step_awaited = false;
        semGive(m_single_step_sem);
    }
}

void InspMgrTask::single_iteration_done()
{
    BothLocks hold(*this);
    if (m_iteration_mode == MANUAL_ITERATION_MODE) {
        postValue(TASK_CAMTASK, 77, static_cast<uint16_t>(m_saved_snap_mode));
    }
}

void InspMgrTask::remote_teach_request()
{
    BothLocks hold(*this);
    if (!m_product_change_pending && m_inspect_mode == INSPECT_MODE_INSPECT) {
        set_inspection_mode(INSPECT_MODE_REMOTE_TEACH, false);
    }
    CpApex* apex = m_cam_hal->getCpApex();
    apex->clearInterrupt(CpApex::INT_REMOTE_TEACH);
    apex->setInterrupt(CpApex::INT_REMOTE_TEACH, true);
}

void InspMgrTask::rcmd_product_change_complete() { notifyRemoteCommands(1333); }

void InspMgrTask::rcmd_inspection_complete() { notifyRemoteCommands(1331); }

void InspMgrTask::rcmd_inspection_start() { notifyRemoteCommands(1340); }

}  // namespace lmsx
