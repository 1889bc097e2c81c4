#pragma once
// ColorMatchShim: the script's colour-match tool (tool type "colormatch",
// array "tcl_colormatch"). Each instance owns one ColorMatchTool that
// compares the colour inside a region with a reference taught from the
// inspection's reference image, optionally following a locating tool; in
// remote-teach mode a remote-teachable instance learns the reference again
// from the current image before its run. Its test passes when the tool
// finds a match and every enabled condition on "result_match_percent",
// "result_brightness" and "result_color_match_test_result" holds.
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/ColorMatchTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class ColorMatchShim : public Shim {
public:
    // Builds the tool and a region over the current field of view, and
    // takes the current inspection's reference image. Without a field of
    // view (no camera) the binding is left without its tool, and the maker
    // refuses it.
    ColorMatchShim(const char* name, Tcl_HashTable* table);
    ~ColorMatchShim() override;

    // One word runs the tool; two read a key; three set the match percent
    // threshold (0-100), the brightness tolerance (0-255) or the
    // remote-teachable flag as at creation (a bad value is a Tcl error and
    // changes nothing) and read it back. A result key with a value changes
    // nothing and answers its value; an unknown key answers nothing.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list; 0 when every key was taken and the tool learnt
    // its reference in the region, else a Tcl error naming the first
    // refusal.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    int Succeeded() override { return m_tool->GetSuccessFlag() ? 1 : 0; }
    int ResetResults() override;
    // A new block (the caller owns *snapshot->block): copies of the results
    // and the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    ColorMatchToolParams* GetParamsPtr() { return m_tool->GetParamsPtr(); }
    const ColorMatchToolResults* GetResultsPtr() const { return m_tool->GetResultsPtr(); }
    const TY_TOOL_STATS* GetStatsPtr() const { return m_tool->GetStatsPtr(); }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_colormatch_tool(Tcl_Interp* interp);

private:
    // One parser per settable key, for the list (`creation`: the limits
    // out of range are reported and left) and the instance call (stored as
    // read); TCL_OK, or kNotSettable for the other keys.
    int setKey(const char* key, const char* text, bool creation);
    bool answerKey(Tcl_Interp* interp, const char* key);

    Tcl_HashTable* m_table;
    std::unique_ptr<ColorMatchTool> m_tool;
    InspMgrTask* m_inspmgr;
    Tcl_Interp* m_interp = nullptr;
    ShimRotation m_rotation;
};

}  // namespace lmsx
