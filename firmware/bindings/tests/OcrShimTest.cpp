// The OCR binding through scripts on a BMP scene: a font trained from
// characters rendered by ImageMagick and stored in the current inspection,
// a line rendered the same way into the scene. Creation with good and bad
// parameter lists, the record it fills, reads and verification, the
// conditions, remote teach, the fieldbus expected string and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bindings/IterationPreamble.h"
#include "bindings/OcrShim.h"
#include "bindings/tests/ResultToolsFixture.h"
#include "script/EIPStrings.h"
#include "storage/InspContainer.h"
#include "tools/inspection/ToolImagePool.h"
#include "tools/ocr/OcrFontBlock.h"
#include "tools/ocr/tests/OcrTestSupport.h"

namespace lmsx::ocr_shim_test {

using test::result_tools::ResultToolShimTest;
using test::tool_shim::Scene;

// Training cells and the scene's line share this size, so the glyphs to be read match the trained
// ones.
constexpr int kPointSize = 32;
// I, O, Q and W are not trained. Text that a test expects to be read has to keep to these
// characters.
constexpr const char* kCharset = "0123456789ABCDEFGHJKLMNPRSTUVXYZ";
// Several tests depend on this text: its length of 8, the eight-digit masks, and the expected
// strings that differ from it in a few characters.
constexpr const char* kLine = "AB12CD34";
// The region in kReady repeats this rectangle by hand with inclusive corners: 100 + 240 - 1 = 339
// and 200 + 64 - 1 = 263. Change both together.
constexpr int32_t kLineLeft = 100;
constexpr int32_t kLineTop = 200;
constexpr int32_t kLineWidth = 240;
constexpr int32_t kLineHeight = 64;
// Font, region and ink bounds: what every working tool is given.
constexpr const char* kReady =
    "param_font_library_filename font.bfl param_region {rectangle 100 200 339 263 0 0 0} "
    "param_thresholding thresholding_fixed param_low_threshold_value 0 param_high_threshold_value 128";

// The extra pairs follow those of kReady, and a repeated key takes the later value. This is how a
// test swaps the font name or the thresholding without writing out the whole list.
std::string ready(const std::string& more)
{
    std::string list = kReady;
    list += ' ';
    list += more;
    return list;
}

class OcrShimTest : public ResultToolShimTest {
protected:
    OcrShimTest() : ResultToolShimTest("ocr", "o") {}

    // Rendering and training run once for the suite, and the tests share the results through
    // static members. A failure leaves fontBlock_ empty and its reason in fontProblem_, and SetUp
    // then reports it for each test.
    static void SetUpTestSuite()
    {
        if (!ocrtest::canRender()) {
            return;
        }
        VessaOcr trainer;
        // The cell width of 48 given here must equal the one given to trainCells, which cuts the
        // picture into one cell per character of kCharset.
        const ocrtest::GreyImage cells = ocrtest::renderCells(kCharset, 48, 64, kPointSize, ocrtest::kFont);
        if (ocrtest::trainCells(trainer, cells, kCharset, 48)) {
            fontBlock_ = OcrFontBlock::make(trainer);
        }
        fontProblem_ = cells.problem;
        line_ = ocrtest::render(kLine, kLineWidth, kLineHeight, kPointSize);
    }

    void SetUp() override
    {
        // The skip comes before the base class is set up. GoogleTest still calls TearDown after a
        // skipped SetUp, so TearDown repeats this condition and leaves the untouched base alone.
        if (!ocrtest::canRender()) {
            GTEST_SKIP() << "ImageMagick or DejaVu Sans Mono missing";
        }
        ResultToolShimTest::SetUp();
        ASSERT_FALSE(fontBlock_.empty()) << fontProblem_;
        ASSERT_EQ(line_.width, kLineWidth) << line_.problem;
        // Makes the OCR binding's factory available under its tool type, which the fixture needs
        // before a script can create one.
        put(TT_OCR, makeToolShim<OcrShim>);
        // Creates the shared image pool at the scene's size. TearDown deletes it, so each test
        // starts with a new one.
        ToolImagePool::getInstance(test::tool_shim::kSceneWidth, test::tool_shim::kSceneHeight, false);
        // The font goes into the file of the inspection the manager names.
        int inspection = 0;
        manager->get_current_inspection(inspection);
        // This tool is never run. It only turns the inspection number into the file name, so that
        // the font is written where the binding will look for it.
        test::tool_script::StandInTool names("names", TT_OCR);
        const std::string file = names.GetInspectionFileName(inspection);
        // The directory must exist on the host before the container can be written; volumeResolve
        // maps the device path to it.
        std::filesystem::create_directories(volumeResolve("/Tffs0/InspRoot").value());
        // Replace starts the file afresh, so a font stored by an earlier test cannot be picked up.
        InspectionContainer writer(file.c_str(), InspectionContainer::Replace);
        ASSERT_TRUE(writer.WriteDataBlock("font.bfl", fontBlock_.data(), static_cast<int32_t>(fontBlock_.size()), true));
        // Closing is asserted as well, so a font that was not fully stored shows here and not
        // later as a puzzling failed read.
        ASSERT_TRUE(writer.closeContainer());
        showLine();
    }

