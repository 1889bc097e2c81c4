// The pattern find tool's binding.
#include "bindings/PatternFindShim.h"

#include <tcl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bindings/ShimFields.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/rootwork/ROIData.h"

namespace lmsx {

namespace {

constexpr const char* kArray = "tcl_pattern_find";

constexpr WordValue kSearchTypes[] = {{"first", 0}, {"count", 1}};

const ShimMakerRegistration registration(TT_PATTERN, makeToolShim<PatternFindShim>);

std::string pointText(double x, double y)
{
    char text[128];
    std::snprintf(text, sizeof text, "{%.2f %.2f}", x, y);
    return text;
}

}  // namespace

PatternFindShim::PatternFindShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_PATTERN), m_table(table), m_inspmgr(InspMgrTask::Instance())
{
    int32_t width = 0;
    int32_t height = 0;
    if (!currentFieldOfView(width, height)) {
        return;
    }
    m_pattern_region_kept = new ROIData(tagRECT{0, 0, width, height});
    m_params.search_right = width - 1;
    m_params.search_bottom = height - 1;
    m_params.acceptance_level = 80;
    m_params.top_search_level = 1;
    m_params.enable_rotation = 1;
    m_inspmgr->get_current_inspection(m_params.inspection_number);
    m_search_region = fullViewRegion(width, height);
    m_tool = std::make_unique<PatternFindTool>(GetName());
    m_results = m_tool->get_results_ptr();
    m_results->relative_trans_rot = &m_params.identity_trans_rot;
    ResetResults();
}

// The tool owns the pattern region from its first teach on.
PatternFindShim::~PatternFindShim() { delete m_pattern_region_kept; }

int PatternFindShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    ShimParameterList list(interp, kArray);
    if (list.load(objc, objv, "pattern name parameters") != TCL_OK) {
        list.keep(TCL_ERROR);
        return list.finish();
    }
    list.apply("param_pattern_region", [&](const char* t) { return ParseROI(interp, t, *m_pattern_region_kept); });
    list.apply("param_search_region", [&](const char* t) { return setSearchRegion(interp, t); });
    for (const char* key : {"param_search_type", "param_search_count", "param_acceptance_level",
                            "param_acceptance_level_tolerance", "param_generate_status_and_search_level",
                            "param_top_search_level", "param_enable_rotation", "param_remote_teachable",
                            "param_reference_point"}) {
        list.apply(key, [&](const char* t) {
            int code = TCL_OK;
            setParameter(interp, key, t, code);
            return code;
        });
    }
    list.apply("param_rotation_type", [&](const char* t) { return m_rotation.setType(interp, t); });
    list.apply("param_rotation_tool", [&](const char* t) {
        m_rotation.setTool(m_table, t);
        return TCL_OK;
    });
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
        m_pattern_region = m_pattern_region_kept;
        m_pattern_region_kept = nullptr;
    }
    m_params.pattern_region = m_pattern_region;
    m_tool->initialize(m_params);
}

int PatternFindShim::setSearchRegion(Tcl_Interp* interp, const char* text)
{
    ParseROI(interp, text, m_search_region);
    m_params.search_left = m_search_region.ints[0];
    m_params.search_top = m_search_region.ints[1];
    m_params.search_right = m_search_region.ints[2];
    m_params.search_bottom = m_search_region.ints[3];
    return TCL_OK;
}

