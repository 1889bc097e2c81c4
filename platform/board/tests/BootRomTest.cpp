// The boot ROM flash and its version over a temporary data root: the default
// boot ROM, recording a version, writing an image, and the version of an
// image waiting on flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/boardModel.h"
#include "board/bootRom.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/TemporariesIn.h"

namespace {

namespace fs = std::filesystem;

// Runs the boot ROM calls against real files: each test starts on its own temporary data root,
// puts images or settings below it, makes the calls and compares the files they leave. The flash
// is the file bootrom.bin in the nvram folder and the recorded version is bootrom.version beside
// it, so the two can be set, removed and checked apart. An image waiting on flash is a third
// source, BootRom.bin on Tffs0, with a version that is read from the image's own bytes. A second
// fixture at the end repeats the flash checks for another board, chosen by a setting file written
// before each test body.
class BootRom : public testing::Test {
protected:
    fs::path nvram(const char* name) const { return root_ / "nvram" / name; }
    // The stream is a temporary, so the file is flushed and closed when the statement ends, before
    // the next call under test opens it. An existing file is replaced, but the folder has to
    // exist.
    void write(const fs::path& path, const std::string& bytes) const
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Folds status and text into one string, so one comparison checks both. The buffer starts as
    // "unchanged", so a call that returned OK without writing would show up by that word.
    std::string runningVersion() const
    {
        char text[100] = "unchanged";
        return sysBootRomVerGet(text, sizeof text) == OK ? text : "ERROR";
    }
    // The length is passed on to the call to test short buffers; it must not exceed the 100 bytes
    // that are really there.
    std::string pendingVersion(int length = 100) const
    {
        char text[100] = "unchanged";
        return sysGetBootRomFileVersion(text, length) == OK ? text : "ERROR";
    }

