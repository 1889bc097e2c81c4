// The barcode binding through the real interpreter on zint symbols captured
// from BMP scenes: its parameter list (a table of good and bad lists), the
// per-symbol answers of a multi-symbol read, the run-time keys, the test
// conditions (through a test tool and on records of known grades), remote
// teach, the statistics and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include "bindings/BarcodeShim.h"
#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::test::tool_scene {
namespace {

using zint_symbols::Canvas;

class BarcodeShimTest : public ToolSceneTest {
protected:
    BarcodeShim& barcode(const char* name) { return shimOf<BarcodeShim>(name, TT_BARCODE); }

    // A DataMatrix top left, a PDF417 top right and a Code 128 lower down:
    // read in that order.
    void showThreeSymbols()
    {
        // The last two numbers of each paint call are the symbol's centre; the corner checks of
        // the multi-symbol test compare with the same points, so both must be changed together.
        // The reading order also fixes the index by which conditions address a symbol.
        Canvas canvas(kSceneWidth, kSceneHeight);
        zint_symbols::paint(canvas, zint_symbols::make("DATAMATRIX", "LEFT SIDE"), 4, 4, 150, 120);
        zint_symbols::paint(canvas, zint_symbols::make("PDF417", "RIGHT"), 2, 6, 470, 120);
        zint_symbols::paint(canvas, zint_symbols::make("CODE128", "LOWER-1"), 2, 60, 140, 360);
        show(canvas);
    }
};

// No time limit for runs that must read: a loaded machine running the
// sanitized build may take longer than the default 2 s, and a run that runs
// out of time is still a success, one that read nothing.
constexpr const char* kThreeTypes =
    "param_barcode_type {dm pdf417 lin_128} param_number_of_barcodes_to_find 3 param_timeout 0";

// A list is read whole: numbers as atoi reads them, flags true for "1" or
// "true" in any letter case; a word of no table, a symbology list without a
// known word or a bad rotation type is a problem that keeps the field, is
// recorded and answered, and the creation goes on.
TEST_F(BarcodeShimTest, ParameterListsAreReadWholeAndProblemsRecorded)
{
    // A problem text is looked for in the creation's answer; null means the list is expected to
    // raise none. The check then looks at the parameters the tool ended up with, in both cases.
    struct Case {
        const char* label;
        const char* list;
        const char* problem;  // part of the creation's answer, or null
        std::function<void(const TY_BARCODE_TOOL_PARAMS&)> check;
    };
    // For cases where only the answer matters, so that the loop can call a check for every row
    // without testing for an empty one.
    const auto nothing = [](const TY_BARCODE_TOOL_PARAMS&) {};
    const Case cases[] = {
        {"defaults", "", nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             // The default search area is the full 640 by 480 picture, given by its last column
             // and row.
             EXPECT_EQ(p.right, 639);
             EXPECT_EQ(p.bottom, 479);
             EXPECT_EQ(p.decoderMode, 1);
             EXPECT_EQ(p.timeout, 2000);
             EXPECT_EQ(p.checksumVerify, 1);
             EXPECT_EQ(p.quietZoneVerify, 1);
             EXPECT_EQ(p.numberToFind, 1);
             EXPECT_EQ(p.typeCount, 0);
         }},
        {"words and numbers",
         "param_barcode_color w_on_b param_barcode_view mirrored param_pharmacode_direction barcode_button_to_top "
         "param_barcode_decoder_mode fast param_number_of_barcodes_to_find 3 param_timeout 500 param_qz_size 7 "
         "param_search_region {rectangle 10 20 300 400 0 0 0}",
         nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             // The words are stored as numbers. Each value here differs from its default, so a key
             // that was skipped would be noticed.
             EXPECT_EQ(p.barcodeColour, 2);
             EXPECT_EQ(p.barcodeView, 2);
             EXPECT_EQ(p.pharmacodeDirection, 3);
             EXPECT_EQ(p.decoderMode, 0);
             EXPECT_EQ(p.numberToFind, 3);
             EXPECT_EQ(p.timeout, 500);
             EXPECT_EQ(p.quietZoneSize, 7);
             EXPECT_EQ(p.left, 10);
             EXPECT_EQ(p.top, 20);
             EXPECT_EQ(p.right, 300);
             EXPECT_EQ(p.bottom, 400);
         }},
        // An unknown symbology is left out; the known ones are counted.
        {"symbologies", "param_barcode_type {dm foo lin_128}", nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             // The count covers the words that were kept, not those in the list, and the kept ones
             // stay in the order written.
             EXPECT_EQ(p.types, (std::vector<TY_BARCODE_TYPE>{BARCODE_DATAMATRIX, BARCODE_CODE128}));
             EXPECT_EQ(p.typeCount, 2);
         }},
        {"flags", "param_checksum_verify FALSE param_grades_enable TRUE param_remote_teachable True", nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             // The checksum flag is on by default, so FALSE in capitals shows that the word really
             // switches it off; the other two are switched on.
             EXPECT_EQ(p.checksumVerify, 0);
             EXPECT_EQ(p.gradesEnable, 1);
             EXPECT_EQ(p.remoteTeachable, 1);
         }},
        // Quiet-zone verify follows the main zone's size, whatever the list says.
        {"no verify at size 5", "param_mainqz_size 5 param_quitezone_verify 1", nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             // Sizes 4 and 5 stand on either side of the change. Each case asks for the opposite
             // flag in its list, so the result can come only from the size.
             EXPECT_EQ(p.mainQuietZoneSize, 5);
             EXPECT_EQ(p.quietZoneVerify, 0);
         }},
        {"verify at size 4", "param_mainqz_size 4 param_quitezone_verify 0", nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) { EXPECT_EQ(p.quietZoneVerify, 1); }},
        {"numbers and flags of other words", "param_timeout 12x param_qz_size 7.9 param_grades_enable yes", nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             // Reading stops at the first character that is no digit: "12x" is 12 and "7.9" is 7.
             // The word "yes" is not one of the true words and therefore counts as off.
             EXPECT_EQ(p.timeout, 12);
             EXPECT_EQ(p.quietZoneSize, 7);
             EXPECT_EQ(p.gradesEnable, 0);
         }},
        {"a search region of two numbers", "param_search_region {rectangle 10 20}", nullptr,
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             EXPECT_EQ(p.left, 10);
             EXPECT_EQ(p.top, 20);
             // The missing numbers overwrite the defaults of 639 and 479 with 0 instead of leaving
             // them, so a short rectangle does not fall back to the whole picture.
             EXPECT_EQ(p.right, 0);
             EXPECT_EQ(p.bottom, 0);
         }},
        {"no known symbology", "param_barcode_type {foo}", "...Finished 'param_barcode_type' (?)",
         [](const TY_BARCODE_TOOL_PARAMS& p) { EXPECT_EQ(p.typeCount, 0); }},
        {"symbologies that are no list", "param_barcode_type {dm \"x}", "...Finished 'param_barcode_type' (?)",
         nothing},
        {"bad colour", "param_barcode_color purple param_timeout 10", "...Finished 'param_barcode_color' (?)",
         [](const TY_BARCODE_TOOL_PARAMS& p) {
             // The bad word leaves the colour at its default of 0.
             EXPECT_EQ(p.barcodeColour, 0);
             EXPECT_EQ(p.timeout, 10) << "the keys after a problem are read";
         }},
        {"bad view", "param_barcode_view sideways", "...Finished 'param_barcode_view' (?)", nothing},
        {"bad direction", "param_pharmacode_direction barcode_top_to_bottom",
         "...Finished 'param_pharmacode_direction' (?)", nothing},
        {"bad decoder mode", "param_barcode_decoder_mode Fast", "...Finished 'param_barcode_decoder_mode' (?)",
         [](const TY_BARCODE_TOOL_PARAMS& p) { EXPECT_EQ(p.decoderMode, 1); }},
        {"bad rotation type", "param_rotation_type sideways", "...Finished 'param_rotation_type' (?)", nothing},
        {"odd list", "param_timeout", "bad parameter list", nothing},
        // The last problem is the one answered.
        {"two problems", "param_timeout x param_barcode_view y param_barcode_color z",
         "...Finished 'param_barcode_color' (?)",
         [](const TY_BARCODE_TOOL_PARAMS& p) { EXPECT_EQ(p.timeout, 0); }},
    };
    // Takes in what the creations print for the bad lists; the checks here look only at the
    // answers and the parameters.
    ConsoleCapture console;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a new name, so that no tool inherits parameters from the case before it.
        std::string name = "bc";
        name += std::to_string(++number);
        created("barcode", name, c.list, "tcl_barcode", c.problem);
        // The tool is looked up after bad lists too, so this also checks that a reported problem
        // does not stop the creation.
        c.check(*barcode(name.c_str()).GetParams());
    }
}

