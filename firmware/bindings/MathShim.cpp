// The math tool's binding.
#include "bindings/MathShim.h"

#include <tcl.h>

#include <cstring>

#include "bindings/ShimInputs.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Connects a script's math command to one MathTool: CreateShim feeds it the inputs and operation
// from the parameter list, and AccessShim later runs it or answers its keys. The tool holds the
// operation, inputs and output, so tests, resets and snapshots are passed on to it. Inputs are
// resolved through the shim table given at construction.
constexpr const char* kMathShimArray = "tcl_math";
constexpr const char* kOwner = "math";
// Words of a reference the math tool reads: the selector may be left out.
constexpr int kLeastInputWords = 3;

const ShimMakerRegistration mathShimRegistration(TT_MATH, makeToolShim<MathShim>);

}  // namespace

// The base class is initialised before the members, so GetName() already works when the tool is
// created with it.
MathShim::MathShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_MATH), m_table(table), m_tool(std::make_unique<MathTool>(GetName())),
      m_inspmgr(InspMgrTask::Instance())
{
}

MathShim::~MathShim() = default;

int MathShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // This only prints; whether creation fails is decided by load, which receives the same word
    // count. The callbacks below answer TCL_OK whatever they read, so a skipped input does not
    // fail through them.
    if (objc != 3) {
        conPrintf("Error parsing TCL Inspect File - math section needs 3 objects \n");
    }
    ShimParameterList list(interp, kMathShimArray);
    if (list.load(objc, objv, "math name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    list.apply("param_inputs", [&](const char* text) {
        parseInputs(interp, text);
        return TCL_OK;
    });
    list.apply("param_operation", [&](const char* word) {
        setOperation(word);
        return TCL_OK;
    });
    return list.finish();
}

void MathShim::parseInputs(Tcl_Interp* interp, const char* text)
{
    const TclList inputs(text);
    if (!inputs.valid()) {
        refuseBadInputList(interp, kOwner, text);
        return;
    }
    if (inputs.size() > MAX_INPUTS) {
        conPrintf("math tool %s: only the first %d of %d inputs are read \n", GetName(), MAX_INPUTS, inputs.size());
    }
    // The limit counts list entries, not stored inputs, so a skipped entry still uses up a place.
    // If the second of three names no number, the first and third are stored; if it is not a valid
    // list, reading stops and only the first is kept.
    for (int i = 0; i < inputs.size() && i < MAX_INPUTS; ++i) {
        const TclList words(inputs.text(i).c_str());
        if (!words.valid()) {
            refuseBadInputList(interp, kOwner, inputs.text(i).c_str());
            return;
        }
        // An input that names no number of a tool is reported and skipped.
        MathInputs_t input;
        if (parseNumericInput(interp, m_table, kOwner, words, input) == TCL_OK) {
            m_tool->StoreInputs(input);
        }
    }
}

void MathShim::setOperation(const char* word)
{
    // The tool reports a word it does not know on the console.
    m_tool->StoreOperation(word);
}

int MathShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // Held until return on every path, so a run and the reading or setting of a key exclude each
    // other; the run step below relies on it being held already.
    RunSemHold hold(*this);
    if (objc == 1) {
        runHeldToolStep(m_inspmgr, interp, *m_tool);
        return TCL_OK;
    }
    if (objc > 3) {
        return wrongArgs(interp, "math ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    if (std::strcmp(key, "param_operation") == 0) {
        if (objc == 3) {
            setOperation(Tcl_GetString(objv[2]));
        }
        // The answer is read back from the tool after any set, so it shows the operation actually
        // held. For the result keys a third word is ignored and the value is simply read.
        const char* operation = MathTool::GetOpTypeString(m_tool->GetOperation());
        setStringResult(interp, operation != nullptr ? operation : "");
    } else if (std::strcmp(key, "result_success") == 0) {
        setIntResult(interp, Succeeded());
    } else if (std::strcmp(key, "result_output") == 0) {
        setDoubleResult(interp, m_tool->GetOutput());
    } else {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

int MathShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool)
{
    // The verdict travels in pass alone; the return value is 0 whether the test passed or not.
    pass = m_tool->EvaluateTest(conditions);
    return 0;
}

void MathShim::UpdateTest(std::list<TestCondition>* conditions)
{
    // For a boolean operation the conditions are left as they are; otherwise the current output is
    // handed on for "result_output".
    if (!MathTool::IsBoolean(m_tool->GetOperation())) {
        updateCondition(conditions, "result_output", m_tool->GetOutput());
    }
}

int MathShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

int MathShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    // The unique_ptr owns the new snapshot until handOverSnapshot receives it. The cast gives the
    // null pointer a type, as no inputs are passed along.
    return handOverSnapshot(snapshot, std::unique_ptr<ToolSnapshot<MathToolResults>>(m_tool->TakeToolSnapshot()),
                            static_cast<const MathInputs_t*>(nullptr));
}

}  // namespace lmsx
