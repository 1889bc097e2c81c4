// Result lines of the edge, location and measuring tools: edge, object,
// locate, pattern find, geometric find, measure, coordinate and profile.
#include <cstdint>
#include <vector>

#include "inspection/InspectionScript.h"
#include "inspection/ResultLines.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/LocateTool.h"
#include "tools/inspection/MeasureTool.h"
#include "tools/inspection/ObjectTool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/PatternFindTool.h"

namespace lmsx {

namespace {

using Time = ResultLines::Time;

// Shared by the locate, pattern and geometric writers for their "result_rotation_origin" line, so
// that all three take the origin from the same two fields.
Point originOf(const TY_TRANS_ROT_DATA& transRot)
{
    return Point{transRot.rotation_origin_x, transRot.rotation_origin_y};
}

// The records of an all-or-nothing writer's block, null when absent.
template <class Results, class Stats>
struct BlockRecords {
    // Looks up both records before anything is checked, so that allPresent can report the first
    // one missing. A null block gives two null pointers and is therefore handled like a block
    // without records. The struct owns nothing and frees nothing; its pointers are usable only
    // while the block's records live.
    explicit BlockRecords(TY_TOOL_DATA_UNION data)
        : results(data.block != nullptr ? data.block->results<Results>() : nullptr),
          stats(data.block != nullptr ? data.block->statistics<Stats>() : nullptr)
    {
    }
    const Results* results;
    const Stats* stats;
};

// The per-match lists of the count search.
using GeoList = ResultList<GEO_MATCH_POINT>;
// Each row pairs a key with the setter that picks its field from the match vector. All rows are
// fed the same vector, so a further per-match list needs only another row, provided its setter has
// the same signature.
const GeoList kGeoLists[] = {
    {"result_match_locations", &TclInterface::SetToolPointsParam},
    {"result_match_angles", &TclInterface::SetToolAnglesParam},
    {"result_match_percents", &TclInterface::SetToolPercentsParam},
    {"result_match_scales", &TclInterface::SetToolScalesParam},
    {"result_match_extra_edges", &TclInterface::SetToolExtraEdgesParam},
    {"result_match_missing_edges", &TclInterface::SetToolMissingEdgesParam},
};

// Writes the keys of a search for the first match. The match fields come from the front of the
// vector, while offset and rotation come from the results record.
void writeGeoFirst(ResultLines& lines, const TY_GEO_TOOL_RESULTS& results)
{
    // With no matches a default match stands in, since front() on an empty vector is undefined.
    // The location, percent, scale and edge lines are then overwritten with its values and do not
    // keep those of an earlier match.
    const GEO_MATCH_POINT best = results.matches.empty() ? GEO_MATCH_POINT{} : results.matches.front();
    // Not taken from the match above, so it is written as recorded even when the vector is empty;
    // the same holds for the rotation.
    lines.point("result_best_match_offset_point", Point{results.best_match_offset_x, results.best_match_offset_y});
    lines.point("result_best_match_location_point", Point{best.x, best.y});
    lines.angle("result_best_match_rotation", results.relative_trans_rot.rotation_in_degrees);
    lines.twoDecimals("result_best_match_percent", best.percent);
    lines.twoDecimals("result_best_match_scale", best.scale);
    lines.integer("result_best_match_extra_edges", best.extra_edges);
    lines.integer("result_best_match_missing_edges", best.missing_edges);
}

// Writes the keys of a count search: totals and limits from the results record, lists from the
// match vector. An empty vector is still passed to the list setters.
void writeGeoCount(ResultLines& lines, const TY_GEO_TOOL_RESULTS& results)
{
    const std::vector<GEO_MATCH_POINT>& matches = results.matches;
    lines.integer("result_match_count", results.match_count);
    lines.lists(kGeoLists, matches);
    lines.integer("result_extra_edges_total", results.extra_edges_total);
    lines.integer("result_missing_edges_total", results.missing_edges_total);
    lines.integer("result_min_match_percent", results.min_match_percent);
    lines.integer("result_max_match_percent", results.max_match_percent);
    // The script counts matches from 1 and uses 0 for "no match". With match_count 5 and
    // best_match_index 2 the line gets 3; with match_count 0 it gets 0, whatever the index field
    // holds. The cast comes before the addition so that the sum is done in 64 bits and cannot
    // overflow at the top of the 32-bit range.
    const int64_t index = results.match_count > 0 ? static_cast<int64_t>(results.best_match_index) + 1 : 0;
    lines.truncated("result_best_match_index", static_cast<double>(index));
}

// Depends on neither search type nor parameters, so both groups of ranges, for matches and for
// edges, are offered to the script after each kind of search.
void writeGeoStats(ResultLines& lines, const TY_GEO_TOOL_STATS& stats)
{
    lines.executionTimeRange(stats.exec_time_min, stats.exec_time_max, Time::TENTHS);
    // Pairs each key with its value so that one loop can write them all. Brace initialisation
    // refuses narrowing, so an integer field added here needs a cast to double before it compiles.
    const struct {
        const char* key;
        double value;
    } counts[] = {
        {"result_match_count_min", stats.match_count_min},
        {"result_match_count_max", stats.match_count_max},
        {"result_match_angle_min", stats.match_angle_min},
        {"result_match_angle_max", stats.match_angle_max},
        {"result_extra_edges_total_min", stats.extra_edges_total_min},
        {"result_extra_edges_total_max", stats.extra_edges_total_max},
        {"result_min_extra_edges_min", stats.min_extra_edges_min},
        {"result_min_extra_edges_max", stats.min_extra_edges_max},
        {"result_max_extra_edges_min", stats.max_extra_edges_min},
        {"result_max_extra_edges_max", stats.max_extra_edges_max},
        {"result_missing_edges_total_min", stats.missing_edges_total_min},
        {"result_missing_edges_total_max", stats.missing_edges_total_max},
        {"result_min_missing_edges_min", stats.min_missing_edges_min},
        {"result_min_missing_edges_max", stats.min_missing_edges_max},
        {"result_max_missing_edges_min", stats.max_missing_edges_min},
        {"result_max_missing_edges_max", stats.max_missing_edges_max},
    };
    // Writes in table order. A key and its value stand in the same row, so a swapped min and max
    // would go unnoticed by the compiler.
    for (const auto& count : counts) {
        lines.truncated(count.key, count.value);
    }
}

// Called only for line detection. The profile_found flag is not consulted, so the line fields are
// written as recorded even when no profile was found.
void writeProfileLine(ResultLines& lines, const ProfileToolResults& results)
{
    lines.point("result_line_mid_point", results.lineMidPoint);
    lines.point("result_line_start_point", results.lineStartPoint);
    lines.point("result_line_end_point", results.lineEndPoint);
    lines.real("result_line_angle_degrees", results.lineAngleDegrees);
    lines.real("result_line_length", results.lineLength);
    lines.real("result_line_worst_point_distance", results.lineWorstPointDistance);
    lines.point("result_line_worst_point", results.lineWorstPoint);
}

// Covers both the full circle and the arc; the caller decides which through the last argument. As
// with the line, the fields are written whether or not a profile was found.
void writeProfileCircle(ResultLines& lines, const ProfileToolResults& results, bool arc)
{
    lines.point("result_circle_center", results.circleCenter);
    lines.real("result_circle_radius", results.circleRadius);
    // An arc has start, end and arc angles and an arc length; a full circle has a circumference
    // instead. The keys of the other shape are not touched, so a script block holding both keeps
    // old values in those.
    if (arc) {
        lines.real("result_circle_start_angle_degrees", results.circleStartAngleDegrees);
        lines.real("result_circle_end_angle_degrees", results.circleEndAngleDegrees);
        lines.real("result_circle_arc_angle_degrees", results.circleArcAngleDegrees);
        lines.real("result_circle_arc_length", results.circleArcLength);
    } else {
        lines.real("result_circle_circumference", results.circleCircumference);
    }
    // The radius extremes and their points apply to both shapes, so they stand outside the branch.
    lines.real("result_circle_min_radius", results.circleMinRadius);
    lines.real("result_circle_max_radius", results.circleMaxRadius);
    lines.point("result_circle_min_radius_point", results.circleMinRadiusPoint);
    lines.point("result_circle_max_radius_point", results.circleMaxRadiusPoint);
}

}  // namespace

// An "all or nothing" writer: results and statistics must both be there before the first line is
// written.
void InspectionScript::UpdateEdgeToolTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const BlockRecords<TY_EDGE_TOOL_RESULTS, TY_EDGE_TOOL_STATS> records(data);
    // This check also covers the script model, so the three dereferences below depend on it and
    // must stay after it.
    if (!allPresent("updateEdgetoolTCL", records.results, records.stats)) {
        return;
    }
    const TY_EDGE_TOOL_RESULTS& results = *records.results;
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results.success);
    lines.tenths("result_execution_time", results.execution_time);
    lines.integer("result_bright_to_dark_edge_count", results.bright_to_dark_edge_count);
    lines.integer("result_dark_to_bright_edge_count", results.dark_to_bright_edge_count);
    lines.integer("result_total_edge_count", results.total_edge_count);
    lines.integer("result_max_edge_strength", results.max_edge_strength);
    // The lambda refers to the record's own vector, so no copy is made here. The record has to
    // stay in place until the list is written.
    lines.list("result_edge_locations", [&results](TclInterface& script, const char* name, const char* key) {
        script.SetToolPointsParam(name, key, results.edge_locations);
    });
    // No test for null is needed, because the check at the top has already returned if the
    // statistics were missing.
    lines.executionTimeRange(records.stats->exec_time_min, records.stats->exec_time_max, Time::TENTHS);
}

