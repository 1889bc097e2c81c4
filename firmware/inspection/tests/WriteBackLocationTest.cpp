// Write-back of the edge, location and measuring tools, read back by tclsh8.6.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "WriteBackTestSupport.h"
#include "script/StatusReport.h"
#include "tools/inspection/CoordinateTool.h"
#include "tools/inspection/EdgeTool.h"
#include "tools/inspection/LocateTool.h"
#include "tools/inspection/MeasureTool.h"
#include "tools/inspection/ObjectTool.h"
#include "tools/inspection/ProfileTool.h"
#include "tools/pattern/GeoTool.h"
#include "tools/pattern/PatternFindTool.h"

namespace lmsx::writeback_test::location {
namespace {

using S = InspectionScript;

// Checks that result records of the edge, object, locate, pattern, geo, measure, coordinate and
// profile tools reach the script's result lines with the right text. Builder functions fill one
// record with fixed numbers, and a cases function per tool pairs it with an update call and the
// text expected to read back. Each case names the tool, the keys involved, the call, the checks
// and, where a record is missing, the expected message. Many cases also state which keys must keep
// their old text, so a write to the wrong group of keys is noticed. The single test at the end
// joins all the tables and runs them in one go.
const std::vector<std::string> kEdgeKeys = {
    "result_success",          "result_execution_time",     "result_bright_to_dark_edge_count",
    "result_dark_to_bright_edge_count", "result_total_edge_count", "result_max_edge_strength",
    "result_edge_locations",   "result_execution_time_min", "result_execution_time_max",
};

// The counts are set apart from the location list: total_edge_count is 3 while the list holds two
// elements. The expected "3" therefore has to come from the count field and not from the size of
// the list.
TY_EDGE_TOOL_RESULTS edgeResults()
{
    TY_EDGE_TOOL_RESULTS r;
    r.success = 1;
    r.execution_time = 25;
    r.bright_to_dark_edge_count = 2;
    r.dark_to_bright_edge_count = 1;
    r.total_edge_count = 3;
    r.max_edge_strength = 87;
    // The first number of an element, 1 or -1, does not show up in the expected text; only the two
    // coordinates do, as "{1.50 2.50} {3.25 4.75}".
    r.edge_locations = {TY_EDGE_ELEMENT{1, 1.5f, 2.5f}, TY_EDGE_ELEMENT{-1, 3.25f, 4.75f}};
    return r;
}

// One complete write and two writes that each lack one record. The failing pair shows that results
// and statistics are both required here, unlike the geo and profile updates, which still write
// their results without statistics.
std::vector<WriteBackCase> edgeCases()
{
    // Integer times are counted in tenths: 25 reads back as 2.5, and the statistics 5 and 95 as
    // 0.5 and 9.5. The expected messages must match as they stand, including their own
    // capitalisation of the method name and the space before the newline.
    return {
        {"edge", "edge", kEdgeKeys,
         Records().results(edgeResults()).statistics(TY_EDGE_TOOL_STATS{5, 95}).into(&S::UpdateEdgeToolTCL),
         {value("result_success", "1"), value("result_execution_time", "2.5"),
          value("result_bright_to_dark_edge_count", "2"), value("result_dark_to_bright_edge_count", "1"),
          value("result_total_edge_count", "3"), value("result_max_edge_strength", "87"),
          value("result_edge_locations", "{1.50 2.50} {3.25 4.75}"), value("result_execution_time_min", "0.5"),
          value("result_execution_time_max", "9.5")}},
        // All or nothing: one message, no line changed.
        {"edge_without_statistics", "edge", kEdgeKeys, Records().results(edgeResults()).into(&S::UpdateEdgeToolTCL),
         allOld(kEdgeKeys), "InspectionScript::updateEdgetoolTCL ERROR - NULL stats pointer \n"},
        {"edge_without_results", "edge", kEdgeKeys,
         Records().statistics(TY_EDGE_TOOL_STATS{5, 95}).into(&S::UpdateEdgeToolTCL), allOld(kEdgeKeys),
         "InspectionScript::updateEdgetoolTCL ERROR - NULL results pointer \n"},
    };
}

// Covers a tool whose list elements feed two keys at once: the fourth number of each object goes
// to the widths, the second and third to the locations.
std::vector<WriteBackCase> objectCases()
{
    TY_OBJECT_TOOL_RESULTS r;
    r.success = 1;
    r.execution_time = 33;
    r.bright_object_count = 2;
    r.dark_object_count = 1;
    r.total_object_count = 3;
    // The four width limits agree with the objects below. The one dark object has width 2.75, so
    // its minimum and maximum are the same number.
    r.min_bright_object_width = 4.5f;
    r.max_bright_object_width = 6.25f;
    r.min_dark_object_width = 2.75f;
    r.max_dark_object_width = 2.75f;
    r.max_edge_strength = 77;
    // The order matters, because both expected lists follow it: widths 4.5, 6.25, 2.75 and
    // locations starting at 10, 30 and 50. Bright objects carry 1 and the dark one 0.
    r.objects = {TY_OBJECT_ELEMENT{1, 10, 20, 4.5f}, TY_OBJECT_ELEMENT{1, 30, 40, 6.25f},
                 TY_OBJECT_ELEMENT{0, 50, 60, 2.75f}};
    TY_OBJECT_TOOL_STATS stats;
    stats.values[0] = 12;
    stats.values[1] = 48;
    // Only the first two entries appear in the expected text, as 1.2 and 4.8. The large third
    // value would stand out if it were written in place of either limit.
    stats.values[2] = 999;
    const std::vector<std::string> keys = {
        "result_success",           "result_execution_time",          "result_bright_object_count",
        "result_dark_object_count", "result_total_object_count",      "result_min_bright_object_width",
        "result_max_bright_object_width", "result_min_dark_object_width", "result_max_dark_object_width",
        "result_object_widths",     "result_max_edge_strength",       "result_object_locations",
        "result_execution_time_min", "result_execution_time_max",
    };
    // Two number formats meet in this case: widths have six decimals, as in 4.500000, while
    // coordinates have two, as in 10.00.
    return {
        {"object", "object", keys, Records().results(r).statistics(stats).into(&S::UpdateObjectToolTCL),
         {value("result_success", "1"), value("result_execution_time", "3.3"),
          value("result_bright_object_count", "2"), value("result_dark_object_count", "1"),
          value("result_total_object_count", "3"), value("result_min_bright_object_width", "4.500000"),
          value("result_max_bright_object_width", "6.250000"), value("result_min_dark_object_width", "2.750000"),
          value("result_max_dark_object_width", "2.750000"),
          value("result_object_widths", "4.500000 6.250000 2.750000"), value("result_max_edge_strength", "77"),
          value("result_object_locations", "{10.00 20.00} {30.00 40.00} {50.00 60.00}"),
          value("result_execution_time_min", "1.2"), value("result_execution_time_max", "4.8")}},
    };
}

// Holds a complete write and one without statistics, where the valid results must not reach the
// script either.
std::vector<WriteBackCase> locateCases()
{
    TY_LOCATE_TOOL_RESULTS r;
    r.success = 1;
    r.execution_time = 7;
    // The negative y value checks that the sign survives formatting: the point reads back as
    // "{1.50 -2.50}", in braces even though it is a single point.
    r.edge_offset_point = Point{1.5, -2.5};
    r.edge_location_point = Point{100.25, 50.75};
    r.trans_rot.rotation_in_degrees = 3.25f;
    // The origin differs from the edge location on purpose of the check: 99 and 49 against 100.25
    // and 50.75, so swapping the two sources would change the text.
    r.trans_rot.rotation_origin_x = 99;
    r.trans_rot.rotation_origin_y = 49;
    const std::vector<std::string> keys = {"result_success",           "result_execution_time",
                                           "result_edge_offset_point", "result_edge_location_point",
                                           "result_rotation",          "result_rotation_origin",
                                           "result_execution_time_min", "result_execution_time_max"};
    return {
        {"locate", "locate", keys,
         Records().results(r).statistics(TY_LOCATE_TOOL_STATS{3, 9}).into(&S::UpdateLocateToolTCL),
         {value("result_success", "1"), value("result_execution_time", "0.7"),
          value("result_edge_offset_point", "{1.50 -2.50}"), value("result_edge_location_point", "{100.25 50.75}"),
          value("result_rotation", "3.25"), value("result_rotation_origin", "{99.00 49.00}"),
          value("result_execution_time_min", "0.3"), value("result_execution_time_max", "0.9")}},
        {"locate_without_statistics", "locate", keys, Records().results(r).into(&S::UpdateLocateToolTCL),
         allOld(keys), "InspectionScript::UpdateLocateToolTCL ERROR - NULL stats pointer \n"},
    };
}

// Shared by the matching and the non-matching case. The last two keys hold limits of the
// acceptance level, which come from the statistics and not from the results.
const std::vector<std::string> kPatternKeys = {
    "result_success",
    "result_execution_time",
    "result_status_mask",
    "result_match_count",
    "result_first_match_offset_point",
    "result_rotation_origin",
    "result_toleranced_acceptance_level",
    "result_search_level",
    "result_first_match_rotation",
    "result_first_match_location_point",
    "result_pattern_locations",
    "result_pattern_rotations",
    "result_pattern_NGC_values",
    "result_execution_time_min",
    "result_execution_time_max",
    "result_match_acceptance_level_range_min",
    "result_match_acceptance_level_range_max",
};

// The flag changes success, match_count and the match list together, so the three stay consistent.
// Everything else is the same with and without a match, which lets the cases tell values taken
// from the list from values taken from the record itself.
TY_PATTERN_FIND_TOOL_RESULTS patternResults(bool matches)
{
    TY_PATTERN_FIND_TOOL_RESULTS r;
    r.success = matches ? 1 : 0;
    r.execution_time = 42;
    r.status_mask = 5;
    r.match_count = matches ? 2 : 0;
    // Set even when there is no match; the pattern_no_match case relies on this and still expects
    // "{1.25 2.50}".
    r.first_match_offset_x = 1.25;
    r.first_match_offset_y = 2.5;
    r.trans_rot.rotation_origin_x = 10;
    r.trans_rot.rotation_origin_y = 20;
    r.toleranced_acceptance_level = 70;
    r.search_level = 2;
    if (matches) {
        // Each element is rotation, x, y and NGC value. The first element also supplies the
        // first-match keys: rotation 5.50 at "{100.25 200.50}".
        r.matches = {NGC_POINT_F{5.5f, 100.25f, 200.5f, 91.25f}, NGC_POINT_F{-3, 50, 60, 80.5f}};
    }
    return r;
}

// Mixes two scales: the times are tenths, so 10 and 50 read back as 1.0 and 5.0, whereas the
// acceptance levels are used without scaling.
TY_PATTERN_FIND_TOOL_STATS patternStats()
{
    TY_PATTERN_FIND_TOOL_STATS s;
    s.exec_time_min = 10;
    s.exec_time_max = 50;
    // The fractions are chosen above one half so that cutting and rounding give different text.
    // The expected values are 71 and 95; rounding would give 72 and 96.
    s.acceptance_level_min = 71.9;
    s.acceptance_level_max = 95.6;
    return s;
}

// The second case runs the same update with an empty match list. First-match rotation and location
// then read as zeros and the lists as empty text, but the offset still carries its stored value.
std::vector<WriteBackCase> patternCases()
{
    return {
        {"pattern", "pattern", kPatternKeys,
         Records().results(patternResults(true)).statistics(patternStats()).into(&S::UpdatePatternToolTCL),
         {value("result_success", "1"), value("result_execution_time", "4.2"), value("result_status_mask", "5"),
          value("result_match_count", "2"), value("result_first_match_offset_point", "{1.25 2.50}"),
          value("result_rotation_origin", "{10.00 20.00}"), value("result_toleranced_acceptance_level", "70"),
          value("result_search_level", "2"), value("result_first_match_rotation", "5.50"),
          value("result_first_match_location_point", "{100.25 200.50}"),
          value("result_pattern_locations", "{100.25 200.50} {50.00 60.00}"),
          value("result_pattern_rotations", "5.50 -3.00"), value("result_pattern_NGC_values", "91.25 80.50"),
          value("result_execution_time_min", "1.0"), value("result_execution_time_max", "5.0"),
          value("result_match_acceptance_level_range_min", "71"),
          value("result_match_acceptance_level_range_max", "95")}},
        {"pattern_no_match", "pattern", kPatternKeys,
         Records().results(patternResults(false)).statistics(patternStats()).into(&S::UpdatePatternToolTCL),
         {value("result_success", "0"), value("result_first_match_rotation", "0.00"),
          value("result_first_match_location_point", "{0.00 0.00}"), value("result_pattern_locations", ""),
          value("result_pattern_NGC_values", ""), value("result_first_match_offset_point", "{1.25 2.50}")}},
    };
}

// These lines are written for both search types, and also when the parameters are absent. The key
// groups are kept apart so that a case can expect one group to change and another to stay as it
// was.
const std::vector<std::string> kGeoCommonKeys = {
    "result_success",        "result_rotation_origin", "result_threshold_level", "result_angular_resolution",
    "result_min_scale_used", "result_max_scale_used",  "result_max_time_exceeded", "result_execution_time",
};
// Written for GEO_SEARCH_FIRST; a GEO_SEARCH_COUNT write must leave the whole group unchanged.
const std::vector<std::string> kGeoFirstKeys = {
    "result_best_match_offset_point", "result_best_match_location_point", "result_best_match_rotation",
    "result_best_match_percent",      "result_best_match_scale",          "result_best_match_extra_edges",
    "result_best_match_missing_edges",
};
// The counterpart for GEO_SEARCH_COUNT, which a GEO_SEARCH_FIRST write must leave alone. The key
// result_best_match_index belongs here despite sharing its prefix with the first-match group.
const std::vector<std::string> kGeoCountKeys = {
    "result_match_count",         "result_match_locations",     "result_match_angles",
    "result_match_percents",      "result_match_scales",        "result_match_extra_edges",
    "result_match_missing_edges", "result_extra_edges_total",   "result_missing_edges_total",
    "result_min_match_percent",   "result_max_match_percent",   "result_best_match_index",
};
// Bare stems, not full keys: geoKeys() turns match_count into result_match_count_min and
// result_match_count_max. A stem added here thus adds two keys to every geo case.
const char* const kGeoStatNames[] = {"match_count",     "match_angle",     "extra_edges_total",
                                     "min_extra_edges", "max_extra_edges", "missing_edges_total",
                                     "min_missing_edges", "max_missing_edges"};

// Joins all groups whatever the search type, because a case can only show that the other group
// stayed unchanged if its keys are in the list too. The result has 8 + 7 + 12 + 2 + 16 = 45 keys.
std::vector<std::string> geoKeys()
{
    std::vector<std::string> keys = kGeoCommonKeys;
    keys.insert(keys.end(), kGeoFirstKeys.begin(), kGeoFirstKeys.end());
    keys.insert(keys.end(), kGeoCountKeys.begin(), kGeoCountKeys.end());
    keys.insert(keys.end(), {"result_execution_time_min", "result_execution_time_max"});
    // The loop variable is a std::string, not a const char*, because "result_" + name would not
    // compile with two character pointers.
    for (const std::string name : kGeoStatNames) {
        keys.insert(keys.end(), {"result_" + name + "_min", "result_" + name + "_max"});
    }
    return keys;
}

// Takes the first few of three fixed matches, so matches must not exceed 3. bestIndex counts from
// 0, with -1 for no match, and is stored unchecked; the callers keep it in line with the number of
// matches.
TY_GEO_TOOL_RESULTS geoResults(size_t matches, int32_t bestIndex)
{
    TY_GEO_TOOL_RESULTS r;
    r.success = matches > 0 ? 1 : 0;
    r.relative_trans_rot.rotation_origin_x = 5;
    r.relative_trans_rot.rotation_origin_y = 6;
    // Equal to the angle of the first match, so geo_first alone cannot tell the two sources apart.
    // geo_first_none can: it has no match and still expects 7.25.
    r.relative_trans_rot.rotation_in_degrees = 7.25f;
    r.threshold_level = 30;
    r.angular_resolution = 1.5f;
    r.min_scale_used = 0.95f;
    r.max_scale_used = 1.05f;
    r.max_time_exceeded = 1;
    r.best_match_offset_x = 2.5;
    r.best_match_offset_y = 3.5;
    r.execution_time = 15;
    // In the order used here an element gives angle, x, y, percent and scale, then a 0, then extra
    // and missing edges and a final 0. The two zeros do not appear in the expected text.
    const GEO_MATCH_POINT all[] = {{7.25f, 10.5f, 20.5f, 88.25f, 1.01f, 0, 3, 4, 0},
                                   {-12.5f, 30, 40, 75.5f, 0.97f, 0, 1, 0, 0},
                                   {90, 50.75f, 60.25f, 70, 1, 0, 0, 2, 0}};
    // With matches at 0 both pointers are equal and the list becomes empty, which is what the two
    // "none" cases need.
    r.matches.assign(all, all + matches);
    r.match_count = static_cast<int32_t>(matches);
    r.best_match_index = bestIndex;
    // The totals fit the full set of three matches: extra edges 3 + 1 + 0 = 4 and missing edges 4
    // + 0 + 2 = 6. They stay the same for fewer matches, where no case expects them to be written.
    r.extra_edges_total = 4;
    r.missing_edges_total = 6;
    r.min_match_percent = 70;
    r.max_match_percent = 88;
    return r;
}

// Sets only the search type, the one parameter these cases vary; it decides which of the two key
// groups gets written.
TY_GEO_TOOL_PARAMS searchType(int32_t type)
{
    TY_GEO_TOOL_PARAMS p;
    p.search_type = type;
    return p;
}

// Fields not set here matter as well: geo_first expects result_min_extra_edges_min to read 0, so
// the record has to start out with zeros.
TY_GEO_TOOL_STATS geoStats()
{
    TY_GEO_TOOL_STATS s;
    s.exec_time_min = 10;
    s.exec_time_max = 20;
    // Count statistics are floating point but read back as whole numbers with the fraction cut
    // off: 1.2 gives 1 and 7.9 gives 7, not 8.
    s.match_count_min = 1.2;
    s.match_count_max = 7.9;
    // A negative value shows the direction of the cut: -12.5 becomes -12, toward zero, where
    // rounding down would give -13.
    s.match_angle_min = -12.5;
    s.max_missing_edges_max = 3.99;
    return s;
}

// Expected text for kGeoCommonKeys. It includes success "1", so it fits only cases built with at
// least one match; the two "none" cases leave it out. The integer flag max_time_exceeded reads
// back as the word true.
std::vector<Check> geoCommonChecks()
{
    return {value("result_success", "1"),
            value("result_rotation_origin", "{5.00 6.00}"),
            value("result_threshold_level", "30"),
            value("result_angular_resolution", "1.50"),
            value("result_min_scale_used", "0.95"),
            value("result_max_scale_used", "1.05"),
            value("result_max_time_exceeded", "true"),
            value("result_execution_time", "1.5")};
}

// Crosses the two search types with and without matches, then drops parameters and statistics
// together.
std::vector<WriteBackCase> geoCases()
{
    const std::vector<std::string> keys = geoKeys();
    // Supplies all three records, so the four cases built with it differ just in match count, best
    // index and search type.
    auto geo = [](size_t matches, int32_t best, int32_t type) {
        return Records()
            .parameters(searchType(type))
            .results(geoResults(matches, best))
            .statistics(geoStats())
            .into(&S::update_geo_tcl_interface);
    };
    // The best index is shifted by one on the way out: 2 reads back as 3, and -1 as 0, which
    // leaves 0 to mean no match. In geo_count the best index points at the match with the lowest
    // percentage, so it does not follow from the percentages. The last case has no search type to
    // go by and expects neither key group to change, while the common lines are still written.
    return {
        {"geo_first", "geo", keys, geo(1, 0, GEO_SEARCH_FIRST),
         join(join(geoCommonChecks(),
                       {value("result_best_match_offset_point", "{2.50 3.50}"),
                        value("result_best_match_location_point", "{10.50 20.50}"),
                        value("result_best_match_rotation", "7.25"), value("result_best_match_percent", "88.25"),
                        value("result_best_match_scale", "1.01"), value("result_best_match_extra_edges", "3"),
                        value("result_best_match_missing_edges", "4"), value("result_execution_time_min", "1.0"),
                        value("result_execution_time_max", "2.0"), value("result_match_count_min", "1"),
                        value("result_match_count_max", "7"), value("result_match_angle_min", "-12"),
                        value("result_max_missing_edges_max", "3"), value("result_min_extra_edges_min", "0")}),
                allOld(kGeoCountKeys))},
        // Without a match, the values taken from it are 0; offset and
        // rotation still come from the results.
        {"geo_first_none", "geo", keys, geo(0, -1, GEO_SEARCH_FIRST),
         {value("result_best_match_offset_point", "{2.50 3.50}"),
          value("result_best_match_location_point", "{0.00 0.00}"), value("result_best_match_rotation", "7.25"),
          value("result_best_match_percent", "0.00"), value("result_best_match_scale", "0.00"),
          value("result_best_match_extra_edges", "0"), value("result_best_match_missing_edges", "0")}},
        {"geo_count", "geo", keys, geo(3, 2, GEO_SEARCH_COUNT),
         join(join(geoCommonChecks(),
                       {value("result_match_count", "3"),
                        value("result_match_locations", "{10.50 20.50} {30.00 40.00} {50.75 60.25}"),
                        value("result_match_angles", "7.25 -12.50 90.00"),
                        value("result_match_percents", "88.25 75.50 70.00"),
                        value("result_match_scales", "1.01 0.97 1.00"), value("result_match_extra_edges", "3 1 0"),
                        value("result_match_missing_edges", "4 0 2"), value("result_extra_edges_total", "4"),
                        value("result_missing_edges_total", "6"), value("result_min_match_percent", "70"),
                        value("result_max_match_percent", "88"), value("result_best_match_index", "3")}),
                allOld(kGeoFirstKeys))},
        {"geo_count_none", "geo", keys, geo(0, -1, GEO_SEARCH_COUNT),
         {value("result_match_count", "0"), value("result_match_locations", ""),
          value("result_best_match_index", "0"), old("result_best_match_percent")}},
        {"geo_without_parameters_or_statistics", "geo", keys,
         Records().results(geoResults(1, 0)).into(&S::update_geo_tcl_interface),
         join(join(geoCommonChecks(), allOld(kGeoFirstKeys)),
                join(allOld(kGeoCountKeys), {old("result_execution_time_min"), old("result_match_count_max")}))},
    };
}

// A single complete write, aimed mainly at how differently the numbers of one record are
// formatted.
std::vector<WriteBackCase> measureCases()
{
    TY_MEASURE_TOOL_RESULTS r;
    r.success = 1;
    r.execution_time = 11;
    r.distance = 12.5f;
    r.angle = 45.25f;
    r.measure_location_point1 = Point{1, 2};
    r.measure_location_point2 = Point{3, 4};
    // A whole number and a negative fraction, to show that these distances carry no padding: they
    // read back as "3" and "-4.125", not with a fixed number of decimals.
    r.distance_x = 3;
    r.distance_y = -4.125f;
    r.point = Point{5.5, 6.5};
    const std::vector<std::string> keys = {
        "result_success",   "result_execution_time", "result_distance",   "result_angle",
        "result_measure_location_point1", "result_measure_location_point2", "result_distance_x",
        "result_distance_y", "result_point",         "result_execution_time_min", "result_execution_time_max",
    };
    // Plain numbers keep just the digits they need, as in 12.5 and 45.25, but points always show
    // two decimals, as in "{1.00 2.00}". Times are tenths again: 11 gives 1.1 and 30 gives 3.0.
    return {
        {"measure", "measure", keys,
         Records().results(r).statistics(TY_MEASURE_TOOL_STATS{2, 30}).into(&S::UpdateMeasureToolTCL),
         {value("result_success", "1"), value("result_execution_time", "1.1"), value("result_distance", "12.5"),
          value("result_angle", "45.25"), value("result_measure_location_point1", "{1.00 2.00}"),
          value("result_measure_location_point2", "{3.00 4.00}"), value("result_distance_x", "3"),
          value("result_distance_y", "-4.125"), value("result_point", "{5.50 6.50}"),
          value("result_execution_time_min", "0.2"), value("result_execution_time_max", "3.0")}},
    };
}

// Uses hand-written lambdas where the other tables use Records, since this update takes the tool
// name followed by plain pointers to results and statistics.
std::vector<WriteBackCase> coordinateCases()
{
    // Shared ownership is needed because the update runs after this function has returned. The
    // lambdas copy the shared_ptr, so the raw pointers from get() still refer to a live record at
    // that point; capturing a local by reference would leave them dangling.
    auto results = std::make_shared<CoordinateToolResults>();
    results->success = 1;
    // Not in tenths, unlike the integer times of the other tools: 1.5 reads back as 1.500, with
    // three decimals.
    results->executionTime = 1.5f;
    results->x = 10.5f;
    results->y = -3.25f;
    results->angle = 33.333f;
    // The status reads back as hexadecimal text that begins with the first argument: 24 is 0x18,
    // hence "18060000". The profile cases use 25, which is 0x19, and expect "19060000".
    results->status = StatusReport(24, STATREP_OK, 0);
    auto stats = std::make_shared<CoordinateToolStats>(CoordinateToolStats{0.25, 2.125});
    const std::vector<std::string> keys = {"result_success",      "result_execution_time", "result_execution_time_min",
                                           "result_execution_time_max", "result_coordinate_x", "result_coordinate_y",
                                           "result_coordinate_angle", "tool_status"};
    // The angle is cut to two decimals, 33.333 to 33.33, while x and y show six. Passing nullptr
    // for the statistics must leave every line unchanged, the results included.
    return {
        {"coordinate", "coordinate", keys,
         [results, stats](S& script, const char* tool) {
             script.UpdateCoordinateToolTCL(tool, results.get(), stats.get());
         },
         {value("result_success", "1"), value("result_execution_time", "1.500"),
          value("result_execution_time_min", "0.250"), value("result_execution_time_max", "2.125"),
          value("result_coordinate_x", "10.500000"), value("result_coordinate_y", "-3.250000"),
          value("result_coordinate_angle", "33.33"), value("tool_status", "18060000")}},
        {"coordinate_without_statistics", "coordinate", keys,
         [results](S& script, const char* tool) { script.UpdateCoordinateToolTCL(tool, results.get(), nullptr); },
         allOld(keys), "InspectionScript::UpdateCoordinateToolTCL ERROR - NULL stats pointer \n"},
    };
}

// Written for the line shape; both circle cases expect the whole group to keep its old text.
const std::vector<std::string> kProfileLineKeys = {
    "result_line_mid_point",  "result_line_start_point",          "result_line_end_point",
    "result_line_angle_degrees", "result_line_length",            "result_line_worst_point_distance",
    "result_line_worst_point",
};
// Written for a circular arc only. A full circle has a circumference instead, so these four and
// result_circle_circumference are never expected to change in the same case.
const std::vector<std::string> kCircleArcKeys = {"result_circle_start_angle_degrees",
                                                 "result_circle_end_angle_degrees",
                                                 "result_circle_arc_angle_degrees", "result_circle_arc_length"};

// Lists the keys of all shapes for each profile case, so lines that belong to another shape can be
// checked as unchanged. The circumference sits in the first block, outside both shape groups.
std::vector<std::string> profileKeys()
{
    std::vector<std::string> keys = {"tool_status",
                                     "result_success",
                                     "result_execution_time",
                                     "result_execution_time_min",
                                     "result_execution_time_max",
                                     "result_profile_found",
                                     "result_fit_quality",
                                     "result_circle_center",
                                     "result_circle_radius",
                                     "result_circle_circumference",
                                     "result_circle_min_radius",
                                     "result_circle_max_radius",
                                     "result_circle_min_radius_point",
                                     "result_circle_max_radius_point"};
    keys.insert(keys.end(), kProfileLineKeys.begin(), kProfileLineKeys.end());
    keys.insert(keys.end(), kCircleArcKeys.begin(), kCircleArcKeys.end());
    return keys;
}

// Fills line, arc and full-circle values at once. A key that stays unchanged is therefore skipped
// because of the requested shape, not because its value was absent.
ProfileToolResults profileResults(int32_t found)
{
    ProfileToolResults r;
    r.status = StatusReport(25, STATREP_OK, 0);
    // Success and profileFound follow the same argument, but the measurements below do not depend
    // on it. The profile_line case uses 0 and still expects the line values to be written.
    r.success = found;
    r.executionTime = 4.5f;
    r.profileFound = found;
    r.fitQuality = 0.875f;
    r.lineMidPoint = Point{10, 11};
    r.lineStartPoint = Point{1, 2};
    r.lineEndPoint = Point{19, 20};
    r.lineAngleDegrees = 45;
    r.lineLength = 25.5f;
    r.lineWorstPointDistance = 0.25f;
    r.lineWorstPoint = Point{7, 8};
    r.circleCenter = Point{100, 120};
    r.circleRadius = 50.5f;
    r.circleStartAngleDegrees = 10;
    r.circleEndAngleDegrees = 100;
    r.circleArcAngleDegrees = 90;
    r.circleArcLength = 79.25f;
    r.circleCircumference = 317.25f;
    r.circleMinRadius = 49.5f;
    r.circleMaxRadius = 51.5f;
    r.circleMinRadiusPoint = Point{50, 120};
    r.circleMaxRadiusPoint = Point{151.5, 120};
    return r;
}

// The pair decides which keys are written: type separates line from circle, and searchFor
// separates an arc from a full circle.
ProfileToolParams profileShape(int32_t type, int32_t searchFor)
{
    ProfileToolParams p;
    p.toolType = type;
    p.searchFor = searchFor;
    return p;
}

// Each shape gets a case with all records, followed by a line case without statistics.
std::vector<WriteBackCase> profileCases()
{
    const std::vector<std::string> keys = profileKeys();
    auto profile = [](int32_t type, int32_t searchFor, int32_t found) {
        return Records()
            .parameters(profileShape(type, searchFor))
            .results(profileResults(found))
            .statistics(ProfileToolStats{1.5, 7.5})
            .into(&S::UpdateProfileToolTCL);
    };
    // What both circle cases have in common. Circumference and arc values are left out because
    // each is expected in just one of them.
    const std::vector<Check> circle = {
        value("result_circle_center", "{100.00 120.00}"),         value("result_circle_radius", "50.500000"),
        value("result_circle_min_radius", "49.500000"),           value("result_circle_max_radius", "51.500000"),
        value("result_circle_min_radius_point", "{50.00 120.00}"), value("result_circle_max_radius_point", "{151.50 120.00}"),
    };
    // Times are already in display units here, so 4.5 stays 4.5. Without statistics only the two
    // time limits keep their old text; the line values are written all the same, and no message is
    // listed.
    return {
        {"profile_circle_arc", "profile_circle", keys, profile(PROFILE_CIRCLE_DETECT, PROFILE_CIRCULAR_ARC, 1),
         join(join(circle, {value("tool_status", "19060000"), value("result_success", "1"),
                                value("result_execution_time", "4.5"), value("result_execution_time_min", "1.5"),
                                value("result_execution_time_max", "7.5"), value("result_profile_found", "true"),
                                value("result_fit_quality", "0.875000"),
                                value("result_circle_start_angle_degrees", "10.000000"),
                                value("result_circle_end_angle_degrees", "100.000000"),
                                value("result_circle_arc_angle_degrees", "90.000000"),
                                value("result_circle_arc_length", "79.250000"), old("result_circle_circumference")}),
                allOld(kProfileLineKeys))},
        {"profile_circle_full", "profile_circle", keys, profile(PROFILE_CIRCLE_DETECT, PROFILE_CIRCLE_BEST_POINTS, 1),
         join(join(circle, {value("result_circle_circumference", "317.250000")}), allOld(kCircleArcKeys))},
        {"profile_line", "profile_line", keys, profile(PROFILE_LINE_DETECT, PROFILE_LINE_ALL_POINTS, 0),
         join({value("result_profile_found", "false"), value("result_line_mid_point", "{10.00 11.00}"),
                 value("result_line_start_point", "{1.00 2.00}"), value("result_line_end_point", "{19.00 20.00}"),
                 value("result_line_angle_degrees", "45.000000"), value("result_line_length", "25.500000"),
                 value("result_line_worst_point_distance", "0.250000"),
                 value("result_line_worst_point", "{7.00 8.00}"), old("result_circle_center"),
                 old("result_circle_circumference"), old("result_circle_max_radius_point")},
                allOld(kCircleArcKeys))},
        {"profile_without_statistics", "profile_line", keys,
         Records()
             .parameters(profileShape(PROFILE_LINE_DETECT, PROFILE_LINE_ALL_POINTS))
             .results(profileResults(1))
             .into(&S::UpdateProfileToolTCL),
         {value("result_execution_time", "4.5"), old("result_execution_time_min"), old("result_execution_time_max"),
          value("result_line_length", "25.500000")}},
    };
}

// Collects the cases of all tools before running them, so runWriteBackCases is called once with
// the whole table.
TEST(WriteBackLocationTest, EveryKeyReadsBackInTcl)
{
    std::vector<WriteBackCase> cases = edgeCases();
    // The braces hold function pointers, which works only while all the functions share one
    // signature. A new cases function has to be added to this list, or its cases are never run;
    // edgeCases is absent because it starts the table above.
    for (auto family : {objectCases, locateCases, patternCases, geoCases, measureCases, coordinateCases,
                        profileCases}) {
        const std::vector<WriteBackCase> more = family();
        cases.insert(cases.end(), more.begin(), more.end());
    }
    runWriteBackCases(cases);
}

}  // namespace
}  // namespace lmsx::writeback_test::location
