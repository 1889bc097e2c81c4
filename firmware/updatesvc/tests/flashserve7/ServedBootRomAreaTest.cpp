// Flashserve7 as built: its objects, with the boot-ROM area compiled for the
// oldest boards, serve the shell functions from 0xFF800100 up to and
// including 0xFF83FFFE of the PowerPC 860 board's 256 KiB flash.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/boardModel.h"
#include "updatesvc/BootRomArea.h"
#include "updatesvc/UpdateInterface.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kFlashBytes = 256 * 1024;
constexpr size_t kAreaStart = 0x100;           // 0xFF800100
constexpr size_t kAreaLast = kFlashBytes - 2;  // 0xFF83FFFE

struct UiReply {
    int32_t result;
    std::string printed;
};

template <typename Call>
UiReply call(Call function)
{
    ConsoleCapture capture;
    const int32_t result = function();
    return {result, capture.text()};
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string read(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The oldest board with a recognisable flash.
class ServedBootRomArea : public testing::Test {
protected:
    void SetUp() override
    {
        write(fs::path(root_.path()) / kBoardSettingFile, "ppc860");
        flash_.resize(kFlashBytes);
        for (size_t i = 0; i < flash_.size(); ++i) {
            flash_[i] = static_cast<char>(i * 7 + i / 997);
        }
        write(fs::path(root_.path()) / "nvram" / "bootrom.bin", flash_);
    }
    fs::path ramDiskFile(const char* name) const { return fs::path(root_.path()) / "RamDisk0" / name; }
    std::string area() const { return flash_.substr(kAreaStart, kAreaLast - kAreaStart + 1); }

    TempDataRoot root_;
    std::string flash_;
};

TEST_F(ServedBootRomArea, IsTheOldestBoardsArea)
{
    const BootRomArea& served = servedBootRomArea();
    EXPECT_EQ(served.address, kOldestBoardsBootRom.address);
    EXPECT_EQ(served.bytes, kOldestBoardsBootRom.bytes);
    EXPECT_FALSE(served.wholeFile);
}

// What the shell functions read and compare is that area; a file may hold
// less of it (the area's details: UpdateInterfaceTest.cpp).
TEST_F(ServedBootRomArea, ShellFunctionsServeIt)
{
    UiReply reply = call([] { return UIExtractBOOTROMToFile("/RamDisk0/BOOTROM.BIN"); });
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.printed, "BOOTROMS_IDENTICAL\n");
    EXPECT_EQ(read(ramDiskFile("BOOTROM.BIN")), area());

    write(ramDiskFile("BOOTROM.BIN"), area().substr(0, 1000));
    reply = call([] { return UICompareBOOTROMToFile("/RamDisk0/BOOTROM.BIN"); });
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(reply.printed, "BOOTROMS_IDENTICAL\n");
}

}  // namespace
