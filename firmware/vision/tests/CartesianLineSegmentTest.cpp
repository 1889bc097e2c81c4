/*
 * Tests segments in two roles: as lines that also carry a direction, and as the output of the
 * functions that trim a line to a set of points. Direction comes from the order of the two ends,
 * or from a stored angle when the segment has no length, and several trimming tests check that
 * this order survives. The trimming functions project points onto a line, order them along it and
 * write the resulting ends into a caller's segment. Expected ends are therefore feet on the line
 * and not the input points themselves.
 */
#include "vision/Math/CartesianLineSegment.h"
#include "GeometryTestConstants.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace lmsx::cartesian_line_segment_test {
namespace {

using test::kInf;
using test::kPi;

using Points = std::vector<FloatCartesianPoint>;
using Segment = CartesianLineSegment;

// The label tells start from end, or first from second, in a failure message, since the same check
// runs on both points of a segment.
void expectPoint(const FloatCartesianPoint& expected, const FloatCartesianPoint& actual,
                 const char* what, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what << ".x";
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what << ".y";
}

void expectEnds(const FloatCartesianPoint& start, const FloatCartesianPoint& end,
                const Segment& s, float tolerance = 1e-4f)
{
    expectPoint(start, s.myStartPoint, "start", tolerance);
    expectPoint(end, s.myEndPoint, "end", tolerance);
}

TEST(CartesianLineSegment, Constructors)
{
    const Segment fromPoints({1, 2}, {4, 8});
    EXPECT_EQ(FloatCartesianPoint(1, 2), fromPoints.myStartPoint);
    EXPECT_EQ(FloatCartesianPoint(4, 8), fromPoints.myEndPoint);
    EXPECT_FALSE(fromPoints.myHasFixedAngle);
    EXPECT_EQ(0.0f, fromPoints.myFixedAngleDegrees);
    EXPECT_FLOAT_EQ(2.0f, fromPoints.getSlope());
    EXPECT_FLOAT_EQ(0.0f, fromPoints.getYIntercept());

    // This constructor takes a point, a slope and an angle in degrees. Both ends fall on the
    // point, so only the stored angle gives a direction.
    const Segment fixed({3, 4}, -1.0f, 135.0f);
    EXPECT_EQ(fixed.myStartPoint, fixed.myEndPoint);
    EXPECT_TRUE(fixed.myHasFixedAngle);
    EXPECT_FLOAT_EQ(-1.0f, fixed.getSlope());
    // Slope -1 through (3, 4) meets the y axis at 4 + 3 = 7.
    EXPECT_FLOAT_EQ(7.0f, fixed.getYIntercept());

    const Segment empty;
    EXPECT_EQ(FloatCartesianPoint(0, 0), empty.myStartPoint);
    EXPECT_EQ(FloatCartesianPoint(0, 0), empty.myEndPoint);
    EXPECT_FALSE(empty.myHasFixedAngle);
}

TEST(CartesianLineSegment, DirectionComesFromEndsOrFixedAngle)
{
    struct Case {
        Segment segment;
        float radians;
        float degrees;
    };
    // Swapping the ends turns the direction by half a turn: (0, 0) to (10, 0) gives 0 degrees and
    // the reverse gives 180. With y growing downwards, 90 degrees points down the image.
    const Case cases[] = {
        {Segment({0, 0}, {10, 0}), 0.0f, 0.0f},
        {Segment({10, 0}, {0, 0}), kPi, 180.0f},  // the line is the same, the direction is not
        {Segment({0, 0}, {0, 10}), kPi / 2, 90.0f},
        {Segment({0, 0}, {-1, -1}), -3 * kPi / 4, -135.0f},
        {Segment({2, 2}, 1.0f, 45.0f), kPi / 4, 45.0f},
        // Zero length, yet a direction: the fixed angle as stored.
        {Segment({5, 5}, -1.0f, 135.0f), 2.3561945f, 135.0f},
        {Segment({5, 5}, kInf, -90.0f), -kPi / 2, -90.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        const FloatCartesianLine& asLine = c.segment;  // through the virtual slot
        EXPECT_NEAR(c.radians, asLine.getAngleRadians(), 1e-6f);
        EXPECT_NEAR(c.degrees, asLine.getAngleDegrees(), 1e-4f);
    }
    // The fixed angle is reported exactly as stored, not via radians.
    EXPECT_EQ(135.0f, Segment({0, 0}, -1.0f, 135.0f).getAngleDegrees());
}

TEST(CartesianLineSegment, AngleBetweenLinesWrapsIntoHalfTurn)
{
    struct Case {
        float thisDegrees, otherDegrees, expected;
    };
    // The result is the other angle minus this one, brought back by a full turn when it leaves
    // -180 to 180. From 170 to -170 the difference is -340, which becomes 20. Differences of
    // exactly 180 and -180 both stay as they are, so the sign still tells the order.
    const Case cases[] = {
        {170, -170, 20}, {-170, 170, -20}, {0, 180, 180}, {180, 0, -180},
        {10, 50, 40},    {90, -135, 135},  {-90, 135, -135},
    };
    for (const Case& c : cases) {
        // The slope is 0 in every case while the angle varies, so the expected values can only
        // come from the stored angles.
        const Segment self({0, 0}, 0.0f, c.thisDegrees);
        const Segment other({0, 0}, 0.0f, c.otherDegrees);
        EXPECT_FLOAT_EQ(c.expected, self.getAngleBetweenLines(other))
            << c.thisDegrees << " to " << c.otherDegrees;
    }
}

TEST(CartesianLineSegment, ClosestPointIsTheFootOnTheInfiniteLine)
{
    const Segment s({0, 0}, {2, 2});
    const FloatCartesianLine& asLine = s;
    // The foot (5, 5) lies past the end (2, 2): the segment's ends do not limit the closest point.
    expectPoint({5, 5}, asLine.computeClosestPoint({4, 6}), "beyond the end");
    expectPoint({1, 1}, asLine.computeClosestPoint({2, 0}), "within");
}

TEST(CartesianLineSegment, BoundedBoxEndpointsFollowTheSegmentsDirection)
{
    struct Case {
        const char* name;
        Segment segment;
        FloatCartesianPoint first, second;
    };
    // The box is 100 by 100, and the segment is extended to its borders. The first point is the
    // one the direction comes from, so swapping the ends swaps the outputs. Without length, the
    // sign of the stored angle decides between up and down.
    const Case cases[] = {
        {"diagonal down-right", Segment({0, 0}, {10, 10}), {0, 0}, {100, 100}},
        {"diagonal up-left", Segment({10, 10}, {0, 0}), {100, 100}, {0, 0}},
        {"vertical upwards", Segment({5, 10}, {5, 0}), {5, 100}, {5, 0}},
        {"vertical downwards", Segment({5, 0}, {5, 10}), {5, 0}, {5, 100}},
        {"zero length pointing down", Segment({5, 5}, kInf, 90.0f), {5, 0}, {5, 100}},
        {"zero length pointing up", Segment({5, 5}, kInf, -90.0f), {5, 100}, {5, 0}},
        {"misses the box", Segment({0, 200}, {10, 200}), {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that a miss writes (0, 0) into both points instead of leaving
        // them alone.
        FloatCartesianPoint first(-1, -1);
        FloatCartesianPoint second(-1, -1);
        c.segment.getBoundedBoxEndpoints(first, second, 100, 100);
        expectPoint(c.first, first, "first");
        expectPoint(c.second, second, "second");
    }
}

// The gaps between neighbours are 1, 1 and 8, so a gap limit below 8 cuts off the last point.
const Points kOnXAxis = {{0, 0}, {1, 0}, {2, 0}, {10, 0}};

TEST(LineTrimming, LongestSegmentSpansAllProjections)
{
    Segment result;
    // The flag true makes the second number the y intercept, so this line is y = 0.
    EXPECT_TRUE(trimLineToLongestSegment(FloatCartesianLine(0.0f, 0.0f, true), kOnXAxis, result));
    expectEnds({0, 0}, {10, 0}, result);

    // Points off a sloped line land on it.
    const FloatCartesianLine diagonal({0, 0}, {1, 1});
    // The foot of (3, 5) on y = x is ((3 + 5) / 2, (3 + 5) / 2) = (4, 4), which lies beyond (1, 1)
    // and becomes the end.
    EXPECT_TRUE(trimLineToLongestSegment(diagonal, {{3, 5}, {0, 0}, {1, 1}}, result));
    expectEnds({0, 0}, {4, 4}, result);
}

TEST(LineTrimming, LongestRunWithoutGaps)
{
    const FloatCartesianLine xAxis(0.0f, 0.0f, true);
    struct Case {
        const char* name;
        FloatCartesianLine line;
        Points points;
        float maxGap;
        FloatCartesianPoint start, end;
    };
    // A run breaks only where a gap is larger than the limit; an equal gap still joins. Runs
    // compare by length, and a tie goes to the one that comes first along the line: 0 to 2 and 10
    // to 12 both measure 2, so 0 to 2 is kept. In the case with every gap too wide, the feet 0, 5
    // and 9 each form a run of length zero, and the first one wins.
    const Case cases[] = {
        {"gap of 8 breaks at 3", xAxis, kOnXAxis, 3.0f, {0, 0}, {2, 0}},
        {"gap of 8 is not above 8", xAxis, kOnXAxis, 8.0f, {0, 0}, {10, 0}},
        {"equal runs: the lower one", xAxis, {{12, 0}, {10, 0}, {11, 0}, {0, 0}, {1, 0}, {2, 0}},
         3.0f, {0, 0}, {2, 0}},
        {"later longer run wins", xAxis, {{0, 0}, {1, 0}, {10, 0}, {11, 0}, {12, 0}}, 3.0f,
         {10, 0}, {12, 0}},
        {"single point: its projection", xAxis, {{3, 4}}, 1.0f, {3, 0}, {3, 0}},
        {"every gap too wide: the first", xAxis, {{9, 1}, {0, 2}, {5, 3}}, 1.0f, {0, 0}, {0, 0}},
        {"vertical line", FloatCartesianLine({5, 0}, {5, 1}), {{5, 9}, {5, 1}, {5, 4}}, 6.0f,
         {5, 1}, {5, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Segment result;
        // A single point still counts as success, with both ends on its foot.
        EXPECT_TRUE(computeLongestSegmentWithoutGaps(c.line, c.points, c.maxGap, result));
        expectEnds(c.start, c.end, result);
    }
}

TEST(LineTrimming, SegmentAsTheLineBringsItsDirection)
{
    // Abscissae grow from (10, 10) towards (0, 0), so the result runs that way too.
    const Segment reversed({10, 10}, {0, 0});
    const Points points = {{1, 1}, {4, 4}, {2, 2}};
    Segment result;
    // The widest gap, from (2, 2) to (4, 4), is about 2.83 and below 5, so all three points form
    // one run.
    EXPECT_TRUE(computeLongestSegmentWithoutGaps(reversed, points, 5.0f, result));
    expectEnds({4, 4}, {1, 1}, result);
    EXPECT_TRUE(trimLineToLongestSegment(reversed, points, result));
    expectEnds({4, 4}, {1, 1}, result);
}

TEST(LineTrimming, BestSegmentRefitsWeightedAndDropsStragglers)
{
    // y = 0.5x + 3 with noise, a straggler 3 px off at each end of the run and
    // one point beyond a wide gap. Expected line and ends from a weighted
    // least-squares fit (numpy lstsq, weights 1/d^2 beyond 1 px from the
    // given line) and the feet of (1, 3.7) and (19, 12.3) on it.
    const Points points = {{0, 0},     {1, 3.7},  {2, 3.9},   {3, 4.8},   {4, 4.75},
                           {5, 5.6},   {6, 6},    {7, 6.3},   {8, 7.15},  {9, 7.45},
                           {10, 8.25}, {11, 8.2}, {12, 9.1},  {13, 9.55}, {14, 9.85},
                           {15, 10.7}, {16, 10.9}, {17, 11.5}, {18, 12.3}, {19, 12.3},
                           {20, 16.5}, {40, 23}};
    // The far point (40, 23) lies exactly on this line, since 0.5 * 40 + 3 = 23. Only the gap
    // before it can remove it, not its distance from the line.
    const FloatCartesianLine given(0.5f, 3.0f, true);
    Segment result;
    ASSERT_TRUE(trimLineToBestSegment(given, points, 3.0f, result));
    EXPECT_NEAR(0.510844729f, result.getSlope(), 1e-4f);
    EXPECT_NEAR(2.9042586f, result.getYIntercept(), 1e-3f);
    expectEnds({1.11541819f, 3.4740641f}, {18.874287f, 12.5460886f}, result, 1e-3f);
}

TEST(LineTrimming, BestSegmentFailsWhenTheRefitFails)
{
    // Coincident points define no line: result keeps the first trimming.
    Segment result({7, 7}, {8, 8});
    EXPECT_FALSE(
        trimLineToBestSegment(FloatCartesianLine({0, 0}, {1, 1}), {{3, 3}, {3, 3}, {3, 3}}, 1.0f,
                              result));
    // The ends moved from (7, 7) and (8, 8) to (3, 3), so the result has been written even though
    // the call returns false. Callers must go by the return value and not by whether the segment
    // changed.
    expectEnds({3, 3}, {3, 3}, result);

    EXPECT_FALSE(trimLineToBestSegment(FloatCartesianLine(0.0f, 0.0f, true), {}, 1.0f, result));
}

TEST(LineTrimming, FindBreakPoint)
{
    Segment xAxis({0, 0}, {10, 0});
    struct Case {
        Points points;
        int expected;
    };
    // The result is the index of the first point no more than 2 from the line. In the second case
    // the distances are 5, 2.5, 2 and 0, which gives index 2. Index 0 is ambiguous: it can mean
    // that the first point is near, that no point is, or that there are no points.
    const Case cases[] = {
        {{}, 0},
        {{{0, 5}, {1, 2.5f}, {2, 2}, {3, 0}}, 2},  // 2.0 itself is near enough
        {{{0, 5}, {1, -5}}, 0},                    // none near: 0 as well
        {{{0, 1}}, 0},
    };
    for (Case c : cases)
        EXPECT_EQ(c.expected, findBreakPoint(c.points, xAxis)) << c.points.size() << " points";
}

TEST(LineTrimming, HandleSegmentEnds)
{
    struct Case {
        const char* name;
        Points points;
        Points kept;
        FloatCartesianPoint start, end;
    };
    // Points more than 2 from the line are dropped from both ends only, after ordering along the
    // line. In the first case (0, 3) and (5, -3) go, and the segment then spans the feet of (1, 0)
    // and (4, 0.5). With two points nothing happens: not even their order changes, and the segment
    // keeps its own ends.
    const Case cases[] = {
        {"stragglers at both ends, input unordered",
         {{3, 0}, {0, 3}, {5, -3}, {1, 0}, {4, 0.5f}, {2, 0}},
         {{1, 0}, {2, 0}, {3, 0}, {4, 0.5f}},
         {1, 0},
         {4, 0}},
        {"three points: the ends meet, the first two stay",
         {{0, 3}, {1, 0}, {2, 3}},
         {{0, 3}, {1, 0}},
         {0, 0},
         {1, 0}},
        {"none near the line: all stay",
         {{0, 3}, {1, 4}, {2, -3}},
         {{0, 3}, {1, 4}, {2, -3}},
         {0, 0},
         {2, 0}},
        {"two points: unchanged", {{5, 3}, {0, 3}}, {{5, 3}, {0, 3}}, {-1, 0}, {6, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This segment reaches beyond each of the points, so ends that were moved can be told from
        // ends left at (-1, 0) and (6, 0).
        Segment segment({-1, 0}, {6, 0});
        // A copy is needed because the call reorders and shortens the vector it is given.
        Points points = c.points;
        handleSegmentEnds(points, segment);
        EXPECT_EQ(c.kept, points);
        expectEnds(c.start, c.end, segment);
        EXPECT_EQ(0.0f, segment.getSlope());  // the line itself stays
        EXPECT_EQ(0.0f, segment.getYIntercept());
    }
}

TEST(LineTrimming, HandleSegmentEndsKeepsAFixedAngle)
{
    Segment segment({0, 0}, 0.0f, 0.0f);
    Points points = {{0, 0}, {2, 0}, {4, 0}};
    handleSegmentEnds(points, segment);
    // The segment now has length, yet the stored angle remains in force instead of giving way to a
    // direction taken from the new ends.
    EXPECT_TRUE(segment.myHasFixedAngle);
    EXPECT_EQ(0.0f, segment.myFixedAngleDegrees);
    expectEnds({0, 0}, {4, 0}, segment);
}

}  // namespace
}  // namespace lmsx::cartesian_line_segment_test
