// The interrupt handler's idle registrations of the oldest FPGA's engines:
// each engine's idle source reaches the task registered for it with the
// message registered, and is masked until that task enables it again.
#include <gtest/gtest.h>

#include <ostream>

#include "acquisition/GlobISR.h"
#include "acquisition/tests/TimerQueueTestSupport.h"
#include "hal/tests/HalTestSupport.h"
#include "vxworks/intLib.h"

namespace lmsx::globisr_idle_test {

using ktest::eventually;
using test::device;
using test::timer_queue_support::RecorderTask;

using Registration = void (*)(GlobISR*, TASK_ID, uint16_t);

// Drives the interrupt handler with four idle sources in turn and watches which recorder task gets
// a message. Each row of the case table pairs a registering call with the source it covers, and
// both tests run once for each row. A test raises its source on the simulated device, waits for
// the handler's effect, then checks the recorders' ids and the device's interrupt mask. The
// handler is a singleton shared by the tests, so its registrations have to be replaced after each
// one.
struct IdleCase {
    const char* name;
    Registration registration;
    int source;
};

void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

// A lambda without captures converts to the plain function pointer that Registration names, so the
// rows need no wrapper object.
const IdleCase kIdleCases[] = {
    {"RectGen", [](GlobISR* isr, TASK_ID task, uint16_t id) { isr->registerRectGenIdleMsg(task, id); },
     CpApex::INT_RECT_GEN_IDLE},
    {"VDOQ", [](GlobISR* isr, TASK_ID task, uint16_t id) { isr->registerVDOQIdleMsg(task, id); }, CpApex::INT_VDOQ_IDLE},
    {"Video", [](GlobISR* isr, TASK_ID task, uint16_t id) { isr->registerVideoIdleMsg(task, id); },
     CpApex::INT_VIDEO_IDLE},
    {"WriteQ", [](GlobISR* isr, TASK_ID task, uint16_t id) { isr->registerWriteQIdleMsg(task, id); },
     CpApex::INT_WRITEQ_IDLE},
};

class GlobISRIdleTest : public test::HalTest, public testing::WithParamInterface<IdleCase> {
protected:
    void SetUp() override
    {
        HalTest::SetUp();
        isr = GlobISR::Instance();
        // The handler is connected before the line is enabled, so no interrupt can arrive on a
        // line without it.
        ASSERT_EQ(intConnect(GlobISR::kFpgaLine, &GlobISR::lmsxISR, reinterpret_cast<intptr_t>(isr)), OK);
        ASSERT_EQ(intEnable(GlobISR::kFpgaLine), OK);
    }
    void TearDown() override
    {
        // The line goes off first, so the handler does not run while its registrations are being
        // replaced.
        intDisable(GlobISR::kFpgaLine);
        // Registrations outlive the test in the handler's singleton.
        for (const IdleCase& c : kIdleCases) {
            c.registration(isr, static_cast<TASK_ID>(-1), 0);
        }
        HalTest::TearDown();
    }

    // Every idle source enabled, only `source` raised.
    void raise(int source)
    {
        uint32_t mask = 0;
        for (const IdleCase& c : kIdleCases) {
            mask |= 1u << c.source;
        }
        // With all four sources enabled, a handler that masks just the raised one leaves three
        // bits set, which the second test relies on.
        apex->setInterruptMask(mask);
        device().raiseInterrupt(source);
    }
    static bool masked(int source)
    {
        // The mask is read with interrupts locked out, and the key restores the previous lock
        // state.
        const int key = intLock();
        const bool off = (device().interruptMask() & (1u << source)) == 0;
        intUnlock(key);
        return off;
    }

    GlobISR* isr = nullptr;
    RecorderTask idleCalc{TASK_IDLECALC};
    RecorderTask camTask{TASK_CAMTASK};
};

TEST_P(GlobISRIdleTest, TheEnginesIdlePostsTheRegisteredMessageToTheRegisteredTask)
{
    const IdleCase& c = GetParam();
    // A later registration replaces the first.
    c.registration(isr, TASK_CAMTASK, 4001);
    c.registration(isr, TASK_IDLECALC, 4002);
    raise(c.source);
    ASSERT_TRUE(eventually([&] { return !idleCalc.ids().empty(); }));
    // Settling after the first arrival gives a second or misdirected message time to show before
    // the ids are compared.
    ktest::settle();
    EXPECT_EQ(idleCalc.ids(), std::vector<uint32_t>{4002});
    EXPECT_TRUE(camTask.ids().empty()) << "posted to the first registration, or reported as unexpected";
    EXPECT_TRUE(masked(c.source));
}

TEST_P(GlobISRIdleTest, AnUnregisteredEnginesIdleIsMaskedWithoutAReport)
{
    const IdleCase& c = GetParam();
    raise(c.source);
    ASSERT_TRUE(eventually([&] { return masked(c.source); }));
    ktest::settle();
    // Neither posted anywhere nor taken for an interrupt with nothing pending (1139).
    EXPECT_TRUE(camTask.ids().empty());
    EXPECT_TRUE(idleCalc.ids().empty());
    EXPECT_NE(device().interruptMask(), 0u) << "every source masked, as for nothing pending";
}

INSTANTIATE_TEST_SUITE_P(Engines, GlobISRIdleTest, testing::ValuesIn(kIdleCases),
                         [](const testing::TestParamInfo<IdleCase>& info) { return std::string(info.param.name); });

}  // namespace lmsx::globisr_idle_test
