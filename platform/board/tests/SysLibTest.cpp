// NVRAM, boot line start-up, Ethernet address and reboot over a temporary data root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vxworks/atomicReplace.h"
#include "board/boardFile.h"
#include "board/sysLib.h"
#include "vxworks/ioLib.h"
#include "vxworks/reboot.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/TemporariesIn.h"

namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so a boot line or address stored by one test does not
// reach the next.
class BoardTest : public testing::Test {
protected:
    // Writes the file directly, past the board functions, to plant content they did not produce.
    // The nvram directory must exist, since ofstream creates none, and a failed open goes
    // unreported.
    void writeHostFile(const char* name, const std::string& content) {
        std::ofstream(root_ / "nvram" / name, std::ios::binary) << content;
    }

    TempDataRoot dataRoot_;
    // Initialized from dataRoot_, so it must stay declared after it.
    const fs::path root_ = dataRoot_.path();
};

TEST_F(BoardTest, FirstStartWritesTheDefaultBootLine) {
    ASSERT_EQ(boardInit(), OK);
    EXPECT_TRUE(fs::exists(root_ / "nvram" / "nvram.bin"));
    EXPECT_STREQ(sysBootParams.bootDev, "emac");
    EXPECT_STREQ(sysBootParams.ead, "192.168.0.10:ffffff00");
    EXPECT_STREQ(sysBootParams.startupScript, "/tffs0/startup") << "a fresh sensor boots from flash";
    char stored[BOOT_LINE_SIZE + 1];
    ASSERT_EQ(sysNvRamGet(stored, BOOT_LINE_SIZE, NV_BOOT_OFFSET), OK);
    EXPECT_STREQ(stored, sysBootLine);
}

TEST_F(BoardTest, StartKeepsTheStoredBootLine) {
    // sizeof counts the terminating zero, so it is stored too and ends the line when it is read
    // back.
    const char line[] = "emac(0,0)h:f e=10.1.2.3:ffff0000 o=console=0";
    ASSERT_EQ(sysNvRamSet(line, sizeof line, NV_BOOT_OFFSET), OK);
    ASSERT_EQ(boardInit(), OK);
    EXPECT_STREQ(sysBootLine, line);
    EXPECT_STREQ(sysBootParams.ead, "10.1.2.3:ffff0000");
    EXPECT_STREQ(sysBootParams.other, "console=0");
}

TEST_F(BoardTest, StartWithABootLineThatDoesNotParseClearsTheParameters) {
    const char line[] = "emac(0,0)h:f zz=1";
    ASSERT_EQ(sysNvRamSet(line, sizeof line, NV_BOOT_OFFSET), OK);
    EXPECT_EQ(boardInit(), ERROR);
    EXPECT_STREQ(sysBootLine, line);
    // The device name comes before the rejected zz field, so an empty bootDev shows that nothing
    // parsed up to the error is left behind.
    EXPECT_STREQ(sysBootParams.bootDev, "");
}

TEST_F(BoardTest, StartRemovesTemporaryFilesOfWritesCutShort) {
    const char line[] = "emac(0,0)h:f e=10.1.2.3:ffff0000";
    ASSERT_EQ(sysNvRamSet(line, sizeof line, NV_BOOT_OFFSET), OK);
    // Plants leftovers under the names atomicReplaceTemporary gives for these files. The start
    // must delete them without taking the half-written nvram.bin for the stored one, which the
    // boot line check covers.
    for (const char* file : {"nvram.bin", "enetaddr", "bootrom.bin"}) {
        std::ofstream(atomicReplaceTemporary(boardFilePath(file).string())) << "half a write of " << file;
    }
    ASSERT_EQ(boardInit(), OK);
    EXPECT_STREQ(sysBootLine, line);
    EXPECT_THAT(temporariesIn(root_ / "nvram"), ::testing::IsEmpty());
}

TEST_F(BoardTest, NvRamKeepsBytesOutsideAWrite) {
    ASSERT_EQ(sysNvRamSet("abcdef", 6, 10), OK);
    ASSERT_EQ(sysNvRamSet("XY", 2, 12), OK);
    char bytes[9];
    // The first write fills bytes 10 to 15 and the second replaces 12 and 13, giving abXYef.
    // Reading eight bytes from 9 adds a neighbour on either side, both zero in a fresh NVRAM.
    ASSERT_EQ(sysNvRamGet(bytes, 8, 9), OK);
    EXPECT_EQ(std::string(bytes, 8), std::string("\0abXYef\0", 8));
    EXPECT_EQ(fs::file_size(root_ / "nvram" / "nvram.bin"), static_cast<uintmax_t>(NV_RAM_SIZE));
}