    TempDataRoot dataRoot_;
    // Initialized from dataRoot_, so it has to stay declared after it.
    const fs::path root_ = dataRoot_.path();
};

TEST_F(BootRom, FreshDataRootGetsTheDefaultBootRom)
{
    EXPECT_EQ(runningVersion(), kDefaultBootRomVersion);
    const std::string flash = read(nvram("bootrom.bin"));
    ASSERT_EQ(flash.size(), static_cast<size_t>(BOOT_ROM_SIZE));
    // rfind with position 0 can match only at the very start, so this is a prefix check. The added
    // zero byte makes a longer version that merely begins with the default one fail.
    EXPECT_EQ(flash.rfind(std::string(kBootRomVersionMarker) + kDefaultBootRomVersion + '\0', 0), 0u);
    EXPECT_EQ(flash.back(), '\xFF');
    EXPECT_EQ(read(nvram("bootrom.version")), kDefaultBootRomVersion);
    EXPECT_EQ(pendingVersion(), kDefaultBootRomVersion) << "nothing waits: the running version";
}

TEST_F(BootRom, KeepsTheBootRomADataRootHas)
{
    write(nvram("bootrom.bin"), "an older boot program");
    write(nvram("bootrom.version"), "0.9");
    EXPECT_EQ(runningVersion(), "0.9");
    EXPECT_EQ(read(nvram("bootrom.bin")), "an older boot program");
    // With the flash kept and only the version file gone, the answer is an error; the default
    // version is not put in its place.
    fs::remove(nvram("bootrom.version"));
    EXPECT_EQ(runningVersion(), "ERROR") << "a flash without a recorded version";
}

TEST_F(BootRom, RecordsTheVersionAndReadsItBackWithinTheBuffer)
{
    ASSERT_EQ(sysBootRomVerSet("2.4.1 (build 7)"), OK);
    EXPECT_EQ(runningVersion(), "2.4.1 (build 7)");
    // Room for three characters and the terminating zero, so "2.4.1 (build 7)" is cut to "2.4" and
    // still reported as OK. A length of 0 has no room even for the zero and is refused.
    char shortBuffer[4];
    ASSERT_EQ(sysBootRomVerGet(shortBuffer, sizeof shortBuffer), OK);
    EXPECT_STREQ(shortBuffer, "2.4");
    EXPECT_EQ(sysBootRomVerGet(shortBuffer, 0), ERROR);
    EXPECT_EQ(sysBootRomVerSet(nullptr), ERROR);
    EXPECT_TRUE(temporariesIn(nvram("")).empty());
}

TEST_F(BootRom, WritesAnImageIntoTheFlash)
{
    const std::string image = std::string("boot program ") + kBootRomVersionMarker + "3.0\n";
    write(root_ / "RamDisk0" / "BOOTROM.BIN", image);
    ASSERT_EQ(sysBootRomSet("/RamDisk0/bootrom.bin"), OK) << "case-blind volume names";
    const std::string flash = read(nvram("bootrom.bin"));
    ASSERT_EQ(flash.size(), static_cast<size_t>(BOOT_ROM_SIZE));
    EXPECT_EQ(flash.substr(0, image.size()), image);
    EXPECT_EQ(flash.find_first_not_of('\xFF', image.size()), std::string::npos) << "the rest is erased";
    EXPECT_EQ(runningVersion(), kDefaultBootRomVersion) << "the version is recorded apart";

    // An image of exactly the boot ROM's size is the largest one taken; one byte more is refused
    // in a later test.
    write(root_ / "RamDisk0" / "full.bin", std::string(BOOT_ROM_SIZE, 'f'));
    EXPECT_EQ(sysBootRomSet("/RamDisk0/full.bin"), OK);
    EXPECT_EQ(read(nvram("bootrom.bin")), std::string(BOOT_ROM_SIZE, 'f'));
}

TEST_F(BootRom, ReadsTheFlashAtProcessorAddressesWithinItsArea)
{
    std::string image(BOOT_ROM_SIZE, '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        // i * 7 alone repeats every 256 bytes, so i / 1024 is added to tell the 1 KiB blocks
        // apart: byte 0 is 0, while byte 1024 is 7168 + 1, which is 1 after the cut to eight bits.
        image[i] = static_cast<char>(i * 7 + i / 1024);
    }
    write(root_ / "RamDisk0" / "pattern.bin", image);
    ASSERT_EQ(sysBootRomSet("/RamDisk0/pattern.bin"), OK);
    std::string whole(BOOT_ROM_SIZE, '?');
    ASSERT_EQ(sysBootRomRead(BOOT_ROM_ADRS, whole.data(), BOOT_ROM_SIZE), OK);
    EXPECT_EQ(whole, image);
    char last[2] = {};
    ASSERT_EQ(sysBootRomRead(BOOT_ROM_ADRS + BOOT_ROM_SIZE - 2, last, 2), OK);
    EXPECT_EQ(std::string(last, 2), image.substr(BOOT_ROM_SIZE - 2));

    const struct {
        uint32_t address;
        int bytes;
    } outside[] = {
        {BOOT_ROM_ADRS - 1, 2},                  // starts below the area
        {0xFFFFFFFF, 2},                         // runs past its end, the top of the address space
        {0, 1},                                  // where a 32-bit sum past the end wraps to
        {BOOT_ROM_ADRS, -1},
    };
    for (const auto& c : outside) {
        EXPECT_EQ(sysBootRomRead(c.address, last, c.bytes), ERROR) << std::hex << c.address << " " << c.bytes;
    }
    EXPECT_EQ(sysBootRomRead(BOOT_ROM_ADRS, nullptr, 1), ERROR);
}

TEST_F(BootRom, RefusesImagesItCannotWriteAndKeepsTheFlash)
{
    // Asked first so that the default flash is in place, and the copy taken next holds its bytes
    // for the comparison at the end.
    ASSERT_EQ(runningVersion(), kDefaultBootRomVersion);
    const std::string before = read(nvram("bootrom.bin"));
    write(root_ / "RamDisk0" / "empty.bin", "");
    write(root_ / "RamDisk0" / "large.bin", std::string(BOOT_ROM_SIZE + 1, 'x'));
    for (const char* path : {"/RamDisk0/empty.bin", "/RamDisk0/large.bin", "/RamDisk0/missing.bin", "/RamDisk0"}) {
        EXPECT_EQ(sysBootRomSet(path), ERROR) << path;
    }
    EXPECT_EQ(sysBootRomSet(nullptr), ERROR);
    EXPECT_EQ(read(nvram("bootrom.bin")), before);
}

TEST_F(BootRom, PendingImageGivesTheVersionAfterItsMarker)
{
    const std::string marker = kBootRomVersionMarker;
    // Filler that makes the marker begin ten bytes before the boot ROM's size.
    const std::string far(BOOT_ROM_SIZE - 10, '\xFF');
    // The version ends at a zero byte, a line feed or the end of the file, and is cut to
    // kBootRomVersionChars, so thirty sevens give only that many. The zero byte is built as a
    // string of its own because one inside a literal would end the text there and lose "rest".
    const struct {
        const char* what;
        std::string image;
        std::string version;
    } cases[] = {
        {"ended by a zero byte", "xx" + marker + "2.0.0" + std::string(1, '\0') + "rest", "2.0.0"},
        {"ended by a line feed", marker + "2.0.1\nrest", "2.0.1"},
        {"at the end of the file", "boot" + marker + "2.0.2", "2.0.2"},
        {"longer than counts", marker + std::string(30, '7'), std::string(kBootRomVersionChars, '7')},
        {"no marker", "a boot program without its version", "ERROR"},
        {"empty version", marker + "\n", "ERROR"},
        {"marker beyond the boot ROM's size", far + marker + "9.9", "ERROR"},
        {"empty file", "", "ERROR"},
    };
    for (const auto& c : cases) {
        write(root_ / "Tffs0" / "BootRom.bin", c.image);
        // An image that waits but has no usable version gives an error, unlike no image at all,
        // which gives the running version.
        EXPECT_EQ(pendingVersion(), c.version) << c.what;
    }
    write(root_ / "Tffs0" / "BootRom.bin", marker + "2.5.0");
    EXPECT_EQ(pendingVersion(4), "2.5");
    EXPECT_EQ(sysGetBootRomFileVersion(nullptr, 10), ERROR);
}

// The PowerPC 860 board (R7): a 256 KiB flash at 0xFF800000 whose image area
// runs from 0xFF800100 up to and including 0xFF83FFFE.
class Ppc860BootRom : public BootRom {
protected:
    // Runs before the test body, so the board is already named when the first boot ROM call is
    // made.
    void SetUp() override { write(root_ / kBoardSettingFile, "ppc860\n"); }
    static constexpr uint32_t kFlash = 0xFF800000;
    static constexpr int kFlashSize = 256 * 1024;
    static constexpr int kImageOffset = 0x100;
    // Offsets 0x100 to 0x3FFFE inclusive: 262143 - 256 = 261887 bytes. The flash's last byte, at
    // 0x3FFFF, is outside the area.
    static constexpr int kImageSize = 261887;
};

TEST_F(Ppc860BootRom, IsTheBoardTheDataRootNames)
{
    EXPECT_EQ(boardModel(), BoardModel::Ppc860);
    EXPECT_TRUE(boardModelSettingValid());
    // The setting takes effect at the next call, within the same test. An unknown name and a
    // missing file both give the PowerPC 405 board; only boardModelSettingValid tells them apart.
    write(root_ / kBoardSettingFile, "ppc999");
    EXPECT_EQ(boardModel(), BoardModel::Ppc405);
    EXPECT_FALSE(boardModelSettingValid());
    fs::remove(root_ / kBoardSettingFile);
    EXPECT_EQ(boardModel(), BoardModel::Ppc405);
    EXPECT_TRUE(boardModelSettingValid()) << "no setting is the PowerPC 405 board";
}

TEST_F(Ppc860BootRom, DefaultImageStartsAtItsAreaAndReadsAtTheFlashEdges)
{
    EXPECT_EQ(runningVersion(), kDefaultBootRomVersion);
    const std::string flash = read(nvram("bootrom.bin"));
    ASSERT_EQ(flash.size(), static_cast<size_t>(kFlashSize));
    EXPECT_EQ(flash.find(kBootRomVersionMarker), static_cast<size_t>(kImageOffset));

    char bytes[2] = {};
    // Reads may cover the whole flash, not just the image area: 0xFF800000 lies below the area and
    // 0xFF83FFFF after it, and both can be read. Two bytes from 0xFF83FFFF would pass the end.
    const struct {
        uint32_t address;
        int bytes;
        STATUS status;
    } cases[] = {
        {kFlash, 1, OK},                  // the flash's first byte
        {kFlash + kFlashSize - 1, 1, OK},  // its last
        {kFlash - 1, 1, ERROR},
        {kFlash + kFlashSize - 1, 2, ERROR},
        {BOOT_ROM_ADRS, 1, ERROR},  // the PowerPC 405 board's flash is not there
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sysBootRomRead(c.address, bytes, c.bytes), c.status) << std::hex << c.address;
    }
}

