/*
 * Checks the records that the measure overloads return for points, segments and point arrays, and
 * the text that printSummary writes for them. The point tests build tables of named calls with
 * worked results, which check passes one by one to expectRecord. Records are directed: offsets and
 * angle run from the first argument to the second, except for an array and a segment measured with
 * a transform, where the direction is the opposite. With a transform, offsets and angle belong to
 * the transformed points, while from, to and mid stay in input coordinates. Line measurements and
 * printed text are compared inside their own tests.
 */
#include "vision/Math/Measurement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxworks/console.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::kPi;

using Points = std::vector<FloatCartesianPoint>;
using Segment = CartesianLineSegment;

// The tables fill this by position, so the order of the members matters: two flags, then distance,
// dX, dY and angle, then the three points. Swapping two floats here would still compile and
// silently change what the rows mean.
struct Expected {
    int32_t unmeasurable;
    int32_t undefined;
    float distance, dX, dY, angle;
    FloatCartesianPoint from, to, mid;
};

// Flags are compared exactly, the floats within a tolerance. The angle is not wrapped first, so
// kPi and -kPi count as different and a row must give the sign that measure returns.
void expectRecord(const Expected& e, const PointMeasurement& m)
{
    constexpr float tol = 1e-4f;
    EXPECT_EQ(e.unmeasurable, m.distanceUnmeasurable);
    EXPECT_EQ(e.undefined, m.angleUndefined);
    EXPECT_NEAR(e.distance, m.distance, tol) << "distance";
    EXPECT_NEAR(e.dX, m.dX, tol) << "dX";
    EXPECT_NEAR(e.dY, m.dY, tol) << "dY";
    EXPECT_NEAR(e.angle, m.angle, tol) << "angle";
    EXPECT_NEAR(e.from.x, m.from.x, tol) << "from.x";
    EXPECT_NEAR(e.from.y, m.from.y, tol) << "from.y";
    EXPECT_NEAR(e.to.x, m.to.x, tol) << "to.x";
    EXPECT_NEAR(e.to.y, m.to.y, tol) << "to.y";
    EXPECT_NEAR(e.mid.x, m.mid.x, tol) << "mid.x";
    EXPECT_NEAR(e.mid.y, m.mid.y, tol) << "mid.y";
}

// The actual record is computed while the table is being built, before check sets its trace. The
// name therefore labels failed comparisons, not a failure inside measure itself.
struct Case {
    const char* name;
    PointMeasurement actual;
    Expected expected;
};

// Taking the array by reference keeps its length N in the type, so a table can grow without a
// separate count. EXPECT failures do not stop the loop, and one run reports the wrong rows
// together.
template <size_t N>
void check(const Case (&cases)[N])
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRecord(c.expected, c.actual);
    }
}

// The record of a measurement that could not be made.
const Expected kUnmeasurable = {1, 1, 0, 0, 0, 0, {0, 0}, {0, 0}, {0, 0}};

// Rotation by a quarter turn about the origin: (x, y) -> (-y, x).
const PointTransform kQuarterTurn({0, 0}, {0, 0}, kPi / 2);
// Translation by (1, 0), then the quarter turn.
const PointTransform kShiftAndTurn({1, 0}, {0, 0}, kPi / 2);

// On this segment the foot of the perpendicular from (x, y) is (x, 0) and the distance is |y|,
// which makes the rows below easy to work out by hand.
const Segment kXAxis({0, 0}, {10, 0});

