// The time base conversions and the interval-timer event.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "runtime/portstead/SystemTimer.h"
#include "storage/TrackingLog.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/timeBase.h"

namespace lmsx {
namespace {

TEST(SystemTimer, ConversionConstantsFollowTheTimeBaseFrequency) {
    EXPECT_EQ(SystemTimer::COUNTS_PER_SECOND, 33333333u);
    EXPECT_EQ(SystemTimer::COUNTS_PER_MILLISECOND, 33333u);
    EXPECT_EQ(SystemTimer::COUNTS_PER_100_MICROSECONDS, 3333u);
    EXPECT_EQ(SystemTimer::COUNTS_PER_MICROSECOND, 33u);
    // The lower word spans 4294967295 counts, not 2^32.
    EXPECT_DOUBLE_EQ(SystemTimer::MAXIMUM_TIMER_SECONDS, 4294967295.0 / 33333333);
    EXPECT_DOUBLE_EQ(SystemTimer::MAXIMUM_TIMER_MILLISECONDS, 4294967295.0 / 33333);
    EXPECT_DOUBLE_EQ(SystemTimer::MAXIMUM_TIMER_100_MICROSECONDS, 4294967295.0 / 3333);
}

struct EventCase {
    const char* name;
    bool pending;
    uint32_t pendingTime;
    uint32_t T;
    uint32_t armed;  // event time afterwards
};

TEST(SystemTimer, CheckEventTimeKeepsTheEarlierEventAcrossTheWrap) {
    const EventCase cases[] = {
        {"nothing pending", false, 0, 5000, 5000},
        {"earlier time", true, 9000, 5000, 5000},
        {"later time", true, 5000, 9000, 5000},
        {"same time", true, 5000, 5000, 5000},
        {"earlier, before the lower word wraps", true, 0x00000010, 0xFFFFFFF0, 0xFFFFFFF0},
        {"later, after the lower word wraps", true, 0xFFFFFFF0, 0x00000010, 0xFFFFFFF0},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        SystemTimer timer;
        if (c.pending) {
            timer.setEventTime(c.pendingTime);
        }
        timer.checkEventTime(c.T);
        EXPECT_TRUE(timer.eventPending());
        EXPECT_EQ(timer.eventTime(), c.armed);
        timer.cancelTimer();
    }
}

TEST(SystemTimer, ArmingEnablesAndCancellingStopsTheIntervalTimer) {
    SystemTimer timer;
    vxTcrSet(vxTcrGet() | TCR_ARE);
    timer.setEventTime(timer.getTimeStamp() + SystemTimer::COUNTS_PER_SECOND * 10);
    EXPECT_NE(vxTcrGet() & TCR_PIE, 0u);
    EXPECT_EQ(vxTcrGet() & TCR_ARE, 0u) << "arming stops the timer first, auto-reload included";

    timer.cancelTimer();
    EXPECT_EQ(vxTcrGet() & (TCR_PIE | TCR_ARE), 0u);
    EXPECT_FALSE(timer.eventPending());
    EXPECT_EQ(timer.eventTime(), 0u);
}

// The faults: an event time already passed when the timer was loaded (the
// caller was pre-empted after checking it) loaded T - now as an unsigned
// count, about 129 s, and every timer of the queue stalled that long; an
// event time equal to the time base loaded 0, which stops the timer, and
// the event never fired.
TEST(SystemTimer, AnEventTimeReachedRunsTheTimerDownAtOnce) {
    const struct {
        const char* name;
        uint32_t before;  // counts before now
    } cases[] = {{"now exactly", 0}, {"a millisecond ago", SystemTimer::COUNTS_PER_MILLISECOND}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SystemTimer timer;
        ktest::HeldTimeBase held;
        vxTsrSet(TSR_PIS);
        timer.setEventTime(timer.getTimeStamp() - c.before);
        EXPECT_TRUE(ktest::eventually([] { return (vxTsrGet() & TSR_PIS) != 0; }));
        EXPECT_TRUE(timer.eventPending());
        timer.cancelTimer();
    }
}

TEST(SystemTimer, InitializeRestartsTheTimeBaseFromZero) {
    vxTimeBaseSet(7, 0x12345678);
    SystemTimer timer;
    timer.Initialize();
    uint32_t upper = 1;
    uint32_t lower = 0;
    vxTimeBaseGet(&upper, &lower);
    EXPECT_EQ(upper, 0u);
    EXPECT_LT(lower, SystemTimer::COUNTS_PER_SECOND * 5);
    EXPECT_EQ(vxTcrGet() & TCR_PIE, 0u);
}

TEST(SystemTimer, AcknowledgeClearsTheIntervalTimerStatus) {
    SystemTimer timer;
    vxPitSet(SystemTimer::COUNTS_PER_MICROSECOND);
    for (int i = 0; i < 1000 && (vxTsrGet() & TSR_PIS) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(vxTsrGet() & TSR_PIS, 0u) << "the interval timer never ran down";
    timer.acknowledgeIRQ();
    EXPECT_EQ(vxTsrGet() & TSR_PIS, 0u);
    vxPitSet(0);
}

// A reboot cancels the event from its own task while the timer queue's
// task, suspended only at its next kernel call, may still be arming one.
// Under ThreadSanitizer this shows a data race on the event's fields.
TEST(SystemTimer, CancelWhileAnotherTaskArmsLeavesTheTimerConsistent) {
    SystemTimer timer;
    const uint32_t later = timer.getTimeStamp() + SystemTimer::COUNTS_PER_SECOND * 10;
    std::thread arming([&] {
        for (int i = 0; i < 500; ++i) {
            timer.setEventTime(later);
        }
    });
    for (int i = 0; i < 500; ++i) {
        timer.cancelTimer();
    }
    arming.join();
    timer.cancelTimer();
    EXPECT_FALSE(timer.eventPending());
    EXPECT_EQ(timer.eventTime(), 0u);
    EXPECT_EQ(vxTcrGet() & TCR_PIE, 0u);
}

TEST(SystemTimer, TrackingEntriesShowTheEventTimeAsSigned) {
    TrackingLogAddTypeMask(TRACK_INFO);
    std::string printed;
    {
        SystemTimer timer;
        ConsoleCapture console;
        timer.setEventTime(0xFFFFFFFF);
        timer.cancelTimer();
        printed = console.text();
    }
    TrackingLogRemoveTypeMask(TRACK_INFO);
    EXPECT_NE(printed.find("SystemTimer::setEventTime()\n  Setting Event Time (T=-1)...\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Canceling The Current TimeStamp Event (T=-1 Ticks)...\n"), std::string::npos);
    EXPECT_NE(printed.find("...Current TimeStamp Event Canceled.\n"), std::string::npos);
}

}  // namespace
}  // namespace lmsx
