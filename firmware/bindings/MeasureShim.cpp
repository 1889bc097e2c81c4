// The measure tool's binding.
#include "bindings/MeasureShim.h"

#include <tcl.h>

#include <cstring>

#include "bindings/ShimInputs.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Ties the script's measure command to a MeasureTool and turns Tcl words into the tool's
// parameters. CreateShim() reads the parameter array and looks up the input and rotation tools in
// the instance table. After that a one-word call passes through AccessShim() to RunMeasureTool(),
// and a longer one to ParseTclRegression(). The binding keeps no copies: m_params and m_results
// point at the tool's own records, so key reads, conditions and Succeeded() see whatever the last
// run or reset left there.
constexpr const char* kMeasureShimArray = "tcl_MeasureShim";
// Word that, at creation only, selects an input's reference point in place of a numbered measure
// point.
constexpr const char* kReferencePoint = "reference_point";

// Exact words, as the script writes them.
constexpr WordValue kOrigins[] = {{"absolute_origin", ABSOLUTE_ORIGIN}, {"relative_origin", RELATIVE_ORIGIN}};
constexpr WordValue kOperations[] = {{"two_points", MEASURE_TWO_POINTS},
                                     {"two_lines", MEASURE_TWO_LINES},
                                     {"line_and_point", MEASURE_LINE_AND_POINT},
                                     {"array_and_point", MEASURE_ARRAY_AND_POINT},
                                     {"array_and_line", MEASURE_ARRAY_AND_LINE}};
constexpr WordValue kStrategies[] = {{"smallest_min_distance", NEAREST_POINT},
                                     {"largest_min_distance", FARTHEST_POINT}};
constexpr WordValue kRotations[] = {{"absolute", ROTATION_ABSOLUTE}, {"relative", ROTATION_RELATIVE}};

// Constructed during static initialization, so the maker for TT_MEASURE is registered without a
// call from elsewhere.
const ShimMakerRegistration measureShimRegistration(TT_MEASURE, makeToolShim<MeasureShim>);

// A result point as the key answers it: a list of one point.
void measureShimAnswerPoint(Tcl_Interp* interp, const Point& point) { setNewedStringResult(interp, Shim::PointArray2String(&point, 1)); }

}  // namespace

// Members are initialized in the order the class declares them: m_tool has to stay declared before
// m_params and m_results, which are fetched from it.
MeasureShim::MeasureShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_MEASURE), m_table(table), m_tool(std::make_unique<MeasureTool>(GetName())),
      m_inspmgr(InspMgrTask::Instance()), m_params(m_tool->GetParamsPtr()), m_results(m_tool->GetResultsPtr())
{
    // Measure points count from 1 here, so an input whose key is absent from the array uses its
    // first point.
    m_params->input1_measure_point = 1;
    m_params->input2_measure_point = 1;
}

MeasureShim::~MeasureShim() = default;

