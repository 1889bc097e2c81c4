// Task base: a queue of command pointers and the spawned kernel task.
#include "runtime/rootwork/BaseTask.h"

#include <cstring>
#include <mutex>
#include <new>

#include "messaging/CMF_Command_VAR.h"
#include "vxworks/console.h"

namespace lmsx {

BaseTask::BaseTask() : m_queue(kQueueDepth, kEntrySize), m_word(1), m_task(nullptr) {}

// The body runs before the members are destroyed, so the kernel task is gone before the queue it
// may be waiting on.
BaseTask::~BaseTask() { deleteTask(); }

int BaseTask::putQueue(CMF_Command_VAR*) { return 1; }

int BaseTask::putNoWaitQueue(CMF_Command_VAR*) { return 1; }

void BaseTask::Reply(CMF_Reply_VAR*) {}

bool BaseTask::Initialize(SEM_ID) { return false; }

int BaseTask::get_task_id() { return m_task != nullptr ? m_task->getTaskId() : 0; }

CMF_Task* BaseTask::get_task_ptr() { return m_task; }

void BaseTask::Kill_Task() {}

CMF_MessageQueue* BaseTask::get_task_msg_q_ptr() { return &m_queue; }

std::string BaseTask::startupTrouble() const
{
    // The returned copy is made while the lock is held, so a report from another task cannot
    // change the string halfway through.
    std::lock_guard<RecordedMutex> hold(m_troubleLock);
    return m_startupTrouble;
}

void BaseTask::reportStartupTrouble(const std::string& why)
{
    std::lock_guard<RecordedMutex> hold(m_troubleLock);
    m_startupTrouble = why;
}

void BaseTask::registerTask(TASK_ID id) { TaskList::Instance()->SetTask(id, this); }

int BaseTask::queueCommand(CMF_Command_VAR* command)
{
    // The message is the pointer itself, not the command, so the command must stay alive until the
    // receiver is done with it.
    return command != nullptr ? m_queue.send(&command, kEntrySize) : 1;
}

int BaseTask::queueCommandNoWait(CMF_Command_VAR* command)
{
    return command != nullptr ? m_queue.noWaitSend(&command, kEntrySize) : 1;
}

BaseTask::Received BaseTask::receiveCommand(CMF_Command_VAR*& command, int timeoutTicks)
{
    // Cleared first, so the caller holds null after any outcome but Command.
    command = nullptr;
    // One byte of room beyond a pointer, so that an oversized entry shows.
    unsigned char entry[kEntrySize + 1];
    const int received = m_queue.receive(entry, sizeof entry, timeoutTicks);
    if (received < 0) {
        return Received::Failed;
    }
    // With 4-byte pointers the buffer has 5 bytes: a result of 4 is a command, while 3 or 5 is
    // Incomplete.
    if (received != kEntrySize) {
        return Received::Incomplete;
    }
    // Copied bytewise because the byte buffer need not be aligned for a pointer.
    std::memcpy(&command, entry, kEntrySize);
    return Received::Command;
}

bool BaseTask::spawnTask(const char* name, int priority, int stackSize, TaskEntry2 entry, SEM_ID startup)
{
    // The new task may run before m_task is stored below, so its entry function must not count on
    // get_task_id() or get_task_ptr() being set.
    const int tid = taskSpawn(name, priority, 0, stackSize, entry, reinterpret_cast<intptr_t>(this),
                              reinterpret_cast<intptr_t>(startup));
    if (tid == ERROR) {
        conPrintf("taskSpawn failed");
        return false;
    }
    // An earlier task is deleted only once the new one exists; a refused spawn leaves the old task
    // and its handle as they were.
    deleteTask();
    m_task = new (std::nothrow) CMF_Task(tid);
    return m_task != nullptr;
}

bool BaseTask::spawnTask(TASK_ID id, TaskEntry2 entry, SEM_ID startup)
{
    const TaskSpawnInfo& info = TaskList::SpawnInfo(id);
    return spawnTask(info.name, info.priority, info.stackSize, entry, startup);
}

void BaseTask::deleteTask()
{
    delete m_task;
    // Cleared so that a second call does nothing, as when a subclass destructor has called this
    // before the base destructor does.
    m_task = nullptr;
}

}  // namespace lmsx
