/*
 * Checks angle reduction to [-pi, pi), angular difference, quadrants and integer vector-to-polar
 * conversion. The conversion comes in three scales: cordic gives magnitude and radians times 2048,
 * iCordic whole units and 256 steps per turn, and fCordic floats in plain units. Exact integer
 * results pin the fixed-point rounding, while comparisons with atan2 and hypot bound the overall
 * error.
 */
#include "vision/Math/Trigonometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "GeometryTestConstants.h"

namespace lmsx {
namespace {

using test::kPi;
constexpr float TWO_PI = 6.2831855f;

TEST(Trigonometry, ReduceAngleIntoHalfOpenTurn)
{
    struct Case {
        float in;
        float out;
    };
    // The upper end is excluded, so pi becomes -pi. Turns are taken off one at a time in the
    // expected values because the comparison is exact and each float subtraction may round: 20
    // needs three and ends near 1.15.
    const Case cases[] = {
        {kPi, -kPi},
        {-kPi, -kPi},
        {7.0f, 7.0f - TWO_PI},
        {0.0f, 0.0f},
        {-4.0f, -4.0f + TWO_PI},
        {20.0f, 20.0f - TWO_PI - TWO_PI - TWO_PI},
    };
    for (const Case& c : cases)
        EXPECT_EQ(reduceAngle(c.in), c.out) << c.in;
}

TEST(Trigonometry, ReduceAngleLeavesNonFiniteAlone)
{
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(reduceAngle(inf), inf);
    EXPECT_EQ(reduceAngle(-inf), -inf);
    EXPECT_TRUE(std::isnan(reduceAngle(std::nanf(""))));
}

TEST(Trigonometry, ReduceAngleOfHugeAngleEnds)
{
    // Far beyond the float spacing of 2*pi a stepwise reduction never ends.
    for (float a : {1e9f, -3e20f, 1e38f}) {
        const float r = reduceAngle(a);
        // Only the range is checked. Near 1e9 neighbouring floats are 64 apart, many whole turns,
        // so the reduced direction carries no information.
        EXPECT_GE(r, -kPi) << a;
        EXPECT_LT(r, kPi) << a;
    }
}

TEST(Trigonometry, ReduceAngleReportsChange)
{
    float change = 0.0f;
    const float r = reduceAngle(7.0f, change);
    EXPECT_EQ(change, r - 7.0f);
    // The second call must overwrite the earlier change of about -6.28 with 0, not add to it.
    reduceAngle(1.0f, change);
    EXPECT_EQ(change, 0.0f);
}

TEST(Trigonometry, AngularDifference)
{
    struct Case {
        float a;
        float b;
        float expected;
    };
    // Opposite directions give +pi, where reduceAngle would give -pi. The fourth case crosses the
    // wrap: 3 and -3 are only 2 * pi - 6, about 0.28, apart.
    const Case cases[] = {
        {0.1f, TWO_PI - 0.1f, 0.2f},
        {1.0f, -1.0f, 2.0f},
        {0.0f, kPi, kPi},
        {-3.0f, 3.0f, TWO_PI - 6.0f},
        {0.5f, 0.5f + 4 * TWO_PI, 0.0f},
    };
    for (const Case& c : cases) {
        const float d = angularDifference(c.a, c.b);
        EXPECT_NEAR(d, c.expected, 2e-6f) << c.a << " " << c.b;
        EXPECT_LE(d, kPi);
    }
}

TEST(Trigonometry, AngularDifferenceOfInfiniteIsNaN)
{
    EXPECT_TRUE(std::isnan(angularDifference(0.0f, std::numeric_limits<float>::infinity())));
}

TEST(Trigonometry, Quadrant)
{
    struct Case {
        float angle;
        int quadrant;
    };
    // Each quadrant includes its starting angle: 0 belongs to 1, pi / 2 to 2, -pi to 3 and -pi / 2
    // to 4.
    const Case cases[] = {
        {-kPi / 2, 4}, {0.0f, 1}, {kPi / 2, 2}, {-kPi, 3}, {-2.0f, 3}, {-0.1f, 4}, {1.0f, 1}, {3.0f, 2},
        {kPi, 3},  // reduced to -pi first
        {TWO_PI + 0.5f, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getQuadrant(c.angle), c.quadrant) << c.angle;
}

TEST(Trigonometry, CordicFixedPoint)
{
    struct Case {
        int x;
        int y;
        int magnitude;
        int angle;
    };
    // Dividing by 2048 gives plain units: 2041982 is about 997 for a length of 1000, roughly 0.3
    // percent low, and -3213 is about -1.569, close to -pi / 2. A zero vector has magnitude 0 but
    // a nonzero angle, so check the magnitude before using the angle.
    const Case cases[] = {
        {0, 0, 0, 3559},  // every step counts as non-negative
        {-1, 0, 2043, 6430},
        {-1000, -1000, 2887798, -4824},
        {1000, 0, 2041982, 3},
        {0, -1000, 2041982, -3213},
    };
    for (const Case& c : cases) {
        int m = -1;
        int a = -1;
        cordic(c.x, c.y, m, a);
        EXPECT_EQ(m, c.magnitude) << c.x << "," << c.y;
        EXPECT_EQ(a, c.angle) << c.x << "," << c.y;
    }
}

TEST(Trigonometry, ICordicTurnsIntoByteAngles)
{
    struct Case {
        int x;
        int y;
        int magnitude;
        int angle;
    };
    // A quarter turn is 64 steps, and negative angles wrap upwards, so -64 becomes 192. The zero
    // vector keeps its leftover angle: 3559 / 2048 radians is 70.8 steps, rounded to 71.
    const Case cases[] = {
        {1000, 0, 997, 0},       {0, 1000, 997, 64},      {-1000, 0, 997, 128},
        {0, -1000, 997, 192},    {1000, 1000, 1410, 32},  {-1000, -1000, 1410, 160},
        {0, 0, 0, 71},
        {100, -1, 100, 0},  // a direction just below a full turn wraps to 0, not 256
        {2000, -1, 1994, 0},
    };
    for (const Case& c : cases) {
        int m = -1;
        int a = -1;
        iCordic(c.x, c.y, m, a);
        EXPECT_EQ(m, c.magnitude) << c.x << "," << c.y;
        EXPECT_EQ(a, c.angle) << c.x << "," << c.y;
    }
}

TEST(Trigonometry, ICordicAgreesWithAtan2AndHypot)
{
    // Expected values from math.atan2 (in 1/256 turns, 0..256) and math.hypot.
    struct Case {
        int x;
        int y;
        double hypot;
        double turns;
    };
    const Case cases[] = {
        {3, 4, 5.0, 37.781},         {-7, 24, 25.0, 75.563},        {500, -120, 514.198, 246.403},
        {-300, 1, 300.002, 127.864}, {1, -300, 300.002, 192.136},   {255, -1020, 1051.392, 201.981},
        {-2040, 2040, 2884.996, 96.0}, {12, -5, 13.0, 239.915},
    };
    for (const Case& c : cases) {
        int m = 0;
        int a = 0;
        iCordic(c.x, c.y, m, a);
        EXPECT_GE(a, 0);
        EXPECT_LE(a, 255);
        double diff = std::fabs(a - c.turns);
        // The difference is taken the short way round the circle, so 0 and 255.8 count as 0.2
        // apart.
        diff = std::fmin(diff, 256.0 - diff);
        EXPECT_LE(diff, 1.0) << c.x << "," << c.y;
        EXPECT_NEAR(m, c.hypot, 0.005 * c.hypot + 1.0) << c.x << "," << c.y;
    }
}

TEST(Trigonometry, ICordicAngleAlwaysFitsAByte)
{
    for (int y = -40; y <= 40; ++y) {
        // Small y with large x of either sign gives directions just beside the x axis, where
        // rounding could otherwise reach 256 or go negative.
        for (int x : {-300, -7, -1, 0, 1, 7, 300}) {
            int m = 0;
            int a = -1;
            iCordic(x, y, m, a);
            EXPECT_GE(a, 0) << x << "," << y;
            EXPECT_LE(a, 255) << x << "," << y;
        }
    }
}

TEST(Trigonometry, CordicBeyondDocumentedRangeDoesNotOverflow)
{
    int m = 0;
    int a = 0;
    // With the factor of 2048 each coordinate becomes 2^33, too large for 32 bits, so the
    // intermediate values need a wider type.
    iCordic(1 << 22, 1 << 22, m, a);
    EXPECT_EQ(a, 32);
    EXPECT_NEAR(m, 5931642.0, 0.005 * 5931642.0);
}

TEST(Trigonometry, FCordicScalesToPixelsAndRadians)
{
    float m = 0;
    float a = 0;
    fCordic(0, 1000, m, a);
    EXPECT_FLOAT_EQ(m, 2041981.0f / 2048.0f);
    EXPECT_FLOAT_EQ(a, 3213.0f / 2048.0f);
    // 3213 / 2048 is about 1.5689, some 0.00195 short of pi / 2 and so just inside the tolerance.
    EXPECT_NEAR(a, kPi / 2, 0.002f);
}

}  // namespace
}  // namespace lmsx