TEST_F(BarcodeShimTest, SeveralSymbolsAnswerOnePiecePerSymbol)
{
    showThreeSymbols();
    evalOk(std::string("barcode bc {") + kThreeTypes + "}");
    // An assertion, since everything below reads the results of this one run and would only add
    // noise after a failure.
    ASSERT_EQ(evalOk("bc"), "1");
    EXPECT_EQ(evalOk("bc result_success"), "1");
    EXPECT_EQ(evalOk("bc result_number_of_barcodes_found"), "3");
    EXPECT_EQ(evalOk("bc result_max_time_exceeded"), "0");
    EXPECT_NE(evalOk("bc result_execution_time"), "0");
    // The data of each symbol is one element, a blank and all.
    EXPECT_EQ(evalOk("llength [bc result_data_read_from_barcode]"), "3");
    EXPECT_EQ(evalOk("lindex [bc result_data_read_from_barcode] 0"), "LEFT SIDE");
    EXPECT_EQ(evalOk("lrange [bc result_data_read_from_barcode] 1 2"), "RIGHT LOWER-1");
    // The type key gives only the family, so the symbol asked for as lin_128 is answered as lin.
    // Its exact symbology comes from the symbol type key.
    EXPECT_EQ(evalOk("bc result_barcode_type"), "dm pdf417 lin");
    EXPECT_EQ(evalOk("bc result_symbol_type"), "ECC200 PDF417 Code128");
    EXPECT_EQ(evalOk("bc result_barcode_read_status"), "READ_OK READ_OK READ_OK");
    // The counts are the lengths of the three texts, 9, 5 and 7. This key ends each answer with a
    // line break, while the word keys put blanks between theirs.
    EXPECT_EQ(evalOk("bc result_number_of_data_elements_read"), "9\n5\n7\n");
    EXPECT_EQ(evalOk("llength [bc result_2d_symbol_dimensions]"), "3");
    EXPECT_EQ(evalOk("lindex [bc result_2d_symbol_dimensions] 0"), "14 14");
    // Nothing measures print quality: -1 and "NA" for each symbol.
    EXPECT_EQ(evalOk("bc result_symbol_contrast"), "-1.00\n-1.00\n-1.00\n");
    EXPECT_EQ(evalOk("bc result_overall_grade"), "NA NA NA");
    // Every symbol's corners, around where it was painted.
    const struct {
        double x, y;
    } centres[] = {{150, 120}, {470, 120}, {140, 360}};
    EXPECT_EQ(evalOk("llength [bc result_coordinates_of_barcodes_found]"), "3");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Builds a nested Tcl command that picks the corner list of symbol i; it is pasted into
        // the larger expressions below.
        const std::string corners = "[lindex [bc result_coordinates_of_barcodes_found] " + std::to_string(i) + "]";
        EXPECT_EQ(evalOk("llength " + corners), "8");
        // The eight numbers are four corners as x and y pairs. Elements 0 and 4 are the x of two
        // opposite corners, so their mean is the middle of the symbol, whichever corner comes
        // first.
        const double x = std::stod(evalOk("expr {([lindex " + corners + " 0] + [lindex " + corners + " 4]) / 2}"));
        const double y = std::stod(evalOk("expr {([lindex " + corners + " 1] + [lindex " + corners + " 5]) / 2}"));
        EXPECT_NEAR(x, centres[i].x, 40.0);
        EXPECT_NEAR(y, centres[i].y, 40.0);
    }
    // Called from C++, the tool gives the text of the first symbol alone, without list quoting.
    EXPECT_STREQ(barcode("bc").GetBarcodeReadData(), "LEFT SIDE");
    // Unknown keys and a value for a result change nothing.
    EXPECT_EQ(evalOk("bc result_nothing"), "");
    EXPECT_EQ(evalOk("bc result_number_of_barcodes_found 9"), "3");
}