// An "all or nothing" writer. The counts and width limits are taken as the tool recorded them;
// nothing is recomputed from the object list.
void InspectionScript::UpdateObjectToolTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const BlockRecords<TY_OBJECT_TOOL_RESULTS, TY_OBJECT_TOOL_STATS> records(data);
    if (!allPresent("UpdateObjectToolTCL", records.results, records.stats)) {
        return;
    }
    const TY_OBJECT_TOOL_RESULTS& results = *records.results;
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results.success);
    lines.tenths("result_execution_time", results.execution_time);
    lines.integer("result_bright_object_count", results.bright_object_count);
    lines.integer("result_dark_object_count", results.dark_object_count);
    lines.integer("result_total_object_count", results.total_object_count);
    lines.real("result_min_bright_object_width", results.min_bright_object_width);
    lines.real("result_max_bright_object_width", results.max_bright_object_width);
    lines.real("result_min_dark_object_width", results.min_dark_object_width);
    lines.real("result_max_dark_object_width", results.max_dark_object_width);
    // Widths and locations are both written from the same objects vector. The setter decides which
    // field is used: the doubles setter here, the points setter for the locations below.
    lines.list("result_object_widths", [&results](TclInterface& script, const char* name, const char* key) {
        script.SetToolDoublesParam(name, key, results.objects);
    });
    lines.integer("result_max_edge_strength", results.max_edge_strength);
    lines.list("result_object_locations", [&results](TclInterface& script, const char* name, const char* key) {
        script.SetToolPointsParam(name, key, results.objects);
    });
    // The execution time's pair leads the statistics.
    lines.executionTimeRange(records.stats->values[0], records.stats->values[1], Time::TENTHS);
}

