#pragma once
// Widen: the rules by which teach mode grows one test condition's limits
// just enough to take in a measured value, and the write-back of the grown
// condition through the test tool's own command, so that the test tool
// stores it as it stores any condition a script sets. No state.
//
// Every ShouldWiden operation looks the first condition of the name up in
// the list and works on a copy (`out`), which the caller writes back. Runs
// in the Tcl task; the write-back re-enters the interpreter.
#include <cstdint>
#include <list>

#include "script/TestCondition.h"
#include "script/TestConditionRange.h"

struct Tcl_Interp;

namespace lmsx {

class Widen {
public:
    // Numeric: an empty range (low > high) becomes the value; a value below
    // low or above high moves that limit. True whenever the condition exists.
    bool ShouldWiden(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* name, float value,
                     TestCondition& out);
    // As the numeric rule for a value in real-world units whose condition
    // holds pixels: scale is the converter's scaling factor.
    bool ShouldWidenLocation(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* name,
                             float value, float scale, TestCondition& out);
    // Angular, of range kind 2 to 5: unset limits (-999) take the value; a
    // value outside the clockwise range moves the nearer end (kind 5: no
    // wrap). True when a limit moved.
    bool ShouldWidenAngle(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* name, float value,
                          TestConditionRangeType kind, TestCondition& out);
    // Character conditions (kind 2; the first character the upper end): true
    // when a character moved.
    bool ShouldWiden(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* name, char value,
                     TestCondition& out);
    // Text conditions (kind 3) whose expected text is empty take a non-empty
    // value; out's expected text then points at `value`. True when set.
    bool ShouldWiden(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* name, const char* value,
                     TestCondition& out);

    // Write-back as the test tool's instance call (test, condition key,
    // name, element). inputKey is "param_input1" to "param_input4".
    // Old form, limits "%.2f".
    void WidenHashTable(Tcl_Interp* interp, const char* testName, const char* inputKey, const char* name,
                        int32_t enabled, float low, float high, int32_t tolerance, int32_t index);
    // Old form, limits "%-7g" (math results).
    void WidenHashTableMath(Tcl_Interp* interp, const char* testName, const char* inputKey, const char* name,
                            int32_t enabled, float low, float high, int32_t tolerance, int32_t index);
    // In the form of the condition's kind.
    void WidenHashTable(Tcl_Interp* interp, const char* testName, const char* inputKey, const TestCondition& condition);
};

}  // namespace lmsx