TEST_F(BarcodeShimTest, OneSymbolsDataIsItsTextAsRead)
{
    Canvas canvas(kSceneWidth, kSceneHeight);
    // The braces and blanks in the text would be altered by list quoting, so they show that a
    // single symbol is answered as plain text.
    zint_symbols::paint(canvas, zint_symbols::make("DATAMATRIX", "A {B} C"), 4, 4, 300, 240);
    show(canvas);
    // Without a symbology word every symbology is searched.
    for (const char* list : {"param_barcode_type dm param_timeout 0", "param_timeout 0"}) {
        SCOPED_TRACE(list);
        evalOk(std::string("barcode bc {") + list + "}");
        ASSERT_EQ(evalOk("bc"), "1");
        EXPECT_EQ(evalOk("bc result_success"), "1");
        EXPECT_EQ(evalOk("bc result_data_read_from_barcode"), "A {B} C");
        EXPECT_EQ(evalOk("bc result_barcode_type"), "dm");
        // Only the data loses its list form for a single symbol; the corners keep their braces.
        EXPECT_EQ(evalOk("bc result_coordinates_of_barcodes_found").front(), '{');
        eval("cleanup");
    }
}

TEST_F(BarcodeShimTest, RunTimeSymbologyIsCountedAndReadByTheTool)
{
    Canvas canvas(kSceneWidth, kSceneHeight);
    zint_symbols::paint(canvas, zint_symbols::make("PDF417", "ONLY PDF"), 2, 6, 300, 240);
    show(canvas);
    // The tool searches for DataMatrix only, while the scene holds only a PDF417, so the first run
    // finds nothing. That makes the later success the effect of the added symbology.
    evalOk("barcode bc {param_barcode_type dm param_timeout 0}");
    evalOk("bc");
    EXPECT_EQ(evalOk("bc result_number_of_barcodes_found"), "0");
    // The answer stays the first symbology; the new one is searched too.
    EXPECT_EQ(evalOk("bc param_barcode_type pdf417"), "2");
    EXPECT_EQ(barcode("bc").GetParams()->typeCount, 2);
    evalOk("bc");
    EXPECT_EQ(evalOk("bc result_number_of_barcodes_found"), "1");
    EXPECT_EQ(evalOk("bc result_data_read_from_barcode"), "ONLY PDF");
    // The family words of an instance call: any other word is a linear code.
    EXPECT_EQ(evalOk("bc param_barcode_type lin_128"), "2");
    // The same word in a creation list gives BARCODE_CODE128; an instance call knows only the
    // families and stores the general linear code.
    EXPECT_EQ(barcode("bc").GetParams()->types.back(), BARCODE_LINEAR);
    EXPECT_EQ(evalOk("bc param_barcode_type unknown"), "2");
    EXPECT_EQ(barcode("bc").GetParams()->types.back(), BARCODE_UNKNOWN);
    // One symbology from the creation and three from calls. The unknown word is counted as well,
    // although a creation list would leave it out.
    EXPECT_EQ(barcode("bc").GetParams()->typeCount, 4);
    EXPECT_EQ(evalOk("bc param_remote_teachable TRUE"), "1");
    EXPECT_EQ(evalOk("bc param_remote_teachable"), "1");
    // A word that is neither true nor 1 clears a flag that was set before, instead of leaving it.
    EXPECT_EQ(evalOk("bc param_remote_teachable maybe"), "0");
}

