// Result lines of the reading, logic, communication and inspection manager
// tools: barcode, OCR, string, math, test, communication and the
// inspection manager command.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "inspection/InspMgrToolRecords.h"
#include "inspection/InspectionScript.h"
#include "inspection/ResultLines.h"
#include "runtime/portstead/SystemTimer.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/MathTool.h"
#include "tools/inspection/StringTool.h"
#include "tools/inspection/TestTool.h"
#include "tools/ocr/OcrToolDefs.h"
#include "tools/output/CommToolRecords.h"

namespace lmsx {

namespace {

using Time = ResultLines::Time;
using SymbolList = ResultList<BarcodeToolData*>;

// Copies a tool's finished results, statistics and some settings into the result lines of its
// block in the inspection script. A writer first checks what it was given, then binds a
// ResultLines to the script model and the tool name and hands over key and value pairs; a key the
// block does not hold is passed over. Where the data arrives as a tool data block, its results,
// statistics and parameters are fetched separately, so one may be absent while the others are
// still written. The tables pair list keys with model setters, and test conditions go to the model
// directly after their own lookup.
const SymbolList kSymbolLists[] = {
    {"result_coordinates_of_barcodes_found", &TclInterface::SetToolPointsParam},
    {"result_barcode_type", &TclInterface::SetToolBarcodeTypeParam},
    {"result_data_read_from_barcode", &TclInterface::SetToolBarcodeDataReadParam},
    {"result_number_of_data_elements_read", &TclInterface::SetToolIntsParam},
    {"result_barcode_read_status", &TclInterface::SetToolBarcodeReadStatusParam},
    {"result_symbol_type", &TclInterface::SetToolBarcodeSymbolTypeParam},
    {"result_2d_symbol_dimensions", &TclInterface::SetToolBarcode2dSymbolDimensionsParam},
};

// The grade lists; the key chooses the grade.
const SymbolList kGradeLists[] = {
    {"result_overall_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_decode_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_symbol_contrast_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_axial_nonuniformity_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_grid_nonuniformity_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_fixed_pattern_damage_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_qz_damage_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_unused_error_correction_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_modulation_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_min_reflectance_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_min_edge_contrast_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_defects_grade", &TclInterface::SetToolDoublesGradeParam},
    {"result_decodability_grade", &TclInterface::SetToolDoublesGradeParam},
};

// Indexed by input number together with params.conditions, so entry 0 must stay the key for
// conditions[0].
const char* const kInputKeys[] = {"param_input1", "param_input2", "param_input3", "param_input4"};
// Indexed in step with logical_input in the test results; the order here decides which line
// receives which input's value.
const char* const kLogicalInputKeys[] = {"result_logical_input1", "result_logical_input2", "result_logical_input3",
                                         "result_logical_input4"};
// The inspection mode is used directly as the index, so the order must follow the numeric values
// of the INSPECT_MODE_ constants. A new mode needs its word here and a wider range check in
// update_inspmgr_tcl_interface.
const char* const kModeWords[] = {"inspect", "evaluate", "teach", "idle", "remote_teach"};

// The text of a character array up to its terminator or its end.
template <size_t N>
std::string textOf(const char (&text)[N])
{
    // The bounded length matters because an array filled to its last character has no terminator.
    // With N = 4, the bytes "AB\0x" give "AB", and "ABCD" gives all four characters without
    // reading past the end.
    return std::string(text, strnlen(text, N));
}

// Flattens the symbols into one vector of plain pointers, because the list setters in both tables
// take that type. With no symbols the vector is empty and the setters are still called for the
// keys that exist, so the model decides how an empty list is written.
void writeBarcodeSymbols(ResultLines& lines, const BcrResults& results, const TY_BARCODE_TOOL_PARAMS* params)
{
    // Borrowed pointers: the elements stay owned by results, which must outlive this call. The
    // vector keeps the order of results.symbols, so position n means the same symbol in every
    // list.
    std::vector<BarcodeToolData*> symbols;
    symbols.reserve(results.symbols.size());
    for (const auto& symbol : results.symbols) {
        symbols.push_back(symbol.get());
    }
    lines.lists(kSymbolLists, symbols);
    // Grades are written only when the parameters are at hand and grading is enabled; otherwise
    // the grade lists in the script keep their earlier text.
    if (params != nullptr && params->gradesEnable != 0) {
        lines.lists(kGradeLists, symbols);
    }
}

// The test's conditions, each where the script holds its element.
void writeTestConditions(TclInterface& script, const char* tool, const TY_TEST_TOOL_PARAMS& params)
{
    for (size_t input = 0; input < 4; ++input) {
        for (const TestCondition& condition : params.conditions[input]) {
            // Both flags start false for each condition, so a lookup that sets nothing cannot
            // inherit the answer found for the previous condition.
            bool listFound = false;
            bool elementFound = false;
            // An entry without a name has nothing to look up. It is skipped rather than ending the
            // loop, so later entries of the same input are still handled.
            if (condition.name == nullptr) {
                continue;
            }
            // Plain conditions and the other kinds are located by different lookups in the model.
            // Both report through the same two flags, so the write below does not depend on which
            // one ran.
            if (condition.kind == TEST_CONDITION_PLAIN) {
                script.FindTestToolParamLine(tool, kInputKeys[input], condition.name, listFound, elementFound);
            } else {
                script.FindTestToolParamLineNewCondType(tool, kInputKeys[input], condition.name, listFound,
                                                        elementFound);
            }
            // Only a located element is rewritten; a condition that the script does not list is
            // left out, not added.
            if (elementFound) {
                script.SetTestToolCondition(tool, kInputKeys[input], &condition);
            }
        }
    }
}

// Days, hours, minutes and seconds since power-up from the time base: the
// low word's seconds in single precision, their sum with the high word's
// rounded to single precision and truncated.
std::string powerUpTime(const TY_TIMESTAMP& stamp)
{
    // The low word is converted before the division, so the fraction of a second survives into the
    // sum with the high word's seconds.
    const float low = static_cast<float>(stamp.lower) / static_cast<float>(SystemTimer::COUNTS_PER_SECOND);
    // Single precision carries 24 significant bits, so from 16777216 seconds, about 194 days,
    // neighbouring whole seconds can give the same result.
    const float sum = static_cast<float>(stamp.upper * SystemTimer::MAXIMUM_TIMER_SECONDS + low);
    // Converting a float outside the range of uint32_t is undefined, so the ends are handled
    // first: 2^32 or more becomes UINT32_MAX, and zero or less becomes 0.
    const uint32_t seconds = sum >= 4294967296.0f ? UINT32_MAX : sum > 0.0f ? static_cast<uint32_t>(sum) : 0;
    char text[100];
    // Each unit is what remains after the larger ones. For 100000 seconds: 1 day leaves 13600, 3
    // hours leave 2800, 46 minutes leave 40, giving "1d:3h:46m:40s".
    std::snprintf(text, sizeof text, "%1ud:%1uh:%1um:%1us", seconds / 86400, seconds % 86400 / 3600,
                  seconds % 3600 / 60, seconds % 60);
    return text;
}

// Writes the unit settings of a converter. Values that do not apply to its present state are
// skipped, and their lines keep the text they had.
void writeConverter(ResultLines& lines, const RwcConverter& converter)
{
    // A converter may have no unit; the name is then not read, and the units line stays unchanged.
    if (converter.getUnit() != nullptr) {
        lines.word("result_engineering_units", converter.getUnit()->getName());
    }
    lines.integer("result_num_decimals", converter.getNumDecimalPlaces());
    lines.word("result_apply_units_to",
               converter.getApplyToOffsetsAndLocations() ? "distances_offsets_locations" : "distances_only");
    // The two point pairs and the reflect setting are written only in this mode, while the pixel
    // and unit measurements below are written in either.
    if (converter.isRwcMode()) {
        lines.real("result_p1nx", converter.getP1NX());
        lines.real("result_p1ny", converter.getP1NY());
        lines.real("result_p1rx", converter.getP1RX());
        lines.real("result_p1ry", converter.getP1RY());
        lines.real("result_p2nx", converter.getP2NX());
        lines.real("result_p2ny", converter.getP2NY());
        lines.real("result_p2rx", converter.getP2RX());
        lines.real("result_p2ry", converter.getP2RY());
        lines.integer("result_reflect", converter.getReflect() ? 1 : 0);
    }
    lines.real("result_pixel_measurement", converter.getPixelCount());
    lines.real("result_unit_measurement", converter.getUnitCount());
}

}  // namespace

// Takes two independent sources: the data block supplies results and statistics, while status
// supplies only the tool status. Either may be null and the other is still written, which is why
// the entry check covers the script alone.
void InspectionScript::update_barcode_tcl_interface(const char* tool, const BcrResults* status,
                                                    TY_TOOL_DATA_UNION data)
{
    if (m_script == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    const ToolDataBlock* block = data.block;
    if (const auto* results = block != nullptr ? block->results<BcrResults>() : nullptr) {
        // Booleans are written as 1 or 0 here, whereas the time limit line below uses the words
        // true and false; the script's form differs by key.
        lines.integer("result_success", results->success ? 1 : 0);
        lines.integer("result_number_of_barcodes_found", static_cast<int32_t>(results->numberFound));
        lines.flag("result_max_time_exceeded", results->max_time_exceeded);
        lines.tenths("result_execution_time", results->execution_time);
        writeBarcodeSymbols(lines, *results, block->parameters<TY_BARCODE_TOOL_PARAMS>());
    }
    if (const auto* stats = block != nullptr ? block->statistics<TY_BARCODE_TOOL_STATS>() : nullptr) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::TENTHS);
        // The counts pass through truncated, so a fraction is dropped and not rounded: 2.9 is
        // written as 2.
        lines.truncated("result_number_of_barcodes_found_min", stats->symbols_found_min);
        lines.truncated("result_number_of_barcodes_found_max", stats->symbols_found_max);
    }
    if (status != nullptr) {
        lines.status(status->status);
    }
}

