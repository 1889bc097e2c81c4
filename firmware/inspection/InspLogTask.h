#pragma once
// InspLogTask (task id 15, "InspLogTask", priority 116): sends logged
// iterations through the callback that the inspection-log control
// registers, and lets other tasks run that callback in their own task.
//   1198, 1200, 1201, 1202, 1205  from the PC link: callback, deleted
//   1282  from the inspection manager (an inspection stored anew): callback, deleted
//   1299  from the web form that fetches a log entry: callback, deleted
//   1177, 1206  work items of the log control (its own commands, not deleted)
//   1070  heartbeat poll: answered to the background monitor
//   1072  ends the loop
// Any other id is system error 413; a receive without a command pointer 412.
#include <atomic>

#include "inspection/CallbackTask.h"

namespace lmsx {

// Where a 1299's answer block lands: the log task stores the block's address
// with release order once the block is whole, and the asking task, which
// may poll from another task, loads it with acquire order.
using LogBlockSlot = std::atomic<char*>;

class InspLogTask : public CallbackTask {
public:
    static constexpr int32_t kErrorReceive = 412;
    static constexpr int32_t kErrorUnexpected = 413;

    static InspLogTask* m_instance_ptr;
    static SEM_ID m_sync_insplogtask_singleton;
    // Given when a work item has run; binary, first-in-first-out, created full.
    static SEM_ID m_task_execution_complete_sem;
    // 1 when the last work item found no callback or its task was replaced.
    static int32_t m_task_execution_error;

    // Created (and registered in the task list) on first use under the class mutex.
    static InspLogTask* Instance();

    InspLogTask();

    // Runs the callback with the command in the calling task, without any
    // lock of this task, and returns its answer; without a callback prints
    // "InspLogTask: call back method is not defined." and returns 0. The
    // command stays the caller's.
    int handle_message(CMF_Command_VAR* command);

private:
    Handling handlingOf(uint32_t messageId) const override;
};

}  // namespace lmsx