TEST(Measurement, PointToPoint)
{
    // Offsets are second point minus first: dX = 3, dY = 4, and the angle is atan2(4, 3) =
    // 0.927295.
    const PointMeasurement m345 = measure(FloatCartesianPoint(0, 0), FloatCartesianPoint(3, 4));
    PointMeasurement reversed = m345;
    // reverse works in place, hence the copy. It swaps from and to and negates the offsets, and
    // the angle moves by half a turn: 0.927295 - 3.141593 = -2.214297. Distance and midpoint stay
    // as they were.
    reversed.reverse();
    PointMeasurement coincident = measure(FloatCartesianPoint(1, 1), FloatCartesianPoint(1, 1));
    PointMeasurement coincidentReversed = coincident;
    // The half turn is applied even when the angle is undefined: it goes from 0 to kPi while
    // angleUndefined stays 1. The on-the-line rows in the later tests show the same kPi.
    coincidentReversed.reverse();
    const Case cases[] = {
        {"3-4-5", m345, {0, 0, 5, 3, 4, 0.9272952f, {0, 0}, {3, 4}, {1.5f, 2}}},
        {"reversed", reversed, {0, 0, 5, -3, -4, -2.2142974f, {3, 4}, {0, 0}, {1.5f, 2}}},
        {"leftwards", measure(FloatCartesianPoint(2, 2), FloatCartesianPoint(-1, 2)),
         {0, 0, 3, -3, 0, kPi, {2, 2}, {-1, 2}, {0.5f, 2}}},
        {"coincident", coincident, {0, 1, 0, 0, 0, 0, {1, 1}, {1, 1}, {1, 1}}},
        {"coincident reversed", coincidentReversed, {0, 1, 0, 0, 0, kPi, {1, 1}, {1, 1}, {1, 1}}},
        // Offsets and angle after the transform, points in image coordinates:
        // (0, 0) -> (0, 1) and (3, 4) -> (-4, 4).
        {"transformed",
         measure(FloatCartesianPoint(0, 0), FloatCartesianPoint(3, 4), kShiftAndTurn),
         {0, 0, 5, -4, 3, 2.4980915f, {0, 0}, {3, 4}, {1.5f, 2}}},
    };
    check(cases);
}

// The segment's end of the record is the foot of the perpendicular on the infinite line. For the
// diagonal y = x and the point (0, 4) the foot is (2, 2), so the offsets are (-2, 2), the distance
// is the square root of 8 and the angle is 3/4 of kPi. Vertical segments have rows of their own
// because their slope is infinite. A point 0.005 off the line already counts as on it: the
// distance is 0 and from, to and mid are all the point itself, not its foot.
TEST(Measurement, SegmentAndPoint)
{
    const Case cases[] = {
        {"above a horizontal segment", measure(kXAxis, FloatCartesianPoint(5, 3)),
         {0, 0, 3, 0, 3, kPi / 2, {5, 0}, {5, 3}, {5, 1.5f}}},
        {"point to segment", measure(FloatCartesianPoint(5, 3), kXAxis),
         {0, 0, 3, 0, -3, -kPi / 2, {5, 3}, {5, 0}, {5, 1.5f}}},
        {"beyond the segment's end: to the infinite line",
         measure(kXAxis, FloatCartesianPoint(20, -2)),
         {0, 0, 2, 0, -2, -kPi / 2, {20, 0}, {20, -2}, {20, -1}}},
        {"vertical segment", measure(Segment({4, 0}, {4, 10}), FloatCartesianPoint(1, 2)),
         {0, 0, 3, -3, 0, kPi, {4, 2}, {1, 2}, {2.5f, 2}}},
        {"vertical segment at x = 0", measure(Segment({0, 0}, {0, 10}), FloatCartesianPoint(3, 5)),
         {0, 0, 3, 3, 0, 0, {0, 5}, {3, 5}, {1.5f, 5}}},
        {"diagonal segment", measure(Segment({0, 0}, {10, 10}), FloatCartesianPoint(0, 4)),
         {0, 0, 2.8284271f, -2, 2, 3 * kPi / 4, {2, 2}, {0, 4}, {1, 3}}},
        {"on the line", measure(kXAxis, FloatCartesianPoint(5, 0.005f)),
         {0, 1, 0, 0, 0, 0, {5, 0.005f}, {5, 0.005f}, {5, 0.005f}}},
        {"on the line, point to segment", measure(FloatCartesianPoint(5, 0), kXAxis),
         {0, 1, 0, 0, 0, kPi, {5, 0}, {5, 0}, {5, 0}}},
        // From (5, 0) to (5, 3), seen after a quarter turn: (0, 5) to (-3, 5).
        {"transformed", measure(kXAxis, FloatCartesianPoint(5, 3), kQuarterTurn),
         {0, 0, 3, -3, 0, kPi, {5, 0}, {5, 3}, {5, 1.5f}}},
        {"transformed, point to segment", measure(FloatCartesianPoint(5, 3), kXAxis, kQuarterTurn),
         {0, 0, 3, 3, 0, 0, {5, 3}, {5, 0}, {5, 1.5f}}},
        {"transformed, on the line", measure(kXAxis, FloatCartesianPoint(5, 0), kQuarterTurn),
         {0, 1, 0, 0, 0, 0, {5, 0}, {5, 0}, {5, 0}}},
    };
    check(cases);
}