TEST_F(BarcodeShimTest, TestToolChecksTheDecodedTextAndRemoteTeachTakesIt)
{
    showThreeSymbols();
    evalOk(std::string("barcode bc {") + kThreeTypes + "}");
    // The element reads: enabled, kind 3 for text, expected text, empty mask, symbol index.
    // Indexes start at 1, so 2 is the PDF417 with RIGHT, while the same text at index 1 is
    // compared with LEFT SIDE and fails.
    evalOk("test right {param_input1 bc param_condition_list1 {result_data_read_from_barcode {1 3 RIGHT {} 2}}}");
    evalOk("test wrong {param_input1 bc param_condition_list1 {result_data_read_from_barcode {1 3 RIGHT {} 1}}}");
    // In the plain form the element is enabled, low, high, tolerance and index: exactly 3 symbols,
    // with no tolerance.
    evalOk("test count {param_input1 bc param_condition1 {result_number_of_barcodes_found {1 3 3 0 0}}}");
    evalOk("bc");
    EXPECT_EQ(evalOk("right"), "1");
    EXPECT_EQ(evalOk("wrong"), "0");
    EXPECT_EQ(evalOk("count"), "1");
    // In remote teach a teachable test tool stores the text read.
    evalOk("test taught {param_input1 bc param_remote_teachable 1 "
           "param_condition_list1 {result_data_read_from_barcode {1 3 OLD {} 3}}}");
    // The mode is switched before the barcode tool runs again, and the test tool runs after it, so
    // that it finds a fresh text to store. Index 3 picks LOWER-1, which replaces OLD.
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("bc");
    evalOk("taught");
    // The test tool answers a blank before the expected text.
    EXPECT_EQ(evalOk("lindex [taught param_condition_list1] 0 3"), " LOWER-1");
}

