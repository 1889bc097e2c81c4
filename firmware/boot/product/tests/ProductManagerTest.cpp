// The active descriptor is fixed once per process, so every case that locks
// a configuration runs in a child process of its own (a death-test
// statement ending in exit); this process itself never locks.
#include "boot/product/ProductManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace lmsx;

namespace product_manager_test {

// Unsigned 32-bit units match the descriptor's size fields, so the products in the table have the
// same type as the getters' results.
constexpr uint32_t kMiB = 1024 * 1024;
constexpr uint32_t kKiB = 1024;

// The expected contents of one board type's descriptor, written out again here because the
// descriptors themselves are private.
struct DescriptorRow {
    const char* id;
    LMSX_PLATFORM_TYPE platform;
    LMSX_IMAGER_TYPE imager;
    uint32_t memory;
    uint32_t secondMemory;
    uint32_t batchLimit;
    bool highRes;  // a 1280x1024 imager
};

// One row for each board type declared in ProductManager, so a new board type needs a row here
// too. Several rows differ only in their id, such as R8Type4, R8Type24 and R8Dev1, which makes the
// id the one field that can reveal a lock on the wrong one of them. The last column is stated for
// each row and not worked out from the imager, so that IsHighRes is checked against an independent
// value.
const DescriptorRow kDescriptorRows[] = {
    {"R7Type1", LMSX_R7_PLATFORM, SONY_CCD_640_480_IMAGER, 64 * kMiB, 256 * kKiB, 2044, false},
    {"R7Type2", LMSX_R7_PLATFORM, SONY_CCD_640_480_IMAGER, 64 * kMiB, 256 * kKiB, 2044, false},
    {"KestrelType1", LMSX_KESTREL_PLATFORM, Kestrel_640_480_CCD_SONY_IMAGER, 32 * kMiB, 512 * kKiB, 2044, false},
    {"KestrelType2", LMSX_KESTREL_PLATFORM, Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER, 32 * kMiB, 512 * kKiB, 2044,
     true},
    {"KestrelType3", LMSX_KESTREL_PLATFORM, Kestrel_MICRON_CMOS_752_480_COLOR_IMAGER, 32 * kMiB, 512 * kKiB, 2044,
     false},
    {"KestrelType4", LMSX_KESTREL_PLATFORM, Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, 32 * kMiB, 512 * kKiB,
     2044, true},
    {"R8Type1", LMSX_R8_PLATFORM, NATIONAL_CMOS_128_100_IMAGER, 16 * kMiB, 512 * kKiB, 2044, false},
    {"R8Type2", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 512 * kKiB, 4088, true},
    {"R8Type3", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, 16 * kMiB, 0, 2044, false},
    {"R8Type4", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, 32 * kMiB, 512 * kKiB, 4088, false},
    {"R8Type5", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 512 * kKiB, 4088, true},
    {"R8Type6", LMSX_R8_PLATFORM, NATIONAL_CMOS_128_100_IMAGER, 16 * kMiB, 512 * kKiB, 2044, false},
    {"R8Type7", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 512 * kKiB, 4088, true},
    {"R8Type8", LMSX_R8_PLATFORM, NATIONAL_CMOS_128_100_IMAGER, 16 * kMiB, 0, 2044, false},
    {"R8Type9", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 0, 4088, true},
    {"R8Type10", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, 16 * kMiB, 0, 2044, false},
    {"R8Type11", LMSX_R8_PLATFORM, MICRON_CMOS_752_480_COLOR_IMAGER, 32 * kMiB, 512 * kKiB, 4088, false},
    {"R8Type12", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER, 32 * kMiB, 512 * kKiB, 4088, true},
    {"R8Type13", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 512 * kKiB, 4088, true},
    {"R8Type14", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 0, 4088, true},
    {"R8Type15", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 512 * kKiB, 4088, true},
    {"R8Type21", LMSX_R8_PLATFORM, MICRON_CMOS_752_480_COLOR_IMAGER, 32 * kMiB, 512 * kKiB, 4088, false},
    {"R8Type24", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, 32 * kMiB, 512 * kKiB, 4088, false},
    {"R8Type25", LMSX_R8_PLATFORM, FILLFACTORY_CMOS_1280_1024_IMAGER, 32 * kMiB, 512 * kKiB, 4088, true},
    {"R8Dev1", LMSX_R8_PLATFORM, SONY_CCD_640_480_IMAGER, 32 * kMiB, 512 * kKiB, 4088, false},
};

// Differences between the active descriptor and a row, printed; their count.
int differencesFrom(const DescriptorRow& row)
{
    const ProductManager& active = ProductManager::GetConfiguration();
    int differences = 0;
    // Counts a difference and goes on, so that one run prints every field that is wrong for the
    // board.
    auto expect = [&](bool same, const char* field) {
        if (!same) {
            std::fprintf(stderr, "%s: %s differs\n", row.id, field);
            ++differences;
        }
    };
    // Compares the characters, since the descriptor's pointer need not be the row's.
    expect(std::strcmp(active.GetPlatformID(), row.id) == 0, "hardware id");
    expect(active.GetPlatformType() == row.platform, "platform");
    expect(active.GetDefaultImagerType() == row.imager, "default imager");
    // Until the camera layer reports an imager, the actual one equals the default.
    expect(active.GetActualImagerType() == row.imager, "actual imager");
    expect(active.GetPrimaryMemorySize() == row.memory, "memory");
    expect(active.GetSecondaryMemorySize() == row.secondMemory, "second memory");
    expect(active.GetComferrMaxBytesPerBatch() == row.batchLimit, "batch limit");
    return differences;
}

// Locks a row's id in this (child) process and checks what became active.
int lockAndCheck(const DescriptorRow& row)
{
    // Differs from the 0.0.0 held before a lock, so a version that was not stored is noticed.
    const LMSXVersionObject hardware(1, 4, 0, "", 0);
    if (!ProductManager::LockConfiguration(row.id, hardware)) {
        std::fprintf(stderr, "%s: not locked\n", row.id);
        // Stops here because the invalid descriptor is still active, and comparing it would only
        // print misleading differences.
        return 1;
    }
    int differences = differencesFrom(row);
    // No imager has been reported yet, so this answer rests on the descriptor's default imager.
    if (ProductManager::IsHighRes() != row.highRes) {
        std::fprintf(stderr, "%s: high resolution differs\n", row.id);
        ++differences;
    }
    if (!(ProductManager::GetHardwareVersion() == hardware)) {
        std::fprintf(stderr, "%s: hardware version not stored\n", row.id);
        ++differences;
    }
    // Becomes the child's exit code. Plain printing and an exit code are used because a failed
    // expectation in the child would not be recorded in the parent.
    return differences == 0 ? 0 : 1;
}

class ProductDescriptorRowTest : public ::testing::TestWithParam<DescriptorRow> {};

// Runs once for each row, and each run needs a process in which nothing is active yet.
TEST_P(ProductDescriptorRowTest, LockingItsIdMakesItActive)
{
    // The statement runs in a child process, whose lock disappears with it, so the next row starts
    // unlocked again. The empty pattern accepts whatever the child prints; only the exit code
    // decides.
    EXPECT_EXIT(std::exit(lockAndCheck(GetParam())), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(EveryBoardType, ProductDescriptorRowTest, ::testing::ValuesIn(kDescriptorRows),
                         [](const ::testing::TestParamInfo<DescriptorRow>& info) {
                             // The ids consist of letters and digits and are unique, so they can
                             // serve as test names unchanged.
                             return std::string(info.param.id);
                         });

// Runs in the parent process and so depends on no other test locking there; a lock made outside a
// child would break this one.
TEST(ProductManagerTest, BeforeALockTheInvalidDescriptorIsActive)
{
    const ProductManager& active = ProductManager::GetConfiguration();
    // Compares addresses: callers can detect the unlocked state by this object's identity as well
    // as by its fields.
    EXPECT_EQ(&active, &ProductManager::m_InvalidDescriptor);
    EXPECT_STREQ(active.GetPlatformID(), "InvalidPlatformID");
    EXPECT_EQ(active.GetPlatformType(), LMSX_INVALID_PLATFORM);
    EXPECT_EQ(active.GetDefaultImagerType(), LMSX_INVALID_IMAGER);
    // The sizes are unsigned, so three zeros are expected behind a sum of 0.
    EXPECT_EQ(active.GetPrimaryMemorySize() + active.GetSecondaryMemorySize() + active.GetComferrMaxBytesPerBatch(),
              0u);
    EXPECT_FALSE(ProductManager::IsHighRes());
    EXPECT_STREQ(ProductManager::GetHardwareVersion().GetVersionText(), "0.0.0");
    // Refused, and nothing stored in the invalid descriptor.
    EXPECT_FALSE(ProductManager::SetActualImagerType(FILLFACTORY_CMOS_1280_1024_IMAGER));
    EXPECT_EQ(active.GetActualImagerType(), LMSX_INVALID_IMAGER);
    EXPECT_FALSE(ProductManager::IsHighRes());
}

TEST(ProductManagerTest, TheConfigurationIsFixedOnce)
{
    // After R8Type4 is locked, a different id and the same id are both refused, so a second call
    // is never taken as a harmless repeat. The refused calls pass 9.9.9, and the version must
    // still be 1.2.0: once a descriptor is active, neither it nor the hardware version changes.
    // The child exits with 0 only if all of this holds.
    EXPECT_EXIT(
        {
            const LMSXVersionObject first(1, 2, 0, "", 0);
            const LMSXVersionObject second(9, 9, 9, "", 0);
            const bool locked = ProductManager::LockConfiguration("R8Type4", first);
            const bool relocked = ProductManager::LockConfiguration("R8Type2", second);
            const bool sameAgain = ProductManager::LockConfiguration("R8Type4", second);
            const bool kept = std::strcmp(ProductManager::GetConfiguration().GetPlatformID(), "R8Type4") == 0 &&
                              ProductManager::GetHardwareVersion() == first;
            std::exit(locked && !relocked && !sameAgain && kept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProductManagerTest, IdsCompareExactly)
{
    // One child can try the whole list because an id that matches nothing leaves the configuration
    // open. The near misses cover other letter case, a trailing blank, a prefix, a number with no
    // descriptor, and the invalid descriptor's own id, which must not be selectable. Unlike a call
    // refused because a descriptor is active, a call that finds no match does store its hardware
    // version. The exit code is the number of faults.
    EXPECT_EXIT(
        {
            const LMSXVersionObject hardware(2, 0, 0, "", 0);
            int faults = 0;
            for (const char* id : {"r8type4", "R8TYPE4", "R8Type4 ", "R8Type", "R8Type16", "InvalidPlatformID", ""}) {
                // If one of these did lock, the later ones would be refused for that reason alone,
                // so the first id printed is the one to look at.
                if (ProductManager::LockConfiguration(id, hardware)) {
                    std::fprintf(stderr, "\"%s\" locked\n", id);
                    ++faults;
                }
            }
            faults += ProductManager::LockConfiguration(nullptr, hardware) ? 1 : 0;
            // Still unlocked: the version is kept, the invalid descriptor stays and a good id locks.
            faults += &ProductManager::GetConfiguration() == &ProductManager::m_InvalidDescriptor ? 0 : 1;
            faults += ProductManager::GetHardwareVersion() == hardware ? 0 : 1;
            faults += ProductManager::LockConfiguration("R8Type4", hardware) ? 0 : 1;
            std::exit(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProductManagerTest, TheFoundImagerDecidesHighResolution)
{
    // Starts on R8Type2, whose default imager is 1280x1024, so high resolution is true at first.
    // Reporting a 640x480 imager turns it off, and reporting a 1280x1024 colour imager turns it on
    // again, so the value may be set more than once and the latest decides. The default imager
    // stays as it was throughout, which shows that the two are stored apart.
    EXPECT_EXIT(
        {
            int faults = ProductManager::LockConfiguration("R8Type2", LMSXVersionObject()) ? 0 : 1;
            faults += ProductManager::IsHighRes() ? 0 : 1;
            faults += ProductManager::SetActualImagerType(SONY_CCD_640_480_IMAGER) ? 0 : 1;
            const ProductManager& active = ProductManager::GetConfiguration();
            faults += ProductManager::IsHighRes() ? 1 : 0;
            faults += active.GetActualImagerType() == SONY_CCD_640_480_IMAGER ? 0 : 1;
            faults += active.GetDefaultImagerType() == FILLFACTORY_CMOS_1280_1024_IMAGER ? 0 : 1;
            faults += ProductManager::SetActualImagerType(FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER) ? 0 : 1;
            faults += ProductManager::IsHighRes() ? 0 : 1;
            std::exit(faults);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ProductManagerTest, ProductConstants)
{
    // These belong to the product module linked into this program and not to a board descriptor,
    // so they can be read without a lock. Linking another product's module can require other
    // values here.
    EXPECT_EQ(ProductManager::NTSCZoomSupported, 1);
    EXPECT_EQ(ProductManager::NTSCOverlaySupported, 0);
    EXPECT_EQ(ProductManager::HardwareAssistEnabled, 1);
    EXPECT_EQ(ProductManager::SpecialsID, 0);
    EXPECT_EQ(ProductManager::ReservedID, 0);
    // The log and camera file names are full sensor paths on the flash device, compared by their
    // characters.
    EXPECT_STREQ(ProductManager::LMSXCamFullPath, "/Tffs0/lmsx.cam");
    EXPECT_STREQ(ProductManager::UptimeLogFullPath, "/Tffs0/uptime.log");
    EXPECT_STREQ(ProductManager::SystemErrorLogFullPath, "/Tffs0/syserr.log");
    EXPECT_STREQ(ProductManager::CatastrophicSystemErrorLogFullPath, "/Tffs0/csyserr.log");
}

}  // namespace product_manager_test
