#pragma once
// OcrShim: the script's OCR/OCV tool (tool type "ocr"). Each instance owns
// one OcrTool that reads a line of characters inside a rectangle with a
// font trained into the current inspection and, as OCV, compares it with
// an expected string. Parameters come from the array "tcl_ocr"; the
// expected string ("param_ocv_string") is {USERCONST userconst text} or
// {EIPCONST string_region_N text}, the latter a fieldbus string region
// whose first text it is (the tool is then registered with the iteration
// preamble). The instance command only runs the tool, following its
// locating tool; in remote-teach mode the tool's FPGA data is loaded again
// first. Conditions: the string length, the read string (a text condition
// on element 1 under its mask) and the OCV success.
//
// Runs in the Tcl task; the instance command holds the binding's run mutex,
// a run reads the inspection manager's flags under its task mutex.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "bindings/ToolBinding.h"
#include "tools/ocr/OcrTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;
class ShimParameterList;

class OcrShim : public Shim {
public:
    // The tool reads its font from the current inspection's file.
    OcrShim(const char* name, Tcl_HashTable* table);
    ~OcrShim() override;

    // One word runs the tool; more do nothing (TCL_OK, empty result).
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // 0 for a list of key-value pairs, whatever its values held: a value out
    // of its range or a word of no table is reported on the console and the
    // field keeps its value or takes the key's fallback, and a tool that is
    // not ready to run (no font) is reported too. A Tcl error for a wrong
    // word count or a list that is no list.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    // The string length and the read string, into their conditions.
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_tool->GetSuccessFlag() != 0 ? 1 : 0; }
    int ResetResults() override;
    // Copies of the parameters, the results and the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }
    void reload_FPGA() override { m_tool->reload_FPGA(); }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_ocr_tool(Tcl_Interp* interp);

    OcrParams* GetParamsPtr() { return m_tool->GetParamsPtr(); }
    OcrResults* GetResultsPtr() { return m_tool->GetResultsPtr(); }
    OcrStatistics* GetStatsPtr() { return m_tool->GetStatsPtr(); }

private:
    void readKeys(ShimParameterList& list, Tcl_Interp* interp);
    // "param_ocv_string": {USERCONST userconst text} or {EIPCONST
    // string_region_N text}; what does not fit is reported and not taken.
    void ParseOcvParam(Tcl_Interp* interp, const char* text);

    Tcl_HashTable* m_table;
    std::unique_ptr<OcrTool> m_tool;
    InspMgrTask* m_inspmgr;
    TY_TRANS_ROT_DATA m_identity;
    ShimRotation m_rotation;
};

}  // namespace lmsx