// Each key's lambda returns TCL_OK or a refusal, and list.finish() gives the outcome at the end.
// Parameters are written straight into the tool's record as they are parsed, so a refused list can
// leave earlier keys already applied.
int MeasureShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    // Cleared before the list is loaded: setInput() only adds bits, so a bit from an earlier
    // creation would otherwise vouch for an input that this list does not name.
    m_params->inputs_present = 0;
    ShimParameterList list(interp, kMeasureShimArray);
    if (list.load(objc, objv, "measure name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    for (int which : {1, 2}) {
        list.apply(which == 1 ? "param_input1" : "param_input2", [&](const char* name) {
            setInput(which, name);
            return TCL_OK;
        });
    }
    for (int which : {1, 2}) {
        list.apply(which == 1 ? "param_input1_measure_point" : "param_input2_measure_point", [&](const char* word) {
            setMeasurePoint(which, word, true);
            return TCL_OK;
        });
    }
    list.apply("param_origin_type", [&](const char* word) {
        return setOriginType(word) ? TCL_OK : badValue(interp, "param_origin_type", word);
    });
    list.apply("param_operation_type", [&](const char* word) {
        if (!parseExactWord(word, kOperations, m_params->operation_type)) {
            return consoleRefusal(interp, "MeasureShim ERROR - Invalid Operation Type parsed: %s \n", word);
        }
        return TCL_OK;
    });
    // The word table yields a plain int32_t, so the strategy goes through a local and is cast to
    // the enum only once the word has matched; a refused word leaves the field alone.
    list.apply("param_array_strategy", [&](const char* word) {
        int32_t strategy = 0;
        if (!parseExactWord(word, kStrategies, strategy)) {
            return consoleRefusal(interp, "MeasureShim ERROR - Invalid Array Strategy parsed: %s \n", word);
        }
        m_params->array_strategy = static_cast<ArrayMeasurementStrategy>(strategy);
        return TCL_OK;
    });
    list.apply("param_rotation_type", [&](const char* word) {
        int32_t rotation = 0;
        if (!parseExactWord(word, kRotations, rotation)) {
            return consoleRefusal(interp, "MeasureShim ERROR - Invalid Rotation Type parsed: %s \n", word);
        }
        m_tool->SetRotationType(static_cast<ROTATIONTYPE>(rotation));
        return TCL_OK;
    });
    // Cannot refuse the list: setRotationTool() answers TCL_OK even when the name is unknown.
    list.apply("param_rotation_tool", [&](const char* name) { return setRotationTool(name); });
    // Only the exact word "false" turns the offset off. Other words turn it on, so "0" and "False"
    // both give 1.
    list.apply("param_offset_enabled", [&](const char* word) {
        m_params->offset_enabled = std::strcmp(word, "false") != 0 ? 1 : 0;
        return TCL_OK;
    });
    return list.finish();
}

// Stores the tool pointer of the named instance as input 1 or 2. Both failure paths return before
// the record is touched, so the pointer field may still hold an older tool; inputs_present is what
// tells whether the input counts.
void MeasureShim::setInput(int which, const char* name)
{
    // A name that is no instance, or an instance without a tool, leaves the
    // input out; the creation goes on.
    Shim* input = FindShim(m_table, name);
    if (input == nullptr) {
        conPrintf(which == 1 ? "%s MeasureShim::CreateShim() ERROR - Null Input Tool 1 (%s) shim ptr \n"
                             : "%s MeasureShim::CreateShim() ERROR - Null Input Tool 2 %s shim ptr \n",
                  GetName(), name);
        return;
    }
    BaseTool* tool = input->GetToolPtr();
    if (tool == nullptr) {
        conPrintf("%s MeasureShim::CreateShim() ERROR - Null Input Tool %d (%s) tool ptr \n", GetName(), which, name);
        return;
    }
    (which == 1 ? m_params->input1 : m_params->input2) = tool;
    // The input number doubles as its bit: input 1 sets bit 0 and input 2 sets bit 1, so 3 means
    // both were found. A third input would need the value 4 here, not 3.
    m_params->inputs_present |= which;
}

// An instance call changes the number alone and leaves the reference flag as creation set it. At
// creation both fields are written together: "reference_point" gives point 1 with flag 1, and "3"
// gives point 3 with flag 0.
void MeasureShim::setMeasurePoint(int which, const char* word, bool creation)
{
    uint32_t& point = which == 1 ? m_params->input1_measure_point : m_params->input2_measure_point;
    if (!creation) {
        point = static_cast<uint32_t>(integerOfWord(word));
        return;
    }
    int32_t& reference = which == 1 ? m_params->input1_is_reference_point : m_params->input2_is_reference_point;
    if (std::strcmp(word, kReferencePoint) == 0) {
        point = 1;
        reference = 1;
        return;
    }
    point = static_cast<uint32_t>(integerOfWord(word));
    reference = 0;
}

bool MeasureShim::setOriginType(const char* word)
{
    return parseExactWord(word, kOrigins, m_params->origin_type);
}

// An unknown name is reported and then passed on as a null tool, which replaces a rotation tool
// set earlier. An instance that has no tool ends the same way, but without a console line.
int MeasureShim::setRotationTool(const char* name)
{
    Shim* rotation = FindShim(m_table, name);
    if (rotation == nullptr) {
        conPrintf("%s MeasureShim::CreateShim() ERROR - Null Rotational Tool %s shim ptr \n", GetName(), name);
    }
    m_tool->SetRotationTool(rotation != nullptr ? rotation->GetToolPtr() : nullptr);
    return TCL_OK;
}

