#pragma once
// TeachWidening: the end of a teach iteration (the inspection manager
// command's TeachCurrentResults). For every input of every test tool it
// reads the input tool's current results and grows the limits of the test
// tool's conditions on them just enough to include the measured values
// (Widen), writing each grown condition back through the test tool's own
// command. Its result is the teach iteration's verdict.
//
// Which results of which tool type are taught, and how, is a table (one
// plan per tool type); the values come from the input tool (its BaseTool).
// The inspection manager command owns one and keeps the widening context
// in it. Runs in the Tcl task, under the inspection manager's task mutex.
#include <cstdint>
#include <list>
#include <string>

#include "bindings/Widen.h"
#include "script/TclScriptModel.h"
#include "script/TestCondition.h"

struct Tcl_Interp;
struct Tcl_HashTable;

namespace lmsx {

class BaseTool;
class Shim;
class TestShim;
struct TeachPlan;
struct TaughtResult;

class TeachWidening {
public:
    // Teaches every input of every test tool of the script (in script
    // order) whose input is a tool of the script. 1 when every taught
    // input's tool succeeded, else 0 (the walk still goes on).
    int TeachCurrentResults(Tcl_Interp* interp, Tcl_HashTable* table, const ToolDefList& defs);

    // The shim is not null and is the definition's instance.
    static bool FindToolMatch(const Tooldef& def, const Shim* shim);
    // Sets the context and teaches input n (1-4) of the test tool by the
    // input tool's type. 1 when taught; 0 when the input tool did not
    // succeed, is missing, or its type has no teach plan.
    int UpdateWidenings(Tcl_Interp* interp, Tcl_HashTable* table, TestShim* test, int input, const char* inputKey,
                        const char* testName, const Tooldef& def);

private:
    int teach(const TeachPlan& plan, Shim* input);
    void teachResult(const TeachPlan& plan, const TaughtResult& result, BaseTool* tool);
    // The value of a result of the input tool; false when the tool gives
    // none (an element past the found ones included).
    bool readValue(const TaughtResult& result, BaseTool* tool, int index, float& value);
    void teachText(const TaughtResult& result, BaseTool* tool, const TestCondition& condition);
    void teachLocation(const TaughtResult& result, BaseTool* tool);
    // Writes a grown condition back in the form the plan asks for.
    void writeBack(const TeachPlan& plan, const TestCondition& grown, bool mathForm);

    Widen m_widen;
    // The widening context of the input being taught.
    Tcl_Interp* m_interp = nullptr;
    std::string m_input_tool;
    TestShim* m_test = nullptr;
    int m_input = 0;
    std::string m_test_name;
    std::string m_input_key;
    std::list<TestCondition>* m_conditions = nullptr;
    TOOLTYPE m_type = TT_END;
};

}  // namespace lmsx