// Results and statistics are passed as separate records instead of a data block. Everything after
// the guard dereferences both of them and the script model, so no access may be moved above it.
void InspectionScript::UpdateOcrToolTCL(const char* tool, const OcrResults* results, const TY_TOOL_STATS* stats)
{
    if (!allPresent("updateOcrToolTCL", results, stats)) {
        return;
    }
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results->success);
    lines.milliseconds3("result_execution_time", results->executionTime);
    lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::MILLISECONDS3);
    lines.integer("result_string_length", results->stringLength);
    // Held in a local because the lambda below captures it by reference. ResultLines::list runs
    // the lambda before it returns, so the string is still alive when its characters are read.
    const std::string read = textOf(results->ocrString);
    lines.list("result_ocr_string", [&read](TclInterface& script, const char* name, const char* key) {
        script.SetToolResultStringIntoArray(name, key, read.c_str());
    });
    // Without a configured comparison the success flag and expected string are not written. Within
    // it, only the value 1 counts as success; any other value is written as false.
    if (results->ocvConfigured != 0) {
        lines.flag("result_ocv_success", results->ocvSuccess == 1);
        lines.quoted("ocv_expected_string", textOf(results->ocvExpectedString).c_str());
    }
    lines.status(results->status);
    lines.list("result_execution_coordinates", [results](TclInterface& script, const char* name, const char* key) {
        script.SetToolResultRectangularROI(name, key, results->roi);
    });
}

