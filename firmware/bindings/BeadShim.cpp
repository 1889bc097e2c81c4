// The bead tool's binding.
#include "bindings/BeadShim.h"

#include <tcl.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "bindings/BindingKeys.h"
#include "bindings/Extract.h"
#include "bindings/ShimValues.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "bindings/ToolRunSupport.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"

namespace lmsx {

namespace {

// Connects the script to the bead tool: creation parses a parameter list straight into the tool's
// own parameters, one-word calls run the tool, and longer calls read values by key. Parameters,
// results and statistics stay in the BeadTool, so key answers, tests and snapshots reflect its
// latest state. Good, narrow and wide regions share one code path, driven by a table of key names
// for each group. The tool is initialised at the end of creation, once the parameters are filled
// in, and a run has to come before its results mean anything.
constexpr const char* kBeadShimArray = "tcl_bead";
constexpr WordValue kBeadColors[] = {{"dark_on_light", BEAD_DARK_ON_LIGHT}, {"light_on_dark", BEAD_LIGHT_ON_DARK}};
constexpr WordValue kBeadShimThresholdTypes[] = {{"absolute", BEAD_THRESHOLD_ABSOLUTE}, {"adaptive", BEAD_THRESHOLD_ADAPTIVE}};
constexpr ChoiceKey kBeadColor{"param_bead_color", kBeadColors, std::size(kBeadColors), BEAD_DARK_ON_LIGHT,
                               kMissingKeyLine};
// This key's missing line has always lacked the comma.
constexpr ChoiceKey kThresholdType{"param_threshold_type", kBeadShimThresholdTypes, std::size(kBeadShimThresholdTypes),
                                   BEAD_THRESHOLD_ABSOLUTE, "ERROR: %s missing from TCL defaulting to %s\n"};

// The constructor of this object runs during static initialisation and ties TT_BEAD to the maker
// of BeadShim. Nothing else here refers to it, but without it the type would have no maker from
// this file.
const ShimMakerRegistration beadShimRegistration(TT_BEAD, makeToolShim<BeadShim>);

// The block owns the snapshot whole, not its results record: the
// snapshot gives back its use of the pooled annotation itself.
struct BeadSnapshot {
    BeadToolResults results;
    BeadToolStats stats;
    BeadSnapshot() = default;
    ~BeadSnapshot() { releaseSnapshotRecord(results); }
    // Copying is ruled out because each copy's destructor would give back the same use of the
    // annotation.
    BeadSnapshot(const BeadSnapshot&) = delete;
    BeadSnapshot& operator=(const BeadSnapshot&) = delete;
};

// The keys of one region group.
struct GroupKeys {
    const char* count;
    const char* total;
    // The index keys and the lengths key are answered to the script by answerKey; they are not
    // among the tested values.
    const char* shortestIndex;
    const char* longestIndex;
    const char* lengths;
    // These two name test conditions in testedValues; answerKey does not look them up.
    const char* shortest;
    const char* longest;
};

// The names are matched to the fields of GroupKeys by position. All are plain strings, so the
// compiler would not notice two in the wrong order; keep the three tables in the order of the
// struct.
constexpr GroupKeys kGood{"result_number_of_good_regions",        "result_total_length_of_good_regions",
                          "result_index_of_shortest_good_region", "result_index_of_longest_good_region",
                          "result_good_region_lengths",           "result_shortest_good_region_length",
                          "result_longest_good_region_length"};
constexpr GroupKeys kNarrow{"result_number_of_narrow_regions",        "result_total_length_of_narrow_regions",
                            "result_index_of_shortest_narrow_region", "result_index_of_longest_narrow_region",
                            "result_narrow_region_lengths",           "result_shortest_narrow_region_length",
                            "result_longest_narrow_region_length"};
constexpr GroupKeys kWide{"result_number_of_wide_regions",        "result_total_length_of_wide_regions",
                          "result_index_of_shortest_wide_region", "result_index_of_longest_wide_region",
                          "result_wide_region_lengths",           "result_shortest_wide_region_length",
                          "result_longest_wide_region_length"};

// Holds references only: the keys are the constants above, but the regions belong to the results
// passed to groupsOf, so a Group must not outlive them.
struct Group {
    const GroupKeys& keys;
    const BeadRegionGroup& regions;
};

std::array<Group, 3> groupsOf(const BeadToolResults& r)
{
    // The outer braces are for std::array and the array inside it, the inner ones for each Group.
    // The order chosen here is also the order in which testedValues lists the groups.
    return {{{kGood, r.good}, {kNarrow, r.narrow}, {kWide, r.wide}}};
}

// "{" and each length with "%.2f " (a blank after every one), then "}".
std::string lengthList(const BeadRegionGroup& group)
{
    // Lengths 1.5 and 12 give "{1.50 12.00 }", and a group without regions gives "{}". The longest
    // float needs 45 bytes with its blank and terminator, so the 48-byte buffer holds it.
    std::string text = "{";
    for (const BeadRegion& region : group.regions) {
        char length[48];
        std::snprintf(length, sizeof length, "%.2f ", static_cast<double>(region.length));
        text += length;
    }
    return text + "}";
}

// The fifteen tested values, by condition name.
std::vector<std::pair<const char*, float>> testedValues(const BeadToolResults& r)
{
    std::vector<std::pair<const char*, float>> values{{"result_minimum_width_found", r.minWidthFound},
                                                      {"result_maximum_width_found", r.maxWidthFound},
                                                      {"result_average_width_found", r.averageWidthFound}};
    // Three widths plus four values for each of three groups make the fifteen. Counts are turned
    // into float so that they fit the common pair type, which is exact up to 16777216.
    for (const Group& g : groupsOf(r)) {
        values.emplace_back(g.keys.count, static_cast<float>(g.regions.count));
        values.emplace_back(g.keys.total, g.regions.totalLength);
        values.emplace_back(g.keys.shortest, g.regions.shortest.length);
        values.emplace_back(g.keys.longest, g.regions.longest.length);
    }
    return values;
}

}  // namespace

// The base class is built before the members, so GetName() is ready when the tool takes its name.
// The tool is only constructed here; its Initialize is left to CreateShim.
BeadShim::BeadShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_BEAD),
      m_table(table),
      m_inspmgr(InspMgrTask::Instance()),
      m_tool(std::make_unique<BeadTool>(GetName()))
{
}

