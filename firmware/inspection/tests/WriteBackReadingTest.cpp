// Write-back of the reading, logic, communication and inspection manager
// tools, read back by tclsh8.6.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "WriteBackTestSupport.h"
#include "inspection/InspMgrToolRecords.h"
#include "messaging/UnitManager.h"
#include "runtime/portstead/SystemTimer.h"
#include "script/StatusReport.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/MathTool.h"
#include "tools/inspection/StringTool.h"
#include "tools/inspection/TestTool.h"
#include "tools/ocr/OcrToolDefs.h"
#include "tools/output/CommToolRecords.h"

namespace lmsx::writeback_test::reading {
namespace {

using S = InspectionScript;

// The grade keys are kept in one array because two places walk it: barcodeKeys puts them in the
// tool block, and the grading-off case expects every one of them to stay OLD. A key added here is
// therefore covered in both places, while the graded case names its own four checks by hand.
const char* const kGradeKeys[] = {
    "result_overall_grade",          "result_decode_grade",
    "result_symbol_contrast_grade",  "result_axial_nonuniformity_grade",
    "result_grid_nonuniformity_grade", "result_fixed_pattern_damage_grade",
    "result_qz_damage_grade",        "result_unused_error_correction_grade",
    "result_modulation_grade",       "result_min_reflectance_grade",
    "result_min_edge_contrast_grade", "result_defects_grade",
    "result_decodability_grade",
};

// These become the OLD lines of the tool block. The block must hold exactly the same keys after
// the write, so a key the checks name as readable has to be listed here first.
std::vector<std::string> barcodeKeys()
{
    std::vector<std::string> keys = {
        "result_success",
        "result_number_of_barcodes_found",
        "result_max_time_exceeded",
        "result_execution_time",
        "result_coordinates_of_barcodes_found",
        "result_barcode_type",
        "result_data_read_from_barcode",
        "result_number_of_data_elements_read",
        "result_barcode_read_status",
        "result_symbol_type",
        "result_2d_symbol_dimensions",
        "result_execution_time_min",
        "result_execution_time_max",
        "result_number_of_barcodes_found_min",
        "result_number_of_barcodes_found_max",
        "tool_status",
    };
    keys.insert(keys.end(), std::begin(kGradeKeys), std::end(kGradeKeys));
    return keys;
}

void setData(BarcodeToolRecord& symbol, const std::string& data)
{
    // The length is passed explicitly, so it comes from the string and not from a terminator. It
    // is also what result_number_of_data_elements_read is compared with: A{B}"$ has 6 characters
    // and 12345 has 5, giving "6 5".
    symbol.set_barcode_data(reinterpret_cast<const unsigned char*>(data.data()), data.size());
}

// Two symbols of different kinds are built so that list-valued keys get two elements and the
// fields that one kind lacks show up. The push order at the end is the element order in the
// checks: matrix first, linear second.
BcrResults barcodeResults()
{
    BcrResults r;
    r.success = true;
    r.numberFound = 2;
    r.max_time_exceeded = false;
    // Times in this record are in tenths of the written unit, so 88 is expected back as 8.8.
    r.execution_time = 88;
    // This status differs on purpose from the one barcodeCases passes separately. If the writer
    // took tool_status from the block, the failed status here would appear and the check for
    // 11060000 would not match.
    r.status = StatusReport(17, STATREP_TOOL_FAILED, 1);
    auto matrix = std::make_unique<BarcodeToolDataMatrixData>();
    // Braces, a quote and a dollar sign all mean something to Tcl, so this text reads back
    // unchanged only if the writer escapes it. The linear symbol carries plain digits for
    // contrast.
    setData(*matrix, "A{B}\"$");
    matrix->set_coordinates(TY_BARCODE_COORDINATES{{1, 2, 3, 4, 5, 6, 7, 8}});
    matrix->set_read_status(READ_OK);
    matrix->set_symbol_type(static_cast<TY_SYMBOL_TYPE>(8));
    // Only the matrix symbol is given a dimension. The check expects {16 18} for it and the
    // placeholder pair {-1 -1} for the linear symbol, which keeps the two lists the same length.
    matrix->m_2dDimension = TY_BARCODE_2D_DIMENSION{16, 18};
    // The slots of the quality block depend on the symbol kind: index 15 is the decode grade here
    // but the overall grade of the linear symbol below. The numbers map to letters, 4 to A, 3 to
    // B, 2 to C and 1 to D, so the overall key reads "A D" and the decode key "B C".
    matrix->qualityBlock()[16] = 4;  // overall
    matrix->qualityBlock()[15] = 3;  // decode
    auto linear = std::make_unique<BarcodeToolLinearData>();
    setData(*linear, "12345");
    // The fraction in the last coordinate shows that two decimals are written: 80.5 becomes 80.50,
    // and whole values such as 10 become 10.00.
    linear->set_coordinates(TY_BARCODE_COORDINATES{{10, 20, 30, 40, 50, 60, 70, 80.5f}});
    linear->set_read_status(static_cast<TY_READ_STATUS>(10));
    linear->set_symbol_type(static_cast<TY_SYMBOL_TYPE>(2));
    linear->qualityBlock()[15] = 1;  // overall
    linear->qualityBlock()[8] = 2;   // decode
    r.symbols.push_back(std::move(matrix));
    r.symbols.push_back(std::move(linear));
    return r;
}

// Sets just the switch that decides whether the grade lines are written; the other parameters keep
// their defaults.
TY_BARCODE_TOOL_PARAMS grading(bool on)
{
    TY_BARCODE_TOOL_PARAMS p;
    p.gradesEnable = on ? 1 : 0;
    return p;
}

// Builds three cases from the same statistics and separate status: grading on, grading off, and a
// block with neither results nor parameters. Comparing them shows which key lines depend on which
// record.
std::vector<WriteBackCase> barcodeCases()
{
    const std::vector<std::string> keys = barcodeKeys();
    // "tool_status" comes from the separate results record.
    auto status = std::make_shared<BcrResults>();
    // The first two digits of tool_status are the first argument in hexadecimal: 17 is 0x11, so
    // the expected text is 11060000.
    status->status = StatusReport(17, STATREP_OK, 0);
    TY_BARCODE_TOOL_STATS stats;
    stats.exec_time_min = 20;
    stats.exec_time_max = 100;
    // The symbol counts are expected as whole numbers with the fraction cut off. 1.9 has to read
    // back as 1, where rounding would give 2; 2.2 gives 2 either way.
    stats.symbols_found_min = 1.9;
    stats.symbols_found_max = 2.2;
    // The status is captured as a shared pointer by value because the writer runs in
    // runWriteBackCases, after this function has returned. A captured reference or raw pointer
    // would dangle by then.
    auto writeBarcode = [status](S& script, const char* tool, TY_TOOL_DATA_UNION data) {
        script.update_barcode_tcl_interface(tool, status.get(), data);
    };
    // These checks hold whether grading is on or off, so both cases with results join them with
    // their own grade checks. The barcode data goes through quotedElement because each list
    // element is written as an escaped, quoted word.
    const std::vector<Check> symbols = {
        value("result_success", "1"),
        value("result_number_of_barcodes_found", "2"),
        value("result_max_time_exceeded", "false"),
        value("result_execution_time", "8.8"),
        value("result_coordinates_of_barcodes_found",
              "{1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00} {10.00 20.00 30.00 40.00 50.00 60.00 70.00 80.50}"),
        value("result_barcode_type", "dm lin"),
        quotedElement("result_data_read_from_barcode", 0, "A{B}\"$"),
        quotedElement("result_data_read_from_barcode", 1, "12345"),
        value("result_number_of_data_elements_read", "6 5"),
        value("result_barcode_read_status", "READ_OK READ_LINEAR_QUIET_ZONE_VIOLATED"),
        value("result_symbol_type", "ECC200 Code128"),
        value("result_2d_symbol_dimensions", "{16 18} {-1 -1}"),
        value("result_execution_time_min", "2.0"),
        value("result_execution_time_max", "10.0"),
        value("result_number_of_barcodes_found_min", "1"),
        value("result_number_of_barcodes_found_max", "2"),
        value("tool_status", "11060000"),
    };
    // The last two keys show grades that one symbol kind lacks: axial nonuniformity is "F NA" and
    // decodability "NA F". The kind that has the grade is expected to give F for a slot left
    // unset, and the other kind gives NA.
    std::vector<Check> grades = {value("result_overall_grade", "A D"), value("result_decode_grade", "B C"),
                                 value("result_axial_nonuniformity_grade", "F NA"),
                                 value("result_decodability_grade", "NA F")};
    std::vector<Check> gradesUntouched;
    for (const char* key : kGradeKeys) {
        gradesUntouched.push_back(old(key));
    }
    // A sample of result keys, scalar, list and grade, that must keep OLD when the block carries
    // no results.
    std::vector<Check> resultsUntouched;
    for (const char* key : {"result_success", "result_execution_time", "result_barcode_type",
                            "result_data_read_from_barcode", "result_overall_grade"}) {
        resultsUntouched.push_back(old(key));
    }
    return {
        {"barcode_graded", "barcode", keys,
         Records().parameters(grading(true)).results(barcodeResults()).statistics(stats).writes(writeBarcode),
         join(symbols, grades)},
        {"barcode_grading_off", "barcode", keys,
         Records().parameters(grading(false)).results(barcodeResults()).statistics(stats).writes(writeBarcode),
         join(symbols, gradesUntouched)},
        // Without a results record in the block: the statistics and the
        // separate status alone.
        {"barcode_without_results", "barcode", keys, Records().statistics(stats).writes(writeBarcode),
         join(resultsUntouched, {value("result_execution_time_max", "10.0"),
                                 value("result_number_of_barcodes_found_max", "2"), value("tool_status", "11060000")})},
    };
}

// The two ocv keys and the statistics keys are in the block for every case, so a case can prove
// that a line was left alone and not merely that it was missing.
const std::vector<std::string> kOcrKeys = {
    "result_success",       "result_execution_time", "result_execution_time_min", "result_execution_time_max",
    "result_string_length", "result_ocr_string",     "result_ocv_success",        "ocv_expected_string",
    "tool_status",          "result_execution_coordinates",
};

// The verification fields are filled whatever the argument is; only ocvConfigured changes. The
// unverified case thus shows that the flag, and not empty data, keeps the two ocv lines at OLD.
std::shared_ptr<OcrResults> ocrResults(bool verified)
{
    auto r = std::make_shared<OcrResults>();
    r->success = 1;
    // Three decimals are written with rounding, so 12.3456 is expected as 12.346.
    r->executionTime = 12.3456f;
    // The text holds a quote, braces, a dollar sign, brackets and a final backslash, which would
    // escape the closing quote if written raw. It has 11 characters once the C++ escapes are
    // resolved, matching stringLength below.
    std::snprintf(r->ocrString, sizeof r->ocrString, "%s", "a\"b{c}$[d]\\");
    r->stringLength = 11;
    r->ocvConfigured = verified ? 1 : 0;
    r->ocvSuccess = 1;
    std::snprintf(r->ocvExpectedString, sizeof r->ocvExpectedString, "%s", "x\"y}");
    // 22 is 0x16, which gives the leading digits of the expected 16060000.
    r->status = StatusReport(22, STATREP_OK, 0);
    // The corners carry fractions to show that the rectangle is written in whole pixels cut off,
    // not rounded: 110.7 becomes 110, where rounding would give 111, and 70.2 becomes 70.
    r->roi.initialize(FloatCartesianPoint(10, 20), FloatCartesianPoint(110.7f, 70.2f), 0.0f);
    return r;
}

std::vector<WriteBackCase> ocrCases()
{
    auto stats = std::make_shared<OcrStatistics>(OcrStatistics{1.0, 20.5});
    // A factory for writers. The returned lambda keeps its own shared pointers to the results and
    // statistics, so the raw pointers handed to UpdateOcrToolTCL are valid when the case finally
    // runs.
    auto ocr = [stats](std::shared_ptr<OcrResults> results, bool withStats) {
        return [results, stats, withStats](S& script, const char* tool) {
            script.UpdateOcrToolTCL(tool, results.get(), withStats ? stats.get() : nullptr);
        };
    };
    const std::vector<Check> read = {
        value("result_success", "1"),
        value("result_execution_time", "12.346"),
        value("result_execution_time_min", "1.000"),
        value("result_execution_time_max", "20.500"),
        value("result_string_length", "11"),
        quotedElement("result_ocr_string", 0, "a\"b{c}$[d]\\"),
        value("tool_status", "16060000"),
        value("result_execution_coordinates", "{rectangle 10 20 110 70 0.00 0.00 0.00}"),
    };
    // In the last case the statistics are present but the results pointer is null. All lines, the
    // statistics lines included, must stay OLD, and the console text must match to the character,
    // including the space before the newline.
    return {
        {"ocr_verified", "ocr", kOcrKeys, ocr(ocrResults(true), true),
         join(read, {value("result_ocv_success", "true"), quoted("ocv_expected_string", "x\"y}")})},
        {"ocr_not_verified", "ocr", kOcrKeys, ocr(ocrResults(false), true),
         join(read, {old("result_ocv_success"), old("ocv_expected_string")})},
        {"ocr_without_results", "ocr", kOcrKeys,
         [stats](S& script, const char* tool) { script.UpdateOcrToolTCL(tool, nullptr, stats.get()); },
         allOld(kOcrKeys), "InspectionScript::updateOcrToolTCL ERROR - NULL results pointer \n"},
    };
}

const std::vector<std::string> kStringKeys = {
    "result_success",         "result_execution_time",       "result_execution_time_min",
    "result_execution_time_max", "operation_result",         "result_string_1_length",
    "result_string_1",        "result_string_2_length",      "result_string_2",
    "result_output_string_length", "result_output_string",   "result_mismatch_mask_length",
    "result_mismatch_mask",   "result_substring_position",   "result_current_eipconst",
    "result_current_eipmask",
};

// Nothing is computed here: the strings, lengths, mask and position are set by hand, and they need
// not agree as a real search would. Mask and position are both filled for either operation, so the
// operation value alone selects which of them the writer puts in the script.
std::shared_ptr<StringToolResults> stringResults(int32_t operation)
{
    auto r = std::make_shared<StringToolResults>();
    std::snprintf(r->operationText, sizeof r->operationText, "true");
    r->success = 1;
    r->executionTime = 0.75f;
    std::snprintf(r->string1, sizeof r->string1, "abc def");
    r->string1Length = 7;
    std::snprintf(r->string2, sizeof r->string2, "de\"f");
    r->string2Length = 4;
    std::snprintf(r->outputString, sizeof r->outputString, "x [y]");
    r->outputStringLength = 5;
    std::snprintf(r->mismatchMask, sizeof r->mismatchMask, "1101");
    r->mismatchMaskLength = 4;
    r->operation = operation;
    r->substringPosition = 4;
    return r;
}

std::vector<WriteBackCase> stringCases()
{
    auto stats = std::make_shared<StringToolStats>(StringToolStats{0.5, 1.25});
    auto str = [stats](std::shared_ptr<StringToolResults> results) {
        return [results, stats](S& script, const char* tool) {
            script.UpdateStringToolTCL(tool, results.get(), stats.get());
        };
    };
    // Expected for both operations. The strings are checked as quoted words since they contain a
    // space, a quote or brackets; the lengths match the unescaped text, so de"f counts as 4.
    const std::vector<Check> always = {
        value("result_success", "1"),
        value("result_execution_time", "0.750"),
        value("result_execution_time_min", "0.500"),
        value("result_execution_time_max", "1.250"),
        value("operation_result", "true"),
        value("result_string_1_length", "7"),
        quoted("result_string_1", "abc def"),
        value("result_string_2_length", "4"),
        quoted("result_string_2", "de\"f"),
        value("result_output_string_length", "5"),
        quoted("result_output_string", "x [y]"),
    };
    // This record is completed before it is handed to str, and it alone gets the two Eip texts.
    // The substring case leaves them unset and expects both result_current keys to stay OLD.
    auto masked = stringResults(STRING_MASKED_COMPARE);
    masked->SetEipString("A\"B");
    masked->SetEipMask("110");
    return {
        {"string_find_substring", "str", kStringKeys, str(stringResults(STRING_FIND_SUBSTRING)),
         join(always, {value("result_substring_position", "4"), old("result_mismatch_mask_length"),
                       old("result_mismatch_mask"), old("result_current_eipconst"), old("result_current_eipmask")})},
        {"string_masked_compare", "str", kStringKeys, str(masked),
         join(always, {value("result_mismatch_mask_length", "4"), quoted("result_mismatch_mask", "1101"),
                       old("result_substring_position"), quoted("result_current_eipconst", "A\"B"),
                       quoted("result_current_eipmask", "110")})},
    };
}

std::vector<WriteBackCase> mathCases()
{
    auto results = std::make_shared<MathToolResults>();
    // The format pads 3.500000 on the right to 14 characters. The check expects the value without
    // the six trailing spaces.
    std::snprintf(results->outputString, sizeof results->outputString, "%-14.6f", 3.5);
    results->valid = 1;
    results->executionTime = 0.125f;
    auto stats = std::make_shared<MathToolStats>(MathToolStats{0.1, 0.2});
    const std::vector<std::string> keys = {"result_output", "result_success", "result_execution_time",
                                           "result_execution_time_min", "result_execution_time_max"};
    // The second case has valid results but null statistics, and still expects no line to change.
    // This writer treats missing statistics as an error for the whole write, unlike the comm and
    // test tools, which write whichever record is there.
    return {
        {"math", "math", keys,
         [results, stats](S& script, const char* tool) {
             script.UpdateMathToolTCL(tool, results.get(), stats.get());
         },
         {value("result_output", "3.500000"), value("result_success", "1"), value("result_execution_time", "0.125"),
          value("result_execution_time_min", "0.100"), value("result_execution_time_max", "0.200")}},
        {"math_without_statistics", "math", keys,
         [results](S& script, const char* tool) { script.UpdateMathToolTCL(tool, results.get(), nullptr); },
         allOld(keys), "InspectionScript::updateMathtoolTCL ERROR - NULL stats pointer \n"},
    };
}

// Builds an enabled numeric range with a tolerance of 10. The widened limits are worked out here
// and not by the writer: low 0.5 and high 1.5 give 0.45 and 1.65, and 2 and 3 give 1.8 and 3.3.
// The 0.9 and 1.1 factors must change together with the tolerance.
TestCondition plainCondition(const char* name, float low, float high)
{
    TestCondition c;
    c.name = name;
    c.enabled = 1;
    c.kind = TEST_CONDITION_PLAIN;
    c.first.value = low;
    c.second.value = high;
    c.tolerance = 10;
    c.toleratedLow = low * 0.9f;
    c.toleratedHigh = high * 1.1f;
    return c;
}

std::vector<WriteBackCase> testCases()
{
    TY_TEST_TOOL_RESULTS results;
    results.success = 1;
    results.execution_time = 14;
    results.logical_output = 1;
    // Only the first two inputs are given, and only the first two condition lists are filled
    // below. The checks expect inputs 3 and 4 to keep OLD.
    results.logical_input[0] = 1;
    results.logical_input[1] = 0;
    TY_TEST_TOOL_PARAMS params;
    TestCondition text;
    text.name = "result_data";
    text.enabled = 1;
    // The text kind sends this condition to param_condition_list1, while plain ones go to
    // param_condition1.
    text.kind = TEST_CONDITION_TEXT;
    text.first.text = "A\"{b}";
    text.elementIndex = 1;
    TestCondition typedElsewhere = plainCondition("result_y", 1, 2);
    typedElsewhere.kind = TEST_CONDITION_NUMERIC;
    // Conditions whose element the script lacks are not added.
    params.conditions[0] = {plainCondition("result_success", 0.5f, 1.5f), plainCondition("result_missing", 1, 2),
                            text};
    // Neither the missing element nor the numeric result_y is in the preset lines, so
    // param_condition2 must end up with result_x alone and param_condition_list2 must not be
    // created.
    params.conditions[1] = {plainCondition("result_x", 2, 3), typedElsewhere};
    const std::vector<std::string> keys = {
        "result_success",        "result_execution_time", "result_logical_input1",    "result_logical_input2",
        "result_logical_input3", "result_logical_input4", "result_logical_output",    "result_execution_time_min",
        "result_execution_time_max",
    };
    // These lines give the writer existing elements to fill in. result_average has no matching
    // condition, so its zeros must survive the write. The nested braces spread over several lines
    // also test that a value is replaced inside its block without upsetting the layout around it.
    const std::vector<std::pair<std::string, std::string>> conditions = {
        {"param_condition1", "{\n          result_success {1 0 0 0 0 0 0}\n          result_average {1 0 0 0 0 0 0}\n     }"},
        {"param_condition_list1", "{\n          result_data {1 3\n               \"old\"\n               \"\"\n          1}\n     }"},
        {"param_condition2", "{\n          result_x {1 0 0 0 0 0 0}\n     }"},
    };
    // In the expected list text the braces of A"{b} appear as \173 and \175, the octal codes of {
    // and }, so they cannot disturb the brace count of the enclosing block. Without parameters,
    // the second case expects the condition lines to keep their preset zeros and, lacking
    // statistics, the minimum time to stay OLD.
    return {
        {"test", "test", keys,
         Records().parameters(params).results(results).statistics(TY_TEST_TOOL_STATS{3, 7}).into(
             &S::update_test_tcl_interface),
         {value("result_success", "1"), value("result_execution_time", "1.4"), value("result_logical_input1", "1"),
          value("result_logical_input2", "0"), old("result_logical_input3"), old("result_logical_input4"),
          value("result_logical_output", "1"), value("result_execution_time_min", "0.3"),
          value("result_execution_time_max", "0.7"),
          value("param_condition1", "result_success {1 0.5 1.5 10 0 0.45 1.65} result_average {1 0 0 0 0 0 0}"),
          value("param_condition_list1", "result_data {1 3 \"A\\\"\\173b\\175\" \"\" 1}"),
          value("param_condition2", "result_x {1 2 3 10 0 1.8 3.3}"), absent("param_condition_list2")},
         "", conditions},
        {"test_without_parameters", "test", keys,
         Records().results(results).into(&S::update_test_tcl_interface),
         {value("result_success", "1"), old("result_execution_time_min"),
          value("param_condition1", "result_success {1 0 0 0 0 0 0} result_average {1 0 0 0 0 0 0}")},
         "", conditions},
    };
}

std::vector<WriteBackCase> commCases()
{
    TY_COMM_TOOL_RESULTS results;
    results.success = 1;
    results.execution_time = 9;
    // 15 is 0x0F, so this status also shows that the leading zero is kept: 0F060000.
    results.status = StatusReport(15, STATREP_OK, 0);
    const std::vector<std::string> keys = {"result_success", "result_execution_time", "tool_status",
                                           "result_execution_time_min", "result_execution_time_max"};
    // The two records are written independently: with no results in the block, the statistics
    // lines still change while success and status stay OLD.
    return {
        {"comm", "comm", keys,
         Records().results(results).statistics(TY_COMM_TOOL_STATS{1, 2}).into(&S::update_comm_tool_tcl_interface),
         {value("result_success", "1"), value("result_execution_time", "0.9"), value("tool_status", "0F060000"),
          value("result_execution_time_min", "0.1"), value("result_execution_time_max", "0.2")}},
        {"comm_without_results", "comm", keys,
         Records().statistics(TY_COMM_TOOL_STATS{1, 2}).into(&S::update_comm_tool_tcl_interface),
         {old("result_success"), old("tool_status"), value("result_execution_time_max", "0.2")}},
    };
}

// The order must match the points array in inspMgrCases, since key and expected value are paired
// by index there.
const char* const kCalibrationKeys[] = {"result_p1nx", "result_p1ny", "result_p1rx", "result_p1ry",
                                        "result_p2nx", "result_p2ny", "result_p2rx", "result_p2ry"};

std::vector<std::string> inspMgrKeys()
{
    std::vector<std::string> keys = {
        "result_inspection_success", "result_inspection_mode",           "result_total_inspection_time",
        "result_power_up_time",      "result_life_time",                 "result_pass_count",
        "result_fail_count",         "result_missed_trigger_count",      "result_engineering_units",
        "result_num_decimals",       "result_apply_units_to",            "result_reflect",
        "result_pixel_measurement",  "result_unit_measurement",          "result_total_inspection_time_min",
        "result_total_inspection_time_max",
    };
    keys.insert(keys.end(), std::begin(kCalibrationKeys), std::end(kCalibrationKeys));
    return keys;
}

// Gives the expected text for values that come out of the converter, so the checks follow its
// arithmetic instead of repeating it as literals. The largest float needs 47 characters in this
// format, which fits the buffer.
std::string sixDecimals(float value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    return text;
}

TY_INSPMGR_TOOL_RESULTS inspMgrResults(TY_INSPECT_MODE mode)
{
    TY_INSPMGR_TOOL_RESULTS r;
    r.inspection_success = 1;
    r.inspection_mode = mode;
    r.inspection_time = 1234;
    // One day, one hour, one minute and one and a half seconds of the time base.
    const auto counts = static_cast<uint64_t>(90061.5 * SystemTimer::COUNTS_PER_SECOND);
    // The count is split into its high and low 32 bits, high word first. 90061.5 seconds is 86400
    // + 3600 + 60 + 1.5, expected as 1d:1h:1m:1s with the half second dropped.
    r.snapshot_time = TY_TIMESTAMP{static_cast<uint32_t>(counts >> 32), static_cast<uint32_t>(counts)};
    r.cumulative_uptime = 777;
    r.pass_count = 10;
    r.fail_count = 3;
    r.missed_trigger_count = 2;
    // Outside real-world mode these two numbers are written as they are: the first as the unit
    // measurement, 2.500000, and the second as the pixel measurement, 5.000000.
    r.converter.setScaling(2.5f, 5.0f);
    return r;
}

std::vector<WriteBackCase> inspMgrCases()
{
    const std::vector<std::string> keys = inspMgrKeys();
    TY_INSPMGR_TOOL_RESULTS calibrated = inspMgrResults(INSPECT_MODE_TEACH);
    RwcConverter& converter = calibrated.converter;
    converter.setUnit(UnitManager::getInstance()->getUnitByID(UNIT_MILLIMETERS));
    converter.setNumDecimalPlaces(3);
    converter.setApplyToOffsetsAndLocations(true);
    // Must come before the points are read and before the record is copied into a case. It ties
    // two image points 100 apart to real points 10 apart, and the final true is what
    // result_reflect shows as 1. EXPECT_EQ is used because an ASSERT macro cannot return from a
    // function with a result; a failure is recorded and building goes on.
    EXPECT_EQ(converter.setRwcViaNativeImagerCoords(10, 20, 1.5f, 2.5f, 110, 20, 11.5f, 2.5f, true), RWC_SUCCESS);
    const float points[] = {converter.getP1NX(), converter.getP1NY(), converter.getP1RX(), converter.getP1RY(),
                            converter.getP2NX(), converter.getP2NY(), converter.getP2RX(), converter.getP2RY()};
    std::vector<Check> calibration;
    for (size_t i = 0; i < std::size(kCalibrationKeys); ++i) {
        calibration.push_back(value(kCalibrationKeys[i], sixDecimals(points[i])));
    }
    std::vector<Check> uncalibrated;
    for (const char* key : kCalibrationKeys) {
        uncalibrated.push_back(old(key));
    }
    TY_INSPMGR_TOOL_STATS stats{100, 5000};
    // Records takes its copy of the calibrated results here, so later changes to the converter
    // would not reach the case. The second case has no statistics, and its untouched converter
    // settings are expected to read as pixels and distances_only.
    return {
        {"inspmgr_calibrated", "inspmgr", keys,
         Records().results(calibrated).statistics(stats).into(&S::update_inspmgr_tcl_interface),
         join(calibration,
              {value("result_inspection_success", "1"), value("result_inspection_mode", "teach"),
               value("result_total_inspection_time", "123.4"), value("result_power_up_time", "1d:1h:1m:1s"),
               value("result_life_time", "777"), value("result_pass_count", "10"), value("result_fail_count", "3"),
               value("result_missed_trigger_count", "2"), value("result_engineering_units", "millimeters"),
               value("result_num_decimals", "3"), value("result_apply_units_to", "distances_offsets_locations"),
               value("result_reflect", "1"), value("result_pixel_measurement", sixDecimals(converter.getPixelCount())),
               value("result_unit_measurement", sixDecimals(converter.getUnitCount())),
               value("result_total_inspection_time_min", "10.0"),
               value("result_total_inspection_time_max", "500.0")})},
        // A mode outside 0..4 leaves its line; outside real-world mode the
        // calibration lines stay and the scaling is written.
        {"inspmgr_unknown_mode_pixels", "inspmgr", keys,
         Records().results(inspMgrResults(static_cast<TY_INSPECT_MODE>(5))).into(&S::update_inspmgr_tcl_interface),
         join(uncalibrated,
              {old("result_inspection_mode"), old("result_reflect"), value("result_inspection_success", "1"),
               value("result_engineering_units", "pixels"), value("result_apply_units_to", "distances_only"),
               value("result_pixel_measurement", "5.000000"), value("result_unit_measurement", "2.500000"),
               old("result_total_inspection_time_min")})},
    };
}

TEST(WriteBackReadingTest, EveryKeyReadsBackInTcl)
{
    std::vector<WriteBackCase> cases = barcodeCases();
    // The function names decay to pointers of one common type, which lets the list deduce its
    // element type; a new family needs the same signature with no arguments. Barcode cases seed
    // the list, and the order here is the order of the "ok" lines compared at the end.
    for (auto family : {ocrCases, stringCases, mathCases, testCases, commCases, inspMgrCases}) {
        const std::vector<WriteBackCase> more = family();
        cases.insert(cases.end(), more.begin(), more.end());
    }
    // All cases go to a single tclsh run, so the captured records stay alive in the list until
    // every script has been written.
    runWriteBackCases(cases);
}

}  // namespace
}  // namespace lmsx::writeback_test::reading