TEST_F(BarcodeShimTest, ARunWhileToolsMayNotRunOrWithoutItsRelocationFails)
{
    showThreeSymbols();
    evalOk(std::string("barcode bc {") + kThreeTypes + "}");
    ASSERT_EQ(evalOk("bc"), "1");
    running(false);
    EXPECT_EQ(evalOk("bc"), "0");
    EXPECT_EQ(evalOk("bc result_success"), "0");
    EXPECT_EQ(evalOk("bc result_data_read_from_barcode"), "");
    // With the results cleared there is no first symbol, so the pointer is null and a C++ caller
    // has to check it.
    EXPECT_EQ(barcode("bc").GetBarcodeReadData(), nullptr);
    // Tools are allowed to run again, so that the failure below is due to the missing relocation
    // alone.
    running(true);
    // A rotation tool that hands on no relocation fails a relative barcode tool.
    evalOk("avggray nowhere");
    // The three symbols are still in view and were read before, so finding none shows that the
    // tool gave up instead of searching at its taught place.
    evalOk(std::string("barcode rel {") + kThreeTypes + " param_rotation_type relative param_rotation_tool nowhere}");
    EXPECT_EQ(evalOk("rel"), "1");
    EXPECT_EQ(evalOk("rel result_success"), "0");
    EXPECT_EQ(evalOk("rel result_number_of_barcodes_found"), "0");
}

TEST_F(BarcodeShimTest, StatisticsWidenFromTheFirstRun)
{
    Canvas one(kSceneWidth, kSceneHeight);
    zint_symbols::paint(one, zint_symbols::make("DATAMATRIX", "ONE"), 4, 4, 200, 240);
    show(one);
    // Two symbols are asked for while only one is in view, which leaves room for the count to rise
    // in the second run.
    evalOk("barcode bc {param_barcode_type dm param_number_of_barcodes_to_find 2 param_timeout 0}");
    evalOk("bc");
    // A copy, so that the checks on the first run do not see the second one.
    const TY_BARCODE_TOOL_STATS first = *barcode("bc").GetStats();
    EXPECT_EQ(first.symbols_found_min, 1.0);
    EXPECT_EQ(first.symbols_found_max, 1.0);
    EXPECT_EQ(first.exec_time_min, first.exec_time_max);
    // The second scene is a copy of the first with one more symbol, so the count goes from 1 to 2.
    // The minimum must stay at 1 and the maximum move.
    Canvas two = one;
    zint_symbols::paint(two, zint_symbols::make("DATAMATRIX", "TWO"), 4, 4, 450, 240);
    show(two);
    evalOk("bc");
    EXPECT_EQ(barcode("bc").GetStats()->symbols_found_min, 1.0);
    EXPECT_EQ(barcode("bc").GetStats()->symbols_found_max, 2.0);
}

