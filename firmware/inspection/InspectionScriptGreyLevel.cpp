// Result lines of the grey-level, blob and colour tools: average grey,
// blob, average colour, colour match and bead.
#include <cstring>
#include <string>
#include <vector>

#include "inspection/InspectionScript.h"
#include "inspection/ResultLines.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/AvgGrayTool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/BlobToolTypes.h"
#include "tools/inspection/ColorMatchTool.h"

namespace lmsx {

namespace {

using Time = ResultLines::Time;

// The list keys of every blob; the key chooses the feature.
const ResultList<TY_BLOB_DATA> kBlobLists[] = {
    {"result_areas", &TclInterface::SetBlobToolArrayParam},
    {"result_locations", &TclInterface::SetBlobToolArrayParam},
    {"result_perimeters", &TclInterface::SetBlobToolArrayParam},
    {"result_compactnesses", &TclInterface::SetBlobToolArrayParam},
    {"result_major_axis_lengths", &TclInterface::SetBlobToolArrayParam},
    {"result_minor_axis_lengths", &TclInterface::SetBlobToolArrayParam},
    {"result_major_axis_angles", &TclInterface::SetBlobToolArrayParam},
    {"result_eccentricities", &TclInterface::SetBlobToolArrayParam},
    {"result_min_radii", &TclInterface::SetBlobToolArrayParam},
    {"result_max_radii", &TclInterface::SetBlobToolArrayParam},
    {"result_min_radius_positions", &TclInterface::SetBlobToolArrayParam},
    {"result_max_radius_positions", &TclInterface::SetBlobToolArrayParam},
};

// The twelve keys of one blob under a prefix ("result_largest_blob_").
void writeBlob(ResultLines& lines, const std::string& prefix, const TY_BLOB_DATA& blob)
{
    // Joins prefix and name into a temporary string, so "area" under "result_largest_blob_"
    // becomes "result_largest_blob_area". The c_str() pointer is valid only to the end of the
    // statement it is made in, which is why each call below builds its key in place; storing the
    // pointer in a variable first would leave it dangling.
    auto key = [&prefix](const char* name) { return prefix + name; };
    lines.integer(key("area").c_str(), blob.area);
    lines.point(key("location").c_str(), blob.location);
    lines.real(key("perimeter").c_str(), blob.perimeter);
    lines.real(key("compactness").c_str(), blob.compactness);
    lines.real(key("major_axis_length").c_str(), blob.majorAxisLength);
    lines.real(key("minor_axis_length").c_str(), blob.minorAxisLength);
    lines.real(key("major_axis_angle").c_str(), blob.majorAxisAngle);
    lines.real(key("eccentricity").c_str(), blob.eccentricity);
    lines.real(key("min_radius").c_str(), blob.minRadius);
    lines.real(key("max_radius").c_str(), blob.maxRadius);
    lines.point(key("min_radius_position").c_str(), blob.minRadiusPosition);
    lines.point(key("max_radius_position").c_str(), blob.maxRadiusPosition);
}

// The located blob's keys when the tool finds one blob.
void writeFoundBlob(ResultLines& lines, const TY_BLOB_TOOL_RESULTS& results)
{
    // Holds no blob or one, so that the list table written for the all-blobs case can be reused
    // here unchanged and yields lists of at most one element.
    std::vector<TY_BLOB_DATA> first;
    if (results.blobs.empty()) {
        // An empty result still writes the three keys, with default points and a rotation of 0.0,
        // so that values from an earlier run do not stay in the script lines.
        lines.point("result_offset", Point{});
        lines.angle("result_rotation", 0.0);
        lines.point("result_location_point", Point{});
    } else {
        // Only the first blob is taken; further entries of the vector are ignored in this mode.
        // front() needs the non-empty check above.
        first.push_back(results.blobs.front());
        // Offset, rotation and location come from the tool's own transformation fields, not from
        // the blob just copied; the blob feeds only the lists.
        lines.point("result_offset", results.rwc_offset);
        lines.angle("result_rotation", results.trans_rot.rotation_in_degrees);
        lines.point("result_location_point",
                    Point{results.trans_rot.rotation_origin_x, results.trans_rot.rotation_origin_y});
    }
    // Runs for both branches. With nothing found, the list keys are handed an empty vector instead
    // of being skipped.
    lines.lists(kBlobLists, first);
}

// The channel name goes into the middle of the key: "red" gives "result_red_average" and
// "result_red_std_dev". The average is written as an integer, the deviation as a real.
void writeChannel(ResultLines& lines, const char* name, const ChannelResult& channel)
{
    const std::string prefix = std::string("result_") + name;
    lines.integer((prefix + "_average").c_str(), channel.average);
    lines.real((prefix + "_std_dev").c_str(), channel.stdDev);
}

// The seven keys of one kind of bead region ("good", "narrow", "wide").
void writeBeadGroup(ResultLines& lines, const char* kind, const BeadRegionGroup& group)
{
    // A std::string is needed because two character pointers cannot be joined with +. Note the
    // singular and plural in the keys: "good" gives "result_number_of_good_regions" but
    // "result_index_of_shortest_good_region".
    const std::string k(kind);
    lines.integer(("result_number_of_" + k + "_regions").c_str(), group.count);
    lines.real(("result_total_length_of_" + k + "_regions").c_str(), group.totalLength);
    lines.integer(("result_index_of_shortest_" + k + "_region").c_str(), group.shortestIndex);
    lines.integer(("result_index_of_longest_" + k + "_region").c_str(), group.longestIndex);
    // The group is captured by reference, so the lambda must not outlive this call. It hands over
    // the whole region vector; the setter receives tool and key from the list writer.
    lines.list(("result_" + k + "_region_lengths").c_str(),
               [&group](TclInterface& script, const char* tool, const char* key) {
                   script.SetBeadRegionArrayParam(tool, key, group.regions);
               });
    // The two extreme lengths go through the truncated form, unlike the total length above, which
    // is written as a real.
    lines.truncated(("result_shortest_" + k + "_region_length").c_str(), group.shortest.length);
    lines.truncated(("result_longest_" + k + "_region_length").c_str(), group.longest.length);
}

}  // namespace

// An "independent" writer: results and statistics are looked up separately, so a block with
// statistics alone still updates the time range. The null checks must come first, since both
// lookups go through the block and the line writer binds to the script model.
void InspectionScript::update_avggray_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data)
{
    if (m_script == nullptr || data.block == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    if (const auto* results = data.block->results<TY_AVGGRAY_TOOL_RESULTS>()) {
        lines.integer("result_success", results->success);
        lines.integer("result_status", results->status);
        lines.tenths("result_execution_time", results->executionTime);
        lines.integer("result_average", results->average);
        lines.real("result_std_dev", results->stdDev);
    }
    if (const auto* stats = data.block->statistics<TY_AVGGRAY_TOOL_STATS>()) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::TENTHS);
    }
}

