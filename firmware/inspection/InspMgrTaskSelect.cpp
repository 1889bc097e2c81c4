// The inspection manager's product selection: the select strobe, the
// three-pulse count of the R8 platform, and a product change by number.
#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "acquisition/SysStat.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/SystemError.h"
#include "storage/TrackingLog.h"

namespace lmsx {

namespace {

// Turns a product select strobe or a remote number into a change of inspection. product_select
// obtains the number from the pending remote selection or the hardware latch, lets countPulse
// assemble it from three digits where multi-pulse applies, and hands a complete one to
// selectInspection. A running inspection is only stopped there; m_product_change_pending and
// m_resume_mode tell end_of_script to start the new one. Both ways out of product_select rearm the
// strobe interrupt, so the next strobe can come in.
constexpr int32_t kErrorSelectionOutOfRange = 1000;
// A selected inspection that cannot be read: this plus its number, as for a
// stored inspection that failed to start.
constexpr int32_t kErrorInspectionUnreadable = 1000;
constexpr int32_t kCounterHundreds = 1;
constexpr int32_t kCounterTens = 2;
constexpr int32_t kCounterUnits = 3;
constexpr int32_t kCounterComplete = 4;
constexpr int32_t kLargestDigit = 9;
// Camera mode 8 (inspect), as the PC would ask for it.
constexpr int32_t kCameraModeInspect = 8;

void trackPlayback(const char* text) { __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, "InspMgrTask::TaskMain()", "%s", text); }

}  // namespace

bool InspMgrTask::isPlaybackSource() { return m_cam_task->get_trigger_mode() == TRIGGER_BITMAP_SOURCE; }

void InspMgrTask::product_change_by_number(CMF_Command_VAR& command)
{
    CMF_Variant& value = command.getParam1();
    if (value.tag == VT_UI2 && !isPlaybackSource()) {
        BothLocks hold(*this);
        m_remote_selection = value.value.u16;
        m_remote_selection_pending = true;
    }
    // The value lives inside the command, so its array is released before the command is deleted.
    value.deleteArray();
    delete &command;
    // Takes the locks itself, and runs even if no number was stored above; it then goes by an
    // earlier pending selection or the latch.
    product_select();
}

void InspMgrTask::product_select()
{
    if (isPlaybackSource()) {
        trackPlayback("{PLAYBACK} PLAY_MODE Skip Product Selects Starts...");
        {
            BothLocks hold(*this);
            rearmProductSelect();
        }
        trackPlayback("{PLAYBACK} PLAY_MODE Skip Product Selects Finished");
        return;
    }
    int32_t n = 0;
    uint32_t overrideBefore = 0;
    {
        BothLocks hold(*this);
        // Remembered before a remote selection overwrites it, so that keepRunningInspection can
        // put it back.
        overrideBefore = m_software_override_inspection;
        if (m_remote_selection_pending) {
            n = static_cast<int32_t>(m_remote_selection);
            if (m_software_override) {
                m_software_override_inspection = m_remote_selection;
            }
        } else {
            n = m_cam_hal->get_latched_inspection_select();
        }
    }
    if (SysStat::Instance()->IsGUI()) {
        post(TASK_CAPTURETASK, 1300);
    }

    BothLocks hold(*this);
    bool invalid = false;
    // A remote number is complete in itself and bypasses the pulse count, as does a single strobe
    // when multi-pulse is off.
    if (!m_multi_pulse_enable || m_remote_selection_pending) {
        m_psInterCounterState = kCounterComplete;
        m_select_error_latched = false;
    } else if (CamHal::m_PreInitPlatformType == LMSX_R8_PLATFORM) {
        // The digit is passed by value and n by reference, so n can be replaced by the assembled
        // number while the digit stays intact.
        countPulse(n, n, invalid);
    }
    // After a first or second digit the state is not complete, so nothing is selected and only the
    // strobe is rearmed.
    if (m_psInterCounterState == kCounterComplete) {
        m_psInterCounterState = kCounterHundreds;
        if (!m_product_change_pending && !m_block_product_change && !invalid) {
            selectInspection(n, overrideBefore);
        }
    }
    rearmProductSelect();
}

