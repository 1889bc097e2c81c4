/*
 * Checks how tool results that are angles are classified, converted between native and real-world
 * frames, tested against limits and widened by a percentage. The kind found for a tool and result
 * id decides the rest: whether a conversion turns, mirrors or keeps the angle, and whether a range
 * may wrap past its end. The conversion tests share one turned and mirrored frame, and take many
 * expected values from that converter itself. The tests on limits use plain numbers, with -999 as
 * the value that makes an angular range unusable. Most tests are tables with one loop, whose
 * messages name the failing row.
 */
#include "script/TestConditionRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "script/ToolResults.h"
#include "vxworks/console.h"

namespace test_condition_range_test {

using namespace lmsx;

// Lets the tables list ids as plain numbers; nothing checks that a number has an enumerator.
TY_COMM_TOOL_TOOL_DATA_ID id(int value)
{
    return static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(value);
}

// Real-world mode with the frame turned by a quarter and mirrored, so that
// every conversion changes the angle.
RwcConverter turnedMirrored()
{
    RwcConverter converter;
    // EXPECT is used because a gtest ASSERT returns without a value and does not compile in a
    // function that returns one. On a failure the converter is still handed back, so the tests
    // using it go on.
    EXPECT_EQ(converter.setRwcViaNativeImagerCoords(0, 0, 0, 0, 10, 0, 0, 10, true), RWC_SUCCESS);
    return converter;
}

TEST(TestConditionRange, KindsOfEveryAngleId)
{
    // Range kind and conversion kind are independent: ids 34 and 133 share the 180 degree range,
    // but one converts as a rotation and the other as an orientation. The last row holds ids that
    // are no angles and get the plain kind with no conversion.
    const struct {
        int id;
        TestConditionRangeType range;
        RwcAngleConversionType conversion;
    } cases[] = {
        {34, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},   {39, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
        {67, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},   {75, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
        {133, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
        {150, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION}, {160, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
        {172, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION}, {186, TC_RANGE_ANGLE_360, RWC_ANGLE_PARAMETER},
        {235, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
        {247, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION}, {249, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
        {251, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
        {257, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
        {263, TC_RANGE_ANGLE_360, RWC_ANGLE_ORIENTATION},
        {264, TC_RANGE_ANGLE_360, RWC_ANGLE_ORIENTATION},
        {265, TC_RANGE_ARC_360, RWC_ANGLE_ARC},
        {272, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
        {273, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
        {274, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION}, {275, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
        {276, TC_RANGE_REFERENCE_ANGLE, RWC_ANGLE_PARAMETER},
        {277, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},  {278, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
        {279, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},  {280, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
        {281, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},  {282, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
        {283, TC_RANGE_DESLANT_ANGLE, RWC_ANGLE_PARAMETER},
        {284, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
        {7, TC_RANGE_PLAIN, RWC_ANGLE_NONE},            {131, TC_RANGE_PLAIN, RWC_ANGLE_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getTestConditionRangeType(TT_GEO, id(c.id)), c.range) << c.id;
        EXPECT_EQ(getRwcAngleConversionType(TT_GEO, id(c.id), false), c.conversion) << c.id;
        // Every result of the math tool is its own kind.
        EXPECT_EQ(getTestConditionRangeType(TT_MATH, id(c.id)), TC_RANGE_MATH) << c.id;
    }
    // The flag makes the angle of the measure tool a rotation; without it the same result is
    // converted as an orientation, as the next test shows. The other two results are checked with
    // the flag set as well.
    EXPECT_EQ(getRwcAngleConversionType(TT_MEASURE, TR_RESULT_ANGLE, true), RWC_ANGLE_ROTATION);
    EXPECT_EQ(getRwcAngleConversionType(TT_LOCATE, TR_RESULT_ROTATION, true), RWC_ANGLE_ROTATION);
    EXPECT_EQ(getRwcAngleConversionType(TT_BLOB, TR_RESULT_MAJOR_AXIS_ANGLES, true), RWC_ANGLE_ORIENTATION);
}

TEST(TestConditionRange, AngularResultsToRealWorld)
{
    const RwcConverter converter = turnedMirrored();
    const float a = 30.0f;
    // Guards the table below: if the frame left 30 degrees as it is, the rows could not tell a
    // conversion from none.
    ASSERT_NE(converter.angleToRwc(a, RWC_RANGE_PLUS_MINUS_180), a);
    // Orientations go through the whole frame and come back in the range of their result: plus or
    // minus 180, plus or minus 90, or 0 to 360. Rotations only change sign in the mirrored frame,
    // so 30 becomes -30. Arc lengths, hues, counts and math results stay as they are.
    const struct {
        TOOLTYPE type;
        TY_COMM_TOOL_TOOL_DATA_ID id;
        bool twoLines;
        float expected;
    } cases[] = {
        {TT_MEASURE, TR_RESULT_ANGLE, true, converter.applyReflection(a)},
        {TT_MEASURE, TR_RESULT_ANGLE, false, converter.angleToRwc(a, RWC_RANGE_PLUS_MINUS_180)},
        {TT_COORDINATE, TR_RESULT_COORDINATE_ANGLE, false, converter.angleToRwc(a, RWC_RANGE_PLUS_MINUS_180)},
        {TT_BLOB, TR_RESULT_MAJOR_AXIS_ANGLES, false, converter.angleToRwc(a, RWC_RANGE_PLUS_MINUS_90)},
        {TT_PROFILE_CIRCLE, TR_RESULT_CIRCLE_START_ANGLE_DEGREES, false, converter.angleToRwc(a, RWC_RANGE_0_TO_360)},
        {TT_LOCATE, TR_RESULT_ROTATION, false, -a},
        {TT_PROFILE_CIRCLE, TR_RESULT_CIRCLE_ARC_ANGLE_DEGREES, false, a},
        {TT_AVERAGECOLOR, TR_RESULT_HUE_AVERAGE, false, a},
        {TT_MATH, TR_RESULT_OUTPUT, false, a},
        {TT_MATH, TR_RESULT_COORDINATE_ANGLE, false, a},  // math results are never converted
        {TT_EDGE, TR_RESULT_TOTAL_EDGE_COUNT, false, a},
    };
    for (const auto& c : cases) {
        const float rwc = angularResultToRWC(converter, a, c.type, c.id, c.twoLines);
        EXPECT_FLOAT_EQ(rwc, c.expected) << c.id;
        // The inverse brings the angle back.
        EXPECT_NEAR(angularResultToNative(rwc, c.type, c.id, converter, c.twoLines), a, 1e-3) << c.id;
    }
}

TEST(TestConditionRange, AngularResultsByName)
{
    const RwcConverter converter = turnedMirrored();
    const float a = 30.0f;
    // Both are the same turned angle, folded to a full turn or to a half turn, since an axis has
    // no direction.
    const float orientation = converter.angleToRwc(a, RWC_RANGE_PLUS_MINUS_180);
    const float axis = converter.angleToRwc(a, RWC_RANGE_PLUS_MINUS_90);
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_ANY, "result_rotation", false), -a);
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_ANY, "result_coordinate_angle", false), orientation);
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_ANY, "param_start_angle", false), orientation);
    // The tool matters when names repeat: blob treats its reference angle as an axis.
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_BLOB, "param_reference_angle", false), axis);
    // Any tool: the first group with the name is locate, whose reference angle stays.
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_ANY, "param_reference_angle", false), a);
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_MEASURE, "result_angle", true), -a);
    // An unknown name, like a null one, is no error: the angle comes back unchanged.
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_ANY, "no_such_result", false), a);
    EXPECT_FLOAT_EQ(angularResultToRWC(converter, a, TT_ANY, static_cast<const char*>(nullptr), false), a);
}

TEST(TestConditionRange, ClockwiseRangesAndConditions)
{
    // The range runs from min through rising angles to max, both ends included, and wraps when min
    // is larger: 350 to 20 holds 10 but neither 21 nor 180. Equal limits hold just that one angle.
    // A limit of -999 at either end makes the answer false.
    const struct {
        float angle, min, max;
        bool inside;
    } ranges[] = {
        {10, 350, 20, true},  {180, 350, 20, false}, {20, 20, 20, true},  {350, 350, 20, true},
        {20, 350, 20, true},  {21, 350, 20, false},  {15, 10, 20, true},  {25, 10, 20, false},
        {10, -999, 20, false}, {10, 0, -999, false},
    };
    for (const auto& r : ranges) {
        EXPECT_EQ(isAngleInCWRange(r.angle, r.min, r.max), r.inside) << r.angle << " in " << r.min << ".." << r.max;
    }
    // Here the value comes third, after the limits. Only directions and axes wrap: 5 lies in 350
    // to 20 for a 360 degree angle, but not for an arc, which is a length. Plain and math limits
    // must rise. For a plain range -999 is an ordinary number, so 5 passes between -999 and 10.
    const struct {
        float min, max, value;
        TestConditionRangeType kind;
        bool pass;
    } conditions[] = {
        {20, 10, 15, TC_RANGE_PLAIN, false}, {10, 20, 10, TC_RANGE_PLAIN, true},
        {10, 20, 20, TC_RANGE_PLAIN, true},  {10, 20, 20.5f, TC_RANGE_MATH, false},
        {350, 20, 5, TC_RANGE_ANGLE_360, true}, {350, 20, 5, TC_RANGE_ARC_360, false},
        {80, -80, 85, TC_RANGE_AXIS_90, true},  {170, -170, 175, TC_RANGE_ANGLE_180, true},
        {-999, 10, 5, TC_RANGE_ANGLE_180, false}, {-999, 10, 5, TC_RANGE_PLAIN, true},
    };
    for (const auto& c : conditions) {
        EXPECT_EQ(evaluateTestCondition(c.min, c.max, c.value, c.kind), c.pass)
            << c.value << " in " << c.min << ".." << c.max << " kind " << c.kind;
    }
    // The way from the first angle up to the second, with one period added when the difference is
    // negative: 10 - 350 + 360 = 20. For axes the period is 180: -80 - 80 + 180 = 20.
    EXPECT_FLOAT_EQ(calcCWAngleBetween(350, 10, 360), 20);
    EXPECT_FLOAT_EQ(calcCWAngleBetween(10, 350, 360), 340);
    EXPECT_FLOAT_EQ(calcCWAngleBetween(80, -80, 180), 20);
}

TEST(TestConditionRange, PlainWidening)
{
    // In these rows the margin is the percentage of the mean size of both limits: 10 and 20
    // average 15, and 10 percent of that gives 8.5 to 21.5. Without negatives the low limit stops
    // at 0, so 1 to 5 by 100 percent gives 0 and not -2, but a limit already below zero may go
    // lower. Inverted limits are left alone.
    const struct {
        float min, max, percent;
        bool negatives;
        float low, high;
    } cases[] = {
        {10, 20, 10, false, 8.5f, 21.5f}, {1, 5, 100, false, 0, 8},      {1, 5, 100, true, -2, 8},
        {-5, 5, 10, false, -5.5f, 5.5f},  {20, 10, 50, false, 20, 10},   {0, 0, 50, false, 0, 0},
    };
    for (const auto& c : cases) {
        float low = 0, high = 0;
        calcPercentageTolerancedLimits(c.min, c.max, c.percent, low, high, c.negatives);
        EXPECT_FLOAT_EQ(low, c.low) << c.min << ".." << c.max << " by " << c.percent;
        EXPECT_FLOAT_EQ(high, c.high) << c.min << ".." << c.max << " by " << c.percent;
    }
}

TEST(TestConditionRange, AngularWidening)
{
    // The margin is a percentage of the full period, not of the range: 5 percent of 360 is 18, so
    // 100 to 170 becomes 82 to 188, written as -172. Once the widened range covers the whole
    // period, the full range is returned. Axis limits are folded first, so 370 to 380 counts as 10
    // to 20. Arcs are cut at 0 and 360 instead of wrapping. One limit of -999 turns both results
    // into -999.
    const struct {
        TestConditionRangeType kind;
        float min, max, percent;
        float low, high;
    } cases[] = {
        {TC_RANGE_ANGLE_180, -170, 170, 5, -180, 180},
        {TC_RANGE_ANGLE_180, 100, 170, 5, 82, -172},
        {TC_RANGE_ANGLE_180, 170, -170, 10, 134, -134},
        {TC_RANGE_ANGLE_180, 10, 5, 1, -180, 180},  // inverted by less than the widening
        {TC_RANGE_ANGLE_360, 5, 100, 2, 357.8f, 107.2f},
        {TC_RANGE_ANGLE_360, 350, 10, 1, 346.4f, 13.6f},
        {TC_RANGE_ANGLE_360, 0, 350, 2, 0, 360},
        {TC_RANGE_AXIS_90, 100, 80, 10, -90, 90},
        {TC_RANGE_AXIS_90, 85, -85, 5, 76, -76},
        {TC_RANGE_AXIS_90, -100, -95, 5, 71, 94 - 180},
        {TC_RANGE_AXIS_90, 370, 380, 5, 1, 29},
        {TC_RANGE_ARC_360, 10, 350, 10, 0, 360},
        {TC_RANGE_ARC_360, 100, 200, 10, 64, 236},
        {TC_RANGE_ANGLE_180, -999, 20, 10, -999, -999},
        {TC_RANGE_ARC_360, 10, -999, 10, -999, -999},
    };
    for (const auto& c : cases) {
        float low = 0, high = 0;
        calcAngularPercentageTolerancedLimits(c.min, c.max, c.percent, low, high, c.kind);
        EXPECT_NEAR(low, c.low, 1e-4) << c.min << ".." << c.max << " kind " << c.kind;
        EXPECT_NEAR(high, c.high, 1e-4) << c.min << ".." << c.max << " kind " << c.kind;
    }
    // An axis repeats after 180 degrees, so the same 10 percent is half as much as for a full
    // circle.
    EXPECT_FLOAT_EQ(calcAngularPercentageTolerance(0, 0, 10, TC_RANGE_AXIS_90), 18);
    EXPECT_FLOAT_EQ(calcAngularPercentageTolerance(0, 0, 10, TC_RANGE_ANGLE_360), 36);
}

TEST(TestConditionRange, UnexpectedKindIsReportedAndChangesNothing)
{
    // Must exist before the call, so that the message printed by it is caught.
    ConsoleCapture console;
    // Values that widening 10 to 20 would not give, so any write to the outputs shows.
    float low = 1, high = 2;
    calcAngularPercentageTolerancedLimits(10, 20, 10, low, high, TC_RANGE_PLAIN);
    EXPECT_EQ(low, 1);
    EXPECT_EQ(high, 2);
    EXPECT_EQ(console.text(),
              "ERROR: unexpected TestConditionRangeType (0) passed to "
              "calcAngularPercentageTolerancedLimits\n");
}

// Axis limits far beyond a turn are folded in one step: stepping by half
// turns would never end once 180 is below the float's spacing (1e10 here),
// nor for an infinite limit.
TEST(TestConditionRange, HugeAxisLimitsEnd)
{
    float low = 0, high = 0;
    // 10 percent of a half turn is 18: -80 - 18 = -98, which is 82 on the axis, and -80 + 18 =
    // -62.
    calcAngularPercentageTolerancedLimits(1e10f, 1e10f, 10, low, high, TC_RANGE_AXIS_90);
    // 1e10 is 100 beyond a whole number of half turns, so -80 on the axis.
    EXPECT_NEAR(low, 82, 1e-4);
    EXPECT_NEAR(high, -62, 1e-4);
    // From 80 up to 40 on the axis is 140 degrees; with 18 added at both ends it is 176, just
    // short of the half turn that would give the full range.
    calcAngularPercentageTolerancedLimits(-1e10f, 4e9f, 10, low, high, TC_RANGE_AXIS_90);
    EXPECT_NEAR(low, 62, 1e-4);   // -1e10 folds to 80
    EXPECT_NEAR(high, 58, 1e-4);  // 4e9 folds to 40
    const float inf = std::numeric_limits<float>::infinity();
    // No angle can be folded out of an infinite limit, so both results are NaN. They need isnan,
    // because NaN compares unequal even to itself.
    calcAngularPercentageTolerancedLimits(-inf, inf, 10, low, high, TC_RANGE_AXIS_90);
    EXPECT_TRUE(std::isnan(low));
    EXPECT_TRUE(std::isnan(high));
}

}  // namespace test_condition_range_test
