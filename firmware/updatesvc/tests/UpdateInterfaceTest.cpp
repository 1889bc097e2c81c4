// The update service's shell functions over a temporary data root: the texts
// and results the updater parses, file keys against md5sum, and the boot ROM
// read, compared, extracted and installed through the board's flash files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/boardModel.h"
#include "board/bootRom.h"
#include "updatesvc/BootRomArea.h"
#include "updatesvc/UpdateInterface.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

// The text every sensor and updater build mixes into file keys.
constexpr char kUpdateKeyMix[] = "lmsx.keyed.digest.mix.2011";

struct UiReply {
    int32_t result;
    std::string printed;
};

class UpdateInterface : public testing::Test {
protected:
    fs::path volumeFile(const char* volume, const char* name) const { return fs::path(root_.path()) / volume / name; }
    fs::path nvram(const char* name) const { return fs::path(root_.path()) / "nvram" / name; }
    static void write(const fs::path& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // What a call printed and returned.
    template <typename Call>
    static UiReply call(Call function)
    {
        ConsoleCapture capture;
        const int32_t result = function();
        return {result, capture.text()};
    }
    // The flash as the board holds it, with a recognisable pattern.
    std::string flashWithPattern() const
    {
        std::string image(BOOT_ROM_SIZE, '\0');
        for (size_t i = 0; i < image.size(); ++i) {
            image[i] = static_cast<char>(i * 13 + i / 1024);
        }
        write(nvram("bootrom.bin"), image);
        return image;
    }

    TempDataRoot root_;
};

std::string md5sumOfKeyedFile(const fs::path& path)
{
    const std::string command = "(cat '" + path.string() + "'; printf %s '" + kUpdateKeyMix + "') | md5sum";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "cannot run md5sum";
    }
    char digest[33] = {};
    const size_t got = std::fread(digest, 1, 32, pipe);
    pclose(pipe);
    return std::string(digest, got);
}

TEST_F(UpdateInterface, GetInterfaceVersionIsTwo)
{
    const UiReply reply = call([] { return UIGetInterfaceVersion(); });
    EXPECT_EQ(reply.result, 2);
    EXPECT_EQ(reply.printed, "");
}

TEST_F(UpdateInterface, FileKeyIsTheKeyedDigestThatMd5sumGives)
{
    // Around the 1000-byte pieces the file is read in.
    for (size_t size : {0, 999, 1000, 1001, 5000}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>(i * 31 + 7);
        }
        write(volumeFile("RamDisk0", "Module.out"), bytes);
        const UiReply reply = call([] { return UIGenerateFileKey("/RamDisk0/MODULE.OUT"); });
        EXPECT_EQ(reply.result, 0) << size;
        const std::string digest = md5sumOfKeyedFile(volumeFile("RamDisk0", "Module.out"));
        EXPECT_EQ(reply.printed, std::string("{").append(digest).append("}\n")) << size;
    }
    for (const char* missing : {"/RamDisk0/none.out", "/RamDisk0/../escape"}) {
        const UiReply reply = call([missing] { return UIGenerateFileKey(missing); });
        EXPECT_EQ(reply.result, 1) << missing;
        EXPECT_EQ(reply.printed, "") << missing;
    }
    EXPECT_EQ(call([] { return UIGenerateFileKey(nullptr); }).result, 1);
}

TEST_F(UpdateInterface, BootRomVersionIsSetVerifiedAndReadBack)
{
    UiReply reply = call([] { return UISetBOOTROMVersion("2.7.1 (build 44)"); });
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.printed, "");
    reply = call([] { return UIGetBOOTROMVersion(); });
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.printed, "{2.7.1 (build 44)}\n");

    // Recorded whole, but only 99 characters read back.
    const std::string longVersion(150, 'v');
    reply = call([&] { return UISetBOOTROMVersion(longVersion.c_str()); });
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.printed, "UI_ERROR_VERIFY_NEW_BOOTROM_VERSION_FAILED\n");
    EXPECT_EQ(read(nvram("bootrom.version")), longVersion);

    fs::remove(nvram("bootrom.version"));
    reply = call([] { return UIGetBOOTROMVersion(); });
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.printed, "UI_ERROR_GET_BOOTROM_VERSION_READBACK_FAILED\n");

    fs::create_directories(nvram("bootrom.version"));  // nothing can replace it
    reply = call([] { return UISetBOOTROMVersion("3.0"); });
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.printed, "UI_ERROR_SET_BOOTROM_VERSION_FAILED\n");
}

