// The locate tool's binding.
#include "bindings/LocateShim.h"

#include <tcl.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "bindings/BindingKeys.h"
#include "bindings/ShimValues.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"

namespace lmsx {

namespace {

// Connects a Tcl instance to the LocateTool it owns. Words are parsed by setKey into m_params,
// which reach the tool only through initialize, so every store has to be followed by that call. A
// call with a single word runs the tool through runToolStep, and later calls read the outcome
// through m_results, a pointer obtained from the tool at construction. The measured relocation is
// also offered to other bindings and tested as a rotation.
constexpr const char* kLocateShimArray = "tcl_locate";
constexpr LineScanNames kNames{"LocateShim", "Locate Tool"};
// The default detection level: mid-grey.
constexpr uint8_t kDetectionValue = 128;
// The order matters: setScanWord accepts the first word in any letter case at creation, the others
// only as written.
constexpr WordValue kEdgeTypes[] = {{"bright_to_dark_edge", LOCATE_EDGE_BRIGHT_TO_DARK},
                                    {"dark_to_bright_edge", LOCATE_EDGE_DARK_TO_BRIGHT},
                                    {"any_edge", LOCATE_EDGE_ANY}};
// The keys only the locate tool has; an instance call may set each.
constexpr const char* kOwnKeys[] = {"param_edge_type", "param_min_edge_width", "param_reference_point",
                                    "param_enable_rotation", "param_reference_angle"};
// The answer of setKey for a key that is no parameter.
constexpr int kNotAKey = kNotALineScanKey;

// Nothing else here refers to this object; constructing it is what ties TT_LOCATE to the maker of
// LocateShim.
const ShimMakerRegistration registration(TT_LOCATE, makeToolShim<LocateShim>);

using LocateSnapshot = ResultsSnapshot<TY_LOCATE_TOOL_RESULTS, TY_LOCATE_TOOL_STATS>;

// Every key let through here must have a branch in setKey, because AccessShim does not look at
// setKey's answer.
bool isSettable(const char* key) { return lineScanKeySettable(key) || isKeyOf(key, kOwnKeys); }

void answerPoint(Tcl_Interp* interp, const Point& point) { setNewedStringResult(interp, Shim::Point2String(point)); }

}  // namespace

LocateShim::LocateShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_LOCATE), m_table(table), m_inspmgr(InspMgrTask::Instance())
{
    // These defaults stand for keys that the parameter list leaves out, so they must be in place
    // before CreateShim parses it.
    m_params.roi_width = 1;
    m_params.detection_value = kDetectionValue;
    m_params.edge_type = LOCATE_EDGE_ANY;
    m_tool = std::make_unique<LocateTool>(GetName());
    m_results = m_tool->get_results_ptr();
    // Gives the results a relocation to refer to before the first run. It lies in this shim's own
    // record and so stays valid as long as the shim does.
    m_results->trans_rot_in_use = &m_params.identity_trans_rot;
    m_tool->reset_results();
}

LocateShim::~LocateShim() = default;

LineScanFields LocateShim::scanFields()
{
    TY_LOCATE_TOOL_PARAMS& p = m_params;
    // LineScanFields consists of references, and each must be bound to something. This path is a
    // line, so the arc members are bound to m_arc. The order must follow the struct's declaration:
    // two swapped members of the same type would still compile.
    UnusedArc& a = m_arc;
    return LineScanFields{a.kind,        a.centerX,        a.centerY,         a.xAxis,       a.yAxis,     a.rotation,
                          a.startAngle,  a.stopAngle,      a.clockwise,       p.start_point, p.end_point, p.roi_width,
                          p.sample_rate, p.detection_type, p.detection_value, p.filter_type};
}

int LocateShim::setKey(const char* key, const char* text, bool creation)
{
    // Only the settable shared keys go to the shared parser, so "param_region" and the arc angles
    // fall through to kNotAKey.
    if (lineScanKeySettable(key)) {
        LineScanFields fields = scanFields();
        return setLineScanKey(key, text, fields, kNames, creation);
    }
    const std::string k = key;
    if (k == "param_edge_type") {
        setScanWord(text, kEdgeTypes, std::size(kEdgeTypes), creation, m_params.edge_type);
    } else if (k == "param_min_edge_width") {
        m_params.min_edge_width = integerOfWord(text);
    } else if (k == "param_reference_point") {
        m_params.reference_point = pointOfWords(text);
    } else if (k == "param_enable_rotation") {
        // Creation and instance calls read the flag word with different functions; either way
        // exactly 1 or 0 is stored.
        m_params.enable_rotation = (creation ? flagOfWord(text) : exactFlagOfWord(text)) ? 1 : 0;
    } else if (k == "param_reference_angle") {
        m_params.reference_angle = static_cast<float>(realOfWord(text));
    } else {
        return kNotAKey;
    }
    return TCL_OK;
}

int LocateShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    ShimParameterList list(interp, kLocateShimArray);
    if (list.load(objc, objv, "locate name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    auto key = [&](const char* name) {
        list.apply(name, [&](const char* text) { return setKey(name, text, true); });
    };
    // readLineScanKeys is not used because it would also take the region, the arc angles and the
    // direction. The rotation keys keep the same place as there, between the width and the sample
    // rate.
    for (const char* name : {"param_start_point", "param_end_point", "param_roi_width"}) {
        key(name);
    }
    applyRotationKeys(list, interp, m_table, m_rotation);
    for (const char* name :
         {"param_sample_rate", "param_detection_type", "param_detection_value", "param_filter_type"}) {
        key(name);
    }
    for (const char* name : kOwnKeys) {
        key(name);
    }
    // A refused key ends the creation before initialize, so the tool is not set up from a partly
    // read record.
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    m_tool->initialize(m_params);
    return TCL_OK;
}

int LocateShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        run_locate_tool(interp);
        return TCL_OK;
    }
    if (objc > 3) {
        return wrongArgs(interp, "locate ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    // A value given for a result key or an unknown key is not stored; the call goes on as a query.
    if (objc == 3 && isSettable(key)) {
        setKey(key, Tcl_GetString(objv[2]), false);
        m_tool->initialize(m_params);
    }
    // Parameters are tried before results. Each answer function returns false without a match, and
    // only when both fail is the result cleared.
    if (!answerParameter(interp, key) && !answerResult(interp, key, objc == 3)) {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}

bool LocateShim::answerParameter(Tcl_Interp* interp, const char* key)
{
    if (answerLineScanKey(interp, key, scanFields())) {
        return true;
    }
    if (std::strcmp(key, "param_reference_point") == 0) {
        answerPoint(interp, m_params.reference_point);
        return true;
    }
    const TY_LOCATE_TOOL_PARAMS& p = m_params;
    // The integer casts are needed: inside braces an int variable does not convert to double
    // implicitly, while the float angle widens without a cast.
    return answerNumberKey(interp, key,
                           {{"param_edge_type", static_cast<double>(p.edge_type), false},
                            {"param_min_edge_width", static_cast<double>(p.min_edge_width), false},
                            {"param_enable_rotation", static_cast<double>(p.enable_rotation), false},
                            {"param_reference_angle", p.reference_angle, true}});
}

bool LocateShim::answerResult(Tcl_Interp* interp, const char* key, bool setting)
{
    const TY_LOCATE_TOOL_RESULTS& r = *m_results;
    // Built anew on each call, so the points come from the latest results.
    const struct {
        const char* key;
        Point point;
    } points[] = {{"result_edge_location_point", r.edge_location_point},
                  {"result_edge_offset_point", r.edge_offset_point},
                  {"result_rotation_origin", Point{r.trans_rot.rotation_origin_x, r.trans_rot.rotation_origin_y}}};
    for (const auto& entry : points) {
        if (std::strcmp(key, entry.key) == 0) {
            answerPoint(interp, entry.point);
            return true;
        }
    }
    if (answerNumberKey(interp, key,
                        {{"result_success", static_cast<double>(r.success), false},
                         {"result_execution_time", static_cast<double>(r.execution_time), false},
                         {"result_rotation", r.trans_rot.rotation_in_degrees, true},
                         {"result_delta_x", r.delta_x, true},
                         {"result_delta_y", r.delta_y, true}})) {
        return true;
    }
    std::string list;
    // By now only the profile lists are left; false tells AccessShim that the key is unknown.
    if (!profileKeyText(key, r.line_profile, r.edge_strength_profile, r.edge_locations_profile, list)) {
        return false;
    }
    answerList(interp, list, setting);
    return true;
}

int LocateShim::run_locate_tool(Tcl_Interp* interp)
{
    runToolStep(*this, m_inspmgr, m_rotation, &m_params.identity_trans_rot, interp,
                [this](TY_TRANS_ROT_DATA* relocation) {
                    // Recorded for each run, since the relocation handed in may be this shim's
                    // identity or one that belongs to another binding.
                    m_results->trans_rot_in_use = relocation;
                    m_tool->execute(relocation);
                    // Must follow execute, because it reads the execution time of this run.
                    update_stats();
                });
    return 0;
}

void LocateShim::update_stats()
{
    // The last argument is true only until the flag below is set. Setting the flag first would
    // make the first run's time count as a later one.
    widenStatistic(m_stats.exec_time_min, m_stats.exec_time_max, m_results->execution_time, !m_stats_started);
    m_stats_started = true;
}

// The pointer is set even when the edge was not found, so callers must check the return value: 0
// for success, 1 for failure. It points into the tool's results, not to a copy, so a later run can
// change what it shows.
int LocateShim::get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation)
{
    *relocation = &m_results->trans_rot;
    return m_results->success != 0 ? 0 : 1;
}

// The return value is 0 whether or not the test passes; the verdict is only in pass.
int LocateShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    pass = plainConditionPasses(conditions, "result_rotation", m_results->trans_rot.rotation_in_degrees, teach);
    return 0;
}

void LocateShim::UpdateTest(std::list<TestCondition>* conditions)
{
    updateCondition(conditions, "result_rotation", m_results->trans_rot.rotation_in_degrees);
}

int LocateShim::ResetResults()
{
    m_tool->reset_results();
    return 0;
}

int LocateShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<LocateSnapshot>();
    // Copied by value, so later runs do not alter the numbers in the snapshot.
    copy->results = *m_results;
    // The relocation in effect may be another binding's, which the snapshot
    // outlives.
    copy->results.trans_rot_in_use = nullptr;
    copy->stats = m_stats;
    // The null stands for the parameter record, so only results and statistics are handed over.
    // After the move, copy no longer owns the snapshot.
    return handOverSnapshot(snapshot, std::move(copy), static_cast<const TY_LOCATE_TOOL_PARAMS*>(nullptr));
}

}  // namespace lmsx