// An "independent" writer whose result part depends on the parameters as well. Success, status,
// time and threshold need only the results record; the blob keys also need the parameters, because
// these tell which of two key sets applies.
void InspectionScript::update_blob_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data)
{
    if (m_script == nullptr || data.block == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    if (const auto* results = data.block->results<TY_BLOB_TOOL_RESULTS>()) {
        lines.integer("result_success", results->success);
        lines.integer("result_status", results->status);
        lines.tenths("result_execution_time", results->execution_time);
        if (const auto* params = data.block->parameters<TY_BLOB_TOOL_PARAMS>()) {
            // A find value of 0 selects the keys for all blobs: totals, largest, smallest and full
            // lists. Any other value selects the single located blob. The keys of the set not
            // chosen are left as they are.
            if (params->find == 0) {
                lines.integer("result_num_blobs", results->total_number_of_blobs);
                lines.integer("result_total_area", results->total_area_for_all_blobs);
                // Largest and smallest share one writer and differ only in prefix, so a key added
                // in writeBlob appears for both.
                writeBlob(lines, "result_largest_blob_", results->largest_blob);
                writeBlob(lines, "result_smallest_blob_", results->smallest_blob);
                lines.lists(kBlobLists, results->blobs);
            } else {
                writeFoundBlob(lines, *results);
            }
        }
        // Placed after the parameter branch so that the threshold is written in both modes and
        // also when the block has no parameters.
        lines.integer("result_threshold", results->actual_threshold);
    }
    if (const auto* stats = data.block->statistics<TY_BLOB_TOOL_STATS>()) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::TENTHS);
    }
}

