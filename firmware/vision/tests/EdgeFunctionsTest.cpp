/*
 * Checks gradient, thinning and sub-pixel functions on small grey images whose results can be
 * worked out by hand. Two routes are exercised: Sobel gradients turned into magnitude and
 * direction images and then thinned, and the GEO functions, which thin gradient images directly
 * into points carrying their deltas. Several tests share one vertical step whose two middle
 * columns both reach a gradient of 400, so tie-breaking and inclusive thresholds decide the
 * outcome. Nonzero statuses cover mismatched sizes, masked regions and points without a full
 * neighbourhood.
 */
#include "vision/ImageProcessing/EdgeFunctions.h"

#include <gtest/gtest.h>

#include <vector>

#include "GreyTestImages.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vision/Math/Trigonometry.h"

namespace lmsx {
namespace {

using greytest::imageOf;
using greytest::interiorOf;
using greytest::valuesOf;

// 0 in columns 0..4, 100 in columns 5..9.
Image<unsigned char> verticalStep()
{
    Image<unsigned char> image(10, 6, static_cast<unsigned char>(0));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 5; x < 10; ++x)
            image.pixels[y * 10 + x] = 100;
    return image;
}

TEST(SobelFilter, MatchesOpenCVInTheInteriorAndZeroesTheBorder)
{
    const Image<unsigned char> image = imageOf(7, 5,
                                               {175, 196, 25,  246, 200, 211, 200,  //
                                                103, 92,  185, 142, 200, 200, 200,  //
                                                110, 42,  218, 136, 200, 230, 200,  //
                                                176, 127, 135, 172, 200, 200, 200,  //
                                                250, 6,   19,  188, 200, 200, 200});
    // cv2.Sobel(image, CV_16S, 1, 0, ksize=3) and (0, 1), interior only.
    const std::vector<int> expectedX = {122, 244, 187, 175, 0, 257, 283, 44, 274, 0, -205, 366, 293, 162, 0};
    // The first interior pixel gives gx = (25 - 175) + 2 * (185 - 103) + (218 - 110) = 122 and gy
    // = (110 + 2 * 42 + 218) - (175 + 2 * 196 + 25) = -180: positive means brighter to the right
    // or below.
    const std::vector<int> expectedY = {-180, 122, -27, -91, 38, 93, -35, 10, 30, 0, -131, -382, -95, 22, -60};
    Image<short> gx;
    Image<short> gy;
    unsigned short level = 0;
    ASSERT_EQ(applySobelFilter(image, gx, gy, level), 0);
    ASSERT_EQ(gx.width, 7);
    ASSERT_EQ(gy.height, 5);
    EXPECT_EQ(interiorOf(gx), expectedX);
    EXPECT_EQ(interiorOf(gy), expectedY);
    for (int32_t x = 0; x < 7; ++x) {
        EXPECT_EQ(gx.pixels[x], 0);
        EXPECT_EQ(gy.pixels[4 * 7 + x], 0);
    }
    for (int32_t y = 0; y < 5; ++y) {
        EXPECT_EQ(gx.pixels[y * 7], 0);
        EXPECT_EQ(gy.pixels[y * 7 + 6], 0);
    }
    EXPECT_EQ(level, 2612 / 15);  // mean |gx| beats mean |gy| (1316 / 15)
}

TEST(SobelFilter, SmallImages)
{
    struct Case {
        int32_t w;
        int32_t h;
        std::vector<int> pixels;
        int centreX;
        int centreY;
        unsigned short level;
    };
    // The weights 1, 2, 1 sum to 4, so a right column of 90 yields 360 and a top row of 10 yields
    // -40. With a single interior pixel, the level is the larger of its two absolute gradients.
    const Case cases[] = {
        {3, 3, {0, 0, 90, 0, 0, 90, 0, 0, 90}, 360, 0, 360},
        {3, 3, {10, 10, 10, 0, 0, 0, 0, 0, 0}, 0, -40, 40},
        {2, 4, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 0, 0},  // no interior
    };
    for (const Case& c : cases) {
        // Targets start at 1 x 1 filled with 7 and the level at 99, so values left over from the
        // caller fail the checks, even without an interior.
        Image<short> gx(1, 1, short{7});
        Image<short> gy(1, 1, short{7});
        unsigned short level = 99;
        ASSERT_EQ(applySobelFilter(imageOf(c.w, c.h, c.pixels), gx, gy, level), 0);
        EXPECT_EQ(level, c.level);
        const std::vector<int> x = valuesOf(gx);
        const std::vector<int> y = valuesOf(gy);
        for (size_t i = 0; i < x.size(); ++i) {
            const bool centre = c.w == 3 && i == 4;
            EXPECT_EQ(x[i], centre ? c.centreX : 0) << i;
            EXPECT_EQ(y[i], centre ? c.centreY : 0) << i;
        }
    }
}

TEST(SobelFilter, BorrowedTargetOfAnotherSizeIsRefused)
{
    short buffer[4] = {5, 5, 5, 5};
    // The false marks the buffer as not owned by the image. Such a target must already have the
    // source's size, so 2 x 2 against 10 x 6 returns 1.
    Image<short> gx(2, 2, buffer, false);
    Image<short> gy;
    unsigned short level = 3;
    EXPECT_EQ(applySobelFilter(verticalStep(), gx, gy, level), 1);
    EXPECT_EQ(buffer[0], 5);
}

TEST(SobelFilter, SinglePoints)
{
    const Image<unsigned char> image = verticalStep();
    struct Case {
        int32_t x;
        int32_t y;
        int status;
        int32_t dx;
        int32_t dy;
    };
    // Columns 4 and 5 both straddle the jump: 4 * (100 - 0) = 400. Points on the outermost rows
    // and columns, or outside as with x = -3, lack a full 3 x 3 neighbourhood and give status 2,
    // with the initial deltas 11 and 12 reset to 0.
    const Case cases[] = {
        {4, 2, 0, 400, 0}, {5, 4, 0, 400, 0}, {2, 2, 0, 0, 0},  {0, 2, 2, 0, 0},
        {9, 2, 2, 0, 0},   {4, 0, 2, 0, 0},   {4, 5, 2, 0, 0},  {-3, 2, 2, 0, 0},
    };
    for (const Case& c : cases) {
        EdgePoint p(c.x, c.y, 11, 12);
        EXPECT_EQ(applySobelFilter(image, p), c.status) << c.x << "," << c.y;
        EXPECT_EQ(p.dx, c.dx);
        EXPECT_EQ(p.dy, c.dy);
        EXPECT_EQ(p.angleCached, 0);
    }
}

TEST(MagnitudeAndDirection, DirectionBytesTurnClockwiseFromTheRight)
{
    const Image<short> gx = imageOf<short>(6, 1, {400, 0, -30, 0, 3, -1020});
    const Image<short> gy = imageOf<short>(6, 1, {0, 50, 0, -7, 4, -1020});
    Image<unsigned short> magnitude;
    Image<unsigned char> direction;
    ASSERT_EQ(computeMagnitudeAndDirection(gx, gy, magnitude, direction), 0);
    // A full turn is 256 steps and positive gy points down, so (0, 50) gives 64. For (3, 4) the
    // angle is 53.13 degrees, and 53.13 * 256 / 360 = 37.8 rounds to 38.
    EXPECT_EQ(valuesOf(direction), (std::vector<int>{0, 64, 128, 192, 38, 160}));
    // The integer CORDIC's fixed gain leaves its magnitude up to a few tenths
    // of a percent short of the length.
    const std::vector<double> lengths = {400, 50, 30, 7, 5, 1442.5};
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_NEAR(magnitude.pixels[i], lengths[i], 1.0 + lengths[i] * 0.005) << i;
    EXPECT_EQ(computeMagnitudeAndDirection(gx, imageOf<short>(4, 1, {}), magnitude, direction), 1);
}

TEST(FindEdges, KeepsGradientsOfAtLeastTheThresholdInsideTheRegion)
{
    const Image<unsigned char> image = verticalStep();
    int stepMagnitude = 0;
    int stepDirection = 0;
    // The expected magnitude comes from iCordic because its result for (400, 0) need not be
    // exactly 400, and the threshold checks below depend on the exact integer.
    iCordic(400, 0, stepMagnitude, stepDirection);
    Image<unsigned short> magnitude(10, 6, static_cast<unsigned short>(9));
    Image<unsigned char> direction(10, 6, static_cast<unsigned char>(9));
    // Rows 1..4 are interior; the region leaves out row 1 and column 5.
    const RectangularROI roi = greytest::rectangle(0, 2, 4, 5);
    ASSERT_EQ(findEdges(image, roi, stepMagnitude, magnitude, direction), 0);
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 10; ++x) {
            // Row 5 belongs to the region but is image border, so edges end at row 4. Elsewhere
            // the initial 9s must be overwritten with 0.
            const bool edge = x == 4 && y >= 2 && y <= 4;
            EXPECT_EQ(magnitude.pixels[y * 10 + x], edge ? stepMagnitude : 0) << x << "," << y;
            EXPECT_EQ(direction.pixels[y * 10 + x], 0);
        }
    }
    ASSERT_EQ(findEdges(image, roi, stepMagnitude + 1, magnitude, direction), 0);
    EXPECT_EQ(valuesOf(magnitude), std::vector<int>(60, 0));
}

