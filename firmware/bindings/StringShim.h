#pragma once
// StringShim: the script's string tool (tool type "str"). Each instance
// owns one StringTool applying a string operation to two operands under an
// optional mask. Parameters come from the array "tcl_string": the operands
// and the mask as string input references, the operation and six
// qualifier flags. A reference is {tool result index} (a barcode, OCR or
// string tool's text result), {USERCONST userconst text} or, for the mask,
// {USERCONST string_mask text} (text in the script's escaped form), or
// {EIPCONST string_region_N text} (mask: mask_region_N, N 1 to 6), a
// fieldbus string region with its first text; a tool with a fieldbus
// operand is registered with the iteration preamble. The instance command
// only runs the tool; the tool's verdict is its conditions' answer and the
// condition of a communication tool's output.
//
// Runs in the Tcl task; the instance command holds the binding's run mutex
// and a run the inspection manager's task mutex.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "tools/inspection/StringTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;
class TclList;

class StringShim : public Shim {
public:
    StringShim(const char* name, Tcl_HashTable* table);
    ~StringShim() override;

    // One word runs the tool; more do nothing (TCL_OK, empty result).
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // 0 for a list of key-value pairs, whatever its references and
    // operation held (what the tool cannot take is reported on the
    // console); a Tcl error for a wrong word count or no such list.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The tool's verdict.
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    int Succeeded() override { return m_tool->GetSuccessFlag() ? 1 : 0; }
    // 1 when the last operation came out true.
    int GetToolResult() override { return m_tool->GetTestResultFlag() ? 1 : 0; }
    int ResetResults() override;
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    const StringToolResults* GetResultsPtr() const { return m_tool->GetResultsPtr(); }
    const TY_TOOL_STATS* GetStatsPtr() const { return m_tool->GetStatsPtr(); }

private:
    // One input reference, stored when it can be; what cannot is reported.
    void parseInput(Tcl_Interp* interp, const char* text, StringTool::StringInputId id);
    // A USERCONST or EIPCONST constant; false, reported, for a text beyond
    // the input's buffer.
    bool parseConstant(const TclList& words, StringTool::StringInputId id, StringInput& input);

    Tcl_HashTable* m_table;
    std::unique_ptr<StringTool> m_tool;
    InspMgrTask* m_inspmgr;
};

}  // namespace lmsx
