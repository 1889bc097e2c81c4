/*
 * Checks the arc class and the routines that cut a fitted circle down to the arc its points cover.
 * The first tests fix how angles are reduced on the way into an arc and what is derived from them.
 * The trimming tests then go from the two break point searches, through handleArcEnds, which edits
 * the points and the arc in place, to trimCircleToArc and trimCircleToArcVersionOne, which start
 * from a circle and fill in a result arc. Nearly all of them place points by angle and distance
 * around one shared circle at the origin, so a point's radius minus 50 is its error in pixels.
 */
#include "vision/Math/CircularArc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "vxworks/console.h"
#include "GeometryTestConstants.h"

namespace lmsx::circular_arc_test {
namespace {

using test::kInf;
using test::kPi;
// The nearest float to two pi. The whole circle test compares an extent with it by EXPECT_EQ, so
// the last digit matters.
constexpr float kTwoPi = 6.2831855f;

using Points = std::vector<FloatCartesianPoint>;

float radians(float degrees) { return degrees * kPi / 180.0f; }

// A point at the given angle (degrees) and distance from the origin.
FloatCartesianPoint polar(float degrees, float radius)
{
    // Sine and cosine are taken in double and narrowed once at the end, which keeps points meant
    // to be on the circle within float rounding of it. Angles past 360 are allowed: 390 lands
    // where 30 does.
    const double a = radians(degrees);
    return FloatCartesianPoint(static_cast<float>(radius * std::cos(a)),
                               static_cast<float>(radius * std::sin(a)));
}

const FloatCartesianCircle kCircle50(FloatCartesianPoint(0, 0), 50.0f);

TEST(CircularArc, SettersReduceBySteps)
{
    struct Case {
        float given;
        float start;   // stored by setStartAngleRads
        float extent;  // stored by setArcAngleRads
    };
    // The two setters differ at the limits. A start angle is brought into -pi up to but not
    // including pi, so pi becomes -pi. An extent keeps its sign and may reach a full turn either
    // way, so pi and two pi stay. Beyond that both step by two pi: 13 becomes 13 - 12.566 = 0.434.
    const Case cases[] = {
        {kPi, -kPi, kPi},
        {-kPi, -kPi, -kPi},
        {kTwoPi, 0.0f, kTwoPi},  // the full turn stays a full extent
        {-kTwoPi, 0.0f, -kTwoPi},
        {7.0f, 7.0f - kTwoPi, 7.0f - kTwoPi},
        {-7.0f, -7.0f + kTwoPi, -7.0f + kTwoPi},
        {13.0f, 13.0f - 2 * kTwoPi, 13.0f - 2 * kTwoPi},
        {1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        CircularArc arc;
        arc.setStartAngleRads(c.given);
        arc.setArcAngleRads(c.given);
        EXPECT_NEAR(c.start, arc.myStartAngleRads, 2e-6f);
        EXPECT_NEAR(c.extent, arc.myArcAngleRads, 2e-6f);
    }
    // Values no stepping can reduce come back as they are.
    CircularArc arc;
    arc.setStartAngleRads(kInf);
    arc.setArcAngleRads(-kInf);
    EXPECT_EQ(kInf, arc.myStartAngleRads);
    EXPECT_EQ(-kInf, arc.myArcAngleRads);
    // Near 1e20 neighbouring floats are far more than two pi apart, so subtracting one turn
    // changes nothing. Only the bound is checked, as no meaningful angle is left in such a value.
    arc.setArcAngleRads(1e20f);
    EXPECT_LE(std::fabs(arc.myArcAngleRads), kTwoPi);
}

TEST(CircularArc, ConstructorsGoThroughTheSetters)
{
    const FloatCartesianCircle circle({1, 2}, 3.0f);
    struct Case {
        const char* name;
        CircularArc arc;
        float radius, start, extent;
    };
    // Angles out of range show that constructors reduce too: a start of pi is stored as -pi and an
    // extent of -7 as about -0.717. Constructors given no angles leave an arc of zero extent.
    const Case cases[] = {
        {"default", CircularArc(), 1.0f, 0.0f, 0.0f},
        {"centre and radius", CircularArc({1, 2}, 3.0f), 3.0f, 0.0f, 0.0f},
        {"circle", CircularArc(circle), 3.0f, 0.0f, 0.0f},
        {"centre, radius, angles", CircularArc({1, 2}, 3.0f, kPi, -7.0f), 3.0f, -kPi,
         -7.0f + kTwoPi},
        {"circle and angles", CircularArc(circle, 7.0f, 1.0f), 3.0f, 7.0f - kTwoPi, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.radius, c.arc.myRadius);
        EXPECT_NEAR(c.start, c.arc.getStartAngleRads(), 2e-6f);
        EXPECT_NEAR(c.extent, c.arc.getArcAngleRads(), 2e-6f);
    }
}

TEST(CircularArc, EndAngleLengthAndEndPoints)
{
    // 3 + 1 = 4 lies past pi, so the end angle comes back one turn lower, at about -2.283.
    const CircularArc wrapping({0, 0}, 1.0f, 3.0f, 1.0f);
    EXPECT_NEAR(4.0f - kTwoPi, wrapping.getEndAngleRads(), 1e-6f);

    // The length carries the sign of the extent: 10 * -pi/2 = -15.708.
    const CircularArc backwards({0, 0}, 10.0f, 0.0f, -kPi / 2);
    EXPECT_NEAR(-15.708f, backwards.getArcLength(), 1e-3f);

    const CircularArc quarter({10, 20}, 5.0f, 0.0f, kPi / 2);
    EXPECT_NEAR(15.0f, quarter.getStartPoint().x, 1e-5f);
    EXPECT_NEAR(20.0f, quarter.getStartPoint().y, 1e-5f);
    EXPECT_NEAR(10.0f, quarter.getEndPoint().x, 1e-5f);
    EXPECT_NEAR(25.0f, quarter.getEndPoint().y, 1e-5f);
}

TEST(ArcTrimming, ErrorBreakPointSearchesTheFirstThird)
{
    CircularArc arc(kCircle50);
    struct Case {
        const char* name;
        Points points;
        int expected;
    };
    // The result is the index of the first point close enough to the circle. With nine points the
    // first third is indices 0 to 2, and index 2, 1.9 px off, counts as on while 5 px does not.
    // With six points only 0 and 1 are searched, so the good point at 3 is not found and 0 means
    // no cut.
    const Case cases[] = {
        {"two off, then on",
         {polar(0, 55), polar(5, 45), polar(10, 51.9f), polar(15, 50), polar(20, 50),
          polar(25, 50), polar(30, 50), polar(35, 50), polar(40, 50)},
         2},
        {"on only after the first third",
         {polar(0, 55), polar(5, 55), polar(10, 55), polar(15, 50), polar(20, 50), polar(25, 50)},
         0},
        {"fewer than three points", {polar(0, 55), polar(5, 50)}, 0},
    };
    for (Case c : cases)
        EXPECT_EQ(c.expected, findErrorBreakPoint(c.points, arc)) << c.name;
}

// 30 points around the 50 px circle: a straight lead-in of six points along
// the tangent at 60 degrees (8 px apart), then the circle from 60 to 129
// degrees in steps of 3.
Points tangentLeadIn()
{
    const FloatCartesianPoint touch = polar(60, 50);
    const float tx = -std::sin(radians(60));
    const float ty = std::cos(radians(60));
    Points points;
    for (int j = 0; j < 6; ++j) {
        // Runs from 48 px down to 8 px before the touching point. The first point is about 19.3 px
        // off the circle, but the last only 0.64 px, so distance from the circle hardly tells it
        // from a point on the arc.
        const float back = 8.0f * static_cast<float>(6 - j);
        points.push_back({touch.x - back * tx, touch.y - back * ty});
    }
    for (int k = 0; k < 24; ++k)
        points.push_back(polar(60.0f + 3.0f * static_cast<float>(k), 50));
    return points;
}

TEST(ArcTrimming, TangentBreakPointCutsAStraightLeadIn)
{
    CircularArc arc(kCircle50);
    Points points = tangentLeadIn();
    EXPECT_EQ(6, findTangentBreakPoint(points, arc));

    // A lead-in that gains less than 2 px per cut point is kept: the first
    // point 2.5 px off, the rest on the circle.
    Points slight;
    // The first point is 2.5 px off the circle but also about 1.7 px off the tangent at the second
    // (52.5 * cos 10 - 50), so taking it as part of a straight line gains only about 0.8 px.
    for (int k = 0; k < 12; ++k)
        slight.push_back(polar(10.0f * static_cast<float>(k), k == 0 ? 52.5f : 50.0f));
    EXPECT_EQ(0, findTangentBreakPoint(slight, arc));

    // A first point on the tangent at the second, 2.25 px off the circle:
    // cutting it gains 2.25 px, enough.
    const FloatCartesianPoint second = polar(10, 50);
    // Pythagoras: a step of about 15.17 px along the tangent from a point at radius 50 ends at
    // radius 52.25.
    const float along = std::sqrt(52.25f * 52.25f - 50.0f * 50.0f);
    Points justEnough = {{second.x + along * std::sin(radians(10)), second.y - along * std::cos(radians(10))}};
    for (int k = 1; k < 12; ++k)
        justEnough.push_back(polar(10.0f * static_cast<float>(k), 50.0f));
    EXPECT_EQ(1, findTangentBreakPoint(justEnough, arc));
}

TEST(ArcTrimming, HandleArcEndsMovesTheStartPastTheLeadIn)
{
    CircularArc arc(kCircle50, 0.0f, kPi);
    Points points = tangentLeadIn();
    // Copied before the call, because handleArcEnds removes the lead-in from points itself.
    const Points expected(points.begin() + 6, points.end());
    handleArcEnds(points, arc);
    EXPECT_EQ(expected, points);
    // The angles now come from the remaining points, 60 to 129 degrees, and no longer from the
    // half circle the arc was built with.
    EXPECT_NEAR(radians(60), arc.getStartAngleRads(), 1e-5f);
    EXPECT_NEAR(radians(69), arc.getArcAngleRads(), 1e-5f);
}

TEST(ArcTrimming, HandleArcEndsDropsOffCirclePointsAtBothEnds)
{
    // Given out of order; sorted around the circle from the arc's start.
    Points points = {polar(40, 50), polar(10, 55), polar(90, 55), polar(30, 50), polar(20, 55),
                     polar(80, 45), polar(60, 50), polar(50, 50), polar(70, 50)};
    CircularArc arc(kCircle50, 0.0f, kPi);
    handleArcEnds(points, arc);
    const Points expected = {polar(30, 50), polar(40, 50), polar(50, 50), polar(60, 50),
                             polar(70, 50)};
    EXPECT_EQ(expected, points);
    EXPECT_NEAR(radians(30), arc.getStartAngleRads(), 1e-5f);
    EXPECT_NEAR(radians(40), arc.getArcAngleRads(), 1e-5f);
}

TEST(ArcTrimming, HandleArcEndsLeavesSixPointsAlone)
{
    // Two points at each end are 5 px off and would be cut from a longer list. With six, neither
    // the points nor the arc's angles are touched.
    Points points = {polar(10, 55), polar(20, 55), polar(30, 50),
                     polar(40, 50), polar(50, 55), polar(60, 55)};
    const Points before = points;
    CircularArc arc(kCircle50, 1.0f, 2.0f);
    handleArcEnds(points, arc);
    EXPECT_EQ(before, points);
    EXPECT_EQ(1.0f, arc.getStartAngleRads());
    EXPECT_EQ(2.0f, arc.getArcAngleRads());
}

TEST(ArcTrimming, HandleArcEndsGivesANonNegativeExtentAcrossAngleZero)
{
    Points points;
    for (float degrees : {-30.0f, -20.0f, -10.0f, 0.0f, 10.0f, 20.0f, 30.0f})
        points.push_back(polar(degrees, 50));
    // Sorting from the arc's start at -40 degrees puts -30 first and 30 last. Nothing is cut, yet
    // the arc still shrinks from 80 degrees to the 60 its points span.
    CircularArc arc(kCircle50, radians(-40), radians(80));
    handleArcEnds(points, arc);
    EXPECT_EQ(7u, points.size());
    EXPECT_NEAR(radians(-30), arc.getStartAngleRads(), 1e-5f);
    EXPECT_NEAR(radians(60), arc.getArcAngleRads(), 1e-5f);
}

TEST(ArcTrimming, TrimCircleToArcWrapsThroughAngleZero)
{
    // The longest run goes from 340 through 0 to 30 degrees, its first two
    // points 5 px off the circle; a shorter run lies at 150 to 160 degrees.
    Points points = {polar(150, 50), polar(155, 50), polar(160, 50)};
    for (float degrees : {340.0f, 345.0f})
        points.push_back(polar(degrees, 55));
    for (float degrees = 350.0f; degrees <= 390.0f; degrees += 5.0f)
        points.push_back(polar(degrees, 50));

    CircularArc result;
    // The 8 degree limit is above the 5 degree spacing, so only the wide gaps on either side of
    // the shorter run split the points. The long run then loses its first two points and starts at
    // 350 degrees, stored as -10, with an extent of 40.
    ASSERT_TRUE(trimCircleToArc(kCircle50, radians(8), points, result));
    EXPECT_EQ(kCircle50.myRadius, result.myRadius);
    EXPECT_NEAR(radians(-10), result.getStartAngleRads(), 1e-5f);
    EXPECT_NEAR(radians(40), result.getArcAngleRads(), 1e-5f);
}

TEST(ArcTrimming, TrimCircleToArcOfAWholeCircleKeepsItsEnds)
{
    Points points;
    for (int k = 0; k < 36; ++k)
        points.push_back(polar(10.0f * static_cast<float>(k), k == 0 ? 60.0f : 50.0f));
    CircularArc result;
    // Steps of 10 degrees stay under the 15 degree limit all the way round, so there is no gap and
    // no end to trim. The first point stays in although it is 10 px off, and the extent is exactly
    // one turn.
    ASSERT_TRUE(trimCircleToArc(kCircle50, radians(15), points, result));
    EXPECT_EQ(0.0f, result.getStartAngleRads());
    EXPECT_EQ(kTwoPi, result.getArcAngleRads());
}

TEST(ArcTrimming, TrimCircleToArcEdges)
{
    // Its values differ from those a successful call would write, so a failed call that touched
    // the result would show.
    const CircularArc sentinel({1, 1}, 2.0f, 0.5f, 0.25f);
    for (float radius : {kInf, std::numeric_limits<float>::quiet_NaN()}) {
        CircularArc result = sentinel;
        EXPECT_FALSE(trimCircleToArc(FloatCartesianCircle({0, 0}, radius), 0.1f,
                                     {polar(0, 50), polar(5, 50)}, result));
        EXPECT_EQ(sentinel.myCenter, result.myCenter);
        EXPECT_EQ(sentinel.myRadius, result.myRadius);
        EXPECT_EQ(sentinel.myStartAngleRads, result.myStartAngleRads);
        EXPECT_EQ(sentinel.myArcAngleRads, result.myArcAngleRads);
    }

    CircularArc result = sentinel;
    // No points is not a failure: the result takes the circle and a zero extent, replacing the
    // sentinel's angles.
    EXPECT_TRUE(trimCircleToArc(kCircle50, 0.1f, {}, result));
    EXPECT_EQ(0.0f, result.getStartAngleRads());
    EXPECT_EQ(0.0f, result.getArcAngleRads());
    EXPECT_EQ(50.0f, result.myRadius);
}

TEST(ArcTrimming, VersionOneRefitsAndTracesEachStage)
{
    Points points;
    for (int k = 0; k <= 12; ++k)
        points.push_back(polar(7.5f * static_cast<float>(k), 50));
    CircularArc result;
    // Has to exist before the call so that the trace printed during it is caught.
    ConsoleCapture capture;
    // The circle passed in is 1 px too small. The result has radius 50, so it comes from a new fit
    // to the points and not from the given circle.
    ASSERT_TRUE(trimCircleToArcVersionOne(FloatCartesianCircle({0, 0}, 49.0f), radians(10),
                                          points, result));
    EXPECT_NEAR(50.0f, result.myRadius, 1e-3f);
    EXPECT_NEAR(0.0f, result.myCenter.x, 1e-3f);
    EXPECT_NEAR(0.0f, result.getStartAngleRads(), 1e-5f);
    EXPECT_NEAR(kPi / 2, result.getArcAngleRads(), 1e-5f);
    const std::string text = capture.text();
    // Each piece is searched for from the start of the text, so this checks that the stages are
    // printed, not their order. The first piece stops before the arc end value, leaving its digits
    // unchecked.
    for (const char* stage : {"trimCircleToArc(A): 13 points\nCIRCLE: x=0.000000, y=0.000000, "
                              "r=49.000000\narc start=0.000000, arc end=",
                              "trimCircleToArc(B): 13 points\n", "trimCircleToArc(C): 13 points\n",
                              "trimCircleToArc(D): 13 points\n", "12, 1.000000CARTESIAN POINT: ",
                              "trimCircleToArc(E): 13 points\n"})
        EXPECT_NE(std::string::npos, text.find(stage)) << stage << "\nin\n" << text;

    // Two points in the run: the weighted fit has too few to work with.
    EXPECT_FALSE(trimCircleToArcVersionOne(kCircle50, radians(10), {polar(0, 50), polar(5, 50)},
                                           result));
}

}  // namespace
}  // namespace lmsx::circular_arc_test
