/*
 * Checks the rounding, classification and sign helpers against tables of inputs and expected
 * outputs, compared without a tolerance. Two rounding rules are kept apart: round sends halves
 * toward zero, while roundf takes the floor of x plus one half, so 2.5 gives 2 in one and 3 in the
 * other. The inputs cluster where a rule could break: halves, the int32 limits, infinities and
 * NaN.
 */
#include "vision/Math/BasicMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lmsx {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(BasicMath, RoundSendsHalvesTowardZero)
{
    struct Case {
        double in;
        double out;
    };
    // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign of the zero returned for -0.5 is not
    // checked.
    const Case cases[] = {
        {0.5, 0.0},   {-0.5, 0.0},  {1.5, 1.0},    {-1.5, -1.0},   {2.5, 2.0},
        {-2.5, -2.0}, {2.6, 3.0},   {-2.6, -3.0},  {2.4, 2.0},     {-2.4, -2.0},
        {0.0, 0.0},   {7.0, 7.0},   {-7.0, -7.0},  {0.5000001, 1.0}, {2147483646.5, 2147483646.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(round(c.in), c.out) << c.in;
}

TEST(BasicMath, RoundOutsideInt32RangeKeepsTheRule)
{
    EXPECT_EQ(round(4294967296.5), 4294967296.0);
    EXPECT_EQ(round(-4294967296.75), -4294967297.0);
    EXPECT_EQ(round(1e300), 1e300);
    EXPECT_EQ(round(INF), INF);
    // A NaN is unequal even to itself, so EXPECT_EQ cannot be used here.
    EXPECT_TRUE(std::isnan(round(NaN)));
}

TEST(BasicMath, RoundAtTheEndsOfTheInt32Range)
{
    struct Case {
        double in;
        double out;
    };
    // 2147483647.7 must give 2147483648, one more than an int32_t can hold, so a result passed
    // through that type would fail here.
    const Case cases[] = {
        {2147483646.7, 2147483647.0},   {2147483647.0, 2147483647.0},   {2147483647.5, 2147483647.0},
        {2147483647.7, 2147483648.0},   {2147483648.0, 2147483648.0},   {-2147483647.7, -2147483648.0},
        {-2147483648.0, -2147483648.0}, {-2147483648.5, -2147483648.0}, {-2147483648.7, -2147483649.0},
        {-2147483649.0, -2147483649.0},
    };
    // std::fixed prints all the integer digits; the default six significant digits would show
    // these inputs alike.
    for (const Case& c : cases)
        EXPECT_EQ(round(c.in), c.out) << std::fixed << c.in;
}

TEST(BasicMath, RoundfIsFloorOfXPlusHalf)
{
    struct Case {
        float in;
        float out;
    };
    const Case cases[] = {
        {0.5f, 1.0f}, {-0.5f, 0.0f}, {-1.5f, -1.0f}, {2.5f, 3.0f}, {-2.5f, -2.0f},
        {2.49f, 2.0f}, {-2.51f, -3.0f}, {0.0f, 0.0f},
        // 0.49999997 + 0.5 rounds to 1.0 in single precision before the floor.
        {0.49999997f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(roundf(c.in), c.out) << c.in;
}

TEST(BasicMath, ClassifiesSpecialValues)
{
    struct Case {
        double in;
        // Carries the sign of the infinity: 1, -1, or 0 for anything else.
        int inf;
        bool nan;
        bool fin;
    };
    const Case cases[] = {
        {INF, 1, false, false},
        {-INF, -1, false, false},
        {NaN, 0, true, false},
        {0.0, 0, false, true},
        {-1e308, 0, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isinf(c.in), c.inf) << c.in;
        EXPECT_EQ(isnan(c.in), c.nan) << c.in;
        EXPECT_EQ(finite(c.in), c.fin) << c.in;
    }
}

TEST(BasicMath, SignOfDoubleAndFloat)
{
    struct Case {
        double in;
        int out;
    };
    // Both zeros and NaN have sign 0. -1e-30 is still nonzero as a float, so the cast below keeps
    // its sign.
    const Case cases[] = {{-3.0, -1}, {-1e-30, -1}, {0.0, 0}, {-0.0, 0}, {2.0, 1}, {INF, 1}, {-INF, -1}, {NaN, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(sign(c.in), c.out) << c.in;
        EXPECT_EQ(sign(static_cast<float>(c.in)), c.out) << c.in;
    }
}

}  // namespace
}  // namespace lmsx
