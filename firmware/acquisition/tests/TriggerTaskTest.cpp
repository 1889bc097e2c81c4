// The trigger task end to end: edges injected through the device's control
// interface reach the interrupt handler, the trigger task applies divide,
// width and delay through timers of the running timer queue and starts the
// capture; missed triggers and timing overruns are reported.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TimerQueueTestSupport.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerTask.h"
#include "hal/Imager.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemTimer.h"
#include "sensorhw/ControlCommand.h"
#include "vxworks/console.h"
#include "vxworks/intLib.h"

namespace lmsx::trigger_task_test {

using ktest::eventually;
using test::timer_queue_support::FakeCamTask;
using test::timer_queue_support::RecorderTask;
using test::timer_queue_support::RunningQueueTest;

constexpr uint32_t kReceived = 41;
constexpr uint32_t kError = 42;
constexpr uint32_t kDividedOut = 43;
constexpr uint32_t kIgnored = 91;
constexpr int32_t kStrobeAtCapture = 2;
// Hardware triggers of the lock-up stress; a lock-up showed within five.
constexpr size_t kStressTriggers = 100;

// Ends the test program when tasks have locked each other out for good: the
// interrupt lock is then held for ever, and neither the rest of the test nor
// its tear-down would return.
[[noreturn]] void reportLockUp(const char* what)
{
    std::fprintf(stderr, "\n*** LOCK-UP: %s. The test program ends here. ***\n", what);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// A trigger delay that the queue's timer never ends within a test: the test
// ends it with the queue's delay-over message.
constexpr int32_t kEndlessDelayMs = 60000;

// The queue's delay-over message (1155) for a software or a hardware trigger.
struct DelayOverMessage {
    explicit DelayOverMessage(bool software) : flag{software ? 1 : 0}, command(1155, arrayValue(flag)) {}
    static CMF_Variant arrayValue(int32_t* data)
    {
        CMF_Variant value;
        value.tag = VT_ARRAY_I4;
        value.count = 1;
        value.value.i32s = data;
        return value;
    }
    int32_t flag[1];
    CMF_Command_VAR command;
};

// A lock that the capture path needs, held by the test while the trigger
// task starts a capture on the 128x100 imager, whose capture checks its gain.
struct HeldLockCase {
    const char* name;
    SEM_ID (*lock)();
};

const HeldLockCase kCaptureLocks[] = {
    {"output mutex (the strobe at the capture)", [] { return Stq::m_output_sync; }},
    {"facade mutex", [] { return CamHal::m_sync_camhal; }},
    {"imager mutex (the gain check)", [] { return Imager::m_sync_imager; }},
};

// A trigger task whose task can be stopped before the object goes.
class StoppableTrigger : public TriggerTask {
public:
    void stopTask() { deleteTask(); }
};

class TriggerTaskTest : public RunningQueueTest {
protected:
    void SetUp() override
    {
        RunningQueueTest::SetUp();
        camTask.waiting = true;
        camTask.triggerMode = 1;
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        TriggerTask::m_instance_ptr = new StoppableTrigger();
        ASSERT_TRUE(TriggerTask::m_instance_ptr->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
        CpApex::Instance()->setInterrupt(CpApex::INT_TRIGGER, true);
        CpApex::Instance()->setInterrupt(CpApex::INT_TRIGGER_RELEASE, true);
    }
    void TearDown() override
    {
        // The requests the trigger task posts to the timer queue are its own
        // members: its task stops first, the queue handles what it posted,
        // and only then do they go.
        static_cast<StoppableTrigger*>(TriggerTask::m_instance_ptr)->stopTask();
        sync();
        delete TriggerTask::m_instance_ptr;
        TriggerTask::m_instance_ptr = nullptr;
        RunningQueueTest::TearDown();
    }

    TriggerTask& trigger() { return *TriggerTask::m_instance_ptr; }
    static void edge(uint32_t microseconds)
    {
        const std::string reply = sensorhw::controlRequest("trigger " + std::to_string(microseconds));
        ASSERT_EQ(reply.rfind("ok", 0), 0u) << reply;
    }
    // The trigger outcomes reported to the camera task, in order.
    std::vector<uint32_t> outcomes() const
    {
        std::vector<uint32_t> found;
        for (uint32_t id : camInbox.ids()) {
            if (id == kReceived || id == kError || id == kDividedOut || id == kIgnored) {
                found.push_back(id);
            }
        }
        return found;
    }
    void waitForOutcomes(size_t count)
    {
        ASSERT_TRUE(eventually([&] { return outcomes().size() >= count; })) << outcomes().size();
    }
    int32_t widthState()
    {
        camTask.takeStateMutex();
        const int32_t state = trigger().get_width_state();
        camTask.giveStateMutex();
        return state;
    }
    // Waits until the width timing of the last edge has ended.
    void waitForWidthIdle()
    {
        ASSERT_TRUE(eventually([&] {
            return widthState() == TriggerTask::WIDTH_IDLE && (test::device().interruptMask() & (1u << 3)) != 0;
        }));
    }
    // Moves a held time base on by the milliseconds.
    static void advanceTimeBase(uint32_t milliseconds)
    {
        uint32_t upper = 0;
        uint32_t lower = 0;
        vxTimeBaseGet(&upper, &lower);
        const uint64_t now = static_cast<uint64_t>(upper) << 32 | lower;
        const uint64_t later = now + uint64_t{milliseconds} * SystemTimer::COUNTS_PER_MILLISECOND;
        vxTimeBaseSet(static_cast<uint32_t>(later >> 32), static_cast<uint32_t>(later));
    }
    static int64_t ms(uint32_t counts) { return static_cast<int32_t>(counts) / int64_t{SystemTimer::COUNTS_PER_MILLISECOND}; }

    FakeCamTask camTask;
    RecorderTask camInbox{TASK_CAMTASK};
};

TEST_F(TriggerTaskTest, DivideThreeFiresEveryThirdQualifiedTrigger)
{
    trigger().set_trigger_divide(3);
    for (size_t n = 1; n <= 6; ++n) {
        camTask.waiting = true;
        edge(500);
        waitForOutcomes(n);
        waitForWidthIdle();
    }
    EXPECT_EQ(outcomes(), (std::vector<uint32_t>{kDividedOut, kDividedOut, kReceived, kDividedOut, kDividedOut, kReceived}));
    EXPECT_TRUE(camTask.capturing.load());
    EXPECT_EQ(camTask.triggerTimestamp.load(), GlobISR::Instance()->get_last_edge_timestamp());
}

TEST_F(TriggerTaskTest, OnlyAnEdgeAsLongAsTheWidthQualifies)
{
    trigger().set_trigger_width(20);
    GlobISR* isr = GlobISR::Instance();
    CpApex* apex = CpApex::Instance();
    {
        // The time base moves only as the test says, and an edge's release
        // reaches the trigger task when the test lets its interrupt in: the
        // release comes before or after the width check as the test orders
        // them, however late the machine runs either. The timer queue's
        // clock ticks stand still with the time base, so the capture of a
        // qualified edge waits until it runs again; a qualified edge shows
        // at once as the trigger's ready flag cleared.
        ktest::HeldTimeBase held;
        isr->set_ready_for_trigger(true);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
        edge(5000);
        ASSERT_TRUE(eventually([] { return (test::device().inputs().value & sensorhw::DiscreteIo::kTrigger) == 0; }));
        advanceTimeBase(5);
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, true);
        waitForWidthIdle();
        advanceTimeBase(20);  // the width check, had it stayed, would be due
        ktest::settle();
        ASSERT_TRUE(isr->get_ready_for_trigger()) << "a 5 ms edge qualified";

        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, false);
        edge(60000);
        ASSERT_TRUE(eventually([&] { return widthState() == TriggerTask::WIDTH_TIMING; }));
        advanceTimeBase(10);
        ktest::settle();
        ASSERT_TRUE(isr->get_ready_for_trigger()) << "qualified before its width";
        advanceTimeBase(10);
        ASSERT_TRUE(eventually([&] { return !isr->get_ready_for_trigger(); }));
        apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, true);
    }
    waitForOutcomes(1);
    EXPECT_EQ(outcomes(), std::vector<uint32_t>{kReceived});
    EXPECT_GE(ms(camTask.capturedAt - camTask.triggerTimestamp), 20);
}

