// The capture task's commands.
#include "inspection/CaptureTask.h"

namespace lmsx {

// Turns the general CallbackTask into the capture task: the profile hands the base this class's
// slot, error numbers and completion statics, and handlingOf tells its loop what to do with each
// message id.
CaptureTask* CaptureTask::m_instance_ptr = nullptr;
SEM_ID CaptureTask::m_sync_capturetask_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
// Created full, so a wait before any work item was posted returns at once.
SEM_ID CaptureTask::m_task_execution_complete_sem = semBCreate(SEM_Q_FIFO, SEM_FULL);
int32_t CaptureTask::m_task_execution_error = 0;

CaptureTask* CaptureTask::Instance() { return singleton(m_instance_ptr, m_sync_capturetask_singleton); }

CaptureTask::CaptureTask()
    : CallbackTask(Profile{TASK_CAPTURETASK, kErrorReceive, kErrorUnexpected, nullptr,
                           &m_task_execution_complete_sem, &m_task_execution_error})
{
}

CallbackTask::Handling CaptureTask::handlingOf(uint32_t messageId) const
{
    switch (messageId) {
    case 1176:
        return Handling::WORK_ITEM;
    case 1300:
        return Handling::OWNED_WORK_ITEM;
    default:
        return Handling::UNEXPECTED;
    }
}

}  // namespace lmsx
