#pragma once
// AvgGrayShim: the script's average-grey tool (tool type "avggray"). Each
// instance owns one AvgGrayTool that measures the average grey level and its
// standard deviation inside a region, optionally following a locating tool.
// Parameters come from the array "tcl_avggray"; results are read by the
// "result_" keys, and "result_average" and "result_std_dev" can be tested.
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/AvgGrayTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class AvgGrayShim : public Shim {
public:
    // Builds the tool and a region over the current field of view. Without
    // a field of view (no camera) the binding is left without its tool, and
    // the maker refuses it.
    AvgGrayShim(const char* name, Tcl_HashTable* table);
    ~AvgGrayShim() override;

    // One word runs the tool; two read a result key (a third word is
    // ignored: this binding has no settable key). TCL_OK, or a Tcl error for
    // more than three words.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list; 0 when every key was taken (the tool is then
    // initialised), else a Tcl error with the first refusal.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results != nullptr ? m_results->success : 0; }
    int GetNumberResultsFound() override { return 1; }
    int ResetResults() override;
    // A new block (the caller owns *snapshot->block): copies of the results
    // and the statistics; no parameters.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    TY_AVGGRAY_TOOL_RESULTS* GetResults() { return m_results; }
    TY_AVGGRAY_TOOL_STATS* GetStats() { return &m_stats; }
    const TY_AVGGRAY_TOOL_PARAMS& GetParams() const { return m_params; }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_avggray_tool(Tcl_Interp* interp);

private:
    int setRejectLevel(const char* word, int32_t& level);
    void update_stats();

    Tcl_HashTable* m_table;
    std::unique_ptr<AvgGrayTool> m_tool;
    InspMgrTask* m_inspmgr;
    Tcl_Interp* m_interp = nullptr;
    TY_AVGGRAY_TOOL_PARAMS m_params;
    // The region belongs to the binding until initialize hands it on.
    bool m_region_handed = false;
    TY_TRANS_ROT_DATA m_identity;
    ShimRotation m_rotation;
    TY_AVGGRAY_TOOL_RESULTS* m_results = nullptr;
    TY_AVGGRAY_TOOL_STATS m_stats;
    bool m_stats_started = false;
};

}  // namespace lmsx
