// The bead binding through scripts on BMP scenes: creation, the read-only
// keys and the region-length lists, the annotation switch, the path loaded
// into the FPGA again in remote-teach mode, following a locate tool,
// conditions, and the snapshot's share of the annotation.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <memory>
#include <regex>
#include <string>

#include "bindings/BeadShim.h"
#include "bindings/tests/BindingSceneFixture.h"
#include "inspection/InspectionData.h"
#include "tools/inspection/ToolImagePool.h"
#include "vxworks/console.h"

namespace lmsx::bead_shim_test {

using test::binding_scene::BindingSceneTest;
using test::tool_shim::makeCondition;
using test::tool_shim::Scene;

// Draws synthetic camera images with a dark bead of known geometry, creates bead tools from Tcl
// argument strings, runs them and compares what the scripts answer with the drawn sizes. The
// fixture shows the standard bead before a test body starts, so a test creates its tool, evaluates
// the tool's name to run it, and then queries result keys. Results belong to the last run, so a
// changed image, mode or keep switch shows up after the tool is run again. Where the script
// answers are not enough, tests look at the parameters and results behind the binding through
// bead().
constexpr int kRow = 240;

// A dark bead 10 pixels wide along row 240 (moved down by `down`) from
// column 60 to 540, with a gap at 250-270 and a widening to 24 pixels at
// 380-420, on a light ground.
Scene beadScene(int down = 0, bool widening = true)
{
    // Ground 220 and bead 40 lie on either side of the absolute threshold 128 in kBead, so the
    // split between bead and ground does not depend on small grey differences.
    Scene scene(220);
    const int row = kRow + down;
    for (int x = 60; x <= 540; ++x) {
        // The skipped columns stay at ground level: 21 columns of width 0, which is below the
        // minimum width 6 and so forms the narrow region.
        if (x >= 250 && x <= 270) {
            continue;
        }
        // The rectangle runs from row - half to row + half - 1, both ends included. Half 5 gives
        // rows 235 to 244, 10 pixels; half 12 gives rows 228 to 251, 24 pixels.
        const int half = widening && x >= 380 && x <= 420 ? 12 : 5;
        scene.rect(x, row - half, x, row + half - 1, 40);
    }
    return scene;
}

// Fits the drawn bead: width 10 lies inside the limits 6 to 16, the gap falls below them and the
// widening to 24 above them. The path from column 100 to 500 stays inside the bead's 60 to 540, so
// the bead's ends do not add narrow regions. Changing a limit or an end point changes the region
// counts expected in most tests below.
constexpr const char* kBead =
    "param_roi_clicks {{100 240} {500 240}} param_roi_span 60 param_sample_rate 1 "
    "param_min_width_allowed 6 param_max_width_allowed 16 param_bead_color dark_on_light "
    "param_threshold_type absolute param_absolute_threshold 128 param_runtime_init false";

// Fixture for scripts that create a bead binding, named "b" unless a test gives another name. It
// adds typed access to the tool behind a binding and one call for the four manager switches that
// decide about annotations.
class BeadShimTest : public BindingSceneTest {
protected:
    BeadShimTest() : BindingSceneTest("bead", "b") {}
    void SetUp() override
    {
        // The base set-up comes first, then the standard scene replaces whatever image the base
        // left, so a test that needs another bead calls show again.
        BindingSceneTest::SetUp();
        show(beadScene());
    }
    // Finds the binding by its script name and tool type, which lets a test compare the tool's own
    // structures with the answers given to Tcl.
    BeadShim& bead(const char* name = "b") { return shimOf<BeadShim>(name, TT_BEAD); }

