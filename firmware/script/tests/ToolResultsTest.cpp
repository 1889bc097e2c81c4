/*
 * Pins the contents of the tool result tables and the answers of the lookups over them against
 * values written out in the tests. The first tests walk the tables: type words, group order,
 * uniqueness of keys and ids, sample rows. The later ones query by key, by id and for string
 * lengths, including misses and null keys. Table order matters to several of them, since a key or
 * id that occurs in more than one group can be answered from the first matching row. The tests
 * share only constant data and do not depend on each other's order.
 */
#include "script/ToolResults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

namespace tool_results_test {

using namespace lmsx;

// TableInvariants demands these five rows of the tool groups, so a new group without them fails
// there unless its type is exempted.
const char* const kCommonKeys[] = {"param_tool_name", "result_success", "result_execution_time",
                                   "result_execution_time_min", "result_execution_time_max"};

TEST(ToolResults, ToolTypeWords)
{
    // Listed in the order of the TOOLTYPE values, because the value is the index into tooltypes:
    // index 23 belongs to TT_STR and index 26 to TT_PROFILE_LINE.
    const char* const words[] = {
        "pattern", "template", "blob",   "avggray", "camera",     "illadj",     "fov_obsolete",
        "measure", "trigger",  "test",   "inspmgr", "focus",      "edge",       "object",
        "locate",  "comm",     "geo",    "barcode", "math",       "colormatch", "averagecolor",
        "bead",    "ocr",      "str",    "coordinate", "profile_circle", "profile_line",
    };
    // The bound is the enumeration's count, while words holds 27 entries. A new tool type needs
    // its word here too, or the loop would read past the end of words.
    for (int i = 0; i < TOOLTYPE_COUNT; ++i) {
        EXPECT_STREQ(tooltypes[i], words[i]) << i;
    }
    // A null pointer follows the last word, so tooltypes can be walked without knowing the count.
    EXPECT_EQ(tooltypes[TOOLTYPE_COUNT], nullptr);
    EXPECT_STREQ(tooltypes[TT_STR], "str");
    EXPECT_STREQ(tooltypes[TT_PROFILE_LINE], "profile_line");
}

// Row counts per group as the table gives them, in table order.
TEST(ToolResults, GroupsInOrder)
{
    // The counts add up to 356, which TR_PARAMS_ROWS has to equal. TT_GEO takes rows 0 to 32,
    // TT_TEST rows 33 to 50, and so on. The two TT_ANY rows come last, so a first-match search
    // reaches them after the rows of the specific types.
    const std::pair<TOOLTYPE, int> groups[] = {
        {TT_GEO, 33},    {TT_TEST, 18},       {TT_LOCATE, 10},         {TT_MEASURE, 12},
        {TT_PATTERN, 17}, {TT_BLOB, 54},      {TT_AVGGRAY, 8},         {TT_EDGE, 10},
        {TT_OBJECT, 15}, {TT_BARCODE, 47},    {TT_COLORMATCH, 10},     {TT_OCR, 13},
        {TT_MATH, 6},    {TT_COORDINATE, 9},  {TT_AVERAGECOLOR, 18},   {TT_BEAD, 22},
        {TT_CAMERA, 1},  {TT_STR, 17},        {TT_PROFILE_LINE, 15},   {TT_PROFILE_CIRCLE, 19},
        {TT_ANY, 2},
    };
    int row = 0;
    for (const auto& [type, count] : groups) {
        for (int i = 0; i < count; ++i, ++row) {
            // Stops at the first mismatch, because one row too many or too few shifts the groups
            // after it and would be reported again for each of their rows.
            ASSERT_EQ(trParams[row].toolType, type) << "row " << row;
        }
    }
    EXPECT_EQ(row, TR_PARAMS_ROWS);
    // The row behind the last real one is the end mark. Loops such as the one in TableInvariants
    // stop at TT_END and would run off the table without it.
    EXPECT_EQ(trParams[TR_PARAMS_ROWS].toolType, TT_END);
}

// Within a group no key or id twice; across groups an id always names the
// same key; every group of a tool has the five common rows.
TEST(ToolResults, TableInvariants)
{
    // Spans all groups, unlike the two maps below it, which keep a separate set for each tool
    // type.
    std::map<int, std::string> keyOfId;
    std::map<TOOLTYPE, std::set<std::string>> keysOfType;
    std::map<TOOLTYPE, std::set<int>> idsOfType;
    for (const ToolResultParams_t* r = trParams; r->toolType != TT_END; ++r) {
        // Asserted rather than expected, since the std::string built from the key below must not
        // get a null pointer.
        ASSERT_NE(r->key, nullptr);
        EXPECT_TRUE(keysOfType[r->toolType].insert(r->key).second) << r->key;
        EXPECT_TRUE(idsOfType[r->toolType].insert(r->resultId).second) << r->resultId;
        // emplace leaves an existing entry alone and returns it, so each row is compared with the
        // key of the first row that had its id. The reverse is not demanded: one key may have
        // several ids, as result_status does.
        const auto known = keyOfId.emplace(r->resultId, r->key).first;
        EXPECT_EQ(known->second, r->key) << "id " << r->resultId;
        // Relies on TR_INTEGER being the lowest and TR_TEXT the highest value type. A type added
        // outside that range needs this check widened.
        EXPECT_TRUE(r->valueType >= TR_INTEGER && r->valueType <= TR_TEXT) << r->key;
    }
    for (const auto& [type, keys] : keysOfType) {
        // These groups have one and two rows, too few to hold the five common ones.
        if (type == TT_CAMERA || type == TT_ANY) {
            continue;
        }
        for (const char* common : kCommonKeys) {
            EXPECT_EQ(keys.count(common), 1u) << common << " in group " << type;
        }
    }
}

// One or two rows of each group, all nine words as the table gives them.
TEST(ToolResults, SpotRowsOfEveryGroup)
{
    // tool_status shows why id and value type are both compared: TT_BARCODE has it as an integer,
    // TT_COORDINATE as text under the same id, and TT_OCR as text under an id of its own.
    const ToolResultParams_t rows[] = {
        {TT_GEO, "result_match_locations", TR_RESULT_MATCH_LOCATIONS, TR_POINT, 1, 1, 1, COMM_TOOL_RESULT, 1},
        {TT_GEO, "result_max_time_exceeded", TR_RESULT_MAX_TIME_EXCEEDED, TR_INTEGER, 0, 0, 0, COMM_TOOL_RESULT, 0},
        {TT_GEO, "param_rotation_cw_v2", TR_PARAM_ROTATION_CW_V2, TR_INTEGER, 0, 0, 0, COMM_TOOL_PARAM, 1},
        {TT_TEST, "result_execution_time_max", TR_RESULT_EXECUTION_TIME_MAX, TR_REAL, 0, 0, 0, COMM_TOOL_STAT, 0},
        {TT_TEST, "result_bcr_compare_mask4", TR_RESULT_BCR_COMPARE_MASK4, TR_TEXT, 0, 0, 0, COMM_TOOL_RESULT, 1},
        {TT_LOCATE, "param_reference_angle", TR_PARAM_REFERENCE_ANGLE, TR_REAL, 0, 0, 0, COMM_TOOL_PARAM, 1},
        {TT_MEASURE, "result_point", TR_RESULT_POINT, TR_POINT, 0, 1, 1, COMM_TOOL_RESULT, 0},
        {TT_PATTERN, "result_pattern_rotations", TR_RESULT_PATTERN_ROTATIONS, TR_REAL, 1, 1, 1, COMM_TOOL_RESULT, 1},
        {TT_BLOB, "result_status", TR_RESULT_STATUS, TR_INTEGER, 0, 0, 0, COMM_TOOL_RESULT, 11},
        {TT_BLOB, "result_threshold_min", TR_RESULT_THRESHOLD_MIN, TR_INTEGER, 0, 0, 0, COMM_TOOL_STAT, 1},
        {TT_BLOB, "param_reference_point", TR_PARAM_REFERENCE_POINT, TR_POINT, 0, 0, 0, COMM_TOOL_RESULT, 18},
        {TT_BLOB, "result_max_radius_positions", TR_RESULT_MAX_RADIUS_POSITIONS, TR_POINT, 1, 1, 1, COMM_TOOL_RESULT, 11},
        {TT_AVGGRAY, "result_std_dev", TR_RESULT_STD_DEV, TR_REAL, 0, 1, 0, COMM_TOOL_RESULT, 13},
        {TT_EDGE, "result_edge_locations", TR_RESULT_EDGE_LOCATIONS, TR_POINT, 1, 1, 1, COMM_TOOL_RESULT, 1},
        {TT_OBJECT, "result_object_widths", TR_RESULT_OBJECT_WIDTHS, TR_REAL, 1, 1, 0, COMM_TOOL_RESULT, 1},
        {TT_BARCODE, "result_2d_symbol_dimensions", TR_RESULT_2D_SYMBOL_DIMENSIONS, TR_POINT, 1, 0, 0, COMM_TOOL_RESULT, 1},
        {TT_BARCODE, "result_ern_max", TR_RESULT_ERN_MAX, TR_REAL, 1, 0, 0, COMM_TOOL_RESULT, 0},
        {TT_BARCODE, "tool_status", TR_TOOL_STATUS, TR_INTEGER, 0, 0, 0, COMM_TOOL_RESULT, 1},
        {TT_COLORMATCH, "param_match_percent_threshold", TR_PARAM_MATCH_PERCENT_THRESHOLD, TR_INTEGER, 0, 0, 0, COMM_TOOL_PARAM, 1},
        {TT_OCR, "result_success", TR_RESULT_SUCCESS, TR_INTEGER, 0, 0, 0, COMM_TOOL_RESULT, 13},
        {TT_OCR, "tool_status", TR_TOOL_STATUS_OCR, TR_TEXT, 0, 0, 0, COMM_TOOL_RESULT, 13},
        {TT_MATH, "result_output", TR_RESULT_OUTPUT, TR_REAL, 0, 1, 1, COMM_TOOL_RESULT, 1},
        {TT_COORDINATE, "tool_status", TR_TOOL_STATUS, TR_TEXT, 0, 0, 0, COMM_TOOL_RESULT, 17},
        {TT_AVERAGECOLOR, "result_hue_average", TR_RESULT_HUE_AVERAGE, TR_INTEGER, 0, 1, 0, COMM_TOOL_RESULT, 13},
        {TT_BEAD, "param_tool_name", TR_PARAM_TOOL_NAME, TR_TEXT, 0, 0, 0, COMM_TOOL_TEXT, 0},
        {TT_BEAD, "result_wide_region_lengths", TR_RESULT_WIDE_REGION_LENGTHS, TR_REAL, 1, 1, 0, COMM_TOOL_RESULT, 0},
        {TT_CAMERA, "frame_count", TR_FRAME_COUNT, TR_INTEGER, 0, 0, 0, COMM_TOOL_RESULT, 1},
        {TT_STR, "operation_result", TR_OPERATION_RESULT, TR_TEXT, 0, 0, 0, COMM_TOOL_RESULT, 1},
        {TT_STR, "result_output_string_length", TR_RESULT_OUTPUT_STRING_LENGTH, TR_INTEGER, 0, 1, 0, COMM_TOOL_RESULT, 1},
        {TT_PROFILE_LINE, "result_line_worst_point", TR_RESULT_LINE_WORST_POINT, TR_POINT, 0, 0, 1, COMM_TOOL_RESULT, 23},
        {TT_PROFILE_CIRCLE, "result_execution_time_min", TR_RESULT_EXECUTION_TIME_MIN, TR_REAL, 0, 0, 0, COMM_TOOL_STAT, 23},
        {TT_PROFILE_CIRCLE, "result_circle_max_radius_point", TR_RESULT_CIRCLE_MAX_RADIUS_POINT, TR_POINT, 0, 0, 1, COMM_TOOL_RESULT, 23},
        {TT_ANY, "param_stop_angle", TR_PARAM_STOP_ANGLE, TR_REAL, 0, 0, 0, COMM_TOOL_PARAM, 12},
    };
    for (const ToolResultParams_t& want : rows) {
        // Zeroed afresh for each row, so that nothing left from the row before can pass for an
        // answer of this lookup.
        ToolResultParams_t got{};
        ASSERT_TRUE(ToolResults::GetToolResultParams(want.toolType, want.key, got)) << want.key;
        EXPECT_EQ(got.toolType, want.toolType) << want.key;
        EXPECT_STREQ(got.key, want.key);
        EXPECT_EQ(got.resultId, want.resultId) << want.key;
        EXPECT_EQ(got.valueType, want.valueType) << want.key;
        EXPECT_EQ(got.isArray, want.isArray) << want.key;
        EXPECT_EQ(got.column6, want.column6) << want.key;
        EXPECT_EQ(got.column7, want.column7) << want.key;
        EXPECT_EQ(got.kind, want.kind) << want.key;
        EXPECT_EQ(got.column9, want.column9) << want.key;
    }
}

TEST(ToolResults, FirstToolTypeOfKey)
{
    // Expected is the group that comes first in table order: result_rotation is in both TT_LOCATE
    // and TT_BLOB and gives TT_LOCATE. The start and stop angles first occur in the TT_ANY rows at
    // the end of the table.
    const std::pair<const char*, TOOLTYPE> cases[] = {
        {"param_tool_name", TT_GEO},   {"result_status", TT_BLOB},   {"frame_count", TT_CAMERA},
        {"param_start_angle", TT_ANY}, {"param_stop_angle", TT_ANY}, {"result_rotation", TT_LOCATE},
        {"tool_status", TT_BARCODE},   {"no_such_key", TT_UNKNOWN},  {nullptr, TT_UNKNOWN},
        // Exact comparison: one character more or less never matches.
        {"result_succes", TT_UNKNOWN}, {"result_successs", TT_UNKNOWN}, {"Result_success", TT_UNKNOWN},
    };
    for (const auto& [key, type] : cases) {
        EXPECT_EQ(getFirstToolType(key), type) << (key ? key : "null");
    }
}

TEST(ToolResults, ResultIdOfKeyForType)
{
    // One key can have a different id for each tool type. TT_ANY as the requested type takes the
    // first row with the key, so result_status gives the TT_BLOB id. A TT_ANY row in turn also
    // serves a specific type: TT_BEAD has no param_start_angle of its own and still gets the id.
    // Rows of other specific types do not count, hence TR_NONE for result_status with TT_GEO.
    const struct {
        TOOLTYPE type;
        const char* key;
        TY_COMM_TOOL_TOOL_DATA_ID id;
    } cases[] = {
        {TT_BLOB, "result_status", TR_RESULT_STATUS},
        {TT_AVGGRAY, "result_status", TR_RESULT_STATUS_AVGGRAY},
        {TT_AVERAGECOLOR, "result_status", TR_RESULT_STATUS_AVERAGECOLOR},
        {TT_BEAD, "result_status", TR_RESULT_STATUS_BEAD},
        {TT_ANY, "result_status", TR_RESULT_STATUS},
        {TT_GEO, "result_status", TR_NONE},
        {TT_BEAD, "param_start_angle", TR_PARAM_START_ANGLE},
        {TT_ANY, "param_stop_angle", TR_PARAM_STOP_ANGLE},
        {TT_LOCATE, "result_rotation", TR_RESULT_ROTATION},
        {TT_BLOB, "result_rotation", TR_RESULT_ROTATION_BLOB},
        {TT_BLOB, "param_reference_angle", TR_PARAM_REFERENCE_ANGLE_BLOB},
        {TT_LOCATE, "param_reference_angle", TR_PARAM_REFERENCE_ANGLE},
        {TT_OCR, "tool_status", TR_TOOL_STATUS_OCR},
        {TT_PROFILE_LINE, "tool_status", TR_TOOL_STATUS},
        {TT_CAMERA, "result_success", TR_NONE},
        {TT_GEO, nullptr, TR_NONE},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getResultId(c.type, c.key), c.id) << c.type << " " << (c.key ? c.key : "null");
    }
    // Checks the numbers themselves, so that an enumerator inserted in the middle, which would
    // shift the ids after it, is noticed.
    EXPECT_EQ(static_cast<int>(TR_RESULT_STATUS), 145);
    EXPECT_EQ(static_cast<int>(TR_PARAM_START_ANGLE), 272);
}

