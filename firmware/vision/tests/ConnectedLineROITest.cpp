/*
 * Checks how a polyline and a width become a grid of parallel paths, addressed by path and sample.
 * Most tests build a region and read points back, mainly along the middle path, to see where
 * segments, rounded corners and closed loops begin and end. Others check the rules that decide
 * which points are kept, when a loop closes and whether a band fits a field of view. The pool
 * tests follow each block of memory from request to release, including refused requests, and the
 * last test checks the drawing.
 */
#include "vision/ImageProcessing/ROI/ConnectedLineROI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "PoolTestSupport.h"
#include "vision/Math/CubicArcSegment2D.h"
#include "PointTestSupport.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::expectPoint;

using test::PoolStub;
using Points = std::vector<FloatCartesianPoint>;

using test::kHalfPi;

// One sample per unit of length plus one for the starting point, rounded: a length of 100 gives
// 101. The tests use this to find where a joint ends inside the joined grid.
int32_t samplesOf(const CubicArcSegment2D& arc)
{
    return static_cast<int32_t>(std::lround(arc.getArcLength() + 1.0f));
}

// The middle path of the band (paths / 2).
FloatCartesianPoint middle(const ConnectedLineROI& region, int sample)
{
    return region.GetPoint(region.getHeight() / 2, sample);
}

TEST(ConnectedLineROI, SingleSegment)
{
    // Five paths lie one unit apart around the line, so path 0 runs at y = -2, path 2 on the line
    // itself and path 4 at y = 2. The sizes below follow from the 101 * 5 = 505 grid points.
    const ConnectedLineROI region({{0, 0}, {100, 0}}, 5, 1, false, false);
    ASSERT_TRUE(region.hasGrid());
    EXPECT_EQ(101, region.getWidth());
    EXPECT_EQ(101, region.getFWWidth());
    EXPECT_EQ(5, region.getHeight());
    EXPECT_EQ(2, region.GetPrimaryPathIndex());
    EXPECT_FALSE(region.isClosedLoop());
    expectPoint({0, -2}, region.GetPoint(0, 0));
    expectPoint({100, 2}, region.GetPoint(4, 100));
    EXPECT_EQ(8 + 16 * 505, region.getMyFWArcSize());
    EXPECT_EQ(static_cast<int32_t>(PathROI::gridByteCount(101 * 5)), region.getMyFWSize());
}

TEST(ConnectedLineROI, PrimaryPathIsTheMiddlePath)
{
    struct Case {
        float width;
        int32_t paths;
        int32_t primary;
    };
    // The primary path is the path count halved and rounded down, so 7 paths give 3. A width below
    // 1 still produces one path.
    const Case cases[] = {{0.5f, 1, 0}, {1, 1, 0}, {3, 3, 1}, {7, 7, 3}};
    for (const Case& c : cases) {
        const ConnectedLineROI region({{0, 0}, {40, 0}, {40, 40}}, c.width, 1, false, false);
        EXPECT_EQ(c.paths, region.getHeight()) << c.width;
        EXPECT_EQ(c.primary, region.GetPrimaryPathIndex()) << c.width;
    }
}

TEST(ConnectedLineROI, CornerIsRoundedByAJoint)
{
    // Both segments stop one width, 5, short of the corner. The joint bridges (95, 0) to (100, 5)
    // while the heading turns from 0 to a right angle.
    const ConnectedLineROI region({{0, 0}, {100, 0}, {100, 100}}, 5, 1, false, false);
    const int32_t joint = samplesOf(CubicArcSegment2D({95, 0}, {100, 5}, 0.0f, kHalfPi));
    // Pieces share their joining samples.
    ASSERT_EQ(96 + joint + 96 - 2, region.getWidth());
    // Sample 95 is the last of the first segment and also the first of the joint, so the joint
    // ends at 95 + joint - 1, where the second segment starts.
    expectPoint({0, 0}, middle(region, 0));
    expectPoint({95, 0}, middle(region, 95));
    expectPoint({100, 5}, middle(region, 95 + joint - 1));
    expectPoint({100, 100}, middle(region, region.getWidth() - 1));
    // The joint stays inside the corner.
    const FloatCartesianPoint bend = middle(region, 95 + joint / 2);
    EXPECT_GT(bend.x, 95.0f);
    EXPECT_LT(bend.y, 5.0f);
}