    // Sets all four switches in one call, so no value from an earlier case remains. The tool takes
    // them into account on its next run, not at the moment of this call.
    void keepAnnotations(bool captureImages, bool captureData, bool logImages, bool logData)
    {
        manager->set_capture_image_enable(captureImages);
        manager->set_capture_ext_data_enable(captureData);
        manager->set_insp_log_image_enable(logImages);
        manager->set_insp_log_ext_data_enable(logData);
    }
};

TEST_F(BeadShimTest, CreationConvertsValuesAndRefusesPathsTheToolCannotUse)
{
    // Holds the console output of the creations below; its text is not examined here.
    ConsoleCapture quiet;
    // Each row gives the creation arguments, whether creation must succeed, and a part of the
    // expected error text, which is empty for the successful rows.
    checkCreations({
        {"param_roi_clicks {{100 240} {300 240}} param_roi_span 30 param_sample_rate 1 param_max_width_allowed 16 "
         "param_bead_color dark_on_light param_threshold_type absolute param_absolute_threshold 128",
         true, ""},
        {"param_roi_clicks {{100 240} {300 240} {300 400}} param_roi_span 20 param_sample_rate 2 "
         "param_max_width_allowed 10 param_masks {{rectangle 280 230 320 250 0 0 0} {circle 300 300 10 10 0 0 0}} "
         "param_bead_color light_on_dark param_threshold_type adaptive param_adaptive_low 10 param_adaptive_high 200 "
         "param_reject_level 250 param_ignore_edge_objects TRUE param_runtime_init 1",
         true, ""},
        {"param_roi_clicks {{100 240} {300 240}} param_roi_span 30 param_sample_rate 1 param_rotation_type relative "
         "param_rotation_tool nowhere",
         true, ""},
        // Values read as the readers read them: a missing or non-numeric
        // number is 0, levels keep their low 8 bits, a word of no table is
        // reported and gives the first word's value, a mask of no shape is
        // skipped, a rotation type of no table is left out.
        {"param_roi_clicks {{100 240} {300 240 7}} param_roi_span 30.5x param_sample_rate 1", true, ""},
        // A point of one number is at y 0: the strip leaves the view.
        {"param_roi_clicks {{100 240} {500}} param_roi_span 30 param_sample_rate 1", false, "could not be initialised"},
        {"param_roi_clicks {{100 240} {300 240}} param_roi_span 30 param_sample_rate 1 param_bead_color Dark_On_Light "
         "param_threshold_type otsu param_absolute_threshold 256 param_reject_level -1 param_runtime_init no "
         "param_ignore_edge_objects off param_rotation_type sideways "
         "param_masks {{rectangle 1 2 3 4 0 0 0} {triangle 1 2 3 4 0 0 0}}",
         true, ""},
        // The tool refuses a path of one point and crossed width limits.
        {"param_roi_clicks {{100 240}} param_roi_span 30 param_sample_rate 1", false, "could not be initialised"},
        {"param_roi_clicks {{100 240} {300 240}} param_roi_span 30 param_sample_rate 1 param_min_width_allowed 20 "
         "param_max_width_allowed 10",
         false, "could not be initialised"},
    });
    // Creation must not leave a Tcl array named tcl_bead behind in the interpreter.
    EXPECT_EQ(evalOk("array exists tcl_bead"), "0");
}

// The path's buffers come from the tool image pool, which no other tool
// may have made yet when a script starts on a fresh sensor.
TEST_F(BeadShimTest, ABeadIsMadeBeforeAnyOtherToolMadeTheImagePool)
{
    // The deletion has to succeed, otherwise the pool from earlier work would still serve the bead
    // and the test would prove nothing. The run afterwards shows that the path made with the new
    // pool is usable.
    ASSERT_TRUE(ToolImagePool::deletePool());
    create(kBead);
    evalOk("b");
    EXPECT_EQ(evalOk("b result_success"), "1");
}

TEST_F(BeadShimTest, MissingChoiceKeysAreReportedAndTakeTheirDefaults)
{
    // Leaves out the colour, threshold type, runtime init and edge object keys. The first two must
    // be named on the console; for the other two just the default value is checked.
    ConsoleCapture console;
    create("param_roi_clicks {{100 240} {500 240}} param_roi_span 60 param_sample_rate 1 param_max_width_allowed 16");
    EXPECT_EQ(bead().GetParams()->beadColor, BEAD_DARK_ON_LIGHT);
    EXPECT_EQ(bead().GetParams()->thresholdType, BEAD_THRESHOLD_ABSOLUTE);
    EXPECT_EQ(bead().GetParams()->runtimeInit, 1);
    EXPECT_EQ(bead().GetParams()->ignoreEdgeObjects, 0);
    EXPECT_NE(console.text().find("ERROR: param_bead_color missing from TCL, defaulting to dark_on_light\n"),
              std::string::npos)
        << console.text();
    EXPECT_NE(console.text().find("ERROR: param_threshold_type missing from TCL defaulting to absolute\n"),
              std::string::npos)
        << console.text();
}

TEST_F(BeadShimTest, RunSplitsTheBeadAndAnswersEveryKey)
{
    create(kBead);
    EXPECT_EQ(evalOk("b"), "1");
    EXPECT_EQ(evalOk("b result_success"), "1");
    EXPECT_EQ(evalOk("b result_status"), "0");
    EXPECT_EQ(evalOk("b result_threshold_used"), "128");
    EXPECT_EQ(evalOk("b result_number_of_narrow_regions"), "1");
    EXPECT_EQ(evalOk("b result_number_of_wide_regions"), "1");
    // The gap and the widening cut the path into three stretches of normal width, about columns
    // 100 to 249, 271 to 379 and 421 to 500. The check asks for at least two and leaves room for
    // extra splits at the transitions.
    EXPECT_GE(std::stoi(evalOk("b result_number_of_good_regions")), 2);
    EXPECT_NEAR(number("b result_maximum_width_found"), 24.0, 2.0);
    // The gap takes part in the width statistics with width 0, so the minimum is about 0 and not
    // the 10 pixels of the normal bead.
    EXPECT_NEAR(number("b result_minimum_width_found"), 0.0, 0.5);
    EXPECT_GT(number("b result_average_width_found"), 5.0);
    // The widening covers columns 380 to 420, which is 41 columns; the tolerance of 8 allows for
    // the samples at its two steps.
    EXPECT_NEAR(number("b result_total_length_of_wide_regions"), 41.0, 8.0);
    // With a single wide and a single narrow region, the shortest and the longest are the same
    // one, at index 0.
    EXPECT_EQ(evalOk("b result_index_of_shortest_wide_region"), "0");
    EXPECT_EQ(evalOk("b result_index_of_longest_narrow_region"), "0");
    EXPECT_EQ(evalOk("string is double -strict [b result_execution_time]"), "1");
    EXPECT_EQ(evalOk("string is double -strict [b result_total_length_of_good_regions]"), "1");
    EXPECT_EQ(evalOk("string is integer -strict [b result_index_of_longest_good_region]"), "1");
    EXPECT_EQ(evalOk("string is integer -strict [b result_index_of_shortest_narrow_region]"), "1");
    // Real parameters come back with a decimal point even for whole values, while thresholds and
    // levels come back as plain integers.
    EXPECT_EQ(evalOk("b param_roi_span"), "60.0");
    EXPECT_EQ(evalOk("b param_sample_rate"), "1.0");
    EXPECT_EQ(evalOk("b param_min_width_allowed"), "6.0");
    EXPECT_EQ(evalOk("b param_max_width_allowed"), "16.0");
    EXPECT_EQ(evalOk("b param_absolute_threshold"), "128");
    // kBead gives neither the adaptive limits nor the reject level, so these three answers are the
    // defaults 0, 255 and 255.
    EXPECT_EQ(evalOk("b param_adaptive_low"), "0");
    EXPECT_EQ(evalOk("b param_adaptive_high"), "255");
    EXPECT_EQ(evalOk("b param_reject_level"), "255");

    // Lengths with two decimals and a blank after each, in braces.
    const std::regex lengths(R"(\{([0-9]+\.[0-9]{2} )+\})");
    for (const char* key :
         {"result_good_region_lengths", "result_narrow_region_lengths", "result_wide_region_lengths"}) {
        const std::string text = evalOk(std::string("b ") + key);
        EXPECT_TRUE(std::regex_match(text, lengths)) << key << ": " << text;
    }
    // The braces are part of the answer, which makes it a list of one element. lindex 0 takes the
    // inner list out, and its length must equal the region count; llength on the raw answer would
    // give 1.
    EXPECT_EQ(evalOk("llength [lindex [b result_good_region_lengths] 0]"), evalOk("b result_number_of_good_regions"));

    // Same tool, new image: without the widening the wide count must fall to 0 and the length list
    // must become an empty pair of braces, so nothing of the previous run may remain.
    show(beadScene(0, false));
    evalOk("b");
    EXPECT_EQ(evalOk("b result_number_of_wide_regions"), "0");
    EXPECT_EQ(evalOk("b result_wide_region_lengths"), "{}");
}

TEST_F(BeadShimTest, KeysCanOnlyBeReadAndOthersAreRefused)
{
    create(kBead);
    // One word after the key is taken as an attempt to write and two words as a wrong argument
    // count, while a key outside the table is reported by name.
    checkRefusedCalls({
        {"b param_roi_span 5", "Attempt to modify a parameter using BeadShim::AccessShim."},
        {"b result_spine_points", "BeadShim::AccessShim request for unsupported paramter: 'result_spine_points'"},
        {"b result_status 1 2", "Wrong number of arguments to BeadShim::AccessShim"},
    });
}

// The tool draws its annotation only when the capture or the log keeps
// both the images and the extended data.
TEST_F(BeadShimTest, TheAnnotationSwitchFollowsWhatCaptureAndLogKeep)
{
    create(kBead);
    // The fourth case is the telling one: capture keeps the data and the log keeps the images, so
    // both kinds are kept somewhere, yet neither keeper has both and the annotation stays off.
    const struct {
        bool captureImages, captureData, logImages, logData;
        int annotate;
    } cases[] = {
        {true, false, false, false, 0}, {true, true, false, false, 1},   {false, false, true, true, 1},
        {false, true, true, false, 0},  {false, false, false, false, 0},
    };
    // One bead serves all cases, so the switch must be worked out again in each run, and a run
    // with it off must leave no buffer from the earlier run that had it on.
    for (const auto& c : cases) {
        keepAnnotations(c.captureImages, c.captureData, c.logImages, c.logData);
        evalOk("b");
        EXPECT_EQ(bead().GetParams()->generateAnnotation, c.annotate)
            << c.captureImages << c.captureData << c.logImages << c.logData;
        EXPECT_EQ(bead().GetResults()->annotationBuffer != nullptr, c.annotate == 1);
    }
}

// Another bead's path loaded over this one's in the FPGA: in remote-teach
// mode the run loads its own path again.
TEST_F(BeadShimTest, RemoteTeachReloadsThePathIntoTheFpga)
{
    create(kBead);
    evalOk("b");
    ASSERT_EQ(evalOk("b result_number_of_wide_regions"), "1");
    // Resetting the template state before the second creation lets the path of "other" take the
    // place of the path of "b". Without this step the next run of "b" would still find its own
    // samples.
    hal->resetTemplate();
    create(
        "param_roi_clicks {{100 400} {500 400}} param_roi_span 60 param_sample_rate 1 param_max_width_allowed 16 "
        "param_bead_color dark_on_light param_threshold_type absolute param_absolute_threshold 128",
        "other");
    evalOk("b");
    // The path at row 400 with span 60 covers about rows 370 to 430, far below the bead around row
    // 240, so "b" reads plain ground there and finds no wide region.
    EXPECT_EQ(evalOk("b result_number_of_wide_regions"), "0") << "the other path's samples";
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("b");
    EXPECT_EQ(evalOk("b result_number_of_wide_regions"), "1");
    // Back in inspect mode the path loaded during the remote-teach run must still be in place, so
    // the count stays 1.
    mode(INSPECT_MODE_INSPECT);
    evalOk("b");
    EXPECT_EQ(evalOk("b result_number_of_wide_regions"), "1");
    // "other" still finds no wide region, which shows that the reload of "b" did not overwrite the
    // path of "other".
    evalOk("other");
    EXPECT_EQ(evalOk("other result_number_of_wide_regions"), "0");
}

// A remote-teachable test tool stores the bead's measured values into its
// conditions, which then hold in inspect mode.
TEST_F(BeadShimTest, RemoteTeachThroughATestToolStoresTheMeasuredValues)
{
    create(kBead);
    // Both conditions start with limits the scene cannot meet: 3 to 4 wide regions where one is
    // drawn, and an average width of 0 to 1 where the drawing gives about 10.9. The first verdict
    // is therefore 0, and a later 1 must come from the taught values.
    evalOk(
        "test t {param_input1 b param_remote_teachable true param_condition1 "
        "{result_number_of_wide_regions {1 3 4 0 0} result_average_width_found {1 0 1 0 0}}}");
    evalOk("b");
    EXPECT_EQ(evalOk("t"), "0");
    mode(INSPECT_MODE_REMOTE_TEACH);
    // The bead runs before the test tool, so that "t" stores values measured by this run. The
    // average is copied out at once, because the run in inspect mode below renews the results.
    evalOk("b");
    evalOk("t");
    const float average = bead().GetResults()->averageWidthFound;
    const TclList wide(evalOk("lindex [t param_condition1] 0").c_str());
    EXPECT_EQ(wide.text(0), "result_number_of_wide_regions");
    EXPECT_EQ(wide.toDouble(3), 1.0);
    EXPECT_EQ(wide.toDouble(4), 1.0);
    const TclList width(evalOk("lindex [t param_condition1] 1").c_str());
    EXPECT_NEAR(width.toDouble(3), average, 0.01);
    mode(INSPECT_MODE_INSPECT);
    evalOk("b");
    EXPECT_EQ(evalOk("t"), "1");
}

// The bead lies 80 rows lower, and so does the top of a dark bar at the
// left edge, which a locate tool taught at row 200 finds.
TEST_F(BeadShimTest, ThePathFollowsALocateTool)
{
    // The bar fills columns 0 to 30, clear of the bead, which starts at column 60. Its top at row
    // 280 against the reference row 200 gives a shift of 80, which moves the path from row 240 to
    // row 320.
    show(beadScene(80).rect(0, 280, 30, 479, 40));
    evalOk(
        "locate finder {param_start_point {15 100} param_end_point {15 470} param_roi_width 5 "
        "param_detection_value 120 param_edge_type bright_to_dark_edge param_reference_point {15 200}}");
    create(std::string(kBead) + " param_rotation_type relative param_rotation_tool finder");
    create(kBead, "fixed");
    // The order matters: the locate tool must have its result before "b" runs and takes the shift
    // from it. "fixed" has the same path without a rotation tool and serves as the counter-check.
    for (const char* tool : {"finder", "b", "fixed"}) {
        evalOk(tool);
    }
    ASSERT_EQ(evalOk("finder result_success"), "1");
    EXPECT_NEAR(number("lindex [finder result_edge_location_point] 0 1"), 280.0, 1.0);
    EXPECT_EQ(evalOk("b result_number_of_wide_regions"), "1");
    EXPECT_EQ(evalOk("b result_number_of_narrow_regions"), "1");
    EXPECT_NEAR(bead().GetResults()->wide.regions.at(0).location.y, 320.0, 1.0);
    // The unshifted path covers about rows 210 to 270, while the widest part of the lowered bead
    // starts at row 308.
    EXPECT_EQ(evalOk("fixed result_number_of_wide_regions"), "0") << "the path taught at row 240 misses the bead";
    // A plain ground has no edge to find, so the locate fails and the bead that follows it must
    // fail too.
    checkFollowerFailsWithItsLocate("finder", "b", Scene(220));
}

TEST_F(BeadShimTest, ConditionsOnWidthsCountsAndRegionLengths)
{
    create(kBead);
    evalOk("b");
    const BeadToolResults& r = *bead().GetResults();
    const float longestGood = r.good.longest.length;
    const float shortestWide = r.wide.shortest.length;
    // The first flag picks the pair of limits: true uses the first two numbers, false the last
    // two. The two rows on the longest good region show this, since the same condition passes with
    // the exact length as both limits and fails against 0 to length - 1. The second flag is the
    // expected verdict. The last row holds with limits 0 to 0 although the absolute threshold is
    // 128, so that key does not decide the verdict.
    checkConditions(
        "b", {
                 {makeCondition("result_maximum_width_found", 20, 28, 20, 28), true, true},
                 {makeCondition("result_maximum_width_found", 0, 16, 0, 16), false, false},
                 {makeCondition("result_number_of_narrow_regions", 0, 0, 0, 0), true, false},
                 {makeCondition("result_number_of_wide_regions", 1, 1, 0, 5), false, true},
                 {makeCondition("result_longest_good_region_length", longestGood, longestGood, 0, longestGood - 1),
                  false, false},
                 {makeCondition("result_longest_good_region_length", longestGood, longestGood, 0, longestGood - 1),
                  true, true},
                 {makeCondition("result_shortest_wide_region_length", 0, shortestWide - 1, 0, shortestWide - 1), true,
                  false},
                 {makeCondition("result_total_length_of_narrow_regions", 0, 100, 0, 100), false, true},
                 {makeCondition("result_threshold_used", 0, 0, 0, 0), false, true},
             });
    // The same result judged from a script: one narrow region fails limits 0 to 0 and passes
    // limits 1 to 1, so both limits are inclusive.
    EXPECT_EQ(testVerdict("b", "result_number_of_narrow_regions {1 0 0 0 0}"), "0");
    EXPECT_EQ(testVerdict("b", "result_number_of_narrow_regions {1 1 1 0 0}"), "1");

    std::list<TestCondition> taught{makeCondition("result_number_of_good_regions", 0, 0, 0, 0),
                                    makeCondition("result_longest_good_region_length", 0, 0, 0, 0)};
    // Teaching writes the measured values into the conditions in place. The list starts with
    // zeros, so the count and length read back can only come from the bead's results.
    bead().UpdateTest(&taught);
    EXPECT_EQ(taught.front().first.value, static_cast<float>(r.good.count));
    EXPECT_EQ(taught.back().second.value, longestGood);
}

// A logged entry keeps its own use of the pooled annotation: the buffer
// outlives the binding and goes back to the pool with the entry.
TEST_F(BeadShimTest, SnapshotCopiesTheResultsAndSharesThePooledAnnotation)
{
    // Taken before the bead exists, so the final comparison also covers the buffer held by the
    // binding itself and not just the one use held by the entry.
    const unsigned freeBefore = test::binding_scene::annotationPoolFreeSpace();
    create(kBead);
    keepAnnotations(true, true, false, false);
    evalOk("b");
    const char* buffer = bead().GetResults()->annotationBuffer;
    ASSERT_NE(buffer, nullptr);
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(bead().take_tool_snapshot(&snapshot), 0);
    // The block is handed to a smart pointer straight away, so it is released even when a later
    // assertion leaves the test early.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // Removes the binding before the entry is examined. From here on the results have to come from
    // the entry's own copy, and the pointer from bead().GetResults() must no longer be used.
    eval("cleanup");
    const auto* results = block->results<BeadToolResults>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->annotationBuffer, buffer);
    EXPECT_EQ(results->annotationOwned, 1);
    EXPECT_EQ(results->wide.regions.size(), 1u);
    EXPECT_FALSE(results->spinePoints.empty());
    ASSERT_NE(block->statistics<BeadToolStats>(), nullptr);
    EXPECT_LT(test::binding_scene::annotationPoolFreeSpace(), freeBefore) << "the entry still holds the annotation";
    // Deleting the entry gives up the last use of the annotation, and the pool's free space must
    // return to the starting figure.
    block.reset();
    EXPECT_EQ(test::binding_scene::annotationPoolFreeSpace(), freeBefore);
}

TEST_F(BeadShimTest, ASnapshotOfAnAnnotationThePoolDoesNotKnowCarriesNone)
{
    create(kBead);
    evalOk("b");
    char foreign[16] = {};
    BeadToolResults& results = *bead().GetResults();
    // Puts an array from the stack in place of a pool buffer and marks it as owned, so the
    // snapshot meets an address that the pool did not hand out.
    results.annotationBuffer = foreign;
    results.annotationOwned = 1;
    ConsoleCapture console;
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(bead().take_tool_snapshot(&snapshot), 0);
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // The results are restored before the test ends, because the bead outlives this statement and
    // must not be left owning a stack array when it is torn down.
    results.annotationBuffer = nullptr;
    results.annotationOwned = 0;
    EXPECT_NE(console.text().find("BeadToolResults -- non-pooled annotation\n"), std::string::npos);
    // The snapshot itself succeeds and keeps its results; the foreign buffer is left out and the
    // ownership mark cleared, so deleting the entry has no annotation to give back.
    EXPECT_EQ(block->results<BeadToolResults>()->annotationBuffer, nullptr);
    EXPECT_EQ(block->results<BeadToolResults>()->annotationOwned, 0);
}

}  // namespace lmsx::bead_shim_test
