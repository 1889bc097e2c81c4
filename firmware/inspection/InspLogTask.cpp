// The inspection-log task's commands.
#include "inspection/InspLogTask.h"

#include "vxworks/console.h"

namespace lmsx {

namespace {

// Turns the general CallbackTask into the inspection-log task by giving the base its profile and
// the handling of each message id; handle_message offers a second way to the same callback, past
// the queue and in the caller's own task.
constexpr const char* kNoCallback = "InspLogTask: call back method is not defined.\n";

}  // namespace

InspLogTask* InspLogTask::m_instance_ptr = nullptr;
SEM_ID InspLogTask::m_sync_insplogtask_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
SEM_ID InspLogTask::m_task_execution_complete_sem = semBCreate(SEM_Q_FIFO, SEM_FULL);
int32_t InspLogTask::m_task_execution_error = 0;

InspLogTask* InspLogTask::Instance() { return singleton(m_instance_ptr, m_sync_insplogtask_singleton); }

InspLogTask::InspLogTask()
    : CallbackTask(Profile{TASK_INSPLOGTASK, kErrorReceive, kErrorUnexpected, kNoCallback,
                           &m_task_execution_complete_sem, &m_task_execution_error})
{
}

int InspLogTask::handle_message(CMF_Command_VAR* command)
{
    int answer = 0;
    // Completion semaphore and error flag are not touched here, so a task waiting for a work item
    // is not released by this call.
    if (!runCallback(command, answer)) {
        conPrintf("%s", kNoCallback);
    }
    return answer;
}

CallbackTask::Handling InspLogTask::handlingOf(uint32_t messageId) const
{
    switch (messageId) {
    case 1198:
    case 1200:
    case 1201:
    case 1202:
    case 1205:
    case 1282:
    case 1299:
        return Handling::CALLBACK;
    // The poster keeps these commands and posts them again, so they must stay out of the group
    // above, whose commands are deleted after the callback.
    case 1177:
    case 1206:
        return Handling::WORK_ITEM;
    default:
        return Handling::UNEXPECTED;
    }
}

}  // namespace lmsx
