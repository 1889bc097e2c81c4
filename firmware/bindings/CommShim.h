#pragma once
// CommShim: the script's communication tool (tool type "comm"). Each
// instance owns one CommTool that sends chosen results of other tools,
// fixed texts, end-of-line marks, the inspection's frame number and
// optionally the current image to comm ports, the remote command channel
// or the PLC register table, once per run. Parameters come from the array
// "tcl_comm":
//   param_port          list of com1 com2 ip1 .. ip10 plcdata rcc (required)
//   param_start_string, param_end_string   texts with \r \n \t \\ \" \xHH
//   param_delimiter     text as written
//   param_eol           <cr-lf> <lf-cr> <cr> <lf>
//   param_labels        enabled, true or 1 on; any other word off
//   param_conditional, param_conditional_state   output only while that
//                       tool's verdict passes (pass) or fails (fail)
//   param_image_export_format bmp, param_image_export_resolution 1:1 4:1
//                       16:1 64:1, param_image_export_type grayscale
//                       rgb24bit bayer: the image as the first item
//   param_output_list   the items in order (CommShimOutputList.cpp)
// The tools named in the output list must exist when the line runs. The
// instance command runs the tool or reads result_success and
// result_execution_time.
//
// Runs in the Tcl task; a run reads the inspection manager's flags under
// its task mutex.
#include <list>
#include <memory>
#include <string>

#include "bindings/Shim.h"
#include "tools/output/CommTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class CommToolData;
class CommToolDataImage;
class InspMgrTask;
class ShimParameterList;
class TclList;

class CommShim : public Shim {
public:
    // Condition states of the output.
    enum ConditionState { CONDITION_NONE = 0, CONDITION_PASS = 1, CONDITION_FAIL = 2 };

    CommShim(const char* name, Tcl_HashTable* table);
    ~CommShim() override;

    // One word runs the tool; two or three read result_success or
    // result_execution_time (a value changes nothing; other keys answer
    // nothing). TCL_OK, or a Tcl error for more words.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // 0 when every key was taken and the tool took its ports; else a Tcl
    // error with the first refusal (the console line printed). While the
    // inspection is in teach mode the tool is made with its output off.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // Passes while the tool succeeded and its values meet the enabled
    // conditions on result_success and result_execution_time (100 us
    // units, as the key reads).
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    int Succeeded() override { return m_results->success; }
    int ResetResults() override;
    // The success word, execution time and status, no buffers; the
    // statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    // The iteration step; the calling interpreter's result becomes the
    // manager's continue flag.
    int run_comm_tool(Tcl_Interp* interp);

    TY_COMM_TOOL_RESULTS* GetResults() { return m_results; }
    const TY_COMM_TOOL_STATS* GetStats() const { return &m_stats; }
    // The ports and items the creation built (null before it), as the tool
    // took them: valid while the binding lives.
    const std::list<TY_COMM_PORT_ID>* GetPorts() const { return m_params.ports; }
    const std::list<CommToolData*>* GetItems() const { return m_params.items; }
    bool GetRccFlag() const { return m_params.rcc; }
    Shim* GetConditionTool() const { return m_condition_tool; }
    int GetConditionState() const { return m_condition_state; }

private:
    void readKeys(ShimParameterList& list, Tcl_Interp* interp);
    int setPorts(Tcl_Interp* interp, const char* text);
    void setImageExport(const char* word);
    // A start or end string: its escapes decoded (a zero byte ends it); the
    // empty text gives none.
    void setText(char*& field, const std::string& text);
    bool outputDue();
    // Frees what the record points to while the binding still owns it.
    void releaseParams();

    // The output list (CommShimOutputList.cpp): every element in order.
    void ParseOutputList(Tcl_Interp* interp, const char* text);
    // False when the name is no instance (its directive list is then not
    // taken).
    bool addToolItem(Tcl_Interp* interp, const std::string& name, const std::string& directives);
    void addDirectives(Tcl_Interp* interp, CommToolData& item, const std::string& toolName, const std::string& text);
    void addDirective(CommToolData& item, const std::string& toolName, const TclList& words, int location, int count,
                      int length);

    Tcl_HashTable* m_table;
    std::unique_ptr<CommTool> m_tool;
    TY_COMM_TOOL_RESULTS* m_results;
    InspMgrTask* m_inspmgr;
    TY_COMM_TOOL_PARAMS m_params;
    bool m_params_handed = false;
    CommToolDataImage* m_image_item = nullptr;
    TY_COMM_TOOL_STATS m_stats;
    bool m_stats_started = false;
    Shim* m_condition_tool = nullptr;
    int m_condition_state = CONDITION_NONE;
};

}  // namespace lmsx