// Records of known grades and measures, as a verifier would leave them.
std::unique_ptr<BarcodeToolDataMatrixData> gradedMatrix(const std::string& data, float overall, float contrast)
{
    // Only the overall grade and the contrast are filled in. The remaining measures stay at their
    // unmeasured value, which the conditions test reads back as -1.00 and NA.
    auto symbol = std::make_unique<BarcodeToolDataMatrixData>();
    symbol->set_barcode_data(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // In a DataMatrix record the overall grade is element 16 of the block. The linear record in
    // the snapshot test has it at element 15, so the position cannot be carried from one record
    // type to another.
    symbol->qualityBlock()[16] = overall;
    symbol->qualityBlock()[0] = contrast;
    symbol->set_read_status(READ_OK);
    return symbol;
}

TestCondition condition(const char* name, int32_t kind, int32_t index)
{
    // The limits are left for the caller to set, since kinds differ in whether they hold numbers,
    // characters or texts.
    TestCondition c;
    c.name = name;
    c.enabled = 1;
    c.kind = kind;
    c.elementIndex = index;
    return c;
}

TEST_F(BarcodeShimTest, ConditionsChooseTheSymbolByIndexAndHoldTheirLimits)
{
    evalOk("barcode bc {}");
    BarcodeShim& bc = barcode("bc");
    // The tool never runs in this test. The records are put straight into its live results, so the
    // count and the success flag have to be set by hand to agree with them.
    BcrResults& results = *bc.GetResults();
    results.symbols.push_back(gradedMatrix("FIRST", 4.0f, 81.5f));
    results.symbols.push_back(gradedMatrix("SECOND", 2.0f, 40.0f));
    results.numberFound = 2;
    results.success = true;
    // Grades are held as numbers and answered as letters: 4 is A and 2 is C.
    EXPECT_EQ(evalOk("bc result_overall_grade"), "A C");
    EXPECT_EQ(evalOk("bc result_symbol_contrast"), "81.50\n40.00\n");
    EXPECT_EQ(evalOk("bc result_min_reflectance"), "-1.00\n-1.00\n");
    EXPECT_EQ(evalOk("bc result_min_reflectance_grade"), "NA NA");

    auto grade = [](int32_t index, char low, char high) {
        TestCondition c = condition("result_overall_grade", TEST_CONDITION_CHARACTER, index);
        c.first.character = low;
        c.second.character = high;
        return c;
    };
    auto measure = [](int32_t kind, int32_t index, float low, float high) {
        TestCondition c = condition("result_symbol_contrast", kind, index);
        c.first.value = low;
        c.second.value = high;
        return c;
    };
    // The second text is a mask with one digit for each character. In the masked case "100000"
    // compares only the first letter, so "SXXXXX" matches SECOND.
    auto text = [](const char* expected, const char* mask, int32_t index) {
        TestCondition c = condition("result_data_read_from_barcode", TEST_CONDITION_TEXT, index);
        c.first.text = expected;
        c.second.text = mask;
        return c;
    };
    auto elements = [](int32_t index, float low, float high) {
        TestCondition c = condition("result_number_of_data_elements_read", TEST_CONDITION_NUMERIC, index);
        c.first.value = low;
        c.second.value = high;
        // These tolerated limits never hold the 6 characters of SECOND. The case with limits 6 to
        // 6 passes in inspection too, so the tolerated pair cannot have been consulted.
        c.toleratedLow = 100;  // never used
        c.toleratedHigh = 200;
        return c;
    };
    struct Case {
        const char* label;
        TestCondition condition;
        bool pass;
    };
    // There is no third symbol, so this condition would fail if it were enabled; the cleared flag
    // is the only reason for it to pass.
    TestCondition disabled = grade(3, 'A', 'A');
    disabled.enabled = 0;
    // Indexes start at 1, so both 0 and 3 miss the two records and must fail. A condition whose
    // kind does not suit its key fails as well instead of being passed over.
    const Case cases[] = {
        {"grade C within A..C", grade(2, 'A', 'C'), true},
        {"grade A within A..C", grade(1, 'A', 'C'), true},
        {"grade C outside A..B", grade(2, 'A', 'B'), false},
        {"no third symbol", grade(3, 'A', 'F'), false},
        {"index 0 fails", grade(0, 'A', 'F'), false},
        {"a grade needs the character kind", condition("result_overall_grade", TEST_CONDITION_NUMERIC, 1), false},
        {"a disabled condition passes", disabled, true},
        {"contrast 40 in 30..50", measure(TEST_CONDITION_NUMERIC, 2, 30, 50), true},
        {"contrast 81.5 outside 30..50", measure(TEST_CONDITION_NUMERIC, 1, 30, 50), false},
        {"a measure needs the numeric list kind", measure(TEST_CONDITION_PLAIN, 2, 30, 50), false},
        {"the text of symbol 2", text("SECOND", nullptr, 2), true},
        {"another text", text("FIRST", nullptr, 2), false},
        {"masked to its first letter", text("SXXXXX", "100000", 2), true},
        {"a text needs the text kind", condition("result_data_read_from_barcode", TEST_CONDITION_NUMERIC, 1), false},
        {"six elements", elements(2, 6, 6), true},
        {"not the toleranced limits", elements(2, 100, 200), false},
    };
    // The same answers are expected in both modes, as these per-symbol conditions use one pair of
    // limits for teaching and inspecting.
    for (bool teach : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (teach ? " teaching" : ""));
            std::list<TestCondition> conditions{c.condition};
            // Set to the wrong answer beforehand, so that a call which does not write the result
            // is caught.
            bool pass = !c.pass;
            EXPECT_EQ(bc.EvaluateTest(&conditions, pass, teach), 0);
            EXPECT_EQ(pass, c.pass);
        }
    }
    // This condition follows the tool's flag for running out of time. The first call has to turn
    // pass from false to true, the second from true to false.
    std::list<TestCondition> timed{condition("result_max_time_exceeded", TEST_CONDITION_PLAIN, 0)};
    bool pass = false;
    bc.EvaluateTest(&timed, pass, false);
    EXPECT_TRUE(pass);
    results.max_time_exceeded = true;
    bc.EvaluateTest(&timed, pass, false);
    EXPECT_FALSE(pass);
    // Measured values: the count, and the indexed symbol's measure.
    std::list<TestCondition> measured{condition("result_number_of_barcodes_found", TEST_CONDITION_PLAIN, 0),
                                      measure(TEST_CONDITION_NUMERIC, 2, 0, 0)};
    // The contrast condition has index 2, so it must take 40 from the second record and not 81.5
    // from the first. Both of its ends are set to that value.
    bc.UpdateTest(&measured);
    EXPECT_EQ(measured.front().first.value, 2.0f);
    EXPECT_EQ(measured.back().first.value, 40.0f);
    EXPECT_EQ(measured.back().second.value, 40.0f);
}

