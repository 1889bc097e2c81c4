// The coordinate tool's binding.
#include "bindings/CoordinateShim.h"

#include <tcl.h>

#include "bindings/ShimInputs.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Connects a script's coordinate tool to the tool object it owns. Creation loads the script's
// parameters into a Tcl array, and the text of an input key goes through parseInput, which stores
// it in the tool once it resolves. The later calls (run, evaluate, update, reset, snapshot) work
// on that same tool object.
constexpr const char* kCoordinateShimArray = "tcl_coordinateShim";
constexpr const char* kCoordinateShimOwner = "coordinate";
constexpr int kInputWords = 4;
// In the order the tool takes its inputs.
constexpr const char* kInputKeys[] = {"param_coordinate_x", "param_coordinate_y", "param_coordinate_angle"};

const ShimMakerRegistration coordinateShimRegistration(TT_COORDINATE, makeToolShim<CoordinateShim>);

}  // namespace

CoordinateShim::CoordinateShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_COORDINATE), m_table(table), m_tool(std::make_unique<CoordinateTool>(GetName())),
      m_inspmgr(InspMgrTask::Instance())
{
}

CoordinateShim::~CoordinateShim() = default;

int CoordinateShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // A wrong object count is only printed here; whether creation stops is decided by the result
    // of load, which gets the same objc.
    if (objc != 3) {
        conPrintf("Error parsing TCL Inspect File - Coordinate section needs 3 objects \n");
    }
    ShimParameterList list(interp, kCoordinateShimArray);
    if (list.load(objc, objv, "coordinate name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    for (const char* key : kInputKeys) {
        // The callback answers TCL_OK even when parseInput turned the text down, so one bad input
        // is not passed back as a Tcl error.
        list.apply(key, [&](const char* text) {
            parseInput(interp, text);
            return TCL_OK;
        });
    }
    return list.finish();
}

void CoordinateShim::parseInput(Tcl_Interp* interp, const char* text)
{
    // The text is a list within a list: "{a b c d}" has one outer element of four words and goes
    // on, while "a b c d" has four outer elements and is refused by the size check.
    const TclList inputs(text);
    if (!inputs.valid()) {
        conPrintf("Error parsing TCL inspect script - coordinate tool invalid inputs list 0\n");
        return;
    }
    if (inputs.size() != 1) {
        conPrintf("Error parsing TCL inspect script - coordinate tool invalid input. \n");
        return;
    }
    const TclList words(inputs.text(0).c_str());
    if (!words.valid()) {
        conPrintf("Error parsing TCL inspect script - coordinate tool invalid inputs list 1\n");
        return;
    }
    MathInputs_t input;
    // The word count is tested first, so parseNumericInput sees exactly four words, and the tool
    // gets the input only after TCL_OK, not a partly filled one.
    if (words.size() == kInputWords &&
        parseNumericInput(interp, m_table, kCoordinateShimOwner, words, input) == TCL_OK) {
        m_tool->StoreInputs(input);
    }
}

int CoordinateShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const[])
{
    return runOnlyCommand(*this, m_inspmgr, interp, objc, *m_tool);
}

int CoordinateShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    m_tool->EvaluateTest(conditions, pass, teach);
    return 0;
}

void CoordinateShim::UpdateTest(std::list<TestCondition>* conditions)
{
    updateCondition(conditions, "result_coordinate_x", m_tool->GetCoordinateX(true));
    updateCondition(conditions, "result_coordinate_y", m_tool->GetCoordinateY(true));
    updateCondition(conditions, "result_coordinate_angle", m_tool->GetCoordinateAngle(true));
}

int CoordinateShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

int CoordinateShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    // The unique_ptr takes over the raw snapshot the tool returns. The typed null means that no
    // inputs are handed over with it.
    return handOverSnapshot(snapshot,
                            std::unique_ptr<ToolSnapshot<CoordinateToolResults>>(m_tool->TakeToolSnapshot()),
                            static_cast<const CoordinateInputs_t*>(nullptr));
}

}  // namespace lmsx