// Seen from (1, 1), the corners (10, 0) and (0, 10) are equally far away, which makes the order of
// the points decide the farthest one.
const Points kTriangle = {{0, 0}, {10, 0}, {0, 10}};
// A strategy value for which measure is expected to return the unmeasurable record, as it does for
// an empty array.
const ArrayMeasurementStrategy kUnknownStrategy = static_cast<ArrayMeasurementStrategy>(7);

// With the array first the record runs from the chosen array point to q, and with q first it runs
// the other way. Unlike the array and segment overloads, these keep that direction under a
// transform.
TEST(Measurement, ArrayAndPoint)
{
    const FloatCartesianPoint q(1, 1);
    const float root2 = 1.4142135f;
    // Distance from (10, 0) to (1, 1): the square root of 81 + 1.
    const float root82 = 9.0553851f;
    const Case cases[] = {
        {"nearest", measure(kTriangle, q, NEAREST_POINT),
         {0, 0, root2, 1, 1, kPi / 4, {0, 0}, {1, 1}, {0.5f, 0.5f}}},
        {"farthest: the first of two", measure(kTriangle, q, FARTHEST_POINT),
         {0, 0, root82, -9, 1, 3.0309354f, {10, 0}, {1, 1}, {5.5f, 0.5f}}},
        {"point to array", measure(q, kTriangle, NEAREST_POINT),
         {0, 0, root2, -1, -1, -3 * kPi / 4, {1, 1}, {0, 0}, {0.5f, 0.5f}}},
        // (0, 0) -> (0, 0) and (1, 1) -> (-1, 1) after the quarter turn.
        {"transformed", measure(kTriangle, q, NEAREST_POINT, kQuarterTurn),
         {0, 0, root2, -1, 1, 3 * kPi / 4, {0, 0}, {1, 1}, {0.5f, 0.5f}}},
        {"transformed, point to array", measure(q, kTriangle, NEAREST_POINT, kQuarterTurn),
         {0, 0, root2, 1, -1, -kPi / 4, {1, 1}, {0, 0}, {0.5f, 0.5f}}},
        {"an array point on q", measure(kTriangle, FloatCartesianPoint(10, 0), NEAREST_POINT,
                                        kQuarterTurn),
         {0, 1, 0, 0, 0, 0, {10, 0}, {10, 0}, {10, 0}}},
        {"empty array", measure(Points{}, q, NEAREST_POINT), kUnmeasurable},
        {"unknown strategy", measure(kTriangle, q, kUnknownStrategy), kUnmeasurable},
        {"empty array, transformed", measure(Points{}, q, FARTHEST_POINT, kQuarterTurn),
         kUnmeasurable},
    };
    check(cases);
}