TEST_F(BarcodeShimTest, SnapshotKeepsEverySymbolWhateverItsType)
{
    evalOk("barcode bc {param_barcode_type {dm lin_128} param_grades_enable 1}");
    BarcodeShim& bc = barcode("bc");
    BcrResults& results = *bc.GetResults();
    results.symbols.push_back(gradedMatrix("MATRIX", 3.0f, 70.0f));
    // A linear record that carries its symbology's own code.
    auto linear = std::make_unique<BarcodeToolLinearData>();
    const std::string data = "CODE 128";
    linear->set_barcode_data(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    // The record's type code names Code 128 while its class is the general linear one. Copying
    // that chose the class by exact type code alone could miss it.
    linear->set_barcode_type(BARCODE_CODE128);
    linear->qualityBlock()[15] = 1.0f;
    // The record now belongs to the results and the local pointer is empty, so its grade had to be
    // set before this line.
    results.symbols.push_back(std::move(linear));
    results.numberFound = 2;
    results.success = true;
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(bc.take_tool_snapshot(&snapshot), 0);
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // The live tool goes away before the copy is examined, so the symbols in the block must be its
    // own.
    eval("cleanup");
    const BcrResults* copy = block->results<BcrResults>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->numberFound, 2u);
    ASSERT_EQ(copy->symbols.size(), 2u);
    // The cast checks that each symbol was copied with its own class. A copy made as the base
    // class would lose the grade positions that differ between record types.
    EXPECT_NE(dynamic_cast<const BarcodeToolDataMatrixData*>(copy->symbols[0].get()), nullptr);
    EXPECT_EQ(copy->symbols[0]->Get_Quality_Overall_Grade(), 3.0f);
    const auto* copiedLinear = dynamic_cast<const BarcodeToolLinearData*>(copy->symbols[1].get());
    ASSERT_NE(copiedLinear, nullptr);
    EXPECT_EQ(copiedLinear->get_barcode_type(), BARCODE_CODE128);
    // The grade of 1 set at element 15 is answered as D, which shows that the quality block was
    // copied along with the data.
    EXPECT_EQ(copiedLinear->Get_Quality_Overall_Grade_Letter(), 'D');
    const auto* params = block->parameters<TY_BARCODE_TOOL_PARAMS>();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->types, (std::vector<TY_BARCODE_TYPE>{BARCODE_DATAMATRIX, BARCODE_CODE128}));
    EXPECT_NE(block->statistics<TY_BARCODE_TOOL_STATS>(), nullptr);
}

