/*
 * Checks circle and ellipse geometry: construction, fit errors, angular gaps and arcs, and circle
 * fitting by least squares, by weights and by random sampling. Many tests walk a table of named
 * cases, and SCOPED_TRACE adds the case name to a failure message. Circles are compared through
 * expectCircle, and points on a circle come from polar. Where a function writes through reference
 * arguments, these often start at values no correct result has, so a missing or an unwanted write
 * shows up.
 */
#include "vision/Math/CartesianCircle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vision/Math/CartesianEllipse.h"
#include "vxworks/console.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::kPi;
constexpr float kTwoPi = 6.2831855f;

using Points = std::vector<FloatCartesianPoint>;

// The angle is in radians, counterclockwise from the positive x axis, and the circle is centred on
// the origin. For another centre, add the result to a point, as circleWithOutliers does.
FloatCartesianPoint polar(float angle, float radius = 1.0f)
{
    return FloatCartesianPoint(radius * std::cos(angle), radius * std::sin(angle));
}

// The tolerance applies separately to centre x, centre y and radius. A tolerance of 0 demands
// equal values, and a NaN in any of the three fails.
void expectCircle(const FloatCartesianCircle& expected, const FloatCartesianCircle& actual,
                  float tolerance)
{
    EXPECT_NEAR(expected.myCenter.x, actual.myCenter.x, tolerance);
    EXPECT_NEAR(expected.myCenter.y, actual.myCenter.y, tolerance);
    EXPECT_NEAR(expected.myRadius, actual.myRadius, tolerance);
}

