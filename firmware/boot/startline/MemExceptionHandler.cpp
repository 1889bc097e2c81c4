// The out-of-memory handler. With interrupts and task switching locked it
// only suspends tasks: formatting, allocating or creating a singleton there
// could call it again or wait for a lock that a suspended task holds. The
// singletons are obtained when it is installed; the text is formatted into a
// fixed buffer once the lock is released.
#include "boot/startline/MemExceptionHandler.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/intLib.h"
#include "vxworks/memPartLib.h"
#include "vxworks/taskLib.h"

namespace lmsx::startline {

namespace {

constexpr int kNotRegistered = -1;

SystemError* g_systemError = nullptr;
TaskList* g_taskList = nullptr;
// Set while one task handles a failure; a task that fails meanwhile (the
// recording task itself included) only suspends itself.
std::atomic<bool> g_handling{false};

// Suspends every registered task but the caller; the caller's task id, or
// kNotRegistered. A slot whose task was never spawned has no kernel task.
int suspendOtherTasks(int self)
{
    int caller = kNotRegistered;
    for (int id = 0; id < TaskList::kSlots; ++id) {
        BaseTask* task = g_taskList->GetTask(static_cast<TASK_ID>(id));
        if (task == nullptr) {
            continue;
        }
        const int tid = task->get_task_id();
        if (tid == self) {
            caller = id;
        } else if (tid != 0) {
            taskSuspend(tid);
        }
    }
    return caller;
}

}  // namespace

void register_mem_exception_handler()
{
    g_systemError = SystemError::Instance();
    g_taskList = TaskList::Instance();
    std::set_new_handler(&mem_exception_handler);
}

void mem_exception_handler()
{
    if (g_handling.exchange(true)) {
        taskSuspend(0);
        return;
    }
    const int self = taskIdSelf();
    const int lockKey = intLock();
    taskLock();
    const int caller = suspendOtherTasks(self);
    taskUnlock();
    intUnlock(lockKey);

    MEM_PART_STATS stats{};
    memPartInfoGet(memSysPartId, &stats);
    char text[128];
    std::snprintf(text, sizeof text, "Out of Memory... TaskID (%d): %d, Memory: %lu:%lu:%lu:%lu:%lu.", caller, self,
                  static_cast<unsigned long>(stats.numBytesFree), static_cast<unsigned long>(stats.numBlocksFree),
                  static_cast<unsigned long>(stats.maxBlockSizeFree), static_cast<unsigned long>(stats.numBytesAlloc),
                  static_cast<unsigned long>(stats.numBlocksAlloc));
    g_systemError->set_catastrophic_system_error(text);
    // Resumed from outside, the caller retries its allocation, which may
    // bring it here again.
    g_handling = false;
    taskSuspend(0);
}

}  // namespace lmsx::startline
