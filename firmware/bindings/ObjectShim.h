#pragma once
// ObjectShim: the script's object tool (tool type "object"). Each instance
// owns one ObjectTool that counts and measures bright and dark objects
// (runs between two edges) along a line or an elliptical arc (array
// "tcl_object"). What it shares with the edge binding is LineScanShim's;
// here are its own keys, results, conditions and snapshot.
#include <list>
#include <memory>

#include "bindings/LineScanShim.h"
#include "tools/inspection/ObjectTool.h"

struct Tcl_Interp;
struct Tcl_HashTable;

namespace lmsx {

class ObjectShim : public LineScanShim {
public:
    ObjectShim(const char* name, Tcl_HashTable* table);
    ~ObjectShim() override;

    // "result_object_width" names an object by its index (from 1): an
    // index of 0 or beyond the objects fails.
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_results != nullptr ? m_results->success : 0; }
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    TY_OBJECT_TOOL_RESULTS* GetResults() { return m_results; }
    TY_OBJECT_TOOL_STATS* GetStats() { return m_stats; }
    TY_OBJECT_TOOL_PARAMS* GetParams() { return m_params; }

private:
    LineScanFields fields() override;
    int setOwnKey(const char* key, const char* text, bool creation) override;
    void answerOwnKey(Tcl_Interp* interp, const char* key) override;
    bool answerResult(Tcl_Interp* interp, const char* key, bool setting) override;
    void initializeTool() override { m_tool->initialize(); }
    void executeTool(TY_TRANS_ROT_DATA* relocation) override;
    TY_TRANS_ROT_DATA* ownRelocation() override { return &m_params->identity_trans_rot; }
    void resetTool() override { m_tool->reset_results(); }
    void reloadTool() override { m_tool->reload_FPGA(); }

    std::unique_ptr<ObjectTool> m_tool;
    TY_OBJECT_TOOL_PARAMS* m_params = nullptr;
    TY_OBJECT_TOOL_RESULTS* m_results = nullptr;
    TY_OBJECT_TOOL_STATS* m_stats = nullptr;
};

}  // namespace lmsx