    void TearDown() override
    {
        if (!ocrtest::canRender()) {
            return;
        }
        ResultToolShimTest::TearDown();
        // Counted after the base teardown and before the pool goes: by then each block lent to a
        // tool must have come back.
        EXPECT_EQ(ToolImagePool::lentBlocks(), 0);
        ToolImagePool::deletePool();
    }

    // Also called by the test that replaces the camera, since the new camera has to be given the
    // scene again.
    void showLine()
    {
        show(Scene(255).paste(kLineLeft, kLineTop, kLineWidth, kLineHeight, line_.pixels.data()));
    }

    OcrShim& ocr(const char* name = "o") { return shimOf<OcrShim>(name, TT_OCR); }
    // Takes the text from the result record, because the script key result_ocr_string answers an
    // empty string. The copy stays valid after later runs.
    std::string read(const char* name = "o") { return ocr(name).GetResultsPtr()->ocrString; }

    static std::vector<unsigned char> fontBlock_;
    static std::string fontProblem_;
    static ocrtest::GreyImage line_;
};

std::vector<unsigned char> OcrShimTest::fontBlock_;
std::string OcrShimTest::fontProblem_;
ocrtest::GreyImage OcrShimTest::line_;

// Every list of key-value pairs is taken: a value out of its range or a
// word of no table is reported on the console and keeps the field or takes
// the key's fallback, and so is a tool that is not ready to run.
TEST_F(OcrShimTest, CreationTakesEveryListAndReportsWhatItCannotUse)
{
    // 254 characters is the longest expected string taken. The table further down adds one more A
    // and gets the report for 255.
    const std::string longest(254, 'A');
    // Only the last list is refused, because a key without a value is no list of pairs. The limits
    // 4 and 50 blocks, 60000 and 9999 are taken here; the next table steps just past them with 3,
    // 51, 60001 and 10000.
    checkCreationsWithInputs({
        {kReady, true, ""},
        {ready("param_num_blocks 4 param_timeout 60000 param_read_acceptance 100 param_training_acceptance 0"), true,
         ""},
        {ready("param_num_blocks 50 param_min_box_width 9999 param_deslant_angle -7"), true, ""},
        {ready("param_ocv_string {USERCONST userconst " + longest + "}"), true, ""},
        {ready("param_rotation_tool nowhere"), true, ""},
        {"param_num_blocks", false, "bad parameter list"},
    });
    EXPECT_EQ(evalOk("array exists tcl_ocr"), "0");
    const struct {
        std::string list;
        const char* line;
    } reported[] = {
        {ready("param_num_blocks 3"), "Invalid Number of Blocks: 3"},
        {ready("param_num_blocks 51"), "Invalid Number of Blocks: 51"},
        {ready("param_timeout 60001"), "Invalid timeout: 60001"},
        {ready("param_maximum_vertical_gap -1"), "Invalid MaximumVerticalGap: -1"},
        {ready("param_max_box_height 10000"), "Invalid Max Height: 10000"},
        {ready("param_read_acceptance_level read_acceptance_lax"),
         "Invalid read acceptance value, read_acceptance_lax"},
        {ready("param_print_contrast dark"), "Invalid print contrast value, dark"},
        {ready("param_flip_mode flip_mode_Both"), "Invalid flip mode value, flip_mode_Both"},
        {ready("param_undersized_characters keep"), "Invalid Undersized Characters: keep"},
        {ready("param_oversized_characters extend"), "Invalid Oversized Characters: extend"},
        {ready("param_rotation_type Relative"), "Invalid rotation value Relative"},
        {ready("param_ocv_string {USERCONST other ABC}"), "Invalid result name in shim found (other)"},
        {ready("param_ocv_string {EIPCONST string_region_7 ABC}"),
         "Invalid result name in shim found (string_region_7)"},
        {ready("param_ocv_string {USERCONST userconst " + longest + "A}"), "OCV String too long (255)"},
        {ready("param_ocv_string {USERCONST userconst \"x}"), "ocr tool invalid inputs list"},
        {ready("param_font_library_filename {}"), "Invalid font library filename"},
        // The tool cannot run without its font in the inspection.
        {ready("param_font_library_filename other.bfl"), "not ready"},
    };
    for (const auto& r : reported) {
        SCOPED_TRACE(r.list);
        // Creation must succeed and print the given line. The match is on part of the text, so
        // whatever else the console holds does not matter.
        const std::string console = consoleOf("ocr t1 {" + r.list + "}");
        EXPECT_NE(console.find(r.line), std::string::npos) << console;
        // A value that has its own report must not also raise this general message.
        EXPECT_EQ(console.find("parameter list not fully applied"), std::string::npos) << console;
        // Cleanup removes the input tools along with t1, so they are made again before the next
        // list.
        eval("cleanup");
        recreateInputs();
    }
    // What the fallbacks and conversions leave in the record.
    create(ready("param_num_blocks 3 param_print_contrast dark param_thresholding thresholding_none "
                 "param_flip_mode flip_mode_Both param_read_acceptance_level read_acceptance_lax "
                 "param_deslant_angle 1.5 param_timeout 60001"));
    // A tool with none of the bad values serves as the yardstick: a rejected block count or
    // timeout must leave the same default as here, whatever that default is.
    create(kReady, "plain");
    const OcrParams& p = *ocr().GetParamsPtr();
    EXPECT_EQ(p.numBlocks, ocr("plain").GetParamsPtr()->numBlocks);
    EXPECT_EQ(p.timeLimit, ocr("plain").GetParamsPtr()->timeLimit);
    // The unknown words fall back to fixed values: contrast to 1, flip mode to 0 and acceptance
    // level to 68. The thresholding of 0 is no fallback but the valid word thresholding_none,
    // which overrides the fixed one of kReady.
    EXPECT_EQ(p.printContrast, 1);
    EXPECT_EQ(p.thresholding, 0);
    EXPECT_EQ(p.flipMode, 0);
    EXPECT_EQ(p.readAcceptanceLevel, 68);
    // The fraction is cut off, so 1.5 becomes 1.
    EXPECT_EQ(p.deslantAngle, 1);
}

TEST_F(OcrShimTest, TheParameterRecordHoldsWhatTheListSays)
{
    create(ready("param_maximum_vertical_gap 3 param_maximum_horizontal_gap 4 param_intercharacter_spacing 5 "
                 "param_low_contrast_thresholding TRUE param_read_acceptance 55 param_training_acceptance 66 "
                 "param_minimum_edge_thickness 2 param_num_blocks 20 param_print_contrast print_contrast_bright_on_dark "
                 "param_timeout 500 param_deslant_angle -3 param_flip_mode flip_mode_vertical "
                 "param_read_acceptance_level read_acceptance_strict param_min_box_width 2 param_max_box_width 40 "
                 "param_min_box_height 10 param_max_box_height 70 param_undersized_characters discard "
                 "param_oversized_characters split param_adaptive_max_box_width 1 "
                 "param_ocv_string {USERCONST userconst AB\\\\17512}"));
    const OcrParams& p = *ocr().GetParamsPtr();
    EXPECT_STREQ(p.fontLibraryFilename, "font.bfl");
    // Some fields do not store the word's plain sense. Low contrast TRUE gives thresholdMethod 0,
    // split gives discardOversized 0, and the adaptive flag turns the maximum width of 40 into
    // -40, so the sign carries the flag and the size stays readable.
    const struct {
        const char* what;
        int32_t value;
        int32_t expected;
    } fields[] = {
        {"vertical gap", p.maximumVerticalGap, 3},     {"horizontal gap", p.maximumHorizontalGap, 4},
        {"spacing", p.intercharacterSpacing, 5},        {"low contrast", p.thresholdMethod, 0},
        {"read acceptance", p.readAcceptance, 55},      {"training acceptance", p.trainingAcceptance, 66},
        {"edge thickness", p.minimumEdgeThickness, 2},  {"blocks", p.numBlocks, 20},
        {"print contrast", p.printContrast, 0},         {"thresholding", p.thresholding, OCR_THRESHOLDING_FIXED},
        {"timeout", p.timeLimit, 500},                  {"deslant", p.deslantAngle, -3},
        {"flip", p.flipMode, OCR_FLIP_VERTICAL},        {"acceptance level", p.readAcceptanceLevel, 74},
        {"min width", p.minBoxWidth, 2},                {"adaptive max width", p.maxBoxWidth, -40},
        {"min height", p.minBoxHeight, 10},             {"max height", p.maxBoxHeight, 70},
        {"undersized", p.discardUndersized, 1},         {"oversized", p.discardOversized, 0},
        {"ocv", p.ocvEnabled, 1},                       {"ocv region", p.ocvRegion, 0},
    };
    for (const auto& f : fields) {
        EXPECT_EQ(f.value, f.expected) << f.what;
    }
    // The expected string's escapes are undone.
    EXPECT_STREQ(p.ocvString, "AB}12");

    create(ready("param_low_contrast_thresholding off"), "other");
    // The opposite of the TRUE case above: a word for off stores 1.
    EXPECT_EQ(ocr("other").GetParamsPtr()->thresholdMethod, 1);
}

TEST_F(OcrShimTest, RunsReadTheLineAndVerifyTheExpectedString)
{
    create(kReady);
    // Captured so that a wrong reading is reported together with what the tool printed.
    ConsoleCapture console;
    EXPECT_EQ(evalOk("o"), "1");
    EXPECT_EQ(read(), kLine) << console.text();
    EXPECT_EQ(ocr().Succeeded(), 1);
    // The script key gives no text even after a good read, which is why the tests use read().
    EXPECT_EQ(evalOk("o result_ocr_string"), "");

    create(ready(std::string("param_ocv_string {USERCONST userconst ") + kLine + "}"), "same");
    evalOk("same");
    EXPECT_EQ(ocr("same").GetResultsPtr()->ocvSuccess, 1);
    // Only the last character differs, 5 instead of 4, and that must be enough to fail the
    // verification.
    create(ready("param_ocv_string {USERCONST userconst AB12CD35}"), "differ");
    evalOk("differ");
    EXPECT_EQ(ocr("differ").GetResultsPtr()->ocvSuccess, 0);

    // While tools may not run, the call answers 0 and also clears the earlier text and success, so
    // no old reading can pass for a new one.
    running(false);
    EXPECT_EQ(evalOk("o"), "0");
    EXPECT_EQ(ocr().Succeeded(), 0);
    EXPECT_EQ(read(), "");
}

TEST_F(OcrShimTest, ConditionsOnLengthTextAndVerificationAndRemoteTeach)
{
    create(kReady);
    create(ready("param_ocv_string {USERCONST userconst AB12CD35}"), "differ");
    // Both tools run before any condition is judged, since the verdicts rest on their latest
    // results.
    evalOk("o; differ");
    checkVerdicts("o", {
                           {"result_string_length {1 8 8 0 0}", "1"},
                           {"result_string_length {1 9 20 0 0}", "0"},
                       });
    // The mask has one digit per character, and a 0 leaves that position out. The line reads
    // AB12CD34, so AB12XX34 matches under 11110011, which skips the fifth and sixth characters,
    // and fails under 11111111. Without a mask the whole text must match.
    const struct {
        const char* list;
        const char* output;
    } textCases[] = {
        {"result_ocr_string {1 3 AB12CD34 {} 1}", "1"},
        {"result_ocr_string {1 3 AB12XX34 11110011 1}", "1"},
        {"result_ocr_string {1 3 AB12XX34 11111111 1}", "0"},
        // Element 1 only, and only a text condition.
        {"result_ocr_string {1 3 AB12CD34 {} 2}", "0"},
        {"result_ocr_string {1 2 A B 1}", "0"},
    };
    int n = 0;
    for (const auto& c : textCases) {
        // Each case gets its own test tool, because the earlier ones still exist under their
        // names.
        const std::string name = "text" + std::to_string(++n);
        evalOk("test " + name + " {param_input1 o param_condition_list1 {" + c.list + "}}; " + name);
        EXPECT_EQ(evalOk(name + " result_logical_output"), c.output) << c.list;
    }
    // The expected string of "differ" ends in 5, so its verification result is 0 and lies outside
    // the limits 1 to 1.
    evalOk("test verified {param_input1 differ param_condition_list1 {result_ocv_success {1 1 1 1 0 0}}}; verified");
    EXPECT_EQ(evalOk("verified result_logical_output"), "0");

    EXPECT_EQ(taughtLimit("o", "result_string_length"), 8.0);
    // The condition starts with a text that cannot match. Teaching must replace it with the line
    // just read.
    evalOk("test readBack {param_input1 o param_remote_teachable true "
           "param_condition_list1 {result_ocr_string {1 3 XXXX {} 1}}}; readBack");
    // The test tool answers a blank before the expected text.
    EXPECT_EQ(evalOk("lindex [readBack param_condition_list1] 0 3"), std::string(" ") + kLine);
    // The runs in remote-teach mode still read.
    EXPECT_EQ(read(), kLine);
}

// Another tool's sampling grid loaded over this one's in the FPGA: in
// remote-teach mode the run loads its grid again.
TEST_F(OcrShimTest, RemoteTeachReloadsTheSamplingGridIntoTheFpga)
{
    // The camera anew, with the engine's assists.
    delete hal;
    // Set before bringUp, so that the new camera starts with the assists in place.
    test::device().setHardwareAssists(true);
    // The old camera is gone, so the new one must take its place as the shared instance before the
    // scene is shown and any tool is created.
    CamHal::mInstance_ = bringUp(SONY_CCD_640_480_IMAGER);
    showLine();
    create(kReady);
    auto* tool = static_cast<OcrTool*>(ocr().GetToolPtr());
    // Without the hardware sampler a run would not depend on the loaded grid, and the checks below
    // would prove nothing.
    ASSERT_TRUE(tool->UsesHwAssist()) << "the engine's line sampler is needed";
    evalOk("o");
    ASSERT_EQ(read(), kLine);
    // The other region is also 240 by 64 pixels, but it covers rows 20 to 83, above the line that
    // starts at row 200. When its grid replaces the first, "o" samples empty ground and cannot
    // read the line.
    hal->resetTemplate();
    create("param_font_library_filename font.bfl param_region {rectangle 300 20 539 83 0 0 0}", "other");
    evalOk("o");
    EXPECT_NE(read(), kLine) << "the other tool's grid";
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("o");
    EXPECT_EQ(read(), kLine);
    // Back in inspect mode the run does not have to load anything: the grid that the remote-teach
    // run put back is still there.
    mode(INSPECT_MODE_INSPECT);
    evalOk("o");
    EXPECT_EQ(read(), kLine);
}

TEST_F(OcrShimTest, AFieldbusExpectedStringRegistersTheToolAndTheSnapshotOutlivesIt)
{
    // The preamble is one shared object, so it is emptied first. Otherwise tools registered
    // earlier would spoil the count of one below.
    IterationPreamble* preamble = IterationPreamble::getInstance();
    preamble->Reset();
    create(ready("param_ocv_string {EIPCONST string_region_3 AB12CD34}"));
    // A fieldbus region gives a non-zero number here, while the constant string in the record test
    // left 0.
    EXPECT_EQ(ocr().GetParamsPtr()->ocvRegion, 9);
    ASSERT_EQ(preamble->tools().size(), 1u);
    // The preamble keeps the tool's own pointer. The tool therefore has to be taken off the list
    // when it is destroyed, which the check after cleanup confirms; a leftover entry would point
    // to freed memory.
    EXPECT_EQ(preamble->tools()[0], ocr().GetToolPtr());
    evalOk("o");
    // The text in the list serves as the expected string here, so the verification already passes
    // on this run.
    EXPECT_EQ(ocr().GetResultsPtr()->ocvSuccess, 1);

    // The snapshot is taken before cleanup destroys the tool, so the parameters, results and
    // statistics read afterwards must be the block's own copies.
    std::unique_ptr<ToolDataBlock> block = snapshotOf("o");
    eval("cleanup");
    EXPECT_TRUE(preamble->tools().empty());
    const auto* results = block->results<OcrResults>();
    ASSERT_NE(results, nullptr);
    EXPECT_STREQ(results->ocrString, kLine);
    // The left edge of the region in kReady, which shows that the region was copied along with the
    // text.
    EXPECT_EQ(results->roi.getUpperLeftCorner().x, 100.0f);
    ASSERT_NE(block->parameters<OcrParams>(), nullptr);
    EXPECT_EQ(block->parameters<OcrParams>()->ocvRegion, 9);
    EXPECT_NE(block->statistics<OcrStatistics>(), nullptr);
}

}  // namespace lmsx::ocr_shim_test
