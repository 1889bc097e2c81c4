#pragma once
// EdgeShim: the script's edge tool (tool type "edge", array "tcl_edge"). Each
// instance owns one EdgeTool that finds grey-level edges along a line or an
// elliptical arc. What it shares with the object binding is LineScanShim's;
// here are its own keys ("param_edge_type", "param_min_edge_width"), its
// results, conditions and snapshot.
#include <list>
#include <memory>

#include "bindings/LineScanShim.h"
#include "tools/inspection/EdgeTool.h"

struct Tcl_Interp;
struct Tcl_HashTable;

namespace lmsx {

class EdgeShim : public LineScanShim {
public:
    EdgeShim(const char* name, Tcl_HashTable* table);
    ~EdgeShim() override;

    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results != nullptr ? m_results->success : 0; }
    // A new block (the caller owns *snapshot->block): copies of the results,
    // lists and profiles included, and of the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    TY_EDGE_TOOL_RESULTS* GetResults() { return m_results; }
    TY_EDGE_TOOL_STATS* GetStats() { return m_stats; }
    TY_EDGE_TOOL_PARAMS* GetParams() { return m_params; }

private:
    LineScanFields fields() override;
    int setOwnKey(const char* key, const char* text, bool creation) override;
    void answerOwnKey(Tcl_Interp* interp, const char* key) override;
    bool answerResult(Tcl_Interp* interp, const char* key, bool setting) override;
    void initializeTool() override { m_tool->initialize(); }
    void executeTool(TY_TRANS_ROT_DATA* relocation) override;
    TY_TRANS_ROT_DATA* ownRelocation() override { return &m_params->trans_rot; }
    void resetTool() override { m_tool->reset_results(); }
    void reloadTool() override { m_tool->reload_FPGA(); }

    std::unique_ptr<EdgeTool> m_tool;
    TY_EDGE_TOOL_PARAMS* m_params = nullptr;
    TY_EDGE_TOOL_RESULTS* m_results = nullptr;
    TY_EDGE_TOOL_STATS* m_stats = nullptr;
};

}  // namespace lmsx
