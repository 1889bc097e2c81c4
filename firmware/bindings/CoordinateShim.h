#pragma once
// CoordinateShim: the script's coordinate tool (tool type "coordinate").
// Each instance owns one CoordinateTool that assembles a point with a
// direction from three inputs, each another tool's result or a typed
// constant: "param_coordinate_x", "param_coordinate_y" and
// "param_coordinate_angle" of the array "tcl_coordinateShim", each a list
// of exactly one input reference (ShimInputs.h). The instance command only
// runs the tool; the tool judges its own conditions.
//
// Runs in the Tcl task; the instance command holds the binding's run mutex
// and a run the inspection manager's task mutex.
#include <list>
#include <memory>

#include "bindings/Shim.h"
#include "tools/inspection/CoordinateTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class InspMgrTask;

class CoordinateShim : public Shim {
public:
    CoordinateShim(const char* name, Tcl_HashTable* table);
    ~CoordinateShim() override;

    // One word runs the tool; more do nothing (TCL_OK, empty result).
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // 0 whatever the inputs held: each input that is given and resolves is
    // stored, the others are reported on the console. The tool runs only
    // with all three.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    // x and y as the tool judges them (real-world units when the camera
    // file's converter applies to locations), and the angle.
    void UpdateTest(std::list<TestCondition>* conditions) override;
    int Succeeded() override { return m_tool->GetSuccessFlag() ? 1 : 0; }
    int ResetResults() override;
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return m_tool.get(); }

    const CoordinateToolResults* GetResultsPtr() const { return m_tool->GetResultsPtr(); }
    const TY_TOOL_STATS* GetStatsPtr() const { return m_tool->GetStatsPtr(); }

private:
    // One input key: a list of exactly one reference of four words.
    void parseInput(Tcl_Interp* interp, const char* text);

    Tcl_HashTable* m_table;
    std::unique_ptr<CoordinateTool> m_tool;
    InspMgrTask* m_inspmgr;
};

}  // namespace lmsx
