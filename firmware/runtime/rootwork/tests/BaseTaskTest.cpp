// Task objects: spawning, command exchange through the queue, heartbeat and
// stop, and the queue's limits.
#include "runtime/rootwork/BaseTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "messaging/CMF_Command_VAR.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/console.h"
#include "vxworks/semLib.h"
#include "vxworks/taskLib.h"

namespace lmsx {
namespace {

// Most tests here run a small echo task on a real kernel task and talk to it through its queue.
// Its announcements and answers are posted through the task list to an inbox that has no kernel
// task, which the test thread drains itself. Commands travel as pointers, so whoever takes an echo
// task's command out of a queue must free it. Start-up has a fixed order: spawn, take the
// fixture's semaphore, then read the announcement. The task list is shared between tests and is
// emptied after each one.
constexpr uint32_t kAlive = 1070;
constexpr uint32_t kStop = 1072;
constexpr uint32_t kIncrement = 42;  // i32 value; answered with kIncremented, value + 1
constexpr uint32_t kIncremented = 43;

// A VT_UI2 value is also stored through u16, the member that expectAnnouncement reads back. The
// caller owns the result until a queue accepts it.
CMF_Command_VAR* command(uint32_t id, uint16_t tag = VT_EMPTY, int32_t value = 0)
{
    CMF_Variant v;
    v.tag = tag;
    v.value.i32 = value;
    if (tag == VT_UI2) {
        v.value.u16 = static_cast<uint16_t>(value);
    }
    return new CMF_Command_VAR(id, v);
}

// A task object with a queue and no kernel task: the test drains it.
class Inbox : public BaseTask {
public:
    // Registering is enough for TaskList::PostCommand to find this inbox; no task has to be
    // spawned for it.
    explicit Inbox(TASK_ID id) { registerTask(id); }
    int putQueue(CMF_Command_VAR* c) override { return queueCommand(c); }
    int putNoWaitQueue(CMF_Command_VAR* c) override { return queueCommandNoWait(c); }

    // The next command, or null when none arrives within `ticks`.
    CMF_Command_VAR* next(int ticks = 5 * 60)
    {
        CMF_Command_VAR* c = nullptr;
        // A timeout and a failed receive both come out as null; nextRaw keeps the result for tests
        // that must tell them apart.
        return receiveCommand(c, ticks) == Received::Command ? c : nullptr;
    }
    Received nextRaw(CMF_Command_VAR*& c) { return receiveCommand(c, NO_WAIT); }
};

// A small working task: announces itself, answers polls and increments, stops on 1072.
class EchoTask : public BaseTask {
public:
    explicit EchoTask(TASK_ID id) : m_id(id) { registerTask(id); }
    // The kernel task works on this object's members, so it has to be gone before they are
    // destroyed.
    ~EchoTask() override { deleteTask(); }

    int putQueue(CMF_Command_VAR* c) override { return queueCommand(c); }
    bool Initialize(SEM_ID startup) override { return spawnTask(m_id, &EchoTask::MainWrapper, startup); }

    // Atomic because the kernel task writes it while the test thread reads it. It is set after the
    // loop, so a task deleted in mid-wait leaves it false.
    std::atomic<bool> finished{false};
    std::atomic<int> incomplete{0};

private:
    static int MainWrapper(intptr_t self, intptr_t startup)
    {
        reinterpret_cast<EchoTask*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
        return 0;
    }

    void announce() { post(TASK_BACKMON, command(kAlive, VT_UI2, m_id)); }

    // Ownership passes to the receiver only when the post returns 0; a refused command still
    // belongs to the sender.
    static void post(TASK_ID to, CMF_Command_VAR* c)
    {
        if (TaskList::Instance()->PostCommand(to, c) != 0) {
            delete c;
        }
    }

    void TaskMain(SEM_ID startup)
    {
        // Announcing before giving the semaphore means the announcement has already been posted
        // when the test wakes up.
        announce();
        semGive(startup);
        for (bool running = true; running;) {
            CMF_Command_VAR* c = nullptr;
            const Received r = receiveCommand(c);
            if (r == Received::Incomplete) {
                ++incomplete;
                continue;
            }
            // Any other result ends the loop, because repeating a receive that fails at once would
            // spin.
            if (r != Received::Command) {
                break;
            }
            switch (c->messageType) {
            case kAlive: announce(); break;
            // Only the flag changes here, so the stop command itself is still freed below before
            // the loop ends.
            case kStop: running = false; break;
            case kIncrement: post(TASK_BACKMON, command(kIncremented, VT_I4, c->getParam1().value.i32 + 1)); break;
            default: break;
            }
            c->getParam1().deleteArray();
            delete c;
        }
        finished = true;
    }