BeadShim::~BeadShim() = default;

// An element that does not yield a region is left out and the rest are still read, so the answer
// is TCL_OK for every list. Masks are appended to those already held, not put in their place.
int BeadShim::setMasks(Tcl_Interp* interp, const char* text)
{
    const TclList list(text);
    for (int i = 0; i < list.size(); ++i) {
        AreaROI* mask = nullptr;
        if (extractSingleRegion(interp, list.text(i).c_str(), mask) == 0) {
            // The same pointer goes into m_masks and into the tool's parameters. Both must change
            // together, and the region has to live as long as the tool may use it.
            m_masks.emplace_back(mask);
            m_tool->GetParamsPtr()->masks.push_back(mask);
        }
    }
    return TCL_OK;
}

int BeadShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    ShimParameterList list(interp, kBeadShimArray);
    // A list that cannot be loaded ends the creation before any parameter is touched or the tool
    // is initialised.
    if (list.load(objc, objv, "bead name parameters") != TCL_OK) {
        return TCL_ERROR;
    }
    // A reference to the tool's own record, so every parser below writes directly into what
    // Initialize will find.
    BeadToolParams& params = *m_tool->GetParamsPtr();
    list.apply("param_roi_clicks", [&](const char* text) {
        appendPointList(text, params.pathPoints);
        return TCL_OK;
    });
    list.apply("param_masks", [&](const char* text) { return setMasks(interp, text); });
    const KeyedField<float> reals[] = {{"param_roi_span", params.regionWidth},
                                       {"param_sample_rate", params.sampleRate},
                                       {"param_min_width_allowed", params.minWidthAllowed},
                                       {"param_max_width_allowed", params.maxWidthAllowed}};
    applyKeyedFields(list, interp, reals, setRealField);
    applyChoiceKey(list, kBeadColor, params.beadColor);
    applyChoiceKey(list, kThresholdType, params.thresholdType);
    const KeyedField<uint8_t> bytes[] = {{"param_absolute_threshold", params.absoluteThreshold},
                                         {"param_adaptive_low", params.adaptiveLow},
                                         {"param_adaptive_high", params.adaptiveHigh},
                                         {"param_reject_level", params.rejectLevel}};
    applyKeyedFields(list, interp, bytes, setByteField);
    // Only "false" turns these off.
    params.ignoreEdgeObjects = 0;
    // These values are set before the keys are applied, so they stand when no text is given: edge
    // objects are not ignored, and runtime initialisation is on.
    params.runtimeInit = 1;
    const KeyedField<int32_t> switches[] = {{"param_ignore_edge_objects", params.ignoreEdgeObjects},
                                            {"param_runtime_init", params.runtimeInit}};
    for (const KeyedField<int32_t>& entry : switches) {
        list.apply(entry.key, [&](const char* text) {
            // The comparison is exact, so "0", "no" and "False" all give 1. The field refers to
            // the tool's parameter, which is why it can be assigned through a const entry.
            entry.field = std::strcmp(text, "false") != 0 ? 1 : 0;
            return TCL_OK;
        });
    }
    applyLenientRotationKeys(list, interp, m_table, m_rotation);
    // Initialize is handed over as a callable and comes last, so that it works on the parsed
    // masks, limits, thresholds and switches.
    return finishToolCreation(list, interp, "bead", [this] { return m_tool->Initialize(); });
}

int BeadShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        // The run's return value is dropped, so a one-word call answers TCL_OK whatever the tool
        // found; the script learns the outcome from the result keys.
        run_bead_tool(interp);
        return TCL_OK;
    }
    return answerReadOnlyCall(interp, objc, objv, "BeadShim", [&](const char* key) { return answerKey(interp, key); });
}

// Looks through the three groups first and then through the single values. The last lookup's
// return value is the method's own, so false means that no table knows the key.
bool BeadShim::answerKey(Tcl_Interp* interp, const char* key)
{
    const BeadToolParams& p = *m_tool->GetParamsPtr();
    const BeadToolResults& r = *m_tool->GetResultsPtr();
    for (const Group& g : groupsOf(r)) {
        if (std::strcmp(key, g.keys.lengths) == 0) {
            setStringResult(interp, lengthList(g.regions).c_str());
            return true;
        }
        // The flag after each value is true for measured values such as lengths and widths, and
        // false for counts, indexes and codes, which have no decimals to show.
        if (answerNumberKey(interp, key,
                            {{g.keys.count, static_cast<double>(g.regions.count), false},
                             {g.keys.total, g.regions.totalLength, true},
                             {g.keys.shortestIndex, static_cast<double>(g.regions.shortestIndex), false},
                             {g.keys.longestIndex, static_cast<double>(g.regions.longestIndex), false}})) {
            return true;
        }
    }
    return answerNumberKey(interp, key,
                           {{"param_roi_span", p.regionWidth, true},
                            {"param_sample_rate", p.sampleRate, true},
                            {"param_min_width_allowed", p.minWidthAllowed, true},
                            {"param_max_width_allowed", p.maxWidthAllowed, true},
                            {"param_absolute_threshold", static_cast<double>(p.absoluteThreshold), false},
                            {"param_adaptive_low", static_cast<double>(p.adaptiveLow), false},
                            {"param_adaptive_high", static_cast<double>(p.adaptiveHigh), false},
                            {"param_reject_level", static_cast<double>(p.rejectLevel), false},
                            {"result_success", static_cast<double>(r.success), false},
                            {"result_status", static_cast<double>(r.status), false},
                            {"result_execution_time", r.executionTime, true},
                            {"result_minimum_width_found", r.minWidthFound, true},
                            {"result_maximum_width_found", r.maxWidthFound, true},
                            {"result_average_width_found", r.averageWidthFound, true},
                            {"result_threshold_used", static_cast<double>(r.thresholdUsed), false}});
}

// The work is passed to runToolStep as a callback, which receives the relocation the tool is to
// run with. Within it the order matters: settings first, then Execute, then the statistics, which
// take in the run just made.
int BeadShim::run_bead_tool(Tcl_Interp* interp)
{
    runToolStep(*this, m_inspmgr, m_rotation, &m_identity, interp, [this](TY_TRANS_ROT_DATA* relocation) {
        // Set anew on each run, because the manager's wish for annotations can change between
        // runs.
        m_tool->SetParam("param_generate_annotation", annotationWanted(*m_inspmgr), 0);
        if (inRemoteTeachMode(*m_inspmgr)) {
            reload_FPGA();
        }
        m_tool->Execute(relocation);
        m_tool->UpdateStats();
    });
    return 0;
}

int BeadShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    bool verdict = true;
    for (const auto& [name, value] : testedValues(*m_tool->GetResultsPtr())) {
        // The call stands before "&& verdict" on purpose: the other way round, the first failure
        // would short-circuit and the remaining conditions would not be evaluated, in teach mode
        // either.
        verdict = plainConditionPasses(conditions, name, value, teach) && verdict;
    }
    pass = verdict;
    return 0;
}

void BeadShim::UpdateTest(std::list<TestCondition>* conditions)
{
    // Uses the same name and value pairs as EvaluateTest, so a value added to testedValues is both
    // tested and updated.
    for (const auto& [name, value] : testedValues(*m_tool->GetResultsPtr())) {
        updateCondition(conditions, name, value);
    }
}

int BeadShim::ResetResults()
{
    m_tool->ResetResults();
    return 0;
}

int BeadShim::ResetAnnotations()
{
    m_tool->ResetAnnotations();
    return 0;
}

int BeadShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<BeadSnapshot>();
    // The assignment copies the annotation pointer as well, so for the moment the block and the
    // tool refer to the same buffer.
    copy->results = *m_tool->GetResultsPtr();
    BeadToolResults& results = copy->results;
    // Must follow the copy at once: the block's destructor gives back a use of the annotation, so
    // that use has to be taken before the block can be destroyed.
    shareCopiedAnnotation(results.annotationBuffer, results.annotationOwned, results.annotationSize, "BeadToolResults");
    copy->stats = *m_tool->GetStatsPtr();
    // Ownership of the block moves out with the pointer. The typed null stands in the place of the
    // parameters, so this snapshot carries only results and statistics.
    return handOverSnapshot(snapshot, std::move(copy), static_cast<const BeadToolParams*>(nullptr));
}

}  // namespace lmsx