TEST_F(TriggerTaskTest, TheDelayCountsFromTheEdge)
{
    trigger().set_trigger_delay(30);
    edge(500);
    waitForOutcomes(1);
    EXPECT_EQ(outcomes(), std::vector<uint32_t>{kReceived});
    EXPECT_EQ(camTask.triggerTimestamp.load(), GlobISR::Instance()->get_last_edge_timestamp());
    EXPECT_GE(ms(camTask.capturedAt - camTask.triggerTimestamp), 29);
    EXPECT_FALSE(camTask.waiting.load());
}

TEST_F(TriggerTaskTest, TriggersWhileNotWaitingOrStillDelayingAreReportedAsMissed)
{
    camTask.waiting = false;
    edge(500);
    waitForOutcomes(1);
    waitForWidthIdle();

    camTask.waiting = true;
    trigger().set_trigger_delay(300);
    GlobISR::Instance()->set_ready_for_trigger(true);
    edge(500);
    ASSERT_TRUE(eventually([&] { return !GlobISR::Instance()->get_ready_for_trigger(); }));
    waitForWidthIdle();
    edge(500);  // in the first one's delay
    waitForOutcomes(3);
    EXPECT_EQ(outcomes(), (std::vector<uint32_t>{kIgnored, kIgnored, kReceived}));
}

