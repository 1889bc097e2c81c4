// The R8 board object: strobe and input enables on the GPIO, DMA channels and
// chunks, and the FPGA's configuration from the RAM disk.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "HalTestSupport.h"
#include "hal/PPC405GPIO_R8.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx::test {
namespace {

using sensorhw::kGpio0Or;

// The emulated device outlives the single test, so it is reset on both sides of each.
// ConfigFpgaTest builds on this fixture too.
class PPC405GPIOTest : public testing::Test {
protected:
    void SetUp() override { device().reset(); }
    void TearDown() override { device().reset(); }

    TempDataRoot root;
};

TEST_F(PPC405GPIOTest, ConstructionSetsUpChipControlAndLineDirections)
{
    // Starting from ones makes the bits that the constructor clears visible, not just those it
    // sets.
    sysOutLong(sensorhw::kGpio0Tcr, 0xFFFFFFFF);
    sysOutLong(sensorhw::kGpio0Odr, 0xFFFFFFFF);
    sysDcrCr0Set(0x08000001);
    PPC405GPIO_R8 board;
    // Of the starting 0x08000001 the low bit survives and 0x08000000 is cleared.
    EXPECT_EQ(sysDcrCr0Get(), 0x00F7F001u);
    EXPECT_EQ(sysInLong(sensorhw::kGpio0Tcr), 0xDFFFF8FFu);
    EXPECT_EQ(sysInLong(sensorhw::kGpio0Odr), 0xDFF8407Fu);
    // Starts as true, so that the false expected below must come from the call.
    bool strobe = true;
    board.getExternalStrobeState(strobe);
    EXPECT_FALSE(strobe);
}

// A request made while the strobe is disabled is kept but not driven. The getter then reports the
// line, which is low, and not the kept request; enabling drives that request without another call.
TEST_F(PPC405GPIOTest, DisabledStrobeRemembersItsStateAndStaysLow)
{
    PPC405GPIO_R8 board;
    bool on = false;
    board.setExternalStrobeState(true);
    EXPECT_EQ(device().strobe().value, 1u);
    board.disableExternalStrobe();
    EXPECT_EQ(device().strobe().value, 0u);
    board.setExternalStrobeState(true);
    EXPECT_EQ(device().strobe().value, 0u);
    board.getExternalStrobeState(on);
    EXPECT_FALSE(on);
    board.enableExternalStrobe();
    EXPECT_EQ(device().strobe().value, 1u);
    board.getExternalStrobeState(on);
    EXPECT_TRUE(on);
}

TEST_F(PPC405GPIOTest, InputEnablesOfPinsZeroToThree)
{
    PPC405GPIO_R8 board;
    // The lines are not evenly spaced, as pin 0 lies apart from the other three, so they are
    // listed and not computed.
    const uint32_t lines[] = {0x40000, 0x2000, 0x1000, 0x800};
    for (pinId pin = 0; pin < 4; ++pin) {
        board.enableInputPort(pin);
        // The whole register is compared, so an enable that also moved a foreign line would fail.
        EXPECT_EQ(sysInLong(kGpio0Or), lines[pin]) << pin;
        board.disableInputPort(pin);
        EXPECT_EQ(sysInLong(kGpio0Or), 0u) << pin;
    }
    // Values on both sides of the range 0 to 3 must leave the register untouched.
    for (pinId pin : {-1, 4, 5}) {
        board.enableInputPort(pin);
        EXPECT_EQ(sysInLong(kGpio0Or), 0u) << pin;
    }
}

TEST_F(PPC405GPIOTest, RebootPreparationClearsEnablesAndStrobeOnly)
{
    PPC405GPIO_R8 board;
    // Set after the construction, so the lines are high when the reboot preparation begins.
    sysOutLong(kGpio0Or, 0xFFFFFFFF);
    board.prepareForReboot();
    // The cleared mask is the sum of the four input enables (0x40000, 0x2000, 0x1000, 0x800) and
    // the strobe, 0x80.
    EXPECT_EQ(sysInLong(kGpio0Or), ~0x00043880u) << "DCLK, nCONFIG and DATA0 as they were";
}

// Counts are in units of 8 bytes, rounded up, so a full chunk of 0x80000 bytes is 0x10000 units.
// One byte more needs a second transfer of count 1, and 9 bytes make 2 units.
TEST_F(PPC405GPIOTest, TransfersAreCutIntoHalfMegabyteChunks)
{
    PPC405GPIO_R8 board;
    const struct {
        uint32_t bytes;
        std::vector<uint32_t> counts;
    } cases[] = {
        {0x80000, {0x10000}},
        {0x80001, {0x10000, 1}},
        {9, {2}},
        {0x180000, {0x10000, 0x10000, 0x10000}},
    };
    for (const auto& c : cases) {
        // Empties the device's transfer record, so that the sizes and indices below belong to this
        // case alone.
        device().reset();
        ASSERT_EQ(board.dmaTransfer(0x00200000, g_memmap_fpga_sdram_start, c.bytes), 0);
        const auto transfers = device().dmaTransfers();
        ASSERT_EQ(transfers.size(), c.counts.size()) << c.bytes;
        for (size_t i = 0; i < transfers.size(); ++i) {
            EXPECT_EQ(transfers[i].count, c.counts[i]) << c.bytes;
            EXPECT_EQ(transfers[i].control, 0x8FC003C0u);
            // Source and destination both advance by a full chunk, whatever the length of the last
            // one.
            EXPECT_EQ(transfers[i].source, 0x00200000u + i * 0x80000);
            EXPECT_EQ(transfers[i].destination, g_memmap_fpga_sdram_start + i * 0x80000);
        }
        EXPECT_EQ(board.waitDmaFinish(), 0);
    }
}

TEST_F(PPC405GPIOTest, DmaMovesProcessorMemoryIntoTheFpga)
{
    PPC405GPIO_R8 board;
    // The engine works with bus addresses, so the buffer comes from the DMA allocator and is
    // passed through sysBusAddress().
    auto* image = static_cast<uint8_t*>(cacheDmaMalloc(1001));
    ASSERT_NE(image, nullptr);
    // 1001 bytes is no multiple of the 8-byte unit, so the rounded-up tail is covered as well.
    // Stepping by 7 runs through the 256 byte values before repeating, which makes shifted data
    // visible.
    for (int i = 0; i < 1001; ++i) {
        image[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(board.dmaTransfer(sysBusAddress(image), g_memmap_fpga_sdram_start + 0x1000, 1001), 0);
    ASSERT_EQ(board.waitDmaFinish(), 0);
    EXPECT_EQ(std::memcmp(sysBusToHost(g_memmap_fpga_sdram_start + 0x1000, 1001), image, 1001), 0);

    // The FIFO feed: 32-bit words to the fixed address of the engine's input FIFO.
    auto* words = static_cast<uint32_t*>(static_cast<void*>(image));
    // This overwrites the start of the image, so it may come only after the wait and the
    // comparison.
    words[0] = 11;
    words[1] = 22;
    // Unlike dmaTransfer(), dma2() takes the destination first, and its length is in words, not
    // bytes.
    ASSERT_EQ(board.dma2(g_memmap_fpga_start + 0x110, sysBusAddress(words), 2), 0);
    EXPECT_EQ(device().fifoWords(), (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(device().dmaTransfers().back().control, 0x89C003C0u);
    EXPECT_EQ(cacheDmaFree(image), OK);
}

TEST_F(PPC405GPIOTest, BusyChannelsFailTheTransferAndTheWait)
{
    PPC405GPIO_R8 board;
    // Stalled transfers keep their channel, so four of them use up the supply and the fifth call
    // finds none.
    device().setDmaStalled(true);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(board.dma2(g_memmap_fpga_start + 0x110, 0x00200000, 1), 0);
    }
    EXPECT_EQ(device().dmaTransfers().size(), 4u) << "one per channel";
    // Capturing begins after the four good transfers, and the exact comparison comes before the
    // next failing call adds its own output.
    ConsoleCapture console;
    EXPECT_EQ(board.dma2(g_memmap_fpga_start + 0x110, 0x00200000, 1), 2);
    EXPECT_EQ(console.text(), "PPC405GPIO::dmaTransfer() - No DMA channel available.\n");
    EXPECT_EQ(board.dmaTransfer(0x00200000, g_memmap_fpga_sdram_start, 16), 2);
    // The wait must give up with 2 instead of blocking; the status it prints has four bits set,
    // one for each busy channel.
    EXPECT_EQ(board.waitDmaFinish(), 2);
    EXPECT_NE(console.text().find("dma_control_rd = 0x00000F00"), std::string::npos) << console.text();
    device().setDmaStalled(false);
    // Once the engine moves again, the same channels finish and the wait succeeds.
    EXPECT_EQ(board.waitDmaFinish(), 0);
}

// The configuration image on the RAM disk.
class ConfigFpgaTest : public PPC405GPIOTest {
protected:
    // The stream is closed on return, so a following configure() reads a complete file. Writing
    // again replaces the earlier image.
    void writeImage(const std::string& bytes)
    {
        std::ofstream out(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    bool imageExists() { return std::filesystem::exists(volumeResolve(PPC405GPIO_R8::kFpgaImage).value()); }
    int configure(std::string& printed)
    {
        // Created before the board, so that output from its constructor would be caught too. The
        // text is copied out before the capture ends.
        ConsoleCapture console;
        PPC405GPIO_R8 board;
        const int result = board.config_FPGA();
        printed = console.text();
        return result;
    }
};

TEST_F(ConfigFpgaTest, GoodImageConfiguresTheFpgaAndIsUsedUp)
{
    // 0x01 and 0x80 are each other's bit reversal, so bytes clocked in with the wrong bit first
    // would show. The space after \xFF ends the escape, which would otherwise take in following
    // hex digits.
    const std::string image = "\x01\x80\x5A\xFF rbf bytes";
    writeImage(image);
    std::string printed;
    EXPECT_EQ(configure(printed), 0);
    EXPECT_EQ(printed, "Configuring FPGA Using '/RamDisk0/FPGA.rbf'.\n");
    EXPECT_EQ(device().fpgaConfigurationBytes(), std::vector<uint8_t>(image.begin(), image.end()));
    EXPECT_EQ(sysInLong(sensorhw::kGpio0Ir), 0x00000700u) << "configured, its engine idle";
    // A new board object reads the idle state from the lines and not from anything the configuring
    // object kept.
    PPC405GPIO_R8 board;
    EXPECT_EQ(board.getFpgaRunningFlag(), 0);
    // A successful configuration deletes the image; the failing cases below keep it.
    EXPECT_FALSE(imageExists());
    EXPECT_EQ(sysInLong(kGpio0Or) & 0x28000u, 0u) << "DCLK and DATA0 left low";
}

TEST_F(ConfigFpgaTest, MissingImageIsReported)
{
    std::string printed;
    EXPECT_EQ(configure(printed), 2);
    EXPECT_EQ(printed, "FPGA Configuration '/RamDisk0/FPGA.rbf' Not Found...\n");
    EXPECT_FALSE(device().fpgaConfigured());
}

TEST_F(ConfigFpgaTest, FailedConfigurationKeepsTheImageForTheNextAttempt)
{
    writeImage("corrupt");
    // The device takes the bytes but doesn't report success, which leads to the path where the
    // file has to stay.
    device().setFpgaConfigurationRejected(true);
    std::string printed;
    EXPECT_EQ(configure(printed), 2);
    EXPECT_NE(printed.find("FPGA configuration failed.\n"), std::string::npos);
    EXPECT_TRUE(imageExists());

    device().setFpgaConfigurationRejected(false);
    // No second writeImage(): this attempt succeeds with the file that the failed one left behind.
    EXPECT_EQ(configure(printed), 0);
    EXPECT_FALSE(imageExists());
}

TEST_F(ConfigFpgaTest, ImagesTheFpgaCannotTakeAreRefusedWithASystemError)
{
    // The two sizes just outside the accepted range, 1 to FPGA_CONFIG_MAX_BYTES.
    const struct {
        const char* what;
        size_t bytes;
    } cases[] = {
        {"empty", 0},
        {"one byte too many", FPGA_CONFIG_MAX_BYTES + 1},
    };
    for (const auto& c : cases) {
        writeImage(std::string(c.bytes, 'x'));
        const int32_t errors = systemErrorCount();
        std::string printed;
        EXPECT_EQ(configure(printed), 2) << c.what;
        EXPECT_EQ(systemErrorCount(), errors + 1) << c.what;
        EXPECT_NE(printed.find("refused: " + std::to_string(c.bytes) + " bytes"), std::string::npos) << printed;
        // The size is checked before clocking starts, so a refused image doesn't reach the device
        // even in part.
        EXPECT_TRUE(device().fpgaConfigurationBytes().empty()) << c.what << ": nothing clocked in";
        EXPECT_TRUE(imageExists()) << c.what;
    }
    // A fitting image after the refusals is loaded.
    writeImage(std::string(64, 'y'));
    std::string printed;
    EXPECT_EQ(configure(printed), 0);
}

}  // namespace
}  // namespace lmsx::test
