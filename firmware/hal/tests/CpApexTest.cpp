// The FPGA controller driver: control bits, resets, captures, imager
// registers, I2C, NTSC output and delays; every hardware wait is bounded
// and none holds the driver mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "HalTestSupport.h"
#include "storage/tests/FakeTimeBase.h"
#include "vxworks/console.h"

namespace lmsx::test {
namespace {

namespace fpga = sensorhw::fpga;

using CpApexTest = HalTest;

TEST_F(CpApexTest, ConstructionLeavesOutputsOffAndTheErrorLedDark)
{
    EXPECT_EQ(hw(fpga::kImagerControl), 0x10u);
    EXPECT_EQ(hw(0x124), 0x100u);
    EXPECT_EQ(hw(0x128), 0xFFu);
    // Outputs off; the active-low error LED's bit set, so it is dark.
    EXPECT_EQ(hw(fpga::kDiscreteIoControl), 1u << 5);
    EXPECT_EQ(apex->GetOutputPinState(), 0);
    unsigned char leds = 0xFF;
    apex->getLedMask(leds);
    EXPECT_EQ(leds, 0);
}

TEST_F(CpApexTest, SwitchesSetAndClearTheirControlBits)
{
    const struct {
        void (CpApex::*on)();
        void (CpApex::*off)();
        uint32_t bit;
    } cases[] = {
        {&CpApex::enableNtsc, &CpApex::disableNtsc, 1u << 7},
        {&CpApex::enableNtscHeader1, &CpApex::disableNtscHeader1, 1u << 6},
        {&CpApex::enableNtscHeader2, &CpApex::disableNtscHeader2, 1u << 15},
        {&CpApex::forceToHighSpeedHead, &CpApex::forceToLowSpeedHead, 1u << 11},
        {&CpApex::enableLvdsTest, &CpApex::disableLvdsTest, 1u << 25},
        {&CpApex::enableSmoothPixels, &CpApex::disableSmoothPixels, 1u << 26},
        {&CpApex::enableFilterBadPixels, &CpApex::disableFilterBadPixels, 1u << 27},
        {&CpApex::enableWhiteBalance, &CpApex::disableWhiteBalance, 1u << 28},
    };
    apex->control_1.Write(0x00000100);
    // Through a local pointer: GCC 12's sanitizer misreads a member-function
    // call through a member of the fixture.
    CpApex* driver = apex;
    for (const auto& c : cases) {
        (driver->*c.on)();
        EXPECT_EQ(hw(fpga::kControl1), 0x100u | c.bit) << std::hex << c.bit;
        (driver->*c.off)();
        EXPECT_EQ(hw(fpga::kControl1), 0x100u) << std::hex << c.bit;
    }
    apex->setClkLine(true);
    apex->setDataLine(true);
    EXPECT_EQ(hw(fpga::kControl1), 0x100u | 1u << 12 | 1u << 13);
    apex->setClkLine(false);
    EXPECT_EQ(hw(fpga::kControl1), 0x100u | 1u << 13);
}

TEST_F(CpApexTest, CaptureWithDecimationPulsesItsBitsOnly)
{
    apex->control_1.Write(0x80 | 0x100);
    apex->captureImage(true, CAPTURE_IMAGE);
    EXPECT_EQ(hw(fpga::kControl1), 0x180u);
    ASSERT_TRUE(eventually([] { return (hw(fpga::kInterruptStatus) & 1u) != 0; })) << "the device saw code 5";
}

// Level 1 is decimated during the capture only when the command carries
// bit 5 (0x20) beside the capture code 5.
TEST_F(CpApexTest, CaptureCommandCarriesTheDecimationBitOnlyWhenAsked)
{
    // Shared with the device's hooks, which the device keeps until its reset.
    auto written = std::make_shared<std::vector<uint32_t>>();
    device().setHeadLineObserver([written](uint32_t control1, uint32_t) { written->push_back(control1); });
    auto decimated = std::make_shared<std::atomic<int>>(-1);
    device().setCaptureHandler([decimated](const sensorhw::CaptureRequest& request) -> std::optional<uint32_t> {
        *decimated = request.decimate ? 1 : 0;
        return 10;
    });
    const uint32_t before = hw(fpga::kControl1);
    for (const bool decimate : {true, false}) {
        SCOPED_TRACE(decimate);
        written->clear();
        *decimated = -1;
        apex->captureImage(decimate, CAPTURE_IMAGE);
        EXPECT_EQ(*written, (std::vector<uint32_t>{before | (decimate ? 0x25u : 0x05u), before}));
        ASSERT_TRUE(eventually([decimated] { return decimated->load() >= 0; })) << "no capture started";
        EXPECT_EQ(decimated->load(), decimate ? 1 : 0);
        ASSERT_TRUE(eventually([] { return (hw(fpga::kInterruptStatus) & 1u) != 0; }));
        apex->clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
    }
}

TEST_F(CpApexTest, FakeCaptureRestoresTheMaskAndAcknowledges)
{
    apex->setInterruptMask(0x0F);
    EXPECT_EQ(apex->captureFake(), 0);
    EXPECT_EQ(device().interruptMask(), 0x0Fu);
    EXPECT_EQ(hw(fpga::kInterruptStatus) & ((1u << 0) | (1u << 20)), 0u);
}

// The clock of the tests below: every read of the time base moves it on by gClockStep.
FakeTimeBase* gClock = nullptr;
std::atomic<uint64_t> gClockStep{0};
std::atomic<int> gClockReads{0};

void tickOnRead()
{
    ++gClockReads;
    gClock->advance(gClockStep.load());
}

class SteppedClock {
public:
    explicit SteppedClock(uint64_t start, uint64_t step) : clock_(start)
    {
        gClock = &clock_;
        gClockStep = step;
        gClockReads = 0;
        clock_.onRead(tickOnRead);
    }
    ~SteppedClock() { gClock = nullptr; }

private:
    FakeTimeBase clock_;
};

TEST_F(CpApexTest, FakeCaptureThatNeverEndsTimesOut)
{
    device().setCaptureHandler([](const sensorhw::CaptureRequest&) { return std::optional<uint32_t>(); });
    apex->setInterruptMask(0x0F);
    SteppedClock clock(0, MS);
    ConsoleCapture console;
    EXPECT_EQ(apex->captureFake(), 2);
    EXPECT_NE(console.text().find("CpApex::captureFake() - no image captured within 1000 ms"), std::string::npos);
    EXPECT_EQ(device().interruptMask(), 0x0Fu);
}

// Starts wait, then switches an LED from another task while it waits, then
// lets the wait end with release. True when the LED switched meanwhile.
template <class Wait, class Release>
bool ledSwitchesDuring(CpApex* apex, Wait wait, Release release)
{
    auto waiting = std::async(std::launch::async, wait);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto led = std::async(std::launch::async, [apex] { apex->setLed(true, CpApex::LED_FAIL); });
    // The wait ends only by release(): only a held mutex makes the LED wait this long.
    const bool switched = led.wait_for(ktest::kPatience) == std::future_status::ready;
    release();
    // Released again until the wait ends: on a loaded machine the waiting
    // thread may take its deadline only after the first release.
    for (int tries = 0; tries < 600 && waiting.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
         ++tries) {
        release();
    }
    waiting.wait();
    led.wait();
    return switched;
}

TEST_F(CpApexTest, WaitsLeaveTheDriverMutexFree)
{
    // A frozen time base: the waits end only when the test releases them.
    FakeTimeBase frozen(5000);
    device().setCaptureHandler([](const sensorhw::CaptureRequest&) { return std::optional<uint32_t>(); });
    EXPECT_TRUE(ledSwitchesDuring(
        apex, [this] { EXPECT_EQ(apex->captureFake(), 0); }, [] { device().raiseInterrupt(0); }))
        << "captureFake";

    apex->setImagerType(FILLFACTORY_CMOS_1280_1024_IMAGER);
    device().setImagerSerialBusy(true);
    EXPECT_TRUE(ledSwitchesDuring(
        apex, [this] { EXPECT_EQ(apex->setFillFactoryReg(3, 0x123), 0); },
        [] { device().setImagerSerialBusy(false); }))
        << "setFillFactoryReg";

    EXPECT_TRUE(ledSwitchesDuring(
        apex, [this] { apex->resetFillFactorImager(); }, [&] { frozen.advance(S); }))
        << "resetFillFactorImager";
}

TEST_F(CpApexTest, FillFactoryWriteWaitsForTheSerialRegister)
{
    apex->setImagerType(FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER);
    EXPECT_EQ(apex->setFillFactoryReg(0x5, 0xABC), 0);
    EXPECT_EQ(hw(fpga::kImagerControl), 0x5ABCu);

    device().setImagerSerialBusy(true);
    ConsoleCapture console;
    EXPECT_EQ(apex->setFillFactoryReg(0x6, 0x1), 2);
    EXPECT_NE(console.text().find("did not end"), std::string::npos);

    // Other imagers are left alone.
    apex->setImagerType(SONY_CCD_640_480_IMAGER);
    EXPECT_EQ(apex->setFillFactoryReg(0x7, 0x1), 0);
    EXPECT_EQ(hw(fpga::kImagerControl), 0x6001u);
}

TEST_F(CpApexTest, ParallelImagerRegistersServeTheirImagersOnly)
{
    apex->setImagerType(SONY_CCD_640_480_IMAGER);
    const struct {
        void (CpApex::*set)(unsigned int);
        uint32_t code;
    } cases[] = {
        {&CpApex::setImagerOperation, 0},
        {&CpApex::setImagerControl, 1},
        {&CpApex::setImagerClamp, 2},
        {&CpApex::setImagerGain, 3},
    };
    CpApex* driver = apex;
    for (const auto& c : cases) {
        (driver->*c.set)(0x21);
        EXPECT_EQ(hw(fpga::kImagerControl), 0x210u | c.code);
    }
    apex->setImagerExposure(500);
    EXPECT_EQ(hw(fpga::kImagerExposure), 500u);

    apex->setImagerType(MICRON_CMOS_752_480_IMAGER);
    apex->setImagerGain(0x44);
    apex->setImagerExposure(900);
    EXPECT_EQ(hw(fpga::kImagerControl), 0x213u);
    EXPECT_EQ(hw(fpga::kImagerExposure), 500u);

    tagRECT fov{10, 20, 649, 499};
    apex->setImagerFOV(fov);
    EXPECT_EQ(hw(0x40), 20u);
    EXPECT_EQ(hw(0x44), 499u);
    EXPECT_EQ(hw(0x48), 10u);
    EXPECT_EQ(hw(0x4C), 649u);
}

TEST_F(CpApexTest, ImagerIdComesFromTheStatus)
{
    device().setImagerId(6);
    ImagerIDinFpga id{};
    apex->getImagerID(id);
    EXPECT_EQ(id.id, 6u);
    LMSX_IMAGER_TYPE type = LMSX_INVALID_IMAGER;
    apex->getImagerType(type);
    EXPECT_EQ(type, MICRON_CMOS_752_480_COLOR_IMAGER);
}

TEST_F(CpApexTest, I2cWritesAndReadsBackOneAndTwoByteRegisters)
{
    EXPECT_EQ(apex->I2C_write(0x48, 0x2B, true, 0x1F3), 0);
    EXPECT_EQ(device().i2cPeek(0x48, 0x2B), 0x1F3);
    unsigned int value = 0xDEAD;
    EXPECT_EQ(apex->I2C_read(0x48, 0x2B, true, value), 0);
    EXPECT_EQ(value, 0x1F3u);

    // One byte: only the low byte travels.
    EXPECT_EQ(apex->I2C_write(0x44, 0x10, false, 0x1A5), 0);
    EXPECT_EQ(device().i2cPeek(0x44, 0x10), 0xA5);
    EXPECT_EQ(apex->I2C_read(0x44, 0x10, false, value), 0);
    EXPECT_EQ(value, 0xA5u);
    // The done source stays masked: the driver polls it.
    EXPECT_EQ(device().interruptMask() & (1u << 16), 0u);
}

TEST_F(CpApexTest, I2cWithoutDoneFailsAndZeroesTheValue)
{
    device().setI2cResponsive(false);
    unsigned int value = 77;
    EXPECT_EQ(apex->I2C_read(0x48, 0x00, true, value), 2);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(apex->I2C_write(0x48, 0x00, true, 1), 2);
}

TEST_F(CpApexTest, NtscWindowZoomAndPointer)
{
    tagRECT window{0, 0, 639, 479};
    apex->ldNtscConfig(window);
    EXPECT_EQ(hw(0x164), 320u);
    EXPECT_EQ(hw(0x168), 240u);
    EXPECT_EQ(hw(0x16C), 0u);
    EXPECT_EQ(hw(0x170), 117u);

    apex->zoomNtsc(2);
    EXPECT_EQ(hw(fpga::kControl1), 2u << 9) << "a disabled output stays disabled";
    apex->enableNtsc();
    apex->zoomNtsc(1);
    EXPECT_EQ(hw(fpga::kControl1), 1u << 9 | 1u << 7);

    apex->ldFpgaNtscPtr(0xFFFFFFFF);
    EXPECT_EQ(hw(0x160), 0x01FFFFFEu);
}

TEST_F(CpApexTest, ResetFpgaWritesTheRegistersAgain)
{
    apex->enableOutputPort(1);
    apex->enableNtsc();
    apex->setInterruptMask(0x14);
    apex->resetFpga();
    EXPECT_EQ(hw(fpga::kControl1), 0u);
    EXPECT_EQ(hw(fpga::kImagerControl), 0x10u);
    EXPECT_EQ(device().interruptMask(), 0x14u);
    EXPECT_EQ(device().outputs().value, 1u << 1) << "the outputs the reset dropped are back";
}

TEST_F(CpApexTest, PrepareForRebootMasksResetsAndDarkensOutputs)
{
    apex->enableOutputPort(0);
    apex->setLed(true, CpApex::LED_PASS);
    apex->setInterruptMask(0xFF);
    apex->prepareForReboot();
    EXPECT_EQ(device().interruptMask(), 0u);
    EXPECT_EQ(hw(fpga::kControl1), 0u);
    EXPECT_EQ(device().outputs().value, 0u);
    EXPECT_EQ(hw(fpga::kDiscreteIoControl), 1u << 5) << "error LED off: its active-low bit set";
}

// The reboot path suspends the other tasks before it prepares the hardware;
// one may have stopped holding the driver mutex, and the reboot must end.
TEST_F(CpApexTest, PrepareForRebootEndsWhileASuspendedTaskHoldsTheDriverMutex)
{
    CpApex* driver = apex;
    EXPECT_TRUE(endsWhileASuspendedTaskHolds(CpApex::m_sync_cpapex, [driver] { driver->prepareForReboot(); }));
    EXPECT_EQ(hw(fpga::kControl1), 0u);
    EXPECT_EQ(hw(fpga::kDiscreteIoControl), 1u << 5) << "error LED off: its active-low bit set";
}

TEST_F(CpApexTest, SleepsCountTheTimeBase)
{
    {
        SteppedClock clock(1000, 0);
        CpApex::sleep_ms(0);
        EXPECT_EQ(gClockReads.load(), 2) << "sleep_ms(0) returns after its second read";
    }
    // 2 ms = 66666 counts at 330 a read, across the low word's wrap: the
    // first read, then 203 more.
    SteppedClock clock((uint64_t{1} << 32) - 1000, 330);
    CpApex::sleep_ms(2);
    EXPECT_EQ(gClockReads.load(), 204);
}

TEST_F(CpApexTest, StatusPrintShowsShadowsAndTheGpio)
{
    apex->control_1.Write(0x80);
    sysOutLong(sensorhw::kGpio0Or, 0x80);
    ConsoleCapture console;
    apex->printStatus();
    const std::string text = console.text();
    EXPECT_NE(text.find("control_1        = 0x00000080\n"), std::string::npos) << text;
    EXPECT_NE(text.find("GPIO0_OR            = 0x00000080\n"), std::string::npos) << text;
    EXPECT_NE(text.find("image_processing_control     = 0x00000000\n\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace lmsx::test
