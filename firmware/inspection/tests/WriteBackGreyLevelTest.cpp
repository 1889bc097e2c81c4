// Write-back of the grey-level, blob and colour tools, read back by tclsh8.6.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WriteBackTestSupport.h"
#include "script/StatusReport.h"
#include "tools/inspection/AverageColorTool.h"
#include "tools/inspection/AvgGrayTool.h"
#include "tools/inspection/BeadTool.h"
#include "tools/inspection/BlobToolTypes.h"
#include "tools/inspection/ColorMatchTool.h"

namespace lmsx::writeback_test::grey_level {
namespace {

using S = InspectionScript;

// The keys a test block starts out with. In the cases below, value() expects a key to have been
// rewritten, old() expects its starting text to have been kept, and absent() expects no such line
// at all.
const std::vector<std::string> kAvgGrayKeys = {
    "result_success", "result_status",         "result_execution_time",    "result_average",
    "result_std_dev", "result_execution_time_min", "result_execution_time_max",
};

// The fields hold different numbers, so a value written under the wrong key shows up. The
// execution time is a whole number of tenths: 123 is written as 12.3. The deviation 4.25 is
// written with six decimals.
TY_AVGGRAY_TOOL_RESULTS avgGrayResults()
{
    TY_AVGGRAY_TOOL_RESULTS r;
    r.success = 1;
    r.status = 2;
    r.executionTime = 123;
    r.average = 87;
    r.stdDev = 4.25f;
    return r;
}

// The times are in tenths here as well, so 45 becomes 4.5 and 678 becomes 67.8.
TY_AVGGRAY_TOOL_STATS avgGrayStats()
{
    TY_AVGGRAY_TOOL_STATS s;
    s.exec_time_min = 45;
    s.exec_time_max = 678;
    return s;
}

std::vector<WriteBackCase> avgGrayCases()
{
    // Each case gives its name, the word of the tool's block, the keys the block starts with, the
    // records with the writer they go to, and the expected lines. Results and statistics are
    // written independently for this tool: leaving out one part keeps the old lines of that part
    // and still writes the other.
    return {
        {"avggray", "avggray", kAvgGrayKeys,
         Records().results(avgGrayResults()).statistics(avgGrayStats()).into(&S::update_avggray_tcl_interface),
         {value("result_success", "1"), value("result_status", "2"), value("result_execution_time", "12.3"),
          value("result_average", "87"), value("result_std_dev", "4.250000"),
          value("result_execution_time_min", "4.5"), value("result_execution_time_max", "67.8")}},
        {"avggray_without_statistics", "avggray", kAvgGrayKeys,
         Records().results(avgGrayResults()).into(&S::update_avggray_tcl_interface),
         {value("result_execution_time", "12.3"), old("result_execution_time_min"),
          old("result_execution_time_max")}},
        {"avggray_without_results", "avggray", kAvgGrayKeys,
         Records().statistics(avgGrayStats()).into(&S::update_avggray_tcl_interface),
         {old("result_success"), old("result_average"), value("result_execution_time_max", "67.8")}},
        // Lines the block lacks are not added.
        {"avggray_block_lacks_lines", "avggray", {"result_success", "result_execution_time"},
         Records().results(avgGrayResults()).statistics(avgGrayStats()).into(&S::update_avggray_tcl_interface),
         {value("result_success", "1"), value("result_execution_time", "12.3"), absent("result_average"),
          absent("result_execution_time_min")}},
    };
}

// The order is tied to the table in blobListChecks, where the row with the same index holds the
// expected text. A key added here needs its row at the same place there.
const char* const kBlobListKeys[] = {
    "result_areas",          "result_locations",         "result_perimeters",           "result_compactnesses",
    "result_major_axis_lengths", "result_minor_axis_lengths", "result_major_axis_angles",
    "result_eccentricities", "result_min_radii",         "result_max_radii",            "result_min_radius_positions",
    "result_max_radius_positions",
};
// The singular names of the same twelve features. Each one yields two keys, such as
// result_largest_blob_area and result_smallest_blob_area.
const char* const kBlobFeatures[] = {
    "area",         "location",     "perimeter",  "compactness", "major_axis_length",   "minor_axis_length",
    "major_axis_angle", "eccentricity", "min_radius", "max_radius",  "min_radius_position", "max_radius_position",
};

// Puts together 11 general keys, 24 for the largest and smallest blob and 12 lists, 47 in all. The
// block thus holds the lines of both modes, so that a case can also see which of them a mode
// leaves alone.
std::vector<std::string> blobKeys()
{
    std::vector<std::string> keys = {"result_success",   "result_status",           "result_execution_time",
                                     "result_num_blobs", "result_total_area",       "result_threshold",
                                     "result_offset",    "result_rotation",         "result_location_point",
                                     "result_execution_time_min", "result_execution_time_max"};
    for (const char* feature : kBlobFeatures) {
        keys.push_back(std::string("result_largest_blob_") + feature);
        keys.push_back(std::string("result_smallest_blob_") + feature);
    }
    keys.insert(keys.end(), std::begin(kBlobListKeys), std::end(kBlobListKeys));
    return keys;
}

// Derives the features from three inputs with a different offset for each, so that mixed-up fields
// are noticed. With x 10.5 and base 40 the location is {10.50 10.75}, the perimeter 40.5, the
// compactness 0.4, the major axis 41.25 and the eccentricity 0.2.
TY_BLOB_DATA blob(int32_t area, double x, float base)
{
    TY_BLOB_DATA b;
    b.area = area;
    b.location = Point{x, x + 0.25};
    b.perimeter = base + 0.5f;
    b.compactness = base / 100;
    b.majorAxisLength = base + 1.25f;
    b.minorAxisLength = base + 2.5f;
    b.majorAxisAngle = -base;
    b.eccentricity = base / 200;
    b.minRadius = base + 3.75f;
    b.maxRadius = base + 4.5f;
    b.minRadiusPosition = Point{x + 1, x + 2};
    b.maxRadiusPosition = Point{x + 3, x + 4};
    return b;
}

// The largest and smallest blob, the total area and the relocation are filled in whatever the
// count is. Only the list and the number of blobs follow the count, so the case with no blobs
// still carries nonzero values elsewhere in its record.
TY_BLOB_TOOL_RESULTS blobResults(size_t count)
{
    TY_BLOB_TOOL_RESULTS r;
    r.success = 1;
    r.status = 7;
    r.execution_time = 57;
    r.actual_threshold = 99;
    r.largest_blob = blob(120, 10.5, 40);
    r.smallest_blob = blob(40, 30, 20);
    const TY_BLOB_DATA all[] = {r.largest_blob, r.smallest_blob};
    // Takes the first blobs of the two-element array, so the count must be 0, 1 or 2.
    r.blobs.assign(all, all + count);
    r.total_number_of_blobs = static_cast<int32_t>(count);
    r.total_area_for_all_blobs = 160;
    // The rotation, its origin and the offset below supply the keys that find mode writes:
    // result_rotation, result_location_point and result_offset. In count mode those keys must keep
    // their old text although the record is filled.
    r.trans_rot.rotation_in_degrees = 12.5f;
    r.trans_rot.rotation_origin_x = 100.25;
    r.trans_rot.rotation_origin_y = 200.5;
    r.rwc_offset = Point{3.5, -4.25};
    return r;
}

// The cases use 0 for counting blobs and 1 for finding one. The mode decides which group of result
// keys is written.
TY_BLOB_TOOL_PARAMS blobParams(int32_t find)
{
    TY_BLOB_TOOL_PARAMS p;
    p.find = find;
    return p;
}

// In tenths like the execution time, so 12 and 34 read back as 1.2 and 3.4.
TY_BLOB_TOOL_STATS blobStats()
{
    TY_BLOB_TOOL_STATS s;
    s.exec_time_min = 12;
    s.exec_time_max = 34;
    return s;
}

// The lists of the two blobs, or of the first alone.
std::vector<Check> blobListChecks(bool both)
{
    // The first column is for both blobs and the second for the first blob alone. Numbers in a
    // list have two decimals, while the single keys have six: the same perimeter is 40.50 here and
    // 40.500000 for the largest blob. Each point is a braced pair, so that Tcl reads it as one
    // element.
    const char* const values[][2] = {
        {"120 40", "120"},
        {"{10.50 10.75} {30.00 30.25}", "{10.50 10.75}"},
        {"40.50 20.50", "40.50"},
        {"0.40 0.20", "0.40"},
        {"41.25 21.25", "41.25"},
        {"42.50 22.50", "42.50"},
        {"-40.00 -20.00", "-40.00"},
        {"0.20 0.10", "0.20"},
        {"43.75 23.75", "43.75"},
        {"44.50 24.50", "44.50"},
        {"{11.50 12.50} {31.00 32.00}", "{11.50 12.50}"},
        {"{13.50 14.50} {33.00 34.00}", "{13.50 14.50}"},
    };
    std::vector<Check> checks;
    // The index joins a key to its row, so the table above must have a row for each key in
    // kBlobListKeys.
    for (size_t i = 0; i < std::size(kBlobListKeys); ++i) {
        checks.push_back(value(kBlobListKeys[i], values[i][both ? 0 : 1]));
    }
    return checks;
}

std::vector<WriteBackCase> blobCases()
{
    const std::vector<std::string> keys = blobKeys();
    // Count mode writes the totals and the features of the largest and smallest blob. The last
    // three entries belong to find mode and must stay as they were.
    std::vector<Check> countChecks = {
        value("result_success", "1"),
        value("result_status", "7"),
        value("result_execution_time", "5.7"),
        value("result_num_blobs", "2"),
        value("result_total_area", "160"),
        value("result_largest_blob_area", "120"),
        value("result_largest_blob_location", "{10.50 10.75}"),
        value("result_largest_blob_perimeter", "40.500000"),
        value("result_largest_blob_compactness", "0.400000"),
        value("result_largest_blob_major_axis_length", "41.250000"),
        value("result_largest_blob_minor_axis_length", "42.500000"),
        value("result_largest_blob_major_axis_angle", "-40.000000"),
        value("result_largest_blob_eccentricity", "0.200000"),
        value("result_largest_blob_min_radius", "43.750000"),
        value("result_largest_blob_max_radius", "44.500000"),
        value("result_largest_blob_min_radius_position", "{11.50 12.50}"),
        value("result_largest_blob_max_radius_position", "{13.50 14.50}"),
        value("result_smallest_blob_area", "40"),
        value("result_smallest_blob_location", "{30.00 30.25}"),
        value("result_smallest_blob_max_radius", "24.500000"),
        value("result_smallest_blob_max_radius_position", "{33.00 34.00}"),
        value("result_threshold", "99"),
        value("result_execution_time_min", "1.2"),
        value("result_execution_time_max", "3.4"),
        old("result_offset"),
        old("result_rotation"),
        old("result_location_point"),
    };
    // A sample of the keys that count mode writes, taken from the beginning and the end of that
    // group. Both find cases use it to show that find mode passes them over.
    const std::vector<Check> findModeUntouched = {old("result_num_blobs"), old("result_total_area"),
                                                  old("result_largest_blob_area"),
                                                  old("result_smallest_blob_max_radius_position")};
    // In the case that finds nothing, the record still holds the offset 3.5, -4.25 and the
    // rotation 12.5. The zeros expected there therefore come from the writer's handling of an
    // empty blob list, and the feature lists become empty text in place of keeping their old
    // lines. The threshold does not depend on the mode and is written in all four cases.
    return {
        {"blob_count", "blob", keys,
         Records().parameters(blobParams(0)).results(blobResults(2)).statistics(blobStats()).into(
             &S::update_blob_tcl_interface),
         join(countChecks, blobListChecks(true))},
        // The located blob's keys come from the handed-on relocation and offset;
        // the lists hold the first blob alone.
        {"blob_find_several", "blob", keys,
         Records().parameters(blobParams(1)).results(blobResults(2)).into(&S::update_blob_tcl_interface),
         join(join({value("result_offset", "{3.50 -4.25}"), value("result_rotation", "12.50"),
                    value("result_location_point", "{100.25 200.50}"), value("result_threshold", "99"),
                    old("result_execution_time_min")},
                   findModeUntouched),
              blobListChecks(false))},
        {"blob_find_none", "blob", keys,
         Records().parameters(blobParams(1)).results(blobResults(0)).into(&S::update_blob_tcl_interface),
         join({value("result_offset", "{0.00 0.00}"), value("result_rotation", "0.00"),
               value("result_location_point", "{0.00 0.00}"), value("result_areas", ""),
               value("result_max_radius_positions", ""), value("result_threshold", "99")},
              findModeUntouched)},
        // Without its parameters the writer cannot tell the mode: it writes
        // what does not depend on it.
        {"blob_without_parameters", "blob", keys,
         Records().results(blobResults(2)).statistics(blobStats()).into(&S::update_blob_tcl_interface),
         {value("result_success", "1"), value("result_threshold", "99"), value("result_execution_time_max", "3.4"),
          old("result_num_blobs"), old("result_offset"), old("result_areas")}},
    };
}

// This order is shared by the pointers in averageColorResults, the expected texts in channelChecks
// and the flags passed to it. Changing it in one place alone would compare one channel with the
// numbers of another.
const char* const kChannels[] = {"red", "green", "blue", "hue", "saturation", "intensity"};

std::vector<std::string> averageColorKeys()
{
    std::vector<std::string> keys = {"result_status", "result_success", "result_execution_time",
                                     "result_execution_time_min", "result_execution_time_max"};
    // Two keys for each of the six channels join the five general ones, 17 in all.
    for (const char* channel : kChannels) {
        keys.push_back(std::string("result_") + channel + "_average");
        keys.push_back(std::string("result_") + channel + "_std_dev");
    }
    return keys;
}

// This tool keeps its execution time as a float that is written without scaling: 2.3 reads back as
// 2.3, unlike the tenths of the grey-level and blob tools.
AverageColorToolResults averageColorResults()
{
    AverageColorToolResults r;
    r.status = 3;
    r.success = 1;
    r.executionTime = 2.3f;
    // Going through pointers lets one loop fill six separate members. The averages run from 200
    // for red down to 150 for intensity in steps of 10, and the deviations from 1.5 up to 6.5 in
    // steps of 1, so no two channels look alike.
    ChannelResult* channels[] = {&r.red, &r.green, &r.blue, &r.hue, &r.saturation, &r.intensity};
    for (int i = 0; i < 6; ++i) {
        channels[i]->average = 200 - 10 * i;
        channels[i]->stdDev = 1.5f + static_cast<float>(i);
    }
    return r;
}

AverageColorToolParams colorSpace(int32_t space)
{
    AverageColorToolParams p;
    p.colorSpace = space;
    return p;
}

// The channels written for a colour space; the others keep their lines.
std::vector<Check> channelChecks(std::initializer_list<bool> written)
{
    // These texts repeat what averageColorResults computes and have to be changed along with it.
    const char* const averages[] = {"200", "190", "180", "170", "160", "150"};
    const char* const deviations[] = {"1.500000", "2.500000", "3.500000", "4.500000", "5.500000", "6.500000"};
    std::vector<Check> checks;
    size_t i = 0;
    // Takes one flag per channel in the order of kChannels, and no more than six. With three false
    // and three true flags, red, green and blue must keep their lines, while hue must read 170 and
    // 4.500000.
    for (bool w : written) {
        const std::string prefix = std::string("result_") + kChannels[i];
        checks.push_back(w ? value(prefix + "_average", averages[i]) : old(prefix + "_average"));
        checks.push_back(w ? value(prefix + "_std_dev", deviations[i]) : old(prefix + "_std_dev"));
        ++i;
    }
    return checks;
}

std::vector<WriteBackCase> averageColorCases()
{
    const std::vector<std::string> keys = averageColorKeys();
    // The minimum comes first and the maximum second, and both are written as they are, without
    // division by ten.
    TY_TOOL_STATS stats{1.5, 3.5};
    // Joined to the first colour space only. The other spaces check just their channels, as these
    // lines do not depend on the space.
    const std::vector<Check> times = {value("result_status", "3"), value("result_success", "1"),
                                      value("result_execution_time", "2.3"),
                                      value("result_execution_time_min", "1.5"),
                                      value("result_execution_time_max", "3.5")};
    // Builds the same records for each colour space, so a difference between the three cases can
    // come from the space alone.
    auto withSpace = [&](int32_t space) {
        return Records().parameters(colorSpace(space)).results(averageColorResults()).statistics(stats).into(
            &S::UpdateAverageColorTCL);
    };
    // Intensity is written in all three spaces: with red, green and blue, with hue and saturation,
    // or by itself. The last case passes statistics but no results, and here even the time limits
    // keep their old text, whereas the grey-level writer would still write them.
    return {
        {"averagecolor_rgbi", "averagecolor", keys, withSpace(AVGCOLOR_SPACE_RGBI),
         join(times, channelChecks({true, true, true, false, false, true}))},
        {"averagecolor_hsi", "averagecolor", keys, withSpace(AVGCOLOR_SPACE_HSI),
         channelChecks({false, false, false, true, true, true})},
        {"averagecolor_gray", "averagecolor", keys, withSpace(AVGCOLOR_SPACE_GRAY),
         channelChecks({false, false, false, false, false, true})},
        {"averagecolor_without_results", "averagecolor", keys,
         Records().parameters(colorSpace(AVGCOLOR_SPACE_RGBI)).statistics(stats).into(&S::UpdateAverageColorTCL),
         allOld(keys)},
    };
}

// Each of these eleven keys is checked in both cases below: nine from the results and two from the
// statistics.
const std::vector<std::string> kColorMatchKeys = {
    "result_color_match_test_result", "result_match_percent",          "result_brightness",
    "result_brightness_lower_limit",  "result_brightness_upper_limit", "result_reference_brightness",
    "result_status",                  "result_success",                "result_execution_time",
    "result_execution_time_min",      "result_execution_time_max",
};

// Describes a failed match. The success value is 0, which has to be written like any other number
// and not be taken for a missing one.
ColorMatchToolResults colorMatchResults()
{
    ColorMatchToolResults r;
    // The text goes into a fixed array in the record, so the copy is bounded by the size of that
    // array.
    std::snprintf(r.resultText, sizeof r.resultText, "NO_MATCH");
    r.matchPercent = 42;
    r.brightness = 120;
    r.brightnessLowerLimit = 100;
    r.brightnessUpperLimit = 140;
    r.referenceBrightness = 125;
    // The enumerator is expected back as the number 8, so renumbering it would break this check
    // and with it the meaning of the value for scripts.
    r.status = CM_STATUS_NOT_INITIALIZED;
    r.success = 0;
    r.executionTime = 1.5f;
    return r;
}

std::vector<WriteBackCase> colorMatchCases()
{
    // Shared by the two cases, because the result lines must be the same with and without
    // statistics.
    const std::vector<Check> results = {
        value("result_color_match_test_result", "NO_MATCH"),
        value("result_match_percent", "42"),
        value("result_brightness", "120"),
        value("result_brightness_lower_limit", "100"),
        value("result_brightness_upper_limit", "140"),
        value("result_reference_brightness", "125"),
        value("result_status", "8"),
        value("result_success", "0"),
        value("result_execution_time", "1.5"),
    };
    // Without statistics only the two time limits keep their old text. The limits 0.5 and 2.5 are
    // written unscaled.
    return {
        {"colormatch_failed", "colormatch", kColorMatchKeys,
         Records().results(colorMatchResults()).statistics(TY_TOOL_STATS{0.5, 2.5}).into(&S::UpdateColormatchTCL),
         join(results, {value("result_execution_time_min", "0.5"), value("result_execution_time_max", "2.5")})},
        {"colormatch_without_statistics", "colormatch", kColorMatchKeys,
         Records().results(colorMatchResults()).into(&S::UpdateColormatchTCL),
         join(results, {old("result_execution_time_min"), old("result_execution_time_max")})},
    };
}

// The words appear inside the key names, as in result_number_of_good_regions, so they must match
// the spelling in the script.
const char* const kBeadKinds[] = {"good", "narrow", "wide"};

// Gives 11 general keys and seven for each kind of region, 32 in all. The key tool_status has no
// result prefix, unlike the others.
std::vector<std::string> beadKeys()
{
    std::vector<std::string> keys = {
        "result_success",             "result_status",              "result_execution_time",
        "result_execution_time_min",  "result_execution_time_max",  "result_minimum_width_found",
        "result_maximum_width_found", "result_average_width_found", "result_threshold_used",
        "result_spine_points",        "tool_status",
    };
    // The loop variable is a string and not a character pointer, because the additions below start
    // with a literal and two plain pointers cannot be added.
    for (const std::string kind : kBeadKinds) {
        keys.insert(keys.end(), {"result_number_of_" + kind + "_regions", "result_total_length_of_" + kind + "_regions",
                                 "result_index_of_shortest_" + kind + "_region",
                                 "result_index_of_longest_" + kind + "_region", "result_" + kind + "_region_lengths",
                                 "result_shortest_" + kind + "_region_length",
                                 "result_longest_" + kind + "_region_length"});
    }
    return keys;
}

// Covers three situations at once: two good regions, one narrow region and no wide region. The
// last one shows what the writer puts down for an empty list.
BeadToolResults beadResults()
{
    BeadToolResults r;
    r.success = 1;
    r.status = BEAD_STATUS_INSPECTION_FAILED;
    r.executionTime = 4.2f;
    r.minWidthFound = 2.5f;
    r.maxWidthFound = 7.25f;
    r.averageWidthFound = 5.125f;
    r.thresholdUsed = 201;
    // The longer region is added first, so the indexes differ from the sorted order: the shortest
    // is 1 and the longest 0. The total is 20.75 + 10.25 = 31. The single lengths lose their
    // fraction without rounding, so 20.75 is written as 20, while the list of lengths keeps two
    // decimals.
    r.good.add(BeadRegion{20.75f, Point{}});
    r.good.add(BeadRegion{10.25f, Point{}});
    r.narrow.add(BeadRegion{5.75f, Point{}});
    // Each point becomes a braced pair with two decimals, {1.00 2.00} and {3.50 4.50}, in the
    // order of the vector.
    r.spinePoints = {Point{1, 2}, Point{3.5, 4.5}};
    // Gives the record a status word that counts as valid, which the writer requires before it
    // writes tool_status.
    r.statusReport = StatusReport(21, STATREP_OK, 0);
    return r;
}

std::vector<WriteBackCase> beadCases()
{
    const std::vector<std::string> keys = beadKeys();
    // A copy that differs from the normal results in its status word alone, so the missing
    // tool_status line can have no other cause.
    BeadToolResults invalidStatus = beadResults();
    // A default-built report is not valid, and that is the state this case needs.
    invalidStatus.statusReport = StatusReport();
    // With no wide regions the count is 0, both indexes would have no region to name and the one
    // checked is -1, the list is empty text and the length is 0. The second case passes no
    // statistics either, so its time limits stay old while the success flag is still written.
    return {
        {"bead", "bead", keys,
         Records().results(beadResults()).statistics(BeadToolStats{0.5, 9.5}).into(&S::UpdateBeadTCL),
         {value("result_success", "1"),
          value("result_status", "5"),
          value("result_execution_time", "4.2"),
          value("result_execution_time_min", "0.5"),
          value("result_execution_time_max", "9.5"),
          value("result_minimum_width_found", "2.500000"),
          value("result_maximum_width_found", "7.250000"),
          value("result_average_width_found", "5.125000"),
          value("result_threshold_used", "201"),
          value("result_number_of_good_regions", "2"),
          value("result_total_length_of_good_regions", "31.000000"),
          value("result_index_of_shortest_good_region", "1"),
          value("result_index_of_longest_good_region", "0"),
          value("result_good_region_lengths", "20.75 10.25"),
          value("result_shortest_good_region_length", "10"),
          value("result_longest_good_region_length", "20"),
          value("result_number_of_narrow_regions", "1"),
          value("result_narrow_region_lengths", "5.75"),
          value("result_longest_narrow_region_length", "5"),
          value("result_number_of_wide_regions", "0"),
          value("result_index_of_shortest_wide_region", "-1"),
          value("result_wide_region_lengths", ""),
          value("result_longest_wide_region_length", "0"),
          value("result_spine_points", "{1.00 2.00} {3.50 4.50}"),
          value("tool_status", "15060000")}},
        // A status word that is not valid is not written: its digits would be
        // whatever the buffer held.
        {"bead_status_not_valid", "bead", keys, Records().results(invalidStatus).into(&S::UpdateBeadTCL),
         {value("result_success", "1"), old("tool_status"), old("result_execution_time_min")}},
    };
}

TEST(WriteBackGreyLevelTest, EveryKeyReadsBackInTcl)
{
    // The cases of all tools are gathered into one list, starting with those of the grey-level
    // tool, and handed over in a single run.
    std::vector<WriteBackCase> cases = avgGrayCases();
    // The braces hold functions of the same signature, which is what lets the loop deduce one type
    // for them. The cases of a further tool take part only once its function is added here.
    for (auto family : {blobCases, averageColorCases, colorMatchCases, beadCases}) {
        const std::vector<WriteBackCase> more = family();
        cases.insert(cases.end(), more.begin(), more.end());
    }
    runWriteBackCases(cases);
}

}  // namespace
}  // namespace lmsx::writeback_test::grey_level
