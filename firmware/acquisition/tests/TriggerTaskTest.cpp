// The trigger task end to end: edges injected through the device's control
// interface reach the interrupt handler, the trigger task applies divide,
// width and delay through timers of the running timer queue and starts the
// capture; missed triggers and timing overruns are reported.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TimerQueueTestSupport.h"
#include "acquisition/GlobISR.h"
#include "acquisition/TriggerTask.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemTimer.h"
#include "sensorhw/ControlCommand.h"
#include "vxworks/console.h"

namespace lmsx::trigger_task_test {

using ktest::eventually;
using test::timer_queue_support::FakeCamTask;
using test::timer_queue_support::RecorderTask;
using test::timer_queue_support::RunningQueueTest;

constexpr uint32_t kReceived = 41;
constexpr uint32_t kError = 42;
constexpr uint32_t kDividedOut = 43;
constexpr uint32_t kIgnored = 91;

class TriggerTaskTest : public RunningQueueTest {
protected:
    void SetUp() override
    {
        RunningQueueTest::SetUp();
        camTask.waiting = true;
        camTask.triggerMode = 1;
        SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
        TriggerTask::m_instance_ptr = new TriggerTask();
        ASSERT_TRUE(TriggerTask::m_instance_ptr->Initialize(startup));
        ASSERT_EQ(semTake(startup, WAIT_FOREVER), OK);
        semDelete(startup);
        CpApex::Instance()->setInterrupt(CpApex::INT_TRIGGER, true);
        CpApex::Instance()->setInterrupt(CpApex::INT_TRIGGER_RELEASE, true);
    }
    void TearDown() override
    {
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
    // Waits until the width timing of the last edge has ended.
    void waitForWidthIdle()
    {
        ASSERT_TRUE(eventually([&] {
            camTask.takeStateMutex();
            const bool idle = trigger().get_width_state() == TriggerTask::WIDTH_IDLE;
            camTask.giveStateMutex();
            return idle && (test::device().interruptMask() & (1u << 3)) != 0;
        }));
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
    edge(5000);
    waitForWidthIdle();
    ktest::settle();
    EXPECT_TRUE(outcomes().empty());

    edge(60000);
    waitForOutcomes(1);
    EXPECT_EQ(outcomes(), std::vector<uint32_t>{kReceived});
    // Captured once the width (stored as 19 ms) had passed, a timer running up to 1 ms early.
    EXPECT_GE(ms(camTask.capturedAt - camTask.triggerTimestamp), 18);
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

TEST_F(TriggerTaskTest, AFlushDuringTheDelayReportsATriggerError)
{
    trigger().set_trigger_delay(100);
    GlobISR::Instance()->set_ready_for_trigger(true);
    edge(500);
    ASSERT_TRUE(eventually([&] { return !GlobISR::Instance()->get_ready_for_trigger(); }));
    camTask.waiting = false;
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

}  // namespace lmsx::trigger_task_test
