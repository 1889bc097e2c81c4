// The FPGA's interrupt controller: latched sources, raw pending bits, the
// clear register, and the level of line 19 as the dispatcher sees it.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "SensorHwTestSupport.h"

namespace sensorhw::test {
namespace {

using InterruptControllerTest = DeviceTest;

TEST_F(InterruptControllerTest, PendingBitsShowWhetherOrNotMasked)
{
    device().raiseInterrupt(0);
    device().raiseInterrupt(20);
    EXPECT_EQ(readReg(fpga::kInterruptStatus), (1u << 0) | (1u << 20));
    EXPECT_EQ(readReg(fpga::kInterruptMask), 0u);
}

TEST_F(InterruptControllerTest, ClearAcknowledgesOnlyItsBitsAndHoldsThemWhileSet)
{
    device().raiseInterrupt(2);
    device().raiseInterrupt(3);
    writeReg(fpga::kInterruptClear, 1u << 2);
    EXPECT_EQ(readReg(fpga::kInterruptStatus), 1u << 3);
    // While its clear bit is held at 1 the source does not latch.
    device().raiseInterrupt(2);
    EXPECT_EQ(readReg(fpga::kInterruptStatus), 1u << 3);
    writeReg(fpga::kInterruptClear, 0);
    device().raiseInterrupt(2);
    EXPECT_EQ(readReg(fpga::kInterruptStatus), (1u << 2) | (1u << 3));
}

TEST_F(InterruptControllerTest, SourcesOutsideTheRegisterAreIgnored)
{
    device().raiseInterrupt(-1);
    device().raiseInterrupt(32);
    EXPECT_EQ(readReg(fpga::kInterruptStatus), 0u);
}

// A handler like the firmware's: masks the first enabled pending source it
// finds, in bit order, and records it.
struct MaskingHandler {
    std::atomic<int> runs{0};
    std::mutex mutex;
    std::vector<int> handled;

    void operator()()
    {
        ++runs;
        const uint32_t active = readReg(fpga::kInterruptStatus) & readReg(fpga::kInterruptMask);
        for (int source = 0; source < 32; ++source) {
            if (active & (1u << source)) {
                std::lock_guard<std::mutex> lock(mutex);
                handled.push_back(source);
                writeReg(fpga::kInterruptMask, device().interruptMask() & ~(1u << source));
                return;
            }
        }
    }
    std::vector<int> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handled;
    }
};

TEST_F(InterruptControllerTest, LineFiresAgainWhileAnEnabledSourcePends)
{
    MaskingHandler handler;
    LineHandler::instance().install([&] { handler(); });
    device().raiseInterrupt(0);
    device().raiseInterrupt(2);
    device().raiseInterrupt(20);
    // Nothing runs while every source is masked.
    std::this_thread::sleep_for(kGrace);
    EXPECT_EQ(handler.runs.load(), 0);

    writeReg(fpga::kInterruptMask, (1u << 0) | (1u << 2));
    ASSERT_TRUE(eventually([&] { return handler.seen().size() == 2; }));
    EXPECT_EQ(handler.seen(), (std::vector<int>{0, 2}));
    std::this_thread::sleep_for(kGrace);
    EXPECT_EQ(handler.runs.load(), 2);

    // A source masked while it pends fires once it is unmasked.
    writeReg(fpga::kInterruptMask, 1u << 20);
    ASSERT_TRUE(eventually([&] { return handler.seen().size() == 3; }));
    EXPECT_EQ(handler.seen().back(), 20);
}

TEST_F(InterruptControllerTest, ResetLowersTheLineAndForgetsEverything)
{
    std::atomic<int> runs{0};
    // A handler that acknowledges nothing: the line stays raised until the reset.
    LineHandler::instance().install([&] { ++runs; });
    writeReg(fpga::kInterruptMask, 1u << 4);
    device().raiseInterrupt(4);
    ASSERT_TRUE(eventually([&] { return runs.load() > 3; }));
    LineHandler::instance().install(nullptr);
    device().reset();
    EXPECT_EQ(readReg(fpga::kInterruptStatus), 0u);
    EXPECT_EQ(device().interruptMask(), 0u);
    int before = runs.load();
    std::this_thread::sleep_for(kGrace);
    EXPECT_EQ(runs.load(), before);
}

}  // namespace
}  // namespace sensorhw::test
