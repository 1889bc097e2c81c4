// The simulated FPGA behind its registers, the board's GPIO, UART and DMA
// behind the on-chip registers and DCRs, and the bus memories.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "SensorHwTestSupport.h"

namespace sensorhw::test {
namespace {

using SensorDeviceTest = DeviceTest;

constexpr uint32_t kI2cDone = 1u << 16;

// One I2C command word and whether it reported done.
bool i2c(uint32_t word)
{
    writeReg(fpga::kI2cControl, 1);  // acknowledge the previous step
    writeReg(fpga::kI2cControl, word);
    return (readReg(fpga::kInterruptStatus) & kI2cDone) != 0;
}

TEST_F(SensorDeviceTest, I2cDevicesReadBackWhatWasWritten)
{
    // 16-bit register 0x35 of the device at 0x48: address, register, high byte, low byte with stop.
    EXPECT_TRUE(i2c(0x48u << 9 | 0x90));
    EXPECT_TRUE(i2c(0x35u << 8 | 0x10));
    EXPECT_TRUE(i2c(0xABu << 8 | 0x10));
    EXPECT_TRUE(i2c(0xCDu << 8 | 0x50));
    EXPECT_EQ(device().i2cPeek(0x48, 0x35), 0xABCD);

    // Read it back: address, register, repeated start for reading, two bytes.
    i2c(0x48u << 9 | 0x90);
    i2c(0x35u << 8 | 0x10);
    i2c(0x48u << 9 | 0x190);
    i2c(0x20);
    EXPECT_EQ(readReg(fpga::kI2cData), 0xABu << 8);
    i2c(0x68);
    EXPECT_EQ(readReg(fpga::kI2cData), 0xCDu << 8);

    // The 8-bit device at 0x44 keeps one byte.
    i2c(0x44u << 9 | 0x90);
    i2c(0x07u << 8 | 0x10);
    i2c(0x1234u << 8 | 0x50);
    EXPECT_EQ(device().i2cPeek(0x44, 0x07), 0x34);
}

TEST_F(SensorDeviceTest, I2cAcknowledgeClearsDoneAndMissingDevicesReadHigh)
{
    EXPECT_TRUE(i2c(0x50u << 9 | 0x90));
    writeReg(fpga::kI2cControl, 1);
    EXPECT_EQ(readReg(fpga::kInterruptStatus) & kI2cDone, 0u);
    i2c(0x00u << 8 | 0x10);
    i2c(0x50u << 9 | 0x190);
    i2c(0x68);
    EXPECT_EQ(readReg(fpga::kI2cData), 0xFFu << 8);

    device().setI2cResponsive(false);
    EXPECT_FALSE(i2c(0x48u << 9 | 0x90));
}

TEST_F(SensorDeviceTest, CaptureCodeRaisesCapturedThenImagerIdle)
{
    std::atomic<int> requests{0};
    CaptureRequest seen{};
    // The capture lasts until the test has looked at it, however busy the machine.
    std::promise<void> finish;
    const std::shared_future<void> finished = finish.get_future().share();
    device().setCaptureHandler([&](const CaptureRequest& request) -> std::optional<uint32_t> {
        seen = request;
        ++requests;
        finished.wait();
        return 2000;
    });
    writeReg(fpga::kFpgaImagePointer, 0x1000);
    writeReg(fpga::kControl1, 5 | 0x20);
    writeReg(fpga::kControl1, 0);
    EXPECT_EQ(readReg(fpga::kStatus1) & 1u, 1u) << "busy while capturing";
    // A second command while busy starts nothing.
    writeReg(fpga::kControl1, 5);
    writeReg(fpga::kControl1, 0);
    finish.set_value();
    ASSERT_TRUE(eventually([] { return (readReg(fpga::kInterruptStatus) & 0x100001u) == 0x100001u; }));
    EXPECT_EQ(readReg(fpga::kStatus1) & 1u, 0u);
    EXPECT_EQ(requests.load(), 1);
    EXPECT_EQ(seen.code, 5u);
    EXPECT_TRUE(seen.decimate);
    EXPECT_EQ(seen.imagePointer, 0x1000u);
}

// Every thread of this process on one processor, or back on the ones it had.
void pinProcess(const cpu_set_t& cpus)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        sched_setaffinity(std::stoi(task.path().filename().string()), sizeof cpus, &cpus);
    }
}