// Writes both inputs and the output for any operation, then the lines that belong to particular
// operations. The strings go through quoted, which escapes them, while the operation result is
// written unchanged.
void InspectionScript::UpdateStringToolTCL(const char* tool, const StringToolResults* results,
                                           const TY_TOOL_STATS* stats)
{
    if (!allPresent("updateStringToolTCL", results, stats)) {
        return;
    }
    ResultLines lines(*m_script, tool);
    lines.integer("result_success", results->success);
    lines.milliseconds3("result_execution_time", results->executionTime);
    lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::MILLISECONDS3);
    lines.text("operation_result", textOf(results->operationText).c_str());
    lines.integer("result_string_1_length", results->string1Length);
    lines.quoted("result_string_1", textOf(results->string1).c_str());
    lines.integer("result_string_2_length", results->string2Length);
    lines.quoted("result_string_2", textOf(results->string2).c_str());
    lines.integer("result_output_string_length", results->outputStringLength);
    lines.quoted("result_output_string", textOf(results->outputString).c_str());
    // The mismatch mask is written for a masked compare only, and the position below for a
    // substring search only. After other operations those lines keep their previous text.
    if (results->operation == STRING_MASKED_COMPARE) {
        lines.integer("result_mismatch_mask_length", results->mismatchMaskLength);
        lines.quoted("result_mismatch_mask", textOf(results->mismatchMask).c_str());
    }
    if (results->operation == STRING_FIND_SUBSTRING) {
        lines.integer("result_substring_position", results->substringPosition);
    }
    // A null or empty string leaves the line alone, so a value already in the script is not
    // replaced by an empty one. The mask below follows the same rule.
    const char* eipString = results->GetEipString();
    if (eipString != nullptr && *eipString != '\0') {
        lines.quoted("result_current_eipconst", eipString);
    }
    const char* eipMask = results->GetEipMask();
    if (eipMask != nullptr && *eipMask != '\0') {
        lines.quoted("result_current_eipmask", eipMask);
    }
}