TEST(ToolResults, ByIdTakesTheFirstRowWhateverTheType)
{
    ToolResultParams_t row{};
    // The lookup by id ignores the requested type. TT_COORDINATE has a text row with this id, but
    // the earlier integer row of TT_BARCODE comes back. A caller who needs the row of its own type
    // has to look it up by key.
    ASSERT_TRUE(ToolResults::GetToolResultParams(TT_COORDINATE, TR_TOOL_STATUS, row));
    EXPECT_EQ(row.toolType, TT_BARCODE);
    EXPECT_EQ(row.valueType, TR_INTEGER);
    ASSERT_TRUE(ToolResults::GetToolResultParams(TT_BEAD, TR_RESULT_SUCCESS, row));
    EXPECT_EQ(row.toolType, TT_GEO);
    EXPECT_EQ(row.column9, 1);

    // A miss leaves the caller's row as it was.
    row = ToolResultParams_t{TT_MATH, "mine", TR_RESULT_OUTPUT, TR_REAL, 0, 0, 0, COMM_TOOL_RESULT, 7};
    // Three kinds of miss: an id that is in no row, a key the group lacks, and a null key. The
    // cast on the last one names the overload that takes a key.
    EXPECT_FALSE(ToolResults::GetToolResultParams(TT_ANY, static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(49), row));
    EXPECT_FALSE(ToolResults::GetToolResultParams(TT_MATH, "result_status", row));
    EXPECT_FALSE(ToolResults::GetToolResultParams(TT_MATH, static_cast<const char*>(nullptr), row));
    EXPECT_STREQ(row.key, "mine");
    EXPECT_EQ(row.column9, 7);
}

