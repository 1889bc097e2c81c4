/*
 * Tests straight lines held as a slope and two intercepts, and the fits that produce such lines
 * from points. Infinities and NaN are part of the representation: verticals have an infinite slope
 * whose sign tells the direction, horizontals have an x intercept of minus infinity, and the
 * vertical x = 0 has a NaN y intercept. The geometry tests check that intersections, distances and
 * box crossings still come out right for these lines. The fit tests start from a recognisable
 * line, so they can show that a failed fit writes nothing.
 */
#include "vision/Math/CartesianLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <vector>

#include "vxworks/console.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::kInf;
// Used in two ways: where expectSameFloat compares, the value must be NaN, while the least-squares
// table uses it to mean that an intercept is not checked.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
using test::kPi;

using Points = std::vector<FloatCartesianPoint>;

// Matches floats exactly, NaN with NaN and infinities by sign.
void expectSameFloat(float expected, float actual, const char* what)
{
    // NaN compares unequal even to itself, so it needs its own test. EXPECT_EQ handles infinities
    // and keeps their signs apart.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << " = " << actual;
    else
        EXPECT_EQ(expected, actual) << what;
}

// A line that no fit produces, to see that failed fits leave the output alone.
FloatCartesianLine sentinelLine() { return FloatCartesianLine(123.0f, 456.0f, true); }

// Exact comparison is right here, since an untouched line still holds the very numbers it was
// built with.
void expectSentinel(const FloatCartesianLine& line)
{
    EXPECT_EQ(123.0f, line.getSlope());
    EXPECT_EQ(456.0f, line.getYIntercept());
}

TEST(FloatCartesianLine, ThroughTwoPoints)
{
    struct Case {
        FloatCartesianPoint p1, p2;
        float slope, xIntercept, yIntercept;
    };
    // The infinite values follow y - slope * x: the downward vertical at x = 5 gives 1 - inf * 5 =
    // -inf, while at x = 0 the product inf * 0 is NaN. The line through (0, 1) and (2, 5) has
    // slope 4 / 2 = 2 and crosses the x axis at -1 / 2.
    const Case cases[] = {
        {{5, 1}, {5, 9}, kInf, 5, -kInf},       // downwards vertical
        {{5, 9}, {5, 1}, -kInf, 5, kInf},       // upwards vertical
        {{0, 1}, {0, 5}, kInf, 0, kNaN},        // the vertical x = 0 has no y intercept
        {{3, 4}, {3, 4}, 0, -kInf, 4},          // a point with itself: horizontal
        {{0, 1}, {2, 5}, 2, -0.5f, 1},          // y = 2x + 1
        {{1, 3}, {4, 3}, 0, -kInf, 3},          // horizontal pair
        {{-2, 0}, {0, -4}, -2, -2, -4},         // falling line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.p1.x << "," << c.p1.y << ")-(" << c.p2.x
                                        << "," << c.p2.y << ")");
        const FloatCartesianLine line(c.p1, c.p2);
        expectSameFloat(c.slope, line.getSlope(), "slope");
        expectSameFloat(c.xIntercept, line.getXIntercept(), "x intercept");
        expectSameFloat(c.yIntercept, line.getYIntercept(), "y intercept");
    }
}

TEST(FloatCartesianLine, OtherConstructors)
{
    struct Case {
        FloatCartesianLine line;
        float slope, xIntercept, yIntercept;
    };
    // In the form with three arguments the flag tells which intercept the second number is: true
    // for y, false for x. A vertical line needs the x form, since its y intercept does not say
    // where it stands. For (3, 7) with slope 2 the y intercept is 7 - 6 = 1.
    const Case cases[] = {
        {FloatCartesianLine({3, 7}, 2.0f), 2, -0.5f, 1},
        {FloatCartesianLine({3, 7}, kInf), kInf, 3, -kInf},
        {FloatCartesianLine({3, 7}, 0.0f), 0, -kInf, 7},
        {FloatCartesianLine(2.0f, 1.0f, true), 2, -0.5f, 1},
        {FloatCartesianLine(kInf, 3.0f, false), kInf, 3, -kInf},
        {FloatCartesianLine(0.0f, 5.0f, true), 0, -kInf, 5},
    };
    for (const Case& c : cases) {
        expectSameFloat(c.slope, c.line.getSlope(), "slope");
        expectSameFloat(c.xIntercept, c.line.getXIntercept(), "x intercept");
        expectSameFloat(c.yIntercept, c.line.getYIntercept(), "y intercept");
    }
}

