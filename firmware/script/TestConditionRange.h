#pragma once
// The range kind of every tool result and the arithmetic of test conditions
// on those kinds: min..max tests, clockwise angular ranges that may wrap,
// widening by a percentage, and the turn of angular results into real-world
// orientation. Angles are degrees in single precision. Pure functions.
#include "messaging/RwcConverter.h"
#include "script/ToolResultIds.h"

namespace lmsx {

// How a result's condition is tested and widened.
enum TestConditionRangeType : int32_t {
    TC_RANGE_PLAIN = 0,             // min <= value <= max
    TC_RANGE_MATH = 1,              // plain; widening may go below zero
    TC_RANGE_ANGLE_180 = 2,         // -180..180, clockwise ranges that may wrap
    TC_RANGE_ANGLE_360 = 3,         // 0..360, clockwise ranges that may wrap
    TC_RANGE_AXIS_90 = 4,           // -90..90 (period 180), clockwise ranges that may wrap
    TC_RANGE_ARC_360 = 5,           // 0..360, clamped, never wrapped
    TC_RANGE_REFERENCE_ANGLE = 6,   // plain
    TC_RANGE_DESLANT_ANGLE = 7,     // plain
};

// How an angular result is turned into real-world terms.
enum RwcAngleConversionType : unsigned {
    RWC_ANGLE_NONE = 0,
    RWC_ANGLE_ORIENTATION = 1,  // the converter's angleToRwc into the kind's range
    RWC_ANGLE_ROTATION = 2,     // reflection only
    RWC_ANGLE_ARC = 3,          // unchanged
    RWC_ANGLE_PARAMETER = 4,    // unchanged
};

// An angular condition limit that is not set.
constexpr float ANGLE_LIMIT_UNSET = -999.0f;

// TC_RANGE_MATH for every result of the math tool; otherwise the kind of the
// id (TC_RANGE_PLAIN for ids that carry no angle).
TestConditionRangeType getTestConditionRangeType(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id);

// The conversion of the id. measureTwoLines matters for TR_RESULT_ANGLE
// only: set, the measure angle (between two lines) is a rotation; clear, an
// orientation.
RwcAngleConversionType getRwcAngleConversionType(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id,
                                                 bool measureTwoLines);

float angularResultToRWC(const RwcConverter& converter, float angle, TOOLTYPE type,
                         TY_COMM_TOOL_TOOL_DATA_ID id, bool measureTwoLines);
// By result name: TT_ANY takes the first tool type that has the name.
float angularResultToRWC(const RwcConverter& converter, float angle, TOOLTYPE type,
                         const char* name, bool measureTwoLines);
// The inverse of angularResultToRWC.
float angularResultToNative(float angle, TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id,
                            const RwcConverter& converter, bool measureTwoLines);

// Kinds 2-4: isAngleInCWRange; every other kind: min <= value <= max
// (false for min > max).
bool evaluateTestCondition(float min, float max, float value, TestConditionRangeType kind);

// Whether angle lies in the clockwise range from min to max, which wraps
// through the end of the period when min > max. False when a limit is unset.
// The angle is not normalised: give it in the limits' range.
bool isAngleInCWRange(float angle, float min, float max);

// Clockwise angle from `from` to `to` within period.
float calcCWAngleBetween(float from, float to, float period);

// Widens min..max by percent of their mean magnitude; the low limit stops at
// 0 for a non-negative min unless negatives are allowed. An inverted range
// comes back unchanged.
void calcPercentageTolerancedLimits(float min, float max, float percent, float& low, float& high,
                                    bool negativesAllowed);

// Widens an angular condition of kind 2-5 by percent of its period; a range
// that the widening closes becomes the full circle, and limits past the end
// of the period wrap (kind 5 clamps). Unset limits come back unset; any
// other kind is reported on the console and leaves low and high unchanged.
void calcAngularPercentageTolerancedLimits(float min, float max, float percent, float& low,
                                           float& high, TestConditionRangeType kind);

// percent of 180 degrees for kind 4, of 360 for every other kind.
float calcAngularPercentageTolerance(float a, float b, float percent, TestConditionRangeType kind);

}  // namespace lmsx
