/*
 * Turns a measured value into wider limits for one test condition and sends the result back
 * through the Tcl interpreter. A ShouldWiden variant has Shim::GetSpecificCondition fill the
 * caller's condition, compares the value with the two limits found there and changes only that
 * copy. The caller then hands the copy, or its separate limits, to a WidenHashTable variant, which
 * builds a Tcl list element and calls the test tool with the test name, condition key, condition
 * name and element. No state is kept between the two steps.
 */
#include "bindings/Widen.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "bindings/Shim.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr float kFullTurn = 360.0f;
constexpr float kHalfTurn = 180.0f;

// "param_condition<n>" or "param_condition_list<n>" for "param_input<n>".
std::string conditionKey(const char* inputKey, bool listForm)
{
    // The number is the last character of inputKey, so "param_input3" gives "param_condition3", or
    // "param_condition_list3" in the list form. An empty key falls back to 1; a null key is not
    // allowed, since strlen reads it.
    const size_t length = std::strlen(inputKey);
    const char input = length > 0 ? inputKey[length - 1] : '1';
    return std::string(listForm ? "param_condition_list" : "param_condition") + input;
}

void invokeTest(Tcl_Interp* interp, const char* testName, const std::string& key, const char* name,
                const std::string& element)
{
    const char* words[] = {testName, key.c_str(), name, element.c_str()};
    TCLWrapper::TclInvoke(interp, 4, words);
}

std::string plainElement(const char* format, int32_t enabled, float low, float high, int32_t tolerance,
                         int32_t index)
{
    char element[256];
    // The format must take an int, two doubles and two ints in this order. The buffer holds even
    // the largest float in "%.2f", which has 39 digits before the point.
    std::snprintf(element, sizeof element, format, enabled, static_cast<double>(low), static_cast<double>(high),
                  tolerance, index);
    return element;
}



}  // namespace

bool Widen::ShouldWiden(Tcl_Interp*, std::list<TestCondition>* conditions, const char* name, float value,
                        TestCondition& out)
{
    if (!Shim::GetSpecificCondition(conditions, name, out)) {
        return false;
    }
    // Low above high marks a range that holds no value yet, so both ends start at the value.
    // Otherwise at most one end moves: 10 to 20 with a value of 23 becomes 10 to 23.
    if (out.first.value > out.second.value) {
        out.first.value = value;
        out.second.value = value;
    } else if (value < out.first.value) {
        out.first.value = value;
    } else if (value > out.second.value) {
        out.second.value = value;
    }
    return true;
}

bool Widen::ShouldWidenLocation(Tcl_Interp*, std::list<TestCondition>* conditions, const char* name, float value,
                                float scale, TestCondition& out)
{
    // A scale of zero is refused because the new limits are found by dividing by it.
    if (!Shim::GetSpecificCondition(conditions, name, out) || scale == 0.0f) {
        return false;
    }
    // Stored limits are multiplied by the scale to compare and the value is divided by it to
    // store. A low of 100 pixels at scale 0.5 stands for 50 units, so a value of 40 moves it to 80
    // pixels.
    if (out.first.value > out.second.value) {
        out.first.value = value / scale;
        out.second.value = value / scale;
    } else if (value < out.first.value * scale) {
        out.first.value = value / scale;
    } else if (value > out.second.value * scale) {
        out.second.value = value / scale;
    }
    return true;
}

bool Widen::ShouldWidenAngle(Tcl_Interp*, std::list<TestCondition>* conditions, const char* name, float value,
                             TestConditionRangeType kind, TestCondition& out)
{
    if (!Shim::GetSpecificCondition(conditions, name, out)) {
        return false;
    }
    float& low = out.first.value;
    float& high = out.second.value;
    if (low == ANGLE_LIMIT_UNSET && high == ANGLE_LIMIT_UNSET) {
        low = value;
        high = value;
        return true;
    }
    // An arc does not wrap, so here low above high means an empty range. For the other kinds it is
    // a valid range through zero, such as 350 to 10, and must not be reset.
    if (kind == TC_RANGE_ARC_360 && low > high) {
        low = value;
        high = value;
        return true;
    }
    // Unlike the numeric rule, a value already inside answers false, so false means either no such
    // condition or no change.
    if (isAngleInCWRange(value, low, high)) {
        return false;
    }
    switch (kind) {
    case TC_RANGE_ANGLE_180:
    case TC_RANGE_ANGLE_360:
    case TC_RANGE_AXIS_90: {
        // An axis looks the same after half a turn, so its distances repeat every 180 degrees.
        const float period = kind == TC_RANGE_AXIS_90 ? kHalfTurn : kFullTurn;
        // Move the end whose move leaves the smaller range.
        const float toHigh = calcCWAngleBetween(value, high, period);
        const float fromLow = calcCWAngleBetween(low, value, period);
        // For 10 to 20 and a value of 350, moving low leaves 30 degrees (350 to 20) and moving
        // high leaves 340 (10 to 350), so low moves. On a tie high moves.
        if (toHigh < fromLow) {
            low = value;
        } else {
            high = value;
        }
        break;
    }
    case TC_RANGE_ARC_360:
        if (value < low) {
            low = value;
        } else if (value > high) {
            high = value;
        }
        break;
    default:
        conPrintf("ERROR: unexpected TestConditionRangeType (%d) passed to ShouldWidenAngle\n",
                  static_cast<int>(kind));
        high = value;
        break;
    }
    return true;
}

