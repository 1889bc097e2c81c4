#pragma once
// BlobShim: the script's blob tool (tool type "blob"). Each instance owns one
// BlobTool that finds connected regions by threshold or colour, filters and
// sorts them, and with "param_find" hands the first blob's position and
// angle on to the tools that follow it (a rotation source).
//   BlobShim.cpp            construction, the parameter list, run, snapshot
//   BlobShimKeys.cpp        the keys of an instance call, and their parsers
//   BlobShimConditions.cpp  conditions of the test tools, measured values
//
// A key reads the same from the parameter list and from an instance call
// (one parser per key). The region and the probe regions are the binding's
// until the tool is initialised, the tool's afterwards; a snapshot holds
// copies of its own. Runs in the Tcl task.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/BlobTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class BlobShim : public Shim {
public:
    // As the average-grey binding: without a field of view the binding is
    // left without its tool, and the maker refuses it.
    BlobShim(const char* name, Tcl_HashTable* table);
    ~BlobShim() override;

    // One word runs the tool; otherwise ParseTclRegression.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list (array "tcl_blob"); 0 when every key was taken and
    // the tool initialised, else a Tcl error with the first refusal.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results != nullptr ? m_results->success : 0; }
    // The relocation handed on; 0 when the last run succeeded.
    int get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation) override;
    int GetNumberResultsFound() override { return 1; }
    int ResetResults() override;
    // A new block (the caller owns *snapshot->block) with copies of the
    // parameters, their region and probe regions included, the results and
    // the statistics: it stays whole after the binding is deleted.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    TY_BLOB_TOOL_RESULTS* GetResults() { return m_results; }
    TY_BLOB_TOOL_STATS* GetStats() { return &m_stats; }
    TY_BLOB_TOOL_PARAMS GetParams() const;

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_blob_tool(Tcl_Interp* interp);
    // In remote-teach mode the tool learns its probes again. Returns 1.
    int remoteTeach();

    // Keys of an instance call: a parameter key with a value is read as an
    // instance call reads it (numbers and flags never refused; "adaptive" or
    // the absolute threshold, "dark_blobs" or bright blobs), stored, and the
    // tool initialised again; the answer is the stored value. A result key
    // ignores a value. An unknown key answers nothing.
    int ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

private:
    // ---- Parsers shared by creation and instance calls (BlobShimKeys.cpp).
    // TCL_OK, or a Tcl error naming the key (an unknown threshold type at
    // creation); nothing changes on an error ----
    // A key's word as the creation (`creation`) or an instance call reads
    // it: the two read some words differently.
    int setParameter(Tcl_Interp* interp, const char* key, const char* text, bool creation = true);
    bool answerParameter(Tcl_Interp* interp, const char* key);
    // Back to the record's default (filter limits).
    void resetParameter(const char* key);
    bool answerResult(Tcl_Interp* interp, const char* key);

    int setMorphology(const char* text);
    int setColorProbes(Tcl_Interp* interp, const char* text);
    // A use flag and, when it ends set, its limits from the list.
    void readFilter(ShimParameterList& list, const char* useKey, int32_t& use, const char* minKey,
                    const char* maxKey);
    void readFind(ShimParameterList& list);
    void dropOwnedRegions();

    void update_stats();
    bool evaluateBlobFloatTest(std::list<TestCondition>* conditions, const char* name, float value, bool teach);
    bool evaluateNthBlobFloatTest(std::list<TestCondition>* conditions, const char* name, bool angle, bool teach);
    void updateConditionNthBlob(std::list<TestCondition>* conditions, const char* name);

    Tcl_HashTable* m_table;
    std::unique_ptr<BlobTool> m_tool;
    InspMgrTask* m_inspmgr;
    Tcl_Interp* m_interp = nullptr;
    TY_BLOB_TOOL_PARAMS m_params;
    // The regions belong to the binding until initialize hands them on.
    bool m_regions_handed = false;
    ShimRotation m_rotation;
    TY_BLOB_TOOL_RESULTS* m_results = nullptr;
    TY_BLOB_TOOL_STATS m_stats;
    bool m_stats_started = false;
};

}  // namespace lmsx