TEST_F(UpdateInterface, CompareChecksEveryBlockAndNothingPastTheArea)
{
    const std::string flash = flashWithPattern();
    std::string lastByteChanged = flash;
    lastByteChanged.back() ^= 1;
    const std::string longer = flash + std::string(400000 - BOOT_ROM_SIZE, '\xFF');
    const struct {
        const char* what;
        std::string file;
        int32_t result;
        const char* printed;
    } cases[] = {
        {"the flash's bytes", flash, 0, "BOOTROMS_IDENTICAL\n"},
        {"the last byte differs", lastByteChanged, 0, "BOOTROMS_DIFFERENT\n"},
        {"first block differs", "x" + flash.substr(1), 0, "BOOTROMS_DIFFERENT\n"},
        {"400000 bytes, same start", longer, 0, "BOOTROMS_IDENTICAL\n"},
        {"one byte longer", flash + '\xFF', 0, "BOOTROMS_IDENTICAL\n"},
        {"longer, its last area byte differs", lastByteChanged + longer.substr(BOOT_ROM_SIZE), 0,
         "BOOTROMS_DIFFERENT\n"},
        {"1000 bytes", flash.substr(0, 1000), 1, "UI_ERROR_FILE_READ_FAILED\n"},
        {"one byte short", flash.substr(0, BOOT_ROM_SIZE - 1), 1, "UI_ERROR_FILE_READ_FAILED\n"},
        {"empty", "", 1, "UI_ERROR_FILE_READ_FAILED\n"},
    };
    for (const auto& c : cases) {
        write(volumeFile("RamDisk0", "BOOTROM.BIN"), c.file);
        const UiReply reply = call([] { return UICompareBOOTROMToFile("/RamDisk0/BOOTROM.BIN"); });
        EXPECT_EQ(reply.result, c.result) << c.what;
        EXPECT_EQ(reply.printed, c.printed) << c.what;
    }
    for (const char* missing : {"/RamDisk0/missing.bin", "/elsewhere/bootrom.bin"}) {
        const UiReply reply = call([missing] { return UICompareBOOTROMToFile(missing); });
        EXPECT_EQ(reply.result, 1) << missing;
        EXPECT_EQ(reply.printed, "UI_ERROR_FILE_NOT_FOUND\n") << missing;
    }
}

TEST_F(UpdateInterface, ExtractWritesTheFlashAndKeepsOnlyACopyThatComparesIdentical)
{
    const std::string flash = flashWithPattern();
    write(volumeFile("RamDisk0", "BootRom.bin"), "an older copy");
    UiReply reply = call([] { return UIExtractBOOTROMToFile("/RamDisk0/BOOTROM.BIN"); });
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.printed, "BOOTROMS_IDENTICAL\n");
    EXPECT_EQ(read(volumeFile("RamDisk0", "BootRom.bin")), flash) << "replaced under its own name";

    // A destination that runs out of space: the file size limit stands in for
    // a full volume (a link to /dev/full would lead out of the volume, which
    // the volume layer refuses).
    {
        const fs::path copy = volumeFile("RamDisk0", "copy.bin");
        struct rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 1000;
        setrlimit(RLIMIT_FSIZE, &small);
        reply = call([] { return UIExtractBOOTROMToFile("/RamDisk0/copy.bin"); });
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        EXPECT_EQ(reply.result, 1);
        EXPECT_EQ(reply.printed, "UI_ERROR_FILE_WRITE_FAILED\n");
        EXPECT_FALSE(fs::exists(copy)) << "a copy that is not the boot ROM is removed";
    }

    // A link that leads out of the volume is refused and left as it was.
    {
        const fs::path outside = volumeFile("RamDisk0", "..") / "outside.bin";
        write(outside, "kept");
        const fs::path link = volumeFile("RamDisk0", "link.bin");
        fs::create_symlink(outside, link);
        reply = call([] { return UIExtractBOOTROMToFile("/RamDisk0/link.bin"); });
        EXPECT_EQ(reply.result, 1);
        EXPECT_EQ(reply.printed, "UI_ERROR_FILE_CREATE_FAILED\n");
        EXPECT_EQ(read(outside), "kept");
        fs::remove(link);
        fs::remove(outside);
    }

    reply = call([] { return UIExtractBOOTROMToFile("/RamDisk0/no/such/folder.bin"); });
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.printed, "UI_ERROR_FILE_CREATE_FAILED\n");
}

TEST_F(UpdateInterface, InstallWritesTheImageIntoTheFlash)
{
    const std::string image = std::string("new boot program ") + kBootRomVersionMarker + "2.7.1";
    write(volumeFile("RamDisk0", "BOOTROM.BIN"), image);
    UiReply reply = call([] { return UIInstallBOOTROMFromFile("/RamDisk0/bootrom.bin"); });
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.printed, "");
    EXPECT_EQ(read(nvram("bootrom.bin")).substr(0, image.size()), image);

    reply = call([] { return UIInstallBOOTROMFromFile("/RamDisk0/missing.bin"); });
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.printed, "UI_ERROR_FILE_NOT_FOUND\n");

    // Opens, but the flash cannot take it: tried twice, then refused.
    write(volumeFile("RamDisk0", "large.bin"), std::string(BOOT_ROM_SIZE + 1, 'x'));
    const std::string before = read(nvram("bootrom.bin"));
    reply = call([] { return UIInstallBOOTROMFromFile("/RamDisk0/large.bin"); });
    EXPECT_EQ(reply.result, 1);
    EXPECT_EQ(reply.printed, "UI_ERROR_INSTALL_BOOTROM_FAILED\n");
    EXPECT_EQ(read(nvram("bootrom.bin")), before);
}