TEST_F(Ppc860BootRom, ImageFillsItsAreaAndKeepsTheBytesAroundIt)
{
    std::string flash(kFlashSize, '\0');
    for (size_t i = 0; i < flash.size(); ++i) {
        // The pattern makes the last byte 0xFC (255 * 5 + 1 = 1276, cut to eight bits). As it is
        // not 0xFF, the search for the end of the erased area further down stops exactly there.
        flash[i] = static_cast<char>(i * 5 + 1);
    }
    write(nvram("bootrom.bin"), flash);
    const std::string image(kImageSize, 'i');
    write(root_ / "RamDisk0" / "area.bin", image);
    ASSERT_EQ(sysBootRomSet("/RamDisk0/area.bin"), OK);
    std::string expected = flash;
    expected.replace(kImageOffset, kImageSize, image);
    EXPECT_EQ(read(nvram("bootrom.bin")), expected) << "the first 256 bytes and the last byte stay";

    write(root_ / "RamDisk0" / "short.bin", "short");
    ASSERT_EQ(sysBootRomSet("/RamDisk0/short.bin"), OK);
    const std::string shortWritten = read(nvram("bootrom.bin"));
    EXPECT_EQ(shortWritten.substr(kImageOffset, 5), "short");
    EXPECT_EQ(shortWritten.find_first_not_of('\xFF', kImageOffset + 5), static_cast<size_t>(kFlashSize - 1))
        << "the rest of the area is erased, up to the last byte that is not the area's";

    write(root_ / "RamDisk0" / "large.bin", std::string(kImageSize + 1, 'x'));
    EXPECT_EQ(sysBootRomSet("/RamDisk0/large.bin"), ERROR) << "one byte more than the area";
    EXPECT_EQ(read(nvram("bootrom.bin")), shortWritten);
}

}  // namespace
