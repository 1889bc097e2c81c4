// The task table and the spawn parameters of its slots.
#include "runtime/rootwork/TaskList.h"

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {

namespace {

// Indexed by TASK_ID, so the order here must follow the enum.
constexpr TaskSpawnInfo kSpawnInfo[TaskList::kSlots] = {
    {"BackXfer", 111, 10000},   {"CcpSvr", 80, 10000},      {"CommsMgr", 81, 60000},
    {"InspMgrTask", 70, 10000}, {"BackMon", 120, 4500},     {"Bit", 25, 2500},
    {"Stq", 30, 4000},          {"CamTask", 40, 6000},      {"IdleCalc", 95, 10000},
    {"FastTask", 21, 5000},     {"RCmdTask", 84, 10000},    {"DataXfer", 110, 10000},
    {"TclTask", 91, 500000},    {"TriggerTask", 20, 4000},  {"CaptureTask", 115, 40000},
    {"InspLogTask", 116, 40000}, {"EthernetIP", 51, 30000}, {"Discover", 210, 51200},
    {"Http", 57, 51200},        {"BitMap_Xfer", 83, 20000},
};

bool inRange(TASK_ID id) { return id >= 0 && id < TaskList::kSlots; }

}  // namespace

TaskList* TaskList::mInstance_ = nullptr;

TaskList::TaskList()
{
    // Slots start out null, so GetTask reports no task until SetTask has run.
    for (auto& slot : m_tasks) {
        slot.store(nullptr);
    }
}

TaskList* TaskList::Instance()
{
    // The first use may come from any task; a local static makes creation once-only.
    static TaskList* const table = [] {
        if (mInstance_ == nullptr) {
            mInstance_ = new TaskList;
        }
        return mInstance_;
    }();
    // The table is created with new and never deleted here, so it stays usable while tasks are
    // still running at shutdown.
    return table;
}

void TaskList::SetTask(TASK_ID id, BaseTask* task)
{
    if (inRange(id)) {
        // Only the pointer is replaced; the task that held the slot before is not deleted.
        m_tasks[id].store(task);
    }
}

BaseTask* TaskList::GetTask(TASK_ID id) const { return inRange(id) ? m_tasks[id].load() : nullptr; }

int TaskList::PostCommand(TASK_ID receiver, CMF_Command_VAR* command, bool wait) const
{
    // Loaded once, so the null check and the call use the same pointer even if another task
    // changes the slot meanwhile.
    BaseTask* task = GetTask(receiver);
    if (task == nullptr || command == nullptr) {
        return 1;
    }
    return wait ? task->putQueue(command) : task->putNoWaitQueue(command);
}

const TaskSpawnInfo& TaskList::SpawnInfo(TASK_ID id)
{
    // Static because the function returns a reference; an id out of range gets this empty entry.
    static constexpr TaskSpawnInfo kNone{"", 255, 0};
    return inRange(id) ? kSpawnInfo[id] : kNone;
}

}  // namespace lmsx
