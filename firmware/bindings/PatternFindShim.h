#pragma once
// PatternFindShim: the script's grey-level pattern find tool (tool type
// "pattern", array "tcl_pattern_find"). The tool learns its pattern when the
// parameter list is taken, from the reference image of the inspection that
// is current then; each run finds the pattern, and the binding hands the
// first match's position and angle to the tools that follow it. In remote
// teach a counting, teachable tool learns again from the current image;
// every other tool puts its own pattern back into the engine. The instance
// call and the run are TeachingShim's.
#include <cstdint>
#include <list>
#include <memory>

#include "bindings/TeachingShim.h"
#include "tools/pattern/PatternFindTool.h"

namespace lmsx {

class ROIData;

class PatternFindShim : public TeachingShim {
public:
    // The tool's defaults over the current field of view; without a camera
    // the binding is left without a tool (its creation then fails).
    PatternFindShim(const char* name, Tcl_HashTable* table);
    ~PatternFindShim() override;

    // The parameter list, then the teach. Every key is read; any refusal
    // fails the creation (first refusal in the result) and nothing is taught.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results->success; }
    // The first match's relocation; 0 after a successful run, 1 otherwise.
    int get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation) override;
    int GetNumberResultsFound() override { return 1; }
    int ResetResults() override;
    // A new block: the results (matches copied) and the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }
    void reload_FPGA() override;

    const TY_PATTERN_FIND_TOOL_PARAMS* GetParams() const { return &m_params; }
    TY_PATTERN_FIND_TOOL_RESULTS* GetResults() { return m_results; }
    const TY_PATTERN_FIND_TOOL_STATS* GetStats() const { return &m_stats; }

private:
    bool isSettable(const char* key) const override;
    bool setParameter(Tcl_Interp* interp, const char* key, const char* word, bool creation, int& code) override;
    bool answerParameter(Tcl_Interp* interp, const char* key) override;
    bool answerResult(Tcl_Interp* interp, const char* key, bool setting) override;
    void teach() override;
    // A counting, teachable tool learns from the current image; any other
    // puts its pattern back into the engine, where another tool's teach may
    // have replaced it.
    void remoteTeach() override;
    void execute(TY_TRANS_ROT_DATA* relocation) override;
    TY_TRANS_ROT_DATA* ownRelocation() override { return &m_params.identity_trans_rot; }

    void update_stats();

    std::unique_ptr<PatternFindTool> m_tool;
    TY_PATTERN_FIND_TOOL_PARAMS m_params;
    TY_PATTERN_FIND_TOOL_RESULTS* m_results = nullptr;
    TY_PATTERN_FIND_TOOL_STATS m_stats;
    Tcl_Region m_search_region;
    bool m_stats_started = false;
    // The pattern region until the first teach, which hands it to the tool;
    // the tool's from then on, handed again with each teach.
    ROIData* m_pattern_region_kept = nullptr;
    ROIData* m_pattern_region = nullptr;
};

}  // namespace lmsx
