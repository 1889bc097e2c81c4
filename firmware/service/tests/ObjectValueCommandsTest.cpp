#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../../../platform/vxworks/tests/TempDataRoot.h"
#include "boot/product/VersionManager.h"
#include "service/ObjectValueCommands.h"
#include "vxworks/console.h"

using lmsx::VersionManager;

namespace {

struct RovCase {
    const char* name;
    int32_t result;
    std::string printed;
};

std::string rovPrinted(const char* name, int32_t& result)
{
    ConsoleCapture capture;
    result = ROV(name);
    return capture.text();
}

TEST(ObjectValueCommands, NamesMatchEitherFormWithoutRegardToCaseAndPrintTheValueAlone)
{
    const std::string protocol = std::to_string(VersionManager::CAMERA_SW_VERSION.GetProtocolVersion()) + "\n";
    const std::string firmware = std::string(VersionManager::CAMERA_SW_VERSION.GetVersionText()) + "\n";
    const RovCase cases[] = {
        {"protocolversion", 0, protocol},
        {"Resource.ProtocolVersion", 0, protocol},
        {"FirmwareVersion", 0, firmware},
        {"RESOURCE.RELEASELABEL", 0, std::string(VersionManager::RELEASE_LABEL) + "\n"},
        {"BlockVersion", 0, "1\n"},
        {"", 1, "OBJECT_NOT_SPECIFIED\n"},
        {nullptr, 1, "OBJECT_NOT_SPECIFIED\n"},
        {"Resource.Nothing", 1, "OBJECT_NOT_FOUND\n"},
        {"Resource.", 1, "OBJECT_NOT_FOUND\n"},
    };
    for (const RovCase& c : cases) {
        int32_t result = -1;
        EXPECT_EQ(rovPrinted(c.name, result), c.printed) << (c.name ? c.name : "(null)");
        EXPECT_EQ(result, c.result) << (c.name ? c.name : "(null)");
    }
}

TEST(ObjectValueCommands, FlashFreeBytesNeedTheFlashVolume)
{
    TempDataRoot root;
    const std::string flash = *volumeResolve("/Tffs0/");
    // The volumes are opened when the root is set: a file in the flash
    // folder's place then leaves no flash volume.
    std::filesystem::remove_all(flash);
    std::ofstream(flash) << "not a folder";
    volumeSetDataRoot(root.path());
    int32_t result = -1;
    EXPECT_EQ(rovPrinted("FlashBytesFree", result), "ERROR_READING_OBJECT\n");
    EXPECT_EQ(result, 1);

    std::filesystem::remove(flash);
    volumeSetDataRoot(root.path());
    const std::string printed = rovPrinted("Resource.FlashBytesFree", result);
    EXPECT_EQ(result, 0);
    ASSERT_FALSE(printed.empty());
    EXPECT_GT(std::stol(printed), 0);
    EXPECT_EQ(printed.back(), '\n');
}

// The firmware's own allocations (new, malloc) count as used, as they do
// on the sensor, where they come from the system partition; freeing them
// gives the bytes back.
TEST(ObjectValueCommands, MemBytesUsedCountsTheFirmwaresAllocations)
{
    constexpr size_t kBlock = 8u << 20;
    int32_t result = -1;
    const long before = std::stol(rovPrinted("MemBytesUsed", result));
    EXPECT_EQ(result, 0);
    auto block = std::make_unique<char[]>(kBlock);
    std::memset(block.get(), 1, kBlock);
    const long during = std::stol(rovPrinted("Resource.MemBytesUsed", result));
    block.reset();
    const long after = std::stol(rovPrinted("MemBytesUsed", result));
    EXPECT_GT(before, 0);
    // Other threads of the process may allocate meanwhile: a margin of 1 MiB.
    EXPECT_GT(during - before, long(kBlock - (1u << 20)));
    EXPECT_GT(during - after, long(kBlock - (1u << 20)));
}

}  // namespace
