#pragma once
// InspMgrTask: the inspection manager. The task that owns the inspection
// mode, the counts and the selected inspection; the inspection itself runs
// in the Tcl task, which reports the end of each script with message 1147.
//   InspMgrTask.cpp        singleton, start, count cells, image cache
//   InspMgrTaskAccessors.cpp  the locked accessors
//   InspMgrTaskLoop.cpp    the task and its message table
//   InspMgrTaskModes.cpp   modes, start and stop, end of script, restart
//                          timer, single step, remote teach, block
//   InspMgrTaskSelect.cpp  product selection (strobe, multi-pulse, by number)
//
// Locking: the task mutex m_task_sem first, then the class mutex
// m_sync_inspmgrtask_singleton; both recursive. Every locked accessor takes
// both and gives them back in reverse order. The script's commands (Tcl task)
// read and write the fields of the "script" group below directly while they
// hold the task mutex alone. The executing flag, the overlay enable and the
// saved-since-loaded flags are single words read and written without a lock.
//
// Commands posted by this task go through the task table; a receiver that is
// missing or whose queue refuses the command costs the command (it is
// deleted here) and a console line, never the task.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "inspection/InspMgrTypes.h"
#include "inspection/InspectionTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CMF_Command_VAR;
class CamHal;
class CamTask;
class LMSXFileIO;
class Stq;
class SystemError;

class InspMgrTask : public InspectionTask {
public:
    // Count cells: one per inspection number 0-1000; other numbers share the last.
    static constexpr int kCountCells = 1001;
    static constexpr int32_t kSharedCell = 1000;
    // Product selection 1023 is never out of range.
    static constexpr int32_t kMaxSelection = 1000;
    static constexpr int32_t kSelectionNone = 1023;
    static constexpr uint32_t kNoRemoteSelection = 0xFFFF;
    static constexpr size_t kScriptNameSize = 80;
    // The restart timer: message 1148 back after this many ms.
    static constexpr uint16_t kRestartDelayMs = 100;
    // Numbers of the two inspections kept on the RAM disk.
    static constexpr uint32_t kWorkingCopy = 0;
    static constexpr uint32_t kSpecialCopy = 10000;

    static InspMgrTask* m_instance_ptr;
    static SEM_ID m_sync_inspmgrtask_singleton;
    // Multi-pulse product-select counter: 1 hundreds digit next, 2 tens,
    // 3 units, 4 complete; and the number accumulated so far (-1 none).
    static int32_t m_psInterCounterState;
    static int32_t m_completedHwSelInspection;

    // Created on first use under the class mutex.
    static InspMgrTask* Instance();

    InspMgrTask();
    ~InspMgrTask() override;

    // Waits for room. 0 when queued.
    int putQueue(CMF_Command_VAR* command) override;
    int putNoWaitQueue(CMF_Command_VAR* command) override;
    // Starts the capture, inspection-log and Tcl tasks, each waited for on
    // `startup`, then spawns "InspMgrTask", which gives `startup` once its
    // loop is about to run. True when the task was spawned.
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // ---- Accessors (task mutex, then class mutex) ----
    void get_inspection_mode(TY_INSPECT_MODE& mode);
    void get_iteration_mode(TY_ITERATION_MODE& mode);
    void get_max_iterations(int32_t& count);
    void set_max_iterations(int32_t count);
    void get_iteration_count(int32_t& count);
    void reset_iteration_count();
    void get_capture_mode(TY_CAPTURE_MODE& mode);
    void set_capture_mode(TY_CAPTURE_MODE mode);
    void get_capture_frame(uint32_t& frame);
    // The current inspection's cells.
    void get_pass_fail_count(int32_t& pass, int32_t& fail);
    void reset_pass_fail_count();
    // Prints every row with a count, and rows 0 and 1000 always.
    void display_pass_fail_count_array();
    void get_missed_trigger_count(int32_t& count);
    void reset_missed_trigger_count();
    // -1 when none.
    void get_current_inspection(int& inspection);
    // At most `length` bytes, always terminated (empty when none is loaded).
    void get_current_inspection_name(char* buffer, int length);
    // The override number when the override is on and no remote selection
    // is pending, else the hardware select register; and the override flag.
    void get_enabled_inspection(int& inspection, bool& softwareOverride);
    void get_software_override_state(bool& state);
    void set_software_override_state(bool state);
    void get_software_override_inspection_number(uint32_t& inspection);
    void set_software_override_inspection_number(uint32_t inspection);
    void get_hw_select_register(int32_t& value);
    void set_hw_select_register(int32_t value);
    void get_hardware_startup_select(int32_t& value);
    void set_hardware_startup_select(int32_t value);
    void get_block_product_change_state(bool& state);
    void get_multi_pulse_enable(bool& enable);
    void set_multi_pulse_enable(bool enable);
    void get_capture_image_enable(bool& enable);
    void set_capture_image_enable(bool enable);
    void get_capture_ext_data_enable(bool& enable);
    void set_capture_ext_data_enable(bool enable);
    void get_insp_log_mode(TY_INSP_LOG_MODE& mode);
    void set_insp_log_mode(TY_INSP_LOG_MODE mode);
    void get_insp_log_image_enable(bool& enable);
    void set_insp_log_image_enable(bool enable);
    void get_insp_log_ext_data_enable(bool& enable);
    void set_insp_log_ext_data_enable(bool enable);
    // Returns the same-slot product change flag and clears it.
    void same_slot_prod_change(bool& changed);
    void GetMiscData(uint16_t& inspection, uint32_t& pass, uint32_t& fail, uint32_t& missed);
    // As GetMiscData without waiting: false at once when either mutex is busy.
    bool GetMiscDataNoWait(uint16_t& inspection, uint32_t& pass, uint32_t& fail, uint32_t& missed);

