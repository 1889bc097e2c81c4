// The fast task: each 70 runs the expiry path once and passes one 70 on to
// the timer-queue task; anything else is reported.
#include <gtest/gtest.h>

#include <memory>

#include "TimerQueueTestSupport.h"
#include "acquisition/FastTask.h"
#include "acquisition/Stq.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::fast_task_test {

using ktest::eventually;
using test::timer_queue_support::RecorderTask;

// Records what reaches the timer-queue task's queue.
class CountingStq : public Stq {
public:
    // A 70 is counted and left alone, neither queued nor freed. Any other command is taken over
    // here, so the array in its first parameter has to be freed before the command that holds it.
    int putQueue(CMF_Command_VAR* command) override
    {
        if (command->messageType == 70) {
            ++seventies;
        } else {
            command->getParam1().deleteArray();
            delete command;
        }
        return 0;
    }
    // Atomic because the test polls the count while another task may be raising it.
    std::atomic<int> seventies{0};
};

class FastTaskTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The recording queue is installed as the singleton before the fast task exists, so that
        // no 70 can miss it. The semaphore is created empty, so semTake returns only once it has
        // been given.
        stq = new CountingStq();
        Stq::mInstance_ = stq;
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        fast = std::make_unique<FastTask>();
        ASSERT_TRUE(fast->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
    }
    void TearDown() override
    {
        // The fast task goes first, as it posts to the queue object deleted below.
        fast.reset();
        Stq::mInstance_ = nullptr;
        delete stq;
    }

    TempDataRoot root;
    RecorderTask backMon{TASK_BACKMON, {1070}};
    RecorderTask camTask{TASK_CAMTASK, {3001}};
    CountingStq* stq = nullptr;
    std::unique_ptr<FastTask> fast;
};

TEST_F(FastTaskTest, EachTimerInterruptRunsTheExpiryPathOnceAndPassesItOn)
{
    EXPECT_TRUE(eventually([&] { return backMon.count(1070) == 1; }));
    {
        // The braces end the hold once the timer is armed, so the mutex is free again before the
        // first interrupt.
        MutexHold hold(Stq::m_sync_stq_singleton);
        ASSERT_NE(stq->putTimer(Stq::messageKey(3001), static_cast<int32_t>(SystemTimer::mInstance_->getTimeStamp()),
                                true),
                  0);
    }
    // One interrupt at a time: each gives exactly one pass and one 70 on.
    CMF_Command_VAR interrupt(70);
    // Waiting for before + 1 keeps the posts from overlapping, as they all use the one command on
    // this stack.
    auto interruptOnce = [&] {
        const int before = stq->seventies.load();
        EXPECT_EQ(fast->putQueue(&interrupt), 0);
        EXPECT_TRUE(eventually([&] { return stq->seventies.load() == before + 1; }));
    };
    // The timer is due 1 ms after arming.
    ASSERT_TRUE(eventually([&] {
        // The polling itself sends interrupts, so the number of 70s varies from run to run and is
        // read only afterwards.
        interruptOnce();
        return camTask.count(3001) == 1;
    }));
    // One more pass after the expiry: a timer that fired again would give camTask a second 3001.
    interruptOnce();
    const int passed = stq->seventies.load();
    ktest::settle();
    EXPECT_EQ(stq->seventies.load(), passed);
    EXPECT_EQ(camTask.count(3001), 1u);
}

TEST_F(FastTaskTest, TheDefaultCommandIdIsReportedAsUnknown)
{
    // The count is compared as a difference, so errors reported earlier do not matter.
    int32_t before = 0;
    SystemError::Instance()->get_system_error_count(before);
    CMF_Command_VAR unknown;
    ASSERT_EQ(fast->putQueue(&unknown), 0);
    EXPECT_TRUE(eventually([&] {
        int32_t now = 0;
        SystemError::Instance()->get_system_error_count(now);
        return now == before + 1;
    }));
}

}  // namespace lmsx::fast_task_test
