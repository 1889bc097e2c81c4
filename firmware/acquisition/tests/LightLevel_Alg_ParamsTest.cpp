// LightLevel_Alg_Params: set-up defaults and clamps, the history ring, the
// region's mean without its ignore regions, the smoothed mean and the gain
// steps, and the bounds that keep every sum inside the frame and the region.
#include "acquisition/LightLevel_Alg_Params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "RegionTestSupport.h"

namespace lmsx::light_level_test {

using Alg = LightLevel_Alg_Params;

bool sameRect(const tagRECT& a, const tagRECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A width x height block of one grey value, with a frame over all of it.
class Scene {
public:
    Scene(int32_t width, int32_t height, unsigned char value)
        : width_(width), pixels_(static_cast<size_t>(width) * height, value),
          block_(pixels_.data(), false, 8, width, height), frame_(&block_)
    {
    }
    // Sets the pixels of an inclusive rectangle.
    void paint(const tagRECT& r, unsigned char value)
    {
        for (int32_t y = r.top; y <= r.bottom; ++y) {
            for (int32_t x = r.left; x <= r.right; ++x)
                pixels_[static_cast<size_t>(y) * width_ + x] = value;
        }
    }
    void fill(unsigned char value) { std::fill(pixels_.begin(), pixels_.end(), value); }
    RasterBLOCK& block() { return block_; }
    const RasterFRAME& frame() const { return frame_; }

private:
    int32_t width_;
    std::vector<unsigned char> pixels_;
    RasterBLOCK block_;
    RasterFRAME frame_;
};

// Limits and gains as the idle task sets them up.
void setUp(Alg& alg, const tagRECT& region, int32_t minLevel, int32_t maxLevel)
{
    alg.setupRasterRegion(region);
    alg.setupLightLevelParams(minLevel, maxLevel);
    alg.setupGainRangeParams(20, 80, 100, 2);
    alg.setupAlgState(0, 99, 50);
}

TEST(LightLevel, DefaultsAndClamps)
{
    Alg alg;
    EXPECT_FALSE(alg.hasValidValues());  // limits 0
    EXPECT_EQ(alg.getHistoryLength(), 9);
    EXPECT_EQ(alg.getCurrentGain(), 100);
    EXPECT_EQ(alg.getMaxNumIgnoreRegions(), 11);

    alg.setupGainRangeParams(0, 0, 0, 0);
    EXPECT_EQ(alg.getMinGain(), 11);
    EXPECT_EQ(alg.getMaxGain(), 99);
    EXPECT_EQ(alg.getReferenceGain(), 100);
    EXPECT_EQ(alg.getGainStep(), 2);
    alg.setupGainRangeParams(-4, 50, 7, -1);
    EXPECT_EQ(alg.getMinGain(), 11);
    EXPECT_EQ(alg.getMaxGain(), 50);
    EXPECT_EQ(alg.getReferenceGain(), 7);
    EXPECT_EQ(alg.getGainStep(), 2);

    alg.setupGainRangeParams(0, 0, 0, 0);
    EXPECT_EQ(alg.setupAlgState(0, 2, 0), 0);
    EXPECT_EQ(alg.getHistoryLength(), 198);
    EXPECT_EQ(alg.getCurrentGain(), 1);
    EXPECT_EQ(alg.getLightLevelIndex(), 10000);
    EXPECT_EQ(alg.setupAlgState(4, 99, 50), 4);
    EXPECT_EQ(alg.getResult(), 4);
    EXPECT_EQ(alg.getLightLevelIndex(), 200);

    EXPECT_FALSE(alg.setupLightLevelParams(-5, -1));
    EXPECT_EQ(alg.getMinLightLevel(), 0);
    EXPECT_TRUE(alg.setupLightLevelParams(10, 20));
    EXPECT_TRUE(alg.hasValidValues());

    // A reference gain whose index would pass 32 bits saturates.
    alg.setupGainRangeParams(1, 2, std::numeric_limits<int32_t>::max(), 1);
    alg.setupAlgState(0, 9, 1);
    EXPECT_EQ(alg.getLightLevelIndex(), std::numeric_limits<int32_t>::max());
}

// A multiple of 199 would leave a history of no slots, and every history
// operation would divide by it.
TEST(LightLevel, HistoryLengthsAreNeverZero)
{
    struct Case {
        int32_t length, stored;
    };
    const Case cases[] = {{2, 198}, {-5, 198}, {3, 3}, {99, 99}, {198, 198}, {199, 198}, {398, 198}, {200, 1}};
    for (const Case& c : cases) {
        Alg alg;
        alg.setupAlgState(0, c.length, 10);
        EXPECT_EQ(alg.getHistoryLength(), c.stored) << c.length;
        EXPECT_GE(alg.getHistoryIndex(1), 0) << c.length;
        alg.appendToHistory(42);
        EXPECT_EQ(alg.getHistoryValue(0), c.stored == 1 ? -1 : 42) << c.length;
    }
}

TEST(LightLevel, HistoryRingWrapsBothWays)
{
    Alg alg;
    alg.setupAlgState(0, 5, 10);  // slots 0..4, newest at 1
    EXPECT_EQ(alg.getHistoryIndex(0), 1);
    EXPECT_EQ(alg.getHistoryIndex(-2), 4);
    EXPECT_EQ(alg.getHistoryIndex(4), 0);
    // Far beyond one turn either way still lands inside the ring.
    for (int32_t k : {-1000, -6, 1000, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        const int32_t slot = alg.getHistoryIndex(k);
        EXPECT_GE(slot, 0) << k;
        EXPECT_LT(slot, 5) << k;
    }
    EXPECT_EQ(alg.appendToHistory(7), 2);
    EXPECT_EQ(alg.appendToHistory(8), 3);
    EXPECT_EQ(alg.getHistoryValue(0), 8);
    EXPECT_EQ(alg.getHistoryValue(-1), 7);
    EXPECT_EQ(alg.getHistoryValue(-2), -1);
    EXPECT_EQ(alg.getHistoryValue(1), -1);  // the slot after the newest is empty
}

TEST(LightLevel, IgnoreRegionsAreClippedToTheRegion)
{
    Alg alg;
    alg.setupRasterRegion(tagRECT{2, 2, 7, 7});
    EXPECT_TRUE(alg.setupIgnoreRegion(tagRECT{0, 0, 3, 3}, 0));
    EXPECT_TRUE(sameRect(alg.getIgnoreRegion(0), {2, 2, 3, 3}));
    // Equal to the region: shrunk by a pixel on every side.
    EXPECT_TRUE(alg.setupIgnoreRegion(tagRECT{2, 2, 7, 7}, 1));
    EXPECT_TRUE(sameRect(alg.getIgnoreRegion(1), {3, 3, 6, 6}));
    // Shrunk to nothing: kept, not valid.
    alg.setupRasterRegion(tagRECT{2, 2, 3, 3});
    EXPECT_FALSE(alg.setupIgnoreRegion(tagRECT{0, 0, 9, 9}, 2));
    EXPECT_TRUE(sameRect(alg.getIgnoreRegion(2), {3, 3, 2, 2}));
    // A one-pixel region shrinks to an area of 1 again: cleared.
    alg.setupRasterRegion(tagRECT{2, 2, 2, 2});
    EXPECT_TRUE(alg.setupIgnoreRegion(tagRECT{0, 0, 9, 9}, 3));
    EXPECT_TRUE(sameRect(alg.getIgnoreRegion(3), {0, 0, 0, 0}));
    EXPECT_FALSE(alg.setupIgnoreRegion(tagRECT{0, 0, 9, 9}, 11));
    EXPECT_FALSE(alg.setupIgnoreRegion(tagRECT{0, 0, 9, 9}, -1));
}

TEST(LightLevel, AveragesWithoutTheIgnoreRegions)
{
    // The region's one-pixel border at 50, its inside at 200.
    Scene scene(10, 10, 0);
    scene.paint({2, 2, 7, 7}, 50);
    scene.paint({3, 3, 6, 6}, 200);
    Alg alg;
    setUp(alg, {2, 2, 7, 7}, 1, 254);
    EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::IN_RANGE);
    EXPECT_EQ(alg.getLastAverage(), (20u * 50 + 16u * 200) / 36);  // the plain mean

    alg.setupIgnoreRegion(tagRECT{2, 2, 7, 7}, 0);  // shrunk: ignores the inside
    alg.doLightLevelAlg(scene.frame());
    EXPECT_EQ(alg.getLastAverage(), 50u);

    Alg single;
    setUp(single, {4, 4, 4, 4}, 1, 254);
    single.doLightLevelAlg(scene.frame());
    EXPECT_EQ(single.getLastAverage(), 0u);  // one pixel counts as none
}

// An ignore region that misses the region is stored with negative extents
// and a positive area; it must not be taken out of the region's count.
TEST(LightLevel, IgnoreRegionsOutsideTheRegionChangeNothing)
{
    Scene scene(20, 20, 100);
    scene.paint({2, 2, 3, 3}, 0);
    Alg alg;
    setUp(alg, {0, 0, 9, 9}, 1, 254);
    EXPECT_FALSE(alg.setupIgnoreRegion(tagRECT{15, 15, 18, 18}, 0));
    alg.doLightLevelAlg(scene.frame());
    EXPECT_EQ(alg.getLastAverage(), (96u * 100) / 100);

    // Set up inside the region, which then moves away from it.
    Alg moved;
    setUp(moved, {0, 0, 9, 9}, 1, 254);
    EXPECT_TRUE(moved.setupIgnoreRegion(tagRECT{2, 2, 3, 3}, 0));
    moved.setupRasterRegion(tagRECT{10, 10, 19, 19});
    moved.doLightLevelAlg(scene.frame());
    EXPECT_EQ(moved.getLastAverage(), 100u);
}

// The region (from the PC) may reach beyond the image, and the block may be
// set up again smaller than the frame's clip box: only pixels inside are read.
TEST(LightLevel, SumsStayInsideTheFrameAndTheBlock)
{
    Scene scene(20, 20, 100);
    scene.paint({10, 10, 19, 19}, 60);
    Alg alg;
    setUp(alg, {10, 10, 29, 29}, 1, 254);
    alg.doLightLevelAlg(scene.frame());
    EXPECT_EQ(alg.getLastAverage(), 60u);

    Alg outside;
    setUp(outside, {50, 50, 60, 60}, 1, 254);
    EXPECT_EQ(outside.doLightLevelAlg(scene.frame()), Alg::NO_INTERSECTION);

    std::vector<unsigned char> smaller(5 * 5, 30);
    scene.block().setup(smaller.data(), false, 8, 5, 5);  // the frame's box stays 20 x 20
    Alg whole;
    setUp(whole, {0, 0, 19, 19}, 1, 254);
    whole.doLightLevelAlg(scene.frame());
    EXPECT_EQ(whole.getLastAverage(), 30u);
}

TEST(LightLevel, ResultCodes)
{
    Scene scene(20, 20, 100);
    Alg alg;
    EXPECT_EQ(alg.doLightLevelAlg(RasterFRAME()), Alg::FRAME_NOT_VALID);
    EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::PARAMS_NOT_VALID);
    setUp(alg, {0, 0, 9, 9}, 1, 254);
    EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::IN_RANGE);
    EXPECT_EQ(alg.getResult(), Alg::IN_RANGE);
}

