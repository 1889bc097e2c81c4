// The edge tool's binding: its own keys, results, conditions and snapshot.
#include "bindings/EdgeShim.h"

#include <tcl.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspectionData.h"

namespace lmsx {

namespace {

// Supplies the edge-specific half of a line scan binding, on top of LineScanShim. The constructor
// creates the tool and keeps pointers to its parameter, result and statistics records, and the
// other methods work on those records directly. Script keys change the parameters, executeTool
// runs the tool and widens the execution time range, and the result keys, conditions and snapshot
// then read what the run left behind.
constexpr LineScanNames kEdgeShimNames{"EdgeShim", "Edge Tool"};
constexpr const char* kEdgeShimOwnKeys[] = {"param_edge_type", "param_min_edge_width"};
constexpr WordValue kEdgeShimEdgeTypes[] = {
    {"bright_to_dark_edge", EDGE_BRIGHT_TO_DARK}, {"dark_to_bright_edge", EDGE_DARK_TO_BRIGHT}, {"any_edge", EDGE_ANY}};

const ShimMakerRegistration edgeShimRegistration(TT_EDGE, makeToolShim<EdgeShim>);

using EdgeSnapshot = ResultsSnapshot<TY_EDGE_TOOL_RESULTS, TY_EDGE_TOOL_STATS>;

}  // namespace

EdgeShim::EdgeShim(const char* name, Tcl_HashTable* table)
    : LineScanShim(name, TT_EDGE, table, "tcl_edge", kEdgeShimNames, kEdgeShimOwnKeys, std::size(kEdgeShimOwnKeys))
{
    m_tool = makeBindingTool<EdgeTool>(GetName(), "Edge shim contructor error - unable to create tool \n");
    // Without a tool the three record pointers keep their null initializers, and GetToolPtr
    // returns null.
    if (m_tool == nullptr) {
        return;
    }
    m_params = m_tool->GetParamsPtr();
    m_results = m_tool->GetResultsPtr();
    m_stats = m_tool->GetStatsPtr();
    *m_params = TY_EDGE_TOOL_PARAMS{};
    // Until the first run the results refer to this instance's own relocation; executeTool then
    // puts in the pointer it is given.
    m_results->trans_rot = &m_params->trans_rot;
    m_tool->reset_results();
}

EdgeShim::~EdgeShim() = default;

LineScanFields EdgeShim::fields()
{
    TY_EDGE_TOOL_PARAMS& p = *m_params;
    // The values are matched to the members of LineScanFields by position alone. Exchanging two of
    // the same type would still compile and would mix up the script's keys, so keep this order in
    // step with the structure.
    return LineScanFields{p.region_type, p.center_x,    p.center_y,    p.x_axle,         p.y_axle,
                          p.theta,       p.start_angle, p.stop_angle,  p.direction_cw,   p.start_point,
                          p.end_point,   p.roi_width,   p.sample_rate, p.detection_type, p.detection_value,
                          p.filter_type};
}

int EdgeShim::setOwnKey(const char* key, const char* text, bool creation)
{
    // Any key other than the edge type is taken as the minimum width. This relies on the caller
    // passing only keys from kEdgeShimOwnKeys; a new key there needs its own branch here and in
    // answerOwnKey.
    if (std::strcmp(key, "param_edge_type") == 0) {
        setScanWord(text, kEdgeShimEdgeTypes, std::size(kEdgeShimEdgeTypes), creation, m_params->edge_type);
    } else {
        m_params->min_edge_width = integerOfWord(text);
    }
    return TCL_OK;
}

void EdgeShim::answerOwnKey(Tcl_Interp* interp, const char* key)
{
    // The edge type is answered as its number, not as the word the script set it with.
    setIntResult(interp, std::strcmp(key, "param_edge_type") == 0 ? m_params->edge_type : m_params->min_edge_width);
}

bool EdgeShim::answerResult(Tcl_Interp* interp, const char* key, bool setting)
{
    const TY_EDGE_TOOL_RESULTS& r = *m_results;
    // The table is built anew in each call because it holds copies of the values, so it shows the
    // results as they are now.
    const struct {
        const char* key;
        int32_t value;
    } integers[] = {{"result_success", r.success},
                    {"result_execution_time", r.execution_time},
                    {"result_bright_to_dark_edge_count", r.bright_to_dark_edge_count},
                    {"result_dark_to_bright_edge_count", r.dark_to_bright_edge_count},
                    {"result_total_edge_count", r.total_edge_count},
                    {"result_max_edge_strength", r.max_edge_strength}};
    for (const auto& entry : integers) {
        if (std::strcmp(key, entry.key) == 0) {
            setIntResult(interp, entry.value);
            return true;
        }
    }
    const std::string k = key;
    if (k == "result_delta_x" || k == "result_delta_y") {
        setDoubleResult(interp, k == "result_delta_x" ? r.delta_x : r.delta_y);
        return true;
    }
    std::string list;
    // This key and "result_edge_locations" both draw on edge_locations; the second also passes the
    // total count on to the framing.
    if (k == "result_edge_profile") {
        list = takeNewedText(Vector2String(r.edge_locations));
    } else if (k == "result_edge_locations") {
        list = framedPointList(r.edge_locations, r.total_edge_count);
    } else if (!profileKeyText(key, r.line_profile, r.edge_strength_profile, r.edge_profile, list)) {
        // False tells the caller that the key is none of this tool's results; no answer has been
        // set by then.
        return false;
    }
    answerList(interp, list, setting);
    return true;
}

void EdgeShim::executeTool(TY_TRANS_ROT_DATA* relocation)
{
    // Only the pointer is kept, so the results go on referring to the caller's relocation after
    // this call. It has to stay alive for as long as they are read through it.
    m_results->trans_rot = relocation;
    m_tool->execute(relocation);
    // The tool's record keeps the execution time's range only.
    widenStatistic(m_stats->exec_time_min, m_stats->exec_time_max, m_results->execution_time, !m_stats_started);
    // Raised after the statistics call, which needs the old value: a run that finds the flag down
    // passes true as the last argument, later runs pass false.
    m_stats_started = true;
}

int EdgeShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    const TY_EDGE_TOOL_RESULTS& r = *m_results;
    bool verdict = true;
    for (const auto& [name, value] : {std::pair{"result_bright_to_dark_edge_count", r.bright_to_dark_edge_count},
                                      std::pair{"result_dark_to_bright_edge_count", r.dark_to_bright_edge_count},
                                      std::pair{"result_total_edge_count", r.total_edge_count},
                                      std::pair{"result_max_edge_strength", r.max_edge_strength}}) {
        // The call stands left of the && so that each of the four conditions is evaluated, with
        // teach passed on, even after an earlier one failed. If the first fails, the other three
        // are still visited and the verdict stays false; with the operands exchanged they would be
        // skipped.
        verdict = plainConditionPasses(conditions, name, static_cast<float>(value), teach) && verdict;
    }
    pass = verdict;
    return 0;
}

void EdgeShim::UpdateTest(std::list<TestCondition>* conditions)
{
    // These are the same four names and values that EvaluateTest judges; a condition added to one
    // belongs in the other too.
    const TY_EDGE_TOOL_RESULTS& r = *m_results;
    updateCondition(conditions, "result_bright_to_dark_edge_count", r.bright_to_dark_edge_count);
    updateCondition(conditions, "result_dark_to_bright_edge_count", r.dark_to_bright_edge_count);
    updateCondition(conditions, "result_total_edge_count", r.total_edge_count);
    updateCondition(conditions, "result_max_edge_strength", r.max_edge_strength);
}

int EdgeShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<EdgeSnapshot>();
    copy->results = *m_results;
    // The relocation in effect may be another binding's, which the snapshot
    // outlives.
    copy->results.trans_rot = nullptr;
    copy->stats = *m_stats;
    // Ownership of the copy moves into the call, so copy must not be used afterwards. The typed
    // null means that no parameters go with the snapshot.
    return handOverSnapshot(snapshot, std::move(copy), static_cast<const TY_EDGE_TOOL_PARAMS*>(nullptr));
}

}  // namespace lmsx