TEST(FindEdges, Refusals)
{
    const Image<unsigned char> image = verticalStep();
    Image<unsigned short> magnitude(10, 6, static_cast<unsigned short>(9));
    Image<unsigned char> direction(10, 6, static_cast<unsigned char>(9));
    Image<unsigned char> smallDirection(9, 6, static_cast<unsigned char>(9));
    RectangularROI roi = greytest::rectangle(0, 0, 9, 5);
    EXPECT_EQ(findEdges(image, roi, 10, magnitude, smallDirection), 1);
    roi.addMask(greytest::rectangle(0, 0, 9, 5));
    EXPECT_EQ(findEdges(image, roi, 10, magnitude, direction), 4);
    // This pixel lies on the step inside the region, so an unmasked call would have replaced its
    // 9.
    EXPECT_EQ(magnitude.pixels[4 * 10 + 4], 9);  // nothing written
}

// A 3 x 3 magnitude image, centre 10, with one neighbour set.
struct ThinCase {
    unsigned char direction;
    int ax;  // the A-side neighbour's offset; B is the opposite one
    int ay;
};

// Runs the thinning with the centre as the only possible result: border pixels are not reported,
// even when the neighbour's value exceeds the threshold of 5. The status uses EXPECT because
// gtest's ASSERT macros need a function returning void.
std::vector<SimpleEdgePoint> thinCentre(unsigned char d, int nx, int ny, unsigned short value)
{
    Image<unsigned short> magnitude(3, 3, static_cast<unsigned short>(0));
    magnitude.pixels[4] = 10;
    magnitude.pixels[(1 + ny) * 3 + 1 + nx] = value;
    const Image<unsigned char> direction(3, 3, d);
    std::vector<SimpleEdgePoint> points;
    EXPECT_EQ(thinEdges(magnitude, direction, greytest::rectangle(0, 0, 2, 2), 5, points), 0);
    return points;
}