TEST(ConnectedLineROI, ShortSegmentCollapsesToItsMidpoint)
{
    // The middle segment is 6 long, less than twice the width.
    const ConnectedLineROI region({{0, 0}, {50, 0}, {50, 6}, {100, 6}}, 5, 1, false, false);
    ASSERT_TRUE(region.hasGrid());
    bool passesMidpoint = false;
    for (int s = 0; s < region.getWidth(); ++s) {
        const FloatCartesianPoint p = middle(region, s);
        // A segment shrunk to a point has no length to divide by, so every sample is checked for
        // being a finite number.
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << s;
        if (std::fabs(p.x - 50) < 1e-3f && std::fabs(p.y - 3) < 1e-3f)
            passesMidpoint = true;
    }
    EXPECT_TRUE(passesMidpoint);
    expectPoint({100, 6}, middle(region, region.getWidth() - 1));
}

TEST(ConnectedLineROI, LoopClosing)
{
    struct Case {
        FloatCartesianPoint first;
        FloatCartesianPoint last;
        uint32_t count;
        bool wide;
        bool closes;
    };
    // The cases pin three rules: a loop needs at least 4 points, the gap must be strictly below
    // 20, and the wide setting raises that limit to 50. The ends (0, 0) and (30, 40) are exactly
    // 50 apart and stay open, while (30, 39.9) closes.
    const Case cases[] = {
        {{0, 0}, {0, 10}, 5, false, true},   {{0, 0}, {0, 10}, 3, false, false},
        {{0, 0}, {0, 0}, 3, true, false},    {{0, 0}, {0, 30}, 5, false, false},
        {{0, 0}, {0, 30}, 5, true, true},    {{0, 0}, {20, 0}, 4, false, false},
        {{0, 0}, {0, 19.9f}, 4, false, true}, {{0, 0}, {30, 40}, 4, true, false},
        {{0, 0}, {30, 39.9f}, 4, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.closes, ConnectedLineROI::shouldCloseLoop(c.first, c.last, c.count, c.wide))
            << c.last.x << "," << c.last.y << " n=" << c.count << " wide=" << c.wide;

    const Points square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 10}};
    EXPECT_TRUE(ConnectedLineROI(square, 5, 1, false, false).isClosedLoop());
    // The gap of 30 lies between the two limits, so only the last constructor argument decides
    // whether this polyline closes.
    const Points open = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 30}};
    EXPECT_FALSE(ConnectedLineROI(open, 5, 1, false, false).isClosedLoop());
    EXPECT_TRUE(ConnectedLineROI(open, 5, 1, false, true).isClosedLoop());
}

TEST(ConnectedLineROI, ClosedLoopEndsWhereItStarts)
{
    // The closing gap runs from (0, 10) to (0, 0), with its middle at (0, 5). Sample 0 therefore
    // belongs to the joint around the corner (0, 0), not to a straight segment.
    const ConnectedLineROI region({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 10}}, 5, 1,
                                  false, false);
    ASSERT_TRUE(region.isClosedLoop());
    // The last segment's far end and the first joint meet half way along the closing gap.
    expectPoint({0, 5}, middle(region, 0));
    expectPoint({0, 5}, middle(region, region.getWidth() - 1));
    // The first joint leaves (0, 5) heading towards smaller y and arrives at (5, 0) heading along
    // x; its last sample has index count - 1.
    expectPoint({5, 0}, middle(region, samplesOf(CubicArcSegment2D({0, 5}, {5, 0}, -kHalfPi, 0)) - 1));
}