TEST(Measurement, ArrayAndSegment)
{
    // Distances from the x axis are 5, 1, 8 and 8. Nearest is therefore (3, -1), and farthest is a
    // tie that (4, 8) wins by coming before (6, -8).
    const Points points = {{2, 5}, {3, -1}, {4, 8}, {6, -8}};
    const Case cases[] = {
        {"nearest", measure(points, kXAxis, NEAREST_POINT),
         {0, 0, 1, 0, 1, kPi / 2, {3, -1}, {3, 0}, {3, -0.5f}}},
        {"farthest: the first of two", measure(points, kXAxis, FARTHEST_POINT),
         {0, 0, 8, 0, -8, -kPi / 2, {4, 8}, {4, 0}, {4, 4}}},
        {"segment to array", measure(kXAxis, points, NEAREST_POINT),
         {0, 0, 1, 0, -1, -kPi / 2, {3, 0}, {3, -1}, {3, -0.5f}}},
        // With a transform the record runs from the foot to the array point:
        // (3, 0) -> (0, 3) and (3, -1) -> (1, 3).
        {"transformed", measure(points, kXAxis, NEAREST_POINT, kQuarterTurn),
         {0, 0, 1, 1, 0, 0, {3, 0}, {3, -1}, {3, -0.5f}}},
        {"transformed, segment to array", measure(kXAxis, points, NEAREST_POINT, kQuarterTurn),
         {0, 0, 1, -1, 0, kPi, {3, -1}, {3, 0}, {3, -0.5f}}},
        {"all points on the line", measure(Points{{7, 0}, {2, 0}}, kXAxis, FARTHEST_POINT),
         {0, 1, 0, 0, 0, kPi, {7, 0}, {7, 0}, {7, 0}}},
        {"empty array", measure(Points{}, kXAxis, NEAREST_POINT), kUnmeasurable},
        {"unknown strategy", measure(points, kXAxis, kUnknownStrategy), kUnmeasurable},
        {"empty array, transformed", measure(Points{}, kXAxis, NEAREST_POINT, kQuarterTurn),
         kUnmeasurable},
    };
    check(cases);
}

// Both calls pass the array second, the order whose records run opposite to the array-first ones.
// An empty array must keep both flags at 1 and the distance at 0 there too. The angle is not
// compared: reversing can turn an angle of 0 into kPi, as the coincident points show.
TEST(Measurement, ReversedFailureStaysUnmeasurable)
{
    for (const PointMeasurement& m :
         {measure(kXAxis, Points{}, FARTHEST_POINT), measure(FloatCartesianPoint(1, 1), Points{},
                                                             NEAREST_POINT, kQuarterTurn)}) {
        EXPECT_EQ(1, m.distanceUnmeasurable);
        EXPECT_EQ(1, m.angleUndefined);
        EXPECT_EQ(0.0f, m.distance);
    }
}