    // ---- Lock-free ----
    void is_inspection_executing(bool& executing) const { executing = m_executing.load(); }
    bool GetNtscOverlayEnable() const { return m_overlay_enable.load(); }
    void SetNtscOverlayEnable(bool enable) { m_overlay_enable.store(enable); }
    // Numbers 0-1000; others have no flag and are ignored.
    void newInspectionSaved(uint32_t inspection);

    // Chooses the current count cells (both mutexes).
    void setPassFailCountPtrs();
    void initialize_hardware_select_register();
    // No lock of its own; an unknown request prints a console line.
    void cache_reference_image(tagIMAGE_CACHE_REQUEST_TYPE request);

    // ---- Modes, start and stop (InspMgrTaskModes.cpp; both mutexes) ----
    void set_inspection_mode(TY_INSPECT_MODE mode, bool save);
    void start_inspection();
    void stop_inspection();
    void set_block_product_change_state(bool block);
    void set_iteration_mode(TY_ITERATION_MODE mode);
    void single_iteration();
    void single_iteration_done();
    // The script's wait for its next step, called with the task mutex held
    // and giving it back meanwhile. A stop or a change of the iteration mode
    // ends the wait even when it comes before the wait has begun.
    void await_step();
    void rcmd_product_change_complete();
    void rcmd_inspection_complete();
    void rcmd_inspection_start();
    // Passes 1128 on to the Tcl task's queue, where the script reads it.
    void add_to_teach(CMF_Command_VAR* command);

    SEM_ID taskMutex() const { return m_task_sem; }

    // ---- Script group: the Tcl task reads and writes these under m_task_sem ----
    bool m_tools_may_run;
    bool m_continue;
    LMSXFileIO* m_file_io;
    // Counting, FIFO, count 0: the camera command waits here for each step.
    SEM_ID m_single_step_sem;
    // The script has given the task mutex back to wait for a step (await_step).
    bool m_step_awaited;
    int32_t m_max_iterations;
    int32_t m_iteration_count;
    TY_CAPTURE_MODE m_capture_mode;
    TY_INSPECT_MODE m_inspect_mode;
    TY_ITERATION_MODE m_iteration_mode;
    TY_INSP_LOG_MODE m_insp_log_mode;
    int32_t* m_current_pass;
    int32_t* m_current_fail;
    bool m_product_change_pending;

private:
    // Both mutexes for one scope, task mutex first.
    class BothLocks {
    public:
        explicit BothLocks(InspMgrTask& task) : m_task(task) { m_task.lock(); }
        ~BothLocks() { m_task.unlock(); }
        BothLocks(const BothLocks&) = delete;
        BothLocks& operator=(const BothLocks&) = delete;

    private:
        InspMgrTask& m_task;
    };

