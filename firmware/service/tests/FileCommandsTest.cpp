/*
 * Checks the memory dump and file display commands against a temporary data root that stands in
 * for the sensor's volumes. Files are placed or read on the host through volumeResolve, while the
 * commands under test use sensor names. The refusal cases check that addresses outside the
 * sensor's memory and files outside its volumes yield an error and no data.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../../../platform/vxworks/tests/TempDataRoot.h"
#include "board/sysBus.h"
#include "service/FileCommands.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace {

// An unresolved name becomes an empty path, which fails to open and gives an empty string.
std::string fileCommandsHostText(const char* sensorName)
{
    std::ifstream in(volumeResolve(sensorName).value_or(""));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class FileCommandsTest : public testing::Test {
protected:
    // The volume folders must exist before a command or a test creates a file in them.
    void SetUp() override
    {
        std::filesystem::create_directories(*volumeResolve("/RamDisk0/"));
        std::filesystem::create_directories(*volumeResolve("/Tffs0/"));
    }
    TempDataRoot root_;
};

TEST_F(FileCommandsTest, CopyBytesDumpsTheSensorsMemoryByteByByte)
{
    auto* buffer = static_cast<unsigned char*>(cacheDmaMalloc(64));
    ASSERT_NE(buffer, nullptr);
    // 128 and 255 would come out negative if the bytes were printed as signed.
    const unsigned char bytes[] = {0, 1, 127, 128, 255};
    std::memcpy(buffer, bytes, sizeof bytes);
    EXPECT_EQ(copy_bytes(sysBusAddress(buffer), 5), 0);
    EXPECT_EQ(fileCommandsHostText("/RamDisk0/debug_data.txt"), "0\n1\n127\n128\n255\n");
    cacheDmaFree(buffer);
}

TEST_F(FileCommandsTest, CopyBytesRefusesAddressesOutsideTheSensorsMemory)
{
    // 0xFFFFFFF0 plus the 16 bytes asked for wraps round to 0 in 32 bits, so a check of the end
    // address alone could be fooled.
    for (uint32_t address : {0u, 0xFFFFFFF0u, 0xEF600700u}) {
        ConsoleCapture capture;
        EXPECT_EQ(copy_bytes(address, 16), -1) << address;
        EXPECT_NE(capture.text().find("outside the sensor's memory"), std::string::npos) << address;
    }
    // The refusal comes before the output file is created.
    EXPECT_FALSE(std::filesystem::exists(*volumeResolve("/RamDisk0/debug_data.txt")));
}

TEST_F(FileCommandsTest, CatShowsVolumeFilesOnly)
{
    std::ofstream(*volumeResolve("/Tffs0/note.txt")) << "line one\nline two\n";
    // A link planted in the volume that leads to a host file is not followed.
    std::filesystem::create_symlink("/etc/passwd", *volumeResolve("/Tffs0/link_passwd"));
    struct {
        const char* name;
        int32_t status;
        const char* shown;
    } const cases[] = {
        {"/Tffs0/note.txt", 0, "\nline one\nline two\n\n"},
        {"/TFFS0/NOTE.TXT", 0, "\nline one\nline two\n\n"},
        {"note.txt", 0, "\nline one\nline two\n\n"},
        {"/etc/passwd", -1, "Error opening file - /etc/passwd - "},
        {"/Tffs0/../../../etc/passwd", -1, "Error opening file"},
        {"/Tffs0/link_passwd", -1, "Error opening file - /Tffs0/link_passwd - "},
        {"/Tffs0/missing.txt", -1, "Error opening file - /Tffs0/missing.txt - "},
        {"", -1, "SYNTAX:  cat(filename)"},
        {nullptr, -1, "SYNTAX:  cat(filename)"},
    };
    for (const auto& c : cases) {
        ConsoleCapture capture;
        // Streaming a null char pointer is not allowed, hence the substitute text.
        EXPECT_EQ(cat(c.name), c.status) << (c.name ? c.name : "(null)");
        EXPECT_NE(capture.text().find(c.shown), std::string::npos) << capture.text();
        // A Unix password file has a line starting with root:, so this catches host text printed
        // beside an error.
        EXPECT_EQ(capture.text().find("root:"), std::string::npos);
    }
}

}  // namespace
