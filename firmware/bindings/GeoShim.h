#pragma once
// GeoShim: the script's geometric find and count tool (tool type "geo",
// array "tcl_geo"). The tool learns its pattern's edges when the parameter
// list is taken, from the reference image of the inspection that is current
// then; each run finds the best match (or counts all of them), and the
// binding hands the best match's position and angle to the tools that
// follow it. In remote teach a counting, teachable tool learns again from
// the current image, and every tool then puts its edges back into the
// engine. The instance call and the run are TeachingShim's.
//   GeoShim.cpp         construction, parameters, remote teach, snapshot
//   GeoShimResults.cpp  result keys, conditions, measured values, statistics
#include <cstdint>
#include <list>
#include <memory>

#include "bindings/TeachingShim.h"
#include "tools/pattern/GeoTool.h"

namespace lmsx {

class GeoShim : public TeachingShim {
public:
    // The tool's defaults over the current field of view; without a camera
    // the binding is left without a tool (its creation then fails).
    GeoShim(const char* name, Tcl_HashTable* table);
    ~GeoShim() override;

    // The parameter list, then the teach. Every key is read; any refusal
    // fails the creation (first refusal in the result) and nothing is taught.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results->success; }
    // The best match's relocation; 0 after a successful run, 1 otherwise.
    int get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation) override;
    int GetNumberResultsFound() override { return 1; }
    int ResetResults() override;
    // A new block: the parameters (without their regions), the results
    // (matches copied) and the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }
    void reload_FPGA() override;

    const TY_GEO_TOOL_PARAMS* GetParams() const { return &m_params; }
    TY_GEO_TOOL_RESULTS* GetResults() { return m_results; }
    const TY_GEO_TOOL_STATS* GetStats() const { return &m_stats; }

private:
    // GeoShim.cpp
    bool isSettable(const char* key) const override;
    bool setParameter(Tcl_Interp* interp, const char* key, const char* word, bool creation, int& code) override;
    bool answerParameter(Tcl_Interp* interp, const char* key) override;
    // The tool takes the regions over and learns.
    void teach() override;
    // A counting, teachable tool learns from the current image; every tool
    // then puts its edges back into the engine.
    void remoteTeach() override;
    void execute(TY_TRANS_ROT_DATA* relocation) override;
    TY_TRANS_ROT_DATA* ownRelocation() override { return &m_params.abs_trans_rot_data; }
    // The two generations of rotation limit keys.
    void readRotationLimits(ShimParameterList& list, Tcl_Interp* interp);

    // GeoShimResults.cpp
    bool answerResult(Tcl_Interp* interp, const char* key, bool setting) override;
    void update_stats();

    std::unique_ptr<GeoTool> m_tool;
    TY_GEO_TOOL_PARAMS m_params;
    TY_GEO_TOOL_RESULTS* m_results = nullptr;
    TY_GEO_TOOL_STATS m_stats;
    Tcl_Region m_search_region;
    bool m_stats_started = false;
    // The pattern region is the binding's until the first teach hands it to the tool.
    bool m_region_handed = false;
};

}  // namespace lmsx
