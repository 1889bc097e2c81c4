#pragma once
// BeadShim: the script's bead tool (tool type "bead", array "tcl_bead").
// Each instance owns one BeadTool that follows a clicked path with a
// sampling strip and measures the width of a dark or light bead along it,
// splitting the path into good, narrow and wide regions; optionally it
// follows a locating tool. Its keys are read at creation only. Before each
// run it tells the tool whether to draw its annotation, and in remote-teach
// mode has it load its path into the FPGA again. The widths, counts and
// region lengths can be tested.
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <list>
#include <memory>
#include <vector>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/BeadTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class AreaROI;
class InspMgrTask;

class BeadShim : public Shim {
public:
    BeadShim(const char* name, Tcl_HashTable* table);
    ~BeadShim() override;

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
    int ResetAnnotations() override;
    // A new block (the caller owns *snapshot->block): a copy of the results,
    // region and point lists included, holding its own share of a pooled
    // annotation, and of the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }
    void reload_FPGA() override { m_tool->reload_FPGA(); }

    BeadToolParams* GetParams() { return m_tool->GetParamsPtr(); }
    BeadToolResults* GetResults() { return m_tool->GetResultsPtr(); }
    BeadToolStats* GetStats() { return m_tool->GetStatsPtr(); }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_bead_tool(Tcl_Interp* interp);

private:
    // "param_masks": the elements that read as regions are added (the
    // others skipped); the regions are the binding's, the tool holds their
    // pointers.
    int setMasks(Tcl_Interp* interp, const char* text);
    bool answerKey(Tcl_Interp* interp, const char* key);

    Tcl_HashTable* m_table;
    InspMgrTask* m_inspmgr;
    // Declared before the tool, which refers to them until it goes.
    std::vector<std::unique_ptr<AreaROI>> m_masks;
    std::unique_ptr<BeadTool> m_tool;
    Tcl_Interp* m_interp = nullptr;
    TY_TRANS_ROT_DATA m_identity;
    ShimRotation m_rotation;
};

}  // namespace lmsx
