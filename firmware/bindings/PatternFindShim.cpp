// The pattern find tool's binding.
#include "bindings/PatternFindShim.h"

#include <tcl.h>

#include <cstring>
#include <string>

#include "bindings/ShimValues.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/rootwork/ROIData.h"

namespace lmsx {

namespace {

// Binds the script's pattern find command to a PatternFindTool. Script words become fields of
// m_params, a teach passes that record to the tool, and a run leaves its outcome in the tool's own
// results record, which m_results points to. Creation reads the parameters first and teaches last,
// so a refused word leaves the tool untaught. Result keys, tests, the relocation and snapshots
// read that one results record and so show its latest state. The pattern region changes owner at
// the first teach, which decides who deletes it.
constexpr const char* kPatternFindShimArray = "tcl_pattern_find";

constexpr WordValue kSearchTypes[] = {{"first", 0}, {"count", 1}};

const ShimMakerRegistration patternFindShimRegistration(TT_PATTERN, makeToolShim<PatternFindShim>);

// The parameters an instance call may change; the regions and the rotation
// keys only the creation.
constexpr const char* kPatternFindShimSettable[] = {"param_search_type",
                                     "param_search_count",
                                     "param_acceptance_level",
                                     "param_acceptance_level_tolerance",
                                     "param_generate_status_and_search_level",
                                     "param_top_search_level",
                                     "param_enable_rotation",
                                     "param_remote_teachable",
                                     "param_reference_point"};

using Results = TY_PATTERN_FIND_TOOL_RESULTS;

// Gives a default point when nothing was found, because front() on an empty vector is undefined.
NGC_POINT_F firstMatch(const Results& r) { return r.matches.empty() ? NGC_POINT_F{} : r.matches.front(); }

void answerText(Tcl_Interp* interp, const std::string& text) { setStringResult(interp, text.c_str()); }

const ResultKey<Results> kResultKeys[] = {
    {"result_success", false, [](Tcl_Interp* i, const Results& r) { setIntResult(i, r.success); }},
    {"result_execution_time", false, [](Tcl_Interp* i, const Results& r) { setIntResult(i, r.execution_time); }},
    {"result_status_mask", true, [](Tcl_Interp* i, const Results& r) { setIntResult(i, r.status_mask); }},
    {"result_match_count", true, [](Tcl_Interp* i, const Results& r) { setIntResult(i, r.match_count); }},
    {"result_toleranced_acceptance_level", true,
     [](Tcl_Interp* i, const Results& r) { setIntResult(i, r.toleranced_acceptance_level); }},
    {"result_search_level", true, [](Tcl_Interp* i, const Results& r) { setIntResult(i, r.search_level); }},
    {"result_first_match_offset_point", false,
     [](Tcl_Interp* i, const Results& r) { answerText(i, pointText(r.first_match_offset_x, r.first_match_offset_y)); }},
    {"result_rotation_origin", false,
     [](Tcl_Interp* i, const Results& r) {
         answerText(i, pointText(r.trans_rot.rotation_origin_x, r.trans_rot.rotation_origin_y));
     }},
    {"result_first_match_rotation", false,
     [](Tcl_Interp* i, const Results& r) { setDoubleResult(i, r.trans_rot.rotation_in_degrees); }},
    {"result_first_match_location_point", true,
     [](Tcl_Interp* i, const Results& r) { answerText(i, pointText(firstMatch(r).x, firstMatch(r).y)); }},
    // One braced list of the counted matches' points.
    {"result_pattern_locations", true,
     [](Tcl_Interp* i, const Results& r) {
         std::string text = "{";
         // Stops at the shorter of the stored matches and the counted ones. With three stored and
         // a match_count of 2 it writes two points with one space between them; with none the
         // answer is an empty pair of braces.
         for (size_t m = 0; m < r.matches.size() && m < r.match_count; ++m) {
             if (m > 0) {
                 text += ' ';
             }
             text += pointText(r.matches[m].x, r.matches[m].y);
         }
         answerText(i, text + "}");
     }},
    {"result_match_profile", true,
     [](Tcl_Interp* i, const Results& r) { setNewedStringResult(i, Shim::Vector2String(r.matches)); }},
};

}  // namespace

PatternFindShim::PatternFindShim(const char* name, Tcl_HashTable* table) : TeachingShim(name, TT_PATTERN, table)
{
    int32_t width = 0;
    int32_t height = 0;
    if (!currentFieldOfView(width, height)) {
        return;
    }
    // The pattern region starts as the whole view and takes width and height as its right and
    // bottom, while the search limits name the last pixel. A 640 by 480 view gives a rectangle to
    // 640, 480 and limits of 639 and 479.
    m_pattern_region_kept = new ROIData(tagRECT{0, 0, width, height});
    m_params.search_right = width - 1;
    m_params.search_bottom = height - 1;
    // Starting values for keys the script leaves out; setParameter overwrites them when their key
    // is given.
    m_params.acceptance_level = 80;
    m_params.top_search_level = 1;
    m_params.enable_rotation = 1;
    m_inspmgr->get_current_inspection(m_params.inspection_number);
    m_search_region = fullViewRegion(width, height);
    // m_results points to the record inside this tool, so it is valid just as long as m_tool
    // lives. ResetResults goes through m_tool and has to come after this line.
    m_tool = std::make_unique<PatternFindTool>(GetName());
    m_results = m_tool->get_results_ptr();
    // Until a run or a remote teach supplies a relocation, the results refer to the binding's own
    // identity record.
    m_results->relative_trans_rot = &m_params.identity_trans_rot;
    ResetResults();
}

// The tool owns the pattern region from its first teach on.
PatternFindShim::~PatternFindShim() { delete m_pattern_region_kept; }

// Applies the regions, then the settable keys, then the rotation keys, and teaches when none of
// them was refused. The settable keys go through the same setParameter that serves instance calls,
// here with its creation rules.
int PatternFindShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    ShimParameterList list(interp, kPatternFindShimArray);
    if (list.load(objc, objv, "pattern name parameters") != TCL_OK) {
        list.keep(TCL_ERROR);
        return list.finish();
    }
    list.apply("param_pattern_region",
               [&](const char* t) { return setRegionKey(interp, "param_pattern_region", t, *m_pattern_region_kept); });
    list.apply("param_search_region", [&](const char* t) {
        return setSearchRegionKey(interp, t, m_search_region,
                                  {m_params.search_left, m_params.search_top, m_params.search_right,
                                   m_params.search_bottom});
    });
    for (const char* key : kPatternFindShimSettable) {
        applyParameter(list, interp, key);
    }
    applyRotationKeys(list, interp, m_table, m_rotation);
    // finish() has to be asked before the teach. On a refusal the pattern region is still the
    // binding's own, and the destructor deletes it.
    if (list.finish() != TCL_OK) {
        return TCL_ERROR;
    }
    teach();
    return TCL_OK;
}

