// The task table: registration, look-up and posting by id.
#include "runtime/rootwork/TaskList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/BaseTask.h"

namespace lmsx {
namespace {

// Counts what is posted to it without queueing anything.
class Recorder : public BaseTask {
public:
    // The count goes up even when m_result makes the call fail. The command is neither kept nor
    // freed, so a test can pass one that lives on its stack.
    int putQueue(CMF_Command_VAR*) override { return ++waited, m_result; }
    int putNoWaitQueue(CMF_Command_VAR*) override { return ++immediate, m_result; }
    int waited = 0;
    int immediate = 0;
    int m_result = 0;
};

class TaskListTest : public ::testing::Test {
protected:
    // The table outlives each test while the Recorders are locals of the test bodies. Without
    // emptying the slots here, a later test would find pointers to destroyed objects.
    void TearDown() override
    {
        for (int id = 0; id < TaskList::kSlots; ++id) {
            TaskList::Instance()->SetTask(static_cast<TASK_ID>(id), nullptr);
        }
    }
    TaskList& table = *TaskList::Instance();
};

TEST_F(TaskListTest, IsOneTableWithEmptySlots)
{
    EXPECT_EQ(TaskList::Instance(), &table);
    for (int id = 0; id < TaskList::kSlots; ++id) {
        EXPECT_EQ(table.GetTask(static_cast<TASK_ID>(id)), nullptr) << id;
    }
}

TEST_F(TaskListTest, LaterRegistrationReplacesEarlier)
{
    Recorder first, second;
    table.SetTask(TASK_STQ, &first);
    table.SetTask(TASK_STQ, &second);
    EXPECT_EQ(table.GetTask(TASK_STQ), &second);
    EXPECT_EQ(table.GetTask(TASK_CAMTASK), nullptr);
}

TEST_F(TaskListTest, IdsOutsideTheTableAreIgnored)
{
    Recorder task;
    // -1 and kSlots lie just outside the two ends of the table; 1000 is far beyond it.
    for (int id : {-1, TaskList::kSlots, 1000}) {
        table.SetTask(static_cast<TASK_ID>(id), &task);
        EXPECT_EQ(table.GetTask(static_cast<TASK_ID>(id)), nullptr) << id;
    }
    // An id wrapped or clamped into range instead of being ignored would show up here as a filled
    // slot.
    for (int id = 0; id < TaskList::kSlots; ++id) {
        EXPECT_EQ(table.GetTask(static_cast<TASK_ID>(id)), nullptr) << id;
    }
}

TEST_F(TaskListTest, PostCommandChoosesTheQueueCallAndReportsFailure)
{
    Recorder task;
    table.SetTask(TASK_STQ, &task);
    CMF_Command_VAR command(1136);
    // Leaving out the third argument selects the waiting call; false selects the other.
    EXPECT_EQ(table.PostCommand(TASK_STQ, &command), 0);
    EXPECT_EQ(table.PostCommand(TASK_STQ, &command, false), 0);
    EXPECT_EQ(task.waited, 1);
    EXPECT_EQ(task.immediate, 1);

    task.m_result = 1;
    EXPECT_NE(table.PostCommand(TASK_STQ, &command, false), 0);
    EXPECT_NE(table.PostCommand(TASK_BACKMON, &command), 0) << "no task registered";
    EXPECT_NE(table.PostCommand(TASK_STQ, nullptr), 0);
    // The refused post still reached the task and raised the count from 1 to 2, so that failure is
    // the task's own result handed back.
    EXPECT_EQ(task.immediate, 2);
}

TEST_F(TaskListTest, EverySlotHasItsOwnTaskName)
{
    // A set drops duplicates, so two slots sharing a name would leave it smaller than kSlots.
    std::set<std::string> names;
    for (int id = 0; id < TaskList::kSlots; ++id) {
        const TaskSpawnInfo& info = TaskList::SpawnInfo(static_cast<TASK_ID>(id));
        EXPECT_GT(info.stackSize, 0) << id;
        EXPECT_GE(info.priority, 0) << id;
        EXPECT_LE(info.priority, 255) << id;
        names.insert(info.name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(TaskList::kSlots));
    EXPECT_STREQ(TaskList::SpawnInfo(TASK_RCMDTASK).name, "RCmdTask");
    EXPECT_STREQ(TaskList::SpawnInfo(TASK_HTTP).name, "Http");
}

}  // namespace
}  // namespace lmsx