TEST(ThinEdges, DirectionSelectsTheNeighboursAcrossTheEdge)
{
    // The bytes probe the ends of each sector: 33 values around each axis, such as 48..80, and 31
    // on each diagonal, such as 17..47. Opposite directions like 80 and 208 share the same A side,
    // so ties are settled alike for either polarity of the edge.
    const ThinCase cases[] = {
        {0, -1, 0},   {16, -1, 0},  {17, -1, -1}, {47, -1, -1}, {48, 0, -1},  {64, 0, -1},  {80, 0, -1},
        {81, 1, -1},  {111, 1, -1}, {112, -1, 0}, {144, -1, 0}, {145, -1, -1}, {175, -1, -1}, {176, 0, -1},
        {208, 0, -1}, {209, 1, -1}, {239, 1, -1}, {240, -1, 0}, {255, -1, 0},
    };
    for (const ThinCase& c : cases) {
        // Equal on the A side: kept. Equal on the B side: dropped.
        const std::vector<SimpleEdgePoint> equalA = thinCentre(c.direction, c.ax, c.ay, 10);
        ASSERT_EQ(equalA.size(), 1u) << int{c.direction};
        EXPECT_EQ(equalA[0].x, 1);
        EXPECT_EQ(equalA[0].direction, c.direction);
        EXPECT_TRUE(thinCentre(c.direction, -c.ax, -c.ay, 10).empty()) << int{c.direction};
        EXPECT_TRUE(thinCentre(c.direction, c.ax, c.ay, 11).empty()) << int{c.direction};
        // A neighbour along the edge plays no part.
        EXPECT_EQ(thinCentre(c.direction, -c.ay, c.ax, 50).size(), 1u) << int{c.direction};
    }
}

