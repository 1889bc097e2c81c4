// The teach walk over the test tools and the per-tool-type plans of what
// is taught.
#include "bindings/TeachWidening.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "bindings/Shim.h"
#include "bindings/TestShim.h"
#include "bindings/ToolPackage.h"
#include "script/ToolResults.h"
#include "storage/LMSXFileIO.h"
#include "tools/inspection/BarcodeResultsSource.h"
#include "tools/inspection/BaseTool.h"
#include "vxworks/console.h"

namespace lmsx {

// How a result's value is taken.
enum class Take : uint8_t {
    SCALAR,             // the current value
    ELEMENT,            // the element the condition's index selects (1 the first)
    TRUNCATED,          // the value toward zero
    ELEMENT_TRUNCATED,  // both
    LOCATION,           // a coordinate: real-world when the camera file's converter applies to locations
    TEXT_ELEMENT,       // the decoded data of the code the index selects
    TEXT,               // the read string, when the condition's index is at least 1
};

struct TaughtResult {
    // Used twice: to find the test's condition and to find the tool type's result row. A spelling
    // unknown to either lookup makes the result pass by silently.
    const char* name;
    Take take;
    TestConditionRangeType angle;  // TC_RANGE_PLAIN: numeric
};

// What a tool type teaches.
struct TeachPlan {
    TOOLTYPE type;
    // Points into one of the static tables below and is null, with count 0, when there is nothing
    // to teach.
    const TaughtResult* results;
    size_t count;
    bool asksTool;       // false: passes without asking the tool or marking the input
    bool marksInput;     // the test tool's input is marked passing
    bool conditionForm;  // written in the form of the condition's kind
    bool mathForm;       // limits written "%-7g"
    // Requires the fit to be the first entry of results, as teach reads entry 0 for it.
    bool needsFit;       // profiles: nothing is taught without a fit
    // Null keeps a missing shim silent; the input counts as not taught either way.
    const char* missing; // console line when the input's shim is gone
};

namespace {

constexpr TestConditionRangeType N = TC_RANGE_PLAIN;
constexpr size_t kMaxBarcodeData = 6234;
constexpr size_t kMaxOcrString = 254;

constexpr TaughtResult kAvgGray[] = {{"result_average", Take::SCALAR, N}, {"result_std_dev", Take::SCALAR, N}};

constexpr TaughtResult kEdge[] = {{"result_bright_to_dark_edge_count", Take::SCALAR, N},
                                  {"result_dark_to_bright_edge_count", Take::SCALAR, N},
                                  {"result_total_edge_count", Take::SCALAR, N},
                                  {"result_max_edge_strength", Take::SCALAR, N}};

// Widths are cut to whole numbers before they are compared with the limits, so 41.8 counts as 41;
// counts and edge strength are compared as read.
constexpr TaughtResult kObject[] = {{"result_bright_object_count", Take::SCALAR, N},
                                    {"result_dark_object_count", Take::SCALAR, N},
                                    {"result_total_object_count", Take::SCALAR, N},
                                    {"result_max_edge_strength", Take::SCALAR, N},
                                    {"result_object_width", Take::ELEMENT_TRUNCATED, N},
                                    {"result_min_bright_object_width", Take::TRUNCATED, N},
                                    {"result_max_bright_object_width", Take::TRUNCATED, N},
                                    {"result_min_dark_object_width", Take::TRUNCATED, N},
                                    {"result_max_dark_object_width", Take::TRUNCATED, N}};

constexpr TaughtResult kLocate[] = {{"result_rotation", Take::SCALAR, N}};

// The two coordinates take the location route, where conversion to real-world units needs both of
// them; the angle is taught as an angle in either case.
constexpr TaughtResult kCoordinate[] = {{"result_coordinate_x", Take::LOCATION, N},
                                        {"result_coordinate_y", Take::LOCATION, N},
                                        {"result_coordinate_angle", Take::SCALAR, TC_RANGE_ANGLE_180}};

constexpr TaughtResult kMeasure[] = {{"result_angle", Take::SCALAR, TC_RANGE_ANGLE_180},
                                     {"result_distance", Take::SCALAR, N},
                                     {"result_distance_x", Take::SCALAR, N},
                                     {"result_distance_y", Take::SCALAR, N}};

constexpr TaughtResult kPattern[] = {{"result_match_count", Take::SCALAR, N},
                                     {"result_pattern_NGC_values", Take::ELEMENT, N}};

constexpr TaughtResult kGeo[] = {{"result_match_count", Take::SCALAR, N},
                                 {"result_extra_edges_total", Take::SCALAR, N},
                                 {"result_match_extra_edges", Take::ELEMENT, N},
                                 {"result_min_extra_edges", Take::SCALAR, N},
                                 {"result_max_extra_edges", Take::SCALAR, N},
                                 {"result_missing_edges_total", Take::SCALAR, N},
                                 {"result_min_missing_edges", Take::SCALAR, N},
                                 {"result_max_missing_edges", Take::SCALAR, N},
                                 {"result_match_missing_edges", Take::ELEMENT, N},
                                 {"result_match_percents", Take::ELEMENT, N}};

// The largest and smallest blob have results of their own and need no index; the plural names at
// the end are read per blob and are skipped for a condition index below 1.
constexpr TaughtResult kBlob[] = {{"result_num_blobs", Take::SCALAR, N},
                                  {"result_total_area", Take::SCALAR, N},
                                  {"result_largest_blob_area", Take::SCALAR, N},
                                  {"result_largest_blob_perimeter", Take::SCALAR, N},
                                  {"result_largest_blob_compactness", Take::SCALAR, N},
                                  {"result_largest_blob_major_axis_length", Take::SCALAR, N},
                                  {"result_largest_blob_minor_axis_length", Take::SCALAR, N},
                                  {"result_largest_blob_major_axis_angle", Take::SCALAR, TC_RANGE_AXIS_90},
                                  {"result_largest_blob_eccentricity", Take::SCALAR, N},
                                  {"result_largest_blob_min_radius", Take::SCALAR, N},
                                  {"result_largest_blob_max_radius", Take::SCALAR, N},
                                  {"result_smallest_blob_area", Take::SCALAR, N},
                                  {"result_smallest_blob_perimeter", Take::SCALAR, N},
                                  {"result_smallest_blob_compactness", Take::SCALAR, N},
                                  {"result_smallest_blob_major_axis_length", Take::SCALAR, N},
                                  {"result_smallest_blob_minor_axis_length", Take::SCALAR, N},
                                  {"result_smallest_blob_major_axis_angle", Take::SCALAR, TC_RANGE_AXIS_90},
                                  {"result_smallest_blob_eccentricity", Take::SCALAR, N},
                                  {"result_smallest_blob_min_radius", Take::SCALAR, N},
                                  {"result_smallest_blob_max_radius", Take::SCALAR, N},
                                  {"result_areas", Take::ELEMENT, N},
                                  {"result_perimeters", Take::ELEMENT, N},
                                  {"result_compactnesses", Take::ELEMENT, N},
                                  {"result_major_axis_lengths", Take::ELEMENT, N},
                                  {"result_minor_axis_lengths", Take::ELEMENT, N},
                                  {"result_major_axis_angles", Take::ELEMENT, TC_RANGE_AXIS_90},
                                  {"result_eccentricities", Take::ELEMENT, N},
                                  {"result_min_radii", Take::ELEMENT, N},
                                  {"result_max_radii", Take::ELEMENT, N}};

// The count can be taught without an index; everything after it needs the condition to name a
// code, counted from 1.
constexpr TaughtResult kBarcode[] = {{"result_number_of_barcodes_found", Take::SCALAR, N},
                                     {"result_data_read_from_barcode", Take::TEXT_ELEMENT, N},
                                     {"result_number_of_data_elements_read", Take::ELEMENT, N},
                                     {"result_symbol_contrast", Take::ELEMENT, N},
                                     {"result_vertical_print_growth", Take::ELEMENT, N},
                                     {"result_horizontal_print_growth", Take::ELEMENT, N},
                                     {"result_axial_nonuniformity", Take::ELEMENT, N},
                                     {"result_grid_nonuniformity", Take::ELEMENT, N},
                                     {"result_fixed_pattern_damage", Take::ELEMENT, N},
                                     {"result_qz_damage", Take::ELEMENT, N},
                                     {"result_unused_error_correction", Take::ELEMENT, N},
                                     {"result_min_reflectance", Take::ELEMENT, N},
                                     {"result_max_reflectance", Take::ELEMENT, N},
                                     {"result_global_threshold", Take::ELEMENT, N},
                                     {"result_min_edge_contrast", Take::ELEMENT, N},
                                     {"result_modulation", Take::ELEMENT, N},
                                     {"result_defects", Take::ELEMENT, N},
                                     {"result_decodability", Take::ELEMENT, N},
                                     {"result_width_height_proportion", Take::ELEMENT, N}};

constexpr TaughtResult kMath[] = {{"result_output", Take::SCALAR, N}};

constexpr TaughtResult kAverageColor[] = {{"result_red_average", Take::SCALAR, N},
                                          {"result_red_std_dev", Take::SCALAR, N},
                                          {"result_green_average", Take::SCALAR, N},
                                          {"result_green_std_dev", Take::SCALAR, N},
                                          {"result_blue_average", Take::SCALAR, N},
                                          {"result_blue_std_dev", Take::SCALAR, N},
                                          {"result_hue_average", Take::SCALAR, TC_RANGE_ANGLE_360},
                                          {"result_hue_std_dev", Take::SCALAR, N},
                                          {"result_saturation_average", Take::SCALAR, N},
                                          {"result_saturation_std_dev", Take::SCALAR, N},
                                          {"result_intensity_average", Take::SCALAR, N},
                                          {"result_intensity_std_dev", Take::SCALAR, N}};

constexpr TaughtResult kBead[] = {{"result_minimum_width_found", Take::SCALAR, N},
                                  {"result_maximum_width_found", Take::SCALAR, N},
                                  {"result_average_width_found", Take::SCALAR, N},
                                  {"result_number_of_good_regions", Take::SCALAR, N},
                                  {"result_total_length_of_good_regions", Take::SCALAR, N},
                                  {"result_shortest_good_region_length", Take::SCALAR, N},
                                  {"result_longest_good_region_length", Take::SCALAR, N},
                                  {"result_number_of_narrow_regions", Take::SCALAR, N},
                                  {"result_total_length_of_narrow_regions", Take::SCALAR, N},
                                  {"result_shortest_narrow_region_length", Take::SCALAR, N},
                                  {"result_longest_narrow_region_length", Take::SCALAR, N},
                                  {"result_number_of_wide_regions", Take::SCALAR, N},
                                  {"result_total_length_of_wide_regions", Take::SCALAR, N},
                                  {"result_shortest_wide_region_length", Take::SCALAR, N},
                                  {"result_longest_wide_region_length", Take::SCALAR, N}};

constexpr TaughtResult kOcr[] = {{"result_string_length", Take::SCALAR, N}, {"result_ocr_string", Take::TEXT, N}};

// A profile's fit comes first: without it nothing else is taught.
constexpr TaughtResult kProfile[] = {{"result_fit_quality", Take::SCALAR, N},
                                     {"result_circle_radius", Take::SCALAR, N},
                                     {"result_circle_arc_length", Take::SCALAR, N},
                                     {"result_circle_circumference", Take::SCALAR, N},
                                     {"result_circle_min_radius", Take::SCALAR, N},
                                     {"result_circle_max_radius", Take::SCALAR, N},
                                     {"result_circle_arc_angle_degrees", Take::SCALAR, TC_RANGE_ARC_360},
                                     {"result_line_angle_degrees", Take::SCALAR, TC_RANGE_ANGLE_180},
                                     {"result_line_length", Take::SCALAR, N},
                                     {"result_line_worst_point_distance", Take::SCALAR, N}};

// The common case: the tool is asked, the input marked, limits written in the plain numeric form
// and a missing shim not reported. Count comes from the array, so a row added to a table is taught
// without another change.
template <size_t Count>
constexpr TeachPlan plan(TOOLTYPE type, const TaughtResult (&results)[Count])
{
    return TeachPlan{type, results, Count, true, true, false, false, false, nullptr};
}

constexpr TeachPlan withoutMarking(TeachPlan p)
{
    p.marksInput = false;
    return p;
}

constexpr TeachPlan inConditionForm(TeachPlan p, const char* missing)
{
    p.conditionForm = true;
    p.missing = missing;
    return p;
}

// One flag sets both asksTool and marksInput: with true the tool must still exist and have
// succeeded before its input is marked, with false UpdateWidenings returns 1 before looking for
// the shim.
constexpr TeachPlan nothingToTeach(TOOLTYPE type, bool asksTool)
{
    return TeachPlan{type, nullptr, 0, asksTool, asksTool, false, false, false, nullptr};
}

constexpr TeachPlan profilePlan(TOOLTYPE type)
{
    TeachPlan p = plan(type, kProfile);
    p.needsFit = true;
    return p;
}

// A tool type absent here makes UpdateWidenings return 0, which turns the whole teach result to 0
// once a test uses such a tool; a type without results therefore still needs a nothingToTeach
// entry.
constexpr TeachPlan kPlans[] = {
    plan(TT_AVGGRAY, kAvgGray),
    plan(TT_EDGE, kEdge),
    plan(TT_OBJECT, kObject),
    withoutMarking(plan(TT_LOCATE, kLocate)),
    [] {
        TeachPlan p = plan(TT_COORDINATE, kCoordinate);
        p.missing = "InspMgrTool::UWtclCoordinateTool() ERROR - Unable to get ptr to Coordinate Shim \n";
        return p;
    }(),
    plan(TT_MEASURE, kMeasure),
    plan(TT_PATTERN, kPattern),
    plan(TT_GEO, kGeo),
    plan(TT_BLOB, kBlob),
    inConditionForm(plan(TT_BARCODE, kBarcode), nullptr),
    [] {
        TeachPlan p = plan(TT_MATH, kMath);
        p.mathForm = true;
        p.missing = "InspMgrTool::UWtclMathTool() ERROR - Unable to get ptr to Math Shim \n";
        return p;
    }(),
    plan(TT_AVERAGECOLOR, kAverageColor),
    plan(TT_BEAD, kBead),
    inConditionForm(plan(TT_OCR, kOcr), "InspMgrTool::UWtclOcrTool() ERROR - Unable to get ptr to Shim \n"),
    profilePlan(TT_PROFILE_CIRCLE),
    profilePlan(TT_PROFILE_LINE),
    nothingToTeach(TT_TEST, true),
    nothingToTeach(TT_COMM, true),
    nothingToTeach(TT_COLORMATCH, false),
    nothingToTeach(TT_STR, false),
};

const TeachPlan* planOf(TOOLTYPE type)
{
    for (const TeachPlan& p : kPlans) {
        if (p.type == type) {
            return &p;
        }
    }
    return nullptr;
}

// Indexed by input number minus 1, so it needs at least TestShim::INPUTS entries: input 3 uses
// "param_input3".
constexpr const char* kTeachWideningInputKeys[] = {"param_input1", "param_input2", "param_input3", "param_input4"};

}  // namespace

// Visits each test tool in the definitions and, for each definition again, the test's inputs that
// use a tool of that name. A failed input turns the result to 0 but the walk goes on, so the other
// inputs are still taught. With no test tools the result is 1.
int TeachWidening::TeachCurrentResults(Tcl_Interp* interp, Tcl_HashTable* table, const ToolDefList& defs)
{
    int result = 1;
    for (const Tooldef& testDef : defs) {
        if (testDef.type != TT_TEST) {
            continue;
        }
        Shim* shim = GetShimPtr(table, interp, testDef.name);
        // The type check makes the static_cast below valid: a name that leads to another kind of
        // shim is passed over, without lowering the result.
        if (shim == nullptr || shim->GetType() != TT_TEST) {
            continue;
        }
        auto* test = static_cast<TestShim*>(shim);
        for (const Tooldef& def : defs) {
            for (int n = 1; n <= TestShim::INPUTS; ++n) {
                // Inputs without a matching definition never reach UpdateWidenings and do not
                // count as failures. A tool wired to two inputs matches twice and is taught for
                // each, against that input's own conditions.
                if (FindToolMatch(def, test->GetInput(n)) &&
                    UpdateWidenings(interp, table, test, n, kTeachWideningInputKeys[n - 1], testDef.name, def) != 1) {
                    result = 0;
                }
            }
        }
    }
    return result;
}

// An unconnected input gives a null shim and matches nothing; otherwise the names decide, compared
// with letter case.
bool TeachWidening::FindToolMatch(const Tooldef& def, const Shim* shim)
{
    return shim != nullptr && shim->GetName() != nullptr && std::strcmp(shim->GetName(), def.name) == 0;
}

// Gathers what the later steps need in members, finds the plan for the tool type and hands over to
// teach. Returns 1 when the input was handled, also when it had nothing to teach, and 0 for a type
// without a plan, a missing shim or a run that did not succeed.
int TeachWidening::UpdateWidenings(Tcl_Interp* interp, Tcl_HashTable* table, TestShim* test, int input,
                                   const char* inputKey, const char* testName, const Tooldef& def)
{
    // readValue, teachText, teachLocation and writeBack rely on these members, so they are set
    // before anything else; each call overwrites the previous input's.
    m_interp = interp;
    m_test = test;
    m_input = input;
    m_test_name = testName;
    m_input_key = inputKey;
    m_conditions = test->GetCondition(input);
    m_input_tool = def.name;
    m_type = def.type;
    const TeachPlan* plan = planOf(def.type);
    if (plan == nullptr) {
        return 0;
    }
    // Placed ahead of the shim lookup, so such a tool passes even when its shim is gone.
    if (!plan->asksTool) {
        return 1;
    }
    Shim* shim = FindShim(table, def.name);
    if (shim == nullptr) {
        if (plan->missing != nullptr) {
            conPrintf("%s", plan->missing);
        }
        return 0;
    }
    return teach(*plan, shim);
}

int TeachWidening::teach(const TeachPlan& plan, Shim* input)
{
    // A tool that did not succeed has no results to teach from; leaving here keeps the input
    // unmarked and its limits unchanged.
    if (input->Succeeded() == 0) {
        return 0;
    }
    BaseTool* tool = input->GetToolPtr();
    float fit = 0.0f;
    // The value read into fit is not used: only whether it can be read matters. Without a fit the
    // input is left unmarked, yet 1 is returned, so the teach as a whole does not fail.
    if (plan.needsFit && (tool == nullptr || !readValue(plan.results[0], tool, 0, fit))) {
        return 1;
    }
    // Happens before the results are taught and does not depend on them: an input whose conditions
    // name no result of the plan is marked too.
    if (plan.marksInput) {
        m_test->UpdateResult(m_input);
    }
    for (size_t i = 0; tool != nullptr && i < plan.count; ++i) {
        teachResult(plan, plan.results[i], tool);
    }
    return 1;
}

// Looks for a condition on this result, takes the value in the way the table says, and writes new
// limits only when the widening check asks for them. A result without a condition, or one that
// cannot be read, changes nothing.
void TeachWidening::teachResult(const TeachPlan& plan, const TaughtResult& result, BaseTool* tool)
{
    TestCondition condition;
    if (!Shim::GetSpecificCondition(m_conditions, result.name, condition)) {
        return;
    }
    if (result.take == Take::TEXT_ELEMENT || result.take == Take::TEXT) {
        teachText(result, tool, condition);
        return;
    }
    if (result.take == Take::LOCATION) {
        teachLocation(result, tool);
        return;
    }
    const bool element = result.take == Take::ELEMENT || result.take == Take::ELEMENT_TRUNCATED;
    // Condition indexes start at 1 and the tool's at 0. An index of 0 would otherwise ask for
    // element -1; index 3 reads element 2.
    if (element && condition.elementIndex < 1) {
        return;
    }
    float value = 0.0f;
    if (!readValue(result, tool, element ? condition.elementIndex - 1 : 0, value)) {
        return;
    }
    if (result.take == Take::TRUNCATED || result.take == Take::ELEMENT_TRUNCATED) {
        // Toward zero on both sides: 41.8 becomes 41 and -2.7 becomes -2.
        value = std::trunc(value);
    }
    TestCondition grown;
    if (result.angle != TC_RANGE_PLAIN) {
        if (m_widen.ShouldWidenAngle(m_interp, m_conditions, result.name, value, result.angle, grown)) {
            writeBack(plan, grown, false);
        }
    } else if (m_widen.ShouldWiden(m_interp, m_conditions, result.name, value, grown)) {
        writeBack(plan, grown, plan.mathForm);
    }
}

// Finds the result's id and type for m_type, then reads through the matching GetResult overload.
// False covers an unknown name, a type that is neither integer nor real, and a read the tool
// refuses; value is then not to be used.
bool TeachWidening::readValue(const TaughtResult& result, BaseTool* tool, int index, float& value)
{
    ToolResultParams_t row{};
    if (!ToolResults::GetToolResultParams(m_type, result.name, row)) {
        return false;
    }
    if (row.valueType == TR_INTEGER) {
        int number = 0;
        if (!tool->GetResult(row.resultId, number, index)) {
            return false;
        }
        // A float holds whole numbers exactly up to 16777216; 16777217 would come out as 16777216.
        value = static_cast<float>(number);
        return true;
    }
    return row.valueType == TR_REAL && tool->GetResult(row.resultId, value, index, false);
}

// Fetches the text from either the selected code or the tool's string result, copies it into a
// string of its own, and widens on that copy. An index below 1 teaches nothing for both kinds,
// although the string result has no elements to select.
void TeachWidening::teachText(const TaughtResult& result, BaseTool* tool, const TestCondition& condition)
{
    if (condition.elementIndex < 1) {
        return;
    }
    std::string text;
    if (result.take == Take::TEXT_ELEMENT) {
        const auto* codes = dynamic_cast<const BarcodeResultsSource*>(tool);
        if (codes == nullptr || condition.elementIndex > codes->GetNumberOfSymbols()) {
            return;
        }
        // The check above lets the index equal the count: with two codes, 2 reads symbol 1 and 3
        // is turned away.
        const BarcodeToolData* code = codes->GetSymbol(condition.elementIndex - 1);
        // Zeroed in full, so unused bytes already end the text. The array takes 6235 bytes of the
        // running task's stack.
        unsigned char data[kMaxBarcodeData + 1] = {};
        if (code == nullptr) {
            return;
        }
        code->get_ascii_barcode_data(data, sizeof data);
        text = reinterpret_cast<const char*>(data);
    } else {
        ToolResultParams_t row{};
        char* read = nullptr;
        if (!ToolResults::GetToolResultParams(m_type, result.name, row) || !tool->GetResult(row.resultId, read, 0) ||
            read == nullptr) {
            return;
        }
        // strnlen stops at the limit, so a string without a terminator within 254 bytes is cut
        // there instead of being read on.
        text.assign(read, strnlen(read, kMaxOcrString));
    }
    TestCondition grown;
    if (m_widen.ShouldWiden(m_interp, m_conditions, result.name, text.c_str(), grown)) {
        // Written directly rather than through writeBack; the barcode and OCR plans, the ones with
        // text results, both use this same condition form.
        m_widen.WidenHashTable(m_interp, m_test_name.c_str(), m_input_key.c_str(), grown);
    }
}

// Teaches one coordinate, either as the tool gives it or converted, depending on the converter in
// use at the moment of the call.
void TeachWidening::teachLocation(const TaughtResult& result, BaseTool* tool)
{
    const RwcConverter converter = LMSXFileIO::Instance()->GetRwcConverter();
    float value = 0.0f;
    if (!readValue(result, tool, 0, value)) {
        return;
    }
    TestCondition grown;
    if (!converter.getApplyToOffsetsAndLocations()) {
        if (m_widen.ShouldWiden(m_interp, m_conditions, result.name, value, grown)) {
            // planOf cannot return null here: UpdateWidenings found a plan for the same m_type
            // before teach was called.
            writeBack(*planOf(m_type), grown, false);
        }
        return;
    }
    // The converter turns a point: both coordinates are read.
    float x = 0.0f;
    float y = 0.0f;
    // readValue looks at the name alone, so the take and angle given here have no effect.
    if (!readValue(TaughtResult{"result_coordinate_x", Take::SCALAR, N}, tool, 0, x) ||
        !readValue(TaughtResult{"result_coordinate_y", Take::SCALAR, N}, tool, 0, y)) {
        return;
    }
    // Converts the pair in place; the row being taught then picks its half, so the x and y rows
    // each repeat both reads and the conversion.
    converter.locationToRwc(x, y);
    const bool isX = std::strcmp(result.name, "result_coordinate_x") == 0;
    // The scaling factor goes along with the converted value, which is what sets this check apart
    // from the plain one above.
    if (m_widen.ShouldWidenLocation(m_interp, m_conditions, result.name, isX ? x : y,
                                    converter.getScalingFactor(), grown)) {
        writeBack(*planOf(m_type), grown, false);
    }
}

// Chooses among three ways to store the widened limits: the whole condition, which keeps its kind,
// the math format, or the plain numbers taken out of it. The test's name and input key, kept in
// the members, say which parameter is rewritten.
void TeachWidening::writeBack(const TeachPlan& plan, const TestCondition& grown, bool mathForm)
{
    const char* test = m_test_name.c_str();
    const char* key = m_input_key.c_str();
    if (plan.conditionForm) {
        m_widen.WidenHashTable(m_interp, test, key, grown);
    } else if (mathForm) {
        m_widen.WidenHashTableMath(m_interp, test, key, grown.name, grown.enabled, grown.first.value,
                                   grown.second.value, grown.tolerance, grown.elementIndex);
    } else {
        m_widen.WidenHashTable(m_interp, test, key, grown.name, grown.enabled, grown.first.value,
                               grown.second.value, grown.tolerance, grown.elementIndex);
    }
}

}  // namespace lmsx