TEST(ToolResults, ArrayFlags)
{
    EXPECT_TRUE(ToolResults::IsAnArray(TT_GEO, TR_RESULT_MATCH_LOCATIONS));
    EXPECT_TRUE(ToolResults::IsAnArray(TT_EDGE, TR_RESULT_EDGE_LOCATIONS));
    EXPECT_TRUE(ToolResults::IsAnArray(TT_BARCODE, TR_RESULT_COORDINATES_OF_BARCODES_FOUND));
    EXPECT_FALSE(ToolResults::IsAnArray(TT_GEO, TR_RESULT_MATCH_COUNT));
    // Listed per match elsewhere, yet not flagged as arrays in the table.
    EXPECT_FALSE(ToolResults::IsAnArray(TT_GEO, TR_RESULT_MATCH_EXTRA_EDGES));
    EXPECT_FALSE(ToolResults::IsAnArray(TT_GEO, TR_RESULT_MATCH_MISSING_EDGES));
    EXPECT_FALSE(ToolResults::IsAnArray(TT_BEAD, TR_RESULT_SHORTEST_GOOD_REGION_LENGTH));
    // TR_NONE, the answer of a failed id lookup, gives a plain false here.
    EXPECT_FALSE(ToolResults::IsAnArray(TT_ANY, TR_NONE));
}