void PatternFindShim::teach()
{
    // The tool takes the region over (and clears the record's pointer); the
    // same region handed again is kept.
    if (m_pattern_region_kept != nullptr) {
        // Clearing the kept pointer marks the change of owner: without it the destructor would
        // delete a region that now belongs to the tool. Later teaches skip this block and hand
        // over m_pattern_region as it stands.
        m_pattern_region = m_pattern_region_kept;
        m_pattern_region_kept = nullptr;
    }
    m_params.pattern_region = m_pattern_region;
    m_tool->initialize(m_params);
}

bool PatternFindShim::isSettable(const char* key) const { return isKeyOf(key, kPatternFindShimSettable); }

// The return value says whether the key is known here, and code says whether its word was
// accepted. A known key with a bad word therefore returns true with an error in code, and false is
// left for keys that belong to no branch.
bool PatternFindShim::setParameter(Tcl_Interp* interp, const char* key, const char* word, bool creation, int& code)
{
    code = TCL_OK;
    // The entries refer to the fields of m_params, so storing through the table changes the
    // parameters themselves even though the table is const and rebuilt on each call.
    const KeyedField<uint8_t> bytes[] = {{"param_search_count", m_params.search_count},
                                         {"param_acceptance_level", m_params.acceptance_level},
                                         {"param_acceptance_level_tolerance", m_params.acceptance_level_tolerance},
                                         {"param_top_search_level", m_params.top_search_level}};
    if (setKeyedField(interp, key, word, bytes, setByteField, code)) {
        return true;
    }
    // The status flag reads "true" only as written; rotation reads it in any
    // letter case at creation only; the remote-teach flag always does.
    const bool exact = std::strcmp(key, "param_generate_status_and_search_level") == 0 ||
                       (std::strcmp(key, "param_enable_rotation") == 0 && !creation);
    const KeyedField<int32_t> flags[] = {
        {"param_generate_status_and_search_level", m_params.generate_status_and_search_level},
        {"param_enable_rotation", m_params.enable_rotation},
        {"param_remote_teachable", m_params.remote_teachable}};
    for (const KeyedField<int32_t>& flag : flags) {
        if (std::strcmp(key, flag.key) == 0) {
            // Any word that does not read as true stores 0, and code stays TCL_OK, so a flag is
            // not refused. For param_enable_rotation the word "TRUE" gives 1 at creation but 0 in
            // a later instance call, where the exact form is required.
            flag.field = (exact ? exactFlagOfWord(word) : flagOfWord(word)) ? 1 : 0;
            return true;
        }
    }
    if (std::strcmp(key, "param_search_type") == 0) {
        // An instance call keeps the type for a word of no table.
        if (!parseExactWord(word, kSearchTypes, m_params.search_type) && creation) {
            code = badValue(interp, key, word);
        }
        return true;
    }
    if (std::strcmp(key, "param_reference_point") == 0) {
        // The point's own parse result becomes the code, while the key counts as handled either
        // way.
        code = ParsePoint(interp, word, m_params.reference_point);
        return true;
    }
    return false;
}