    // InspMgrTaskLoop.cpp
    void TaskMain(SEM_ID startup);
    // Handles one command; false when it is one its sender keeps.
    bool dispatch(CMF_Command_VAR* command);
    void setCameraModeCode(uint16_t code);
    void missedTrigger();
    void inspectionTimeout();
    void storeRwcConverter();

    // InspMgrTaskModes.cpp
    void end_of_script();
    void restart_timer_expired();
    void remote_teach_request();
    void applyStart();
    void failStart();
    // Ends the script's wait for its step, if it waits or is about to.
    void releaseStepWait();
    bool postScript();
    void armTriggerSources();
    void releasePendingSnap();
    void postOutputsEnabled();

    // InspMgrTaskSelect.cpp
    // Deletes the command, then runs the product selection.
    void product_change_by_number(CMF_Command_VAR& command);
    void product_select();
    // One strobe of the three-pulse count; n receives a completed number,
    // invalid is set for a digit above 9.
    void countPulse(int32_t digit, int32_t& n, bool& invalid);
    // overrideBefore: the software override number before this selection.
    void selectInspection(int32_t n, uint32_t overrideBefore);
    // A running inspection whose replacement cannot be read goes on,
    // selected as before the selection; the failure is raised and reported.
    void keepRunningInspection(int32_t unreadable, int32_t registerBefore, uint32_t overrideBefore);
    void rearmProductSelect();

    // Posts a new command with no payload, or one 16-bit value.
    bool post(TASK_ID receiver, uint32_t id);
    // A notification for the remote command channel; dropped where the
    // release has none (R7, whose slot 10 is the tool task's).
    bool notifyRemoteCommands(uint32_t id);
    bool postValue(TASK_ID receiver, uint32_t id, uint16_t value);
    // Posts a command; a missing receiver or a refused command deletes it
    // (with its payload when ownsPayload) and prints a line. True when queued.
    bool post(TASK_ID receiver, CMF_Command_VAR* command, bool ownsPayload = false);
    // Posts a command this task keeps (it is never deleted); true when queued.
    bool postFixed(TASK_ID receiver, CMF_Command_VAR* command);
    void lock();
    void unlock();
    bool isPlaybackSource();
    bool savedSinceLoaded(int32_t inspection) const;
    void clearSavedSinceLoaded(int32_t inspection);

    SEM_ID m_task_sem;
    CamTask* m_cam_task;
    CamHal* m_cam_hal;
    SystemError* m_system_error;
    Stq* m_stq;
    int32_t m_pass_counts[kCountCells];
    int32_t m_fail_counts[kCountCells];
    uint32_t m_capture_frame;
    bool m_software_override;
    uint32_t m_software_override_inspection;
    int32_t m_hw_select_register;
    std::atomic<bool> m_executing;
    TY_INSPECT_MODE m_pending_restart_mode;
    // A start that met a script still running waits for the restart timer
    // and for the end of that script, whichever comes last; a stop request
    // meanwhile cancels it.
    enum RestartState { RESTART_NONE, RESTART_ARMED, RESTART_EXPIRED };
    RestartState m_restart;
    bool m_loop;
    int32_t m_saved_snap_mode;
    // 1149 to the timer queue: {1148, 100}; owned, posted again and again.
    CMF_Command_VAR* m_restart_timer_request;
    int32_t m_missed_trigger_count;
    TY_INSPECT_MODE m_resume_mode;
    std::atomic<int32_t> m_saved_since_loaded[kCountCells];
    int32_t m_current_inspection;
    bool m_capture_image_enable;
    bool m_insp_log_image_enable;
    char m_script_name[kScriptNameSize];
    bool m_capture_ext_data_enable;
    bool m_insp_log_ext_data_enable;
    bool m_block_product_change;
    int32_t m_hardware_startup_select;
    bool m_remote_selection_pending;
    uint32_t m_remote_selection;
    bool m_select_error_latched;
    bool m_multi_pulse_enable;
    std::atomic<bool> m_overlay_enable;
    bool m_reference_cached;
    unsigned char* m_reference_image;
    uint32_t m_reference_height;
    uint32_t m_reference_width;
    bool m_same_slot_prod_change;
};

// The global command the shell function remoteTeach posts (id 1221).
extern CMF_Command_VAR remoteTeachCmd;

extern "C" {
// Queues remoteTeachCmd to the inspection manager; 0 when queued.
int remoteTeach();
}

}  // namespace lmsx
