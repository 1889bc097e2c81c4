// The FPGA interrupt handler on the simulated interrupt line: one source per
// run in the fixed order while the level-triggered line stays raised, each
// handled source masked, an ignored remote-teach press, the report of an
// interrupt with nothing pending, and the reports of connections refused.
#include <gtest/gtest.h>

#include <memory>

#include "RefusedInterruptCalls.h"
#include "TimerQueueTestSupport.h"
#include "acquisition/GlobISR.h"
#include "hal/tests/HalTestSupport.h"
#include "runtime/portstead/SystemTimer.h"
#include "vxworks/console.h"
#include "vxworks/intLib.h"

namespace lmsx::glob_isr_test {

using ktest::eventually;
using test::device;
using test::timer_queue_support::Journal;
using test::timer_queue_support::RecorderTask;

constexpr int kSources[] = {0, 1, 2, 3, 4, 6, 17, 18, 19, 20};

uint32_t allSources()
{
    uint32_t mask = 0;
    for (int source : kSources) {
        mask |= 1u << source;
    }
    return mask;
}

class GlobISRTest : public test::HalTest {
protected:
    void SetUp() override
    {
        HalTest::SetUp();
        isr = GlobISR::Instance();
        isr->set_ready_for_trigger(true);
        ASSERT_EQ(intConnect(GlobISR::kFpgaLine, &GlobISR::lmsxISR, reinterpret_cast<intptr_t>(isr)), OK);
        ASSERT_EQ(intEnable(GlobISR::kFpgaLine), OK);
    }
    void TearDown() override
    {
        intDisable(GlobISR::kFpgaLine);
        isr->set_ready_for_trigger(false);
        HalTest::TearDown();
    }

    // The source's pending and mask bits as a finished handler leaves them:
    // the dispatcher runs the handler under the lock intLock takes, so a
    // handler that has cleared the press but not yet enabled it again is never
    // seen.
    struct SourceBits {
        bool pending;
        bool enabled;  // its bit set in the mask register
    };
    static SourceBits sourceBitsBetweenHandlers(int source)
    {
        const int key = intLock();
        const SourceBits bits{(device().interruptPending() & (1u << source)) != 0,
                              (device().interruptMask() & (1u << source)) != 0};
        intUnlock(key);
        return bits;
    }

    GlobISR* isr = nullptr;
    Journal journal;
    RecorderTask trigger{TASK_TRIGGERTASK, {}, &journal};
    RecorderTask camTask{TASK_CAMTASK, {}, &journal};
    RecorderTask inspMgr{TASK_INSPMGR, {}, &journal};
};

TEST_F(GlobISRTest, SeveralPendingSourcesAreHandledOnePerRunInTheFixedOrder)
{
    // Latched while masked, then all enabled at once.
    for (int source : kSources) {
        device().raiseInterrupt(source);
    }
    const uint32_t before = SystemTimer::mInstance_->getTimeStamp();
    apex->setInterruptMask(allSources());
    const std::vector<uint32_t> expected{1169, 1170, 87, 1214, 1219, 1215, 1216, 1217, 1150, 1221};
    ASSERT_TRUE(eventually([&] { return journal.ids().size() >= expected.size(); }));
    ktest::settle();
    EXPECT_EQ(journal.ids(), expected);
    // Each handled source stays masked until its task re-arms it.
    EXPECT_EQ(device().interruptMask(), 0u);
    EXPECT_GE(static_cast<int32_t>(isr->get_last_edge_timestamp() - before), 0);
}

TEST_F(GlobISRTest, ARemoteTeachPressWhileNotWaitingIsAcknowledgedAndIgnored)
{
    isr->set_ready_for_trigger(false);
    apex->setInterruptMask(1u << 6);
    device().raiseInterrupt(6);
    ASSERT_TRUE(eventually([] { return !sourceBitsBetweenHandlers(6).pending; }));
    EXPECT_TRUE(sourceBitsBetweenHandlers(6).enabled) << "the ignored press left its source disabled";
    EXPECT_TRUE(journal.ids().empty());
}

TEST_F(GlobISRTest, AnInterruptWithNothingPendingMasksEverySourceAndIsReported)
{
    apex->setInterruptMask(1u << 0);
    GlobISR::lmsxISR(reinterpret_cast<intptr_t>(isr));
    EXPECT_EQ(journal.ids(), std::vector<uint32_t>{1139});
    EXPECT_EQ(device().interruptMask(), 0u);
}

// Each connection the kernel refuses is reported on the console, and the
// connections after it are still made: start-up goes on.
TEST_F(GlobISRTest, ConnectionsTheKernelRefusesAreReportedAndTheRestAreMade)
{
    const struct {
        InterruptRefusals refused;
        const char* printed;
    } cases[] = {
        {{.connect = true}, "Error Connecting INT\n"},
        {{.enable = true}, "Error Enabling INT\n"},
        {{.clock = true}, "Error Connecting Timer INT\n"},
        {{.connect = true, .enable = true, .clock = true},
         "Error Connecting INT\nError Enabling INT\nError Connecting Timer INT\n"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        ConsoleCapture console;
        {
            RefusedInterruptCalls refusals(c.refused);
            isr->connectInts();
        }
        // The kernel clock goes back to announcing its own ticks.
        vxk::clockResetForTest();
        EXPECT_EQ(console.text(), c.printed);
    }
}

}  // namespace lmsx::glob_isr_test
