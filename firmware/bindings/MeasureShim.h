#pragma once
// MeasureShim: the script's measure tool (tool type "measure"). Each
// instance owns one MeasureTool measuring distance and angle between the
// measure points, lines or point arrays of two input tools. Parameters come
// from the array "tcl_MeasureShim"; the tool keeps them in its own record
// (MeasureShimParams), which the communication tool's measure item reads.
// The tool resolves its inputs, follows its rotation tool and judges its
// conditions itself.
//
// Runs in the Tcl task; a run reads the inspection manager's flags under
// its task mutex and runs the tool without it.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "tools/inspection/MeasureTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class MeasureShim : public Shim {
public:
    MeasureShim(const char* name, Tcl_HashTable* table);
    ~MeasureShim() override;

    // One word runs the tool (the result is not set). Otherwise word 1 is a
    // key (ParseTclRegression). TCL_OK, or a Tcl error for more than three
    // words.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // 0 when the list was taken; else a Tcl error with the first refusal
    // (an origin, operation, array strategy or rotation type of no table).
    // An input or rotation tool that is no instance is reported and left
    // out.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results->success; }
    int ResetResults() override;
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    // The keys of the instance command: the measure points and the origin
    // type read and set, the results read (a value changes nothing and
    // answers 1).
    int ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
    // The iteration step.
    int RunMeasureTool();

    MeasureShimParams* GetParams() { return m_params; }
    const TY_MEASURE_TOOL_RESULTS* GetResults() const { return m_results; }
    const TY_MEASURE_TOOL_STATS* GetStats() const { return m_tool->GetStatsPtr(); }

private:
    // Input `which` (1 or 2) from an instance name; one that is no
    // instance with a tool is reported and left out.
    void setInput(int which, const char* name);
    // "reference_point" or a number at creation (`creation`); a number in
    // an instance call.
    void setMeasurePoint(int which, const char* word, bool creation);
    // False, the type unchanged, for a word of no table.
    bool setOriginType(const char* word);
    int setRotationTool(const char* name);

    Tcl_HashTable* m_table;
    std::unique_ptr<MeasureTool> m_tool;
    InspMgrTask* m_inspmgr;
    MeasureShimParams* m_params;
    const TY_MEASURE_TOOL_RESULTS* m_results;
};

}  // namespace lmsx
