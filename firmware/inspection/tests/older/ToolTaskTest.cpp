// The older release's worker task: requests that run, fail or hang, the
// replacement of a hung task, and its messages.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "inspection/tests/InspMgrTestSupport.h"
#include "inspection/ToolTask.h"
#include "messaging/CMF_MessageQueue.h"
#include "vxworks/intLib.h"
#include "vxworks/taskLib.h"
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

// Hangs protected from deletion until the gate opens, so that a kill stays
// in the middle of replacing the task until the test lets it go on.
void protectedHangingTool()
{
    taskSafe();
    toolHangs = true;
    semTake(toolGate, WAIT_FOREVER);
    taskUnsafe();
    semTake(toolGate, WAIT_FOREVER);
}

// The interrupt handler of the lock probe: it runs only where no task holds
// task switching locked, and notes which tool task existed then.
struct LockProbe {
    static constexpr int kLine = 240;
    std::atomic<bool> ran{false};
    std::atomic<int> toolTaskId{-1};
};

void probeHandler(intptr_t param)
{
    auto* probe = reinterpret_cast<LockProbe*>(param);
    intLineSet(LockProbe::kLine, false);
    probe->toolTaskId = ToolTask::m_instance_ptr->get_task_id();
    probe->ran = true;
}

// A background monitor whose heartbeats wait at a gate: a task that starts
// then stays in its heartbeat, before it gives its start semaphore.
class GatedBackMon : public BaseTask {
public:
    GatedBackMon() : m_previous(TaskList::Instance()->GetTask(TASK_BACKMON)) { registerTask(TASK_BACKMON); }
    ~GatedBackMon() override
    {
        TaskList::Instance()->SetTask(TASK_BACKMON, m_previous);
        open();
        EXPECT_TRUE(ktest::eventually([&] { return m_inside.load() == 0; }));
        semDelete(m_gate);
    }
    int putQueue(CMF_Command_VAR* command) override { return putNoWaitQueue(command); }
    // Heartbeats are posted without waiting: the gate holds them all the same.
    int putNoWaitQueue(CMF_Command_VAR* command) override
    {
        ++m_inside;
        semTake(m_gate, WAIT_FOREVER);
        semGive(m_gate);
        delete command;
        --m_inside;
        return 0;
    }
    void open() { semGive(m_gate); }
    bool holdsOne() const { return m_inside.load() == 1; }

private:
    BaseTask* m_previous;
    SEM_ID m_gate = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    std::atomic<int> m_inside{0};
};

class ToolTaskTest : public testing::Test {
protected:
    void SetUp() override
    {
        raisedErrors();
        toolRuns = 0;
        toolHangs = false;
        // The statics as the module made them, whatever a test before left.
        ToolTask::m_tool_execution_error = 0;
        semGive(ToolTask::m_tool_execution_complete_sem);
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
    ASSERT_EQ(ToolTask::m_tool_execution_error.load(), 0);
    task->kill_tool_execution();
    EXPECT_EQ(outcome(), 1);
    EXPECT_TRUE(ktest::gone(first));
    EXPECT_NE(task->get_task_id(), first);
    EXPECT_TRUE(task->start_tool_execution(countingTool));
    EXPECT_EQ(outcome(), 0);
    EXPECT_EQ(toolRuns.load(), 1);
}

// The hung task is deleted and its successor spawned with task switching
// locked: an interrupt raised meanwhile runs only once the new task exists.
TEST_F(ToolTaskTest, AKillReplacesTheTaskWithTaskSwitchingLocked)
{
    const int first = task->get_task_id();
    EXPECT_TRUE(task->start_tool_execution(protectedHangingTool));
    ASSERT_TRUE(ktest::eventually([&] { return toolHangs.load() && ktest::pended(first); }));
    ktest::Tasks tasks;
    std::atomic<bool> killed{false};
    tasks.spawn([&] {
        task->kill_tool_execution();
        killed = true;
    });
    ASSERT_TRUE(ktest::eventually([&] { return vxk::taskIsDeletionPendingForTest(first); }));

    LockProbe probe;
    ASSERT_EQ(intConnect(LockProbe::kLine, &probeHandler, reinterpret_cast<intptr_t>(&probe)), OK);
    ASSERT_EQ(intEnable(LockProbe::kLine), OK);
    intLineSet(LockProbe::kLine, true);
    ktest::settle();
    EXPECT_FALSE(probe.ran.load()) << "an interrupt ran while the task was being replaced";

    semGive(toolGate);
    ASSERT_TRUE(ktest::eventually([&] { return killed.load() && probe.ran.load(); }));
    intDisable(LockProbe::kLine);
    EXPECT_EQ(probe.toolTaskId.load(), task->get_task_id()) << "the new task was spawned after the unlock";
    EXPECT_NE(probe.toolTaskId.load(), first);
    EXPECT_EQ(outcome(), 1);
}

// The start semaphore is made full: a kill goes on without waiting for the
// task it starts, which here stays in its heartbeat.
TEST_F(ToolTaskTest, TheFirstKillDoesNotWaitForItsNewTask)
{
    const int first = task->get_task_id();
    EXPECT_TRUE(task->start_tool_execution(hangingTool));
    ASSERT_TRUE(ktest::eventually([&] { return toolHangs.load() && ktest::pended(first); }));
    GatedBackMon gatedBackMon;
    ktest::Tasks tasks;
    std::atomic<bool> killed{false};
    tasks.spawn([&] {
        task->kill_tool_execution();
        killed = true;
    });
    EXPECT_TRUE(ktest::eventually([&] { return killed.load(); })) << "the kill waited for the new task";
    EXPECT_EQ(outcome(), 1);
    // The monitor lives on this stack: it may go only once the new task is
    // held in it, never while the task is still on its way in.
    EXPECT_TRUE(ktest::eventually([&] { return gatedBackMon.holdsOne(); }));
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