TEST(FloatCartesianLine, Angles)
{
    // y grows downwards, so the line from y = 1 to y = 9 has a positive quarter turn.
    EXPECT_FLOAT_EQ(kPi / 2, FloatCartesianLine({5, 1}, {5, 9}).getAngleRadians());
    EXPECT_FLOAT_EQ(-kPi / 2, FloatCartesianLine({5, 9}, {5, 1}).getAngleRadians());
    EXPECT_FLOAT_EQ(-kPi / 4, FloatCartesianLine(-1.0f, 0.0f, true).getAngleRadians());

    // The factor is 180 / 3.14159: float(float(atan2(1, 1)) * 57.295827908797776).
    const FloatCartesianLine flat(0.0f, 0.0f, true);
    const FloatCartesianLine diagonal(1.0f, 0.0f, true);
    EXPECT_EQ(45.000038146972656f, diagonal.getAngleDegrees());
    // The angle between lines is the other's angle minus this one's, so swapping the two only
    // changes the sign.
    EXPECT_EQ(45.000038146972656f, flat.getAngleBetweenLines(diagonal));
    EXPECT_EQ(-45.000038146972656f, diagonal.getAngleBetweenLines(flat));
}

TEST(FloatCartesianLine, SineAndCosineCaches)
{
    FloatCartesianLine line(1.0f, 0.0f, true);
    EXPECT_FLOAT_EQ(0.70710678f, line.computeSinOfSlope());
    EXPECT_FLOAT_EQ(0.70710678f, line.computeCosOfSlope());
    // setSlope makes the cached sine stale, so distances use the new slope.
    line.setSlope(-1.0f);
    line.setYIntercept(0.0f);
    // The line is now y = -x, and (1, 0) lies 1 / sqrt(2) = 0.7071 from it.
    EXPECT_NEAR(0.70710678, line.distanceToPoint({1, 0}), 1e-6);
}