TEST(ThinEdges, TwoPixelRidgesKeepTheRightOrLowerPixel)
{
    Image<short> gx;
    Image<short> gy;
    unsigned short level = 0;
    applySobelFilter(verticalStep(), gx, gy, level);
    Image<unsigned short> magnitude;
    Image<unsigned char> direction;
    computeMagnitudeAndDirection(gx, gy, magnitude, direction);
    std::vector<SimpleEdgePoint> points;
    // Column 4 ties with its B side on the right and is dropped; column 5 ties with its A side on
    // the left and is kept, leaving one point in each of rows 1..4.
    ASSERT_EQ(thinEdges(magnitude, direction, greytest::rectangle(0, 0, 9, 5), 100, points), 0);
    ASSERT_EQ(points.size(), 4u);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(points[i].x, 5);
        EXPECT_EQ(points[i].y, i + 1);
    }

    // The same step turned on its side: rows 2 and 3 share the ridge.
    Image<unsigned short> rows(5, 6, static_cast<unsigned short>(0));
    for (int32_t x = 0; x < 5; ++x)
        rows.pixels[2 * 5 + x] = rows.pixels[3 * 5 + x] = 400;
    const Image<unsigned char> down(5, 6, static_cast<unsigned char>(64));
    points.clear();
    ASSERT_EQ(thinEdges(rows, down, greytest::rectangle(0, 0, 4, 5), 100, points), 0);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].y, 3);
    EXPECT_EQ(thinEdges(rows, Image<unsigned char>(5, 5), greytest::rectangle(0, 0, 4, 5), 1, points), 1);
}

TEST(ThinEdgesGEO, KeepsTheLeftPixelOfAnEqualPairAlongTheRow)
{
    Image<short> gx;
    Image<short> gy;
    unsigned short level = 0;
    applySobelFilter(verticalStep(), gx, gy, level);
    struct Case {
        unsigned short threshold;
        size_t count;
    };
    // A threshold of 0 does not let flat pixels through: the count stays at the 4 step points. 400
    // accepts a gradient of exactly 400, 401 rejects it.
    for (const Case c : {Case{0, 4}, Case{400, 4}, Case{401, 0}}) {
        std::vector<EdgePoint> points;
        ASSERT_EQ(thinEdgesGEO(gx, gy, c.threshold, points), 0);
        ASSERT_EQ(points.size(), c.count) << c.threshold;
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(points[i].x, 4);
            EXPECT_EQ(points[i].y, static_cast<int32_t>(i) + 1);
            EXPECT_EQ(points[i].dx, 400);
            EXPECT_EQ(points[i].dy, 0);
        }
    }
}