// The oldest boards' build (Flashserve7) on the PowerPC 860 board: its area
// runs from 0xFF800100 up to and including 0xFF83FFFE of the 256 KiB flash
// at 0xFF800000; the 256 bytes before it and the byte after it are not part
// of it.
class OldestBoardsBootRom : public UpdateInterface {
protected:
    static constexpr size_t kFlashBytes = 256 * 1024;
    static constexpr size_t kAreaStart = 0x100;                  // 0xFF800100
    static constexpr size_t kAreaLast = kFlashBytes - 2;         // 0xFF83FFFE
    static constexpr size_t kAreaBytes = kAreaLast - kAreaStart + 1;

    void SetUp() override
    {
        write(fs::path(root_.path()) / kBoardSettingFile, "ppc860");
        flash_.resize(kFlashBytes);
        for (size_t i = 0; i < flash_.size(); ++i) {
            flash_[i] = static_cast<char>(i * 11 + i / 999);
        }
        write(nvram("bootrom.bin"), flash_);
    }
    std::string area() const { return flash_.substr(kAreaStart, kAreaBytes); }
    // The flash with one byte changed.
    void changeFlashByte(size_t at)
    {
        std::string changed = flash_;
        changed[at] ^= 0x5A;
        write(nvram("bootrom.bin"), changed);
    }
    static UiReply compare(const std::string& file)
    {
        write(fs::path(volumeDataRoot()) / "RamDisk0" / "BOOTROM.BIN", file);
        return call([] { return compareBootRomAreaToFile(kOldestBoardsBootRom, "/RamDisk0/BOOTROM.BIN"); });
    }

    std::string flash_;
};

TEST_F(OldestBoardsBootRom, CompareStopsWhereTheFileEndsAndNeverReadsPastTheArea)
{
    std::string firstChanged = area();
    firstChanged.front() ^= 1;
    std::string lastChanged = area();
    lastChanged.back() ^= 1;
    const struct {
        const char* what;
        std::string file;
        const char* printed;
    } cases[] = {
        {"the area's bytes", area(), "BOOTROMS_IDENTICAL\n"},
        {"its first byte differs", firstChanged, "BOOTROMS_DIFFERENT\n"},
        {"its last byte differs", lastChanged, "BOOTROMS_DIFFERENT\n"},
        {"one byte past the area, the flash's own", area() + flash_.back(), "BOOTROMS_DIFFERENT\n"},
        {"the flash from one byte before the area", flash_.substr(kAreaStart - 1, kAreaBytes), "BOOTROMS_DIFFERENT\n"},
        {"a shorter file that matches", area().substr(0, 1000), "BOOTROMS_IDENTICAL\n"},
        {"a shorter file that differs", "x" + area().substr(1, 999), "BOOTROMS_DIFFERENT\n"},
        {"empty", "", "BOOTROMS_IDENTICAL\n"},
    };
    for (const auto& c : cases) {
        const UiReply reply = compare(c.file);
        EXPECT_EQ(reply.result, 0) << c.what;
        EXPECT_EQ(reply.printed, c.printed) << c.what;
    }
    const UiReply missing =
        call([] { return compareBootRomAreaToFile(kOldestBoardsBootRom, "/RamDisk0/missing.bin"); });
    EXPECT_EQ(missing.result, 1);
    EXPECT_EQ(missing.printed, "UI_ERROR_FILE_NOT_FOUND\n");
}

TEST_F(OldestBoardsBootRom, BytesJustOutsideTheAreaAreNotCompared)
{
    for (size_t outside : {kAreaStart - 1, kAreaLast + 1}) {
        changeFlashByte(outside);
        const UiReply reply = compare(area());
        EXPECT_EQ(reply.printed, "BOOTROMS_IDENTICAL\n") << outside;
    }
    for (size_t inside : {kAreaStart, kAreaLast}) {
        changeFlashByte(inside);
        const UiReply reply = compare(area());
        EXPECT_EQ(reply.printed, "BOOTROMS_DIFFERENT\n") << inside;
    }
}

TEST_F(OldestBoardsBootRom, ExtractWritesExactlyTheArea)
{
    const UiReply reply =
        call([] { return extractBootRomAreaToFile(kOldestBoardsBootRom, "/RamDisk0/BOOTROM.BIN"); });
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.printed, "BOOTROMS_IDENTICAL\n");
    EXPECT_EQ(read(volumeFile("RamDisk0", "BOOTROM.BIN")), area()) << "first byte 0xFF800100, last 0xFF83FFFE";

    // On the current board there is no flash at the oldest boards' area.
    fs::remove(fs::path(root_.path()) / kBoardSettingFile);
    fs::remove(nvram("bootrom.bin"));
    const UiReply other =
        call([] { return extractBootRomAreaToFile(kOldestBoardsBootRom, "/RamDisk0/other.bin"); });
    EXPECT_EQ(other.result, 1);
    EXPECT_EQ(other.printed, "UI_ERROR_FILE_WRITE_FAILED\n");
    EXPECT_FALSE(fs::exists(volumeFile("RamDisk0", "other.bin")));
}

}  // namespace
