/*
 * Tests three ways of making a new image from an existing one: halving it, reading a value between
 * pixels, and sampling at a list of points or over a rectangle. Interpolation is the base of the
 * sampling tests: its quarter-pixel positions and limits are fixed first, and the rectangle test
 * then takes its expected values from it. Result 0 means success, 1 a target of unsuitable size, 2
 * a position outside the usable area, and 3 a borrowed target that would have to be resized.
 */
#include "vision/ImageProcessing/ImageResampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lmsx {
namespace {

using Bytes = std::vector<unsigned char>;

// w x h image whose pixel (x, y) holds (x * 7 + y * 31) mod 256.
Image<unsigned char> pattern(int32_t w, int32_t h)
{
    Image<unsigned char> image(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.pixels[y * w + x] = static_cast<unsigned char>((x * 7 + y * 31) % 256);
    return image;
}

TEST(ImageResampling, GrayDecimationAveragesAndRoundsDown)
{
    // Halving 5 x 3 drops the last column and the last row. These hold 99, which would raise the
    // averages if they were read. The blocks that count are 1, 2, 3, 5 and 10, 20, 30, 40.
    unsigned char bytes[15] = {1, 2, 10, 20, 99, 3, 5, 30, 40, 99, 99, 99, 99, 99, 99};
    const Image<unsigned char> source(5, 3, bytes, false);
    EXPECT_EQ(getDecimatedWidth(source), 2);
    EXPECT_EQ(getDecimatedHeight(source), 1);
    Image<unsigned char> target(2, 1);
    EXPECT_EQ(decimateImage(source, target), 0);
    EXPECT_EQ(Bytes(target.pixels, target.pixels + 2), (Bytes{2, 25}));  // 11 / 4, 100 / 4
}

TEST(ImageResampling, DecimationNeedsATargetOfExactlyTheDecimatedSize)
{
    struct Case {
        int32_t sw, sh, tw, th, result;
    };
    // A 1 x 1 source has nothing to halve, and 3 x 1 leaves no rows; both are refused even though
    // the empty target has the matching size.
    const Case cases[] = {
        {640, 480, 320, 240, 0}, {640, 480, 320, 241, 1}, {640, 480, 640, 480, 1},
        {1, 1, 0, 0, 1},         {3, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        Image<unsigned char> target(c.tw, c.th, 7);
        EXPECT_EQ(decimateImage(Image<unsigned char>(c.sw, c.sh, 1), target), c.result)
            << c.sw << "x" << c.sh << " into " << c.tw << "x" << c.th;
        // A refused call must leave the 7s in place. An empty target has no first pixel to look
        // at.
        if (c.result != 0 && c.tw * c.th > 0) {
            EXPECT_EQ(target.pixels[0], 7);
        }
    }
    // Bayer targets must be larger than one pixel each way.
    struct BayerCase {
        int32_t sw, sh, tw, th, result;
    };
    const BayerCase bayerCases[] = {{640, 480, 320, 240, 0}, {640, 480, 320, 242, 1}, {4, 8, 2, 4, 0},
                                    {7, 3, 2, 0, 1},         {3, 8, 0, 4, 1}};
    for (const BayerCase& c : bayerCases) {
        BayerImage target(BAYER_B, c.tw, c.th, static_cast<unsigned char>(7));
        EXPECT_EQ(decimateImage(BayerImage(BAYER_B, c.sw, c.sh, static_cast<unsigned char>(1)), target), c.result)
            << c.sw << "x" << c.sh;
        // The start colour has to survive both accepted and refused calls.
        EXPECT_EQ(target.startColor, BAYER_B);
    }
}

TEST(ImageResampling, BayerDecimationKeepsEveryOtherCell)
{
    const Image<unsigned char> grey = pattern(8, 8);
    const BayerImage source(BAYER_GR, 8, 8, grey.pixels);
    BayerImage target(BAYER_GR, 4, 4);
    ASSERT_EQ(decimateImage(source, target), 0);
    auto s = [&](int32_t x, int32_t y) { return source.pixels[y * 8 + x]; };
    // A Bayer mosaic repeats in cells of 2 x 2, so whole cells are kept and the next ones skipped.
    // Taking every second pixel instead would pick sites of a single colour.
    const int32_t keptColumns[] = {0, 1, 4, 5};
    const int32_t keptRows[] = {0, 1, 4, 5};
    for (int32_t ty = 0; ty < 4; ++ty)
        for (int32_t tx = 0; tx < 4; ++tx)
            EXPECT_EQ(target.pixels[ty * 4 + tx], s(keptColumns[tx], keptRows[ty])) << tx << "," << ty;
}

// Sizes that are not multiples of 4 give more blocks than the decimated size
// holds; the target, a view with guard bytes behind it, must not overflow.
TEST(ImageResampling, BayerDecimationOfOddSizesStaysInsideTheTarget)
{
    struct Case {
        int32_t w, h;
    };
    const Case cases[] = {{8, 5}, {8, 6}, {8, 7}, {7, 8}, {11, 10}, {6, 6}, {9, 9}};
    for (const Case& c : cases) {
        const Image<unsigned char> grey = pattern(c.w, c.h);
        const BayerImage source(BAYER_GB, c.w, c.h, grey.pixels);
        const int32_t tw = getDecimatedWidth(source);
        const int32_t th = getDecimatedHeight(source);
        // The 16 extra bytes lie directly behind the pixels the target may use, so a block written
        // too far changes them.
        Bytes buffer(static_cast<size_t>(tw * th) + 16, 0xEE);
        BayerImage target(BAYER_GB, tw, th, buffer.data(), false);
        ASSERT_EQ(decimateImage(source, target), 0) << c.w << "x" << c.h;
        for (size_t i = static_cast<size_t>(tw * th); i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], 0xEE) << c.w << "x" << c.h << " guard " << i;
        // Target index t comes from source index (t / 2) * 4 + t % 2: 0, 1, 2, 3 map to 0, 1, 4,
        // 5, as in the 8 x 8 case above.
        for (int32_t ty = 0; ty < th; ++ty)
            for (int32_t tx = 0; tx < tw; ++tx)
                EXPECT_EQ(buffer[ty * tw + tx], grey.pixels[((ty / 2) * 4 + ty % 2) * c.w + (tx / 2) * 4 + tx % 2]);
    }
}

TEST(ImageResampling, InterpolationAtQuarterPixelSteps)
{
    // Rows of 10, 30, 50, ... in x; the second row adds 100.
    Image<unsigned char> image(6, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            image.pixels[y * 6 + x] = static_cast<unsigned char>(10 + 20 * x + (y == 1 ? 100 : 0));
    struct Case {
        float x, y;
        int32_t result;
        unsigned char value;
    };
    // Positions are counted in quarter pixels, with qx as 4x + 0.5 cut to a whole number, and
    // pixel centres lie at .5. At width 6, qx from 2 to 22 works, while 1 and 23 are refused
    // because a neighbour column would be missing. NaN and infinity have to be refused before the
    // conversion, since turning them into an integer is undefined in C++.
    const Case cases[] = {
        {3.5f, 2.5f, 0, 70},          // a pixel centre: the pixel itself
        {1.0f, 0.5f, 0, 20},          // half way between 10 and 30
        {1.25f, 0.5f, 0, 25},         // a quarter further: 10 once, 30 three times
        {3.5f, 1.0f, 0, 120},         // half way between rows 0 and 1
        {0.5f, 0.5f, 0, 10},          // the first position that works
        {0.25f, 1.5f, 2, 0},          // qx = 1
        {5.5f, 3.5f, 0, 110},         // the last pixel centre
        {5.75f, 1.5f, 2, 0},          // qx = 23 = 4 * width - 1
        {2.5f, 3.75f, 2, 0},          // qy = 15 = 4 * height - 1
        {5.625f, 1.5f, 2, 0},         // 4x + 0.5 = 23 exactly: would read column 6
        {2.5f, 3.625f, 2, 0},         // 4y + 0.5 = 15 exactly: would read row 4
        {-3.0f, 1.0f, 2, 0},
        {NAN, 1.0f, 2, 0},
        {2.0f, INFINITY, 2, 0},
    };
    for (const Case& c : cases) {
        unsigned char value = 0;
        EXPECT_EQ(interpolatePixelValue(image, FloatCartesianPoint(c.x, c.y), value), c.result) << c.x << "," << c.y;
        EXPECT_EQ(value, c.value) << c.x << "," << c.y;
    }
}

TEST(ImageResampling, GridSampling)
{
    const Image<unsigned char> source = pattern(12, 12);
    std::vector<FloatCartesianPoint> grid;
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 10; ++j)
            grid.emplace_back(1.5f + j, 1.5f + i);
    // The grid points are the centres of source pixels (1 + j, 1 + i), so sampling has to
    // reproduce those pixels exactly. Points fill the target row by row.
    Image<unsigned char> target(10, 10);
    EXPECT_EQ(sampleFromGrid(source, grid, target), 0);
    for (int32_t i = 0; i < 10; ++i)
        for (int32_t j = 0; j < 10; ++j)
            ASSERT_EQ(target.pixels[i * 10 + j], source.pixels[(1 + i) * 12 + 1 + j]) << j << "," << i;

    Image<unsigned char> wrongCount(10, 9);
    EXPECT_EQ(sampleFromGrid(source, grid, wrongCount), 1);
    // Here the count is right, 24 points for 24 pixels, yet a target twice as wide as the source
    // is refused with the same result.
    Image<unsigned char> tooWide(24, 1);
    std::vector<FloatCartesianPoint> row(24, FloatCartesianPoint(2.5f, 2.5f));
    EXPECT_EQ(sampleFromGrid(source, row, tooWide), 1);
    // No points and no pixels is a valid request, not an error.
    Image<unsigned char> none(0, 0);
    EXPECT_EQ(sampleFromGrid(source, {}, none), 0);

    // One point off the image makes the call return 2 but does not stop it. That pixel becomes 0
    // in place of the earlier 99, and the next one is still sampled, at (7.5, 1.5).
    grid[5] = FloatCartesianPoint(-1.0f, 3.0f);
    target.setAllPixels(99);
    EXPECT_EQ(sampleFromGrid(source, grid, target), 2);
    EXPECT_EQ(target.pixels[5], 0);
    EXPECT_EQ(target.pixels[6], source.pixels[1 * 12 + 7]);
}

TEST(ImageResampling, RectangleSampling)
{
    const Image<unsigned char> source = pattern(12, 10);
    // Both corners are included: columns 2 to 5 and rows 3 to 4 give a 4 x 2 target, to which the
    // empty image is resized.
    const RectangularROI upright(FloatCartesianPoint(2, 3), FloatCartesianPoint(5, 4));
    Image<unsigned char> target;
    ASSERT_EQ(sampleFromGrid(source, upright, target, false, false, 0), 0);
    ASSERT_EQ(target.width, 4);
    ASSERT_EQ(target.height, 2);
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t j = 0; j < 4; ++j) {
            unsigned char expected = 0;
            // Samples are taken at whole coordinates, which lie between pixel centres, so the
            // expected value is a blend and not a source pixel.
            interpolatePixelValue(source, FloatCartesianPoint(2.0f + j, 3.0f + i), expected);
            EXPECT_EQ(target.pixels[i * 4 + j], expected) << j << "," << i;
        }
    }

    struct Case {
        FloatCartesianPoint ul, lr;
        int32_t result;
    };
    const Case leaving[] = {{{-1, 2}, {3, 4}, 2}, {{2, -1}, {4, 4}, 2}, {{8, 2}, {12, 4}, 2}, {{2, 7}, {4, 10}, 2}};
    for (const Case& c : leaving) {
        Image<unsigned char> untouched;
        EXPECT_EQ(sampleFromGrid(source, RectangularROI(c.ul, c.lr), untouched, false, false, 0), c.result);
        // The rectangles span 5 or 3 columns, so a width of 1 shows that the target was not
        // resized before the positions were checked.
        EXPECT_EQ(untouched.width, 1);
    }

    unsigned char small[4] = {};
    // A borrowed 2 x 2 buffer cannot be enlarged to the 4 x 2 pixels needed.
    Image<unsigned char> borrowed(2, 2, small, false);
    EXPECT_EQ(sampleFromGrid(source, upright, borrowed, false, false, 0), 3);
}

}  // namespace
}  // namespace lmsx