// The type describes the infinite lines, not the segments: y = 5 from x = 0 to 10 and from 20 to
// 30 counts as overlapping although the segments do not touch. The sloped rows differ only in
// intercept: (5, 11) lies on y = 2x + 1, while (0, 2) does not.
TEST(Measurement, SegmentToSegment)
{
    struct LineCase {
        const char* name;
        Segment s1, s2;
        int32_t type;
        // Direction of s2 minus direction of s1. The diagonals give -kPi/4 - kPi/4 = -kPi/2.
        // Opposite directions give kPi or -kPi depending on which segment points which way.
        float angle;
        // Stays (0, 0) for parallel lines, so only the type tells that apart from a crossing at
        // the origin.
        FloatCartesianPoint intersection;
    };
    const LineCase cases[] = {
        {"crossing at a right angle", kXAxis, Segment({0, 0}, {0, 10}), LINES_INTERSECT, kPi / 2,
         {0, 0}},
        {"crossing diagonals", Segment({0, 0}, {10, 10}), Segment({0, 10}, {10, 0}),
         LINES_INTERSECT, -kPi / 2, {5, 5}},
        {"parallel, opposite directions", kXAxis, Segment({10, 5}, {0, 5}), LINES_PARALLEL, kPi,
         {0, 0}},
        {"horizontal, same line", Segment({0, 5}, {10, 5}), Segment({20, 5}, {30, 5}),
         LINES_PARALLEL_OVERLAPPING, 0, {0, 0}},
        {"sloped, same line", Segment({0, 1}, {1, 3}), Segment({5, 11}, {6, 13}),
         LINES_PARALLEL_OVERLAPPING, 0, {0, 0}},
        {"sloped, apart", Segment({0, 1}, {1, 3}), Segment({0, 2}, {1, 4}), LINES_PARALLEL, 0,
         {0, 0}},
        // Vertical lines carry infinite y intercepts (NaN only at x = 0).
        {"vertical, same line", Segment({4, 0}, {4, 10}), Segment({4, 20}, {4, 30}),
         LINES_PARALLEL_OVERLAPPING, 0, {0, 0}},
        {"vertical, same line, opposite", Segment({4, 0}, {4, 10}), Segment({4, 30}, {4, 20}),
         LINES_PARALLEL_OVERLAPPING, -kPi, {0, 0}},
        {"vertical, same line at x = 0", Segment({0, 0}, {0, 10}), Segment({0, 20}, {0, 30}),
         LINES_PARALLEL_OVERLAPPING, 0, {0, 0}},
        {"vertical, apart", Segment({4, 0}, {4, 10}), Segment({6, 0}, {6, 10}), LINES_PARALLEL, 0,
         {0, 0}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LineMeasurement m = measure(c.s1, c.s2);
        EXPECT_EQ(c.type, m.intersectionType);
        EXPECT_NEAR(c.angle, m.angle, 1e-5f);
        EXPECT_NEAR(c.intersection.x, m.intersection.x, 1e-4f);
        EXPECT_NEAR(c.intersection.y, m.intersection.y, 1e-4f);
    }
}

TEST(Measurement, PrintSummaries)
{
    // The capture must exist before the first print. Both summaries go into the same one, so the
    // expected text is the two records joined.
    ConsoleCapture capture;
    measure(FloatCartesianPoint(0, 0), FloatCartesianPoint(3, 4)).printSummary();
    measure(Points{}, FloatCartesianPoint(0, 0), NEAREST_POINT).printSummary();
    // The text is compared as a whole, including indentation and six decimals. The two warning
    // lines appear only in the record whose flags are set, and degrees are the radians times 180 /
    // pi: 0.927295 gives 53.1301.
    EXPECT_EQ("PointMeasurement:\n"
              "  from: (0.000000, 0.000000)\n"
              "    to: (3.000000, 4.000000)\n"
              "   mid: (1.500000, 2.000000)\n"
              "  dist: 5.000000\n"
              "  dX: 3.000000\n"
              "  dY: 4.000000\n"
              "  angle: 0.927295 (rads) 53.130100 (deg)\n"
              "PointMeasurement:\n"
              "  DISTANCE UNMEASURABLE\n"
              "  ANGLE UNDEFINED\n"
              "  from: (0.000000, 0.000000)\n"
              "    to: (0.000000, 0.000000)\n"
              "   mid: (0.000000, 0.000000)\n"
              "  dist: 0.000000\n"
              "  dX: 0.000000\n"
              "  dY: 0.000000\n"
              "  angle: 0.000000 (rads) 0.000000 (deg)\n",
              capture.text());
}

TEST(Measurement, LineSummaryNamesTheIntersectionType)
{
    struct LabelCase {
        int32_t type;
        const char* label;
    };
    // Plain numbers instead of the LINES_ constants tie each label to its numeric value; 7 stands
    // for a type with no label of its own.
    const LabelCase cases[] = {
        {0, "  LINES INTERSECT\n"},
        {1, "  LINES ARE PARALLEL AND OVERLAPPING\n"},
        {2, "  LINES ARE PARALLEL\n"},
        {7, "  INTERSECTION TYPE INVALID\n"},
    };
    for (const LabelCase& c : cases) {
        // The angle is not set here, yet the summary must print 0, so this relies on a new
        // LineMeasurement starting with a zero angle.
        LineMeasurement m;
        m.intersectionType = c.type;
        m.intersection = {2, 3};
        // A new capture on each pass keeps the text of earlier cases out of the comparison.
        ConsoleCapture capture;
        m.printSummary();
        EXPECT_EQ(std::string("LineMeasurement:\n") + c.label +
                      "  intersection: (2.000000, 3.000000)\n"
                      "  angle: 0.000000 (rads) 0.000000 (deg)\n",
                  capture.text());
    }
}

}  // namespace
}  // namespace lmsx
