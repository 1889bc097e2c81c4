// The loop of the capture and inspection-log tasks.
#include "inspection/CallbackTask.h"

#include <memory>

#include "acquisition/Heartbeat.h"
#include "runtime/portstead/SystemError.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"

namespace lmsx {

CallbackTask::CallbackTask(const Profile& profile)
    : m_profile(profile),
      m_running(1),
      m_restartSem(semBCreate(SEM_Q_PRIORITY, SEM_FULL)),
      m_callback(nullptr),
      m_object(nullptr)
{
    registerTask(profile.id);
}

CallbackTask::~CallbackTask()
{
    deleteTask();
    if (TaskList::Instance()->GetTask(m_profile.id) == this) {
        TaskList::Instance()->SetTask(m_profile.id, nullptr);
    }
    semDelete(m_restartSem);
}

int CallbackTask::putQueue(CMF_Command_VAR* command) { return queueCommand(command); }

bool CallbackTask::Initialize(SEM_ID startup) { return spawnTask(m_profile.id, &CallbackTask::MainWrapper, startup); }

int CallbackTask::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<CallbackTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

int CallbackTask::set_callback_method(Callback callback, void* object)
{
    m_object = object;
    m_callback = callback;
    return 0;
}

int CallbackTask::clear_callback_method()
{
    m_callback = nullptr;
    return 0;
}

bool CallbackTask::runCallback(CMF_Command_VAR* command, int& answer)
{
    const Callback callback = m_callback;
    if (callback == nullptr) {
        return false;
    }
    answer = callback(m_object, command);
    return true;
}

int CallbackTask::wait_for_task_to_execute()
{
    semTake(*m_profile.completionSem, WAIT_FOREVER);
    semGive(*m_profile.completionSem);
    return *m_profile.executionError;
}

void CallbackTask::kill_task_execution()
{
    // Emptied first, so that the take below waits for the new task.
    semTake(m_restartSem, NO_WAIT);
    taskLock();
    deleteTask();
    // The stuck item's waiter is released before the new task exists: a
    // command queued behind it, run at once by the new task, would otherwise
    // write the flag and give the completion at the same time as this.
    *m_profile.executionError = 1;
    semGive(*m_profile.completionSem);
    const bool spawned = Initialize(m_restartSem);
    taskUnlock();
    // A task that could not be spawned would never give it.
    if (spawned) {
        semTake(m_restartSem, WAIT_FOREVER);
    }
}

int CallbackTask::set_task_priority(int priority)
{
    taskPrioritySet(taskIdSelf(), priority);
    return 0;
}

int CallbackTask::reset_task_priority() { return set_task_priority(TaskList::SpawnInfo(m_profile.id).priority); }

int CallbackTask::start_task_execution(Callback)
{
    auto* command = new CMF_Command_VAR(71);
    const int result = putQueue(command);
    if (result != 0) {
        delete command;
    }
    return result;
}

void CallbackTask::TaskMain(SEM_ID startup)
{
    postHeartbeat(m_profile.id);
    semGive(startup);
    while (m_running != 0) {
        CMF_Command_VAR* command = nullptr;
        if (receiveCommand(command) != Received::Command || command == nullptr) {
            SystemError::Instance()->set_system_error(m_profile.receiveError);
            continue;
        }
        handle(command);
    }
}

void CallbackTask::handle(CMF_Command_VAR* command)
{
    const uint32_t id = command->messageType;
    const Handling handling = id == 1070 ? Handling::HEARTBEAT : id == 1072 ? Handling::END : handlingOf(id);
    // Held here so that a deletion of the task in the callback frees it too.
    std::unique_ptr<CMF_Command_VAR> owned(handling == Handling::WORK_ITEM ? nullptr : command);
    int answer = 0;
    switch (handling) {
    case Handling::WORK_ITEM:
    case Handling::OWNED_WORK_ITEM:
        runWorkItem(command);
        break;
    case Handling::CALLBACK:
        if (!runCallback(command, answer) && m_profile.noCallbackLine != nullptr) {
            conPrintf("%s", m_profile.noCallbackLine);
        }
        break;
    case Handling::HEARTBEAT:
        postHeartbeat(m_profile.id);
        break;
    case Handling::END:
        m_running = 0;
        break;
    case Handling::UNEXPECTED:
        SystemError::Instance()->set_system_error(m_profile.unexpectedError);
        break;
    }
}

void CallbackTask::runWorkItem(CMF_Command_VAR* command)
{
    int answer = 0;
    *m_profile.executionError = runCallback(command, answer) ? 0 : 1;
    semGive(*m_profile.completionSem);
}

}  // namespace lmsx
