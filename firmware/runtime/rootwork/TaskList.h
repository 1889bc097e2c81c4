#pragma once
// TaskList: the table of task objects, indexed by TASK_ID.
#include <array>
#include <atomic>
#include <cstdint>

namespace lmsx {

class BaseTask;
class CMF_Command_VAR;

enum TASK_ID : int32_t {
    TASK_BACKXFER = 0,
    TASK_CCPSVR = 1,
    TASK_COMMSMGR = 2,
    TASK_INSPMGR = 3,
    TASK_BACKMON = 4,
    TASK_BIT = 5,
    TASK_STQ = 6,
    TASK_CAMTASK = 7,
    TASK_IDLECALC = 8,
    TASK_FASTTASK = 9,
    TASK_RCMDTASK = 10,
    TASK_DATAXFER = 11,
    TASK_TCLTASK = 12,
    TASK_TRIGGERTASK = 13,
    TASK_CAPTURETASK = 14,
    TASK_INSPLOGTASK = 15,
    TASK_ETHERNETIP = 16,
    TASK_DISCOVER = 17,
    TASK_HTTP = 18,
    TASK_BITMAP_XFER = 19,
};

// How each slot's kernel task is spawned.
struct TaskSpawnInfo {
    const char* name;
    int priority;  // 0 highest
    int stackSize;
};

class TaskList {
public:
    static constexpr int kSlots = 20;

    // The one table, created on first use.
    static TaskList* Instance();

    // Ids outside 0..kSlots-1 are ignored. A second call for an id replaces
    // the first; a null task empties the slot.
    void SetTask(TASK_ID id, BaseTask* task);
    // Null when no task object is registered (or the id is out of range).
    BaseTask* GetTask(TASK_ID id) const;

    // Posts a heap command to the task registered under `receiver`, with its
    // putQueue (wait = true) or putNoWaitQueue. Returns 0 when queued: the
    // receiver now owns the command. Nonzero when no task is registered or
    // the queue refused it: the command stays the caller's.
    int PostCommand(TASK_ID receiver, CMF_Command_VAR* command, bool wait = true) const;

    // Name, priority and stack of the task of a slot (ids 0..kSlots-1).
    static const TaskSpawnInfo& SpawnInfo(TASK_ID id);

private:
    TaskList();
    static TaskList* mInstance_;
    std::array<std::atomic<BaseTask*>, kSlots> m_tasks;
};

}  // namespace lmsx
