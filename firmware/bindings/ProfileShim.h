#pragma once
// ProfileShim: the script's profile tools, "profile_line" (tool type 26),
// which fits a line to the edge points found along a linear ribbon, and
// "profile_circle" (tool type 25), which fits a circle or an arc along a
// circular ribbon (array "tcl_prof" for both). Each instance owns one
// ProfileTool, optionally following a locating tool; the tool type decides
// the ribbon, the shape's tested results and nothing else. Its keys are read
// at creation only. Before each run it tells the tool whether to draw its
// annotation.
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <list>
#include <memory>
#include <vector>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/ProfileTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;
class ShimParameterList;

class ProfileShim : public Shim {
public:
    // A type other than the two profile types is reported on the console;
    // such a binding refuses every parameter list.
    ProfileShim(const char* name, Tcl_HashTable* table, TOOLTYPE type);
    ~ProfileShim() override;

    // One word runs the tool; two read a key (both types answer every key).
    // A value, more words or an unknown key is a Tcl error (with the
    // binding's console line).
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list; 0 when every key was taken and the tool accepted
    // its ribbon, else a Tcl error naming the first refusal.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_tool->GetSuccessFlag() ? 1 : 0; }
    int ResetResults() override;
    int ResetAnnotations() override;
    // A new block (the caller owns *snapshot->block): copies of the
    // parameters (without the ribbon), of the results holding their own
    // share of a pooled annotation, and of the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    ProfileToolParams* GetParams() { return m_tool->GetParamsPtr(); }
    ProfileToolResults* GetResults() { return m_tool->GetResultsPtr(); }
    ProfileToolStats* GetStats() { return m_tool->GetStatsPtr(); }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_profile_tool(Tcl_Interp* interp);

private:
    bool isCircle() const { return GetType() == TT_PROFILE_CIRCLE; }
    // The ribbon of the shape built from its keys (none when they do not
    // make one).
    void readRibbon(Tcl_Interp* interp);
    bool answerKey(Tcl_Interp* interp, const char* key);
    // One tested value of the shape, by condition name; an angular one is
    // judged as a clockwise range.
    struct TestedValue {
        const char* name;
        float value;
        bool angular;
    };
    std::vector<TestedValue> testedValues() const;

    Tcl_HashTable* m_table;
    std::unique_ptr<ProfileTool> m_tool;
    InspMgrTask* m_inspmgr;
    Tcl_Interp* m_interp = nullptr;
    TY_TRANS_ROT_DATA m_identity;
    ShimRotation m_rotation;
};

}  // namespace lmsx