    TASK_ID m_id;
};

class BaseTaskTest : public ::testing::Test {
protected:
    void SetUp() override { m_startup = semBCreate(SEM_Q_FIFO, SEM_EMPTY); }
    void TearDown() override
    {
        // The list outlives the test body, but the registered task objects do not, so no slot may
        // keep pointing at one.
        for (int id = 0; id < TaskList::kSlots; ++id) {
            TaskList::Instance()->SetTask(static_cast<TASK_ID>(id), nullptr);
        }
        semDelete(m_startup);
    }

    // Expects the next command in the monitor's inbox and frees it.
    void expectAnnouncement(Inbox& monitor, TASK_ID from)
    {
        CMF_Command_VAR* c = monitor.next();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->messageType, kAlive);
        EXPECT_EQ(c->getParam1().tag, VT_UI2);
        EXPECT_EQ(c->getParam1().value.u16, from);
        delete c;
    }

    // Spawns the task and waits until it has started and announced itself.
    void start(EchoTask& task, Inbox& monitor, TASK_ID id)
    {
        ASSERT_TRUE(task.Initialize(m_startup));
        ASSERT_EQ(semTake(m_startup, 5 * 60), OK);
        // Consuming the announcement leaves the inbox empty, so the next command a test reads is
        // the answer to its own request.
        expectAnnouncement(monitor, id);
    }

    // Ends the task's loop with 1072 and waits until its kernel task is gone.
    static void stop(EchoTask& task)
    {
        const int tid = task.get_task_id();
        ASSERT_EQ(task.putQueue(command(kStop)), 0);
        // Waiting for `finished` alone would be too early: it is set while the kernel task is
        // still on its way out. The wait is bounded at 300 ticks.
        for (int tick = 0; tick < 5 * 60 && taskIdVerify(tid) == OK; ++tick) {
            taskDelay(1);
        }
        EXPECT_TRUE(task.finished.load());
        EXPECT_NE(taskIdVerify(tid), OK);
    }

    SEM_ID m_startup = nullptr;
    ConsoleCapture m_console;  // "taskDelete failed" of tasks that already ended
};

TEST_F(BaseTaskTest, SpawnedTaskGivesStartupAndAnnouncesItself)
{
    // The monitor has to be registered before the task starts, or the first announcement finds no
    // receiver and is deleted by post().
    Inbox monitor(TASK_BACKMON);
    EchoTask task(TASK_DISCOVER);
    EXPECT_EQ(task.get_task_id(), 0);
    EXPECT_EQ(task.get_task_ptr(), nullptr);

    ASSERT_TRUE(task.Initialize(m_startup));
    EXPECT_EQ(semTake(m_startup, 5 * 60), OK);
    ASSERT_NE(task.get_task_ptr(), nullptr);
    EXPECT_EQ(task.get_task_id(), task.get_task_ptr()->getTaskId());
    EXPECT_EQ(taskIdVerify(task.get_task_id()), OK);
    EXPECT_STREQ(taskName(task.get_task_id()), "Discover");
    expectAnnouncement(monitor, TASK_DISCOVER);

    // A poll is answered with the same announcement.
    EXPECT_EQ(TaskList::Instance()->PostCommand(TASK_DISCOVER, command(kAlive)), 0);
    expectAnnouncement(monitor, TASK_DISCOVER);
    stop(task);
}

TEST_F(BaseTaskTest, CommandsAreHandledInOrderAndStopEndsTheLoop)
{
    Inbox monitor(TASK_BACKMON);
    EchoTask task(TASK_CAMTASK);
    start(task, monitor, TASK_CAMTASK);

    for (int32_t v = 0; v < 250; ++v) {  // more than the queue holds: the sender waits for room
        ASSERT_EQ(task.putQueue(command(kIncrement, VT_I4, v)), 0);
        // The inbox is bounded too, so answers are taken out in batches of 50. At v = 49 the
        // values 1 to 50 are expected, in sending order.
        if (v % 50 == 49) {
            for (int32_t w = v - 49; w <= v; ++w) {
                CMF_Command_VAR* answer = monitor.next();
                ASSERT_NE(answer, nullptr);
                EXPECT_EQ(answer->messageType, kIncremented);
                EXPECT_EQ(answer->getParam1().value.i32, w + 1);
                delete answer;
            }
        }
    }

    stop(task);
}

TEST_F(BaseTaskTest, EntryOfTheWrongSizeIsReportedAndSkipped)
{
    Inbox monitor(TASK_BACKMON);
    EchoTask task(TASK_STQ);
    start(task, monitor, TASK_STQ);

    // Sent straight to the message queue, past putQueue, because only that way can an entry of
    // three bytes get in.
    const char partial[3] = {1, 2, 3};
    ASSERT_EQ(task.get_task_msg_q_ptr()->send(partial, sizeof partial), 0);
    ASSERT_EQ(task.putQueue(command(kIncrement, VT_I4, 9)), 0);
    CMF_Command_VAR* answer = monitor.next();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->getParam1().value.i32, 10);
    delete answer;
    // The partial entry was counted before the answer was posted, so the count is settled by now.
    EXPECT_EQ(task.incomplete.load(), 1);
    stop(task);
}

