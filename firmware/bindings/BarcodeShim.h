#pragma once
// BarcodeShim: the script's barcode tool (tool type "barcode", array
// "tcl_barcode"). Each run reads DataMatrix, PDF417, linear and postal
// symbols in the search rectangle; the script reads per-symbol results by
// key and test tools check the data against a compare text, quality values
// against limits and grades against letters.
//   BarcodeShim.cpp         construction, parameters, keys, run, snapshot
//   BarcodeShimSymbols.cpp  per-symbol answers and the test conditions
//
// A per-symbol key answers one piece per symbol of the last run, in the
// tool's order: words (types, statuses, grades), corners and dimensions
// separated by one blank, so that the answer is a Tcl list with an element
// per symbol; the numbers as "%d\n" or "%.2f\n" each, their line ends
// separating them. The data of one symbol is its text as read; the data of
// several symbols is a Tcl list of their texts (each text one element,
// whatever bytes it holds).
//
// Runs in the Tcl task; the run reads the inspection manager's flags under
// its task mutex.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/inspection/BarcodeTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class BarcodeShim : public Shim {
public:
    // The tool's defaults over the current field of view; without a camera
    // the binding is left without a tool (its creation then fails).
    BarcodeShim(const char* name, Tcl_HashTable* table);
    ~BarcodeShim() override;

    // One word runs the tool; two read a key; three set a settable key or
    // read a result. Unknown keys answer an empty result.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list. A problem (a wrong word count, a word of no
    // table, a symbology list without a known word, a bad rotation type) is
    // recorded in the tracking log, the field keeps its value and the
    // creation goes on: the tool is initialised all the same, and the answer
    // is then a Tcl error naming the last problem.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override;
    int GetNumberResultsFound() override { return 1; }
    int ResetResults() override;
    // A new block: the parameters, the results with a copy of every symbol
    // (each in its own record family) and the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    const TY_BARCODE_TOOL_PARAMS* GetParams() const { return &m_params; }
    BcrResults* GetResults() { return m_results; }
    const TY_BARCODE_TOOL_STATS* GetStats() const { return &m_stats; }
    // The data of the first symbol of the last successful run; null when
    // that run read none (or none ran).
    const char* GetBarcodeReadData() const { return m_has_read_data ? m_read_data.c_str() : nullptr; }

    // The corners as "{%.2f ... %.2f}" and the dimensions as "{%d %d}" into
    // the caller's buffer of size bytes; 1, or 0 for a null buffer or a
    // text that does not fit.
    static int Point2String(const TY_BARCODE_COORDINATES& corners, char* buffer, size_t size);
    static int Dimensions2String(const TY_BARCODE_2D_DIMENSION& dimensions, char* buffer, size_t size);

private:
    int run_barcode_tool(Tcl_Interp* interp);
    void update_stats();
    int RemoteTeachUpdate();

    // ---- The parsers of the keys, shared by creation and instance calls ----
    // Appends the known words of a Tcl list (exact letter case) to the
    // symbologies and counts them; unknown words are left out. False while
    // no symbology is known.
    bool addSymbologies(const char* text);
    // A settable key of an instance call; false when the key is none.
    bool setParameterKey(Tcl_Interp* interp, const char* key, const char* value, int& code);
    // Result keys (BarcodeShimSymbols.cpp for the per-symbol ones); false
    // when the key is none.
    bool answerResultKey(Tcl_Interp* interp, const char* key);
    bool answerSymbolKey(Tcl_Interp* interp, const char* key);

    // The symbol a condition's index chooses (1 the first), or null when the
    // index is outside the symbols found.
    const BarcodeToolRecord* indexedSymbol(const TestCondition& condition) const;

    Tcl_HashTable* m_table;
    std::unique_ptr<BarcodeTool> m_tool;
    InspMgrTask* m_inspmgr;
    TY_BARCODE_TOOL_PARAMS m_params;
    BcrResults* m_results = nullptr;
    TY_BARCODE_TOOL_STATS m_stats;
    ShimRotation m_rotation;
    Tcl_Region m_search_region;
    bool m_stats_started = false;
    bool m_has_read_data = false;
    std::string m_read_data;
};

}  // namespace lmsx
