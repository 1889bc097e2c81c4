/*
 * Checks the two-dimensional float point: its default value, arithmetic, equality and printed
 * summary. The operands are exact in binary, so results are compared with plain equality and no
 * tolerance.
 */
#include "vision/Math/FloatCartesianPoint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "vxworks/console.h"

namespace lmsx {
namespace {

TEST(FloatCartesianPoint, DefaultIsOrigin)
{
    const FloatCartesianPoint p;
    EXPECT_EQ(p.getX(), 0.0f);
    EXPECT_EQ(p.getY(), 0.0f);
}

TEST(FloatCartesianPoint, ArithmeticIsComponentWise)
{
    const FloatCartesianPoint a(1.5f, -2.0f);
    const FloatCartesianPoint b(0.25f, 4.0f);
    EXPECT_EQ(a + b, FloatCartesianPoint(1.75f, 2.0f));
    EXPECT_EQ(a - b, FloatCartesianPoint(1.25f, -6.0f));
    EXPECT_EQ(a * 2.0f, FloatCartesianPoint(3.0f, -4.0f));
    EXPECT_EQ(a / 4.0f, FloatCartesianPoint(0.375f, -0.5f));
}

// Division does not guard against zero: 1 / 0 gives infinity and 0 / 0 not-a-number. The latter is
// unequal even to itself, so it has to be tested with isnan.
TEST(FloatCartesianPoint, DivisionByZeroGivesIeeeValues)
{
    const FloatCartesianPoint q = FloatCartesianPoint(1.0f, 0.0f) / 0.0f;
    EXPECT_TRUE(std::isinf(q.x));
    EXPECT_TRUE(std::isnan(q.y));
}

// Each coordinate is varied alone, so a comparison that ignored either of them would fail.
TEST(FloatCartesianPoint, EqualityNeedsBothCoordinates)
{
    EXPECT_TRUE(FloatCartesianPoint(1, 2) == FloatCartesianPoint(1, 2));
    EXPECT_FALSE(FloatCartesianPoint(1, 2) == FloatCartesianPoint(1, 3));
    EXPECT_FALSE(FloatCartesianPoint(0, 2) == FloatCartesianPoint(1, 2));
    EXPECT_TRUE(FloatCartesianPoint(0, 2) != FloatCartesianPoint(1, 2));
}

TEST(FloatCartesianPoint, PrintsSummaryLine)
{
    ConsoleCapture capture;
    FloatCartesianPoint(1.5f, -2.0f).printSummary();
    EXPECT_EQ(capture.text(), "CARTESIAN POINT: x=1.500000, y=-2.000000\n");
}

}  // namespace
}  // namespace lmsx
