// The object tool's binding.
#include "bindings/ObjectShim.h"

#include <tcl.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspectionData.h"

namespace lmsx {

namespace {

// Gives the line scan base class what is particular to the object tool: its own keys, its results,
// its conditions and its snapshot. The base reaches the tool through the private overrides, using
// fields() for the shared scan parameters, setOwnKey() and answerOwnKey() for the four own keys,
// and executeTool() for a run. Each run fills the tool's result record and then widens the
// statistics. EvaluateTest(), UpdateTest() and answerResult() read that same record, so they
// reflect the latest run or reset.
constexpr LineScanNames kObjectShimNames{"ObjectShim", "Object Tool"};
constexpr WordValue kObjectTypes[] = {
    {"bright_object", OBJECT_BRIGHT}, {"dark_object", OBJECT_DARK}, {"any_object", OBJECT_ANY}};
// The keys handed to the base class as this binding's own. Each one needs a branch in both
// setOwnKey() and answerOwnKey().
constexpr const char* kObjectShimOwnKeys[] = {"param_object_type", "param_enable_end_objects", "param_min_object_width",
                                    "param_max_object_width"};
// Initial upper width limit; the constructor stores it, and "param_max_object_width" can replace
// it.
constexpr int16_t kMaxObjectWidth = 4000;

// Built during static initialization; it registers the maker that creates an ObjectShim for
// TT_OBJECT.
const ShimMakerRegistration objectShimRegistration(TT_OBJECT, makeToolShim<ObjectShim>);

using ObjectSnapshot = ResultsSnapshot<TY_OBJECT_TOOL_RESULTS, TY_OBJECT_TOOL_STATS>;

// The statistics pairs, in the record's order.
enum StatPair { EXEC_TIME, BRIGHT_COUNT, DARK_COUNT, TOTAL_COUNT, MIN_BRIGHT, MAX_BRIGHT, MIN_DARK, MAX_DARK };

}  // namespace

// Builds the tool, clears its parameter record and then sets the defaults that are not zero. These
// stand for the keys a script leaves out.
ObjectShim::ObjectShim(const char* name, Tcl_HashTable* table)
    : LineScanShim(name, TT_OBJECT, table, "tcl_object", kObjectShimNames, kObjectShimOwnKeys, std::size(kObjectShimOwnKeys))
{
    m_tool = makeBindingTool<ObjectTool>(GetName(), "Object shim contructor error - unable to create tool \n");
    // Without a tool the three record pointers stay null; Succeeded() tests for that and answers
    // 0.
    if (m_tool == nullptr) {
        return;
    }
    m_params = m_tool->GetParamsPtr();
    m_results = m_tool->GetResultsPtr();
    m_stats = m_tool->GetStatsPtr();
    *m_params = TY_OBJECT_TOOL_PARAMS{};
    m_params->direction_cw = 1;
    m_params->roi_width = 1;
    m_params->detection_value = 128;
    m_params->min_object_width = 1;
    m_params->max_object_width = kMaxObjectWidth;
    m_params->end_objects = 1;
    // Points the results at the tool's own identity relocation, so the pointer has a target before
    // the first run. executeTool() replaces it with the relocation of each run.
    m_results->trans_rot_in_use = &m_params->identity_trans_rot;
    m_tool->reset_results();
}

ObjectShim::~ObjectShim() = default;

// The initializers are matched by position, so their order has to follow the members of
// LineScanFields. Swapping two of the same type, such as start_angle and stop_angle, would compile
// and mix up the parameters.
LineScanFields ObjectShim::fields()
{
    TY_OBJECT_TOOL_PARAMS& p = *m_params;
    return LineScanFields{p.roi_type,         p.ellipse_center_x, p.ellipse_center_y, p.ellipse_width,
                          p.ellipse_height,   p.ellipse_rotation, p.start_angle,      p.stop_angle,
                          p.direction_cw,     p.start_point,      p.end_point,        p.roi_width,
                          p.sample_rate,      p.detection_type,   p.detection_value,  p.filter_type};
}

// Answers TCL_OK on each path, so an own key cannot fail the call from here. The creation flag
// matters only to the object type, where it is passed on to setScanWord().
int ObjectShim::setOwnKey(const char* key, const char* text, bool creation)
{
    const std::string k = key;
    if (k == "param_object_type") {
        setScanWord(text, kObjectTypes, std::size(kObjectTypes), creation, m_params->object_type);
    } else if (k == "param_enable_end_objects") {
        // "1" or "0"; any other word leaves the flag.
        if (std::strcmp(text, "1") == 0 || std::strcmp(text, "0") == 0) {
            m_params->end_objects = text[0] == '1' ? 1 : 0;
        }
    } else if (k == "param_min_object_width") {
        m_params->min_object_width = static_cast<int16_t>(integerOfWord(text));
    } else if (k == "param_max_object_width") {
        m_params->max_object_width = static_cast<int16_t>(integerOfWord(text));
    }
    return TCL_OK;
}

// The last branch has no test of its own: a key that is not one of the first three is answered as
// the maximum width. A new own key therefore needs its branch before the else.
void ObjectShim::answerOwnKey(Tcl_Interp* interp, const char* key)
{
    const std::string k = key;
    if (k == "param_object_type") {
        setIntResult(interp, m_params->object_type);
    } else if (k == "param_enable_end_objects") {
        setIntResult(interp, m_params->end_objects);
    } else if (k == "param_min_object_width") {
        setIntResult(interp, m_params->min_object_width);
    } else {
        setIntResult(interp, m_params->max_object_width);
    }
}

// Searches the integers, then the reals, then the lists, and returns false when no group knows the
// key. `setting` affects only the list answers; the numeric keys answer their value either way.
bool ObjectShim::answerResult(Tcl_Interp* interp, const char* key, bool setting)
{
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    const struct {
        const char* key;
        int32_t value;
    } integers[] = {{"result_success", r.success},
                    {"result_execution_time", r.execution_time},
                    {"result_bright_object_count", r.bright_object_count},
                    {"result_dark_object_count", r.dark_object_count},
                    {"result_total_object_count", r.total_object_count},
                    {"result_max_edge_strength", r.max_edge_strength},
                    // The narrowest bright object's width is answered whole.
                    {"result_min_bright_object_width", static_cast<int32_t>(r.min_bright_object_width)}};
    // The minimum bright width sits among the integers, so its fraction is cut off: 12.7 is
    // answered as 12, while a maximum bright width of 12.7 goes through the real table and keeps
    // its fraction.
    for (const auto& entry : integers) {
        if (std::strcmp(key, entry.key) == 0) {
            setIntResult(interp, entry.value);
            return true;
        }
    }
    const struct {
        const char* key;
        float value;
    } reals[] = {{"result_max_bright_object_width", r.max_bright_object_width},
                 {"result_min_dark_object_width", r.min_dark_object_width},
                 {"result_max_dark_object_width", r.max_dark_object_width},
                 {"result_delta_x", r.delta_x},
                 {"result_delta_y", r.delta_y}};
    for (const auto& entry : reals) {
        if (std::strcmp(key, entry.key) == 0) {
            setDoubleResult(interp, entry.value);
            return true;
        }
    }
    const std::string k = key;
    std::string list;
    // The three object lists are built from r.objects. Keys beyond them are tried as line, edge
    // strength or edge location profiles, and `list` is filled by whichever branch matches.
    if (k == "result_object_profile") {
        list = takeNewedText(Vector2String(r.objects));
    } else if (k == "result_object_locations") {
        list = framedPointList(r.objects, r.total_object_count);
    } else if (k == "result_object_widths") {
        list = framedWidthList(r.objects, r.total_object_count);
    } else if (!profileKeyText(key, r.line_profile, r.edge_strength_profile, r.edge_locations_profile, list)) {
        return false;
    }
    answerList(interp, list, setting);
    return true;
}

// Runs the tool with the given relocation and folds the outcome into the statistics. The success
// flag is not consulted, so the values of an unsuccessful run are counted as well.
void ObjectShim::executeTool(TY_TRANS_ROT_DATA* relocation)
{
    // The pointer is stored, not the data, so the results refer to the caller's relocation from
    // here on; take_tool_snapshot() has to clear it for that reason.
    m_results->trans_rot_in_use = relocation;
    m_tool->execute(relocation);
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    // Listed in the order of StatPair, because the loop below uses one index for both this array
    // and the statistics record.
    const double values[] = {static_cast<double>(r.execution_time),  static_cast<double>(r.bright_object_count),
                             static_cast<double>(r.dark_object_count), static_cast<double>(r.total_object_count),
                             r.min_bright_object_width,              r.max_bright_object_width,
                             r.min_dark_object_width,                r.max_dark_object_width};
    // Pair n occupies slots 2n and 2n+1. MIN_BRIGHT is 4, for example, so the narrowest bright
    // width goes to slots 8 and 9.
    for (int pair = EXEC_TIME; pair <= MAX_DARK; ++pair) {
        widenStatistic(m_stats->values[2 * pair], m_stats->values[2 * pair + 1], values[pair], !m_stats_started);
    }
    // Set only after the loop, so that all eight pairs of the first run are passed on as first
    // values.
    m_stats_started = true;
}

// Combines the conditions into one verdict that starts true, so a list without enabled conditions
// passes. The return value is 0 in either case; the verdict is in `pass`.
int ObjectShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    bool verdict = true;
    // The condition is called before `verdict` is looked at. With the operands swapped, the first
    // failure would skip the later calls, and these would no longer receive `teach`.
    auto plain = [&](const char* name, float value) {
        verdict = plainConditionPasses(conditions, name, value, teach) && verdict;
    };
    plain("result_bright_object_count", static_cast<float>(r.bright_object_count));
    plain("result_dark_object_count", static_cast<float>(r.dark_object_count));
    plain("result_total_object_count", static_cast<float>(r.total_object_count));
    TestCondition width;
    if (GetSpecificCondition(conditions, "result_object_width", width) && width.enabled == 1) {
        // The index counts from 1 and the vector from 0. With three objects, index 3 reads
        // objects[2], while 0 and 4 fail before the vector is touched.
        const int32_t index = width.elementIndex;
        verdict = index >= 1 && static_cast<size_t>(index) <= r.objects.size() &&
                  withinConditionLimits(width, r.objects[static_cast<size_t>(index) - 1].width, teach) && verdict;
    }
    plain("result_min_bright_object_width", r.min_bright_object_width);
    plain("result_max_bright_object_width", r.max_bright_object_width);
    plain("result_min_dark_object_width", r.min_dark_object_width);
    plain("result_max_dark_object_width", r.max_dark_object_width);
    plain("result_max_edge_strength", static_cast<float>(r.max_edge_strength));
    pass = verdict;
    return 0;
}