// The destructor deletes a kernel task that is still waiting on its queue.
TEST_F(BaseTaskTest, DestroyingARunningTaskDeletesIt)
{
    Inbox monitor(TASK_BACKMON);
    auto* task = new EchoTask(TASK_FASTTASK);
    start(*task, monitor, TASK_FASTTASK);
    const int tid = task->get_task_id();
    TaskList::Instance()->SetTask(TASK_FASTTASK, nullptr);
    delete task;
    EXPECT_NE(taskIdVerify(tid), OK);
}

TEST_F(BaseTaskTest, FailedSpawnIsReportedAndLeavesNoHandle)
{
    // No kernel accepts a priority outside 0..255.
    struct BadPriority : EchoTask {
        using EchoTask::EchoTask;
        bool spawnBad(SEM_ID s) { return spawnTask("Bad", 999, 4000, [](intptr_t, intptr_t) { return 0; }, s); }
    } bad(TASK_BIT);
    EXPECT_FALSE(bad.spawnBad(m_startup));
    EXPECT_EQ(bad.get_task_ptr(), nullptr);
    EXPECT_EQ(bad.get_task_id(), 0);
    // The text has no line end of its own.
    EXPECT_EQ(m_console.text(), "taskSpawn failed");
}

TEST_F(BaseTaskTest, BaseOperationsQueueAndSpawnNothing)
{
    BaseTask base;
    CMF_Command_VAR c(1);
    EXPECT_NE(base.putQueue(&c), 0);
    EXPECT_NE(base.putNoWaitQueue(&c), 0);
    EXPECT_EQ(base.get_task_msg_q_ptr()->numberMessages(), 0);
    EXPECT_FALSE(base.Initialize(m_startup));
    EXPECT_EQ(base.get_task_ptr(), nullptr);
    // The semaphore is still empty, which shows that the base Initialize did not give it.
    EXPECT_EQ(semTake(m_startup, NO_WAIT), ERROR);
}

TEST_F(BaseTaskTest, FullQueueFailsNoWaitAndHoldsWaitingSender)
{
    Inbox inbox(TASK_INSPMGR);
    CMF_Command_VAR fixed(1197);  // a fixed command: posted again and again, never deleted
    for (int i = 0; i < BaseTask::kQueueDepth; ++i) {
        ASSERT_EQ(inbox.putNoWaitQueue(&fixed), 0);
    }
    EXPECT_NE(inbox.putNoWaitQueue(&fixed), 0);
    EXPECT_NE(TaskList::Instance()->PostCommand(TASK_INSPMGR, &fixed, false), 0);

    std::atomic<bool> queued{false};
    std::thread sender([&] {
        EXPECT_EQ(inbox.putQueue(&fixed), 0);
        queued = true;
    });
    taskDelay(3);
    EXPECT_FALSE(queued.load());
    // Taking one command out makes room for the blocked sender. After the join the queue is back
    // at kQueueDepth: one out, one in.
    EXPECT_EQ(inbox.next(), &fixed);
    sender.join();
    EXPECT_TRUE(queued.load());
    EXPECT_EQ(inbox.get_task_msg_q_ptr()->numberMessages(), BaseTask::kQueueDepth);
}

TEST_F(BaseTaskTest, NullCommandIsNotQueued)
{
    Inbox inbox(TASK_TCLTASK);
    EXPECT_NE(inbox.putQueue(nullptr), 0);
    EXPECT_NE(inbox.putNoWaitQueue(nullptr), 0);
    CMF_Command_VAR* c = nullptr;
    EXPECT_EQ(inbox.nextRaw(c), BaseTask::Received::Failed);
}

}  // namespace
}  // namespace lmsx