TEST(LightLevel, TheMeanRunsOverTheHistory)
{
    Scene scene(10, 10, 0);
    Alg alg;
    setUp(alg, {0, 0, 9, 9}, 1, 254);
    // Limits equal to the expected mean: only that mean is within them.
    const struct {
        unsigned char level;
        int32_t mean;
    } runs[] = {{90, 90}, {100, 95}, {110, 100}};
    for (const auto& run : runs) {
        scene.fill(run.level);
        alg.setupLightLevelParams(run.mean, run.mean);
        EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::IN_RANGE) << int(run.level);
    }

    // A history of length 3 averages at most 2 values.
    Alg shortHistory;
    setUp(shortHistory, {0, 0, 9, 9}, 1, 254);
    shortHistory.setupAlgState(0, 3, 50);
    const struct {
        unsigned char level;
        int32_t mean;
    } shortRuns[] = {{10, 10}, {20, 15}, {30, 25}, {40, 35}};
    for (const auto& run : shortRuns) {
        scene.fill(run.level);
        shortHistory.setupLightLevelParams(run.mean, run.mean);
        EXPECT_EQ(shortHistory.doLightLevelAlg(scene.frame()), Alg::IN_RANGE) << int(run.level);
    }
}

TEST(LightLevel, GainStepsWithinItsRange)
{
    Scene scene(10, 10, 200);
    Alg alg;
    setUp(alg, {0, 0, 9, 9}, 50, 150);
    alg.setupAlgState(0, 99, 21);  // one above the minimum of 20
    EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::GAIN_LOWERED);
    EXPECT_EQ(alg.getCurrentGain(), 20);
    EXPECT_EQ(alg.getLightLevelIndex(), 500);
    EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::GAIN_AT_LIMIT);
    EXPECT_EQ(alg.getCurrentGain(), 20);

    scene.fill(10);
    alg.setupAlgState(0, 99, 79);
    EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::GAIN_RAISED);
    EXPECT_EQ(alg.getCurrentGain(), 80);
    EXPECT_EQ(alg.doLightLevelAlg(scene.frame()), Alg::GAIN_AT_LIMIT);
    EXPECT_EQ(alg.getCurrentGain(), 80);
}