// Copies the current results into the conditions of the same names, using the record that
// EvaluateTest() judges.
void ObjectShim::UpdateTest(std::list<TestCondition>* conditions)
{
    const TY_OBJECT_TOOL_RESULTS& r = *m_results;
    updateCondition(conditions, "result_bright_object_count", r.bright_object_count);
    updateCondition(conditions, "result_dark_object_count", r.dark_object_count);
    updateCondition(conditions, "result_total_object_count", r.total_object_count);
    updateCondition(conditions, "result_min_bright_object_width", r.min_bright_object_width);
    updateCondition(conditions, "result_max_bright_object_width", r.max_bright_object_width);
    updateCondition(conditions, "result_min_dark_object_width", r.min_dark_object_width);
    updateCondition(conditions, "result_max_dark_object_width", r.max_dark_object_width);
    updateCondition(conditions, "result_max_edge_strength", r.max_edge_strength);
    TestCondition width;
    // An index outside the objects leaves the condition as it was, where EvaluateTest() would fail
    // it. The enabled flag is not asked here, so a disabled width condition is updated too.
    if (GetSpecificCondition(conditions, "result_object_width", width) && width.elementIndex >= 1 &&
        static_cast<size_t>(width.elementIndex) <= r.objects.size()) {
        updateCondition(conditions, "result_object_width", r.objects[static_cast<size_t>(width.elementIndex) - 1].width);
    }
}

// Copies results and statistics into a record of their own, so later runs do not change the
// snapshot.
int ObjectShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<ObjectSnapshot>();
    copy->results = *m_results;
    // The relocation in effect may be another binding's, which the snapshot
    // outlives.
    copy->results.trans_rot_in_use = nullptr;
    copy->stats = *m_stats;
    // Ownership moves with the copy. The typed null stands in the parameter position, since
    // ObjectSnapshot carries no parameters.
    return handOverSnapshot(snapshot, std::move(copy), static_cast<const TY_OBJECT_TOOL_PARAMS*>(nullptr));
}

}  // namespace lmsx
