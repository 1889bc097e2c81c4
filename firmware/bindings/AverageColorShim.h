#pragma once
// AverageColorShim: the script's average-colour tool (tool type
// "averagecolor", array "tcl_ac"). Each instance owns one AverageColorTool
// that measures the average and spread of each colour channel inside an
// area region, optionally following a locating tool. Its keys are read at
// creation only; the twelve channel averages and deviations can be tested
// (the hue average as a clockwise angular range).
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/AverageColorTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class AverageColorShim : public Shim {
public:
    AverageColorShim(const char* name, Tcl_HashTable* table);
    ~AverageColorShim() override;

    // One word runs the tool; two read a key. A value, more words or an
    // unknown key is a Tcl error (with the binding's console line).
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list; 0 when every key was taken and the tool accepted
    // them, else a Tcl error naming the first refusal.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_tool->GetSuccessFlag() ? 1 : 0; }
    int ResetResults() override;
    // A new block (the caller owns *snapshot->block): copies of the
    // parameters (without the region), the results and the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    AverageColorToolParams* GetParams() { return m_tool->GetParamsPtr(); }
    const AverageColorToolResults* GetResults() const { return m_tool->GetResultsPtr(); }
    const AverageColorToolStats* GetStats() const { return m_tool->GetStatsPtr(); }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_averagecolor_tool(Tcl_Interp* interp);

private:
    bool answerKey(Tcl_Interp* interp, const char* key);

    Tcl_HashTable* m_table;
    std::unique_ptr<AverageColorTool> m_tool;
    InspMgrTask* m_inspmgr;
    Tcl_Interp* m_interp = nullptr;
    TY_TRANS_ROT_DATA m_identity;
    ShimRotation m_rotation;
};

}  // namespace lmsx