// A "results first" writer: without a results record it returns silently, even if statistics are
// there.
void InspectionScript::UpdateAverageColorTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    // A null block and a missing record both end as a null pointer here, so the single check below
    // covers them, and data.block can be used afterwards without testing it again.
    const auto* results = data.block != nullptr ? data.block->results<AverageColorToolResults>() : nullptr;
    if (m_script == nullptr || results == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    lines.integer("result_status", results->status);
    lines.integer("result_success", results->success);
    lines.milliseconds("result_execution_time", results->executionTime);
    if (const auto* stats = data.block->statistics<AverageColorToolStats>()) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::MILLISECONDS);
    }
    if (const auto* params = data.block->parameters<AverageColorToolParams>()) {
        // The colour space decides which channels are written. A value that is neither RGBI nor
        // HSI writes none of the five, and missing parameters have the same effect.
        if (params->colorSpace == AVGCOLOR_SPACE_RGBI) {
            writeChannel(lines, "red", results->red);
            writeChannel(lines, "green", results->green);
            writeChannel(lines, "blue", results->blue);
        }
        if (params->colorSpace == AVGCOLOR_SPACE_HSI) {
            writeChannel(lines, "hue", results->hue);
            writeChannel(lines, "saturation", results->saturation);
        }
    }
    // Stands outside the parameter check because intensity is written for each colour space, and
    // without parameters too.
    writeChannel(lines, "intensity", results->intensity);
}

// A "results first" writer that needs no parameters; the statistics are read as the plain
// TY_TOOL_STATS type.
void InspectionScript::UpdateColormatchTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const auto* results = data.block != nullptr ? data.block->results<ColorMatchToolResults>() : nullptr;
    if (m_script == nullptr || results == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    // The text is taken from a fixed-size field that may be filled to its last byte with no
    // terminator. The bounded length keeps the read inside the field: four characters in a
    // four-byte field give a string of four. The copy then supplies the terminator that text() is
    // given below. This relies on resultText being an array; sizeof on a pointer would give the
    // pointer's size.
    const std::string verdict(results->resultText, strnlen(results->resultText, sizeof results->resultText));
    lines.text("result_color_match_test_result", verdict.c_str());
    lines.integer("result_match_percent", results->matchPercent);
    lines.integer("result_brightness", results->brightness);
    lines.integer("result_brightness_lower_limit", results->brightnessLowerLimit);
    lines.integer("result_brightness_upper_limit", results->brightnessUpperLimit);
    lines.integer("result_reference_brightness", results->referenceBrightness);
    lines.integer("result_status", results->status);
    lines.integer("result_success", results->success);
    lines.milliseconds("result_execution_time", results->executionTime);
    if (const auto* stats = data.block->statistics<TY_TOOL_STATS>()) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::MILLISECONDS);
    }
}

// A "results first" writer. The widths, region groups, spine points and status report come after
// the statistics block but do not depend on it.
void InspectionScript::UpdateBeadTCL(const char* tool, TY_TOOL_DATA_UNION data)
{
    const auto* results = data.block != nullptr ? data.block->results<BeadToolResults>() : nullptr;
    if (m_script == nullptr || results == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results->success);
    lines.integer("result_status", results->status);
    lines.milliseconds("result_execution_time", results->executionTime);
    if (const auto* stats = data.block->statistics<BeadToolStats>()) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::MILLISECONDS);
    }
    lines.real("result_minimum_width_found", results->minWidthFound);
    lines.real("result_maximum_width_found", results->maxWidthFound);
    lines.real("result_average_width_found", results->averageWidthFound);
    lines.integer("result_threshold_used", results->thresholdUsed);
    // The three calls use the same key pattern, so the kind word must match the one in the
    // script's keys exactly: "wide" leads to "result_index_of_longest_wide_region", for instance.
    writeBeadGroup(lines, "good", results->good);
    writeBeadGroup(lines, "narrow", results->narrow);
    writeBeadGroup(lines, "wide", results->wide);
    // Captures the record pointer, not the points, so the record must stay alive while the list is
    // written.
    lines.list("result_spine_points", [results](TclInterface& script, const char* name, const char* key) {
        script.SetBeadPointArrayParam(name, key, results->spinePoints);
    });
    lines.status(results->statusReport);
}

}  // namespace lmsx