// Builds a number from three strobes, highest digit first. The digits 0, 1 and 2 give 0, then 0 +
// 10, then 10 + 2, so n becomes 12 on the third. A digit above 9 ends the sequence and marks it
// invalid.
void InspMgrTask::countPulse(int32_t digit, int32_t& n, bool& invalid)
{
    if (digit > kLargestDigit) {
        // The sequence is abandoned; the next strobe is a first digit again.
        m_psInterCounterState = kCounterComplete;
        m_completedHwSelInspection = -1;
        m_select_error_latched = false;
        invalid = true;
        return;
    }
    switch (m_psInterCounterState) {
    case kCounterHundreds:
        m_select_error_latched = false;
        m_completedHwSelInspection = digit * 100;
        m_psInterCounterState = kCounterTens;
        break;
    case kCounterTens:
        m_completedHwSelInspection += digit * 10;
        m_psInterCounterState = kCounterUnits;
        break;
    case kCounterUnits:
        n = m_completedHwSelInspection + digit;
        m_completedHwSelInspection = -1;
        m_psInterCounterState = kCounterComplete;
        break;
    default:
        break;
    }
}

void InspMgrTask::selectInspection(int32_t n, uint32_t overrideBefore)
{
    const bool outOfRange = n > kMaxSelection && n != kSelectionNone;
    // With a software override in force the hardware number does not decide, so its range error is
    // neither reported nor allowed to stop the inspection.
    const bool selectionDecides = !m_software_override || m_remote_selection_pending;
    if (outOfRange && !m_select_error_latched && selectionDecides) {
        // The latch keeps the error from being reported again until product_select or countPulse
        // clears it.
        m_select_error_latched = true;
        m_system_error->set_system_error(kErrorSelectionOutOfRange + n);
    }
    if (m_select_error_latched && selectionDecides) {
        set_inspection_mode(INSPECT_MODE_IDLE, false);
        m_cam_hal->ClearNtscOverlay();
        return;
    }
    const int32_t registerBefore = m_hw_select_register;
    // Set before get_enabled_inspection is asked for the resulting choice; the old value is kept
    // in case that choice cannot be read.
    set_hw_select_register(n);
    if (m_inspect_mode == INSPECT_MODE_IDLE) {
        CMF_Variant mode;
        mode.tag = VT_I4;
        mode.value.i32 = kCameraModeInspect;
        post(TASK_COMMSMGR, new CMF_Command_VAR(1002, mode));
        return;
    }
    int enabled = 0;
    bool softwareOverride = false;
    get_enabled_inspection(enabled, softwareOverride);
    // The same number still counts as a change if the inspection was saved since it was loaded;
    // otherwise the script runs on and only completion is reported.
    if (enabled != m_current_inspection || savedSinceLoaded(enabled)) {
        // Checked before the running inspection is stopped: it is started
        // only once the old script has ended, and could then not come back.
        if (enabled < 0 || !FileOps::Instance()->canReadInspection(static_cast<uint32_t>(enabled))) {
            keepRunningInspection(enabled, registerBefore, overrideBefore);
            return;
        }
        // The flag and the resume mode must be set before going idle, because stop_inspection
        // tests the flag and m_inspect_mode is overwritten.
        m_product_change_pending = true;
        m_resume_mode = m_inspect_mode;
        set_inspection_mode(INSPECT_MODE_IDLE, false);
        m_cam_hal->ClearNtscOverlay();
        reset_iteration_count();
    } else {
        rcmd_product_change_complete();
    }
}

// Undoes the selection without touching the running script. An unreadable inspection 12 reports
// error 1012, then the register and the override return to their earlier values.
void InspMgrTask::keepRunningInspection(int32_t unreadable, int32_t registerBefore, uint32_t overrideBefore)
{
    m_system_error->set_system_error(kErrorInspectionUnreadable + unreadable);
    set_hw_select_register(registerBefore);
    m_software_override_inspection = overrideBefore;
    m_remote_selection_pending = false;
    // The change ended on an invalid inspection, and the running one goes on.
    notifyRemoteCommands(1344);
    rcmd_inspection_start();
}

void InspMgrTask::rearmProductSelect()
{
    CpApex* apex = m_cam_hal->getCpApex();
    // Status is cleared before the interrupt is enabled, so that an old strobe is not counted
    // again.
    apex->clearDigInStat(CpApex::DIG_IN_PRODUCT_SELECT);
    apex->setInterrupt(CpApex::INT_PRODUCT_SELECT, true);
}

}  // namespace lmsx
