#pragma once
// CallbackTask: the base of the capture and inspection-log tasks, two small
// low-priority tasks that run the sending of captured and logged
// iterations so that the Tcl task is not held up by the transfer to the
// PC. Neither knows what it runs: each holds one callback (a function with
// an object pointer) that the capture or log control registers, and hands
// the commands from its queue to it.
//
// Work items are commands that their poster keeps and posts again. A poster
// that wants to wait for one takes the class's completion semaphore without
// waiting, posts the item, and later calls wait_for_task_to_execute; the
// task gives the semaphore when the item has run (with the error flag 1
// when no callback was registered), and kill_task_execution gives it when it
// replaces a task stuck in its callback.
//
// Commands that the task owns are deleted after handling, also when the
// task is deleted in the middle of one.
#include <atomic>
#include <cstdint>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/rootwork/BaseTask.h"
#include "vxworks/semLib.h"

namespace lmsx {

class CallbackTask : public BaseTask {
public:
    // The callback's answer is ignored by the task's loop.
    using Callback = int (*)(void* object, CMF_Command_VAR* command);

    ~CallbackTask() override;

    // Queues the command pointer, waiting for room; 0 when queued, nonzero
    // (the command stays the caller's) when not.
    int putQueue(CMF_Command_VAR* command) override;
    // Spawns the task with the slot's name, priority and stack; it gives
    // `startup` once it runs. False when the spawn failed ("taskSpawn failed").
    bool Initialize(SEM_ID startup) override;
    static int MainWrapper(intptr_t self, intptr_t startup);

    // The callback and its object; clearing keeps the object. Return 0.
    int set_callback_method(Callback callback, void* object);
    int clear_callback_method();

    // Blocks until the work item in progress has run (at once when none is
    // outstanding); 1 when it found no callback or its task was replaced, 0
    // otherwise. Not for the task itself.
    int wait_for_task_to_execute();
    // Replaces a task stuck in its callback: with task switching locked,
    // deletes it, releases the waiter of the work item with the error flag 1
    // (before the new task can complete anything) and spawns a new one; then
    // waits until the new one runs. A command the old task owned is deleted
    // as it goes. Not for the task itself.
    void kill_task_execution();
    // The calling task's priority (the task's own when called from the
    // callback), and back to the task's own. Return 0.
    int set_task_priority(int priority);
    int reset_task_priority();
    // Posts a new command 71, which the loop reports as unexpected. 0 when
    // queued; nonzero (the command deleted) when not.
    int start_task_execution(Callback callback);
    void Shutdown() {}

protected:
    // What the loop does with one command id.
    enum class Handling {
        WORK_ITEM,        // callback, completion; the poster keeps the command
        OWNED_WORK_ITEM,  // callback, completion; deleted
        CALLBACK,         // callback; deleted
        HEARTBEAT,        // a 1070 to the background monitor; deleted
        END,              // ends the loop; deleted
        UNEXPECTED,       // system error; deleted
    };
    // The task's slot, system errors and class statics.
    struct Profile {
        TASK_ID id;
        int32_t receiveError;     // a receive that brought no command pointer
        int32_t unexpectedError;  // an id the task does not handle
        // The callback commands print this line when no callback is registered (null: nothing).
        const char* noCallbackLine;
        SEM_ID* completionSem;
        int32_t* executionError;
    };

    explicit CallbackTask(const Profile& profile);
    // The subclass's singleton, created on first use under its class mutex.
    template <class Task>
    static Task* singleton(Task*& instance, SEM_ID mutex)
    {
        MutexHold hold(mutex);
        if (instance == nullptr) {
            instance = new Task();
        }
        return instance;
    }
    // The handling of the task's own ids; the heartbeat poll 1070 and the
    // end 1072 are the base's.
    virtual Handling handlingOf(uint32_t messageId) const = 0;
    // Runs the callback in the calling task: false when none is registered.
    bool runCallback(CMF_Command_VAR* command, int& answer);

private:
    void TaskMain(SEM_ID startup);
    void handle(CMF_Command_VAR* command);
    void runWorkItem(CMF_Command_VAR* command);

    const Profile m_profile;
    std::atomic<int32_t> m_running;
    SEM_ID m_restartSem;
    std::atomic<Callback> m_callback;
    std::atomic<void*> m_object;
};

}  // namespace lmsx