// Answers from m_params, so a value changed by an instance call is seen at once. The flags come
// back as 0 or 1 and the search type as its number, for instance 1 for "count". Region and
// rotation keys have no answer here and give false.
bool PatternFindShim::answerParameter(Tcl_Interp* interp, const char* key)
{
    if (answerInteger(interp, key,
                      {{"param_search_type", m_params.search_type},
                       {"param_search_count", m_params.search_count},
                       {"param_acceptance_level", m_params.acceptance_level},
                       {"param_acceptance_level_tolerance", m_params.acceptance_level_tolerance},
                       {"param_top_search_level", m_params.top_search_level},
                       {"param_generate_status_and_search_level", m_params.generate_status_and_search_level},
                       {"param_enable_rotation", m_params.enable_rotation},
                       {"param_remote_teachable", m_params.remote_teachable}})) {
        return true;
    }
    if (std::strcmp(key, "param_reference_point") == 0) {
        setNewedStringResult(interp, Point2String(m_params.reference_point));
        return true;
    }
    return false;
}

bool PatternFindShim::answerResult(Tcl_Interp* interp, const char* key, bool setting)
{
    return answerResultKey(interp, key, setting, kResultKeys, *m_results);
}

void PatternFindShim::execute(TY_TRANS_ROT_DATA* relocation)
{
    // The pointer is stored, not the record behind it, so the relocation must stay valid for as
    // long as the results refer to it.
    m_results->relative_trans_rot = relocation;
    m_tool->execute(relocation);
    // Comes after the run because it reads the time, count and levels that the run has just
    // written.
    update_stats();
}

void PatternFindShim::remoteTeach()
{
    if (!inRemoteTeach()) {
        return;
    }
    TY_TRANS_ROT_DATA* relocation = nullptr;
    // The order of the tests matters: the rotation is asked for a relocation only once the tool is
    // known to count and to be teachable. If no relocation is to be had, the tool falls back to
    // reloading its present pattern.
    if (m_params.search_type == 1 && m_params.remote_teachable != 0 &&
        m_rotation.relocation(&m_params.identity_trans_rot, relocation)) {
        m_results->relative_trans_rot = relocation;
        m_tool->pattern_tool_update(relocation, m_params);
    } else {
        reload_FPGA();
    }
}

