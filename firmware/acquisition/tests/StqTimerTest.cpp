// The timer table: ordering with equal expiries and across the wrap of the
// time stamp, bounds of relative delays, a full table, and the expiry pass
// driven by hand on a hand-set time base.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TimerQueueTestSupport.h"
#include "acquisition/Stq.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "storage/tests/FakeTimeBase.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::stq_timer_test {

using test::timer_queue_support::RecorderTask;

// Checks the queue's timer table without a running task: tests arm timers, move a hand-set clock
// and call the expiry pass themselves. The active timers form a doubly linked list sorted by
// expiry, and the hardware event is set for its head. An expired timer posts its message to a
// recorder task, and its slot stays in the list as fired until a cleanup frees it. The error count
// read here is compared before and after a call, since it may already hold earlier errors.
int32_t errorCount()
{
    int32_t count = 0;
    SystemError::Instance()->get_system_error_count(count);
    return count;
}

// The member now and the clock hold the same time and must be moved together: at() computes
// expiries from now, while the queue reads the clock.
class StqTimerTest : public testing::Test {
protected:
    static constexpr uint64_t kStart = 1000 * MS;

    void SetUp() override
    {
        stq = std::make_unique<Stq>();
        // System errors tell the queue; the recorder keeps those posts.
        stqInbox = std::make_unique<RecorderTask>(TASK_STQ, std::set<uint32_t>{1136});
    }
    void TearDown() override
    {
        stqInbox.reset();
        stq.reset();
    }

    // The sum is cut to 32 bits, so an expiry past the wrap becomes a small number, just as the
    // table stores it.
    uint32_t at(double ms) const { return static_cast<uint32_t>(now + static_cast<uint64_t>(ms * MS)); }
    // Returns the slot, or 0 when the table has no room.
    uint16_t arm(int32_t id, double ms) { return stq->putTimer(Stq::messageKey(id), static_cast<int32_t>(at(ms)), true); }

    // Message ids of the active list from head to tail, checking the back links.
    std::vector<int32_t> listed() const
    {
        std::vector<int32_t> ids;
        uint16_t previous = 0;
        // Slot 0 is never a timer; it ends the list in both directions, and an empty list has head
        // and tail 0.
        for (uint16_t slot = stq->head(); slot != 0; slot = stq->slot(slot).next) {
            EXPECT_EQ(stq->slot(slot).previous, previous);
            // A key holds the message id times 64, so the division gives the id back.
            ids.push_back(stq->slot(slot).key / 64);
            previous = slot;
        }
        EXPECT_EQ(stq->tail(), previous);
        return ids;
    }

    TempDataRoot root;
    uint64_t now = kStart;
    FakeTimeBase clock{kStart};
    std::unique_ptr<Stq> stq;
    std::unique_ptr<RecorderTask> stqInbox;
};

// Timer 103 equals the tail when it is armed and goes behind 102. Timer 203 has the same expiry
// but is neither head nor tail by then, so it goes in front of 102.
TEST_F(StqTimerTest, EqualExpiriesPlaceHeadFirstTailLastMiddleBeforeTheFirstEqual)
{
    arm(101, 10);
    arm(102, 20);
    arm(103, 20);
    arm(104, 30);
    arm(201, 10);  // a new head
    arm(202, 30);  // a new tail
    arm(203, 20);  // in the middle
    EXPECT_EQ(listed(), (std::vector<int32_t>{201, 101, 203, 102, 103, 104, 202}));
    EXPECT_EQ(SystemTimer::mInstance_->eventTime(), at(10));
}

// The clock starts 2 ms before the wrap. Timer 302 at 1.5 ms still has a large stamp, while 303
// and 301 get stamps of about 1 and 3 ms; sorting by plain size would put 302 last.
TEST_F(StqTimerTest, OrderHoldsAcrossTheWrapOfTheTimeStamp)
{
    now = 0xFFFFFFFFull - 2 * MS;
    clock.set(now);
    arm(301, 5);    // after the wrap: a small unsigned stamp
    arm(302, 1.5);  // before it
    arm(303, 3);
    EXPECT_EQ(listed(), (std::vector<int32_t>{302, 303, 301}));
    EXPECT_LT(stq->slot(stq->tail()).expiry, stq->slot(stq->head()).expiry);
}

TEST_F(StqTimerTest, AnAbsoluteTimeInThePastRunsOneMillisecondAhead)
{
    const uint16_t slot = stq->putTimer(Stq::messageKey(400), static_cast<int32_t>(at(-5)), true);
    ASSERT_NE(slot, 0);
    EXPECT_EQ(stq->slot(slot).expiry, static_cast<uint32_t>(now) + Stq::HANDLE_INTERRUPT_WINDOW);
}

// Both ends of the range, 1 and MAX_DELAY_VALUE_MSEC, are accepted. Each refusal returns slot 0
// and adds exactly one system error.
TEST_F(StqTimerTest, RelativeDelaysOutsideTheirRangeAreRefusedWithTheirError)
{
    struct Case {
        int32_t delay;
        bool armed;
        int32_t errors;
    };
    const Case cases[] = {
        {0, false, 1}, {-1, false, 1}, {1, true, 0}, {Stq::MAX_DELAY_VALUE_MSEC, true, 0},
        {Stq::MAX_DELAY_VALUE_MSEC + 1, false, 1},
    };
    for (const Case& c : cases) {
        const int32_t before = errorCount();
        // With a relative delay putTimer takes the bare message id and builds the key itself,
        // unlike the absolute form used by arm.
        const uint16_t slot = stq->putTimer(500, c.delay, false);
        EXPECT_EQ(slot != 0, c.armed) << c.delay;
        EXPECT_EQ(errorCount() - before, c.errors) << c.delay;
        if (slot != 0) {
            EXPECT_EQ(stq->slot(slot).key, Stq::messageKey(500));
            EXPECT_EQ(stq->slot(slot).expiry,
                      static_cast<uint32_t>(now + static_cast<uint64_t>(c.delay) * SystemTimer::COUNTS_PER_MILLISECOND));
            stq->killTimer(slot);
        }
    }
}