// An "all or nothing" writer. The rotation and its origin come from the same transformation record
// and belong together: the angle means little without the point it turns about.
void InspectionScript::UpdateLocateToolTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const BlockRecords<TY_LOCATE_TOOL_RESULTS, TY_LOCATE_TOOL_STATS> records(data);
    if (!allPresent("UpdateLocateToolTCL", records.results, records.stats)) {
        return;
    }
    const TY_LOCATE_TOOL_RESULTS& results = *records.results;
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results.success);
    lines.tenths("result_execution_time", results.execution_time);
    lines.point("result_edge_offset_point", results.edge_offset_point);
    lines.point("result_edge_location_point", results.edge_location_point);
    lines.angle("result_rotation", results.trans_rot.rotation_in_degrees);
    lines.point("result_rotation_origin", originOf(results.trans_rot));
    lines.executionTimeRange(records.stats->exec_time_min, records.stats->exec_time_max, Time::TENTHS);
}

// An "all or nothing" writer. It combines three sources: the results record, the first match for
// the "first match" location and rotation, and the whole match vector for the lists.
void InspectionScript::UpdatePatternToolTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const BlockRecords<TY_PATTERN_FIND_TOOL_RESULTS, TY_PATTERN_FIND_TOOL_STATS> records(data);
    if (!allPresent("UpdatePatternToolTCL", records.results, records.stats)) {
        return;
    }
    const TY_PATTERN_FIND_TOOL_RESULTS& results = *records.results;
    // Copies the first match, or takes a default one when there is none, so that the first-match
    // lines are still written and front() is never called on an empty vector.
    const NGC_POINT_F first = results.matches.empty() ? NGC_POINT_F{} : results.matches.front();
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results.success);
    lines.tenths("result_execution_time", results.execution_time);
    // The cast keeps the bits of a 32-bit mask but reads them as signed, so a mask with its top
    // bit set appears as a negative number: 0x80000001 is written as -2147483647.
    lines.integer("result_status_mask", static_cast<int32_t>(results.status_mask));
    lines.integer("result_match_count", results.match_count);
    // The offset is a field of the results record, while the location further down comes from the
    // match itself.
    lines.point("result_first_match_offset_point", Point{results.first_match_offset_x, results.first_match_offset_y});
    lines.point("result_rotation_origin", originOf(results.trans_rot));
    lines.integer("result_toleranced_acceptance_level", results.toleranced_acceptance_level);
    lines.integer("result_search_level", results.search_level);
    lines.angle("result_first_match_rotation", first.angle);
    lines.point("result_first_match_location_point", Point{first.x, first.y});
    lines.list("result_pattern_locations", [&results](TclInterface& script, const char* name, const char* key) {
        script.SetToolPointsParam(name, key, results.matches);
    });
    // The last argument tells the setter which number of each match to write: 0 for the rotations
    // here, 1 for the NGC values below. Exchanging them would swap the two lists without a compile
    // error.
    lines.list("result_pattern_rotations", [&results](TclInterface& script, const char* name, const char* key) {
        script.SetToolDoublesParam(name, key, results.matches, 0);
    });
    lines.list("result_pattern_NGC_values", [&results](TclInterface& script, const char* name, const char* key) {
        script.SetToolDoublesParam(name, key, results.matches, 1);
    });
    const TY_PATTERN_FIND_TOOL_STATS& stats = *records.stats;
    lines.executionTimeRange(stats.exec_time_min, stats.exec_time_max, Time::TENTHS);
    // Apart from the execution time, this tool also keeps a range of the acceptance level, written
    // here from the same statistics record.
    lines.truncated("result_match_acceptance_level_range_min", stats.acceptance_level_min);
    lines.truncated("result_match_acceptance_level_range_max", stats.acceptance_level_max);
}

