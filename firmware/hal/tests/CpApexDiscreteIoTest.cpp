// The driver's discrete I/O: output drivers and electrical types per
// platform, LED rules, system lines, product select, inputs and the
// debounced sampling over 100 us of the time base.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "HalTestSupport.h"
#include "sensorhw/ControlCommand.h"
#include "storage/tests/FakeTimeBase.h"

namespace lmsx::test {
namespace {

namespace fpga = sensorhw::fpga;

class CpApexDiscreteIoTest : public HalTest {
protected:
    uint32_t io() { return hw(fpga::kDiscreteIoControl); }
    // The control register without the LED bits 5-9.
    uint32_t ioWithoutLeds() { return io() & ~0x3E0u; }
};

TEST_F(CpApexDiscreteIoTest, OutputDriversFollowTheirPins)
{
    const uint32_t drivers[] = {1u << 1, 1u << 2, 1u << 3, 1u << 4, 1u << 14, 1u << 15};
    for (pinId pin = 0; pin < 6; ++pin) {
        apex->enableOutputPort(pin);
        EXPECT_EQ(ioWithoutLeds(), drivers[pin]) << pin;
        EXPECT_EQ(apex->GetOutputPinState(), 1u << pin);
        EXPECT_EQ(device().outputs().value, 1u << pin) << "the device sees pin " << pin;
        apex->disableOutputPort(pin);
        EXPECT_EQ(ioWithoutLeds(), 0u);
    }
    apex->enableOutputPort(6);
    apex->enableOutputPort(-1);
    EXPECT_EQ(ioWithoutLeds(), 0u);
    EXPECT_EQ(apex->GetOutputPinState(), 0);
}

TEST_F(CpApexDiscreteIoTest, ElectricalTypesPerPlatform)
{
    const struct {
        LMSX_PLATFORM_TYPE platform;
        void (CpApex::*set)(pinId);
        pinId pin;
        uint32_t bits;
    } cases[] = {
        {LMSX_R8_PLATFORM, &CpApex::npnOutputPort, 3, 1u << 0},
        {LMSX_R8_PLATFORM, &CpApex::npnOutputPort, 0, 1u << 0},
        {LMSX_R8_PLATFORM, &CpApex::sinkInputPort, 5, 1u << 10},
        {LMSX_KESTREL_PLATFORM, &CpApex::npnOutputPort, 3, 1u << 19},
        {LMSX_KESTREL_PLATFORM, &CpApex::sinkInputPort, 5, 1u << 21},
        {LMSX_KESTREL_PLATFORM, &CpApex::npnOutputPort, 6, 0},
        {LMSX_R7_PLATFORM, &CpApex::npnOutputPort, 0, 1u << 0},
        {LMSX_INVALID_PLATFORM, &CpApex::npnOutputPort, 0, 0},
    };
    // Through a local pointer: GCC 12's sanitizer misreads a member-function
    // call through a member of the fixture.
    CpApex* driver = apex;
    for (const auto& c : cases) {
        apex->discrete_IO_control.Write(0);
        apex->setPlatformType(c.platform);
        (driver->*c.set)(c.pin);
        EXPECT_EQ(io(), c.bits) << c.platform << " pin " << c.pin;
    }
    apex->setPlatformType(LMSX_R8_PLATFORM);
    apex->discrete_IO_control.Write((1u << 0) | (1u << 10));
    apex->pnpOutputPort(2);
    apex->sourceInputPort(2);
    EXPECT_EQ(io(), 0u);
}

TEST_F(CpApexDiscreteIoTest, LedRulesOfEachPlatform)
{
    using Step = std::pair<CpApex::ledId, bool>;
    const struct {
        LMSX_PLATFORM_TYPE platform;
        std::vector<Step> steps;
        uint32_t leds;  // bits 5-9 afterwards
    } cases[] = {
        {LMSX_R8_PLATFORM, {{CpApex::LED_PASS, true}}, 1u << 6},
        {LMSX_R8_PLATFORM, {{CpApex::LED_FAIL, true}}, 1u << 7},
        {LMSX_R8_PLATFORM, {{CpApex::LED_ERROR, true}}, 0},
        {LMSX_R8_PLATFORM, {{CpApex::LED_ERROR, false}}, 1u << 5},
        {LMSX_R8_PLATFORM, {{CpApex::LED_READY, true}, {CpApex::LED_TRIGGER, true}, {CpApex::LED_TRIGGER, false}},
         1u << 8},
        {LMSX_R8_PLATFORM,
         {{CpApex::LED_READY, true}, {CpApex::LED_TRIGGER, true}, {CpApex::LED_TRIGGER, false},
          {CpApex::LED_READY, false}},
         0},
        {LMSX_R8_PLATFORM, {{CpApex::LED_TRIGGER, true}, {CpApex::LED_READY, true}, {CpApex::LED_READY, false}},
         (1u << 8) | (1u << 9)},
        {LMSX_KESTREL_PLATFORM, {{CpApex::LED_ERROR, true}}, 1u << 6},
        {LMSX_KESTREL_PLATFORM, {{CpApex::LED_PASS, true}, {CpApex::LED_FAIL, true}}, (1u << 5) | (1u << 8)},
        {LMSX_KESTREL_PLATFORM, {{CpApex::LED_TRIGGER, true}, {CpApex::LED_READY, true}}, (1u << 7) | (1u << 9)},
    };
    for (const auto& c : cases) {
        for (int led = 0; led < 5; ++led) {
            apex->setLed(false, static_cast<CpApex::ledId>(led));
        }
        apex->discrete_IO_control.Write(0);
        apex->setPlatformType(c.platform);
        unsigned char expectedMask = 0;
        for (const Step& step : c.steps) {
            apex->setLed(step.second, step.first);
            expectedMask = static_cast<unsigned char>(step.second ? expectedMask | 1u << step.first
                                                                  : expectedMask & ~(1u << step.first));
        }
        const size_t index = static_cast<size_t>(&c - cases);
        EXPECT_EQ(io() & 0x3E0u, c.leds) << "case " << index;
        unsigned char mask = 0;
        apex->getLedMaskNoSem(mask);
        EXPECT_EQ(mask, expectedMask) << "case " << index;
    }
}

// The fieldbus reads the LED mask without the driver's lock while the
// trigger task switches LEDs: each read is a mask one of the switches left
// (the thread sanitizer sees an unsynchronised mask on every run).
TEST_F(CpApexDiscreteIoTest, LedMaskReadWithoutTheLockWhileLedsSwitch)
{
    constexpr int kSwitches = 2000;
    std::atomic<bool> stop{false};
    std::thread fieldbus([&] {
        while (!stop) {
            unsigned char mask = 0xFF;
            apex->getLedMaskNoSem(mask);
            EXPECT_LE(mask, 1u << CpApex::LED_TRIGGER) << int(mask);
        }
    });
    for (int i = 0; i < kSwitches; ++i) {
        apex->setLed(i % 2 == 0, CpApex::LED_TRIGGER);
    }
    stop = true;
    fieldbus.join();
}

TEST_F(CpApexDiscreteIoTest, UnknownLedAndOtherPlatformsChangeOnlyWhatTheyMay)
{
    const uint32_t before = io();
    apex->setLed(true, static_cast<CpApex::ledId>(5));
    unsigned char mask = 0xFF;
    apex->getLedMask(mask);
    EXPECT_EQ(mask, 0);
    EXPECT_EQ(io(), before);
    apex->setPlatformType(LMSX_INVALID_PLATFORM);
    apex->setLed(true, CpApex::LED_PASS);
    apex->getLedMask(mask);
    EXPECT_EQ(mask, 1);
    EXPECT_EQ(io(), before) << "only the mask changes";
}

TEST_F(CpApexDiscreteIoTest, TheR7BoardLightsItsLedsAsTheR8Board)
{
    apex->setPlatformType(LMSX_R7_PLATFORM);
    apex->setLed(true, CpApex::LED_PASS);
    const std::string reply = sensorhw::controlRequest("leds");
    EXPECT_EQ(reply.rfind("ok pass=1 fail=0", 0), 0u) << reply;
}

TEST_F(CpApexDiscreteIoTest, LedsReachTheControlInterface)
{
    apex->setLed(true, CpApex::LED_PASS);
    apex->setLed(true, CpApex::LED_TRIGGER);
    const std::string reply = sensorhw::controlRequest("leds");
    EXPECT_EQ(reply.rfind("ok pass=1 fail=0 error=0 trigger=1 ready=1 changed=", 0), 0u) << reply;
    apex->enableOutputPort(4);
    EXPECT_EQ(sensorhw::controlRequest("outputs").rfind("ok outputs=0x10 changed=", 0), 0u);
}

TEST_F(CpApexDiscreteIoTest, SystemLinesAndPolarities)
{
    EXPECT_TRUE(apex->setSystemLineConfiguration(IO_TRIGGER_LINE, IO_NPN));
    EXPECT_TRUE(apex->setSystemLineConfiguration(IO_PRODUCT_SELECT_LINE, IO_NPN));
    EXPECT_EQ(ioWithoutLeds(), (1u << 22) | (1u << 23));
    EXPECT_TRUE(apex->setSystemLineConfiguration(IO_PRODUCT_SELECT_LINE, IO_PNP));
    EXPECT_EQ(ioWithoutLeds(), 1u << 23);
    IO_PHYSICAL_TYPE type = IO_NPN;
    apex->getSystemLineConfiguration(IO_PRODUCT_SELECT_LINE, type);
    EXPECT_EQ(type, IO_PNP);

    EXPECT_FALSE(apex->setSystemLineConfiguration(static_cast<IO_TYPE>(2), IO_PNP));
    apex->getSystemLineConfiguration(static_cast<IO_TYPE>(2), type);
    EXPECT_EQ(type, IO_PNP) << "left unchanged";
    // An unknown type is stored but changes no bit.
    EXPECT_FALSE(apex->setSystemLineConfiguration(IO_TRIGGER_LINE, static_cast<IO_PHYSICAL_TYPE>(7)));
    apex->getSystemLineConfiguration(IO_TRIGGER_LINE, type);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(ioWithoutLeds(), 1u << 23);

    apex->setExternalTriggerPolarity(TRIGGER_NEGATIVE);
    EXPECT_EQ(hw(fpga::kControl1), 1u << 8) << "the strobe bit 3 is pulsed";
    apex->setProductChangeSelectPolarity(PRODUCT_CHANGE_NEGATIVE);
    EXPECT_EQ(hw(fpga::kControl1), (1u << 8) | (1u << 4));
    apex->setPlatformType(LMSX_KESTREL_PLATFORM);
    apex->setProductChangeSelectPolarity(PRODUCT_CHANGE_NEGATIVE);
    EXPECT_EQ(hw(fpga::kControl1), 1u << 8) << "Kestrel's select input is inverted";
    TY_PRODUCT_CHANGE_POLARITY polarity = PRODUCT_CHANGE_POSITIVE;
    apex->getProductChangeSelectPolarity(polarity);
    EXPECT_EQ(polarity, PRODUCT_CHANGE_NEGATIVE);
}

TEST_F(CpApexDiscreteIoTest, ProductSelectPinAndInspectionSelect)
{
    apex->enableProductSelect(4);
    EXPECT_EQ(ioWithoutLeds(), 0u);
    apex->enableProductSelect(3);
    apex->enableProductSelect(2);
    EXPECT_EQ((io() >> 11) & 7u, 0b101u);
    apex->disableProductSelect();
    EXPECT_EQ((io() >> 11) & 7u, 0b100u);

    device().productSelect(0x2F0);
    EXPECT_EQ(apex->getCurrentInspectionSelect(0), 0) << "R8 without the force flag";
    EXPECT_EQ(apex->getCurrentInspectionSelect(1), 0x2F0);
    apex->latchCurrentInspectionSelect();
    device().productSelect(0);
    EXPECT_EQ(apex->getLatchedInspectionSelect(0), 0);
    EXPECT_EQ(apex->getLatchedInspectionSelect(1), 0x2F0);

    // Kestrel with an NPN select line reads the low four lines inverted.
    apex->setPlatformType(LMSX_KESTREL_PLATFORM);
    EXPECT_EQ(apex->getCurrentInspectionSelect(0), 0xF);
    EXPECT_EQ(apex->getLatchedInspectionSelect(0), 0x2FF);
    apex->setSystemLineConfiguration(IO_PRODUCT_SELECT_LINE, IO_PNP);
    EXPECT_EQ(apex->getCurrentInspectionSelect(0), 0);
}

TEST_F(CpApexDiscreteIoTest, FixedInputsReadTheirBits)
{
    device().triggerEdge(10000000);
    device().shortCircuit(true);
    device().setSpareInput(true);
    EXPECT_EQ(apex->getTriggerInputState(), 1);
    EXPECT_EQ(apex->getShortCircuitInputState(), 1);
    EXPECT_EQ(apex->getSpareInputState(), 1);
    EXPECT_EQ(apex->getProductSelectInputState(), 0);
    EXPECT_EQ(apex->getRemoteTeachInputState(), 0);
    device().remoteTeach(10000000);
    EXPECT_EQ(apex->getRemoteTeachInputState(), 1);
}

// The clock of the sampling tests: each read of the time base moves it on by
// kSampleStep counts and sets pin 1's input high for the first gHighSamples
// reads, so that the n-th sample sees the level set by the n-th read.
constexpr uint64_t kSampleStep = 370;  // 10 samples fit in the 3333-count window
FakeTimeBase* gSampleClock = nullptr;
std::atomic<int> gSampleReads{0};
std::atomic<int> gHighSamples{0};

void sampleClockRead()
{
    // The device stamps the pin's change with the time base, a read of this
    // clock from inside this one: that is no sample of the firmware's.
    static thread_local bool changingPin = false;
    if (changingPin) {
        return;
    }
    const int read = ++gSampleReads;
    changingPin = true;
    device().setPinInput(1, read <= gHighSamples.load());
    changingPin = false;
    gSampleClock->advance(kSampleStep);
}

TEST_F(CpApexDiscreteIoTest, SamplingNeedsFourFifthsOfTheSamplesHigh)
{
    // Ten samples: the threshold is (4 x 10 + 2) / 5 = 8.
    const struct {
        int high;
        unsigned char sampled;
    } cases[] = {{10, 0x02}, {8, 0x02}, {7, 0x00}, {0, 0x00}};
    apex->enableInputSampling();
    for (const auto& c : cases) {
        FakeTimeBase clock(0);
        gSampleClock = &clock;
        gSampleReads = 0;
        gHighSamples = c.high;
        clock.onRead(sampleClockRead);
        apex->sampleInputs(0);
        clock.onRead(nullptr);
        gSampleClock = nullptr;
        EXPECT_EQ(gSampleReads.load(), 11) << "ten samples and the read that ends the window";
        EXPECT_EQ(apex->getSampledInputs(), c.sampled) << c.high << " high";
    }
    // While sampling is disabled the previous result stays.
    apex->disableInputSampling();
    device().setPinInput(0, true);
    apex->sampleInputs(0);
    EXPECT_EQ(apex->getSampledInputs(), 0x00);
}

TEST_F(CpApexDiscreteIoTest, CurrentAndSampledInputsInvertNpnPinsAlike)
{
    // Pins 0 and 2 high; pins 0 and 1 NPN (inverted) on the current R8 line.
    device().setPinInput(0, true);
    device().setPinInput(2, true);
    apex->enableInputSampling();
    apex->sampleInputs(0x03);
    EXPECT_EQ(apex->getRawInputs(), 0x05);
    EXPECT_EQ(apex->getSampledInputs(), 0x06);
    EXPECT_EQ(apex->getInputs(0x03), apex->getSampledInputs());
}

// Set at the sampling thread's first read of the clock, which opens its window.
std::atomic<std::thread::id> gSamplingThread{};
std::atomic<bool> gSamplingStarted{false};

void noteSamplingStarted()
{
    if (std::this_thread::get_id() == gSamplingThread.load()) {
        gSamplingStarted = true;
    }
}

TEST_F(CpApexDiscreteIoTest, SamplingLeavesTheMutexFreeForOutputs)
{
    // Frozen time: the window ends only when the test moves the clock on,
    // after the window has begun and the output has switched inside it.
    FakeTimeBase frozen(0);
    gSamplingStarted = false;
    frozen.onRead(noteSamplingStarted);
    apex->enableInputSampling();
    auto sampling = std::async(std::launch::async, [&] {
        gSamplingThread = std::this_thread::get_id();
        apex->sampleInputs(0);
    });
    ASSERT_TRUE(eventually([] { return gSamplingStarted.load(); }));
    auto output = std::async(std::launch::async, [&] { apex->enableOutputPort(5); });
    // Only a held mutex keeps the output from switching within the patience.
    const bool switched = output.wait_for(ktest::kPatience) == std::future_status::ready;
    frozen.onRead(nullptr);
    frozen.advance(S);
    sampling.wait();
    output.wait();
    frozen.onRead(nullptr);
    EXPECT_TRUE(switched);
}

}  // namespace
}  // namespace lmsx::test