TEST(ConnectedLineROI, PointsTakenIn)
{
    struct Case {
        const char* name;
        Points given;
        Points kept;
    };
    // A point closer than half a pixel to the one given before it is dropped. A lone point leaves
    // the list empty, whereas the drifting points leave their first one.
    const Case cases[] = {
        {"repeats dropped", {{0, 0}, {0, 0}, {100, 0}, {100, 0.2f}, {100, 100}},
         {{0, 0}, {100, 0}, {100, 100}}},
        // Each point is measured against the given one before it, so a slow
        // drift is dropped point by point.
        {"drift", {{0, 0}, {0.4f, 0}, {0.8f, 0}, {1.2f, 0}}, {{0, 0}}},
        {"single", {{7, 8}}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectedLineROI region(c.given, 5, 1, false, false);
        ASSERT_EQ(c.kept.size(), region.getGeneratingPoints().size());
        for (size_t i = 0; i < c.kept.size(); ++i)
            EXPECT_EQ(c.kept[i], region.getGeneratingPoints()[i]);
    }
}

TEST(ConnectedLineROI, FewerThanTwoPointsGiveOnePoint)
{
    // No points still give a usable grid of a single point at the origin, and the width of 5 adds
    // no paths.
    const ConnectedLineROI none({}, 5, 1, false, false);
    ASSERT_TRUE(none.hasGrid());
    EXPECT_EQ(1, none.getWidth());
    EXPECT_EQ(1, none.getHeight());
    EXPECT_EQ(FloatCartesianPoint(0, 0), none.GetPoint(0));

    // All but the first point drift away below half a pixel.
    const ConnectedLineROI one({{7, 8}, {7.3f, 8}}, 5, 1, false, false);
    EXPECT_EQ(1, one.getWidth());
    EXPECT_EQ(FloatCartesianPoint(7, 8), one.GetPoint(0));
}

TEST(ConnectedLineROI, OutlineFillsOnlyTheOuterPaths)
{
    const Points polyline = {{0, 0}, {100, 0}, {100, 100}};
    const ConnectedLineROI full(polyline, 5, 1, false, false);
    // The fifth argument selects the outline. It takes about half as many samples along the band,
    // yet the FW width and size must stay those of the full grid.
    const ConnectedLineROI outline(polyline, 5, 1, true, false);
    EXPECT_NEAR(full.getWidth() / 2.0, outline.getWidth(), 3.0);
    EXPECT_EQ(full.getFWWidth(), outline.getFWWidth());
    EXPECT_EQ(full.getMyFWSize(), outline.getMyFWSize());
    // The grid keeps its five paths; the three inner ones are left at (0, 0), so their points must
    // not be read as positions.
    for (int s = 0; s < outline.getWidth(); ++s) {
        for (int p = 1; p < 4; ++p)
            EXPECT_EQ(FloatCartesianPoint(0, 0), outline.GetPoint(p, s));
    }
    expectPoint({0, -2}, outline.GetPoint(0, 0));
    // The paths turn with the line: path 4 lies at y + 2 on the first segment and at x - 2 on the
    // second, hence 98 at the end.
    expectPoint({98, 100}, outline.GetPoint(4, outline.getWidth() - 1));
}

TEST(ConnectedLineROI, MemoryFromTheOwnersPools)
{
    PoolStub::reset();
    // Starts as the opposite of the expected result, so the constructor has to set it.
    bool success = false;
    {
        // The inner scope destroys the region before the final check, which shows that the joined
        // grid goes back to the pool too.
        const ConnectedLineROI region({{0, 0}, {100, 0}, {100, 100}}, 5, 1, &PoolStub::allocate,
                                      &PoolStub::release, &PoolStub::allocate,
                                      &PoolStub::release, true, success, false, false);
        EXPECT_TRUE(success);
        // Three pieces, then the joined grid; the pieces went back at once.
        ASSERT_EQ(4u, PoolStub::requests.size());
        EXPECT_EQ(3, PoolStub::released);
        EXPECT_EQ(1, PoolStub::outstanding);
        EXPECT_EQ(PathROI::gridByteCount(int64_t{region.getWidth()} * 5), PoolStub::requests[3]);
        // The arc size is the sum of the requests for the pieces alone, without the joined grid.
        int32_t budget = 0;
        for (int i = 0; i < 3; ++i)
            budget += static_cast<int32_t>(PoolStub::requests[i]);
        EXPECT_EQ(budget, region.getMyFWArcSize());
    }
    EXPECT_EQ(0, PoolStub::outstanding);
}

TEST(ConnectedLineROI, RefusedMemoryLeavesNoGrid)
{
    // This polyline makes four requests, so 0 to 2 refuse a piece and 3 refuses the joined grid
    // after all the pieces were built.
    for (int refuse : {0, 1, 2, 3}) {
        SCOPED_TRACE(refuse);
        PoolStub::reset();
        PoolStub::refuseFrom = refuse;
        bool success = true;
        {
            const ConnectedLineROI region({{0, 0}, {100, 0}, {100, 100}}, 5, 1,
                                          &PoolStub::allocate, &PoolStub::release,
                                          &PoolStub::allocate, &PoolStub::release, true,
                                          success, false, false);
            EXPECT_FALSE(success);
            EXPECT_FALSE(region.hasGrid());
            EXPECT_EQ(0, region.getWidth());
            // Checked while the region still exists: pieces obtained before the refusal must be
            // returned by the constructor, not left for the destructor.
            EXPECT_EQ(0, PoolStub::outstanding);
        }
        EXPECT_EQ(0, PoolStub::outstanding);
    }
}

TEST(ConnectedLineROI, GridPoolNeedsAllFourCallbacks)
{
    PoolStub::reset();
    bool success = false;
    // The third callback is missing, so the joined grid is not taken from the pool. That is no
    // failure, and success is still reported.
    const ConnectedLineROI region({{0, 0}, {100, 0}}, 5, 1, &PoolStub::allocate,
                                  &PoolStub::release, nullptr, &PoolStub::release, true, success,
                                  false, false);
    EXPECT_TRUE(success);
    // The piece still came from the pool; the joined grid did not.
    EXPECT_EQ(1u, PoolStub::requests.size());
    // The region is still alive here, so a grid taken from the pool would be counted.
    EXPECT_EQ(0, PoolStub::outstanding);
}

TEST(ConnectedLineROI, TransformsAccumulateAndCloneCopiesThePolyline)
{
    ConnectedLineROI region({{0, 0}, {100, 0}, {100, 100}}, 5, 1, false, false);
    const PointTransform shift({10, 20}, {0, 0}, 0.0f);
    // Each call moves the stored polyline itself, so two shifts of (10, 20) add up to (20, 40),
    // and the grid must follow.
    region.applyTransform(shift);
    region.applyTransform(shift);
    EXPECT_EQ(FloatCartesianPoint(20, 40), region.getGeneratingPoints()[0]);
    expectPoint({20, 40}, middle(region, 0));

    // The caller owns the clone, so it goes straight into a unique_ptr.
    const std::unique_ptr<PathROI> copy(region.clone());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(region.getWidth(), copy->getWidth());
    for (int k = 0; k < region.getWidth() * region.getHeight(); k += 17)
        EXPECT_EQ(region.GetPoint(k), copy->GetPoint(k));
}

TEST(ConnectedLineROI, FieldOfViewTest)
{
    struct Case {
        const char* name;
        Points points;
        float width;
        int32_t minX, maxX, minY, maxY;
        bool wide;
        bool fits;
    };
    // On the far sides one more is added after truncation: the corner at y = 5 needs trunc(5 + 2)
    // + 1 = 8 < maxY, so 8 fails. On the near sides 0 - 2 must lie strictly above minX, so -2
    // fails. Vertices use half the width plus 2: in the closed square 90 + 3 + 2 + 1 = 96 fits
    // below 97 but not below 96. A single point never fits, however large the field.
    const Case cases[] = {
        // End corners (0, +-5) and (100, +-5) with a margin of 2, strict.
        {"segment inside", {{0, 0}, {100, 0}}, 10, -10, 110, -10, 10, false, true},
        {"segment touches the bottom", {{0, 0}, {100, 0}}, 10, -10, 110, -10, 8, false, false},
        {"segment touches the left", {{0, 0}, {100, 0}}, 10, -2, 110, -10, 10, false, false},
        {"segment touches the right", {{0, 0}, {100, 0}}, 10, -10, 103, -10, 10, false, false},
        // The inner vertex (50, 50) needs trunc(50 + 7) + 1 < maxY.
        {"vertex inside", {{20, 20}, {50, 50}, {80, 20}}, 10, 0, 100, 0, 59, false, true},
        {"vertex too low", {{20, 20}, {50, 50}, {80, 20}}, 10, 0, 100, 0, 58, false, false},
        // Closed: every vertex with the margin, no end corners.
        {"closed square", {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 15}}, 6, 4, 97, 4, 97,
         false, true},
        {"closed square, tight", {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 15}}, 6, 4, 96,
         4, 97, false, false},
        {"one point", {{50, 50}}, 2, 0, 100, 0, 100, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fits, ConnectedLineROI::fitsWithinFOV(c.points, c.width, c.minX, c.maxX,
                                                          c.minY, c.maxY, c.wide));
    }

    const ConnectedLineROI region({{0, 0}, {100, 0}}, 10, 1, false, false);
    EXPECT_TRUE(region.fitsWithinFOV(-10, 110, -10, 10));
    // The shift moves the lower corners from y = 5 to 10, which needs 13 < maxY: 10 is too small
    // and 20 is enough.
    EXPECT_FALSE(region.fitsWithinFOV(-10, 110, -10, 10, PointTransform({0, 5}, {0, 0}, 0.0f)));
    EXPECT_TRUE(region.fitsWithinFOV(-10, 110, -10, 20, PointTransform({0, 5}, {0, 0}, 0.0f)));
}

TEST(ConnectedLineROI, PlotMarksPointsMiddleAndOuterPaths)
{
    // The band covers x from 10 to 40 and y from 18 to 22. A pixel at x = 43 lies beyond its end,
    // so only the mark around the end point can colour it.
    const ConnectedLineROI region({{10, 20}, {40, 20}}, 5, 1, false, false);
    Image<RGBPixel> image(60, 40);
    const RGBPixel blue(0, 0, 255);
    plot(region, image, blue);
    auto at = [&](int x, int y) { return image.pixels[y * 60 + x]; };
    EXPECT_TRUE(at(25, 20) == RGB_YELLOW);  // middle path
    EXPECT_TRUE(at(25, 18) == blue);        // first path
    EXPECT_TRUE(at(25, 22) == blue);        // last path
    EXPECT_TRUE(at(25, 19) == RGBPixel());  // inner paths are not drawn
    EXPECT_TRUE(at(43, 20) == RGB_YELLOW);  // circle around the end point
}

}  // namespace
}  // namespace lmsx