TEST(ThinEdgesGEO, MaskMarksEveryPointOfTheVector)
{
    Image<short> gx;
    Image<short> gy;
    unsigned short level = 0;
    applySobelFilter(verticalStep(), gx, gy, level);
    // Points already in the vector are kept and marked too, so 4 new ones plus (8, 0) give 5
    // marks. (40, 40) lies outside the 10 x 6 mask and adds none.
    std::vector<EdgePoint> points = {EdgePoint(8, 0), EdgePoint(40, 40)};
    Image<bool> mask;
    ASSERT_EQ(thinEdgesGEO(gx, gy, 1, points, mask), 0);
    ASSERT_EQ(mask.width, 10);
    ASSERT_EQ(mask.height, 6);
    int marked = 0;
    for (int32_t i = 0; i < 60; ++i)
        marked += mask.pixels[i] ? 1 : 0;
    EXPECT_EQ(marked, 5);
    EXPECT_TRUE(mask.pixels[8]);
    EXPECT_TRUE(mask.pixels[3 * 10 + 4]);
    EXPECT_EQ(thinEdgesGEO(gx, imageOf<short>(3, 3, {}), 1, points, mask), 1);
}

TEST(FindEdgesGEO, ZeroThresholdIsThreeAndAHalfTimesTheLevel)
{
    // Three single bright pixels whose gradients are 2v along the axes and v
    // on the diagonals; sum |gx| = 8 (56 + 35 + 34) = 1000 over 100 interior
    // pixels, so the level is 10 and the threshold 35: the diagonal points of
    // the 35 pixel survive, those of the 34 pixel do not.
    Image<unsigned char> image(12, 12, static_cast<unsigned char>(0));
    image.pixels[3 * 12 + 3] = 56;
    image.pixels[3 * 12 + 8] = 35;
    image.pixels[8 * 12 + 3] = 34;
    Image<short> gx;
    Image<short> gy;
    unsigned short level = 0;
    applySobelFilter(image, gx, gy, level);
    ASSERT_EQ(level, 10);
    struct Case {
        unsigned short threshold;
        size_t count;
    };
    // Each bright pixel offers 8 points, 24 in all, and loses its 4 diagonal ones once the
    // threshold exceeds its value. The diagonal gradient (34, 34) therefore counts as 34, not as
    // its Euclidean length of about 48, which would pass 35.
    for (const Case c : {Case{0, 20}, Case{35, 20}, Case{34, 24}, Case{36, 16}}) {
        std::vector<EdgePoint> points;
        ASSERT_EQ(findEdgesGEO(image, points, c.threshold), 0);
        EXPECT_EQ(points.size(), c.count) << c.threshold;
        Image<bool> mask;
        std::vector<EdgePoint> masked;
        ASSERT_EQ(findEdgesGEO(image, masked, mask, c.threshold), 0);
        EXPECT_EQ(masked.size(), c.count);
    }
}

TEST(SubPixelEdgeOffset, DistanceToTheMidLevelCrossing)
{
    struct Case {
        int a;
        int b;
        int c;
        float offset;
    };
    // The mid level lies halfway between a and c, and positive offsets point from b towards c. For
    // 0, 30, 100 it is 50, crossed at (50 - 30) / (100 - 30) = 20 / 70; for 0, 70, 100 the
    // crossing falls between a and b, giving -20 / 70. The triple 0, 0, 1 yields 0, although an
    // exact mid level of 0.5 would give 0.5.
    const Case cases[] = {
        {0, 50, 100, 0.0f},           {0, 30, 100, 20.0f / 70.0f},  {100, 70, 0, 20.0f / 70.0f},
        {0, 70, 100, -20.0f / 70.0f}, {100, 30, 0, -20.0f / 70.0f}, {-10, -10, 30, 20.0f / 40.0f},
        {5, 5, 5, 0.0f},              {0, 0, 1, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(computeSubPixelEdgeOffset(c.a, c.b, c.c), c.offset) << c.a << "," << c.b << "," << c.c;
}

}  // namespace
}  // namespace lmsx