TEST(FloatCartesianLine, Intersection)
{
    const FloatCartesianLine rising(2.0f, 1.0f, true);          // y = 2x + 1
    const FloatCartesianLine xIsThree(kInf, 3.0f, false);       // x = 3
    // Built from two points, so that its y intercept is NaN. An intersection has to recognise it
    // as vertical by its slope and use the x intercept.
    const FloatCartesianLine xIsZero({0, 1}, {0, 5});           // x = 0, NaN y intercept
    const FloatCartesianLine yIsFive(0.0f, 5.0f, true);         // y = 5
    const FloatCartesianLine yIsZero({1, 0}, {4, 0});           // y = 0, x intercept -inf
    const FloatCartesianLine falling(-1.0f, 4.0f, true);        // y = -x + 4
    const FloatCartesianLine identity(1.0f, 0.0f, true);        // y = x
    const FloatCartesianLine shifted(1.0f, 1.0f, true);         // y = x + 1
    struct Case {
        const char* name;
        // These are references, so the lines above must be declared before the table and outlive
        // it.
        const FloatCartesianLine& a;
        const FloatCartesianLine& b;
        float x, y;
    };
    const Case cases[] = {
        {"sloped with vertical", rising, xIsThree, 3, 7},
        {"vertical with sloped", xIsThree, rising, 3, 7},
        {"two verticals", xIsThree, xIsZero, kInf, kInf},
        {"NaN intercept still vertical", xIsZero, shifted, 0, 1},
        {"sloped with horizontal", rising, yIsFive, 2, 5},
        {"horizontal with sloped", yIsFive, rising, 2, 5},
        {"two horizontals", yIsFive, yIsZero, kInf, kInf},
        {"horizontal with vertical", yIsZero, xIsThree, 3, 0},
        {"two sloped", identity, falling, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FloatCartesianPoint p = c.a.intersection(c.b);
        EXPECT_FLOAT_EQ(c.x, p.x);
        EXPECT_FLOAT_EQ(c.y, p.y);
    }
    // Parallel sloped lines meet nowhere.
    const FloatCartesianPoint none = identity.intersection(shifted);
    // For parallel sloped lines only a non-finite x is required; whether it is an infinity or NaN
    // is left open.
    EXPECT_FALSE(std::isfinite(none.x));
}

TEST(FloatCartesianLine, DistanceAndClosestPoint)
{
    struct Case {
        FloatCartesianLine line;
        FloatCartesianPoint p;
        double distance;
        FloatCartesianPoint closest;
    };
    // For y = x and (3, 4) the distance is |3 - 4| / sqrt(2) = 0.7071 and the foot is the mean of
    // the coordinates, 3.5. For y = 2x + 1 and the origin it is 1 / sqrt(5) = 0.4472. The vertical
    // and horizontal rows have an infinite intercept or a slope of 0, where the distance is a
    // plain coordinate difference.
    const Case cases[] = {
        {FloatCartesianLine(1.0f, 0.0f, true), {3, 4}, 0.70710678, {3.5f, 3.5f}},
        {FloatCartesianLine(1.0f, 0.0f, true), {0, 2}, 1.41421356, {1, 1}},
        {FloatCartesianLine({5, 1}, {5, 9}), {2, 7}, 3, {5, 7}},
        {FloatCartesianLine(0.0f, 2.0f, true), {1, -1}, 3, {1, 2}},
        {FloatCartesianLine(2.0f, 1.0f, true), {0, 0}, 0.4472136, {-0.4f, 0.2f}},
        {FloatCartesianLine(2.0f, 1.0f, true), {1, 3}, 0, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.p.x << "," << c.p.y << ")");
        EXPECT_NEAR(c.distance, c.line.distanceToPoint(c.p), 1e-6);
        const FloatCartesianPoint q = c.line.computeClosestPoint(c.p);
        EXPECT_NEAR(c.closest.x, q.x, 1e-5);
        EXPECT_NEAR(c.closest.y, q.y, 1e-5);
    }
}

TEST(FloatCartesianLine, BoundedBoxEndpoints)
{
    struct Case {
        const char* name;
        FloatCartesianLine line;
        bool crosses;
        FloatCartesianPoint p1, p2;
    };
    // The box runs from 0 to 100 with its borders included, so lines along an edge cross it. A
    // line that touches only the corner (100, 100) has one common point and counts as a miss. The
    // order of the two points is part of the contract: -2x + 250 gives the right edge point (100,
    // 50) before the bottom one (75, 100).
    const Case cases[] = {
        {"misses the box", FloatCartesianLine(1.0f, 500.0f, true), false, {}, {}},
        {"left edge to right edge", FloatCartesianLine(0.5f, 10.0f, true), true, {0, 10}, {100, 60}},
        {"vertical inside", FloatCartesianLine(kInf, 50.0f, false), true, {50, 0}, {50, 100}},
        {"vertical on the right edge", FloatCartesianLine(kInf, 100.0f, false), true, {100, 0}, {100, 100}},
        {"vertical outside", FloatCartesianLine(kInf, 150.0f, false), false, {}, {}},
        {"horizontal on the bottom edge", FloatCartesianLine(0.0f, 100.0f, true), true, {0, 100}, {100, 100}},
        {"horizontal below", FloatCartesianLine(0.0f, 100.5f, true), false, {}, {}},
        {"through the origin to the bottom", FloatCartesianLine(2.0f, 0.0f, true), true, {0, 0}, {50, 100}},
        {"from the lower left corner", FloatCartesianLine(-1.0f, 100.0f, true), true, {0, 100}, {100, 0}},
        {"left edge to top edge", FloatCartesianLine(-1.0f, 50.0f, true), true, {0, 50}, {50, 0}},
        {"from the upper right corner", FloatCartesianLine(-2.0f, 200.0f, true), true, {100, 0}, {50, 100}},
        {"top edge to bottom edge", FloatCartesianLine(2.0f, -20.0f, true), true, {10, 0}, {60, 100}},
        {"top edge to right edge", FloatCartesianLine(0.5f, -10.0f, true), true, {20, 0}, {100, 40}},
        {"only the lower right corner", FloatCartesianLine(-1.0f, 200.0f, true), false, {}, {}},
        {"right edge to bottom edge", FloatCartesianLine(-2.0f, 250.0f, true), true, {100, 50}, {75, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // (-7, -7) lies outside the box, so it cannot be mistaken for a crossing. On a miss both
        // outputs must keep it, unlike the segment's version of this call, which writes zeros.
        const FloatCartesianPoint untouched(-7, -7);
        FloatCartesianPoint p1 = untouched;
        FloatCartesianPoint p2 = untouched;
        EXPECT_EQ(c.crosses, c.line.getBoundedBoxEndpoints(p1, p2, 100.0f, 100.0f));
        const FloatCartesianPoint want1 = c.crosses ? c.p1 : untouched;
        const FloatCartesianPoint want2 = c.crosses ? c.p2 : untouched;
        EXPECT_FLOAT_EQ(want1.x, p1.x);
        EXPECT_FLOAT_EQ(want1.y, p1.y);
        EXPECT_FLOAT_EQ(want2.x, p2.x);
        EXPECT_FLOAT_EQ(want2.y, p2.y);
    }
}

TEST(FloatCartesianLine, Errors)
{
    const FloatCartesianLine axis(0.0f, 0.0f, true);
    const Points points = {{0, 1}, {7, -3}};
    // The distances are 1 and 3: their sum is 4, and the root of their mean square is sqrt((1 + 9)
    // / 2) = sqrt(5).
    EXPECT_FLOAT_EQ(4.0f, axis.computeTotalError(points));
    EXPECT_FLOAT_EQ(std::sqrt(5.0f), axis.computeRMSError(points));
    EXPECT_EQ(0.0f, axis.computeTotalError({}));
    // Without points the sum is 0, but the mean divides by a count of 0, so callers have to expect
    // NaN.
    EXPECT_TRUE(std::isnan(axis.computeRMSError({})));
}

TEST(FloatCartesianLine, PrintSummary)
{
    // The capture has to exist before the call, as it collects what is printed during its
    // lifetime.
    ConsoleCapture capture;
    FloatCartesianLine(0.0f, 2.0f, true).printSummary();
    EXPECT_EQ("Line: slope=0.000000, sin(slope)=0.000000, y-intercept=2.000000, x-intercept=-inf\n",
              capture.text());
}

TEST(FloatCartesianLine, FilterPointsNearLine)
{
    const FloatCartesianLine line(1.0f, 0.0f, true);
    const Points points = {{2, 2}, {3, 4}, {-1, -1}, {0, 5}};
    // Both vectors start with one foreign point, which shows that results are added behind what
    // the caller already had.
    Points near = {{100, 100}};
    Points far = {{200, 200}};
    // A distance of 0 still accepts points exactly on the line, so the limit itself is included.
    // Near points keep their input order.
    filterPointsNearLine(line, points, 0.0f, near, far);
    ASSERT_EQ(3u, near.size());  // appended, not cleared
    EXPECT_EQ(FloatCartesianPoint(2, 2), near[1]);
    EXPECT_EQ(FloatCartesianPoint(-1, -1), near[2]);
    ASSERT_EQ(3u, far.size());
    EXPECT_EQ(FloatCartesianPoint(3, 4), far[1]);

    // (3, 4) is 0.7071 away: inside a distance of 0.75.
    Points near2, far2;
    filterPointsNearLine(line, points, 0.75f, near2, far2);
    EXPECT_EQ(3u, near2.size());
    EXPECT_EQ(1u, far2.size());
}

TEST(LineFit, LeastSquares)
{
    // Expected values of the noisy sets from the closed-form regressions
    // (numpy.polyfit(x, y, 1) and numpy.polyfit(y, x, 1)). The smaller raw
    // residual sum picks the direction: x on y for the steep set.
    struct Case {
        const char* name;
        Points points;
        float slope, xIntercept, yIntercept;
    };
    // NaN marks an intercept that is left unchecked. In the shallow set the means are x = 4 and y
    // = 3.02, so the y intercept is 3.02 - 0.495 * 4 = 1.04. In the nearly vertical set x grows by
    // 0.05 for each step of y, which gives slope 1 / 0.05 = 20 and x = 5.0 at y = 0.
    const Case cases[] = {
        {"two points", {{0, 1}, {2, 5}}, 2, -0.5f, 1},
        {"exact line", {{0, 1}, {1, 3}, {2, 5}, {3, 7}}, 2, -0.5f, 1},
        {"shallow: y on x", {{0, 1.1f}, {2, 1.9f}, {4, 3.2f}, {6, 3.8f}, {8, 5.1f}},
         0.4949999749660492f, kNaN, 1.040000081062317f},
        {"steep: x on y", {{0, 1.1f}, {1, 2.9f}, {2, 5.2f}, {3, 6.8f}, {4, 9.1f}},
         1.9953769445419312f, -0.5158154368400574f, 1.029246211051941f},
        {"nearly vertical", {{5.0f, 0}, {5.2f, 1}, {4.9f, 2}, {5.1f, 3}, {5.3f, 4}},
         19.999980926513672f, 5.0f, kNaN},
        {"vertical", {{2, 1}, {2, 5}, {2, 9}}, kInf, 2, kNaN},
        {"horizontal", {{0, 3}, {1, 3}, {5, 3}}, 0, kNaN, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatCartesianLine line = sentinelLine();
        ASSERT_TRUE(fitLineToPoints(c.points, line));
        // Infinity minus infinity is NaN, so a vertical slope cannot be checked by a difference
        // and a tolerance.
        if (std::isinf(c.slope)) {
            EXPECT_EQ(c.slope, line.getSlope());
        } else {
            // The tolerance grows with the slope, 2e-4 at slope 20, and the added 1e-6 keeps it
            // above zero for the horizontal line.
            EXPECT_NEAR(c.slope, line.getSlope(), std::fabs(c.slope) * 1e-5 + 1e-6);
        }
        if (!std::isnan(c.xIntercept)) {
            EXPECT_NEAR(c.xIntercept, line.getXIntercept(), 1e-5);
        }
        if (!std::isnan(c.yIntercept)) {
            EXPECT_NEAR(c.yIntercept, line.getYIntercept(), 1e-5);
        }
    }
}

TEST(LineFit, FailuresLeaveTheLineUntouched)
{
    struct Case {
        const char* name;
        Points points;
        bool weighted;
        std::vector<float> weights;
    };
    // The weights count only where the flag is true. Besides too few or coincident points, a
    // weighted fit also refuses weights without a positive sum and a weight list shorter than the
    // point list.
    const Case cases[] = {
        {"no points", {}, false, {}},
        {"one point", {{1, 2}}, false, {}},
        {"coincident points", {{0, 0}, {0, 0}, {0, 0}}, false, {}},
        {"weights summing to zero", {{0, 0}, {1, 1}, {2, 3}}, true, {0, 0, 0}},
        {"fewer weights than points", {{0, 0}, {1, 1}, {2, 3}}, true, {1, 1}},
        {"coincident weighted points", {{4, 4}, {4, 4}, {4, 4}}, true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatCartesianLine line = sentinelLine();
        const bool fitted = c.weighted ? fitLineToWeightedPoints(c.points, c.weights, line)
                                       : fitLineToPoints(c.points, line);
        EXPECT_FALSE(fitted);
        expectSentinel(line);
    }
}

TEST(LineFit, WeightedPoints)
{
    // A zero weight removes the outlier from the sums.
    const Points points = {{0, 0}, {1, 1}, {2, 2}, {3, 10}};
    FloatCartesianLine line;
    // Without (3, 10) the other three points lie exactly on y = x.
    ASSERT_TRUE(fitLineToWeightedPoints(points, {1, 1, 1, 0}, line));
    EXPECT_NEAR(1.0f, line.getSlope(), 1e-6);
    EXPECT_NEAR(0.0f, line.getYIntercept(), 1e-6);

    // Equal weights give the plain fit.
    FloatCartesianLine plain;
    FloatCartesianLine weighted;
    ASSERT_TRUE(fitLineToPoints(points, plain));
    // A common factor of 2 scales all weighted sums alike and cancels out of slope and intercept.
    ASSERT_TRUE(fitLineToWeightedPoints(points, {2, 2, 2, 2}, weighted));
    EXPECT_FLOAT_EQ(plain.getSlope(), weighted.getSlope());
    EXPECT_FLOAT_EQ(plain.getYIntercept(), weighted.getYIntercept());
}

// Twelve points on y = 0.5x + 3 and three far-off outliers.
Points lineWithOutliers()
{
    Points points;
    for (int i = 0; i < 12; ++i)
        points.emplace_back(static_cast<float>(4 * i), 0.5f * static_cast<float>(4 * i) + 3.0f);
    // At these x values the line is at 8, 18 and -22, so the outliers miss it by 72, 78 and 62. A
    // plain least-squares fit would be pulled far off by them.
    points.emplace_back(10.0f, 80.0f);
    points.emplace_back(30.0f, -60.0f);
    points.emplace_back(-50.0f, 40.0f);
    return points;
}

TEST(LineFit, RansacIgnoresOutliers)
{
    FloatCartesianLine line;
    // The tight tolerances below can hold only if the final line owes nothing to the outliers.
    ASSERT_TRUE(fitLineToPointsRANSAC(lineWithOutliers(), 50, line));
    EXPECT_NEAR(0.5f, line.getSlope(), 1e-5);
    EXPECT_NEAR(3.0f, line.getYIntercept(), 1e-4);
}

TEST(LineFit, RansacFailures)
{
    struct Case {
        const char* name;
        Points points;
        int trials;
    };
    // A trial count of zero or less is refused even with good points, and a single point is
    // refused even with enough trials.
    const Case cases[] = {
        {"no trials", lineWithOutliers(), 0},
        {"negative trials", lineWithOutliers(), -3},
        {"one point", {{1, 1}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatCartesianLine line = sentinelLine();
        EXPECT_FALSE(fitLineToPointsRANSAC(c.points, c.trials, line));
        expectSentinel(line);
    }
}

TEST(LineFit, RansacIsRepeatableAndLeavesRandAlone)
{
    const Points points = {{0, 0.3f}, {1, 0.9f}, {2, 2.4f}, {3, 2.8f}, {4, 4.5f}, {5, 4.6f},
                           {6, 40.0f}, {7, 7.2f}};
    // Seeding twice with the same value replays the same sequence. The first number is noted in
    // advance, and if the fit drew from rand() in between, the number read after it would differ.
    std::srand(99);
    const int expectedRand = std::rand();
    std::srand(99);

    FloatCartesianLine first;
    ASSERT_TRUE(fitLineToPointsRANSAC(points, 30, first));
    EXPECT_EQ(expectedRand, std::rand()) << "the fit must not touch the process-wide generator";

    // Fits running at the same time in other tasks give the same line.
    std::vector<FloatCartesianLine> results(4);
    std::vector<std::thread> threads;
    // Each thread gets a reference to its own element, so no two threads write to the same line.
    // The vector must not grow while they run, as that would move the elements. The points are
    // shared but only read.
    for (FloatCartesianLine& result : results)
        threads.emplace_back([&points, &result] {
            // Repeating the fit makes it likely that the threads really overlap. Each round
            // overwrites the result, so the last one is compared.
            for (int i = 0; i < 50; ++i)
                fitLineToPointsRANSAC(points, 30, result);
        });
    // Joining first makes the results complete before they are read, and a std::thread destroyed
    // while still joinable would end the program.
    for (std::thread& t : threads)
        t.join();
    for (const FloatCartesianLine& result : results) {
        // Exact equality is intended: the same points and trial count must lead to the same
        // choices and therefore the same bits.
        EXPECT_EQ(first.getSlope(), result.getSlope());
        EXPECT_EQ(first.getYIntercept(), result.getYIntercept());
    }
}

}  // namespace
}  // namespace lmsx
