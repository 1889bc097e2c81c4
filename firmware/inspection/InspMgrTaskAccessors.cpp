// The inspection manager's accessors: modes, counts, the selected
// inspection and its overrides, the capture and log settings, each under
// both locks.
#include "inspection/InspMgrTask.h"

#include <cstring>

#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

// Like the getters below, it copies the field out while a BothLocks object holds the two mutexes,
// which are given back on every return path. The copy can be out of date as soon as the call
// returns, so a decision that must stay true needs the locks held around both the read and the
// action; the mutexes are recursive, so nested calls are allowed.
void InspMgrTask::get_inspection_mode(TY_INSPECT_MODE& mode)
{
    BothLocks hold(*this);
    mode = m_inspect_mode;
}

void InspMgrTask::get_iteration_mode(TY_ITERATION_MODE& mode)
{
    BothLocks hold(*this);
    mode = m_iteration_mode;
}

void InspMgrTask::get_max_iterations(int32_t& count)
{
    BothLocks hold(*this);
    count = m_max_iterations;
}

// Changes only the limit: iterations already counted stay until reset_iteration_count().
void InspMgrTask::set_max_iterations(int32_t count)
{
    BothLocks hold(*this);
    m_max_iterations = count;
}

void InspMgrTask::get_iteration_count(int32_t& count)
{
    BothLocks hold(*this);
    count = m_iteration_count;
}

void InspMgrTask::reset_iteration_count()
{
    BothLocks hold(*this);
    m_iteration_count = 0;
}

void InspMgrTask::get_capture_mode(TY_CAPTURE_MODE& mode)
{
    BothLocks hold(*this);
    mode = m_capture_mode;
}

void InspMgrTask::set_capture_mode(TY_CAPTURE_MODE mode)
{
    BothLocks hold(*this);
    m_capture_mode = mode;
}

void InspMgrTask::get_capture_frame(uint32_t& frame)
{
    BothLocks hold(*this);
    frame = m_capture_frame;
}

void InspMgrTask::get_pass_fail_count(int32_t& pass, int32_t& fail)
{
    BothLocks hold(*this);
    // The cells are reached through pointers that setPassFailCountPtrs() chooses, so the pair
    // belongs to the inspection selected last. Both are read under one hold and therefore match
    // each other.
    pass = *m_current_pass;
    fail = *m_current_fail;
}

void InspMgrTask::reset_pass_fail_count()
{
    // Clears just the current pair; the other rows of the arrays keep their counts.
    BothLocks hold(*this);
    *m_current_pass = 0;
    *m_current_fail = 0;
}

void InspMgrTask::display_pass_fail_count_array()
{
    // The locks stay held for the whole print, so the rows form one consistent picture, but every
    // locked accessor waits until the last line is out.
    BothLocks hold(*this);
    conPrintf("Inspection pass, fail & total counts array :\n");
    for (int n = 0; n < kCountCells; ++n) {
        const int32_t pass = m_pass_counts[n];
        const int32_t fail = m_fail_counts[n];
        // Rows without counts are skipped to keep the list short. A row with 120 passes and 5
        // failures prints 125 as its total.
        if (pass != 0 || fail != 0 || n == 0 || n == kSharedCell) {
            conPrintf("\t[%2d, %10ld, %10ld, %10ld]\n", n, static_cast<long>(pass), static_cast<long>(fail),
                      static_cast<long>(pass) + fail);
        }
    }
    conPrintf("\n");
}

void InspMgrTask::get_missed_trigger_count(int32_t& count)
{
    BothLocks hold(*this);
    count = m_missed_trigger_count;
}

void InspMgrTask::reset_missed_trigger_count()
{
    BothLocks hold(*this);
    m_missed_trigger_count = 0;
}

void InspMgrTask::get_current_inspection(int& inspection)
{
    BothLocks hold(*this);
    inspection = m_current_inspection;
}