TEST_F(BoardTest, NvRamRefusesRangesOutsideIt) {
    struct Range {
        int length, offset;
    };
    // The pairs are a negative length, a negative offset, one byte too many, a start just past the
    // end, and a range that starts inside but ends five bytes beyond.
    const Range ranges[] = {{-1, 0}, {1, -1}, {NV_RAM_SIZE + 1, 0}, {1, NV_RAM_SIZE}, {10, NV_RAM_SIZE - 5}};
    char buffer[NV_RAM_SIZE + 2] = {};
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.length << " bytes at " << r.offset);
        EXPECT_EQ(sysNvRamGet(buffer, r.length, r.offset), ERROR);
        EXPECT_EQ(sysNvRamSet(buffer, r.length, r.offset), ERROR);
    }
    EXPECT_EQ(sysNvRamGet(buffer, 5, NV_RAM_SIZE - 5), OK);
    EXPECT_EQ(sysNvRamSet(buffer, 0, NV_RAM_SIZE), OK);
}

TEST_F(BoardTest, EthernetAddressDefaultsAndPersists) {
    unsigned char address[6] = {};
    ASSERT_EQ(sysEnetAddrGet(0, address), OK);
    // Bit 0 of the first byte marks multicast and bit 1 a locally administered address, so the
    // mask must leave 0x02.
    EXPECT_EQ(address[0] & 0x03, 0x02) << "a default address must be locally administered and unicast";

    const unsigned char wanted[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE};
    ASSERT_EQ(sysEnetAddrSet(0, wanted), OK);
    ASSERT_EQ(sysEnetAddrGet(0, address), OK);
    EXPECT_EQ(std::memcmp(address, wanted, 6), 0);

    EXPECT_EQ(sysEnetAddrGet(1, address), ERROR);
    EXPECT_EQ(sysEnetAddrSet(1, wanted), ERROR);
}

// Each data root gets an address of its own the first time it is asked, kept
// in its NVRAM: sensors side by side are told apart by it. It carries the
// prefix the updater checks for, so that no update asks about it.
TEST_F(BoardTest, EachFreshDataRootKeepsAnEthernetAddressOfItsOwn) {
    unsigned char first[6] = {};
    ASSERT_EQ(sysEnetAddrGet(0, first), OK);
    EXPECT_TRUE(fs::exists(root_ / "nvram" / "enetaddr"));
    unsigned char again[6] = {};
    ASSERT_EQ(sysEnetAddrGet(0, again), OK);
    EXPECT_EQ(std::memcmp(first, again, 6), 0);

    // Constructing a second root redirects the board calls that follow, so the next get finds no
    // stored address and draws a new one.
    TempDataRoot otherRoot;
    unsigned char other[6] = {};
    ASSERT_EQ(sysEnetAddrGet(0, other), OK);
    EXPECT_NE(std::memcmp(first, other, 6), 0);
    for (const unsigned char* drawn : {first, other}) {
        EXPECT_EQ(std::vector<unsigned char>(drawn, drawn + 3), (std::vector<unsigned char>{0x02, 0x4C, 0x4D}));
    }
    EXPECT_NE(std::memcmp(first + 3, other + 3, 3), 0) << "the lower three bytes are drawn";
}

TEST_F(BoardTest, EthernetAddressThatDoesNotReadBackIsAnError) {
    const char* stored[] = {"00:11:22:33:44\n", "00:11:22:33:44:zz\n", "00:11:22:33:44:55:66\n"};
    for (const char* text : stored) {
        SCOPED_TRACE(text);
        writeHostFile("enetaddr", text);
        // The nines are markers: after an error the first must still be there, showing that it was
        // not overwritten.
        unsigned char address[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(sysEnetAddrGet(0, address), ERROR);
        EXPECT_EQ(address[0], 9);
    }
}

TEST_F(BoardTest, RebootFlushesStreamsAndEndsWithTheRebootCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The death test runs this test again in a fresh process with a data root
    // of its own; the file it writes is the one this process set first. A
    // reboot runs no destructors, so that process removes its own root first.
    const fs::path path = root_ / "pending.txt";
    // The zero keeps a value already set. The child process inherits the parent's path, and
    // overwriting it with its own would put the file in the root it is about to remove.
    setenv("LMSX_BOARD_PENDING_FILE", path.c_str(), 0);
    // The child neither flushes nor closes the file itself, so the text reaches the parent only if
    // the reboot flushes open streams before the process ends.
    EXPECT_EXIT(
        {
            FILE* file = std::fopen(std::getenv("LMSX_BOARD_PENDING_FILE"), "w");
            std::fputs("unflushed line", file);
            std::error_code ec;
            fs::remove_all(root_, ec);
            sysToMonitor(BOOT_NORMAL);
        },
        testing::ExitedWithCode(LMSX_REBOOT_EXIT_CODE), "");
    unsetenv("LMSX_BOARD_PENDING_FILE");
    std::ifstream in(path);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "unflushed line");
}

}  // namespace