bool Widen::ShouldWiden(Tcl_Interp*, std::list<TestCondition>* conditions, const char* name, char value,
                        TestCondition& out)
{
    if (!Shim::GetSpecificCondition(conditions, name, out) || out.kind != TEST_CONDITION_CHARACTER) {
        return false;
    }
    // Compared as unsigned, so that characters above 127 rank after the plain letters even where
    // char is signed.
    const auto upper = static_cast<unsigned char>(out.first.character);
    const auto lower = static_cast<unsigned char>(out.second.character);
    const auto measured = static_cast<unsigned char>(value);
    if (upper < lower) {
        out.first.character = value;
        out.second.character = value;
        return true;
    }
    bool moved = false;
    if (measured > upper) {
        out.first.character = value;
        moved = true;
    }
    if (measured < lower) {
        out.second.character = value;
        moved = true;
    }
    return moved;
}

bool Widen::ShouldWiden(Tcl_Interp*, std::list<TestCondition>* conditions, const char* name, const char* value,
                        TestCondition& out)
{
    if (!Shim::GetSpecificCondition(conditions, name, out) || out.kind != TEST_CONDITION_TEXT) {
        return false;
    }
    const bool empty = out.first.text == nullptr || out.first.text[0] == '\0';
    if (!empty || value == nullptr || value[0] == '\0') {
        return false;
    }
    // Only the pointer is stored, so the caller's buffer must stay alive and unchanged until the
    // condition has been written back.
    out.first.text = value;
    return true;
}

void Widen::WidenHashTable(Tcl_Interp* interp, const char* testName, const char* inputKey, const char* name,
                           int32_t enabled, float low, float high, int32_t tolerance, int32_t index)
{
    invokeTest(interp, testName, conditionKey(inputKey, false), name,
               plainElement("{%d %.2f %.2f %d %d}\n", enabled, low, high, tolerance, index));
}

void Widen::WidenHashTableMath(Tcl_Interp* interp, const char* testName, const char* inputKey, const char* name,
                               int32_t enabled, float low, float high, int32_t tolerance, int32_t index)
{
    // "%g" keeps six significant digits, so a small result such as 0.00123 survives where "%.2f"
    // would send 0.00. The padding only adds blanks between list elements.
    invokeTest(interp, testName, conditionKey(inputKey, false), name,
               plainElement("{%d %-7g %-7g %d %d}\n", enabled, low, high, tolerance, index));
}

void Widen::WidenHashTable(Tcl_Interp* interp, const char* testName, const char* inputKey,
                           const TestCondition& condition)
{
    const char* name = condition.name != nullptr ? condition.name : "";
    const std::string enabled = std::to_string(condition.enabled);
    const std::string index = std::to_string(condition.elementIndex);
    // In the list form the number after the enabled flag gives the kind: 1 numeric, 2 character, 3
    // text. The plain form has no such number and uses the other key. Character and text elements
    // carry no tolerance.
    switch (condition.kind) {
    case TEST_CONDITION_PLAIN:
        invokeTest(interp, testName, conditionKey(inputKey, false), name,
                   plainElement("{%d %.2f %.2f %d %d}\n", condition.enabled, condition.first.value,
                                condition.second.value, condition.tolerance, condition.elementIndex));
        break;
    case TEST_CONDITION_NUMERIC:
        invokeTest(interp, testName, conditionKey(inputKey, true), name,
                   plainElement("{%d 1 %.2f %.2f %d %d}\n", condition.enabled, condition.first.value,
                                condition.second.value, condition.tolerance, condition.elementIndex));
        break;
    case TEST_CONDITION_CHARACTER:
        invokeTest(interp, testName, conditionKey(inputKey, true), name,
                   "{" + enabled + " 2 " + characterElement(condition.first.character) + " " +
                       characterElement(condition.second.character) + " " + index + "}\n");
        break;
    case TEST_CONDITION_TEXT:
        // Both texts may come from outside (a decoded barcode, a PLC): both
        // are escaped, so that neither can end the element early.
        invokeTest(interp, testName, conditionKey(inputKey, true), name,
                   "{" + enabled + " 3\n\t\"" + escapedScriptText(condition.first.text) + "\"\n\t\"" +
                       escapedScriptText(condition.second.text) + "\"\n\t" + index + "}\n");
        break;
    default:
        break;
    }
}

}  // namespace lmsx