// The output is written as plain text, not in the quoted form of the string tool, and the success
// line takes its value from the valid field.
void InspectionScript::UpdateMathToolTCL(const char* tool, const MathToolResults* results,
                                         const TY_TOOL_STATS* stats)
{
    if (!allPresent("updateMathtoolTCL", results, stats)) {
        return;
    }
    ResultLines lines(*m_script, tool);
    lines.text("result_output", textOf(results->outputString).c_str());
    lines.integer("result_success", results->valid);
    lines.milliseconds3("result_execution_time", results->executionTime);
    lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::MILLISECONDS3);
}

void InspectionScript::update_test_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data)
{
    if (m_script == nullptr || data.block == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    if (const auto* results = data.block->results<TY_TEST_TOOL_RESULTS>()) {
        lines.integer("result_success", results->success);
        lines.tenths("result_execution_time", results->execution_time);
        for (size_t input = 0; input < 4; ++input) {
            // An input holding -1 is not written, so its line keeps the earlier value; the
            // remaining inputs are still examined.
            if (results->logical_input[input] != -1) {
                lines.integer(kLogicalInputKeys[input], results->logical_input[input]);
            }
        }
        lines.integer("result_logical_output", results->logical_output);
    }
    if (const auto* stats = data.block->statistics<TY_TEST_TOOL_STATS>()) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::TENTHS);
    }
    // Conditions come from the parameters, so they are written even when the block carries no
    // results or statistics.
    if (const auto* params = data.block->parameters<TY_TEST_TOOL_PARAMS>()) {
        writeTestConditions(*m_script, tool, *params);
    }
}

void InspectionScript::update_comm_tool_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data)
{
    if (m_script == nullptr || data.block == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    if (const auto* results = data.block->results<TY_COMM_TOOL_RESULTS>()) {
        lines.integer("result_success", results->success);
        lines.tenths("result_execution_time", results->execution_time);
        lines.status(results->status);
    }
    if (const auto* stats = data.block->statistics<TY_COMM_TOOL_STATS>()) {
        lines.executionTimeRange(stats->exec_time_min, stats->exec_time_max, Time::TENTHS);
    }
}

void InspectionScript::update_inspmgr_tcl_interface(const char* tool, TY_TOOL_DATA_UNION data)
{
    if (m_script == nullptr || data.block == nullptr) {
        return;
    }
    ResultLines lines(*m_script, tool);
    if (const auto* results = data.block->results<TY_INSPMGR_TOOL_RESULTS>()) {
        lines.integer("result_inspection_success", results->inspection_success);
        // Compared as a signed number, so a negative mode is also caught by the range check before
        // it can serve as an index.
        const auto mode = static_cast<int32_t>(results->inspection_mode);
        if (mode >= INSPECT_MODE_INSPECT && mode <= INSPECT_MODE_REMOTE_TEACH) {
            lines.word("result_inspection_mode", kModeWords[mode]);
        }
        lines.tenths("result_total_inspection_time", results->inspection_time);
        lines.word("result_power_up_time", powerUpTime(results->snapshot_time).c_str());
        lines.integer("result_life_time", static_cast<int32_t>(results->cumulative_uptime));
        lines.integer("result_pass_count", results->pass_count);
        lines.integer("result_fail_count", results->fail_count);
        lines.integer("result_missed_trigger_count", results->missed_trigger_count);
        writeConverter(lines, results->converter);
    }
    // These are total inspection times under their own keys, so executionTimeRange, which writes
    // the execution time keys, cannot be used.
    if (const auto* stats = data.block->statistics<TY_INSPMGR_TOOL_STATS>()) {
        lines.tenths("result_total_inspection_time_min", stats->inspection_time_min);
        lines.tenths("result_total_inspection_time_max", stats->inspection_time_max);
    }
}

}  // namespace lmsx
