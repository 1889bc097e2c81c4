// The clock: the built-in tick and its take-over, time-outs counted in
// announced ticks, watchdogs, the time base and the interval timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "KernelTestSupport.h"

namespace {

using ktest::ManualClock;

// Drives the kernel's clock through its public calls and checks how waiting tasks, watchdogs and
// the interval timer respond. Tests that count ticks hold a ManualClock and announce the ticks
// themselves: they stop one short of a deadline, let things settle, check that nothing happened,
// then announce the last tick and wait for the effect. The time base and the interval timer run in
// real time, so their tests compare with the steady clock or poll with eventually. PitTest
// connects a clock routine of its own and resets the clock after each test.
uint64_t timeBase()
{
    uint32_t upper = 0;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    // The upper word is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. Upper 7 and lower 5 give 0x700000005.
    return (static_cast<uint64_t>(upper) << 32) | lower;
}

TEST(ClockTest, RateIsSixtyAndMillisecondsTruncateToTicks)
{
    EXPECT_EQ(sysClkRateGet(), 60);
    // At 60 ticks a second, 17 ms is 1.02 ticks and gives 1, while 16 ms is 0.96 and gives 0.
    // Truncating -17 ms would give -1, which is WAIT_FOREVER, so a negative time has to give 0.
    // INT32_MAX * 60 does not fit 32 bits and must not overflow on the way.
    const struct {
        int32_t ms;
        int ticks;
    } cases[] = {
        {1000, 60}, {10, 0}, {17, 1}, {16, 0}, {0, 0}, {-17, 0},  // never WAIT_FOREVER
        {INT32_MAX, 128849018},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(msToTicks(c.ms), c.ticks) << c.ms << " ms";
    }
}

TEST(ClockTest, BuiltInClockAnnouncesTicks)
{
    uint32_t start = tickGet();
    // The unsigned difference stays right even if the tick count wraps between the two reads.
    EXPECT_TRUE(ktest::eventually([&] { return tickGet() - start >= 3; }));
}

TEST(ClockTest, AfterSysClkConnectOnlyTickAnnounceAdvancesTicks)
{
    // Declared outside the block because it is used after the ManualClock is gone. Two of the four
    // ticks awaited at the end come from announce(2), so the built-in clock has to add the rest.
    uint32_t stalled = 0;
    {
        ManualClock clock;
        stalled = tickGet();
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // 15 built-in ticks
        EXPECT_EQ(tickGet(), stalled);
        ManualClock::announce(2);
        EXPECT_EQ(tickGet(), stalled + 2);
    }
    // Handing the clock back restarts the built-in tick.
    EXPECT_TRUE(ktest::eventually([&] { return tickGet() - stalled >= 4; }));
}

TEST(ClockTest, SysClkConnectNeedsARoutine) { EXPECT_EQ(sysClkConnect(nullptr, 0), ERROR); }

TEST(ClockTest, TimeOutsCountAnnouncedTicks)
{
    ManualClock clock;
    ktest::Sem binary(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    ktest::Sem counting(semCCreate(SEM_Q_FIFO, 0));
    ktest::Sem mutex(semMCreate(SEM_Q_PRIORITY));
    // The owner of a mutex semaphore may take it again without waiting, so the time-out only shows
    // when another task tries.
    ASSERT_EQ(semTake(mutex, NO_WAIT), OK);  // held by this thread
    ktest::Queue empty(msgQCreate(1, sizeof(int), MSG_Q_FIFO));
    ktest::Queue full(msgQCreate(1, sizeof(int), MSG_Q_FIFO));
    int one = 1;
    // Fills the queue's single place, so that a further send has to wait.
    ASSERT_EQ(msgQSend(full, reinterpret_cast<char*>(&one), sizeof one, NO_WAIT, MSG_PRI_NORMAL), OK);

    const struct {
        const char* what;
        std::function<STATUS(int)> wait;
        STATUS expected;
    } cases[] = {
        {"taskDelay", [](int ticks) { return taskDelay(ticks); }, OK},
        {"semTake binary", [&](int ticks) { return semTake(binary, ticks); }, ERROR},
        {"semTake counting", [&](int ticks) { return semTake(counting, ticks); }, ERROR},
        {"semTake mutex", [&](int ticks) { return semTake(mutex, ticks); }, ERROR},
        {"msgQReceive", [&](int ticks) {
             int value;
             // msgQReceive returns a byte count on success, reduced here to OK so that the rows
             // share one result type.
             return msgQReceive(empty, reinterpret_cast<char*>(&value), sizeof value, ticks) == ERROR ? ERROR : OK;
         }, ERROR},
        {"msgQSend", [&](int ticks) {
             return msgQSend(full, reinterpret_cast<char*>(&one), sizeof one, ticks, MSG_PRI_NORMAL);
         }, ERROR},
    };
    for (const auto& c : cases) {
        for (int ticks : {1, 4}) {
            SCOPED_TRACE(std::string(c.what) + " for " + std::to_string(ticks) + " ticks");
            std::atomic<bool> done{false};
            // Neither OK (0) nor ERROR (-1), so a result that was never stored cannot pass for
            // either.
            std::atomic<STATUS> result{OK + 1};
            ktest::Tasks tasks;
            int tid = tasks.spawn([&] {
                result = c.wait(ticks);
                // Set after result, so whoever sees done also sees the result.
                done = true;
            });
            // The wait must have begun before ticks are announced, or they would not count towards
            // its time-out.
            ASSERT_TRUE(ktest::eventually([&] { return ktest::pended(tid); }));

            // For a wait of 1 this announces no tick at all; for 4 it announces three, leaving the
            // deadline to the next call.
            ManualClock::announce(ticks - 1);
            ktest::settle();
            EXPECT_FALSE(done);
            ManualClock::announce(1);
            EXPECT_TRUE(ktest::eventually([&] { return done.load(); }));
            EXPECT_EQ(result.load(), c.expected);
        }
    }
    semGive(mutex);
}

class WatchdogTest : public ::testing::Test {
protected:
    static void count(intptr_t self)
    {
        auto* test = reinterpret_cast<WatchdogTest*>(self);
        // Stored before fired is raised, so a test that has seen the count reads the value of that
        // run.
        test->inHandler = intContext() == TRUE;
        test->fired += 1;
    }
    static void wrong(intptr_t self) { reinterpret_cast<WatchdogTest*>(self)->wrongFired += 1; }

    // The handlers get a pointer to this fixture, so the watchdog must be gone before the fixture
    // is.
    void TearDown() override { wdDelete(wd); }

    ManualClock clock;
    WDOG_ID wd = wdCreate();
    std::atomic<int> fired{0};
    std::atomic<int> wrongFired{0};
    std::atomic<bool> inHandler{false};
};

TEST_F(WatchdogTest, FiresOnceAfterItsDelayAsAnInterrupt)
{
    ASSERT_EQ(wdStart(wd, 3, &count, reinterpret_cast<intptr_t>(this)), OK);
    ManualClock::announce(2);
    ktest::settle();
    EXPECT_EQ(fired.load(), 0);

    ManualClock::announce(1);
    EXPECT_TRUE(ktest::eventually([&] { return fired.load() == 1; }));
    EXPECT_TRUE(inHandler);
    // Five ticks are more than the delay of 3, so a watchdog that repeated would show a second
    // run.
    ManualClock::announce(5);
    ktest::settle();
    EXPECT_EQ(fired.load(), 1);
}

TEST_F(WatchdogTest, CancelledWatchdogDoesNotFire)
{
    ASSERT_EQ(wdStart(wd, 2, &count, reinterpret_cast<intptr_t>(this)), OK);
    ManualClock::announce(1);
    ASSERT_EQ(wdCancel(wd), OK);
    ManualClock::announce(4);
    ktest::settle();
    EXPECT_EQ(fired.load(), 0);
}

TEST_F(WatchdogTest, RestartReplacesDelayAndRoutine)
{
    ASSERT_EQ(wdStart(wd, 2, &wrong, reinterpret_cast<intptr_t>(this)), OK);
    ASSERT_EQ(wdStart(wd, 4, &count, reinterpret_cast<intptr_t>(this)), OK);
    // Three ticks are past the first delay of 2 but short of the second of 4, so a first start
    // still in force would show in wrongFired.
    ManualClock::announce(3);
    ktest::settle();
    EXPECT_EQ(fired.load() + wrongFired.load(), 0);
    ManualClock::announce(1);
    EXPECT_TRUE(ktest::eventually([&] { return fired.load() == 1; }));
    EXPECT_EQ(wrongFired.load(), 0);
}

TEST_F(WatchdogTest, RefusesBadArguments)
{
    EXPECT_EQ(wdStart(wd, -1, &count, 0), ERROR);
    EXPECT_EQ(wdStart(wd, 1, nullptr, 0), ERROR);
    // A separate watchdog, because TearDown still has to delete wd.
    WDOG_ID deleted = wdCreate();
    ASSERT_EQ(wdDelete(deleted), OK);
    EXPECT_EQ(wdStart(deleted, 1, &count, 0), ERROR);
    EXPECT_EQ(wdCancel(deleted), ERROR);
    EXPECT_EQ(wdDelete(deleted), ERROR);
}

TEST(TimeBaseTest, RunsAtTheTimeBaseFrequency)
{
    EXPECT_EQ(sysTimerClkFreq, 33333333);
    // Steady-clock reads outside and inside the time-base reads bound the count.
    auto outerFrom = std::chrono::steady_clock::now();
    uint64_t before = timeBase();
    auto innerFrom = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto innerTo = std::chrono::steady_clock::now();
    uint64_t after = timeBase();
    auto outerTo = std::chrono::steady_clock::now();
    auto counts = [](auto from, auto to) {
        // Nanoseconds times the frequency over 1e9: 50 ms comes to about 1666667 counts.
        return std::chrono::duration<double, std::nano>(to - from).count() * sysTimerClkFreq / 1e9;
    };
    double elapsed = static_cast<double>(after - before);
    // One count of slack on each side allows for reads that give whole counts only.
    EXPECT_GE(elapsed + 1, counts(innerFrom, innerTo));
    EXPECT_LE(elapsed - 1, counts(outerFrom, outerTo));
}

TEST(TimeBaseTest, SetValueIsTheNewOrigin)
{
    vxTimeBaseSet(0, 0);
    uint64_t value = timeBase();
    EXPECT_LT(value, static_cast<uint64_t>(sysTimerClkFreq) * 20);  // well under the patience of a test
    vxTimeBaseSet(7, 5);
    // Only a lower bound, as the time base runs on between the set and the read.
    EXPECT_GE(timeBase(), (uint64_t{7} << 32) | 5);
}

TEST(TimeBaseTest, LowerWordWrapsIntoTheUpperWord)
{
    const uint32_t countsIn20ms = 666666;
    // Leaves the lower word 666666 counts below its end, so it wraps about 20 ms later and the
    // upper word goes from 3 to 4. The first read has to fall within that time to see 3.
    vxTimeBaseSet(3, 0xFFFFFFFFu - countsIn20ms);
    uint32_t upperBefore = 0;
    uint32_t lowerBefore = 0;
    vxTimeBaseGet(&upperBefore, &lowerBefore);
    uint32_t upper = 0;
    uint32_t lower = 0;
    ASSERT_TRUE(ktest::eventually([&] {
        vxTimeBaseGet(&upper, &lower);
        return upper == 4;
    }));
    EXPECT_EQ(upperBefore, 3u);
    EXPECT_LT(lower, lowerBefore);                              // the lower word wrapped ...
    // The subtraction is modulo 2^32: from 0xFFFFFFF6 to 10 it gives 20. The sign is right while
    // the readings are less than 2^31 counts apart, about 64 seconds.
    EXPECT_GT(static_cast<int32_t>(lower - lowerBefore), 0);   // ... yet is later as a signed difference
    EXPECT_LT(static_cast<int32_t>(lowerBefore - lower), 0);
}

class PitTest : public ::testing::Test {
protected:
    static void clockRoutine(intptr_t self)
    {
        auto* test = reinterpret_cast<PitTest*>(self);
        test->inHandler = intContext() == TRUE;
        test->runs += 1;
    }

    // The connected routine holds a pointer to this fixture, so the clock is reset before the
    // fixture is destroyed.
    void TearDown() override { vxk::clockResetForTest(); }

    // A failed ASSERT leaves only this helper; the test that called it goes on.
    void connect() { ASSERT_EQ(sysClkConnect(&clockRoutine, reinterpret_cast<intptr_t>(this)), OK); }

    // 33333333 counts a second times 0.005 s, truncated.
    static constexpr uint32_t k5ms = 166666;
    std::atomic<int> runs{0};
    std::atomic<bool> inHandler{false};
};

TEST_F(PitTest, ExpiryRunsTheClockRoutineOnceThroughTheDispatcher)
{
    connect();
    vxTcrSet(TCR_PIE);
    vxPitSet(k5ms);
    EXPECT_TRUE(ktest::eventually([&] { return runs.load() == 1; }));
    EXPECT_TRUE(inHandler);
    // Without TCR_ARE the timer must not reload; this leaves time for a second expiry to show.
    ktest::settle();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(vxTsrGet() & TSR_PIS, 0u);  // acknowledged for the routine
}

TEST_F(PitTest, AutoReloadKeepsExpiring)
{
    connect();
    vxTcrSet(TCR_PIE | TCR_ARE);
    vxPitSet(k5ms);
    EXPECT_TRUE(ktest::eventually([&] { return runs.load() >= 3; }));
    vxPitSet(0);
    // Lets a run already under way finish before the count is read; the second settle then shows
    // that no more follow.
    ktest::settle();
    int stopped = runs.load();
    ktest::settle();
    EXPECT_EQ(runs.load(), stopped);
}

TEST_F(PitTest, WithoutTheInterruptEnabledExpiryOnlySetsTheStatus)
{
    const struct {
        const char* what;
        bool connected;
        uint32_t tcr;
    } cases[] = {
        {"interrupt disabled", true, 0},
        {"no routine connected", false, TCR_PIE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts afresh, or the routine connected for the first would still be there in
        // the second.
        vxk::clockResetForTest();
        if (c.connected) {
            connect();
        }
        vxTcrSet(c.tcr);
        vxPitSet(k5ms);
        // Waiting for the status proves that the timer did expire, so a count of zero runs means
        // the routine was held back.
        EXPECT_TRUE(ktest::eventually([] { return (vxTsrGet() & TSR_PIS) != 0; }));
        ktest::settle();
        EXPECT_EQ(runs.load(), 0);
        vxTsrSet(TSR_PIS);  // writing 1 clears
        EXPECT_EQ(vxTsrGet() & TSR_PIS, 0u);
    }
}

TEST_F(PitTest, EnablingTheInterruptWithStatusPendingRunsTheRoutine)
{
    connect();
    vxPitSet(k5ms);
    ASSERT_TRUE(ktest::eventually([] { return (vxTsrGet() & TSR_PIS) != 0; }));
    // No new countdown is started, so the run has to come from the status already pending.
    vxTcrSet(TCR_PIE);
    EXPECT_TRUE(ktest::eventually([&] { return runs.load() == 1; }));
}

}  // namespace
