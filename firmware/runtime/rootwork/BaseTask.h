#pragma once
// BaseTask: base of every task object: a queue of command pointers and the
// handle of the kernel task that serves it.
//
// Posting a command (the receiver owns it once queued):
//     auto* cmd = new CMF_Command_VAR(1136, variant);
//     if (TaskList::Instance()->PostCommand(TASK_STQ, cmd, false) != 0) {
//         cmd->getParam1().deleteArray();   // when the variant's data were the command's
//         delete cmd;
//     }
// A receiving TaskMain loops on receiveCommand(), switches on messageType,
// then calls getParam1().deleteArray() and deletes the command (fixed
// commands that their sender keeps excepted).
#include <cstdint>
#include <string>

#include "messaging/CMF_MessageQueue.h"
#include "runtime/rootwork/CMF_Task.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/recordedMutex.h"
#include "vxworks/semLib.h"
#include "vxworks/taskLib.h"

namespace lmsx {

class CMF_Command_VAR;
class CMF_Reply_VAR;

class BaseTask {
public:
    // Each queue entry is one command pointer.
    static constexpr int kQueueDepth = 100;
    static constexpr int kEntrySize = static_cast<int>(sizeof(void*));

    BaseTask();
    // Deletes the kernel task when a subclass has not yet, then the queue.
    virtual ~BaseTask();
    BaseTask(const BaseTask&) = delete;
    BaseTask& operator=(const BaseTask&) = delete;

    // Queues the command pointer, waiting for room. 0 when queued; nonzero
    // when not (the base queues nothing and returns 1).
    virtual int putQueue(CMF_Command_VAR* command);
    // As putQueue but never waits: a full queue fails at once (base: 1).
    virtual int putNoWaitQueue(CMF_Command_VAR* command);
    // Sends a reply to the PC; the base does nothing.
    virtual void Reply(CMF_Reply_VAR* reply);
    // Spawns the kernel task, which gives `startup` once it runs. True when
    // the task was spawned; the base spawns nothing and returns false.
    virtual bool Initialize(SEM_ID startup);
    // Kernel task id, 0 before Initialize.
    virtual int get_task_id();
    // Null before Initialize.
    virtual CMF_Task* get_task_ptr();
    // The base does nothing.
    virtual void Kill_Task();
    virtual CMF_MessageQueue* get_task_msg_q_ptr();

    // Why the task cannot give its start-up signal, for the start-up's
    // report while it waits; empty while the task has said nothing. Any task
    // may call it.
    std::string startupTrouble() const;

    // Outcome of receiveCommand.
    enum class Received {
        Command,     // exactly one pointer arrived
        Incomplete,  // a message of another size arrived; report it and receive again
        Failed,      // time-out or queue failure
    };

protected:
    // Registers this object in the task table.
    void registerTask(TASK_ID id);
    // Bodies for putQueue/putNoWaitQueue overrides: send the pointer
    // (waiting or not); 0 when queued, 1 when not (also for a null command).
    int queueCommand(CMF_Command_VAR* command);
    int queueCommandNoWait(CMF_Command_VAR* command);
    // Waits up to timeoutTicks for one command pointer from the queue.
    Received receiveCommand(CMF_Command_VAR*& command, int timeoutTicks = WAIT_FOREVER);
    // Body of an Initialize override: spawns entry(this, startup) with options
    // 0 and stores the handle. Prints "taskSpawn failed" and returns false
    // when the kernel refuses.
    bool spawnTask(const char* name, int priority, int stackSize, TaskEntry2 entry, SEM_ID startup);
    // The same with the name, priority and stack of the slot.
    bool spawnTask(TASK_ID id, TaskEntry2 entry, SEM_ID startup);
    // Deletes the kernel task and its handle. A subclass destructor calls it
    // first, before its own members go, since the task may still use them.
    void deleteTask();
    // Records why the task cannot give its start-up signal (one line, no line end).
    void reportStartupTrouble(const std::string& why);

    CMF_MessageQueue m_queue;
    // Set to 1 by the constructor; no base operation reads it.
    int32_t m_word;
    CMF_Task* m_task;

private:
    mutable RecordedMutex m_troubleLock;
    std::string m_startupTrouble;
};

}  // namespace lmsx