TEST(ToolResults, MaxStringLengths)
{
    // The length starts at -5, which no real entry would have, so a miss is seen to leave the
    // caller's value alone. The requested type counts here, unlike in the lookup by id above: the
    // read status is found for TT_BARCODE and TT_ANY, but not for TT_BLOB.
    const struct {
        TOOLTYPE type;
        TY_COMM_TOOL_TOOL_DATA_ID id;
        bool found;
        int length;
    } cases[] = {
        {TT_BARCODE, TR_RESULT_BARCODE_READ_STATUS, true, 40},
        {TT_ANY, TR_RESULT_BARCODE_READ_STATUS, true, 40},
        {TT_BLOB, TR_RESULT_BARCODE_READ_STATUS, false, -5},
        {TT_BARCODE, TR_RESULT_BARCODE_TYPE, true, 7},
        {TT_BARCODE, TR_RESULT_SYMBOL_TYPE, true, 15},
        {TT_BARCODE, TR_RESULT_OVERALL_GRADE, true, 2},
        {TT_BARCODE, TR_RESULT_DECODABILITY_GRADE, true, 2},
        {TT_BARCODE, TR_RESULT_DATA_READ_FROM_BARCODE, false, -5},
    };
    for (const auto& c : cases) {
        int length = -5;
        EXPECT_EQ(ToolResults::GetMaxStringLength(c.type, c.id, length), c.found) << c.id;
        EXPECT_EQ(length, c.length) << c.id;
    }
    // The length table names the same key texts as the result table.
    for (const ToolResultStringLength_t* s = trStringLength; s->toolType != TT_END; ++s) {
        ToolResultParams_t row{};
        ASSERT_TRUE(ToolResults::GetToolResultParams(s->toolType, s->key, row)) << s->key;
        // On two C strings EXPECT_EQ compares the pointers, so both tables must refer to the very
        // same string. Equal text stored in two places would fail.
        EXPECT_EQ(row.key, s->key);
        EXPECT_EQ(row.resultId, s->resultId);
        EXPECT_EQ(row.valueType, TR_TEXT);
    }
    EXPECT_EQ(trStringLength[TR_STRING_LENGTH_ROWS].toolType, TT_END);
}

