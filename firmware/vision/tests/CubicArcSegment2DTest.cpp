/*
 * Checks the cubic polynomial and the curve segment built on it, which joins two points with a
 * given direction at each end and is addressed by arc length. The polynomial tests pin down values
 * and slopes, and the segment tests pin down positions, headings and the table that turns an arc
 * length into an x in the segment's own turned frame. Some tests read that table directly through
 * myXSamples and myArcLengths.
 */
#include "vision/Math/CubicArcSegment2D.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vision/Math/CubicPolynomial.h"
#include "PointTestSupport.h"
#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::expectPoint;

using test::kPi;
using test::kHalfPi;

TEST(CubicPolynomial, PassesThroughBothEndsWithTheGivenSlopes)
{
    struct Case {
        FloatCartesianPoint end;
        float slopeAtEnd;
        float slopeAtOrigin;
    };
    const Case cases[] = {
        {{10, 0}, 0.0f, 0.0f},
        {{10, 5}, -0.5f, 0.5f},
        {{-20, 3}, 1.0f, -2.0f},
        {{4, -8}, 0.25f, 3.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.end.x);
        const CubicPolynomial p(c.end, c.slopeAtEnd, c.slopeAtOrigin);
        EXPECT_EQ(0.0f, p.evaluate(0.0f));
        EXPECT_NEAR(c.end.y, p.evaluate(c.end.x), 1e-4f);
        EXPECT_NEAR(c.slopeAtOrigin, p.slope(0.0f), 1e-5f);
        EXPECT_NEAR(c.slopeAtEnd, p.slope(c.end.x), 1e-4f);
        // The curve starts at the origin, so the constant term has to be exactly zero and not just
        // close to it.
        EXPECT_EQ(0.0f, p.d);
    }
}

TEST(CubicPolynomial, EvaluatesInHornerForm)
{
    const CubicPolynomial p(1.0f, -2.0f, 3.0f, 4.0f);
    // At x = 2 this is 8 - 8 + 6 + 4 = 10, and the slope below is 12 - 8 + 3 = 7. Small whole
    // numbers are exact in float, so plain equality holds.
    EXPECT_EQ(1.0f * 8 - 2.0f * 4 + 3.0f * 2 + 4.0f, p.evaluate(2.0f));
    EXPECT_EQ(3.0f * 4 - 4.0f * 2 + 3.0f, p.slope(2.0f));
}

TEST(CubicArcSegment2D, StraightSegments)
{
    struct Case {
        const char* name;
        FloatCartesianPoint start;
        FloatCartesianPoint end;
        float angle;
        float gradient;  // direction of travel reported along the whole segment
    };
    const Case cases[] = {
        {"along +x", {0, 0}, {100, 0}, 0.0f, 0.0f},
        {"down", {0, 0}, {0, 100}, kHalfPi, kHalfPi},
        // The frame is turned by -pi, so the end lies ahead: pi, unreduced.
        {"back, pointing back", {100, 0}, {0, 0}, kPi, kPi},
        // The frame is not turned, the end lies behind the start: -pi.
        {"back, pointing ahead", {100, 0}, {0, 0}, 0.0f, -kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CubicArcSegment2D arc(c.start, c.end, c.angle, c.angle);
        EXPECT_NEAR(100.0f, arc.getArcLength(), 1e-3f);
        const FloatCartesianPoint direction = (c.end - c.start) / 100.0f;
        for (float s : {0.0f, 25.0f, 50.0f, 99.0f}) {
            expectPoint(c.start + direction * s, arc.evaluateAt(s), 1e-3f);
            EXPECT_NEAR(c.gradient, arc.getGradientAngleAt(s), 1e-5f);
        }
    }
}

TEST(CubicArcSegment2D, TableRunsTowardsMinusXWhenTheEndLiesBehind)
{
    const CubicArcSegment2D arc({100, 0}, {0, 0}, 0.0f, 0.0f);
    EXPECT_EQ(0.0f, arc.myXSamples[0]);
    EXPECT_NEAR(-100.0f, arc.myXSamples[64], 1e-3f);
    EXPECT_EQ(0.0f, arc.myArcLengths[0]);
    // Although x falls from 0 to -100, the arc lengths must rise strictly, because a length is
    // looked up among them.
    for (int i = 1; i < CubicArcSegment2D::SAMPLE_COUNT; ++i)
        EXPECT_GT(arc.myArcLengths[i], arc.myArcLengths[i - 1]);
}

TEST(CubicArcSegment2D, QuarterTurnJoint)
{
    // Seen along the chord of 14.14, the slopes at the ends are -1 and 1, which makes a parabola.
    // Its length is 14.14 / 2 * (1.4142 + 0.8814) = 16.23, and its middle lies 3.54 off the
    // chord's midpoint (5, 5), at (7.5, 2.5).
    const CubicArcSegment2D arc({0, 0}, {10, 10}, 0.0f, kHalfPi);
    const float length = arc.getArcLength();
    EXPECT_NEAR(16.23f, length, 0.01f);
    expectPoint({7.5f, 2.5f}, arc.evaluateAt(length / 2), 0.05f);
    expectPoint({0, 0}, arc.evaluateAt(0.0f), 1e-4f);
    expectPoint({10, 10}, arc.evaluateAt(length), 1e-3f);
    EXPECT_NEAR(0.0f, arc.getGradientAngleAt(0.0f), 1e-4f);
    EXPECT_NEAR(kHalfPi, arc.getGradientAngleAt(length), 1e-3f);
    // Halfway the curve heads diagonally.
    EXPECT_NEAR(kPi / 4, arc.getGradientAngleAt(length / 2), 0.01f);
    EXPECT_NEAR(1.0f, arc.evaluateDerivativeAt(length / 2), 0.02f);
}

TEST(CubicArcSegment2D, TableEntriesAreReturnedExactly)
{
    // A length that is itself a table entry must give back the stored x bit for bit, with no
    // rounding from interpolation.
    const CubicArcSegment2D arc({0, 0}, {10, 10}, 0.0f, kHalfPi);
    for (int i : {1, 16, 32, 63})
        EXPECT_EQ(arc.myXSamples[i], arc.getRotatedX(arc.myArcLengths[i])) << i;
}

TEST(CubicArcSegment2D, ExtrapolatesBeyondTheEnds)
{
    const CubicArcSegment2D arc({0, 0}, {100, 0}, 0.0f, 0.0f);
    // Lengths below 0 or past the end are not clamped: the segment carries on by 10 on either
    // side.
    expectPoint({-10, 0}, arc.evaluateAt(-10.0f), 1e-3f);
    expectPoint({110, 0}, arc.evaluateAt(110.0f), 1e-3f);
}

TEST(CubicArcSegment2D, CoincidentEndsGiveNaN)
{
    // Coincident ends leave no chord to measure against. Construction goes through and the results
    // are NaN, so a caller has to test for that.
    const CubicArcSegment2D arc({5, 5}, {5, 5}, 0.0f, 0.0f);
    EXPECT_TRUE(std::isnan(arc.evaluateAt(0.0f).y));
    EXPECT_TRUE(std::isnan(arc.getArcLength()));
    EXPECT_TRUE(std::isnan(arc.getGradientAngleAt(0.0f)));
}

}  // namespace
}  // namespace lmsx