TEST_F(SensorDeviceTest, ARealTimeTaskPollingTheStatusDoesNotHoldUpTheCapture)
{
    // The firmware spins on the interrupt status in a real-time task while a
    // capture runs on the device's ordinary thread; on one busy processor the
    // capture must still end in about its own time.
    device().setCaptureHandler([](const CaptureRequest&) { return std::optional<uint32_t>(2000); });
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    pinProcess(one);

    std::atomic<bool> refused{false};
    std::chrono::steady_clock::duration took{};
    std::thread poller([&] {
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO);
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) != 0) {
            refused = true;
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        writeReg(fpga::kControl1, 5);
        writeReg(fpga::kControl1, 0);
        while ((readReg(fpga::kInterruptStatus) & 1u) == 0 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        }
        took = std::chrono::steady_clock::now() - start;
    });
    poller.join();
    pinProcess(before);
    if (refused) {
        GTEST_SKIP() << "no real-time scheduling here";
    }
    // Starved, the capture waited for the kernel's real-time throttling: a second or more.
    EXPECT_LT(took, std::chrono::milliseconds(500));
}

TEST_F(SensorDeviceTest, TimeScaleShortensCapturesUntilTheDeviceIsReset)
{
    const auto fiveSeconds = [](const CaptureRequest&) { return std::optional<uint32_t>(5000000); };
    const auto captured = [] { return (readReg(fpga::kInterruptStatus) & 1u) != 0; };
    device().setCaptureHandler(fiveSeconds);
    device().setTimeScale(0.001);
    const auto start = std::chrono::steady_clock::now();
    writeReg(fpga::kControl1, 5);
    writeReg(fpga::kControl1, 0);
    ASSERT_TRUE(eventually(captured));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    device().reset();
    device().setCaptureHandler(fiveSeconds);
    writeReg(fpga::kControl1, 5);
    writeReg(fpga::kControl1, 0);
    ktest::settle();
    EXPECT_FALSE(captured()) << "real time again after reset";
    EXPECT_EQ(readReg(fpga::kStatus1) & 1u, 1u);
}

TEST_F(SensorDeviceTest, FpgaResetDropsPendingStateAndOutputs)
{
    writeReg(fpga::kDiscreteIoControl, 1u << 1);
    writeReg(fpga::kInterruptMask, 0xFF);
    writeReg(fpga::kImageProcessingInFifo, 7);
    device().raiseInterrupt(1);
    device().setCaptureHandler([](const CaptureRequest&) { return std::optional<uint32_t>(); });
    writeReg(fpga::kControl1, 5);
    writeReg(fpga::kControl1, 0x80000000);
    EXPECT_EQ(readReg(fpga::kInterruptStatus), 0u);
    EXPECT_EQ(device().interruptMask(), 0u);
    EXPECT_EQ(readReg(fpga::kStatus1) & (1u | 1u << 15), 0u) << "capture and FIFO idle";
    EXPECT_EQ(device().outputs().value, 0u);
    EXPECT_TRUE(device().fifoWords().empty());
}

TEST_F(SensorDeviceTest, StatusReportsFifoImagerAndSerialBusy)
{
    device().setImagerId(5);
    device().setImagerSerialBusy(true);
    for (uint32_t i = 0; i < SensorDevice::kFifoCapacity / 2; ++i) {
        writeReg(fpga::kImageProcessingInFifo, i);
    }
    EXPECT_EQ(readReg(fpga::kStatus1), 5u << 16 | 1u << 19 | 1u << 15 | 1u << 10);
    writeReg(fpga::kImageProcessingControl, 0x20);
    EXPECT_EQ(readReg(fpga::kStatus1), 5u << 16 | 1u << 19);
}

TEST_F(SensorDeviceTest, WindowsOutsideTheRegistersAreMemory)
{
    auto* window = static_cast<uint32_t*>(static_cast<void*>(device().memory().host(kFpgaRegisterBase + 0x8000, 16)));
    ASSERT_NE(window, nullptr);
    window[1] = 0x12345678;
    EXPECT_EQ(device().readRegister(kFpgaRegisterBase + 0x8004), 0x12345678u);
    EXPECT_EQ(device().memory().host(kFpgaRegisterBase + kFpgaRegisterSize - 2, 4), nullptr);
}

TEST_F(SensorDeviceTest, BusAddressesTranslateBothWays)
{
    void* buffer = device().memory().allocate(100);
    ASSERT_NE(buffer, nullptr);
    const uint32_t bus = device().memory().busAddress(buffer);
    EXPECT_GE(bus, kCpuArenaBase);
    EXPECT_LT(bus, kCpuArenaEnd);
    EXPECT_EQ(bus & 31u, 0u);
    EXPECT_EQ(bus & 0x03FFFFFCu, bus) << "26-bit, as the FPGA takes processor addresses";
    EXPECT_EQ(device().memory().host(bus, 100), buffer);
    EXPECT_EQ(device().memory().host(kFpgaSdramBase + kFpgaSdramSize - 4, 8), nullptr);
    EXPECT_NE(device().memory().host(kFpgaSramBase, kFpgaSramSize), nullptr);
    int local = 0;
    EXPECT_EQ(device().memory().busAddress(&local), 0u);
    EXPECT_TRUE(device().memory().release(buffer));
    EXPECT_FALSE(device().memory().release(&local));
}

