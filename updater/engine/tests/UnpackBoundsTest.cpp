/*
 * Checks the verdict on an archive's declared sizes against the free disk space: damaged when
 * their sum passes the bound, no room when unpacking would eat into the reserve, otherwise fits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/UnpackBounds.h"

namespace flashlane {
namespace {

TEST(UnpackBoundsTest, DeclaredSizesStayUnderTheBoundAndTheDiskKeepsItsReserve)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> sizes;
        uint64_t available;
        UnpackBound verdict;
    };
    // The cases sit on both sides of each limit. With twice the reserve declared and one reserve
    // free, a plain unsigned subtraction would wrap to a huge remainder, yet the verdict must be
    // kNoRoom. UINT64_MAX plus 2 wraps to 1, which must not pass as a tiny archive.
    const Case cases[] = {
        {"nothing declared, the reserve free", {}, kUnpackDiskReserve, UnpackBound::kFits},
        {"nothing declared, one byte under the reserve", {}, kUnpackDiskReserve - 1, UnpackBound::kNoRoom},
        {"the bound declared, the reserve beyond it", {kMaxUnpackedArchiveBytes},
         kMaxUnpackedArchiveBytes + kUnpackDiskReserve, UnpackBound::kFits},
        {"the bound declared, one byte short", {kMaxUnpackedArchiveBytes},
         kMaxUnpackedArchiveBytes + kUnpackDiskReserve - 1, UnpackBound::kNoRoom},
        {"a byte declared, one byte over the reserve", {1}, kUnpackDiskReserve + 2, UnpackBound::kFits},
        {"more declared than the disk holds", {kUnpackDiskReserve * 2}, kUnpackDiskReserve, UnpackBound::kNoRoom},
        {"a byte over the bound, room for it", {kMaxUnpackedArchiveBytes, 1}, UINT64_MAX, UnpackBound::kDamaged},
        {"sizes wrapping past 2^64 to one byte", {UINT64_MAX, 2}, UINT64_MAX, UnpackBound::kDamaged},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BoundDeclaredSizes(c.sizes, c.available), c.verdict) << c.name;
    }
}

}  // namespace
}  // namespace flashlane