TEST_F(TriggerTaskTest, EdgesWhileTheLastOneIsHandledFoldIntoItEdgesDuringACaptureAreMissed)
{
    // The capture runs: every edge that reaches the task is a missed trigger.
    camTask.waiting = false;
    // The task waits for the state mutex with the first edge; two more edges
    // meet the latched, masked source and are cleared with it.
    camTask.takeStateMutex();
    edge(10);
    ASSERT_TRUE(eventually([] { return (test::device().interruptMask() & (1u << 2)) == 0; }));
    edge(10);
    edge(10);
    camTask.giveStateMutex();
    waitForOutcomes(1);
    waitForWidthIdle();
    ASSERT_TRUE(eventually([] { return (test::device().interruptMask() & (1u << 2)) != 0; }));
    edge(10);
    waitForOutcomes(2);
    ktest::settle();
    EXPECT_EQ(outcomes(), (std::vector<uint32_t>{kIgnored, kIgnored}));
}

TEST_F(TriggerTaskTest, AFlushDuringTheDelayReportsATriggerError)
{
    // The delay ends when the test says, after the flush however late the test runs.
    trigger().set_trigger_delay(kEndlessDelayMs);
    GlobISR::Instance()->set_ready_for_trigger(true);
    edge(500);
    ASSERT_TRUE(eventually([&] { return !GlobISR::Instance()->get_ready_for_trigger(); }));
    camTask.waiting = false;
    DelayOverMessage delayOver(false);
    ASSERT_EQ(trigger().putQueue(&delayOver.command), 0);
    waitForOutcomes(1);
    EXPECT_EQ(outcomes(), std::vector<uint32_t>{kError});
    EXPECT_EQ(camTask.errorTimestamp.load(), GlobISR::Instance()->get_last_edge_timestamp());
}

TEST_F(TriggerTaskTest, ACaptureStartedLateReportsTheTimingOverrun)
{
    ConsoleCapture console;
    consoleSet(trigger().get_task_id(), &console);
    GlobISR::Instance()->set_ready_for_trigger(true);
    {
        // The capture waits for the facade, held here for 5 ms after the edge.
        MutexHold facade(CamHal::m_sync_camhal);
        edge(500);
        ASSERT_TRUE(eventually([&] { return !GlobISR::Instance()->get_ready_for_trigger(); }));
        const uint32_t edgeAt = GlobISR::Instance()->get_last_edge_timestamp();
        ASSERT_TRUE(eventually([&] { return ms(SystemTimer::mInstance_->getTimeStamp() - edgeAt) >= 5; }));
    }
    waitForOutcomes(1);
    consoleSet(trigger().get_task_id(), nullptr);
    EXPECT_NE(console.text().find("*** TRIGGER TIMING EXCEEDED! ***"), std::string::npos) << console.text();
}

