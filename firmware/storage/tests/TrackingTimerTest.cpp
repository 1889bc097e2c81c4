/*
 * Checks the tick-counting timer against a clock moved by hand, so each expected reading is exact.
 * The first tests cover starting, stopping and clearing; later ones turn known tick counts, mostly
 * loaded through timerOf, into floating-point units and split fields. The last test compares the
 * tick source itself with and without the fake clock in place.
 */
#include "storage/TrackingTimer.h"

#include <gtest/gtest.h>

#include <vector>

#include "FakeTimeBase.h"

using namespace lmsx;

namespace {

// A stopped timer holding exactly this many ticks.
TrackingTimer timerOf(FakeTimeBase& clock, uint64_t ticks)
{
    // Only the difference between the two clock settings counts, so the start at 1000 does not
    // show in the result.
    TrackingTimer t;
    clock.set(1000);
    t.StartTimer();
    clock.set(1000 + ticks);
    t.StopTimer();
    return t;
}

TEST(TrackingTimerTest, ConstantsComeFromTheTimeBaseFrequency)
{
    EXPECT_EQ(TrackingTimer::TICKS_PER_SECOND, 33333333.0);
    EXPECT_EQ(TrackingTimer::TICKS_PER_MILLISECOND, 33333.333);
    EXPECT_EQ(TrackingTimer::TICKS_PER_MICROSECOND, 33.333333);
}

// The second start must not begin a new run, or the reading would be 50 and not 100 + 50 = 150.
// The 1000 ticks after the stop are left out, and the next run adds 25 to make 175. Restarting and
// clearing both go on from zero; resetting also stops the timer.
TEST(TrackingTimerTest, RunsAddUpAndRestartBeginsAtZero)
{
    FakeTimeBase clock(5000);
    TrackingTimer t;
    t.StartTimer();
    EXPECT_EQ(t.IsRecording(), 1);
    clock.advance(100);
    t.StartTimer();  // running: no effect
    clock.advance(50);
    EXPECT_EQ(t.GetAsRawTicks(), 150u);
    t.StopTimer();
    EXPECT_EQ(t.IsRecording(), 0);
    clock.advance(1000);
    t.StopTimer();
    EXPECT_EQ(t.GetAsRawTicks(), 150u);
    t.StartTimer();
    clock.advance(25);
    EXPECT_EQ(t.GetAsRawTicks(), 175u);
    EXPECT_EQ(t.GetAsRawTicks(), 175u);  // reading changes nothing

    t.RestartTimer();
    clock.advance(7);
    EXPECT_EQ(t.GetAsRawTicks(), 7u);
    t.ClearTimer();
    EXPECT_EQ(t.IsRecording(), 1);
    clock.advance(3);
    EXPECT_EQ(t.GetAsRawTicks(), 3u);
    t.ResetTimer();
    EXPECT_EQ(t.IsRecording(), 0);
    EXPECT_EQ(t.GetAsRawTicks(), 0u);
}

// In unsigned arithmetic 400 - 1000000 would wrap to a huge count, so a clock behind the start has
// to count as no time.
TEST(TrackingTimerTest, TimeBaseSetBackAddsNothing)
{
    FakeTimeBase clock(1000000);
    TrackingTimer t;
    t.StartTimer();
    clock.set(400);
    EXPECT_EQ(t.GetAsRawTicks(), 0u);
    t.StopTimer();
    EXPECT_EQ(t.GetAsRawTicks(), 0u);
}

TEST(TrackingTimerTest, NeverStartedTimerReadsZero)
{
    FakeTimeBase clock(123456789);
    TrackingTimer t;
    // Set to 1 so that a field GetValues failed to write would show in the sums.
    uint32_t d = 1, h = 1, m = 1, s = 1, ms = 1, us = 1;
    t.GetValues(s, ms, us);
    EXPECT_EQ(s + ms + us, 0u);
    t.GetValues(d, h, m, s, us);
    EXPECT_EQ(d + h + m + s + us, 0u);
    EXPECT_EQ(t.GetAsSeconds(), 0.0);
    EXPECT_EQ(t.GetAsMilliSeconds(), 0.0);
    EXPECT_EQ(t.GetAsMicroSeconds(), 0.0);
}

TEST(TrackingTimerTest, ConvertsToSecondsMillisecondsAndMicroseconds)
{
    FakeTimeBase clock;
    TrackingTimer t = timerOf(clock, 3 * S);
    EXPECT_DOUBLE_EQ(t.GetAsSeconds(), 3.0);
    EXPECT_DOUBLE_EQ(t.GetAsMilliSeconds(), 3000.0);
    EXPECT_DOUBLE_EQ(t.GetAsMicroSeconds(), 3000000.0);
    // Counts of 2^63 and more stay positive.
    t = timerOf(clock, 1ull << 63);
    // 2^63 / 33333333 is about 2.77e11 s; read as a signed number the count would be negative.
    EXPECT_GT(t.GetAsSeconds(), 2.7e11);
}

struct ThreeSplit {
    uint64_t ticks;
    uint32_t s, ms, us;
};

// The last ticks of a millisecond divide past 999 with the truncated
// constants; those readings stay within their field.
TEST(TrackingTimerTest, SplitsIntoSecondsMillisecondsMicroseconds)
{
    // 33333400 ticks are one second and 67 ticks, and 67 at about 33.3 per microsecond give 2. S -
    // 1 must read 999 ms and 999 us, without a carry into the seconds.
    const std::vector<ThreeSplit> cases = {
        {33333400, 1, 0, 2}, {0, 0, 0, 0},           {MS, 0, 1, 0},          {MS - 1, 0, 0, 999},
        {US * 5 + 32, 0, 0, 5}, {S * 4000 + MS * 12 + US * 34, 4000, 12, 34}, {S - 1, 0, 999, 999},
    };
    FakeTimeBase clock;
    for (const ThreeSplit& c : cases) {
        SCOPED_TRACE(c.ticks);
        uint32_t s = 0, ms = 0, us = 0;
        timerOf(clock, c.ticks).GetValues(s, ms, us);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(ms, c.ms);
        EXPECT_EQ(us, c.us);
    }
}

struct FiveSplit {
    uint64_t ticks;
    uint32_t d, h, m, s, us;
};

TEST(TrackingTimerTest, SplitsIntoDaysHoursMinutesSecondsMicroseconds)
{
    // One tick short of an hour stays at 59:59.999999. 200000 days are 17280000000 s, more than 32
    // bits hold, so the total must be kept wider than the fields.
    const std::vector<FiveSplit> cases = {
        {S * 86400 + 1, 1, 0, 0, 0, 0},
        {S * (86400 * 2 + 3600 * 23 + 60 * 59 + 58) + US * 123456, 2, 23, 59, 58, 123456},
        {S * 3600 - 1, 0, 0, 59, 59, 999999},
        {S * 86400 * 200000, 200000, 0, 0, 0, 0},
    };
    FakeTimeBase clock;
    for (const FiveSplit& c : cases) {
        SCOPED_TRACE(c.ticks);
        uint32_t d = 0, h = 0, m = 0, s = 0, us = 0;
        timerOf(clock, c.ticks).GetValues(d, h, m, s, us);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(us, c.us);
    }
}

TEST(TrackingTimerTest, ReadsTheKernelTimeBase)
{
    uint64_t first = QueryTimerTicks();
    uint64_t second = QueryTimerTicks();
    EXPECT_GE(second, first);
    // Both 32-bit halves are non-zero and differ, so losing or swapping one would change the
    // value.
    FakeTimeBase clock((7ull << 32) | 9);
    EXPECT_EQ(QueryTimerTicks(), (7ull << 32) | 9);
}

}  // namespace
