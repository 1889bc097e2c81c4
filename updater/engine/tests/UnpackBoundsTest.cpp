#include <gtest/gtest.h>

#include "engine/UnpackBounds.h"

namespace flashlane {
namespace {

TEST(UnpackBoundsTest, DiskKeepsItsReserveBeyondTheUnpackedBytes)
{
    struct Case {
        const char* name;
        uint64_t declared, available;
        bool keeps;
    };
    const Case cases[] = {
        {"nothing declared, the reserve free", 0, kUnpackDiskReserve, true},
        {"nothing declared, one byte under the reserve", 0, kUnpackDiskReserve - 1, false},
        {"the bound declared, the reserve beyond it", kMaxUnpackedArchiveBytes,
         kMaxUnpackedArchiveBytes + kUnpackDiskReserve, true},
        {"the bound declared, one byte short", kMaxUnpackedArchiveBytes,
         kMaxUnpackedArchiveBytes + kUnpackDiskReserve - 1, false},
        {"a byte declared, one byte over the reserve", 1, kUnpackDiskReserve + 2, true},
        {"more declared than the disk holds", kUnpackDiskReserve * 2, kUnpackDiskReserve, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepsDiskReserve(c.declared, c.available), c.keeps) << c.name;
    }
}

}  // namespace
}  // namespace flashlane