// The fault: the trigger task took the facade mutex and the interrupt lock
// and then waited for the output mutex to raise the strobe, while every
// output change holds the output mutex and then waits for the facade: the
// sensor froze with interrupts locked.
TEST_F(TriggerTaskTest, StrobeAtCaptureGoesOnWhileAnotherTaskSwitchesTheStrobe)
{
    camTask.strobeFunction = kStrobeAtCapture;
    std::atomic<bool> stop{false};
    std::atomic<bool> stopped{false};
    ktest::Tasks tasks;
    ASSERT_NE(tasks.spawn(
                  [&] {
                      while (!stop) {
                          Stq::Instance()->SetStrobeOutput();
                          Stq::Instance()->ClearStrobeOutput();
                      }
                      stopped = true;
                  },
                  50, "tStrobeToggle"),
              ERROR);
    for (size_t n = 1; n <= kStressTriggers; ++n) {
        camTask.waiting = true;
        edge(100);
        // Both trigger sources enabled again: the trigger task is done with the edge.
        if (!eventually([&] { return outcomes().size() >= n && (test::device().interruptMask() & 0xCu) == 0xCu; })) {
            reportLockUp("a trigger with the strobe at the capture never ended while a task switched the strobe");
        }
    }
    stop = true;
    if (!eventually([&] { return stopped.load(); })) {
        reportLockUp("the task switching the strobe never got the output back");
    }
    EXPECT_EQ(outcomes(), std::vector<uint32_t>(kStressTriggers, kReceived));
}

// Nothing waits for a lock while it holds the interrupt lock: the capture
// takes every lock it needs before it locks interrupts, so a task holding one
// of them can still lock interrupts (as output changes and the imager's I2C
// transfers do) and lets it go once done.
TEST_F(TriggerTaskTest, TheCaptureTakesItsLocksBeforeLockingInterrupts)
{
    camTask.triggerMode = 2;
    camTask.strobeFunction = kStrobeAtCapture;
    trigger().set_trigger_delay(kEndlessDelayMs);
    CamHal::mInstance_ = nullptr;
    delete hal;
    CamHal::mInstance_ = bringUp(NATIONAL_CMOS_128_100_IMAGER);
    for (const HeldLockCase& c : kCaptureLocks) {
        SCOPED_TRACE(c.name);
        // The capture (and its gain check) starts only on an idle FPGA.
        ASSERT_TRUE(eventually([&] { return hal->FpgaIsIdle(); }));
        camTask.waiting = true;
        GlobISR::Instance()->set_ready_for_trigger(true);
        CMF_Command_VAR softTrigger(1235);
        ASSERT_EQ(trigger().putQueue(&softTrigger), 0);
        ASSERT_TRUE(eventually([] { return !GlobISR::Instance()->get_ready_for_trigger(); }));
        const size_t before = outcomes().size();

        semTake(c.lock(), WAIT_FOREVER);
        const int32_t reads = camTask.waitingReads;
        DelayOverMessage delayOver(true);
        EXPECT_EQ(trigger().putQueue(&delayOver.command), 0);
        // Past its last check before the capture, the trigger task waits for the held lock.
        const bool blocked = eventually([&] {
            return camTask.waitingReads > reads && ktest::pended(trigger().get_task_id());
        }) && outcomes().size() == before;
        std::atomic<bool> interruptsLocked{false};
        std::thread probe([&] {
            intUnlock(intLock());
            interruptsLocked = true;
        });
        const bool free = eventually([&] { return interruptsLocked.load(); });
        semGive(c.lock());
        probe.join();
        EXPECT_TRUE(blocked);
        EXPECT_TRUE(free) << "the trigger task waits for the lock with interrupts locked";
        waitForOutcomes(before + 1);
        EXPECT_EQ(outcomes().back(), kReceived);
    }
}

}  // namespace lmsx::trigger_task_test
