// The older release's worker task: requests that run, fail or hang, and its
// messages.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "inspection/tests/InspMgrTestSupport.h"
#include "inspection/ToolTask.h"
#include "messaging/CMF_MessageQueue.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::tool_task_test {

using test::inspmgr_support::patienceTicks;
using test::inspmgr_support::raisedErrors;
using test::timer_queue_support::RecorderTask;

std::atomic<int> toolRuns{0};
std::atomic<bool> toolHangs{false};
SEM_ID toolGate = nullptr;

void countingTool() { ++toolRuns; }

// Waits on a gate nobody opens: a tool that hangs.
void hangingTool()
{
    toolHangs = true;
    semTake(toolGate, WAIT_FOREVER);
}

class ToolTaskTest : public testing::Test {
protected:
    void SetUp() override
    {
        raisedErrors();
        toolRuns = 0;
        toolHangs = false;
        toolGate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
        task = ToolTask::Instance();
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        ASSERT_TRUE(task->Initialize(startup));
        ASSERT_EQ(semTake(startup, patienceTicks()), OK);
        semDelete(startup);
    }
    void TearDown() override
    {
        delete ToolTask::m_instance_ptr;
        ToolTask::m_instance_ptr = nullptr;
        semDelete(toolGate);
        raisedErrors();
    }

    // The request's outcome, waited for with a bound.
    int32_t outcome()
    {
        if (semTake(ToolTask::m_tool_execution_complete_sem, patienceTicks()) != OK) {
            ADD_FAILURE() << "request did not end";
            return -1;
        }
        semGive(ToolTask::m_tool_execution_complete_sem);
        return task->wait_for_tool_to_execute();
    }

    void sync()
    {
        const size_t before = backMon.count(1070);
        ASSERT_EQ(task->putQueue(new CMF_Command_VAR(1070)), 0);
        ASSERT_TRUE(ktest::eventually([&] { return backMon.count(1070) > before; }));
    }

    TempDataRoot root;
    RecorderTask backMon{TASK_BACKMON, {1070}};
    RecorderTask stq{TASK_STQ, {1136}};
    ToolTask* task = nullptr;
};

TEST_F(ToolTaskTest, AFunctionRunsAndReportsSuccess)
{
    EXPECT_TRUE(task->start_tool_execution(countingTool));
    EXPECT_EQ(outcome(), 0);
    EXPECT_EQ(toolRuns.load(), 1);
}

TEST_F(ToolTaskTest, NoFunctionFailsAtOnce)
{
    EXPECT_FALSE(task->start_tool_execution(nullptr));
    EXPECT_EQ(outcome(), 1);
}

TEST_F(ToolTaskTest, AKilledRequestFailsAndAFreshTaskServesTheNext)
{
    const int first = task->get_task_id();
    EXPECT_TRUE(task->start_tool_execution(hangingTool));
    ASSERT_TRUE(ktest::eventually([&] { return toolHangs.load() && ktest::pended(first); }));
    EXPECT_EQ(semTake(ToolTask::m_tool_execution_complete_sem, NO_WAIT), ERROR) << "still running";
    task->kill_tool_execution();
    EXPECT_EQ(outcome(), 1);
    EXPECT_TRUE(ktest::gone(first));
    EXPECT_NE(task->get_task_id(), first);
    EXPECT_TRUE(task->start_tool_execution(countingTool));
    EXPECT_EQ(outcome(), 0);
    EXPECT_EQ(toolRuns.load(), 1);
}

TEST_F(ToolTaskTest, UnexpectedMessagesRaise409AndShortOnes408)
{
    ASSERT_EQ(task->putQueue(new CMF_Command_VAR()), 0);
    const unsigned char oneByte[1] = {7};
    ASSERT_EQ(task->get_task_msg_q_ptr()->send(oneByte, sizeof oneByte), 0);
    sync();
    EXPECT_EQ(raisedErrors(), (std::vector<int32_t>{409, 408}));
    EXPECT_TRUE(task->start_tool_execution(countingTool));
    EXPECT_EQ(outcome(), 0);
}

TEST_F(ToolTaskTest, StopEndsTheTask)
{
    const int tid = task->get_task_id();
    ASSERT_EQ(task->putQueue(new CMF_Command_VAR(1072)), 0);
    EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(tid); }));
    ConsoleCapture quiet;  // "taskDelete failed" for the task that has ended
    delete ToolTask::m_instance_ptr;
    ToolTask::m_instance_ptr = nullptr;
}

}  // namespace lmsx::tool_task_test