// Widens the running ranges with the latest results, whether or not the run succeeded. The started
// flag is copied first, so that all the ranges of a first run are begun from that run's values.
void PatternFindShim::update_stats()
{
    const TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
    const bool first = !m_stats_started;
    widenStatistic(m_stats.exec_time_min, m_stats.exec_time_max, r.execution_time, first);
    widenStatistic(m_stats.match_count_min, m_stats.match_count_max, r.match_count, first);
    widenStatistic(m_stats.acceptance_level_min, m_stats.acceptance_level_max, r.match_acceptance_level_range_min,
                   first);
    // Passes false even on the first run, because the line before has already begun this range.
    // With levels from 82 to 95, that line starts it at 82 and this one extends it to 95; starting
    // afresh here would lose the 82.
    widenStatistic(m_stats.acceptance_level_min, m_stats.acceptance_level_max, r.match_acceptance_level_range_max,
                   false);
    m_stats_started = true;
}

// The verdict begins with the match count condition, and the correlation condition can only turn
// it to a failure, never back to a pass. The return value is 0 in both cases; the verdict travels
// in pass.
int PatternFindShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    pass = plainConditionPasses(conditions, "result_match_count", static_cast<float>(m_results->match_count), teach);
    TestCondition condition;
    if (GetSpecificCondition(conditions, "result_pattern_NGC_values", condition) && condition.enabled == 1) {
        // The script counts matches from 1. With two matches found, index 2 reads matches[1],
        // while 0 or 3 fails the test. The range checks stand before the limit check so that the
        // vector is not read outside its bounds.
        const int32_t index = condition.elementIndex;
        // The correlation holds its own limits in every mode.
        if (index < 1 || static_cast<size_t>(index) > m_results->matches.size() ||
            !withinConditionLimits(condition, m_results->matches[static_cast<size_t>(index) - 1].ngc_percent, true)) {
            pass = false;
        }
    }
    return 0;
}

// Puts the measured values into the conditions. If the chosen match does not exist, the
// correlation condition is left as it was instead of being given a made-up value.
void PatternFindShim::UpdateTest(std::list<TestCondition>* conditions)
{
    updateCondition(conditions, "result_match_count", static_cast<int>(m_results->match_count));
    TestCondition condition;
    if (GetSpecificCondition(conditions, "result_pattern_NGC_values", condition) && condition.elementIndex >= 1 &&
        static_cast<size_t>(condition.elementIndex) <= m_results->matches.size()) {
        updateCondition(conditions, "result_pattern_NGC_values",
                        m_results->matches[static_cast<size_t>(condition.elementIndex) - 1].ngc_percent);
    }
}

// Hands out the address inside the tool's results even when it returns 1, so a caller has to look
// at the return value before using it. The record is not a copy and changes with later runs.
int PatternFindShim::get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation)
{
    *relocation = &m_results->trans_rot;
    return m_results->success != 0 ? 0 : 1;
}

int PatternFindShim::ResetResults()
{
    m_tool->reset_results();
    return 0;
}

void PatternFindShim::reload_FPGA() { m_tool->reload_FPGA(); }

int PatternFindShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto results = std::make_unique<TY_PATTERN_FIND_TOOL_RESULTS>(*m_results);
    // The copied pointer refers to a record outside the snapshot, which may change or go away
    // while the snapshot lives, so the copy does not keep it.
    results->relative_trans_rot = nullptr;
    auto block = std::make_unique<ToolDataBlock>();
    block->adopt(ToolDataBlock::RESULTS, std::move(results));
    block->adopt(ToolDataBlock::STATISTICS, std::make_unique<TY_PATTERN_FIND_TOOL_STATS>(m_stats));
    // From release() on, the snapshot holds the block, and nothing here deletes it.
    snapshot->block = block.release();
    return 0;
}

}  // namespace lmsx
