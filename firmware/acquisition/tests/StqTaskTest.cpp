// The timer-queue task running with the fast task and the interval-timer
// interrupt: the kernel tick comes from the queue alone, requests arrive as
// messages, and message ownership follows the protocol (fixed commands are
// never freed, heap commands always).
#include <gtest/gtest.h>

#include <memory>

#include "TimerQueueTestSupport.h"
#include "acquisition/FastTask.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "hal/tests/CamHalTestSupport.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "sensorhw/DiscreteIo.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/intLib.h"
#include "vxworks/kernelCore.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tickLib.h"

namespace lmsx::stq_task_test {

using ktest::eventually;
using test::timer_queue_support::RecorderTask;
using test::timer_queue_support::TrackedCommand;

using test::timer_queue_support::RunningQueueTest;

// Exercises the queue as a live task: tests post numbered commands with putQueue and watch kernel
// ticks, recorder tasks or the simulated device for the result. Because the work happens in other
// tasks, checks either poll with eventually or call sync first, so that the queue has dealt with
// the earlier messages. This first test suspends the fast task to show that the tick count stands
// still without it, then resumes it and sees the count move again. The others cover time-outs,
// command ownership, rejected data and the system error indication.
TEST_F(RunningQueueTest, TicksStopWhenTheQueueStopsAnnouncingThem)
{
    const uint32_t start = tickGet();
    // The unsigned difference stays right even if the tick counter wraps between the two readings.
    ASSERT_TRUE(eventually([&] { return tickGet() - start >= 6; }));

    ASSERT_EQ(taskSuspend(fast->get_task_id()), OK);
    // Suspension takes hold at the fast task's next kernel call, which no
    // state shows; a pass already under way may still announce its tick.
    ktest::settle();
    const uint32_t stalled = tickGet();
    // This second wait gives ticks the time to show up if any were still being announced.
    ktest::settle();
    EXPECT_EQ(tickGet(), stalled);

    ASSERT_EQ(taskResume(fast->get_task_id()), OK);
    EXPECT_TRUE(eventually([&] { return tickGet() - stalled >= 3; }));
}

// The request holds a message id and a delay in milliseconds. Both commands live on the stack and
// are posted repeatedly, which works only because 72 and 73 are among the commands the queue does
// not free.
TEST_F(RunningQueueTest, ATimeOutArrivesAsAHeapCommandAndALateCancelChangesNothing)
{
    RecorderTask camTask(TASK_CAMTASK, {1090, 1091});
    uint16_t request[2] = {1090, 30};
    CMF_Variant value;
    value.tag = VT_ARRAY_UI2;
    value.count = 2;
    value.value.u16s = request;
    CMF_Command_VAR arm(72, value);
    CMF_Command_VAR cancel(73);
    ASSERT_EQ(Stq::mInstance_->putQueue(&arm), 0);
    ASSERT_TRUE(eventually([&] { return camTask.count(1090) == 1; }));
    ASSERT_EQ(Stq::mInstance_->putQueue(&cancel), 0);
    // The variant points at the request array, so the queue must be done with the earlier messages
    // before the array is rewritten.
    sync();

    // Cancelled in time, the other time-out never comes.
    request[0] = 1091;
    request[1] = 200;
    ASSERT_EQ(Stq::mInstance_->putQueue(&arm), 0);
    ASSERT_EQ(Stq::mInstance_->putQueue(&cancel), 0);
    sync();
    // Handle 0 means that no time-out is armed.
    EXPECT_EQ(Stq::mInstance_->camTaskTimeoutHandle(), 0);
    // A later time-out arriving shows the cancelled one's time has passed.
    request[0] = 1090;
    // At 250 ms, armed after the cancelled 200 ms one, this time-out must come later than 1091
    // would have.
    request[1] = 250;
    ASSERT_EQ(Stq::mInstance_->putQueue(&arm), 0);
    sync();
    ASSERT_TRUE(eventually([&] { return camTask.count(1090) == 2; }));
    EXPECT_EQ(camTask.count(1091), 0u);
}

TEST_F(RunningQueueTest, CommandsWithOwnDataAreFreedAndFixedOnesAreNot)
{
    RecorderTask trigger(TASK_TRIGGERTASK);
    RecorderTask camTask(TASK_CAMTASK);
    // The array is allocated for each case because the command carries only a pointer to it.
    auto u16s = [](std::initializer_list<uint16_t> v) {
        CMF_Variant value;
        value.tag = VT_ARRAY_UI2;
        value.count = static_cast<int32_t>(v.size());
        value.value.u16s = new uint16_t[v.size()];
        std::copy(v.begin(), v.end(), value.value.u16s);
        return value;
    };
    auto i32s = [](std::initializer_list<int32_t> v) {
        CMF_Variant value;
        value.tag = VT_ARRAY_I4;
        value.count = static_cast<int32_t>(v.size());
        value.value.i32s = new int32_t[v.size()];
        std::copy(v.begin(), v.end(), value.value.i32s);
        return value;
    };
    auto scalar = [](uint16_t tag, int32_t v) {
        CMF_Variant value;
        value.tag = tag;
        value.value.i32 = v;
        return value;
    };
    // Absolute expiries lie a minute ahead, like the relative delays of 60000 ms in the table, so
    // that none of these timers runs out during the loop. The cast keeps the low 32 bits, the form
    // the table's time stamps take.
    const int32_t later =
        static_cast<int32_t>(SystemTimer::mInstance_->getTimeStamp() + 60000 * SystemTimer::COUNTS_PER_MILLISECOND);
    // The flag freed tells whether the queue deletes the command after handling it; if not, it
    // stays with the sender.
    struct Case {
        uint32_t id;
        CMF_Variant value;
        bool freed;
    };
    const Case cases[] = {
        {67, {}, false},
        {72, u16s({1090, 60000}), false},
        {73, {}, false},
        {74, i32s({3, later}), true},
        {87, u16s({88, 60000}), false},
        {1136, scalar(VT_UI1, 2), true},
        {1149, u16s({1148, 60000}), false},
        {1151, scalar(VT_UI2, 1), true},
        {1153, i32s({1155, later, 0}), false},
        {1154, i32s({1156, later}), false},
        {1157, {}, false},
        {1225, u16s({60000}), false},
        {1226, {}, false},
        {1237, {}, false},
        {1241, u16s({1240, 60000}), false},
        {1303, scalar(VT_I4, 60000), true},
        {1342, scalar(VT_I4, 60000), true},
        {1343, {}, true},
        {1072, {}, false},
    };
    for (const Case& c : cases) {
        std::atomic<bool> deleted{false};
        auto* command = new TrackedCommand(c.id, c.value, &deleted);
        ASSERT_EQ(Stq::mInstance_->putQueue(command), 0);
        // Only after this may the flag be read or the command deleted, since the queue could still
        // be using it.
        sync();
        EXPECT_EQ(deleted.load(), c.freed) << c.id;
        // The sender still owns a fixed command, so the test releases its array first and then the
        // command itself.
        if (!deleted) {
            command->getParam1().deleteArray();
            delete command;
        }
    }
    // The answer to 1157 is the queue's own fixed command.
    EXPECT_EQ(trigger.count(1158), 1u);
}

// The table above sends 1151 with VT_UI2; here the same id carries VT_I4. The value is ignored,
// yet the command is still freed.
TEST_F(RunningQueueTest, AVariantOfAnotherTypeLeavesTheOutputsEnabledStateAsItWas)
{
    std::atomic<bool> deleted{false};
    CMF_Variant wrong;
    wrong.tag = VT_I4;
    wrong.value.i32 = 1;
    ASSERT_EQ(Stq::mInstance_->putQueue(new TrackedCommand(1151, wrong, &deleted)), 0);
    sync();
    EXPECT_TRUE(deleted);
    // Starts as true so that a getter which wrote nothing would fail the check.
    bool enabled = true;
    Stq::mInstance_->get_outputs_enabled_state(enabled);
    EXPECT_FALSE(enabled);
}

// The indication has to reach both the LED and the pin configured as IO_SYSERR. Outputs are
// enabled first, as the pin would otherwise stay unchanged.
TEST_F(RunningQueueTest, TheSystemErrorIndicationSwitchesTheErrorLedAndOutput)
{
    IO_CONFIG_STRUCT errorPinConfig{0, IO_NPN, IO_SYSERR};
    ASSERT_EQ(hal->configure_io_line(errorPinConfig), 1);
    LMSXFileIO::Instance()->SetOutputProperty(OUTPUT_INDEX_ERROR, {OUTPUT_NORMALLYOPEN, OUTPUT_TIME, 0, OUTPUT_LATCHED, 0});
    Stq::mInstance_->set_outputs_enabled_state(true);
    // The command is on the heap because the queue frees 1136 after handling it.
    auto indicate = [](uint8_t value) {
        CMF_Variant v;
        v.tag = VT_UI1;
        v.value.u8 = value;
        ASSERT_EQ(Stq::mInstance_->putQueue(new CMF_Command_VAR(1136, v)), 0);
    };
    const auto errorLed = [] { return (test::device().leds().value & sensorhw::DiscreteIo::kError) != 0; };
    const auto errorPin = [] { return (test::device().outputs().value & 1u) != 0; };
    indicate(SystemError::kIndicationSet);
    // LED and pin are polled together, so both must show the new state in the same reading.
    EXPECT_TRUE(eventually([&] { return errorLed() && errorPin(); }));
    indicate(SystemError::kIndicationClear);
    EXPECT_TRUE(eventually([&] { return !errorLed() && !errorPin(); }));
}

}  // namespace lmsx::stq_task_test