void InspMgrTask::get_current_inspection_name(char* buffer, int length)
{
    // Rejected before locking: a length of 0 would otherwise make size - 1 wrap round and the
    // terminator land far outside the buffer.
    if (buffer == nullptr || length <= 0) {
        return;
    }
    BothLocks hold(*this);
    const size_t size = static_cast<size_t>(length);
    std::strncpy(buffer, m_script_name, size);
    // strncpy adds no terminator when the name fills the buffer. With a length of 10, a longer
    // name is cut to 9 characters and this zero.
    buffer[size - 1] = '\0';
}

void InspMgrTask::get_enabled_inspection(int& inspection, bool& softwareOverride)
{
    BothLocks hold(*this);
    // With the override on at 12 and the register at 5, this gives 12, but 5 while a remote
    // selection is pending. The flag returned below is true in both cases, so it does not tell
    // which source the number came from.
    inspection = m_software_override && !m_remote_selection_pending ? static_cast<int>(m_software_override_inspection)
                                                                     : m_hw_select_register;
    softwareOverride = m_software_override;
}

void InspMgrTask::get_software_override_state(bool& state)
{
    BothLocks hold(*this);
    state = m_software_override;
}

void InspMgrTask::set_software_override_state(bool state)
{
    BothLocks hold(*this);
    // An explicit override setting replaces a remote selection that has not been carried out yet;
    // both fields are reset together so that no old number is left behind.
    m_remote_selection_pending = false;
    m_remote_selection = kNoRemoteSelection;
    m_software_override = state;
    // Outside idle the count cells are left alone, so a running inspection goes on counting where
    // it began.
    if (m_inspect_mode == INSPECT_MODE_IDLE) {
        setPassFailCountPtrs();
    }
    m_file_io->SetEnabledState(state ? 1 : 0);
    m_file_io->Save(false);
}

void InspMgrTask::get_software_override_inspection_number(uint32_t& inspection)
{
    BothLocks hold(*this);
    inspection = m_software_override_inspection;
}

void InspMgrTask::set_software_override_inspection_number(uint32_t inspection)
{
    BothLocks hold(*this);
    m_remote_selection_pending = false;
    m_remote_selection = kNoRemoteSelection;
    m_software_override_inspection = inspection;
    // The number only matters to the count cells while the override is on; with it off, it is just
    // stored for later.
    if (m_software_override && m_inspect_mode == INSPECT_MODE_IDLE) {
        setPassFailCountPtrs();
    }
    // The two RAM-disk inspections never reach the camera file.
    if (inspection != kWorkingCopy && inspection != kSpecialCopy) {
        // Numbers 0 and 10000 take effect in memory only, so the camera file keeps the last other
        // number that was set.
        m_file_io->SetEnabledInspection(static_cast<int32_t>(inspection));
        m_file_io->Save(false);
    }
}

void InspMgrTask::get_hw_select_register(int32_t& value)
{
    BothLocks hold(*this);
    value = m_hw_select_register;
}

void InspMgrTask::set_hw_select_register(int32_t value)
{
    BothLocks hold(*this);
    m_hw_select_register = value;
    // With the override on, the register is stored but the count cells stay as they are.
    if (!m_software_override) {
        setPassFailCountPtrs();
    }
}

void InspMgrTask::get_hardware_startup_select(int32_t& value)
{
    BothLocks hold(*this);
    value = m_hardware_startup_select;
}

void InspMgrTask::set_hardware_startup_select(int32_t value)
{
    BothLocks hold(*this);
    // An unchanged value returns early and spares a save of the camera file.
    if (value == m_hardware_startup_select) {
        return;
    }
    m_hardware_startup_select = value;
    m_file_io->set_hardware_selected_inspection(value);
    m_file_io->Save(false);
}

void InspMgrTask::get_block_product_change_state(bool& state)
{
    BothLocks hold(*this);
    state = m_block_product_change;
}

void InspMgrTask::get_multi_pulse_enable(bool& enable)
{
    BothLocks hold(*this);
    enable = m_multi_pulse_enable;
}