TEST(LightLevel, CopiesCarryEveryField)
{
    Scene scene(10, 10, 77);
    Alg alg;
    setUp(alg, {1, 1, 8, 8}, 1, 254);
    alg.setupIgnoreRegion(tagRECT{2, 2, 3, 3}, 4);
    alg.doLightLevelAlg(scene.frame());
    const Alg copy(alg);
    EXPECT_TRUE(sameRect(copy.getRegion(), {1, 1, 8, 8}));
    EXPECT_TRUE(sameRect(copy.getIgnoreRegion(4), {2, 2, 3, 3}));
    EXPECT_EQ(copy.getLastAverage(), 77u);
    EXPECT_EQ(copy.getHistoryValue(0), 77);
    EXPECT_EQ(copy.getCurrentGain(), alg.getCurrentGain());
    EXPECT_EQ(copy.getResult(), alg.getResult());
    Alg other;
    EXPECT_TRUE(other.copyFrom(alg));
    EXPECT_FALSE(other.copyFrom(Alg()));
}

TEST(LightLevel, AverageOverASegmentRegionCountsWhatItSums)
{
    Scene scene(10, 5, 100);
    SegSpanREGION region;
    ASSERT_EQ(region.setup(scene.block(), tagRECT{2, 1, 7, 3}, 0, 255), 3);
    const Alg alg;
    uint32_t sum = 0;
    uint32_t count = 0;
    EXPECT_EQ(alg.calcAvgLightLevel(scene.frame(), region, sum, count), 100u);
    EXPECT_EQ(sum, 1800u);
    EXPECT_EQ(count, 18u);

    // Segments beyond the block end the sum instead of being read.
    SegSpanREGION far = region_test_support::regionOf({region_test_support::tileOf({20, 20, 30, 30})});
    ASSERT_GT(far.createSegments(true, region_test_support::tileOf({1, 1, 639, 479})), 0);
    EXPECT_EQ(alg.calcAvgLightLevel(scene.frame(), far, sum, count), 0u);
    EXPECT_EQ(count, 0u);
}

}  // namespace lmsx::light_level_test
