/*
 * Checks a fixed and a local threshold, which turn a grey image into 0 and 255 and, for the local
 * one, 127 where no decision was made. The fixed threshold works on a whole image or inside a
 * region, and its boolean argument means something different in each form. The local threshold
 * decides pixels from the contrast around them and then lets those decisions spread into undecided
 * neighbours. Both return 0 on success and 1 on refusal, and a refused call must leave the target
 * as it was.
 */
#include "vision/ImageProcessing/ImageThresholds.h"

#include <gtest/gtest.h>

#include <vector>

#include "GreyTestImages.h"

namespace lmsx {
namespace {

using greytest::imageOf;
using greytest::valuesOf;

// The pairs around 100 and 150 show that the lower limit is exclusive and the upper one inclusive:
// 100 is out and 101 in, 150 is in and 151 out.
const std::vector<int> kLevels = {0, 100, 101, 150, 151, 255};

// With the flag false the upper limit plays no part and the result is inverted: levels up to 100
// become 255 and the rest 0, 151 included. With it true, 255 marks low < level <= high.
TEST(ApplyThreshold, WholeImageBandsAndPolarity)
{
    struct Case {
        const char* name;
        unsigned char low;
        bool flag;
        unsigned char high;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"flag false inverts", 100, false, 150, {255, 255, 0, 0, 0, 0}},
        {"flag true band", 100, true, 150, {0, 0, 255, 255, 0, 0}},
        {"band up to 254", 100, true, 254, {0, 0, 255, 255, 255, 0}},
        {"high 255 ignores the band", 100, true, 255, {0, 0, 255, 255, 255, 255}},
        {"low 255 selects nothing", 255, true, 255, {0, 0, 0, 0, 0, 0}},
        {"empty band", 150, true, 100, {0, 0, 0, 0, 0, 0}},
    };
    const Image<unsigned char> source = imageOf(6, 1, kLevels);
    for (const Case& c : cases) {
        // 7 cannot come out of the threshold, so a skipped pixel would show.
        Image<unsigned char> target(6, 1, static_cast<unsigned char>(7));
        ASSERT_EQ(applyThreshold(source, target, c.low, c.flag, c.high), 0);
        EXPECT_EQ(valuesOf(target), c.expected) << c.name;
    }
}

// Here the flag only switches the upper limit on or off. Without it the 151 in column 4 becomes
// 255, with the limit of 150 it becomes 0, and columns 0 and 5 keep their 7.
TEST(ApplyThreshold, RegionNeverInvertsAndLeavesTheRestAlone)
{
    struct Case {
        const char* name;
        bool band;
        unsigned char high;
        std::vector<int> expected;
    };
    // The region covers columns 1..4 of the six levels.
    const Case cases[] = {
        {"no band: above low", false, 150, {7, 0, 255, 255, 255, 7}},
        {"band", true, 150, {7, 0, 255, 255, 0, 7}},
        {"band to 255 ignored", true, 255, {7, 0, 255, 255, 255, 7}},
    };
    const Image<unsigned char> source = imageOf(6, 1, kLevels);
    for (const Case& c : cases) {
        Image<unsigned char> target(6, 1, static_cast<unsigned char>(7));
        ASSERT_EQ(applyThreshold(source, target, greytest::rectangle(1, 0, 4, 0), 100, c.band, c.high), 0);
        EXPECT_EQ(valuesOf(target), c.expected) << c.name;
    }
}

TEST(ApplyThreshold, RegionReachingOutsideTheImageIsClipped)
{
    const Image<unsigned char> source = imageOf(3, 2, {200, 0, 200, 0, 200, 0});
    Image<unsigned char> target(3, 2, static_cast<unsigned char>(7));
    // The upper limit of 0 is ignored because the flag is false; in force, it would leave no level
    // to select.
    ASSERT_EQ(applyThreshold(source, target, greytest::rectangle(-5, -5, 10, 10), 100, false, 0), 0);
    EXPECT_EQ(valuesOf(target), (std::vector<int>{255, 0, 255, 0, 255, 0}));
}

TEST(ApplyThreshold, SizesMustMatch)
{
    const Image<unsigned char> source = imageOf(6, 1, kLevels);
    Image<unsigned char> target(5, 1, static_cast<unsigned char>(7));
    // A target of the wrong size is refused in both forms, not resized.
    EXPECT_EQ(applyThreshold(source, target, 100, true, 150), 1);
    EXPECT_EQ(applyThreshold(source, target, greytest::rectangle(0, 0, 5, 0), 100, true, 150), 1);
    EXPECT_EQ(valuesOf(target), std::vector<int>(5, 7));
}

TEST(ApplyLocalThreshold, UniformImagesStayUndecided)
{
    for (const int minContrast : {1, 50}) {
        // Starts as a single pixel; the call resizes it to the 63 of the source.
        Image<unsigned char> target;
        ASSERT_EQ(applyLocalThreshold(Image<unsigned char>(9, 7, static_cast<unsigned char>(80)), target, minContrast),
                  0);
        EXPECT_EQ(valuesOf(target), std::vector<int>(63, 127));
    }
    // Contrast 0 decides every pixel of a flat image: none lies above its mid-range.
    Image<unsigned char> target;
    applyLocalThreshold(Image<unsigned char>(4, 4, static_cast<unsigned char>(80)), target, 0);
    EXPECT_EQ(valuesOf(target), std::vector<int>(16, 0));
}

// Contrast is taken over two pixels to each side, and the mid-range of 10 and 200 is 105, so
// column 38 becomes 0 and column 41 becomes 255. Each round carries a decision one column further:
// 38 - 30 = 8 and 41 + 30 = 71.
TEST(ApplyLocalThreshold, DecisionsSpreadThirtyPixels)
{
    // A step from 10 to 200 between columns 39 and 40 of an 80-column image:
    // columns 38..41 see the step, then 30 rounds reach columns 8 and 71.
    Image<unsigned char> source(80, 3, static_cast<unsigned char>(10));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 40; x < 80; ++x)
            source.pixels[y * 80 + x] = 200;
    Image<unsigned char> target;
    ASSERT_EQ(applyLocalThreshold(source, target, 50), 0);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 80; ++x) {
            const int expected = x < 8 ? 127 : x < 40 ? 0 : x < 72 ? 255 : 127;
            EXPECT_EQ(target.pixels[y * 80 + x], expected) << x << "," << y;
        }
    }
    // In place gives the same.
    ASSERT_EQ(applyLocalThreshold(source, source, 50), 0);
    EXPECT_EQ(valuesOf(source), valuesOf(target));
}

TEST(ApplyLocalThreshold, ConflictingNeighboursStayUndecided)
{
    // 255 spreads right from column 2, 0 left from column 10; column 6 then
    // sees both and stays undecided.
    const Image<unsigned char> source = imageOf(13, 1, {0, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 120});
    Image<unsigned char> target;
    ASSERT_EQ(applyLocalThreshold(source, target, 60), 0);
    EXPECT_EQ(valuesOf(target), (std::vector<int>{0, 255, 255, 255, 255, 255, 127, 0, 0, 0, 0, 0, 255}));
}

TEST(ApplyLocalThreshold, BorrowedTargetOfAnotherSizeIsRefused)
{
    unsigned char buffer[4] = {1, 2, 3, 4};
    Image<unsigned char> target(2, 2, buffer, false);
    // The result needs 25 pixels and a borrowed buffer of four cannot grow.
    EXPECT_EQ(applyLocalThreshold(Image<unsigned char>(5, 5, static_cast<unsigned char>(0)), target, 10), 1);
    EXPECT_EQ(buffer[3], 4);
}

}  // namespace
}  // namespace lmsx