void InspMgrTask::set_multi_pulse_enable(bool enable)
{
    BothLocks hold(*this);
    m_multi_pulse_enable = enable;
    m_file_io->SetMultiPulseEnable(enable);
    m_file_io->Save(false);
}

void InspMgrTask::get_capture_image_enable(bool& enable)
{
    BothLocks hold(*this);
    enable = m_capture_image_enable;
}

void InspMgrTask::set_capture_image_enable(bool enable)
{
    BothLocks hold(*this);
    // Held in memory only, whereas the log settings below are also passed to m_file_io and saved.
    m_capture_image_enable = enable;
}

void InspMgrTask::get_capture_ext_data_enable(bool& enable)
{
    BothLocks hold(*this);
    enable = m_capture_ext_data_enable;
}

void InspMgrTask::set_capture_ext_data_enable(bool enable)
{
    BothLocks hold(*this);
    m_capture_ext_data_enable = enable;
}

void InspMgrTask::get_insp_log_mode(TY_INSP_LOG_MODE& mode)
{
    BothLocks hold(*this);
    mode = m_insp_log_mode;
}

void InspMgrTask::set_insp_log_mode(TY_INSP_LOG_MODE mode)
{
    BothLocks hold(*this);
    m_insp_log_mode = mode;
    // TaskMain() reads this setting back through m_file_io at the next start, so the field and the
    // file are changed under the same hold.
    m_file_io->SetInspectionLogMode(mode);
    m_file_io->Save(false);
}

void InspMgrTask::get_insp_log_image_enable(bool& enable)
{
    BothLocks hold(*this);
    enable = m_insp_log_image_enable;
}

void InspMgrTask::set_insp_log_image_enable(bool enable)
{
    BothLocks hold(*this);
    m_insp_log_image_enable = enable;
    m_file_io->SetInspectionLogImageEnabled(enable);
    m_file_io->Save(false);
}

void InspMgrTask::get_insp_log_ext_data_enable(bool& enable)
{
    BothLocks hold(*this);
    enable = m_insp_log_ext_data_enable;
}

void InspMgrTask::set_insp_log_ext_data_enable(bool enable)
{
    BothLocks hold(*this);
    m_insp_log_ext_data_enable = enable;
    m_file_io->SetInspectionLogExtDataEnabled(enable);
    m_file_io->Save(false);
}

void InspMgrTask::same_slot_prod_change(bool& changed)
{
    BothLocks hold(*this);
    // Reading and clearing under one hold means that each change is reported to a single caller; a
    // second call gets false until the flag is set again.
    changed = m_same_slot_prod_change;
    m_same_slot_prod_change = false;
}

void InspMgrTask::GetMiscData(uint16_t& inspection, uint32_t& pass, uint32_t& fail, uint32_t& missed)
{
    BothLocks hold(*this);
    // No current inspection is -1, which becomes 65535 in the 16-bit result. All four values are
    // taken under one hold and so belong to the same moment.
    inspection = static_cast<uint16_t>(m_current_inspection);
    pass = static_cast<uint32_t>(*m_current_pass);
    fail = static_cast<uint32_t>(*m_current_fail);
    missed = static_cast<uint32_t>(m_missed_trigger_count);
}

bool InspMgrTask::GetMiscDataNoWait(uint16_t& inspection, uint32_t& pass, uint32_t& fail, uint32_t& missed)
{
    // The mutexes are taken in the usual order, task mutex first. On a false return none of the
    // four outputs has been written.
    if (semTake(m_task_sem, NO_WAIT) != OK) {
        return false;
    }
    if (semTake(m_sync_inspmgrtask_singleton, NO_WAIT) != OK) {
        // The task mutex must be given back here, or this failed attempt would leave it held and
        // block the other tasks.
        semGive(m_task_sem);
        return false;
    }
    inspection = static_cast<uint16_t>(m_current_inspection);
    pass = static_cast<uint32_t>(*m_current_pass);
    fail = static_cast<uint32_t>(*m_current_fail);
    missed = static_cast<uint32_t>(m_missed_trigger_count);
    unlock();
    return true;
}

}  // namespace lmsx
