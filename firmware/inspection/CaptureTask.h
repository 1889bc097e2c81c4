#pragma once
// CaptureTask (task id 14, "CaptureTask", priority 115): sends captured
// iterations through the callback that the capture control registers.
//   1176  work item of the capture control (its own command, not deleted)
//   1300  from the inspection manager on a product selection while the PC
//         user interface is connected: as a work item, then deleted
//   1070  heartbeat poll: answered to the background monitor
//   1072  ends the loop
// Any other id is system error 411; a receive without a command pointer 410.
#include "inspection/CallbackTask.h"

namespace lmsx {

class CaptureTask : public CallbackTask {
public:
    static constexpr int32_t kErrorReceive = 410;
    static constexpr int32_t kErrorUnexpected = 411;

    static CaptureTask* m_instance_ptr;
    static SEM_ID m_sync_capturetask_singleton;
    // Given when a work item has run; binary, first-in-first-out, created full.
    static SEM_ID m_task_execution_complete_sem;
    // 1 when the last work item found no callback or its task was replaced.
    static int32_t m_task_execution_error;

    // Created (and registered in the task list) on first use under the class mutex.
    static CaptureTask* Instance();

    CaptureTask();

private:
    Handling handlingOf(uint32_t messageId) const override;
};

}  // namespace lmsx
