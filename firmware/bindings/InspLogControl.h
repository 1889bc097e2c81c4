#pragma once
// InspLogControl: the inspection log. The inspection manager command logs
// an iteration at its end (process_log, Tcl task); the entry waits in a
// queue of 10 (strategy from the camera file's InspectionLogStrategy) until
// the PC asks for it, and is then sent on the image channel by the log task:
//   1191 image + pixels (or 1192), 1193 + script, 1318 count,
//   1319 + bytes per annotation, 1320
// or copied out for the web form as one block (1299).
//
// Commands of the log task's callback (process_log_callback; an integer
// value is read from the command's variant by its tag):
//   1198 set strategy (value)   1199 strategy       1200 flush
//   1201 send one               1202 send all       1203 count
//   1204 missed count           1205 reset missed   1282 flush inspection (value)
//   1299 web block: value.data is the address of the caller's LogBlockSlot,
//        which gets the block once it is whole. Posted, the caller polls the
//        slot (the log task gives no completion); run through
//        InspLogTask::handle_message, the slot is set when the call returns
//   1315 queue size             1177 completion marker of force_to_complete
// The reading commands answer their value; the others 0.
//
// Locks: LogControl::m_sync_logcontrol_singleton, then m_queue_mutex, then
// the port lock. m_send_mutex, taken before the others, keeps the write-back
// and sending of one entry together when tasks send at the same time.
#include <memory>

#include "bindings/InspLogQueue.h"
#include "bindings/LogControl.h"
#include "inspection/InspLogTask.h"

namespace lmsx {

class CMF_Command_VAR;
class LMSXFileIO;

class InspLogControl : public LogControl {
public:
    static constexpr int32_t kQueueSize = 10;

    static InspLogControl* m_instance_ptr;
    // Guards the queue and its locked flag; recursive.
    static SEM_ID m_queue_mutex;

    // Created on first use under the class mutex: registers the callback
    // with the log task, builds the queue and the image pool.
    static InspLogControl* Instance();

    InspLogControl();
    ~InspLogControl() override;

    // Tcl task: logs the iteration that just ended, with an image copy when
    // the log's image flag is on and the tools' annotations when its
    // extended-data flag is on. A full or locked queue counts a missed log
    // (0); -1 when the record cannot be built now.
    int process_log(Tcl_Interp* interp, Tcl_HashTable* table, bool flag, InspectionScript* script) override;
    static int process_log_callback(void* object, CMF_Command_VAR* command);

    int set_insp_log_strategy(int32_t strategy);
    int get_insp_log_strategy(TY_INSP_LOG_STRATEGY& strategy);
    int flush_insp_log();
    int flush_selected_insp_log(int32_t inspection);
    int pop_insp_log();
    int pop_all_insp_logs();
    int get_insp_log_count(int32_t& count);
    int get_insp_log_size(int32_t& size);
    int get_missed_logs_counter(int32_t& count);
    int reset_missed_logs_counter();
    // Sends the oldest entry; -1 when the log is empty.
    int process_insp_log();
    // The oldest entry as one new block (delete[] it), published in slot
    // when whole; -1 with the 4-byte block 0 when the log is empty, -1 with
    // the slot left null when memory is short.
    int get_insp_log(LogBlockSlot& slot);
    int push_data_to_queue();
    // Gives the pending record the use-counted script model of that number.
    void update_inspection_script(int32_t inspection) override;
    // Tcl task, end of an inspection: waits (bounded) until the log task has
    // handled what was queued before, then reset_inspection_number.
    int force_to_complete() override;

private:
    int callback(CMF_Command_VAR& command);
    // Releases the pending record's annotation buffers now.
    void dropAnnotations();
    void copyImage(InspectionData& record);
    // Pops the oldest entry under both mutexes.
    std::unique_ptr<InspectionData> popOldest();
    // Deletes an entry under the class mutex (it may drop a script use).
    static void discard(std::unique_ptr<InspectionData>& entry);

    InspLogTask* m_insp_log_task;
    LMSXFileIO* m_file_io;
    std::unique_ptr<InspLogQueue> m_queue;
    int32_t m_missed_logs_counter = 0;
    int32_t m_decimation = 0;
    int32_t m_queue_size = kQueueSize;
    // The largest image the pool's buffers hold.
    size_t m_pool_buffer_size = 0;
    SEM_ID m_send_mutex;
};

}  // namespace lmsx
