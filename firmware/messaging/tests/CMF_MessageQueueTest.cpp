// The queue and semaphore wrappers over the kernel.
#include "messaging/CMF_MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "messaging/Semaphore.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tickLib.h"

namespace lmsx {
namespace {

TEST(CMF_MessageQueue, MessagesArriveInOrderAsCopies)
{
    // Room for four messages of at most eight bytes each. The lengths sent below count the
    // terminating zero, so the received buffers can be compared as strings.
    CMF_MessageQueue queue(4, 8);
    char first[] = "one";
    EXPECT_EQ(queue.send(first, 4), 0);
    EXPECT_EQ(queue.noWaitSend("two", 4), 0);
    std::strcpy(first, "xxx");  // the queue holds its own copy
    EXPECT_EQ(queue.numberMessages(), 2);

    char buffer[8];
    EXPECT_EQ(queue.receive(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "one");
    EXPECT_EQ(queue.receive(buffer, sizeof buffer, NO_WAIT), 4);
    EXPECT_STREQ(buffer, "two");
    EXPECT_EQ(queue.numberMessages(), 0);
}

TEST(CMF_MessageQueue, EmptyQueueTimesOut)
{
    CMF_MessageQueue queue(1, 4);
    char buffer[4];
    // An empty queue gives -1 both when polled and after a limited wait.
    EXPECT_EQ(queue.receive(buffer, sizeof buffer, NO_WAIT), -1);
    EXPECT_EQ(queue.receive(buffer, sizeof buffer, 2), -1);
}

TEST(CMF_MessageQueue, FullQueueRefusesNoWaitSendAndHoldsSendUntilRoom)
{
    CMF_MessageQueue queue(2, 4);
    ASSERT_EQ(queue.send("a", 2), 0);
    ASSERT_EQ(queue.send("b", 2), 0);
    // A full queue is reported as 1 here, not as the -1 that receive gives on an empty one.
    EXPECT_EQ(queue.noWaitSend("c", 2), 1);

    std::atomic<bool> sent{false};
    std::thread sender([&] {
        EXPECT_EQ(queue.send("d", 2), 0);
        sent = true;
    });
    // Gives the other thread time to reach its send. The flag is set only after send returns, so
    // it stays false while the queue is full.
    taskDelay(3);
    EXPECT_FALSE(sent.load()) << "send must wait while the queue is full";
    char buffer[4];
    // Taking "a" frees one slot and lets the waiting send finish, which leaves "b" and "d" in the
    // queue.
    EXPECT_EQ(queue.receive(buffer, sizeof buffer), 2);
    sender.join();
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(queue.numberMessages(), 2);
}

TEST(CMF_MessageQueue, MessageLargerThanTheQueueAllowsIsRefused)
{
    CMF_MessageQueue queue(2, 4);
    EXPECT_NE(queue.send("12345678", 8), 0);
    // A negative length must be refused too, not taken as a huge unsigned size.
    EXPECT_NE(queue.send("x", -1), 0);
    EXPECT_EQ(queue.numberMessages(), 0);
}

TEST(Semaphore, NewSemaphoreIsAvailableOnce)
{
    // A new semaphore can be taken once without a Give before it. After that, TakeAvailable
    // returns -1 at once instead of waiting.
    Semaphore sem;
    EXPECT_EQ(sem.TakeAvailable(), 0);
    EXPECT_EQ(sem.TakeAvailable(), -1);
    EXPECT_EQ(sem.Give(), 0);
    EXPECT_EQ(sem.Take(), 0);
}

TEST(Semaphore, SecondTakeWaitsForGive)
{
    Semaphore sem;
    ASSERT_EQ(sem.Take(), 0);
    std::atomic<bool> taken{false};
    std::thread other([&] {
        EXPECT_EQ(sem.Take(), 0);
        taken = true;
    });
    taskDelay(3);
    EXPECT_FALSE(taken.load());
    EXPECT_EQ(sem.Give(), 0);
    other.join();
    EXPECT_TRUE(taken.load());
}

// Times are whole ticks, truncated: below one tick nothing is waited for.
TEST(Semaphore, TakeTimedCountsWholeTicks)
{
    struct Case {
        int32_t ms;
        uint32_t minTicks;  // a held semaphore must have been waited on this long
    };
    const int rate = sysClkRateGet();
    // With a clock of 60 ticks a second, for example, the first case is 8 ms, or 0.48 of a tick,
    // which truncates to 0, and 100 ms is 6 ticks.
    const Case cases[] = {
        {1000 / rate / 2, 0},  // under one tick
        {-1000, 0},            // never a wait for ever
        {100, static_cast<uint32_t>(rate * 100 / 1000)},
    };
    Semaphore sem;
    ASSERT_EQ(sem.Take(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const uint32_t start = tickGet();
        EXPECT_EQ(sem.TakeTimed(c.ms), -1);
        // The unsigned difference stays right even if the tick counter wraps between the two
        // readings.
        EXPECT_GE(tickGet() - start, c.minTicks);
    }
    sem.Give();
    EXPECT_EQ(sem.TakeTimed(5), 0) << "an available semaphore is taken at once";
    // INT32_MAX milliseconds is more than 24 days, so the semaphore must be available again before
    // the next call.
    EXPECT_EQ(sem.Give(), 0);
    EXPECT_EQ(sem.TakeTimed(INT32_MAX), 0) << "a product beyond 32 bits must not overflow into a negative wait";
}

TEST(Semaphore, DestroyingReleasesWaiters)
{
    auto* sem = new Semaphore;
    ASSERT_EQ(sem->Take(), 0);
    // Starts at 1 so that any other value shows that TakeTimed returned. Its limit of 60 seconds
    // keeps the join from hanging for ever if the delete does not wake the waiter.
    std::atomic<int> result{1};
    std::atomic<int> waiterTask{0};
    std::thread waiter([&] {
        waiterTask = taskIdSelf();
        result = sem->TakeTimed(60 * 1000);
    });
    // Deleted only once the waiter waits: before, it would take a deleted semaphore.
    EXPECT_TRUE(ktest::eventually([&] { return waiterTask != 0 && ktest::pended(waiterTask); }));
    delete sem;
    waiter.join();
    EXPECT_NE(result.load(), 1);
}

}  // namespace
}  // namespace lmsx