TEST_F(StqTimerTest, AFullTableHandsOutNoSlotInUse)
{
    int armed = 0;
    while (arm(600 + armed, 10 + armed) != 0) {
        ++armed;
        // Stops the loop should the table never report itself full.
        ASSERT_LT(armed, Stq::MAX_NUMBER_OF_TIMERS);
    }
    // One entry fewer than the table size, because slot 0 means no timer.
    EXPECT_EQ(armed, Stq::MAX_NUMBER_OF_TIMERS - 1);
    const std::vector<int32_t> before = listed();
    EXPECT_EQ(arm(9999, 5), 0);
    EXPECT_EQ(listed(), before);

    // Once timers have run, the cleanup of the full table frees their slots.
    RecorderTask camTask(TASK_CAMTASK, {600, 601, 602});
    // At 12 ms the timers set for 10, 11 and 12 ms are due; the next one, at 13 ms, is a full
    // millisecond ahead and stays.
    now += 12 * MS;
    clock.set(now);
    stq->handleTimeout();
    EXPECT_EQ(camTask.ids(), (std::vector<uint32_t>{600, 601, 602}));
    // No cleanupTimeout was called, so this arm finds the table full and frees the three fired
    // slots itself.
    ASSERT_NE(arm(9999, 5000), 0);
    // MAX - 1 timers, less the 3 that ran, plus the new one give MAX - 3.
    EXPECT_EQ(listed().size(), static_cast<size_t>(Stq::MAX_NUMBER_OF_TIMERS - 3));
    EXPECT_EQ(listed().back(), 9999);
}

TEST_F(StqTimerTest, OnePassRunsEveryDueTimerInOrderAndRearmsForTheNext)
{
    RecorderTask camTask(TASK_CAMTASK, {2001, 2002, 2003, 2004});
    arm(2002, 10);
    arm(2004, 20);
    arm(2001, 5);
    arm(2003, 10.5);  // less than 1 ms ahead at the pass: due
    now += 10 * MS;
    clock.set(now);
    stq->handleTimeout();
    EXPECT_EQ(camTask.ids(), (std::vector<uint32_t>{2001, 2002, 2003}));
    // The variable now has moved on by 10 ms, so at(10) is 20 ms from the start, the expiry of
    // 2004.
    EXPECT_EQ(SystemTimer::mInstance_->eventTime(), at(10));
    // Ran slots stay fired at the front until the task frees them.
    EXPECT_EQ(stq->slot(stq->head()).key, Stq::kFiredKey);
    stq->cleanupTimeout();
    EXPECT_EQ(listed(), (std::vector<int32_t>{2004}));
    now += 10 * MS;
    clock.set(now);
    stq->handleTimeout();
    EXPECT_EQ(camTask.count(2004), 1u);
    // With no timer left to run, no hardware event stays set.
    EXPECT_FALSE(SystemTimer::mInstance_->eventPending());
}

// Slots are removed from the middle, the head, the tail and finally as the only entry; listed()
// checks the back links after each step.
TEST_F(StqTimerTest, KillingUnlinksHeadMiddleAndTailAndIgnoresAFreedSlot)
{
    const uint16_t a = arm(701, 10);
    const uint16_t b = arm(702, 20);
    const uint16_t c = arm(703, 30);
    const uint16_t d = arm(704, 40);
    stq->killTimer(b);
    EXPECT_EQ(listed(), (std::vector<int32_t>{701, 703, 704}));
    stq->killTimer(a);
    stq->killTimer(d);
    EXPECT_EQ(listed(), (std::vector<int32_t>{703}));
    stq->killTimer(b);  // already free: nothing happens
    EXPECT_EQ(listed(), (std::vector<int32_t>{703}));
    stq->killTimer(c);
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(stq->tail(), 0);
}

// Timer 1146 is armed once and renews itself every 4 s. Update 225 is therefore 15 minutes in and
// update 675 is 45 minutes in, which puts the 1175 posts half an hour apart.
TEST_F(StqTimerTest, TimeStampUpdatesCountUptimeHoursAndErrorLogSaves)
{
    RecorderTask idleCalc(TASK_IDLECALC);
    arm(1146, 4000);
    std::vector<int> saves;
    for (int update = 1; update <= Stq::SYSTEM_TIMESTAMP_60MIN_COUNTS; ++update) {
        now += 4000 * MS;
        clock.set(now);
        // Comparing the count around each pass tells which update posted 1175, not just how many
        // posts there were.
        const size_t before = idleCalc.count(1175);
        stq->handleTimeout();
        stq->cleanupTimeout();
        if (idleCalc.count(1175) != before) {
            saves.push_back(update);
        }
    }
    EXPECT_EQ(saves, (std::vector<int>{225, 675}));
    EXPECT_EQ(idleCalc.count(1174), 1u);
    // The single 1174 comes after both 1175 posts.
    EXPECT_EQ(idleCalc.ids().back(), 1174u);
}

}  // namespace lmsx::stq_timer_test
