/*
 * Tests dilate, which grows pixels of one value by a cross of one pixel in each direction, over a
 * whole image or within a region. Growing 255 is a dilation and growing 0 is an erosion, so one
 * function serves both. The early tests use small images with results written out by hand. The
 * later ones compare the region form with a plain two-step model, dilatedStepByStep, on
 * pseudo-random pixels for many shapes and sizes, both into a separate target and in place.
 */
#include "vision/ImageProcessing/ImageMorphology.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "GreyTestImages.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/PolygonROI.h"

namespace lmsx {
namespace {

using greytest::imageOf;
using greytest::valuesOf;

// Five set pixels, two of them on corners and one on the left edge.
const std::vector<int> kDots = {
    255, 0, 0, 0,   0,   0, 0,    //
    0,   0, 0, 0,   0,   0, 0,    //
    0,   0, 0, 255, 0,   0, 0,    //
    255, 0, 0, 0,   0,   0, 0,    //
    0,   0, 0, 0,   255, 0, 0,    //
    0,   0, 0, 0,   0,   0, 255,
};

// Swaps 0 and 255, which turns a dilation case into the matching erosion case.
std::vector<int> inverted(const std::vector<int>& values)
{
    std::vector<int> out;
    for (int v : values)
        out.push_back(255 - v);
    return out;
}

TEST(Dilate, MatchesOpenCVWithACrossKernel)
{
    // cv2.dilate(dots, MORPH_CROSS 3x3); cv2.erode(255 - dots, same kernel).
    const std::vector<int> dilated = {
        255, 255, 0, 0,   0,   0,   0,    //
        255, 0,   0, 255, 0,   0,   0,    //
        255, 0,   255, 255, 255, 0, 0,    //
        255, 255, 0, 255, 255, 0,   0,    //
        255, 0,   0, 255, 255, 255, 255,  //
        0,   0,   0, 0,   255, 255, 255,
    };
    // Eroding the inverted dots gives the inverse of dilating the dots, so one table serves both
    // directions.
    const std::vector<int> eroded = inverted(dilated);
    struct Case {
        const char* name;
        std::vector<int> source;
        unsigned char value;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"grow 255", kDots, 255, dilated},
        {"any non-zero value grows 255", kDots, 1, dilated},
        {"grow 0 (erode 255)", inverted(kDots), 0, eroded},
    };
    for (const Case& c : cases) {
        // The 9 is neither 0 nor 255, so a pixel that dilate fails to write shows up in the
        // comparison.
        Image<unsigned char> target(7, 6, static_cast<unsigned char>(9));
        ASSERT_EQ(dilate(imageOf(7, 6, c.source), target, c.value), 0);
        EXPECT_EQ(valuesOf(target), c.expected) << c.name;
    }
}

// Growing 255 looks for exactly 255: the 128 in the centre and the 17 in the corner do not spread.
// They are not copied either, because the whole form writes just the grown value and its opposite,
// here 0 throughout.
TEST(Dilate, OtherValuesCountAsBackground)
{
    const Image<unsigned char> source = imageOf(3, 3, {0, 0, 0, 0, 128, 0, 0, 0, 17});
    Image<unsigned char> target(3, 3, static_cast<unsigned char>(9));
    ASSERT_EQ(dilate(source, target, 255), 0);
    EXPECT_EQ(valuesOf(target), std::vector<int>(9, 0));
}

// A single row or column has no neighbours on two sides, so these cases would expose reads beyond
// the image. The in-place row also needs the old pixels kept: if the 255 just written at index 2
// were read as source, it would spread on to index 3, which has to stay 0.
TEST(Dilate, SingleRowsAndColumnsAndInPlace)
{
    Image<unsigned char> row = imageOf(4, 1, {0, 255, 0, 0});
    ASSERT_EQ(dilate(row, row, 255), 0);
    EXPECT_EQ(valuesOf(row), (std::vector<int>{255, 255, 255, 0}));
    Image<unsigned char> column = imageOf(1, 3, {0, 0, 255});
    Image<unsigned char> target(1, 3);
    ASSERT_EQ(dilate(column, target, 255), 0);
    EXPECT_EQ(valuesOf(target), (std::vector<int>{0, 255, 255}));
}

TEST(Dilate, ATargetBorrowingTheSourcePixelsActsAsInPlace)
{
    // Two image objects over one buffer: the source must be read as it was
    // before any target row is written, as when both are one object.
    const RectangularROI all = greytest::rectangle(0, 0, 6, 5);
    for (const bool region : {false, true}) {
        const Image<unsigned char> source = imageOf(7, 6, kDots);
        Image<unsigned char> separate(7, 6);
        Image<unsigned char> shared(source);
        // The last argument makes view use shared's pixels instead of its own, so the two objects
        // differ while their buffer is the same. Comparing object addresses would not reveal the
        // overlap.
        Image<unsigned char> view(7, 6, shared.pixels, false);
        ASSERT_EQ(region ? dilate(source, separate, all, 255) : dilate(source, separate, 255), 0);
        ASSERT_EQ(region ? dilate(shared, view, all, 255) : dilate(shared, view, 255), 0);
        EXPECT_EQ(valuesOf(shared), valuesOf(separate)) << (region ? "region" : "whole image");
    }
}

TEST(Dilate, RegionGrowsAcrossItsBorderButClearsOnlyItself)
{
    // Region: columns 1..3 of rows 1..2. The set pixel at (3, 1) grows into
    // (4, 1) and (3, 0) outside the region; the set pixel at (0, 2) lies
    // outside the region and is left as it is, not grown.
    const Image<unsigned char> source = imageOf(5, 4,
                                                {0,   0,   0, 0,   0,   //
                                                 0,   0,   0, 255, 0,   //
                                                 255, 0,   0, 0,   0,   //
                                                 0,   0,   0, 0,   0});
    // The target already holds 255 at (0, 2), outside the region, and that value has to survive.
    // Its neighbour (1, 2) lies inside and ends as 0, which shows that the source pixel at (0, 2)
    // was not grown. The remaining 9s mark pixels that must not be touched.
    Image<unsigned char> target = imageOf(5, 4,
                                          {9,   9, 9, 9, 9,  //
                                           9,   9, 9, 9, 9,  //
                                           255, 9, 9, 9, 9,  //
                                           9,   9, 9, 9, 9});
    ASSERT_EQ(dilate(source, target, greytest::rectangle(1, 1, 3, 2), 255), 0);
    EXPECT_EQ(valuesOf(target), (std::vector<int>{9,   9, 9, 255, 9,    //
                                                  9,   0, 255, 255, 255,  //
                                                  255, 0, 0, 255, 9,    //
                                                  9,   9, 9, 9, 9}));
}

TEST(Dilate, OpeningIsTwoCallsWithOppositeValues)
{
    // A 3 x 3 square survives an opening, a lone pixel does not.
    Image<unsigned char> image(8, 7, static_cast<unsigned char>(0));
    for (int32_t y = 2; y <= 4; ++y)
        for (int32_t x = 1; x <= 3; ++x)
            image.pixels[y * 8 + x] = 255;
    image.pixels[1 * 8 + 6] = 255;
    // The second pass writes back into image, so the expected result needs a copy of the input.
    const Image<unsigned char> original(image);
    const RectangularROI all = greytest::rectangle(0, 0, 7, 6);
    Image<unsigned char> eroded(8, 7);
    // Growing 0 leaves just the square's centre at (2, 3), the one pixel whose four neighbours are
    // all set, and removes the lone pixel at (6, 1). Growing 255 then turns the centre into a plus
    // sign, not the full square.
    ASSERT_EQ(dilate(image, eroded, all, 0), 0);
    ASSERT_EQ(dilate(eroded, image, all, 255), 0);
    std::vector<int> expected = valuesOf(original);
    expected[1 * 8 + 6] = 0;
    // The cross structuring element cuts the square's corners.
    for (const int i : {2 * 8 + 1, 2 * 8 + 3, 4 * 8 + 1, 4 * 8 + 3})
        expected[i] = 0;
    EXPECT_EQ(valuesOf(image), expected);
}

// The region form in its two written steps, from a copy of the source:
// clear the region's pixels, then grow every region pixel holding the value
// into itself and its four neighbours inside the image.
Image<unsigned char> dilatedStepByStep(const Image<unsigned char>& source, const Image<unsigned char>& target,
                                       const AreaROI& roi, unsigned char value)
{
    // Any non-zero value stands for 255, so the value that grows and its opposite, 255 - e, are 0
    // and 255 in one order or the other.
    const unsigned char e = value != 0 ? 255 : 0;
    const Image<unsigned char> input(source);
    Image<unsigned char> out(target);
    const int32_t w = out.width;
    const int32_t h = out.height;
    const auto inside = [&](int32_t x, int32_t y) { return x >= 0 && x < w && y >= 0 && y < h; };
    // The whole region is cleared before anything grows. With both steps in one loop, clearing a
    // pixel would wipe out what its left or upper neighbour had just grown into it.
    for (const ROISegment& s : roi.getMaskedSegments())
        for (int32_t x = s.fromColumn; x <= s.toColumn; ++x)
            if (inside(x, s.row))
                out.pixels[s.row * w + x] = static_cast<unsigned char>(255 - e);
    // Only pixels inside the region can grow, but what they write is bounded by the image and not
    // by the region. Segments may run past the image, hence the check before the pixel is read and
    // again for the neighbour.
    for (const ROISegment& s : roi.getMaskedSegments())
        for (int32_t x = s.fromColumn; x <= s.toColumn; ++x)
            if (inside(x, s.row) && input.pixels[s.row * w + x] == e)
                for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    if (inside(x + dx, s.row + dy))
                        out.pixels[(s.row + dy) * w + x + dx] = e;
    return out;
}

// Pseudo-random pixels of the values 0, 255 and 77 (the last counts as
// neither growing nor opposite).
Image<unsigned char> scatteredImage(int32_t w, int32_t h, uint32_t seed)
{
    Image<unsigned char> image(w, h);
    const unsigned char values[] = {0, 255, 77, 255, 0};
    for (int32_t i = 0; i < w * h; ++i) {
        // The seed wraps modulo 2^32, and the same seed gives the same image on each run. The top
        // byte picks the value because the low bits of such a generator repeat after short
        // periods. The table makes 0 and 255 about twice as frequent as 77.
        seed = seed * 1664525u + 1013904223u;
        image.pixels[i] = values[(seed >> 24) % 5];
    }
    return image;
}

TEST(Dilate, RegionFormMatchesItsTwoStepsForShapesAcrossTheImage)
{
    struct Size {
        int32_t w;
        int32_t h;
    };
    // Small images, and a wide one whose rows take whole vectors.
    for (const Size size : {Size{16, 11}, Size{1, 11}, Size{16, 1}, Size{1, 1}, Size{83, 9}}) {
        const float right = static_cast<float>(size.w - 1);
        const float bottom = static_cast<float>(size.h - 1);
        // On the smallest images some corners come out reversed; for a width of 1, inner runs from
        // column 2 to -2. The expected image is built from the same region object, so the
        // comparison holds for whatever segments that yields.
        RectangularROI holed = greytest::rectangle(1, 1, size.w - 2, size.h - 2);
        // At a width of 16 this hole covers columns 4 to 8, which leaves the runs 1 to 3 and 9 to
        // 14 in rows 3 to 6. Growth from both runs reaches into the hole.
        holed.addMask(greytest::rectangle(4, 3, size.w / 2, 6));              // two runs in some rows
        holed.addMask(greytest::rectangle(size.w - 4, 0, size.w + 4, 2));    // cut at the right edge
        const PolygonROI notch({FloatCartesianPoint(0, 0), FloatCartesianPoint(right, 0),
                                FloatCartesianPoint(right, bottom), FloatCartesianPoint(right / 2, 3),
                                FloatCartesianPoint(0, bottom)});
        const EllipticalROI ellipse(FloatCartesianEllipse(FloatCartesianPoint(right - 2, bottom - 1), 0.4 * size.w, 4, 0.3));
        const RectangularROI whole = greytest::rectangle(0, 0, size.w - 1, size.h - 1);
        const RectangularROI overhanging = greytest::rectangle(-3, -2, size.w / 2, 4);
        const RectangularROI inner = greytest::rectangle(2, 2, size.w - 3, size.h - 3);
        // Starts two columns beyond the right edge, so no pixel of the image belongs to it and the
        // target must stay as it was.
        const RectangularROI outside = greytest::rectangle(size.w + 2, 0, size.w + 9, size.h);
        const RectangularROI singleRow = greytest::rectangle(2, size.h / 2, size.w - 3, size.h / 2);
        struct Case {
            const char* name;
            const AreaROI& roi;
        };
        const Case cases[] = {{"whole image", whole},          {"inner rectangle", inner},
                              {"overhanging corner", overhanging}, {"with holes", holed},
                              {"concave", notch},              {"ellipse past edges", ellipse},
                              {"outside", outside},            {"one row", singleRow}};
        for (const Case& c : cases) {
            for (const unsigned char value : {255, 0}) {
                // Source and target come from different seeds, so a pixel wrongly copied from the
                // source can be told from one left alone.
                const Image<unsigned char> source = scatteredImage(size.w, size.h, 7);
                Image<unsigned char> target = scatteredImage(size.w, size.h, 99);
                // Must be computed before the call, because dilate overwrites the target it starts
                // from.
                const Image<unsigned char> expected = dilatedStepByStep(source, target, c.roi, value);
                ASSERT_EQ(dilate(source, target, c.roi, value), 0);
                EXPECT_EQ(valuesOf(target), valuesOf(expected))
                    << c.name << ", " << size.w << " x " << size.h << ", value " << int(value);
                Image<unsigned char> inPlace(source);
                ASSERT_EQ(dilate(inPlace, inPlace, c.roi, value), 0);
                // In place, the source is also the old target, so the model gets it for both and
                // pixels out of reach keep their source values.
                EXPECT_EQ(valuesOf(inPlace), valuesOf(dilatedStepByStep(source, source, c.roi, value)))
                    << c.name << " in place, " << size.w << " x " << size.h << ", value " << int(value);
            }
        }
    }
}

// A mismatch returns 1 before anything is written, so the four 9s remain. The region form refuses
// it too, although the rectangle from (0, 0) to (1, 1) would fit into both images.
TEST(Dilate, SizesMustMatch)
{
    Image<unsigned char> target(2, 2, static_cast<unsigned char>(9));
    EXPECT_EQ(dilate(imageOf(3, 2, {}), target, 255), 1);
    EXPECT_EQ(dilate(imageOf(3, 2, {}), target, greytest::rectangle(0, 0, 1, 1), 255), 1);
    EXPECT_EQ(valuesOf(target), std::vector<int>(4, 9));
}

}  // namespace
}  // namespace lmsx
