// The Kestrel head link: frames as the head receives them, design loads,
// table load and read-back, and the bounded waits and refusals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "KestrelTestSupport.h"
#include "board/sysBus.h"
#include "hal/HeadRegs.h"
#include "hal/PPC405GPIO_Kestrel.h"
#include "vxworks/console.h"
#include "vxworks/ttyDev.h"

namespace lmsx::test {
namespace HeadRegsTest_ns {

using Frame = std::vector<uint8_t>;
using sensorhw::HeadLinkFrame;

std::vector<Frame> framesSeen()
{
    std::vector<Frame> frames;
    for (const HeadLinkFrame& f : cameraHead().frames()) {
        frames.emplace_back(f.bytes, f.bytes + f.length);
    }
    return frames;
}

// Waits until the head has taken count frames; the frames.
std::vector<Frame> awaitFrames(size_t count)
{
    EXPECT_TRUE(eventually([&] { return cameraHead().frames().size() >= count; }))
        << cameraHead().frames().size() << " of " << count;
    return framesSeen();
}

// Frees a call stuck on the head link: the UART released and filler bytes fed
// in as answers until it returns; a call that still does not return ends the
// test program rather than hanging it.
void freeStuckHeadCall(std::future<int>& running)
{
    using namespace std::chrono_literals;
    device().setUartStuck(false);
    ttyDevsCreate();
    const int peer = ::open(ttyPeerPath(1).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    const uint8_t filler[16] = {};
    for (int i = 0; i < 20000 && running.wait_for(1ms) != std::future_status::ready; ++i) {
        // A full buffer (EAGAIN) is a call that is not reading just now.
        if (peer >= 0 && ::write(peer, filler, sizeof filler) < 0 && errno != EAGAIN) {
            break;
        }
    }
    if (peer >= 0) {
        ::close(peer);
    }
    if (running.wait_for(0s) != std::future_status::ready) {
        std::fprintf(stderr, "a head link call stays stuck\n");
        std::abort();
    }
}

// The result of a call that waits on the head, or nothing when it did not
// return within a bound far above the link's own time-outs.
template <typename Call>
std::optional<int> resultWithinBound(Call call)
{
    auto running = std::async(std::launch::async, call);
    if (running.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
        return running.get();
    }
    freeStuckHeadCall(running);
    return std::nullopt;
}

class HeadRegsTest : public KestrelHeadTest {
protected:
    // A powered head running its operating design.
    void poweredHead(const char* name)
    {
        plugHead(name);
        regs = std::make_unique<HeadRegs>();
        apex->forceToHighSpeedHead();
        regs->headEnableLvds();
        ASSERT_TRUE(apex->isLvdsLocked());
        awaitFrames(2);
        cameraHead().clearFrames();
    }

    std::unique_ptr<HeadRegs> regs;
};

TEST_F(HeadRegsTest, ConstructionClearsProcessingAndOpensTheLink)
{
    plugHead("kestrel-micron752");
    HeadRegs head;
    EXPECT_GE(head.fid, 0);
    EXPECT_EQ(head.rx_ring, head.fid);
    EXPECT_EQ(awaitFrames(1), (std::vector<Frame>{{0x05, 0x0A, 0x00, 0x00}}));
}

TEST_F(HeadRegsTest, RegisterAndPatternFramesFollowTheFraming)
{
    poweredHead("kestrel-fillfactory1280");
    regs->headEnableWhiteBalance();
    regs->headEnableFilterBadPixels();
    regs->headEnableSmoothPixels();
    regs->headDisableWhiteBalance();
    {
        ConsoleCapture console;
        regs->headEnableFixedPattern();
        regs->headDisableFixedPattern();
        EXPECT_EQ(console.text(), "HeadRegs::headEnableFixedPattern()\nHeadRegs::"
                                  "headDisableFixedPattern()\n");
    }
    const std::vector<Frame> expected = {
        {0x05, 0x0A, 0x00, 0x04}, {0x05, 0x0A, 0x00, 0x0C}, {0x05, 0x0A, 0x00, 0x4C},
        {0x05, 0x0A, 0x00, 0x48}, {0x05, 0x03, 0x00, 0x01}, {0x05, 0x03, 0x00, 0x00},
    };
    EXPECT_EQ(awaitFrames(expected.size()), expected);
    EXPECT_EQ(regs->regs[2].Read(), 0u) << "the pattern frames bypass the handle";
    EXPECT_EQ(cameraHead().fpgaRegister(16), 0xFF) << "LVDS output enabled";
}

TEST_F(HeadRegsTest, TablesLoadAndReadBackOverTheLink)
{
    poweredHead("kestrel-micron752-colour");
    unsigned char tables[4][256];
    for (int t = 0; t < 4; ++t) {
        for (int e = 0; e < 256; ++e) {
            tables[t][e] = static_cast<unsigned char>(e * (t + 1) + t);
        }
        ASSERT_EQ(regs->headLoadWhiteBalanceLut(static_cast<unsigned int>(t), tables[t]), 0);
    }
    const std::vector<Frame> frames = awaitFrames(4 * 67);
    // Per table: bit 0x02 set, the three-byte start, 64 data frames, bit 0x02
    // cleared.
    EXPECT_EQ(frames[0], (Frame{0x05, 0x0A, 0x00, 0x02}));
    EXPECT_EQ(frames[1], (Frame{0x05, 12, 0x00}));
    EXPECT_EQ(frames[2], (Frame{tables[0][0], tables[0][1], tables[0][2], tables[0][3]}));
    EXPECT_EQ(frames[65], (Frame{tables[0][252], tables[0][253], tables[0][254], tables[0][255]}));
    EXPECT_EQ(frames[66], (Frame{0x05, 0x0A, 0x00, 0x00}));
    EXPECT_EQ(frames[67 + 1], (Frame{0x05, 13, 0x00}));

    cameraHead().clearFrames();
    unsigned char back[256] = {};
    ASSERT_EQ(regs->headReadWhiteBalanceLut(2, back), 0);
    EXPECT_EQ(std::vector<unsigned char>(back, back + 256), std::vector<unsigned char>(tables[2], tables[2] + 256));
    size_t queries = 0;
    for (const Frame& f : framesSeen()) {
        queries += f == Frame{0x25, 0xFF} ? 1 : 0;
    }
    EXPECT_EQ(queries, 1024u) << "all four tables are read whatever the index";

    // There is no fifth table: refused before anything reaches the head.
    cameraHead().clearFrames();
    for (unsigned int index : {4u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(regs->headLoadWhiteBalanceLut(index, tables[0]), 2);
        EXPECT_EQ(regs->headReadWhiteBalanceLut(index, back), 2);
    }
    regs->headEnableWhiteBalance();
    EXPECT_EQ(awaitFrames(1).front(), (Frame{0x05, 0x0A, 0x00, 0x04}));
}

TEST_F(HeadRegsTest, DesignLoadsIdentifyTheHead)
{
    struct Case {
        const char* head;
        bool highSpeed;
        const char* design;
        bool locks;
        int identification;  // -1: no answer
    };
    const Case cases[] = {
        {"kestrel-micron752-colour", true, "/RamDisk0/HeadBoot.rbf", true, 0x42},
        {"kestrel-fillfactory1280", true, "/RamDisk0/HeadBoot.rbf", true, 10},
        {"kestrel-ccd640", true, "/RamDisk0/HeadBoot.rbf", true, 0x7C},
        {"kestrel-ccd640-lowspeed", true, "/RamDisk0/HeadBoot.rbf", false, -1},
        {"kestrel-ccd640-lowspeed", false, "/RamDisk0/HbSony.bit", true, -1},  // a board without queries
        {"kestrel-fillfactory1280", true, "/RamDisk0/HbIbis.rbf", true, 0x0101},
        {"kestrel-fillfactory1280", true, "/RamDisk0/HbMicron.rbf", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.head) + " " + c.design);
        plugHead(c.head);
        HeadRegs head;
        c.highSpeed ? apex->forceToHighSpeedHead() : apex->forceToLowSpeedHead();
        EXPECT_EQ(head.configHead(c.design), 1);
        EXPECT_EQ(apex->isLvdsLocked(), c.locks);
        EXPECT_NE(hw(sensorhw::fpga::kControl1) & 0x4000u, 0u) << "head interface back on";
        ImagerIDinFpga id{0};
        EXPECT_EQ(resultWithinBound([&] { return head.readImagerType(id); }),
                  std::optional<int>(c.identification < 0 ? -1 : 1));
        if (c.identification >= 0) {
            EXPECT_EQ(id.id, static_cast<uint32_t>(c.identification));
        }
    }
}

TEST_F(HeadRegsTest, DesignFilesThatCannotBeLoaded)
{
    plugHead("kestrel-ccd640-lowspeed");
    HeadRegs head;
    apex->forceToLowSpeedHead();
    const int loadsBefore = cameraHead().designLoads();
    {
        ConsoleCapture console;
        EXPECT_EQ(head.writeToHead("/RamDisk0/HbSony.xyz"), 0);
        EXPECT_NE(console.text().find("The type of /RamDisk0/HbSony.xyz is NOT supported !!!\n"), std::string::npos);
        EXPECT_EQ(head.writeToHead("/RamDisk0/none.rbf"), 0);
        EXPECT_NE(console.text().find("File /RamDisk0/none.rbf doesn't exist !!!\n"), std::string::npos);
    }
    // A bit-stream file without 0xFF sends nothing and still counts as loaded.
    writeRamDiskFile("/RamDisk0/empty.bit", {0x00, 0x09, 0x41, 0x42});
    EXPECT_EQ(head.configHead("/RamDisk0/empty.bit"), 1);
    EXPECT_EQ(cameraHead().designLoads(), loadsBefore);
    // The header before the first 0xFF is skipped: the low-speed head takes the
    // design.
    EXPECT_EQ(head.configHead("/RamDisk0/HbSony.bit"), 1);
    EXPECT_EQ(cameraHead().runningDesign(), HeadDesign::SonySlow);
    EXPECT_TRUE(apex->isLvdsLocked());
}

TEST_F(HeadRegsTest, ReprogrammingSendsPairsAndTheEndFrame)
{
    poweredHead("kestrel-micron752");
    const std::vector<uint8_t> file = {0x11, 0x22, 0x33, 0x44, 0x55};
    writeRamDiskFile("/RamDisk0/lattice.jed", file);
    ConsoleCapture console;
    EXPECT_EQ(regs->headReprogramLattice("/RamDisk0/lattice.jed"), 1);
    const std::vector<Frame> expected = {
        {0x05, 0x01, 0xFF, 0xFF}, {0x05, 0x09, 0xFF, 0xFF}, {0xF5, 0x01, 0x11, 0x22},
        {0xF5, 0x01, 0x33, 0x44}, {0xF5, 0x01, 0x55, 0x00}, {0xF5, 0x00, 0x00, 0x00},
    };
    EXPECT_EQ(awaitFrames(expected.size()), expected);
    EXPECT_NE(console.text().find("Loading FPGA file /RamDisk0/lattice.jed done.\n"), std::string::npos);
}

TEST_F(HeadRegsTest, ReprogrammingFilesTheHeadCannotHoldAreRefused)
{
    poweredHead("kestrel-micron752");
    writeRamDiskFile("/RamDisk0/empty.jed", {});
    writeRamDiskFile("/RamDisk0/large.jed", std::vector<uint8_t>(HeadRegs::kLatticeMaxBytes + 1, 0x5A));
    for (const char* path : {"/RamDisk0/empty.jed", "/RamDisk0/large.jed"}) {
        SCOPED_TRACE(path);
        const int32_t errors = systemErrorCount();
        EXPECT_EQ(regs->headReprogramLattice(path), 0);
        EXPECT_EQ(systemErrorCount(), errors + 1);
    }
    // Nothing reached the head: a register write now is the first frame it sees.
    regs->headEnableWhiteBalance();
    EXPECT_EQ(awaitFrames(1).front(), (Frame{0x05, 0x0A, 0x00, 0x04}));
}

TEST_F(HeadRegsTest, SilentHeadAndStuckUartFailWithinTheirBounds)
{
    plugHead("kestrel-micron752");
    HeadRegs head;  // unpowered: no design, no answers
    ImagerIDinFpga id{0};
    EXPECT_EQ(resultWithinBound([&] { return head.readImagerType(id); }), std::optional<int>(-1));
    unsigned char table[256] = {};
    EXPECT_EQ(resultWithinBound([&] { return head.headReadWhiteBalanceLut(0, table); }), std::optional<int>(2));
    device().setUartStuck(true);
    EXPECT_EQ(resultWithinBound([&] { return head.headLoadWhiteBalanceLut(0, table); }), std::optional<int>(2));
    device().setUartStuck(false);
}

// The head supply shares the output register with the board's own lines: a
// power cycle must not undo a board change made meanwhile, nor the board undo
// the supply.
TEST_F(HeadRegsTest, HeadSupplyAndBoardLinesSurviveEachOther)
{
    plugHead("kestrel-micron752");
    PPC405GPIO_Kestrel board;
    HeadRegs head;
    constexpr int kPowerCycles = 200;
    const auto outputs = [] { return sysInLong(sensorhw::kGpio0Or); };
    std::atomic<bool> stop{false};
    std::atomic<int> boardChangesLost{0};
    std::thread toggler([&] {
        for (bool on = true; !stop; on = !on) {
            on ? board.enable485Tx() : board.disable485Tx();
            // Nothing else drives the transmitter line.
            if (((outputs() & PPC405GPIO_Kestrel::kRs485TxEnable) != 0) != on) {
                ++boardChangesLost;
            }
        }
    });
    int suppliesLost = 0;
    for (int cycle = 0; cycle < kPowerCycles; ++cycle) {
        head.powerUpHead();
        suppliesLost += (outputs() & PPC405GPIO_Kestrel::kHeadSupply) == 0 ? 1 : 0;
    }
    stop = true;
    toggler.join();
    EXPECT_EQ(suppliesLost, 0) << "of " << kPowerCycles << " power cycles";
    EXPECT_EQ(boardChangesLost, 0);
}

}  // namespace HeadRegsTest_ns
}  // namespace lmsx::test