// Routes the call by word count; ParseTclRegression() reads objv[1], so the one-word case has to
// be taken out here first.
int MeasureShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        RunMeasureTool();
        return TCL_OK;
    }
    return ParseTclRegression(interp, objc, objv);
}

// When tools may not run, the results are reset instead, so that those of an earlier run do not
// pass for this one's.
int MeasureShim::RunMeasureTool()
{
    {
        // The inner block limits the hold to the flag check and the reset. The measurement itself
        // starts after the mutex is released.
        MutexHold hold(m_inspmgr->taskMutex());
        if (!m_inspmgr->m_tools_may_run) {
            m_tool->ResetResults();
            return 0;
        }
    }
    m_tool->RunMeasureTool();
    return 0;
}

// Needs at least two words. The result is cleared first, so a key that matches nothing ends in
// TCL_OK with an empty answer.
int MeasureShim::ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc > 3) {
        return wrongArgs(interp, "measure ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    const char* value = objc == 3 ? Tcl_GetString(objv[2]) : nullptr;
    Tcl_ResetResult(interp);
    const TY_MEASURE_TOOL_RESULTS& r = *m_results;
    for (int which : {1, 2}) {
        if (std::strcmp(key, which == 1 ? "param_input1_measure_point" : "param_input2_measure_point") == 0) {
            if (value != nullptr) {
                setMeasurePoint(which, value, false);
            }
            return TCL_OK;
        }
    }
    if (std::strcmp(key, "param_origin_type") == 0) {
        // An instance call ignores a word of no table.
        if (value != nullptr) {
            setOriginType(value);
        }
        // Answers the type now in effect, for reads and sets alike; after an ignored word the
        // script gets the old value back.
        setIntResult(interp, m_params->origin_type);
        return TCL_OK;
    }
    // In each row one of the three pointers is set, and which one it is decides how the value is
    // formatted. The pointers lead into the tool's live results, so a new result key needs only a
    // new row.
    const struct {
        const char* key;
        const Point* point;
        const float* real;
        const int32_t* integer;
    } results[] = {
        {"result_measure_location_point1", &r.measure_location_point1, nullptr, nullptr},
        {"result_measure_location_point2", &r.measure_location_point2, nullptr, nullptr},
        {"result_point", &r.point, nullptr, nullptr},
        {"result_distance", nullptr, &r.distance, nullptr},
        {"result_angle", nullptr, &r.angle, nullptr},
        {"result_distance_x", nullptr, &r.distance_x, nullptr},
        {"result_distance_y", nullptr, &r.distance_y, nullptr},
        {"result_execution_time", nullptr, nullptr, &r.execution_time},
        {"result_success", nullptr, nullptr, &r.success},
    };
    for (const auto& entry : results) {
        if (std::strcmp(key, entry.key) != 0) {
            continue;
        }
        // Checked ahead of the pointers, so a set attempt answers 1 for a point, a real or an
        // integer key alike.
        if (value != nullptr) {
            setIntResult(interp, 1);
        } else if (entry.point != nullptr) {
            measureShimAnswerPoint(interp, *entry.point);
        } else if (entry.real != nullptr) {
            setDoubleResult(interp, *entry.real);
        } else {
            setIntResult(interp, *entry.integer);
        }
        break;
    }
    return TCL_OK;
}

// The verdict travels in `pass`; the return value is 0 whether the conditions held or not.
int MeasureShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    m_tool->EvaluateTest(conditions, pass, teach);
    return 0;
}

// Writes the four numeric results into the conditions of the same names; the point results have no
// condition here.
void MeasureShim::UpdateTest(std::list<TestCondition>* conditions)
{
    updateCondition(conditions, "result_distance", m_results->distance);
    updateCondition(conditions, "result_angle", m_results->angle);
    updateCondition(conditions, "result_distance_x", m_results->distance_x);
    updateCondition(conditions, "result_distance_y", m_results->distance_y);
}

int MeasureShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

// The unique_ptr takes over the snapshot that the tool allocated. The typed null stands in the
// parameter position, so this binding hands over no parameters with it.
int MeasureShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    return handOverSnapshot(snapshot, std::unique_ptr<MeasureTool::Snapshot>(m_tool->TakeToolSnapshot()),
                            static_cast<const MeasureShimParams*>(nullptr));
}

}  // namespace lmsx