// A copy to where a register points holds the device lock from its read of
// the register to the end of the copy. A reader that took the lock between
// the two (here one that moves the register to a second buffer and keeps the
// frame in the first, as the facade does with the buffer it shows) would keep
// a frame that the copy then overwrites behind it: no reader gets in, and one
// that comes after the copy keeps the new frame whole.
TEST_F(SensorDeviceTest, ACopyToARegistersAddressHoldsTheLockFromTheReadToTheEnd)
{
    constexpr size_t kFrame = 640 * 480;
    auto* shown = static_cast<uint8_t*>(device().memory().allocate(kFrame));
    auto* next = static_cast<uint8_t*>(device().memory().allocate(kFrame));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(next, nullptr);
    std::fill(shown, shown + kFrame, uint8_t{0x11});
    writeReg(fpga::kCpuPointer, device().memory().busAddress(shown));
    const std::vector<uint8_t> frame(kFrame, 0x22);
    std::vector<uint8_t> kept;
    const auto keepShown = [&] {
        writeReg(fpga::kCpuPointer, device().memory().busAddress(next));
        kept.assign(shown, shown + kFrame);
    };
    bool gotIn = false;
    device().setCopyObserver([&] { std::thread([&] { gotIn = device().tryWithLock(keepShown); }).join(); });
    EXPECT_TRUE(device().copyToAddressIn(fpga::kCpuPointer, frame.data(), kFrame));
    device().setCopyObserver(nullptr);
    EXPECT_FALSE(gotIn) << "a reader took the device lock between the copy's read of the register and its copy";
    if (!gotIn) {
        keepShown();
    }
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), shown)) << "the copy overwrote the frame a reader kept";
    EXPECT_TRUE(kept == frame) << "the reader kept another frame than the one copied";
    EXPECT_TRUE(device().memory().release(shown));
    EXPECT_TRUE(device().memory().release(next));
}

TEST_F(SensorDeviceTest, DmaCopiesAndFeedsTheFifo)
{
    auto* source = static_cast<uint32_t*>(device().memory().allocate(64));
    ASSERT_NE(source, nullptr);
    for (uint32_t i = 0; i < 16; ++i) {
        source[i] = 0x100 + i;
    }
    const uint32_t bus = device().memory().busAddress(source);
    // Channel 1: 8 units of 8 bytes into SDRAM, both addresses incremented.
    device().writeDcr(dcr::kDma0Cr0 + 8 + dcr::kDmaDestination, kFpgaSdramBase + 0x100);
    device().writeDcr(dcr::kDma0Cr0 + 8 + dcr::kDmaSource, bus);
    device().writeDcr(dcr::kDma0Cr0 + 8 + dcr::kDmaCount, 8);
    device().writeDcr(dcr::kDma0Cr0 + 8, 0x8FC003C0);
    EXPECT_EQ(std::memcmp(device().memory().host(kFpgaSdramBase + 0x100, 64), source, 64), 0);
    EXPECT_EQ(device().readDcr(dcr::kDma0Cr0 + 8), 0x0FC003C0u) << "enable bit cleared";
    EXPECT_EQ(device().readDcr(dcr::kDmaSr), 0x80000000u >> 1);
    device().writeDcr(dcr::kDmaSr, 0x88888880u >> 1);
    EXPECT_EQ(device().readDcr(dcr::kDmaSr), 0u);

    // Channel 0: 3 words into the FIFO register, destination fixed.
    device().writeDcr(dcr::kDma0Cr0 + dcr::kDmaDestination, kFpgaRegisterBase + fpga::kImageProcessingInFifo);
    device().writeDcr(dcr::kDma0Cr0 + dcr::kDmaSource, bus);
    device().writeDcr(dcr::kDma0Cr0 + dcr::kDmaCount, 3);
    device().writeDcr(dcr::kDma0Cr0, 0x89C003C0);
    EXPECT_EQ(device().fifoWords(), (std::vector<uint32_t>{0x100, 0x101, 0x102}));

    // Outside the memories: the channel's error bit, never its restart bit.
    device().writeDcr(dcr::kDma0Cr0 + 16 + dcr::kDmaSource, 0xF0000000);
    device().writeDcr(dcr::kDma0Cr0 + 16 + dcr::kDmaCount, 1);
    device().writeDcr(dcr::kDma0Cr0 + 16, 0x8FC003C0);
    EXPECT_EQ(device().readDcr(dcr::kDmaSr) & (0x00800000u >> 2 | 0x08000000u >> 2), 0x00800000u >> 2);
}

