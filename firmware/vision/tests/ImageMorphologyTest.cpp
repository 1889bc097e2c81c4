#include "vision/ImageProcessing/ImageMorphology.h"

#include <gtest/gtest.h>

#include <vector>

#include "GreyTestImages.h"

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
        Image<unsigned char> target(7, 6, static_cast<unsigned char>(9));
        ASSERT_EQ(dilate(imageOf(7, 6, c.source), target, c.value), 0);
        EXPECT_EQ(valuesOf(target), c.expected) << c.name;
    }
}

TEST(Dilate, OtherValuesCountAsBackground)
{
    const Image<unsigned char> source = imageOf(3, 3, {0, 0, 0, 0, 128, 0, 0, 0, 17});
    Image<unsigned char> target(3, 3, static_cast<unsigned char>(9));
    ASSERT_EQ(dilate(source, target, 255), 0);
    EXPECT_EQ(valuesOf(target), std::vector<int>(9, 0));
}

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
    const Image<unsigned char> original(image);
    const RectangularROI all = greytest::rectangle(0, 0, 7, 6);
    Image<unsigned char> eroded(8, 7);
    ASSERT_EQ(dilate(image, eroded, all, 0), 0);
    ASSERT_EQ(dilate(eroded, image, all, 255), 0);
    std::vector<int> expected = valuesOf(original);
    expected[1 * 8 + 6] = 0;
    // The cross structuring element cuts the square's corners.
    for (const int i : {2 * 8 + 1, 2 * 8 + 3, 4 * 8 + 1, 4 * 8 + 3})
        expected[i] = 0;
    EXPECT_EQ(valuesOf(image), expected);
}

TEST(Dilate, SizesMustMatch)
{
    Image<unsigned char> target(2, 2, static_cast<unsigned char>(9));
    EXPECT_EQ(dilate(imageOf(3, 2, {}), target, 255), 1);
    EXPECT_EQ(dilate(imageOf(3, 2, {}), target, greytest::rectangle(0, 0, 1, 1), 255), 1);
    EXPECT_EQ(valuesOf(target), std::vector<int>(4, 9));
}

}  // namespace
}  // namespace lmsx
