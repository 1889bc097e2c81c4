#pragma once
// MathShim: the script's math tool (tool type "math"). Each instance owns
// one MathTool computing one number from up to 100 inputs, each another
// tool's result or a typed constant, by an operation. Parameters come from
// the array "tcl_math": "param_inputs" (a list of input references,
// ShimInputs.h) and "param_operation". The instance command runs the tool,
// or reads "param_operation", "result_success" and "result_output"
// ("param_operation" may also be set). The tool judges its own conditions.
//
// Runs in the Tcl task; the instance command holds the binding's run mutex
// and a run the inspection manager's task mutex.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "tools/inspection/MathTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class MathShim : public Shim {
public:
    // Inputs read from one list; the rest are reported and left out.
    static constexpr int MAX_INPUTS = 100;

    MathShim(const char* name, Tcl_HashTable* table);
    ~MathShim() override;

    // One word runs the tool; two read a key, three set "param_operation"
    // (the other keys answer their value and change nothing). TCL_OK, or a
    // Tcl error for more words.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // 0 whatever the inputs and the operation held (what the tool cannot
    // take is reported on the console); a Tcl error for a wrong word count.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The tool's verdict on its "result_output" condition.
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    // "result_output", unless the operation is a comparison.
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_tool->GetSuccessFlag() ? 1 : 0; }
    int ResetResults() override;
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    const MathToolResults* GetResultsPtr() const { return m_tool->GetResultsPtr(); }
    const TY_TOOL_STATS* GetStatsPtr() const { return m_tool->GetStatsPtr(); }

private:
    // The input references (the first 100): a list that is no list ends
    // the reading with a console line; an input that names no number of a
    // tool is reported and skipped.
    void parseInputs(Tcl_Interp* interp, const char* text);
    void setOperation(const char* word);

    Tcl_HashTable* m_table;
    std::unique_ptr<MathTool> m_tool;
    InspMgrTask* m_inspmgr;
};

}  // namespace lmsx
