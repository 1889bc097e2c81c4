// The Kestrel board object: line set-up, input enables, RS-485, head supply
// and the analogue output's converter frames.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "HalTestSupport.h"
#include "hal/PPC405GPIO_Kestrel.h"
#include "vxworks/console.h"

namespace lmsx::test {
namespace PPC405GPIOKestrelTest_ns {

using sensorhw::kGpio0Or;

// The emulated device is shared by the whole test program. It is reset before and after each test,
// so that no line, register or stall carries over.
class PPC405GPIOKestrelTest : public testing::Test {
protected:
    void SetUp() override { device().reset(); }
    void TearDown() override { device().reset(); }
    static uint32_t lines() { return sysInLong(kGpio0Or); }

    TempDataRoot root;
};

TEST_F(PPC405GPIOKestrelTest, ConstructionSetsUpUartsLinesAndTransceiverOff)
{
    // The registers start with their bits set, so that each zero expected below must have been
    // written by the constructor.
    sysOutLong(sensorhw::kGpio0Tcr, 0xFFFFFFFF);
    sysOutLong(sensorhw::kGpio0Odr, 0xFFFFFFFF);
    sysOutLong(kGpio0Or, 0xFFFFFFFF);
    sysDcrCr0Set(0x08000001);
    // A value other than the expected 0x17, so that a constructor which skips the divisor fails
    // the check.
    sysOutByte(0xEF600400, 0x10);
    PPC405GPIO_Kestrel board;
    // The constructor adds 0x00F7F000 to the 0x08000001 set above and keeps both bits that were
    // there.
    EXPECT_EQ(sysDcrCr0Get(), 0x08F7F001u) << "bit 0x08000000 is left alone";
    EXPECT_EQ(sysInLong(sensorhw::kGpio0Tcr), 0x8FFF98FFu);
    EXPECT_EQ(sysInLong(sensorhw::kGpio0Odr), 0x8004007Fu);
    EXPECT_EQ(sysInByte(0xEF600400), 0x17) << "head link divisor's low bits";
    // With bit 0x80 of the line control register left set, later data bytes would go to the
    // divisor instead of the line.
    EXPECT_EQ(sysInByte(0xEF600403) & 0x80, 0) << "divisor latch closed again";
    EXPECT_EQ(sysInByte(0xEF600303) & 0x80, 0);
    EXPECT_EQ(lines() & 0x1800u, 0u) << "converter lines low";
    // The two lines have opposite senses: the receiver is off when its line is high, the
    // transmitter when its line is low.
    EXPECT_NE(lines() & PPC405GPIO_Kestrel::kRs485RxDisable, 0u);
    EXPECT_EQ(lines() & PPC405GPIO_Kestrel::kRs485TxEnable, 0u);
}

TEST_F(PPC405GPIOKestrelTest, InputEnablesRs485AndReboot)
{
    PPC405GPIO_Kestrel board;
    struct Case {
        pinId pin;
        uint32_t mask;
    };
    // The enables run downwards from 0x08000000, one bit a pin: pin 3 is 0x08000000 >> 3 =
    // 0x01000000. Pins 6 and -1 lie just outside the range and must move no line.
    const Case cases[] = {{0, 0x08000000}, {3, 0x01000000}, {5, 0x00400000}, {6, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pin);
        const uint32_t before = lines();
        board.enableInputPort(c.pin);
        // The exclusive or leaves exactly the lines that changed, so a second line moved by
        // mistake would show too.
        EXPECT_EQ(lines() ^ before, c.mask);
        board.disableInputPort(c.pin);
        EXPECT_EQ(lines(), before);
    }
    board.enable485Rx();
    board.enable485Tx();
    // Receiving clears 0x20000000 and transmitting sets 0x10000000, so both bits change between
    // the two states.
    EXPECT_EQ(lines() & 0x30000000u, 0x10000000u);
    board.disable485Rx();
    board.disable485Tx();
    EXPECT_EQ(lines() & 0x30000000u, 0x20000000u);

    // Six enables, 0x08000000 down to 0x00400000, make up the mask 0x0FC00000 below; 0x80 is the
    // strobe.
    for (pinId pin = 0; pin < 6; ++pin) {
        board.enableInputPort(pin);
    }
    board.setExternalStrobeState(true);
    sysOutLong(kGpio0Or, lines() | 0x00038000);  // configuration lines stay
    board.prepareForReboot();
    EXPECT_EQ(lines() & 0x0FC00080u, 0u);
    EXPECT_EQ(lines() & 0x00038000u, 0x00038000u);
}

// The reboot path runs with the other tasks suspended, one perhaps holding
// the GPIO mutex (a head power cycle waits while it holds it).
TEST_F(PPC405GPIOKestrelTest, RebootEndsWhileASuspendedTaskHoldsTheMutex)
{
    PPC405GPIO_Kestrel board;
    // Written directly and after the construction, which sets lines itself: the six enables, the
    // strobe and the three configuration lines are high when the reboot path starts.
    sysOutLong(kGpio0Or, 0x0FC38080u);
    // Taking the mutex in prepareForReboot() would wait for a task that can't run to release it,
    // and the reboot would hang.
    EXPECT_TRUE(endsWhileASuspendedTaskHolds(PPC405GPIO::m_sync_ppc405gpio, [&board] { board.prepareForReboot(); }));
    EXPECT_EQ(lines() & 0x0FC00080u, 0u);
    EXPECT_EQ(lines() & 0x00038000u, 0x00038000u);
}

TEST_F(PPC405GPIOKestrelTest, HeadPowerCycleEndsWithTheSupplyOn)
{
    // Shared with the cycling thread, which keeps them should it never end.
    struct Cycle {
        PPC405GPIO_Kestrel board;
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Cycle>();
    // Time moves only when the test announces ticks, so the cycle stays in its first wait until
    // the supply has been seen off.
    ktest::ManualClock clock;
    std::thread cycle([shared] {
        shared->board.powerupHead();
        shared->done = true;
    });
    // Off while the first wait runs.
    const bool wentOff = eventually([&] { return (lines() & PPC405GPIO_Kestrel::kHeadSupply) == 0; });
    const bool ended = eventually([&] {
        // One tick a poll, so the test needs no knowledge of how long the waits are or how many
        // there are.
        ktest::ManualClock::announce(1);
        return shared->done.load();
    });
    if (!ended) {
        // Joining would hang here, and destroying a thread that is still joinable ends the
        // program. FAIL returns from the test, so the thread has to be let go first.
        cycle.detach();
        FAIL() << "the power cycle did not end";
    }
    cycle.join();
    EXPECT_TRUE(wentOff);
    EXPECT_NE(lines() & PPC405GPIO_Kestrel::kHeadSupply, 0u);
}

TEST_F(PPC405GPIOKestrelTest, AnalogueOutputFramesAndClamping)
{
    PPC405GPIO_Kestrel board;
    struct Case {
        bool current;
        unsigned int value;
        int result;
        const char* line;
    };
    // The frame is a 16-bit code shifted left by one, with the lowest bit set. For 12000000 the
    // code is 8000000 * 65535 / 16000000 = 32767.5, rounded to 32768, giving 0x10001; read back,
    // that is 12000122, hence diff = 122. Values outside the range are clamped and answered with
    // 1.
    const Case cases[] = {
        {true, 3999999, 1, "setOutputCurrent (4000000, 0x00001, 4000000, diff = 0)\n"},
        {true, 20000000, 0, "setOutputCurrent (20000000, 0x1FFFF, 20000000, diff = 0)\n"},
        {true, 25000000, 1, "setOutputCurrent (20000000, 0x1FFFF, 20000000, diff = 0)\n"},
        {true, 12000000, 0, "setOutputCurrent (12000000, 0x10001, 12000122, diff = 122)\n"},
        {false, 0, 0, "setOutputVoltage (0, 0x00001, 0, diff = 0)\n"},
        {false, 6000000, 1, "setOutputVoltage (5000000, 0x1FFFF, 5000000, diff = 0)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ConsoleCapture console;
        EXPECT_EQ(c.current ? board.setOutputCurrent(c.value) : board.setOutputVoltage(c.value), c.result);
        // Searching backwards from position 0 can match only at the start, so this checks a prefix
        // and allows further output after it.
        EXPECT_EQ(console.text().rfind(c.line, 0), 0u) << console.text();
        EXPECT_EQ(lines() & 0x1800u, 0u) << "converter lines cleared after the frame";
    }
}

// The flag follows the engine: low while idle, high while an operation runs.
TEST_F(PPC405GPIOKestrelTest, FpgaRunningIsItsOwnLine)
{
    PPC405GPIO_Kestrel board;
    {
        // The inner block closes the stream, so the image is complete on the disk before
        // config_FPGA() reads it.
        std::ofstream out(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary);
        out << "rbf";
    }
    EXPECT_EQ(board.config_FPGA(), 0);
    EXPECT_EQ(board.getFpgaRunningFlag(), 0);
    // The stall has to come before the start: an operation that could finish might already be over
    // when the flag is read.
    device().setEngineStalled(true);
    device().writeRegister(sensorhw::kFpgaRegisterBase + sensorhw::fpga::kImageProcessingControl, 0x42);
    EXPECT_EQ(board.getFpgaRunningFlag(), 1);
}

}  // namespace PPC405GPIOKestrelTest_ns
}  // namespace lmsx::test