// An "independent" writer, unlike most of its neighbours in this file: a missing record is passed
// over silently and the other one is still written.
void InspectionScript::update_geo_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data)
{
    if (m_script == nullptr || data.block == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    if (const auto* results = data.block->results<TY_GEO_TOOL_RESULTS>()) {
        lines.integer("result_success", results->success);
        lines.point("result_rotation_origin", originOf(results->relative_trans_rot));
        lines.integer("result_threshold_level", results->threshold_level);
        lines.twoDecimals("result_angular_resolution", results->angular_resolution);
        lines.twoDecimals("result_min_scale_used", results->min_scale_used);
        lines.twoDecimals("result_max_scale_used", results->max_scale_used);
        // The field is a number, and any non-zero value counts as exceeded.
        lines.flag("result_max_time_exceeded", results->max_time_exceeded != 0);
        if (const auto* params = data.block->parameters<TY_GEO_TOOL_PARAMS>()) {
            // The search type picks one of two key sets. A type that is neither of the two, or a
            // block without parameters, writes no match keys, while the general keys above and the
            // execution time below are still written.
            if (params->search_type == GEO_SEARCH_FIRST) {
                writeGeoFirst(lines, *results);
            } else if (params->search_type == GEO_SEARCH_COUNT) {
                writeGeoCount(lines, *results);
            }
        }
        lines.tenths("result_execution_time", results->execution_time);
    }
    // Outside the results branch, so the ranges are updated even when the block holds statistics
    // alone.
    if (const auto* stats = data.block->statistics<TY_GEO_TOOL_STATS>()) {
        writeGeoStats(lines, *stats);
    }
}

// An "all or nothing" writer. It does not ask what kind of measurement was made: distances, angle
// and points are all offered, and the lines present in the script's block decide which of them are
// stored.
void InspectionScript::UpdateMeasureToolTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const BlockRecords<TY_MEASURE_TOOL_RESULTS, TY_MEASURE_TOOL_STATS> records(data);
    if (!allPresent("UpdateMeasureToolTCL", records.results, records.stats)) {
        return;
    }
    const TY_MEASURE_TOOL_RESULTS& results = *records.results;
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results.success);
    lines.tenths("result_execution_time", results.execution_time);
    // The three distances use the same short form, so a change of format should be made to all
    // three together.
    lines.shortReal("result_distance", results.distance);
    lines.angle("result_angle", results.angle);
    lines.point("result_measure_location_point1", results.measure_location_point1);
    lines.point("result_measure_location_point2", results.measure_location_point2);
    lines.shortReal("result_distance_x", results.distance_x);
    lines.shortReal("result_distance_y", results.distance_y);
    lines.point("result_point", results.point);
    lines.executionTimeRange(records.stats->exec_time_min, records.stats->exec_time_max, Time::TENTHS);
}

