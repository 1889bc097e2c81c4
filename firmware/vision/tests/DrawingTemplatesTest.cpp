// Point, cross and ellipse drawing with clipping.
#include "vision/ImageProcessing/DrawingTemplates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {
namespace {

// Writes the picture as one string per row, with a dot for black and a hash for any other colour.
// The images therefore have to start out black.
std::vector<std::string> marks(const Image<RGBPixel>& image)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < image.width; ++x)
            row += image.pixels[y * image.width + x] == RGB_BLACK ? '.' : '#';
        rows.push_back(row);
    }
    return rows;
}

TEST(DrawingTemplates, PointsAreTruncatedAndClipped)
{
    struct Case {
        float x, y;
        std::vector<std::string> expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The image is 3 x 2, so column 3 and row 2 are the first ones outside. NaN and 1e20 have no
    // int value, and converting them would be undefined behaviour, so they have to be dropped
    // beforehand.
    const Case cases[] = {
        {1.9f, 0.2f, {".#.", "..."}},
        {-0.5f, 1.7f, {"...", "#.."}},  // toward zero: -0.5 is column 0
        {-1.0f, 0.0f, {"...", "..."}},
        {3.0f, 1.0f, {"...", "..."}},
        {1.0f, 2.0f, {"...", "..."}},
        {nan, 1.0f, {"...", "..."}},
        {1e20f, 1.0f, {"...", "..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        Image<RGBPixel> image(3, 2, RGB_BLACK);
        plot(FloatCartesianPoint(c.x, c.y), image, RGB_WHITE);
        EXPECT_EQ(c.expected, marks(image));
    }
}

TEST(DrawingTemplates, CrossArmsAreClippedOneByOne)
{
    Image<RGBPixel> image(6, 5, RGB_BLACK);
    // The centre is cut to (1, 3). Arms of 2 would span columns -1 to 3 and rows 1 to 5, of which
    // columns 0 to 3 and rows 1 to 4 lie inside.
    drawCross(FloatCartesianPoint(1.5f, 3.9f), image, RGB_WHITE, 2);
    EXPECT_EQ(std::vector<std::string>({"......", ".#....", ".#....", "####..", ".#...."}),
              marks(image));
    Image<RGBPixel> centreOnly(3, 3, RGB_BLACK);
    drawCross(FloatCartesianPoint(1.0f, 1.0f), centreOnly, RGB_WHITE, 0);
    EXPECT_EQ(std::vector<std::string>({"...", ".#.", "..."}), marks(centreOnly));
}

TEST(DrawingTemplates, EllipseOutlineAndDegenerateAxes)
{
    Image<RGBPixel> circle(9, 9, RGB_BLACK);
    // The radius of 3 reaches from 1.5 to 7.5, which is cut to pixels 1 and 7. The centre stays
    // black because just the outline is drawn.
    plot(FloatCartesianEllipse(FloatCartesianPoint(4.5f, 4.5f), 3.0, 3.0, 0.0), circle, RGB_WHITE);
    const std::vector<std::string> rows = marks(circle);
    EXPECT_EQ('#', rows[4][7]);
    EXPECT_EQ('#', rows[4][1]);
    EXPECT_EQ('#', rows[7][4]);
    EXPECT_EQ('#', rows[1][4]);
    EXPECT_EQ('.', rows[4][4]);

    // A rotated ellipse: the major axis turned a quarter turn stands upright.
    Image<RGBPixel> upright(9, 9, RGB_BLACK);
    // The half axis of 4 now runs along y, from 0.5 to 8.5. Pixel (8, 4) would be marked if the
    // turn were ignored.
    plot(FloatCartesianEllipse(FloatCartesianPoint(4.5f, 4.5f), 4.0, 1.0, 1.5707963), upright, RGB_WHITE);
    EXPECT_EQ('#', marks(upright)[8][4]);
    EXPECT_EQ('#', marks(upright)[0][4]);
    EXPECT_EQ('.', marks(upright)[4][8]);

    // Zero, negative and infinite axes come down to a mark at the centre. For 1e30, which is
    // finite and positive, the test asks no more than that the call returns.
    for (const double a : {0.0, -2.0, std::numeric_limits<double>::infinity(), 1e30}) {
        SCOPED_TRACE(a);
        Image<RGBPixel> image(9, 9, RGB_BLACK);
        plot(FloatCartesianEllipse(FloatCartesianPoint(4.5f, 4.5f), a, 1.0, 0.0), image, RGB_WHITE);
        if (!(a > 0.0) || std::isinf(a)) {
            EXPECT_EQ('#', marks(image)[4][4]) << "the centre only";
        }
    }
}

}  // namespace
}  // namespace lmsx
