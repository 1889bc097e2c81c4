// The mismatch caches: windows, indices, boundaries, and the 3D cache's own
// storage.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/MismatchCache.h"
#include "tools/pattern/tests/GeoTestSupport.h"

namespace lmsx::test {
namespace mismatch_cache_test {

using namespace geo_support;

using MismatchCacheTest = GeoToolsFixture;

// Pins down how the caches map a position to a slot, using coordinates worked out by hand. A reset
// places the window and marks its entries as not computed, so it comes before any lookup. The 2D
// caches are built on the shared tools object, while the 3D cache is built without it.
TEST_F(MismatchCacheTest, WindowCacheIsCentredByReset)
{
    WindowMismatchCache2D cache(*tools);
    cache.reset(100, 50);
    EXPECT_EQ(cache.getPoint(95, 45), MISMATCH_NOT_COMPUTED);
    // The window reaches 10 to each side of the centre, so it covers 90 to 110 by 40 to 60, both
    // ends included.
    EXPECT_TRUE(cache.isInBounds(90, 40));
    EXPECT_TRUE(cache.isInBounds(110, 60));
    EXPECT_FALSE(cache.isInBounds(111, 60));
    EXPECT_TRUE(cache.isOnBoundary(90, 55));
    EXPECT_TRUE(cache.isOnBoundary(100, 60));
    EXPECT_FALSE(cache.isOnBoundary(100, 55));
    cache.setPoint(101, 51, 1234);
    EXPECT_EQ(cache.getPoint(101, 51), 1234u);
    cache.reset(3, 4);
    // 3 - 10 = -7 and 4 - 10 = -6: the origin may be negative near the image corner, and it still
    // maps to index 0.
    EXPECT_EQ(cache.originX, -7);
    EXPECT_EQ(cache.originY, -6);
    EXPECT_EQ(cache.getIndex(-7, -6), 0);
}

TEST_F(MismatchCacheTest, FullCacheBoundaryOfAThreeByThree)
{
    FullMismatchCache2D cache(3, 3, *tools);
    cache.reset(0, 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(cache.isOnBoundary(x, y), !(x == 1 && y == 1)) << x << "," << y;
            EXPECT_EQ(cache.getPoint(x, y), MISMATCH_NOT_COMPUTED);
        }
    }
}

TEST_F(MismatchCacheTest, ThreeDimensionalIndexDividesAnglesTowardZero)
{
    MismatchCache3D cache;
    cache.reset(50, 60, 300, 20);
    // 300 / 20 = 15, less the reach of 10 steps, gives 5.
    EXPECT_EQ(cache.originAngleIndex, 5);
    EXPECT_EQ(cache.getIndex(40, 50, 100), 0);
    // The far corner is step 20 on each axis: (20 * 21 + 20) * 21 + 20 = 9260, the last of 21 * 21
    // * 21 entries.
    EXPECT_EQ(cache.getIndex(60, 70, 500), 9260);
    EXPECT_EQ(cache.getIndex(50, 60, 300), (10 * 21 + 10) * 21 + 10);
    cache.reset(0, 0, 0, 20);
    // -30 / 20 is -1 when cut toward zero, one angle layer of 21 * 21 = 441 entries; rounding down
    // would give two layers.
    EXPECT_EQ(cache.getIndex(0, 0, -30) - cache.getIndex(0, 0, 0), -441);
}

TEST_F(MismatchCacheTest, ThreeDimensionalCacheDoesNotUseTheSmallScratchBuffer)
{
    // The scratch buffer of a small view holds fewer than 9261 words; the 3D
    // cache has its own, so a reset leaves the scratch buffer alone.
    const size_t scratchWords = static_cast<size_t>(tools->workCapacity);
    // Filled before the reset with a value other than the cache's own mark, so a stray write would
    // show.
    std::fill_n(reinterpret_cast<uint32_t*>(tools->scratch()), scratchWords, 0x12345678u);
    MismatchCache3D cache;
    cache.reset(10, 10, 0, 10);
    ASSERT_EQ(cache.size, 9261);
    EXPECT_TRUE(std::all_of(cache.data, cache.data + cache.size, [](uint32_t v) { return v == MISMATCH_NOT_COMPUTED; }));
    const auto* scratch = reinterpret_cast<const uint32_t*>(tools->scratch());
    EXPECT_TRUE(std::all_of(scratch, scratch + scratchWords, [](uint32_t v) { return v == 0x12345678u; }));
}

}  // namespace mismatch_cache_test
}  // namespace lmsx::test