// Takes plain pointers instead of a block, so the caller does the lookup. Passing null for either
// record is allowed and ends in the check below.
void InspectionScript::UpdateCoordinateToolTCL(const char* tool, const CoordinateToolResults* results,
                                               const TY_TOOL_STATS* stats)
{
    if (!allPresent("UpdateCoordinateToolTCL", results, stats)) {
        return;
    }
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results->success);
    lines.milliseconds3("result_execution_time", results->executionTime);
    // Uses the same three-digit time form as the execution time above it; the two must be changed
    // together, or the time and its range would be written in different forms.
    lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::MILLISECONDS3);
    lines.real("result_coordinate_x", results->x);
    lines.real("result_coordinate_y", results->y);
    lines.twoDecimals("result_coordinate_angle", results->angle);
    lines.status(results->status);
}

// A "results first" writer. Found flag and fit quality need only the results record, while the
// shape keys also need the parameters.
void InspectionScript::UpdateProfileToolTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const auto* results = data.block != nullptr ? data.block->results<ProfileToolResults>() : nullptr;
    if (m_script == nullptr || results == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    lines.status(results->status);
    lines.integer("result_success", results->success);
    lines.milliseconds("result_execution_time", results->executionTime);
    if (const auto* stats = data.block->statistics<ProfileToolStats>()) {
        lines.executionTimeRange(stats->executionTimeMin, stats->executionTimeMax, Time::MILLISECONDS);
    }
    // Only the exact value 1 counts as found; a 2 would be written as not found. This is stricter
    // than the non-zero test used for the geometric tool's time flag.
    lines.flag("result_profile_found", results->profileFound == 1);
    lines.real("result_fit_quality", results->fitQuality);
    if (const auto* params = data.block->parameters<ProfileToolParams>()) {
        // The tool type from the parameters selects the line or circle keys. Another type writes
        // neither, leaving just the common lines above.
        if (params->toolType == PROFILE_LINE_DETECT) {
            writeProfileLine(lines, *results);
        } else if (params->toolType == PROFILE_CIRCLE_DETECT) {
            // Anything other than the arc setting is treated as a full circle, so a new search
            // kind would get the circumference line unless it is handled here.
            writeProfileCircle(lines, *results, params->searchFor == PROFILE_CIRCULAR_ARC);
        }
    }
}

}  // namespace lmsx