// An image tool needs the camera's field of view: without a camera none of
// them is made, rather than one that runs half set up.
TEST_F(BarcodeShimTest, NoImageToolIsCreatedWithoutACamera)
{
    // These statics are shared with the tests that follow, so they are saved and restored. The
    // status is saved too, because the failed attempts to set up a camera may change it.
    CamHal* camera = CamHal::mInstance_;
    const LMSX_IMAGER_TYPE imager = CamHal::m_PreInitImagerType;
    const int status = CamHal::m_halInitStatus;
    CamHal::mInstance_ = nullptr;
    CamHal::m_PreInitImagerType = LMSX_INVALID_IMAGER;
    {
        // Lives only as long as the failing creations, so messages printed after the camera is
        // restored are not swallowed.
        ConsoleCapture console;
        for (const char* word : {"barcode", "pattern", "geo"}) {
            SCOPED_TRACE(word);
            created(word, "tool", "", "tcl_barcode", "could not be created");
        }
    }
    CamHal::mInstance_ = camera;
    CamHal::m_PreInitImagerType = imager;
    CamHal::m_halInitStatus = status;
    // The name is used again on purpose: the refused creations must not have left anything under
    // it, and the restored camera must work.
    EXPECT_EQ(evalOk("barcode tool {}"), "tool");
}

TEST(BarcodeShimTexts, CornersAndDimensionsFitTheCallersBuffer)
{
    char buffer[64];
    // Eight numbers of four characters, seven blanks and two braces make 41 characters, so the
    // text and its end mark fit in 64 bytes.
    EXPECT_EQ(BarcodeShim::Point2String(TY_BARCODE_COORDINATES{{1, 2, 3, 4, 5, 6, 7, 8.5f}}, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "{1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.50}");
    EXPECT_EQ(BarcodeShim::Dimensions2String(TY_BARCODE_2D_DIMENSION{16, 48}, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "{16 48}");
    // The text "{16 48}" would fit in 10 bytes, so the null buffer is the only reason for the
    // refusal.
    EXPECT_EQ(BarcodeShim::Dimensions2String(TY_BARCODE_2D_DIMENSION{16, 48}, nullptr, 10), 0);
    // Here the buffer is real but is said to have 10 bytes, too few for eight numbers, and the
    // call must answer 0.
    EXPECT_EQ(BarcodeShim::Point2String(TY_BARCODE_COORDINATES{}, buffer, 10), 0);
}

}  // namespace
}  // namespace lmsx::test::tool_scene
