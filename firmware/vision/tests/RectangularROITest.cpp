/*
 * Checks a rectangle given by two inclusive corner pixels and a rotation: its fill, corners,
 * transforms, containment tests and sampling grids. Most expectations rest on two conventions. The
 * outline runs along pixel edges, one past the lower right corner, so (10, 20) to (19, 29) is 10
 * wide and spans 10..20. Rotation turns about the mean of the two given corners, (14.5, 24.5),
 * which is half a pixel off the middle of that outline. Grid points and skewed corners stay on the
 * given corner pixels instead.
 */
#include "vision/ImageProcessing/ROI/RectangularROI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "vxworks/console.h"
#include "GeometryTestConstants.h"
#include "PointTestSupport.h"

namespace lmsx {
namespace {

using test::expectPoint;
using test::kPi;

using Runs = std::vector<ROISegment>;
using Points = std::vector<FloatCartesianPoint>;

// One run per row, columns from..to, rows first..last.
Runs block(int32_t firstRow, int32_t lastRow, int32_t from, int32_t to)
{
    Runs runs;
    for (int32_t r = firstRow; r <= lastRow; ++r)
        runs.push_back({r, from, to});
    return runs;
}

TEST(RectangularROI, Rasterisation)
{
    Runs slightlyTurned = block(21, 29, 10, 19);
    // Runs are compared in row order, so the short row goes in front. Turned by 0.001, the top
    // edge climbs from y = 19.9955 at the left to 20.0055 at the right and crosses 20 near x =
    // 14.5, which leaves row 20 filled only from 10 to 14.
    slightlyTurned.insert(slightlyTurned.begin(), ROISegment{20, 10, 14});
    struct Case {
        const char* name;
        FloatCartesianPoint upperLeft, lowerRight;
        float rotation;
        BoundingBox box;
        Runs runs;
    };
    // For the quarter turn, the middle of the outline, (15, 25), lies (0.5, 0.5) from the centre
    // of rotation and moves to (14, 25). The columns therefore shift to 9..18 while the rows stay
    // 20..29. The box gives outline edges, so its right and bottom values are one more than the
    // last column and row.
    const Case cases[] = {
        {"upright", {10, 20}, {19, 29}, 0, {10, 20, 20, 30}, block(20, 29, 10, 19)},
        // The centre of rotation (14.5, 24.5) is half a pixel off the square's centre.
        {"quarter turn", {10, 20}, {19, 29}, kPi / 2, {9, 20, 19, 30}, block(20, 29, 9, 18)},
        {"eighth turn", {10, 10}, {13, 13}, kPi / 4, {8, 10, 15, 15},
         {{10, 11, 11}, {11, 10, 12}, {12, 9, 13}, {13, 9, 13}, {14, 10, 12}}},
        {"negative quarter turn", {10, 10}, {13, 13}, -kPi / 2, {10, 9, 14, 13},
         block(9, 12, 10, 13)},
        {"near zero takes the upright path", {10, 20}, {19, 29}, 1e-5f, {10, 20, 20, 30},
         block(20, 29, 10, 19)},
        // 0.001 rasterises by edge slopes: the almost level top edge crosses row 20.
        {"small turn takes the slope path", {10, 20}, {19, 29}, 0.001f, {9, 20, 21, 30},
         slightlyTurned},
        // Columns round outwards, rows inwards (a row counts from its top edge).
        {"fractional corners", {2.5f, 3.5f}, {4.5f, 5.5f}, 0, {2, 4, 6, 6}, block(4, 5, 2, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RectangularROI rect(c.upperLeft, c.lowerRight, c.rotation);
        EXPECT_EQ(c.box, rect.getBoundingBox());
        EXPECT_EQ(c.runs, rect.getSegments());
        uint32_t area = 0;
        for (const ROISegment& s : c.runs)
            area += static_cast<uint32_t>(s.toColumn - s.fromColumn + 1);
        EXPECT_EQ(area, rect.getArea());
        // No mask has been added, so the masked area has to equal the plain one.
        EXPECT_EQ(area, rect.getMaskedArea());
    }
}

TEST(RectangularROI, CornersAndSizes)
{
    const RectangularROI upright({10, 20}, {19, 29});
    // In an upright rectangle the corners tie in pairs on y, so the names do not match what one
    // sees: the top corner is the upper right one and the bottom corner the lower left one. The
    // tolerance of 0 asks for exact values.
    expectPoint({20, 20}, upright.getTopCorner(), 0);
    expectPoint({10, 20}, upright.getLeftCorner(), 0);
    expectPoint({20, 30}, upright.getRightCorner(), 0);
    expectPoint({10, 30}, upright.getBottomCorner(), 0);
    EXPECT_EQ(10.0f, upright.getWidth());
    EXPECT_EQ(10.0f, upright.getHeight());
    EXPECT_EQ(FloatCartesianPoint(10, 20), upright.getUpperLeftCorner());
    EXPECT_EQ(FloatCartesianPoint(19, 29), upright.getLowerRightCorner());

    // Rotated corners are sorted by y, the middle pair by x.
    const RectangularROI diamond({10, 10}, {13, 13}, kPi / 4);
    // The outline's corner (10, 10) lies (-1.5, -1.5) from the centre (11.5, 11.5). An eighth turn
    // puts it straight above at a distance of 2.1213, hence y = 9.3787. The opposite corner (14,
    // 14) lies (2.5, 2.5) away and ends 3.5355 below.
    expectPoint({11.5f, 9.3786797f}, diamond.getTopCorner());
    expectPoint({8.6715729f, 12.207107f}, diamond.getLeftCorner());
    expectPoint({14.328427f, 12.207107f}, diamond.getRightCorner());
    expectPoint({11.5f, 15.035534f}, diamond.getBottomCorner());
}

// Stored angles lie from 0 up to but not including a full turn: -pi / 2 becomes 3 pi / 2, and a
// full turn becomes 0. NaN and infinity have no place in that range and are stored as 0.
TEST(RectangularROI, RotationIsKeptInOneTurn)
{
    struct Case {
        float given, stored;
    };
    const Case cases[] = {
        {-kPi / 2, 4.712389f}, {0, 0}, {7.0f, 7.0f - 6.2831855f}, {-13.0f, -13.0f + 3 * 6.2831855f},
        {6.2831855f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_NEAR(c.stored, RectangularROI({0, 0}, {3, 3}, c.given).getRotation(), 1e-5);
    }
    // A huge angle ends in range instead of looping forever.
    const float huge = RectangularROI({0, 0}, {3, 3}, 1e30f).getRotation();
    // Only the range is checked. Floats near 1e30 lie much further apart than one turn, so
    // subtracting a turn changes nothing and no particular remainder is meaningful.
    EXPECT_GE(huge, 0.0f);
    EXPECT_LT(huge, 6.2831855f);
}

TEST(RectangularROI, ApplyTransform)
{
    struct Case {
        const char* name;
        PointTransform transform;
        FloatCartesianPoint upperLeft, lowerRight;
        float rotation;
    };
    // A transform moves the centre and rebuilds the corners around it at the same size. From
    // (-24.5, 14.5), going 4.5 to each side gives (-29, 10) and (-20, 19). Translations lose their
    // fraction toward zero, so 2.7 moves by 2 and -1.2 by -1.
    const Case cases[] = {
        {"translation truncated toward zero", PointTransform({2.7f, -1.2f}, {0, 0}, 0), {12, 19},
         {21, 28}, 0},
        {"negative translation", PointTransform({-2.7f, 1.9f}, {0, 0}, 0), {8, 21}, {17, 30}, 0},
        // The centre (14.5, 24.5) turns about the origin to (-24.5, 14.5).
        {"quarter turn about the origin", PointTransform({0, 0}, {0, 0}, kPi / 2), {-29, 10},
         {-20, 19}, kPi / 2},
        {"turn about the own centre", PointTransform({0, 0}, {14.5f, 24.5f}, 0.3f), {10, 20},
         {19, 29}, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh rectangle, because applying a transform changes it in
        // place.
        RectangularROI rect({10, 20}, {19, 29});
        rect.addMask(RectangularROI({12, 22}, {13, 23}));
        EXPECT_EQ(96u, rect.getMaskedArea());
        rect.applyTransform(c.transform);
        EXPECT_EQ(c.upperLeft, rect.getUpperLeftCorner());
        EXPECT_EQ(c.lowerRight, rect.getLowerRightCorner());
        EXPECT_NEAR(c.rotation, rect.getRotation(), 1e-6);
        // The mask moved along and still lies wholly inside the rectangle.
        ASSERT_EQ(1u, rect.getMasks().size());
        // A turned mask may cover a different number of pixels than its original 4, so the
        // expected loss is taken from the moved mask itself.
        EXPECT_EQ(rect.getArea() - rect.getMasks()[0]->getArea(), rect.getMaskedArea());
    }
}

TEST(RectangularROI, FitsWithinFOV)
{
    // Corners are pixel edges, so the largest column maxX allows an edge at maxX + 1.
    struct Case {
        FloatCartesianPoint upperLeft, lowerRight;
        float rotation;
        int32_t minX, maxX, minY, maxY;
        bool fits;
    };
    // The diamond spans x from 8.67 to 14.33 and y from 9.38 to 15.04. A largest column of 14
    // allows edges up to 15 and fits; 13 allows only 14 and does not. The last case uses the
    // largest 32-bit value, where adding one in 32 bits would overflow and wrongly reject the
    // rectangle.
    const Case cases[] = {
        {{0, 0}, {9, 9}, 0, 0, 9, 0, 9, true},
        {{0, 0}, {9, 9}, 0, 0, 8, 0, 9, false},
        {{0, 0}, {9, 9}, 0, 0, 9, 0, 8, false},
        {{0, 0}, {9, 9}, 0, 1, 9, 0, 9, false},
        {{0, 0}, {9, 9}, 0, 0, 9, 1, 9, false},
        {{10, 10}, {13, 13}, kPi / 4, 8, 14, 9, 15, true},
        {{10, 10}, {13, 13}, kPi / 4, 9, 14, 9, 15, false},
        // The diamond's other three corners, each just outside its bound.
        {{10, 10}, {13, 13}, kPi / 4, 8, 13, 9, 15, false},
        {{10, 10}, {13, 13}, kPi / 4, 8, 14, 10, 15, false},
        {{10, 10}, {13, 13}, kPi / 4, 8, 14, 9, 13, false},
        {{0, 0}, {9, 9}, 0, 0, std::numeric_limits<int32_t>::max(), 0, 9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minX << ".." << c.maxX << ", " << c.minY << ".."
                                        << c.maxY);
        const RectangularROI rect(c.upperLeft, c.lowerRight, c.rotation);
        EXPECT_EQ(c.fits, rect.fitsWithinFOV(c.minX, c.maxX, c.minY, c.maxY));
    }
}

TEST(RectangularROI, PointsInside)
{
    const RectangularROI upright({10, 20}, {19, 29});
    const RectangularROI diamond({10, 10}, {13, 13}, kPi / 4);
    struct Case {
        // Held by reference, so both rectangles must be declared before the table and outlive it.
        const RectangularROI& rect;
        FloatCartesianPoint p;
        bool inside;
    };
    // Points on the outline count as inside, with a little slack: 20.005 passes and 20.1 does not.
    // The last two diamond points lie within its bounding box but outside its slanted sides, so a
    // box test alone would accept them.
    const Case cases[] = {
        {upright, {15, 25}, true},     {upright, {10, 20}, true},   {upright, {20, 30}, true},
        {upright, {20.005f, 25}, true}, {upright, {20.1f, 25}, false}, {upright, {9, 25}, false},
        {diamond, {11.5f, 12.2f}, true}, {diamond, {9.0f, 10.0f}, false},
        {diamond, {14.0f, 14.5f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.p.x << "," << c.p.y << ")");
        EXPECT_EQ(c.inside, c.rect.isPointInROI(c.p));
    }
}

TEST(RectangularROI, StaticHelpers)
{
    EXPECT_DOUBLE_EQ(6.0, RectangularROI::areaOfTriangle({0, 0}, {4, 0}, {0, 3}));
    // The area is signed: swapping two vertices reverses the direction and turns 6 into -6.
    EXPECT_DOUBLE_EQ(-6.0, RectangularROI::areaOfTriangle({0, 0}, {0, 3}, {4, 0}));
    // No points give a box whose maximum is below its minimum.
    EXPECT_EQ((BoundingBox{0, 0, -1, -1}), RectangularROI::MakeBoundingBox({}));
    // Bounds round outwards: 1.5 goes down to 1, -0.5 down to -1, 3.1 up to 4 and 2.2 up to 3.
    EXPECT_EQ((BoundingBox{1, -1, 4, 3}), RectangularROI::MakeBoundingBox({{1.5f, 2.2f}, {3.1f, -0.5f}}));
}

TEST(RectangularROI, SkewedCorners)
{
    struct Case {
        float rotation;
        int32_t skew;
        Points corners;
    };
    // Corners come in the order upper left, upper right, lower right, lower left, before any turn.
    // With ten rows at 45 degrees, row i shifts by i - 5 columns, so the upper left moves from 10
    // to 5 and the lower right from 19 to 23.
    const Case cases[] = {
        {0, 0, {{10, 20}, {19, 20}, {19, 29}, {10, 29}}},
        // 45 degrees shifts by one column per row, centred: -5 at the top, +4 at the bottom.
        {0, 45, {{5, 20}, {14, 20}, {23, 29}, {14, 29}}},
        {0, -45, {{15, 20}, {24, 20}, {15, 29}, {6, 29}}},
        // Turned a quarter about (14.5, 24.5): (x, y) -> (39 - y, x + 10).
        {kPi / 2, 0, {{19, 20}, {19, 29}, {10, 29}, {10, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skew " << c.skew << ", rotation " << c.rotation);
        const RectangularROI rect({10, 20}, {19, 29}, c.rotation);
        Points corners = {{-1, -1}};
        rect.computeSkewedCorners(c.skew, corners);
        // The four corners are appended behind the point already in the list. The size has to be
        // right before the loop reads the entries shifted by one.
        ASSERT_EQ(5u, corners.size());
        for (size_t i = 0; i < 4; ++i)
            expectPoint(c.corners[i], corners[i + 1]);
    }
}

TEST(RectangularROI, RotatedGridOrder)
{
    struct Case {
        bool bottomUp, rightToLeft;
        FloatCartesianPoint first, secondRowStart, last;
    };
    // Each flag reverses one direction without swapping rows and columns. Bottom up, the grid
    // starts at (10, 29) and its second row at (10, 28), still running left to right.
    const Case cases[] = {
        {false, false, {10, 20}, {10, 21}, {19, 29}},
        {false, true, {19, 20}, {19, 21}, {10, 29}},
        {true, false, {10, 29}, {10, 28}, {19, 20}},
        {true, true, {19, 29}, {19, 28}, {10, 20}},
    };
    const RectangularROI rect({10, 20}, {19, 29});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bottomUp " << c.bottomUp << ", rightToLeft "
                                        << c.rightToLeft);
        Points grid;
        BoundingBox box;
        rect.computeRotatedGrid(c.bottomUp, c.rightToLeft, 0, grid, box);
        ASSERT_EQ(100u, grid.size());
        // The box leaves one pixel of margin around the outermost points, 10..19 and 20..29, and
        // does not depend on the order of the points.
        EXPECT_EQ((BoundingBox{9, 19, 20, 30}), box);
        expectPoint(c.first, grid[0], 0);
        expectPoint(c.secondRowStart, grid[10], 0);
        expectPoint(c.last, grid[99], 0);
    }
    // Upright and unskewed, point j of row i is (UL.x + j, UL.y + i).
    Points grid;
    BoundingBox box;
    rect.computeRotatedGrid(false, false, 0, grid, box);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(FloatCartesianPoint(10.0f + j, 20.0f + i), grid[i * 10 + j]);
}

TEST(RectangularROI, RotatedAndSkewedGrid)
{
    struct Case {
        const char* name;
        float rotation;
        int32_t skew;
        // Grid point (row i, column j) expected at origin + i * rowStep + j * columnStep.
        FloatCartesianPoint origin, rowStep, columnStep;
        BoundingBox box;
    };
    // With skew 45, row 9 starts at (5, 20) + 9 * (1, 1) = (14, 29) and ends at (23, 29). The
    // columns thus span 5..23, and the margin of one makes the box 4..24. With skew -45 the rows
    // step left, from 15 down to 6, and the box spans 5..25.
    const Case cases[] = {
        {"quarter turn", kPi / 2, 0, {19, 20}, {-1, 0}, {0, 1}, {9, 19, 20, 30}},
        {"skew 45", 0, 45, {5, 20}, {1, 1}, {1, 0}, {4, 19, 24, 30}},
        {"skew -45", 0, -45, {15, 20}, {-1, 1}, {1, 0}, {5, 19, 25, 30}},
    };
    const RectangularROI base({10, 20}, {19, 29});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RectangularROI rect({10, 20}, {19, 29}, c.rotation);
        Points grid;
        BoundingBox box;
        rect.computeRotatedGrid(false, false, c.skew, grid, box);
        ASSERT_EQ(100u, grid.size());
        EXPECT_EQ(c.box, box);
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                expectPoint(c.origin + c.rowStep * static_cast<float>(i) +
                                c.columnStep * static_cast<float>(j),
                            grid[i * 10 + j], 2e-4f);
    }
}

TEST(RectangularROI, GridOfNarrowRectangles)
{
    // A single row or column still samples; no whole row gives no points.
    struct Case {
        FloatCartesianPoint upperLeft, lowerRight;
        size_t points;
    };
    // The size counts both corner pixels: x from 3 to 7 gives 5 columns. From y = 4 to 3.5 leaves
    // half a row, and x from 3 to 1 gives a negative width, so neither has any points. Rotation
    // and skew do not change the number of points.
    const Case cases[] = {
        {{3, 4}, {7, 4}, 5},
        {{3, 4}, {3, 8}, 5},
        {{3, 4}, {7, 3.5f}, 0},
        {{3, 4}, {1, 8}, 0},
    };
    for (const Case& c : cases) {
        const RectangularROI rect(c.upperLeft, c.lowerRight, 0.2f);
        Points grid;
        // Filled with values no case expects, so the check below shows that an empty grid still
        // overwrites the box.
        BoundingBox box{7, 7, 7, 7};
        rect.computeRotatedGrid(true, false, 10, grid, box);
        EXPECT_EQ(c.points, grid.size());
        if (c.points == 0) {
            EXPECT_EQ((BoundingBox{0, 0, -1, -1}), box);
        }
    }
}

TEST(RectangularROI, DegenerateRectanglesHaveNoPixels)
{
    struct Case {
        const char* name;
        FloatCartesianPoint upperLeft, lowerRight;
        float rotation;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // In the third case the right corner is one less than the left, which makes the width 9 - 10 +
    // 1 = 0.
    const Case cases[] = {
        {"lower right left of upper left", {10, 10}, {5, 20}, 0},
        {"lower right above upper left", {10, 10}, {20, 5}, 0.5f},
        {"zero width turned", {10, 10}, {9, 20}, 0.5f},
        {"infinite corner", {10, 10}, {inf, 20}, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RectangularROI rect(c.upperLeft, c.lowerRight, c.rotation);
        // The mask is larger than the finite rectangles here. Areas are unsigned, so taking the
        // mask's own pixel count from an area of 0 would wrap to a huge number.
        rect.addMask(RectangularROI({0, 0}, {30, 30}));
        EXPECT_TRUE(rect.getSegments().empty());
        EXPECT_EQ(0u, rect.getArea());
        EXPECT_EQ(0u, rect.getMaskedArea());
    }
}

TEST(RectangularROI, CloneAndSummary)
{
    RectangularROI rect({10, 20}, {19, 29}, kPi / 2);
    rect.addMask(RectangularROI({12, 22}, {13, 23}));
    // The clone is a raw pointer that the caller has to delete, hence the owning pointer.
    std::unique_ptr<AreaROI> copy(rect.clone());
    EXPECT_EQ(rect.getMaskedSegments(), copy->getMaskedSegments());

    ConsoleCapture capture;
    // Called through the base type, yet the rectangle's own text is expected. It prints the angle
    // in degrees and does not mention the mask.
    copy->printSummary();
    EXPECT_EQ("RectangularROI: UL=(10.00,20.00), LR=(19.00,29.00), angle=(90.00 deg.)\n",
              capture.text());
}

}  // namespace
}  // namespace lmsx