// The angle ids of the test-condition kinds, by key and tool type.
TEST(ToolResults, AngleIdsByKey)
{
    // The ids stand as plain numbers rather than enumerators, so the test fails when the
    // enumeration is renumbered, even if every name still fits.
    const struct {
        TOOLTYPE type;
        const char* key;
        int id;
    } cases[] = {
        {TT_LOCATE, "result_rotation", 34},
        {TT_PATTERN, "result_first_match_rotation", 39},
        {TT_GEO, "result_match_angles", 67},
        {TT_GEO, "result_best_match_rotation", 75},
        {TT_MEASURE, "result_angle", 133},
        {TT_BLOB, "result_largest_blob_major_axis_angle", 150},
        {TT_BLOB, "result_smallest_blob_major_axis_angle", 160},
        {TT_BLOB, "result_major_axis_angles", 172},
        {TT_AVERAGECOLOR, "result_hue_average", 186},
        {TT_COORDINATE, "result_coordinate_angle", 235},
        {TT_BLOB, "param_reference_angle", 247},
        {TT_BLOB, "result_rotation", 249},
        {TT_PATTERN, "result_pattern_rotations", 251},
        {TT_PROFILE_LINE, "result_line_angle_degrees", 257},
        {TT_PROFILE_CIRCLE, "result_circle_start_angle_degrees", 263},
        {TT_PROFILE_CIRCLE, "result_circle_end_angle_degrees", 264},
        {TT_PROFILE_CIRCLE, "result_circle_arc_angle_degrees", 265},
        {TT_ANY, "param_start_angle", 272},
        {TT_ANY, "param_stop_angle", 273},
        {TT_BLOB, "param_major_axis_angle_min", 274},
        {TT_BLOB, "param_major_axis_angle_max", 275},
        {TT_LOCATE, "param_reference_angle", 276},
        {TT_GEO, "result_match_angle_min", 277},
        {TT_GEO, "result_match_angle_max", 278},
        {TT_GEO, "param_rotation_ccw", 279},
        {TT_GEO, "param_rotation_cw", 280},
        {TT_GEO, "param_rotation_ccw_v2", 281},
        {TT_GEO, "param_rotation_cw_v2", 282},
        {TT_OCR, "param_deslant_angle", 283},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(getResultId(c.type, c.key)), c.id) << c.key;
        ToolResultParams_t row{};
        // The way back from the number ignores the type, so getting the same key shows that the
        // first row with this id carries it. That holds for result_rotation as well, whose two ids
        // are 34 and 249.
        ASSERT_TRUE(ToolResults::GetToolResultParams(c.type, static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(c.id), row));
        EXPECT_STREQ(row.key, c.key) << c.id;
    }
    ToolResultParams_t row{};
    // 284 is one past the largest id listed above and must be in no row.
    EXPECT_FALSE(ToolResults::GetToolResultParams(TT_ANY, static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(284), row));
}

}  // namespace tool_results_test
