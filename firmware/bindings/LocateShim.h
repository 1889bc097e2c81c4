#pragma once
// LocateShim: the script's locate tool (tool type "locate", array
// "tcl_locate"). Each instance owns one LocateTool that finds the first edge
// along a line and measures its position and, optionally, its angle; the
// move from the taught reference point to that edge is the relocation it
// hands to every tool that names it as its rotation tool. The scan keys are
// the edge binding's, on a straight line only. "result_rotation" can be
// tested.
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <cstdint>
#include <list>
#include <memory>

#include "bindings/LineScanKeys.h"
#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/LocateTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class LocateShim : public Shim {
public:
    LocateShim(const char* name, Tcl_HashTable* table);
    ~LocateShim() override;

    // One word runs the tool. Two read a parameter or result key; three set
    // a parameter (as an instance call reads it: choice words as written, a
    // word of no table leaving the field), initialise the tool again and
    // answer it. A result key with a value changes nothing and answers the value,
    // or 1 for the profiles. Unknown keys answer an empty result.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list; 0 when it was taken (the tool is then
    // initialised), else a Tcl error: a wrong word count or an unknown
    // rotation type.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // A plain condition on "result_rotation" (degrees); other names pass.
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results->success; }
    // The relocation found by the last run; 0 when that run succeeded.
    int get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation) override;
    int GetNumberResultsFound() override { return 1; }
    int ResetResults() override;
    // A new block (the caller owns *snapshot->block): copies of the results,
    // profiles included, and of the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    TY_LOCATE_TOOL_RESULTS* GetResults() { return m_results; }
    TY_LOCATE_TOOL_STATS* GetStats() { return &m_stats; }
    const TY_LOCATE_TOOL_PARAMS& GetParams() const { return m_params; }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_locate_tool(Tcl_Interp* interp);

private:
    // The arc fields of the shared scan keys, which a locate line never uses.
    struct UnusedArc {
        int32_t kind = 0;
        float centerX = 0.0f;
        float centerY = 0.0f;
        float xAxis = 0.0f;
        float yAxis = 0.0f;
        float rotation = 0.0f;
        float startAngle = 0.0f;
        float stopAngle = 0.0f;
        int32_t clockwise = 0;
    };

    LineScanFields scanFields();
    // One parser per parameter key, for the list (`creation`) and the
    // instance call; TCL_OK, or kNotAKey.
    int setKey(const char* key, const char* text, bool creation);
    bool answerParameter(Tcl_Interp* interp, const char* key);
    bool answerResult(Tcl_Interp* interp, const char* key, bool setting);
    void update_stats();

    Tcl_HashTable* m_table;
    std::unique_ptr<LocateTool> m_tool;
    InspMgrTask* m_inspmgr;
    Tcl_Interp* m_interp = nullptr;
    TY_LOCATE_TOOL_PARAMS m_params;
    UnusedArc m_arc;
    ShimRotation m_rotation;
    TY_LOCATE_TOOL_RESULTS* m_results = nullptr;
    TY_LOCATE_TOOL_STATS m_stats;
    bool m_stats_started = false;
};

}  // namespace lmsx