TEST_F(SensorDeviceTest, StalledDmaKeepsChannelsBusyUntilReleased)
{
    device().setDmaStalled(true);
    device().writeDcr(dcr::kDma0Cr0 + 24, 0x8FC003C0);
    EXPECT_EQ(device().readDcr(dcr::kDmaSr) & 0xF00u, 0x800u >> 3);
    device().setDmaStalled(false);
    EXPECT_EQ(device().readDcr(dcr::kDmaSr) & 0xF00u, 0u);
    EXPECT_EQ(device().dmaTransfers().size(), 1u);
}

// Clocks bytes into the configuration port as the firmware does.
void clockIn(const std::vector<uint8_t>& bytes)
{
    device().writeOnChip(kGpio0Or, 0);
    device().writeOnChip(kGpio0Or, BoardGpio::kNConfig);
    for (uint8_t byte : bytes) {
        for (int bit = 0; bit < 8; ++bit) {
            const uint32_t data = (byte >> bit) & 1 ? BoardGpio::kData0 : 0;
            device().writeOnChip(kGpio0Or, BoardGpio::kNConfig | data);
            device().writeOnChip(kGpio0Or, BoardGpio::kNConfig | data | BoardGpio::kDclk);
        }
    }
    device().writeOnChip(kGpio0Or, BoardGpio::kNConfig);
}

TEST_F(SensorDeviceTest, ConfigurationPortTakesBytesLeastSignificantBitFirst)
{
    constexpr uint32_t kDoneLines = BoardGpio::kInitDone | BoardGpio::kConfDone | BoardGpio::kNStatus;
    EXPECT_EQ(device().readOnChip(kGpio0Ir), 0u) << "unconfigured at power-on";
    clockIn({0x01, 0x80, 0x5A});
    EXPECT_EQ(device().fpgaConfigurationBytes(), (std::vector<uint8_t>{0x01, 0x80, 0x5A}));
    EXPECT_EQ(device().readOnChip(kGpio0Ir), kDoneLines) << "the engine is idle";

    device().setFpgaConfigurationRejected(true);
    clockIn({0x01});
    EXPECT_EQ(device().readOnChip(kGpio0Ir), BoardGpio::kNStatus);
    // nCONFIG low starts again.
    device().writeOnChip(kGpio0Or, 0);
    EXPECT_TRUE(device().fpgaConfigurationBytes().empty());
    EXPECT_FALSE(device().fpgaConfigured());
}

// The "FPGA running" lines are high from an engine operation's start to its
// end: a sampling run ends with its marked line, a stalled one never, and an
// FPGA reset ends whatever runs.
TEST_F(SensorDeviceTest, FpgaRunningLinesFollowTheEngine)
{
    constexpr uint32_t kRunning = BoardGpio::kFpgaRunning | BoardGpio::kKestrelFpgaRunning;
    const auto running = [] { return device().readOnChip(kGpio0Ir) & kRunning; };
    constexpr uint32_t kSampleLines = 0x45;  // rotated sampling, fed through the FIFO
    writeReg(fpga::kImageProcessingControl, kSampleLines);
    EXPECT_EQ(running(), 0u) << "an unconfigured FPGA runs nothing";
    clockIn({0x5A});
    writeReg(fpga::kImageProcessingControl, kSampleLines);
    EXPECT_EQ(running(), kRunning);
    writeReg(fpga::kImageProcessingInFifo, 0x80000000u);
    EXPECT_EQ(running(), kRunning) << "half a line";
    writeReg(fpga::kImageProcessingInFifo, 0);
    EXPECT_EQ(running(), 0u) << "the marked line ends the run";

    device().setEngineStalled(true);
    writeReg(fpga::kImageProcessingControl, 0x42);
    EXPECT_EQ(running(), kRunning);
    writeReg(fpga::kControl1, 0x80000000u);
    EXPECT_EQ(running(), 0u) << "reset";
}

TEST_F(SensorDeviceTest, UartLineStatusReadsIdleAndStrobeIsObserved)
{
    EXPECT_EQ(device().readOnChip(0xEF600405), 0x60u);
    EXPECT_EQ(device().readOnChip(0xEF600305), 0x60u);
    device().setUartStuck(true);
    EXPECT_EQ(device().readOnChip(0xEF600405), 0u);

    EXPECT_FALSE(device().strobe().changedAt.has_value());
    const uint64_t before = SensorDevice::timeBase();
    device().writeOnChip(kGpio0Or, BoardGpio::kStrobe);
    const ObservedState strobe = device().strobe();
    EXPECT_EQ(strobe.value, 1u);
    ASSERT_TRUE(strobe.changedAt.has_value());
    EXPECT_GE(*strobe.changedAt, before);
    // Other lines leave the strobe's time alone.
    device().writeOnChip(kGpio0Or, BoardGpio::kStrobe | BoardGpio::kNConfig);
    EXPECT_EQ(device().strobe().changedAt, strobe.changedAt);
}

}  // namespace
}  // namespace sensorhw::test
