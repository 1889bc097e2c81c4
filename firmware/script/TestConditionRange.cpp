// Range kinds of results, test conditions and angular limits.
#include "script/TestConditionRange.h"

#include <cmath>

#include "messaging/SharedConsole.h"
#include "script/ToolResults.h"
#include "vision/Math/BasicMath.h"

namespace lmsx {

namespace {

struct AngleKinds {
    TY_COMM_TOOL_TOOL_DATA_ID id;
    TestConditionRangeType range;
    RwcAngleConversionType conversion;
};

// The ids that carry angles; every other id is plain and never converted.
constexpr AngleKinds kAngleIds[] = {
    {TR_RESULT_ROTATION, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_RESULT_FIRST_MATCH_ROTATION, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_RESULT_MATCH_ANGLES, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_RESULT_BEST_MATCH_ROTATION, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_RESULT_ANGLE, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},  // rotation for two lines
    {TR_RESULT_LARGEST_BLOB_MAJOR_AXIS_ANGLE, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
    {TR_RESULT_SMALLEST_BLOB_MAJOR_AXIS_ANGLE, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
    {TR_RESULT_MAJOR_AXIS_ANGLES, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
    {TR_RESULT_HUE_AVERAGE, TC_RANGE_ANGLE_360, RWC_ANGLE_PARAMETER},
    {TR_RESULT_COORDINATE_ANGLE, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
    {TR_PARAM_REFERENCE_ANGLE_BLOB, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
    {TR_RESULT_ROTATION_BLOB, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_RESULT_PATTERN_ROTATIONS, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_RESULT_LINE_ANGLE_DEGREES, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
    {TR_RESULT_CIRCLE_START_ANGLE_DEGREES, TC_RANGE_ANGLE_360, RWC_ANGLE_ORIENTATION},
    {TR_RESULT_CIRCLE_END_ANGLE_DEGREES, TC_RANGE_ANGLE_360, RWC_ANGLE_ORIENTATION},
    {TR_RESULT_CIRCLE_ARC_ANGLE_DEGREES, TC_RANGE_ARC_360, RWC_ANGLE_ARC},
    {TR_PARAM_START_ANGLE, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
    {TR_PARAM_STOP_ANGLE, TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
    {TR_PARAM_MAJOR_AXIS_ANGLE_MIN, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
    {TR_PARAM_MAJOR_AXIS_ANGLE_MAX, TC_RANGE_AXIS_90, RWC_ANGLE_ORIENTATION},
    {TR_PARAM_REFERENCE_ANGLE, TC_RANGE_REFERENCE_ANGLE, RWC_ANGLE_PARAMETER},
    {TR_RESULT_MATCH_ANGLE_MIN, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_RESULT_MATCH_ANGLE_MAX, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_PARAM_ROTATION_CCW, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_PARAM_ROTATION_CW, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_PARAM_ROTATION_CCW_V2, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_PARAM_ROTATION_CW_V2, TC_RANGE_ANGLE_180, RWC_ANGLE_ROTATION},
    {TR_PARAM_DESLANT_ANGLE, TC_RANGE_DESLANT_ANGLE, RWC_ANGLE_PARAMETER},
    // An angle id that has no key in the result table.
    {static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(284), TC_RANGE_ANGLE_180, RWC_ANGLE_ORIENTATION},
};

const AngleKinds* angleKinds(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    for (const AngleKinds& kinds : kAngleIds) {
        if (kinds.id == id) {
            return &kinds;
        }
    }
    return nullptr;
}

// The converter's range for an orientation of the range kind, or -1 when
// the kind is no orientation.
int converterRange(TestConditionRangeType kind)
{
    switch (kind) {
        case TC_RANGE_ANGLE_180:
            return RWC_RANGE_PLUS_MINUS_180;
        case TC_RANGE_ANGLE_360:
            return RWC_RANGE_0_TO_360;
        case TC_RANGE_AXIS_90:
            return RWC_RANGE_PLUS_MINUS_90;
        default:
            return -1;
    }
}

// An axis angle brought into -90..90 as stepping by half turns would: below
// -90 it ends in [-90, 90), above 90 in (-90, 90]. Whole turns go with one
// exact fmod first, so that huge or infinite limits cannot make it loop.
float foldAxisAngle(float angle)
{
    angle = foldManyTurns(angle, 180.0f, 180.0);
    if (angle < -90.0f) {
        angle += 180.0f;
    }
    if (angle > 90.0f) {
        angle -= 180.0f;
    }
    return angle;
}

// Whether a clockwise range widened by tol on both sides closes the circle.
bool coversFullCircle(float min, float max, float tol, double period)
{
    if (min <= max) {
        return static_cast<double>(max) - static_cast<double>(min) >=
               period - 2.0 * static_cast<double>(tol);
    }
    return static_cast<double>(min) - static_cast<double>(max) <= 2.0 * static_cast<double>(tol);
}

// Widening of a range of kind 2 or 3: from `start` over one turn.
void widenCircular(float min, float max, float tol, float start, float& low, float& high)
{
    const float end = start + 360.0f;
    if (coversFullCircle(min, max, tol, 360.0)) {
        low = start;
        high = end;
        return;
    }
    low = min - tol;
    high = max + tol;
    if (low < start) {
        low += 360.0f;
    }
    if (high > end) {
        high -= 360.0f;
    }
}

}  // namespace

TestConditionRangeType getTestConditionRangeType(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id)
{
    if (type == TT_MATH) {
        return TC_RANGE_MATH;
    }
    const AngleKinds* kinds = angleKinds(id);
    return kinds != nullptr ? kinds->range : TC_RANGE_PLAIN;
}

RwcAngleConversionType getRwcAngleConversionType(TOOLTYPE /*type*/, TY_COMM_TOOL_TOOL_DATA_ID id,
                                                 bool measureTwoLines)
{
    if (id == TR_RESULT_ANGLE && measureTwoLines) {
        return RWC_ANGLE_ROTATION;
    }
    const AngleKinds* kinds = angleKinds(id);
    return kinds != nullptr ? kinds->conversion : RWC_ANGLE_NONE;
}

float angularResultToRWC(const RwcConverter& converter, float angle, TOOLTYPE type,
                         TY_COMM_TOOL_TOOL_DATA_ID id, bool measureTwoLines)
{
    switch (getRwcAngleConversionType(type, id, measureTwoLines)) {
        case RWC_ANGLE_ORIENTATION: {
            const int range = converterRange(getTestConditionRangeType(type, id));
            return range >= 0 ? converter.angleToRwc(angle, range) : angle;
        }
        case RWC_ANGLE_ROTATION:
            return converter.applyReflection(angle);
        default:
            return angle;
    }
}

float angularResultToRWC(const RwcConverter& converter, float angle, TOOLTYPE type,
                         const char* name, bool measureTwoLines)
{
    const TY_COMM_TOOL_TOOL_DATA_ID id = getResultId(type, name);
    if (type == TT_ANY) {
        type = getFirstToolType(name);
    }
    return angularResultToRWC(converter, angle, type, id, measureTwoLines);
}

float angularResultToNative(float angle, TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id,
                            const RwcConverter& converter, bool measureTwoLines)
{
    switch (getRwcAngleConversionType(type, id, measureTwoLines)) {
        case RWC_ANGLE_ORIENTATION: {
            const int range = converterRange(getTestConditionRangeType(type, id));
            return range >= 0 ? converter.angleToNative(angle, range) : angle;
        }
        case RWC_ANGLE_ROTATION:
            return converter.removeReflection(angle);
        default:
            return angle;
    }
}

bool evaluateTestCondition(float min, float max, float value, TestConditionRangeType kind)
{
    switch (kind) {
        case TC_RANGE_ANGLE_180:
        case TC_RANGE_ANGLE_360:
        case TC_RANGE_AXIS_90:
            return isAngleInCWRange(value, min, max);
        default:
            return min <= max && min <= value && value <= max;
    }
}

bool isAngleInCWRange(float angle, float min, float max)
{
    if (min == ANGLE_LIMIT_UNSET || max == ANGLE_LIMIT_UNSET) {
        return false;
    }
    if (min <= max) {
        return min <= angle && angle <= max;
    }
    return angle >= min || angle <= max;
}

float calcCWAngleBetween(float from, float to, float period)
{
    return from <= to ? to - from : period - (from - to);
}

void calcPercentageTolerancedLimits(float min, float max, float percent, float& low, float& high,
                                    bool negativesAllowed)
{
    if (min > max) {
        low = min;
        high = max;
        return;
    }
    const float tol = (std::fabs(min) + std::fabs(max)) * 0.5f * percent / 100.0f;
    low = tol > min && min >= 0.0f && !negativesAllowed ? 0.0f : min - tol;
    high = max + tol;
}

float calcAngularPercentageTolerance(float /*a*/, float /*b*/, float percent,
                                     TestConditionRangeType kind)
{
    return percent / 100.0f * (kind == TC_RANGE_AXIS_90 ? 180.0f : 360.0f);
}

void calcAngularPercentageTolerancedLimits(float min, float max, float percent, float& low,
                                           float& high, TestConditionRangeType kind)
{
    const float tol = calcAngularPercentageTolerance(min, max, percent, kind);
    if (min == ANGLE_LIMIT_UNSET || max == ANGLE_LIMIT_UNSET) {
        low = ANGLE_LIMIT_UNSET;
        high = ANGLE_LIMIT_UNSET;
        return;
    }
    switch (kind) {
        case TC_RANGE_ANGLE_180:
            widenCircular(min, max, tol, -180.0f, low, high);
            return;
        case TC_RANGE_ANGLE_360:
            widenCircular(min, max, tol, 0.0f, low, high);
            return;
        case TC_RANGE_AXIS_90: {
            min = foldAxisAngle(min);
            max = foldAxisAngle(max);
            const float span = min > max ? max - min + 180.0f : max - min;
            if (span + 2.0f * tol >= 180.0f) {
                low = -90.0f;
                high = 90.0f;
                return;
            }
            low = min - tol;
            high = max + tol;
            if (low < -90.0f) {
                low += 180.0f;
            }
            if (high > 90.0f) {
                high -= 180.0f;
            }
            return;
        }
        case TC_RANGE_ARC_360:
            low = min - tol;
            high = max + tol;
            if (low < 0.0f) {
                low = 0.0f;
            }
            if (high > 360.0f) {
                high = 360.0f;
            }
            return;
        default:
            sharedPrintf("ERROR: unexpected TestConditionRangeType (%d) passed to "
                         "calcAngularPercentageTolerancedLimits\n",
                         static_cast<int>(kind));
            return;
    }
}

}  // namespace lmsx
