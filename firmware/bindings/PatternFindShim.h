#pragma once
// PatternFindShim: the script's grey-level pattern find tool (tool type
// "pattern", array "tcl_pattern_find"). The tool learns its pattern when the
// parameter list is taken, from the reference image of the inspection that
// is current then; each run finds the pattern, and the binding hands the
// first match's position and angle to the tools that follow it. In remote
// teach a counting, teachable tool learns again from the current image;
// every other tool puts its own pattern back into the engine.
//
// Runs in the Tcl task; the run reads the inspection manager's flags and
// mode under its task mutex.
#include <cstdint>
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/pattern/PatternFindTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;
class ROIData;

class PatternFindShim : public Shim {
public:
    // The tool's defaults over the current field of view; without a camera
    // the binding is left without a tool (its creation then fails).
    PatternFindShim(const char* name, Tcl_HashTable* table);
    ~PatternFindShim() override;

    // One word runs the tool; two read a key; three set a settable
    // parameter (a bad value is a Tcl error and changes nothing) and answer
    // it, or answer a result key (its value, or 1 for the keys that say so).
    // Unknown keys answer an empty result.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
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
    int run_pattern_find_tool(Tcl_Interp* interp);
    void update_stats();
    int RemoteTeachUpdate();

    // The parsers of the settable keys, shared by creation and instance
    // calls; false when the key is none of them.
    bool setParameter(Tcl_Interp* interp, const char* key, const char* word, int& code);
    // The value of a parameter key; false when the key is none.
    bool answerParameter(Tcl_Interp* interp, const char* key);
    // A result key; `setting` for the three-word form. False when the key is none.
    bool answerResult(Tcl_Interp* interp, const char* key, bool setting);
    int setSearchRegion(Tcl_Interp* interp, const char* text);
    // Hands the record to the tool, which teaches from it.
    void teach();

    Tcl_HashTable* m_table;
    std::unique_ptr<PatternFindTool> m_tool;
    InspMgrTask* m_inspmgr;
    Tcl_Interp* m_interp = nullptr;
    TY_PATTERN_FIND_TOOL_PARAMS m_params;
    ShimRotation m_rotation;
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