bool PatternFindShim::setParameter(Tcl_Interp* interp, const char* key, const char* word, int& code)
{
    const struct {
        const char* key;
        uint8_t& field;
    } bytes[] = {{"param_search_count", m_params.search_count},
                 {"param_acceptance_level", m_params.acceptance_level},
                 {"param_acceptance_level_tolerance", m_params.acceptance_level_tolerance},
                 {"param_top_search_level", m_params.top_search_level}};
    const struct {
        const char* key;
        int32_t& field;
    } flags[] = {{"param_generate_status_and_search_level", m_params.generate_status_and_search_level},
                 {"param_enable_rotation", m_params.enable_rotation},
                 {"param_remote_teachable", m_params.remote_teachable}};
    for (const auto& b : bytes) {
        if (std::strcmp(key, b.key) == 0) {
            code = setByteField(interp, key, word, b.field);
            return true;
        }
    }
    for (const auto& f : flags) {
        if (std::strcmp(key, f.key) == 0) {
            code = setFlagField(interp, key, word, f.field);
            return true;
        }
    }
    if (std::strcmp(key, "param_search_type") == 0) {
        code = setChoiceField(interp, key, word, kSearchTypes, m_params.search_type);
        return true;
    }
    if (std::strcmp(key, "param_reference_point") == 0) {
        code = ParsePoint(interp, word, m_params.reference_point);
        return true;
    }
    return false;
}

bool PatternFindShim::answerParameter(Tcl_Interp* interp, const char* key)
{
    const struct {
        const char* key;
        int value;
    } answers[] = {{"param_search_type", m_params.search_type},
                   {"param_search_count", m_params.search_count},
                   {"param_acceptance_level", m_params.acceptance_level},
                   {"param_acceptance_level_tolerance", m_params.acceptance_level_tolerance},
                   {"param_top_search_level", m_params.top_search_level},
                   {"param_generate_status_and_search_level", m_params.generate_status_and_search_level},
                   {"param_enable_rotation", m_params.enable_rotation},
                   {"param_remote_teachable", m_params.remote_teachable}};
    for (const auto& answer : answers) {
        if (std::strcmp(key, answer.key) == 0) {
            setIntResult(interp, answer.value);
            return true;
        }
    }
    if (std::strcmp(key, "param_reference_point") == 0) {
        setNewedStringResult(interp, Point2String(m_params.reference_point));
        return true;
    }
    return false;
}

int PatternFindShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc == 1) {
        return run_pattern_find_tool(interp);
    }
    if (objc > 3) {
        return wrongArgs(interp, "pattern-instance ?key? ?value?");
    }
    const char* key = Tcl_GetString(objv[1]);
    if (objc == 3) {
        int code = TCL_OK;
        if (setParameter(interp, key, Tcl_GetString(objv[2]), code)) {
            if (code != TCL_OK) {
                return code;
            }
            // The remote-teach flag is the binding's alone.
            if (std::strcmp(key, "param_remote_teachable") != 0) {
                teach();
            }
        }
    }
    if (answerParameter(interp, key) || answerResult(interp, key, objc == 3)) {
        return TCL_OK;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

bool PatternFindShim::answerResult(Tcl_Interp* interp, const char* key, bool setting)
{
    const TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
    const NGC_POINT_F first = r.matches.empty() ? NGC_POINT_F{} : r.matches.front();
    // Keys a set answers with their value.
    const struct {
        const char* key;
        int value;
    } integers[] = {{"result_success", r.success}, {"result_execution_time", r.execution_time}};
    for (const auto& answer : integers) {
        if (std::strcmp(key, answer.key) == 0) {
            setIntResult(interp, answer.value);
            return true;
        }
    }
    if (std::strcmp(key, "result_first_match_offset_point") == 0) {
        setStringResult(interp, pointText(r.first_match_offset_x, r.first_match_offset_y).c_str());
        return true;
    }
    if (std::strcmp(key, "result_rotation_origin") == 0) {
        setStringResult(interp, pointText(r.trans_rot.rotation_origin_x, r.trans_rot.rotation_origin_y).c_str());
        return true;
    }
    if (std::strcmp(key, "result_first_match_rotation") == 0) {
        setDoubleResult(interp, r.trans_rot.rotation_in_degrees);
        return true;
    }
    // Keys a set answers with 1.
    const struct {
        const char* key;
        int value;
    } counts[] = {{"result_status_mask", static_cast<int>(r.status_mask)},
                  {"result_match_count", r.match_count},
                  {"result_toleranced_acceptance_level", r.toleranced_acceptance_level},
                  {"result_search_level", r.search_level}};
    for (const auto& answer : counts) {
        if (std::strcmp(key, answer.key) == 0) {
            setIntResult(interp, setting ? 1 : answer.value);
            return true;
        }
    }
    std::string text;
    if (std::strcmp(key, "result_first_match_location_point") == 0) {
        text = pointText(first.x, first.y);
    } else if (std::strcmp(key, "result_pattern_locations") == 0) {
        text = "{";
        for (size_t i = 0; i < r.matches.size() && i < r.match_count; ++i) {
            text += (i == 0 ? "" : " ") + pointText(r.matches[i].x, r.matches[i].y);
        }
        text += "}";
    } else if (std::strcmp(key, "result_match_profile") == 0) {
        char* profile = Vector2String(r.matches);
        text = profile != nullptr ? profile : "";
        delete[] profile;
    } else {
        return false;
    }
    if (setting) {
        setIntResult(interp, 1);
    } else {
        setStringResult(interp, text.c_str());
    }
    return true;
}

int PatternFindShim::run_pattern_find_tool(Tcl_Interp* interp)
{
    TY_TRANS_ROT_DATA* relocation = nullptr;
    const ToolRunStep step = beginToolRun(m_inspmgr, m_rotation, &m_params.identity_trans_rot, relocation);
    if (step != ToolRunStep::NOT_RUNNING) {
        RemoteTeachUpdate();
    }
    if (step == ToolRunStep::RUN) {
        m_results->relative_trans_rot = relocation;
        m_tool->execute(relocation);
        update_stats();
    } else {
        ResetResults();
        m_results->success = 0;
    }
    finishToolRun(m_inspmgr, interp);
    return TCL_OK;
}

int PatternFindShim::RemoteTeachUpdate()
{
    TY_INSPECT_MODE mode = INSPECT_MODE_IDLE;
    m_inspmgr->get_inspection_mode(mode);
    if (mode != INSPECT_MODE_REMOTE_TEACH) {
        return 1;
    }
    TY_TRANS_ROT_DATA* relocation = nullptr;
    if (m_params.search_type == 1 && m_params.remote_teachable != 0 &&
        m_rotation.relocation(&m_params.identity_trans_rot, relocation)) {
        m_results->relative_trans_rot = relocation;
        m_tool->pattern_tool_update(relocation, m_params);
    } else {
        // Another tool's teach may have replaced this tool's pattern in the engine.
        reload_FPGA();
    }
    return 1;
}

void PatternFindShim::update_stats()
{
    const TY_PATTERN_FIND_TOOL_RESULTS& r = *m_results;
    const bool first = !m_stats_started;
    widenStatistic(m_stats.exec_time_min, m_stats.exec_time_max, r.execution_time, first);
    widenStatistic(m_stats.match_count_min, m_stats.match_count_max, r.match_count, first);
    widenStatistic(m_stats.acceptance_level_min, m_stats.acceptance_level_max, r.match_acceptance_level_range_min,
                   first);
    widenStatistic(m_stats.acceptance_level_min, m_stats.acceptance_level_max, r.match_acceptance_level_range_max,
                   false);
    m_stats_started = true;
}

int PatternFindShim::EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach)
{
    pass = plainConditionPasses(conditions, "result_match_count", static_cast<float>(m_results->match_count), teach);
    TestCondition condition;
    if (GetSpecificCondition(conditions, "result_pattern_NGC_values", condition) && condition.enabled == 1) {
        const int32_t index = condition.elementIndex;
        // The correlation holds its own limits in every mode.
        if (index < 1 || static_cast<size_t>(index) > m_results->matches.size() ||
            !withinConditionLimits(condition, m_results->matches[static_cast<size_t>(index) - 1].ngc_percent, true)) {
            pass = false;
        }
    }
    return 0;
}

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
    results->relative_trans_rot = nullptr;
    auto block = std::make_unique<ToolDataBlock>();
    block->adopt(ToolDataBlock::RESULTS, std::move(results));
    block->adopt(ToolDataBlock::STATISTICS, std::make_unique<TY_PATTERN_FIND_TOOL_STATS>(m_stats));
    snapshot->block = block.release();
    return 0;
}

}  // namespace lmsx