TEST(FloatCartesianCircle, Constructors)
{
    struct Case {
        const char* name;
        FloatCartesianCircle circle;
        float x, y, r;
    };
    // The diameter case takes the midpoint of (0,0) and (6,8) as centre and half their distance,
    // 10 / 2 = 5, as radius. The perpendicular bisector of a horizontal chord has no finite slope,
    // so such a chord is tried in both positions. Two equal points, or three on one row, must give
    // the all-zero circle.
    const Case cases[] = {
        {"default", FloatCartesianCircle(), 0, 0, 1},
        {"centre and radius", FloatCartesianCircle({3, 4}, 2.5f), 3, 4, 2.5f},
        {"three floats", FloatCartesianCircle(3, 4, 2.5f), 3, 4, 2.5f},
        {"diameter", FloatCartesianCircle({0, 0}, {6, 8}), 3, 4, 5},
        {"first chord horizontal", FloatCartesianCircle({0, 0}, {2, 0}, {1, 1}), 1, 0, 1},
        {"second chord horizontal", FloatCartesianCircle({1, 1}, {0, 0}, {2, 0}), 1, 0, 1},
        {"vertical chord", FloatCartesianCircle({0, -5}, {0, 5}, {5, 0}), 0, 0, 5},
        {"two equal points", FloatCartesianCircle({1, 5}, {1, 5}, {3, 2}), 0, 0, 0},
        {"one row", FloatCartesianCircle({1, 4}, {7, 4}, {3, 4}), 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectCircle(FloatCartesianCircle(c.x, c.y, c.r), c.circle, 1e-5f);
    }
    // Collinear points off one row meet at no finite centre.
    const FloatCartesianCircle none({0, 0}, {1, 1}, {3, 3});
    // One non-finite value is enough to pass. Degenerate triples thus show up in two ways, as a
    // zero radius or as a non-finite circle, and a caller has to test for both.
    EXPECT_FALSE(std::isfinite(none.myCenter.x) && std::isfinite(none.myRadius));
}

TEST(FloatCartesianCircle, Errors)
{
    const FloatCartesianCircle circle(0, 0, 5);
    const Points points = {{3, 4}, {0, 7}, {-2, 0}};  // distances 5, 7, 2
    // Against radius 5 the distances miss by 0, 2 and 3. The total adds absolute misses, 0 + 2 + 3
    // = 5; signed ones would cancel to -1.
    EXPECT_FLOAT_EQ(5.0f, circle.computeTotalError(points));
    // The squared misses 0, 4 and 9 average to 13 / 3 before the root is taken.
    EXPECT_FLOAT_EQ(std::sqrt(13.0f / 3.0f), circle.computeRMSError(points));
    // No points means no mean: the result is NaN, not 0, so an empty set can't pass for a perfect
    // fit.
    EXPECT_TRUE(std::isnan(circle.computeRMSError({})));
}

TEST(FloatCartesianCircle, LargestGap)
{
    struct Case {
        const char* name;
        FloatCartesianPoint center;
        Points points;
        float gap, start, end;
    };
    // Angles are seen from the circle's centre and run from 0 to two pi, so (10, 9) round (10, 10)
    // lies at 3 pi / 2. In the first case the points stand at 0, pi / 2 and pi, and the widest gap
    // runs from pi through the full turn back to 0. The end can therefore be smaller than the
    // start.
    const Case cases[] = {
        {"wrap-around gap", {0, 0}, {{1, 0}, {0, 1}, {-1, 0}}, kPi, kPi, 0},
        {"inner gap", {10, 10}, {{11, 10}, {10, 11}, {10, 9}}, kPi, kPi / 2, 3 * kPi / 2},
        {"single point", {0, 0}, {{0, 1}}, kTwoPi, kPi / 2, kPi / 2},
        {"no points", {0, 0}, {}, kTwoPi, 0, kTwoPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FloatCartesianCircle circle(c.center, 1.0f);
        // No angle is negative, so -1 left in either output fails the comparison below.
        float start = -1.0f;
        float end = -1.0f;
        EXPECT_NEAR(c.gap, circle.computeLargestGap(c.points, start, end), 1e-5);
        EXPECT_NEAR(c.start, start, 1e-5);
        EXPECT_NEAR(c.end, end, 1e-5);
        EXPECT_NEAR(c.gap, circle.computeLargestGapAngle(c.points), 1e-5);
    }
}

TEST(FloatCartesianCircle, LargestArc)
{
    Points fullCircle;
    // The points run from 0 to 6.2 in steps of 0.1, and the step back to the start is about 0.083.
    // No step exceeds the 0.5 limit, so the arc closes into a full turn.
    for (int i = 0; i < 63; ++i)
        fullCircle.push_back(polar(0.1f * static_cast<float>(i)));

    struct Case {
        const char* name;
        Points points;
        float maxGap, arc, start, end;
    };
    // An arc continues while neighbouring points are at most maxGap apart. In the first case it
    // starts at 6.2, passes zero and ends at 0.5, giving (6.2831853 - 6.2) + 0.5 = 0.5831853, with
    // start greater than end. In the last-run case the longest arc ends on the final point, so it
    // must count although no wider gap inside the list closes it.
    const Case cases[] = {
        {"run through zero", {polar(0.1f), polar(0.3f), polar(0.5f), polar(6.2f)}, 0.5f,
         0.5831853f, 6.2f, 0.5f},
        {"whole circle", fullCircle, 0.5f, kTwoPi, 0, kTwoPi},
        {"separate runs", {polar(1.0f), polar(1.2f), polar(1.4f), polar(3.0f), polar(3.1f)}, 0.5f,
         0.4f, 1.0f, 1.4f},
        {"last run longest", {polar(1.0f), polar(3.0f), polar(3.3f), polar(3.6f)}, 0.5f, 0.6f,
         3.0f, 3.6f},
        {"single point", {polar(2.0f)}, 0.5f, 0, 2.0f, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FloatCartesianCircle circle(0, 0, 1);
        float start = -1.0f;
        float end = -1.0f;
        EXPECT_NEAR(c.arc, circle.computeLargestArc(c.points, c.maxGap, start, end), 1e-5);
        EXPECT_NEAR(c.start, start, 1e-5);
        EXPECT_NEAR(c.end, end, 1e-5);
    }
}

TEST(FloatCartesianCircle, PrintSummary)
{
    // The capture has to exist before the print it is meant to catch.
    ConsoleCapture capture;
    FloatCartesianCircle(1.5f, -2, 3).printSummary();
    EXPECT_EQ("CIRCLE: x=1.500000, y=-2.000000, r=3.000000\n", capture.text());
}

TEST(CircleFit, Fits)
{
    // Noisy points round (30, -10), radius 12; expected from the algebraic
    // (Kasa) fit by least squares, solved independently.
    const Points noisy = {{42.3f, -10.0f},       {39.025f, -2.398f}, {30.856f, 2.07f},
                          {23.173f, -0.621f},    {17.873f, -8.271f}, {21.289f, -18.253f},
                          {28.671f, -21.775f},   {38.646f, -18.608f}};
    struct Case {
        const char* name;
        Points points;
        FloatCartesianCircle expected;
        float tolerance;
    };
    // Three points have one exact circle, hence the tightest tolerance. The noisy points are not
    // expected to give back (30, -10) and 12 exactly, since the best fit follows the noise.
    const Case cases[] = {
        {"three points", {{0, 0}, {2, 0}, {1, 1}}, {1, 0, 1}, 1e-6f},
        {"four exact points", {{15, 20}, {5, 20}, {10, 25}, {10, 15}}, {10, 20, 5}, 1e-4f},
        {"noisy points", noisy, {30.074961f, -10.074992f, 12.015479f}, 1e-4f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatCartesianCircle circle;
        ASSERT_TRUE(fitCircleToPoints(c.points, circle));
        expectCircle(c.expected, circle, c.tolerance);

        // Equal weights don't move the least-squares minimum, so the weighted fit must agree with
        // the plain one.
        std::vector<float> unitWeights(c.points.size(), 1.0f);
        FloatCartesianCircle weighted;
        ASSERT_TRUE(fitCircleToWeightedPoints(c.points, unitWeights, weighted));
        expectCircle(c.expected, weighted, c.tolerance);
    }
}

TEST(CircleFit, FailuresLeaveTheCircleUntouched)
{
    struct Case {
        const char* name;
        Points points;
        bool weighted;
        std::vector<float> weights;
    };
    // The weights matter only in rows marked weighted. Four points with two weights must be
    // refused, as must weights that sum to zero.
    const Case cases[] = {
        {"two points", {{0, 0}, {1, 1}}, false, {}},
        {"three collinear points", {{0, 0}, {1, 1}, {3, 3}}, false, {}},
        {"three points on one row", {{0, 4}, {1, 4}, {3, 4}}, false, {}},
        {"two equal of three", {{1, 5}, {1, 5}, {3, 2}}, false, {}},
        {"four collinear points", {{0, 0}, {1, 2}, {2, 4}, {3, 6}}, false, {}},
        {"coincident points", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, false, {}},
        {"weighted collinear three", {{0, 0}, {1, 1}, {3, 3}}, true, {1, 1, 1}},
        {"weights summing to zero", {{15, 20}, {5, 20}, {10, 25}, {10, 15}}, true, {0, 0, 0, 0}},
        {"fewer weights than points", {{15, 20}, {5, 20}, {10, 25}, {10, 15}}, true, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A recognisable circle goes in, and the zero tolerance below proves that a failed fit
        // wrote nothing to it.
        FloatCartesianCircle circle(7, 8, 9);
        const bool fitted = c.weighted ? fitCircleToWeightedPoints(c.points, c.weights, circle)
                                       : fitCircleToPoints(c.points, circle);
        EXPECT_FALSE(fitted);
        expectCircle(FloatCartesianCircle(7, 8, 9), circle, 0.0f);
    }
}

TEST(CircleFit, WeightedPoints)
{
    // A zero weight removes the outlier; three points ignore their weights.
    const Points points = {{15, 20}, {5, 20}, {10, 25}, {10, 15}, {40, 40}};
    FloatCartesianCircle circle;
    // The point (40, 40) lies about 36 from the centre of a circle of radius 5, so even a small
    // share of it would pull the fit away.
    ASSERT_TRUE(fitCircleToWeightedPoints(points, {1, 1, 1, 1, 0}, circle));
    expectCircle(FloatCartesianCircle(10, 20, 5), circle, 1e-4f);

    // All-zero weights fail with four points but succeed here, because three points fix the circle
    // without any weighting.
    ASSERT_TRUE(fitCircleToWeightedPoints({{0, 0}, {2, 0}, {1, 1}}, {0, 0, 0}, circle));
    expectCircle(FloatCartesianCircle(1, 0, 1), circle, 1e-6f);
}

// Twelve points on the circle (50, 40) radius 20 and three outliers.
Points circleWithOutliers()
{
    Points points;
    for (int i = 0; i < 12; ++i)
        points.push_back(FloatCartesianPoint(50, 40) + polar(0.5f * static_cast<float>(i), 20));
    // These three lie 70, about 106 and 100 from the centre, far outside the radius of 20.
    points.emplace_back(120.0f, 40.0f);
    points.emplace_back(-30.0f, -30.0f);
    points.emplace_back(50.0f, 140.0f);
    return points;
}

TEST(CircleFit, RansacIgnoresOutliers)
{
    FloatCartesianCircle first;
    // Of the 455 possible triples of these 15 points, 220 contain no outlier, so 40 trials leave
    // ample room to meet a good one.
    ASSERT_TRUE(fitCircleToPointsRANSAC(circleWithOutliers(), 40, first));
    expectCircle(FloatCartesianCircle(50, 40, 20), first, 1e-3f);

    // A second run on the same input must give the same circle with no tolerance, so the random
    // choice must not make results vary between calls.
    FloatCartesianCircle again;
    ASSERT_TRUE(fitCircleToPointsRANSAC(circleWithOutliers(), 40, again));
    EXPECT_EQ(first.myCenter, again.myCenter);
    EXPECT_EQ(first.myRadius, again.myRadius);
}

TEST(CircleFit, RansacFailures)
{
    struct Case {
        const char* name;
        Points points;
        int trials;
    };
    // The first case has good points but no trial to use them in; the second has too few points
    // for a circle.
    const Case cases[] = {
        {"no trials", circleWithOutliers(), 0},
        {"two points", {{0, 0}, {5, 5}}, 10},
        // Every triple is degenerate; a zero-radius circle at the origin
        // must not collect the points near it as inliers.
        {"collinear with duplicates", {{1, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}, 20},
        {"all on one row", {{0, 7}, {3, 7}, {9, 7}, {12, 7}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatCartesianCircle circle(7, 8, 9);
        EXPECT_FALSE(fitCircleToPointsRANSAC(c.points, c.trials, circle));
        expectCircle(FloatCartesianCircle(7, 8, 9), circle, 0.0f);
    }
}

TEST(FloatCartesianEllipse, ConstructionAndDependents)
{
    struct Case {
        const char* name;
        FloatCartesianEllipse ellipse;
        float a, b, theta, c;
        FloatCartesianPoint focus1, focus2;
    };
    // The focal distance is sqrt(a * a - b * b), here sqrt(25 - 9) = 4, and the foci lie that far
    // from the centre along the a axis. Turned by pi / 2 round (1, 2), they land on (1, 6) and (1,
    // -2). A circle has distance 0, with both foci on its centre.
    const Case cases[] = {
        {"default", FloatCartesianEllipse(), 1, 1, 0, 0, {0, 0}, {0, 0}},
        {"from a circle", FloatCartesianEllipse(FloatCartesianCircle(3, 4, 2)), 2, 2, 0, 0, {3, 4},
         {3, 4}},
        {"level", FloatCartesianEllipse({0, 0}, 5, 3, 0), 5, 3, 0, 4, {4, 0}, {-4, 0}},
        {"upright", FloatCartesianEllipse({1, 2}, 5, 3, kPi / 2), 5, 3, kPi / 2, 4, {1, 6},
         {1, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FloatCartesianEllipse& e = c.ellipse;
        // Construction leaves the focal distance and foci uncomputed. calculateDependents fills
        // them in even on a const ellipse, so check the flag or call it before reading them.
        EXPECT_FALSE(e.myDependentsValid);
        EXPECT_EQ(c.a, e.myA);
        EXPECT_EQ(c.b, e.myB);
        EXPECT_FLOAT_EQ(c.theta, e.myTheta);
        e.calculateDependents();
        EXPECT_TRUE(e.myDependentsValid);
        EXPECT_FLOAT_EQ(c.c, e.myC);
        EXPECT_NEAR(c.focus1.x, e.myFocus1.x, 1e-5);
        EXPECT_NEAR(c.focus1.y, e.myFocus1.y, 1e-5);
        EXPECT_NEAR(c.focus2.x, e.myFocus2.x, 1e-5);
        EXPECT_NEAR(c.focus2.y, e.myFocus2.y, 1e-5);
    }
    // b > a has no real focal distance.
    const FloatCartesianEllipse tall({0, 0}, 3, 5, 0);
    // 9 - 25 is negative, so the root is NaN. The axes are not swapped, so a must be the longer
    // one.
    tall.calculateDependents();
    EXPECT_TRUE(std::isnan(tall.myC));
}

TEST(FloatCartesianEllipse, Equality)
{
    // Each unequal ellipse differs in just one value: centre y, angle or b.
    const FloatCartesianEllipse e({1, 2}, 5, 3, 0.5);
    EXPECT_TRUE(e == FloatCartesianEllipse({1, 2}, 5, 3, 0.5));
    EXPECT_FALSE(e == FloatCartesianEllipse({1, 2.5f}, 5, 3, 0.5));
    EXPECT_FALSE(e == FloatCartesianEllipse({1, 2}, 5, 3, 0.25));
    EXPECT_FALSE(e == FloatCartesianEllipse({1, 2}, 5, 4, 0.5));
}

TEST(FloatCartesianEllipse, PrintSummaryFillsDependents)
{
    const FloatCartesianEllipse e({0, 0}, 5, 3, 0);
    ConsoleCapture capture;
    // Nothing has computed the dependents yet, so printing c=4.00 requires printSummary to do it,
    // and the results stay in the ellipse afterwards.
    e.printSummary();
    EXPECT_EQ("ELLIPSE: xc=0.00, yc=0.00, a=5.00 b=3.00, c=4.00, theta=0.0000\n", capture.text());
    EXPECT_TRUE(e.myDependentsValid);
    EXPECT_FLOAT_EQ(4.0f, e.myFocus1.x);
    EXPECT_FLOAT_EQ(-4.0f, e.myFocus2.x);
}

}  // namespace
}  // namespace lmsx
