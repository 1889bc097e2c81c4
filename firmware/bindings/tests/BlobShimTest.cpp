// The blob binding through scripts on BMP scenes: creation, the keys of
// instance calls parsed as at creation, runs, the blob lists, handing a
// relocation on, conditions, remote teach and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vxworks/console.h"

namespace lmsx::blob_shim_test {

using test::tool_shim::CreationCase;
using test::tool_shim::Scene;
using test::tool_shim::ToolShimTest;

// Three bright discs on a dark ground, largest first from the left.
Scene threeDiscs()
{
    Scene scene(30);
    // Edges are far apart (the first disc ends near x 160, the second spans about 295 to 345, the
    // third starts near 488), so each disc is a blob of its own. Ground 30 and discs 220 lie on
    // either side of the threshold 128 in kBright.
    scene.disc(120, 200, 40, 220).disc(320, 200, 25, 220).disc(500, 200, 12, 220);
    return scene;
}

// A plain run of key and value pairs, so a test can append more pairs as long as its text starts
// with a space. The region covers a whole frame of 640 x 480.
constexpr const char* kBright =
    "param_region {rectangle 0 0 639 479 0 0 0} param_blob_type bright_blobs param_threshold 128";

// Every test starts with the three discs on show; one that needs another picture calls show again
// before it runs the tool. Scripts work on an instance named b unless the test names another.
class BlobShimTest : public ToolShimTest {
protected:
    void SetUp() override
    {
        ToolShimTest::SetUp();
        show(threeDiscs());
    }
    BlobShimTest() : ToolShimTest("blob", "b") {}
    // Gives the C++ side of an instance, for what scripts do not reach: the parsed parameters,
    // conditions, statistics and snapshots. The reference ends with the binding, so it must not be
    // used after a cleanup.
    BlobShim& blob(const char* name = "b") { return shimOf<BlobShim>(name, TT_BLOB); }
};

// Only an unknown threshold or rotation type refuses a list; every other
// value is converted.
TEST_F(BlobShimTest, CreationRefusesOnlyUnknownTypes)
{
    // Each case holds the list, whether it is taken, and for a refused one the key with the
    // unknown word. Type words are case sensitive: "adaptive" is taken and "ADAPTIVE" is refused.
    checkCreations(
        {
            {"", true, ""},
            {kBright, true, ""},
            {"param_threshold_type adaptive param_adaptive_low 10 param_adaptive_high 240 param_fill_holes TRUE "
             "param_max_hole_size 50 param_sort_order 1 param_sort_direction 1",
             true, ""},
            {"param_find true param_reference_point {10.5 20} param_reference_angle 30 param_enable_rotation 1", true,
             ""},
            // A filter that is off does not read its limits.
            {"param_use_area false param_area_min x", true, ""},
            {"param_morphology_operations {open dilate}", true, ""},
            {"param_threshold x param_threshold_type absolute param_blob_type green_blobs param_fill_holes yes "
             "param_find true param_reference_point {1} param_reference_angle north param_use_area true "
             "param_area_min 1.5 param_use_perimeter 1 param_perimeter_max wide param_region {rectangle 0 0 639} "
             "param_masks {rectangle 0 0 10 10 0 0 0}",
             true, ""},
            {"param_threshold_type medium", false, "param_threshold_type"},
            {"param_threshold_type ADAPTIVE", false, "param_threshold_type"},
            {"param_rotation_type Absolute", false, "param_rotation_type"},
        });
    // Neither the accepted nor the refused lists may leave an array of this name behind in the
    // interpreter.
    EXPECT_EQ(evalOk("array exists tcl_blob"), "0");
}

// What a key stores from a word, in the parameter list and in an instance
// call: numbers as atoi and atof read them, and the two ways' own rules for
// words and flags.
TEST_F(BlobShimTest, KeysConvertTheirWordsAtCreationAndAtRunTime)
{
    // The columns are key, word, value stored from the list and value stored by an instance call.
    // For example "color_blobs" gives 2 from the list but 1 from a call, and "TRUE" for
    // param_fill_holes gives 1 and then 0. The braces in "{ 77 }" keep the blanks, which the
    // number conversion skips.
    checkConversions({
        {"param_threshold", "{ 77 }", "77", "77"},
        {"param_threshold", "12.5", "12", "12"},
        {"param_threshold", "x", "0", "0"},
        // An instance call knows dark blobs and takes any other word for bright ones.
        {"param_blob_type", "color_blobs", "2", "1"},
        {"param_blob_type", "inverted_color_blobs", "3", "1"},
        {"param_blob_type", "bright_blobs", "1", "1"},
        {"param_blob_type", "dark_blobs", "0", "0"},
        {"param_blob_type", "green_blobs", "0", "1"},
        {"param_threshold_type", "adaptive", "1", "1"},
        // These four flags take only "true" or "1" as written in an instance call.
        {"param_fill_holes", "TRUE", "1", "0"},
        {"param_fill_holes", "yes", "0", "0"},
        {"param_discard_edge_blobs", "True", "1", "0"},
        {"param_generate_annotation", "1", "1", "1"},
        {"param_compute_optional_stats", "FALSE", "0", "0"},
        {"param_find", "TRUE", "1", "1"},
        {"param_use_perimeter", "true", "1", "1"},
        {"param_use_perimeter", "on", "0", "0"},
    });
    // Read from the list only while its filter is on.
    checkConversions({{"param_area_min", "1.5", "1", "1"}, {"param_area_max", "-7x", "-7", "-7"}},
                     "param_use_area true");
    // Read from the list only while "param_find" is on.
    checkSameParse({{"param_reference_angle", "12.5", "12.5"},
                    {"param_reference_angle", "north", "0.0"},
                    {"param_reference_point", "{3 4.25}", "{3.00 4.25}"},
                    {"param_reference_point", "{1}", "{1.00 0.00}"}},
                   "param_find true");
}

TEST_F(BlobShimTest, RunTimeSetConvertsAnyValue)
{
    create(kBright);
    const struct {
        const char* key;
        const char* word;
        const char* stored;
    } cases[] = {{"param_threshold", "abc", "0"},
                 {"param_threshold_type", "ADAPTIVE", "0"},
                 {"param_blob_type", "color", "1"},
                 {"param_fill_holes", "yes", "0"},
                 {"param_perimeter_min", "1,5", "1.0"},
                 {"param_reference_point", "{1 2 3}", "{1.00 2.00}"}};
    // The setting call answers the stored value and not the word, and a later read must agree with
    // it. So "1,5" answers 1.0, as the conversion stops at the comma, and the third number of "{1
    // 2 3}" is dropped.
    for (const auto& c : cases) {
        EXPECT_EQ(evalOk(std::string("b ") + c.key + " " + c.word), c.stored) << c.key;
        EXPECT_EQ(evalOk(std::string("b ") + c.key), c.stored) << c.key;
    }
    // Keys of the creation only, and results, take no value.
    EXPECT_EQ(evalOk("b param_region {rectangle 0 0 10 10 0 0 0}"), "");
    // The loop left the threshold at 0, so the settings of kBright are put back before the run.
    // The three blobs counted below also show that the small region was not taken: a rectangle
    // from 0 to 10 touches no disc.
    evalOk("b param_threshold 128");
    evalOk("b param_threshold_type absolute");
    evalOk("b param_blob_type bright_blobs");
    evalOk("b");
    // One value after a result key is ignored and the result is answered as usual; a second value
    // makes the call an error.
    EXPECT_EQ(evalOk("b result_num_blobs 7"), "3");
    EXPECT_EQ(evalOk("b result_num_blobs"), "3");
    EXPECT_EQ(eval("b result_num_blobs 7 8"), TCL_ERROR);
}

TEST_F(BlobShimTest, RunFindsTheDiscsAndAnswersEveryResultKey)
{
    create(std::string(kBright) + " param_compute_optional_stats true");
    EXPECT_EQ(evalOk("b"), "1");
    EXPECT_EQ(evalOk("b result_success"), "1");
    EXPECT_EQ(evalOk("b result_status"), "0");
    EXPECT_EQ(evalOk("b result_num_blobs"), "3");
    EXPECT_EQ(evalOk("b result_threshold"), "128");
    EXPECT_GE(std::stoi(evalOk("b result_execution_time")), 1);
    const int largest = std::stoi(evalOk("b result_largest_blob_area"));
    const int smallest = std::stoi(evalOk("b result_smallest_blob_area"));
    // The ideal areas are about 5027 for radius 40 and 452 for radius 12. The margins allow for a
    // disc made of whole pixels.
    EXPECT_NEAR(largest, 3.14159 * 40 * 40, 60);
    EXPECT_NEAR(smallest, 3.14159 * 12 * 12, 30);
    // Tcl adds up the list itself, so the total must equal the sum of the single areas exactly.
    EXPECT_EQ(evalOk("expr {[tcl::mathop::+ {*}[b result_areas]] == [b result_total_area]}"), "1");
    // A disc drawn around pixel 120, 200 is answered half a pixel further on both axes.
    EXPECT_EQ(evalOk("b result_largest_blob_location"), "{120.50 200.50}");
    EXPECT_EQ(evalOk("b result_smallest_blob_location"), "{500.50 200.50}");
    EXPECT_NEAR(number("b result_largest_blob_max_radius"), 40.0, 1.5);
    // A circle answers about 1 here, unlike the geometrical eccentricity, which is 0 for a circle.
    EXPECT_NEAR(number("b result_largest_blob_eccentricity"), 1.0, 0.1);
    // With -strict an empty answer does not pass as a number; without it Tcl would accept the
    // empty string.
    EXPECT_EQ(evalOk("string is double -strict [b result_largest_blob_perimeter]"), "1");
    for (const char* key : {"result_areas", "result_perimeters", "result_compactnesses", "result_major_axis_lengths",
                            "result_minor_axis_lengths", "result_major_axis_angles", "result_eccentricities",
                            "result_min_radii", "result_max_radii", "result_locations", "result_min_radius_positions",
                            "result_max_radius_positions"}) {
        // Locations and positions are lists of pairs, so llength counts blobs there too, not
        // coordinates.
        EXPECT_EQ(evalOk(std::string("llength [b ") + key + "]"), "3") << key;
    }
    // Sorted because this list sets no sort order, so the test does not depend on the order of the
    // blobs.
    EXPECT_EQ(evalOk("lsort [b result_locations]"), "{120.50 200.50} {320.50 200.50} {500.50 200.50}");
    // An unknown key is no error: the call succeeds with an empty answer.
    EXPECT_EQ(evalOk("b result_unknown"), "");
}

TEST_F(BlobShimTest, RunWithoutBlobsAnswersEmptyListsAndFailsItsFollowers)
{
    show(Scene(30));
    create(std::string(kBright) + " param_find true");
    evalOk("avggray follower {param_region {rectangle 10 10 50 50 0 0 0} param_rotation_type relative "
           "param_rotation_tool b}");
    // The blob tool runs before its follower, which takes its displacement from it. With
    // param_find on and no blob to locate, the run counts as failed, and the follower fails after
    // it.
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "0");
    EXPECT_EQ(evalOk("b result_areas"), "");
    EXPECT_EQ(evalOk("b result_locations"), "");
    EXPECT_EQ(evalOk("b result_success"), "0");
    evalOk("follower");
    EXPECT_EQ(evalOk("follower result_success"), "0");
}

TEST_F(BlobShimTest, FoundBlobMovesTheToolsThatFollowIt)
{
    // The follower measures a 20 x 20 square at the blob's place, and the
    // blob is found at (120, 200) against a reference at (20, 20).
    create(std::string(kBright) + " param_find true param_reference_point {20 20} param_sort_order 0");
    evalOk("avggray follower {param_region {rectangle 10 10 29 29 0 0 0} param_rotation_type relative "
           "param_rotation_tool b}");
    // With a single disc there is no doubt which blob is located.
    show(Scene(30).disc(120, 200, 40, 220));
    evalOk("b");
    EXPECT_EQ(evalOk("b result_success"), "1");
    EXPECT_EQ(evalOk("b result_location_point"), "{120.50 200.50}");
    EXPECT_EQ(evalOk("b result_rotation"), "0.0");
    evalOk("follower");
    EXPECT_EQ(evalOk("follower result_success"), "1");
    // The shift is about 100 by 180 pixels, from (20, 20) to (120.5, 200.5), which takes the
    // square from 10..29 to the middle of the disc. Its corners stay about 14 pixels from the
    // centre, well inside radius 40, so the average is exactly 220. Unmoved, the square would see
    // the ground of 30.
    EXPECT_EQ(evalOk("follower result_average"), "220");
}

TEST_F(BlobShimTest, RunTimeSetInitialisesTheToolAgain)
{
    create(kBright);
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "3");
    // 240 is above the discs' 220, so the next run finds nothing if the new threshold has reached
    // the tool.
    EXPECT_EQ(evalOk("b param_threshold 240"), "240");
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "0");
    evalOk("b param_threshold 128");
    // Of the areas of about 5027, 1963 and 452, a minimum of 1000 drops the smallest, which leaves
    // two blobs.
    evalOk("b param_use_area 1");
    evalOk("b param_area_min 1000");
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "2");
}

// The morphology and probe lists skip what they cannot read, each time
// with its console message as written (some end their line, some do not).
TEST_F(BlobShimTest, OperationAndProbeListsSkipWhatTheyCannotReadWithAMessage)
{
    struct Case {
        const char* list;
        const char* printed;
        std::vector<MorphologyOperation> operations;
        size_t probes;
    };
    // An unknown word such as foo is skipped and the items after it are kept. A list that Tcl
    // cannot split, as with "{b}c" where text follows a closing brace, yields nothing, not even
    // the "open" before it. In the last case the probe without a value for its roi is dropped and
    // the second one stays.
    const Case cases[] = {
        {"param_morphology_operations {open dilate foo close}",
         "ERROR: unrecognized item in list while parsing morphology operations\n",
         {MORPH_OPEN, MORPH_DILATE, MORPH_CLOSE},
         0},
        {"param_morphology_operations {open {b}c}", "ERROR: null list length while parsing morphology operations", {}, 0},
        {"param_color_probes {{roi} {x}y}", "ERROR: null list length while parsing color probes", {}, 0},
        {"param_color_probes {{roi} {roi {rectangle 10 10 29 29 0 0 0} average_color {0 0 100}}}",
         "ERROR: null item in list while parsing color probes\n",
         {},
         1},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string name = "m" + std::to_string(++number);
        // Made anew for each case and before the creation, so the exact comparison below sees the
        // messages of this list alone.
        ConsoleCapture console;
        create(c.list, name.c_str());
        EXPECT_EQ(console.text(), c.printed);
        EXPECT_EQ(blob(name.c_str()).GetParams().morphology_operations, c.operations);
        EXPECT_EQ(blob(name.c_str()).GetParams().color_probes.size(), c.probes);
    }
}

TEST_F(BlobShimTest, FilterLimitsAreReadOnlyWhileTheirFilterIsOn)
{
    create("param_use_area false param_area_min 500", "off");
    // The 500 was passed over, and the limit keeps its default, which excludes no area.
    EXPECT_EQ(blob("off").GetParams().area_min, INT32_MIN);
    create("param_use_area true param_area_min 500", "on");
    EXPECT_EQ(blob("on").GetParams().area_min, 500);
    // A limit that is not given stays open even while its filter is on.
    EXPECT_EQ(blob("on").GetParams().area_max, INT32_MAX);
}

using test::tool_shim::makeCondition;

TEST_F(BlobShimTest, ConditionsOnCountsExtremesAndTheNthBlob)
{
    show(Scene(30).disc(120, 200, 40, 220).disc(320, 200, 25, 220));
    create(std::string(kBright) + " param_compute_optional_stats true");
    evalOk("b");
    // lindex counts from 0 but a condition's element index counts from 1, so this is the blob that
    // index 2 means below.
    const int second = std::stoi(evalOk("lindex [b result_areas] 1"));
    const int largest = std::stoi(evalOk("b result_largest_blob_area"));
    struct Case {
        TestCondition condition;
        bool pass;
    };
    // Index 0 passes the range 0 to 1, which neither blob's area could meet, so it does not read a
    // blob. Index 3 is beyond the two blobs and fails even with a range up to 1e9. The smallest
    // disc has radius 25, so 0 to 10 fails for it.
    const Case cases[] = {
        {makeCondition("result_num_blobs", 2, 2), true},
        {makeCondition("result_num_blobs", 3, 5), false},
        {makeCondition("result_largest_blob_area", largest, largest), true},
        {makeCondition("result_largest_blob_area", largest + 1, largest + 100), false},
        {makeCondition("result_areas", 0, 1, 0), true},
        {makeCondition("result_areas", 0, 1e9f, 3), false},
        {makeCondition("result_areas", second, second, 2), true},
        {makeCondition("result_areas", second + 1, 1e9f, 2), false},
        {makeCondition("result_max_radii", 39, 41, 1), true},
        {makeCondition("result_smallest_blob_max_radius", 0, 10), false},
    };
    for (const Case& c : cases) {
        std::list<TestCondition> conditions{c.condition};
        // Starts as the opposite of the expected verdict, so a call that leaves it untouched is
        // noticed.
        bool pass = !c.pass;
        // The return value tells that the evaluation worked, also when the condition fails; the
        // verdict comes back in pass.
        EXPECT_EQ(blob().EvaluateTest(&conditions, pass, false), 0);
        EXPECT_EQ(pass, c.pass) << c.condition.name << " index " << c.condition.elementIndex;
    }

    std::list<TestCondition> taught{makeCondition("result_num_blobs", 0, 0), makeCondition("result_areas", 0, 0, 2),
                                    makeCondition("result_perimeters", 0, 0, 9)};
    // Writes the values of the last run into the conditions themselves, in place of the zeros they
    // start with.
    blob().UpdateTest(&taught);
    auto it = taught.begin();
    EXPECT_EQ(it->first.value, 2.0f);
    // The increments walk the list in the order it was built, so these checks cannot be reordered.
    // Areas of this size are whole numbers that a float holds exactly.
    EXPECT_EQ((++it)->first.value, static_cast<float>(second));
    EXPECT_EQ((++it)->first.value, 0.0f) << "an index beyond the blobs stores nothing";
}

TEST_F(BlobShimTest, StatisticsFollowTheRuns)
{
    create(kBright);
    evalOk("b");
    // A reference to the tool's own statistics, so the checks after the second run see the new
    // values without fetching them again.
    const TY_BLOB_TOOL_STATS& stats = *blob().GetStats();
    EXPECT_EQ(stats.blob_count_min, 3.0);
    EXPECT_EQ(stats.blob_count_max, 3.0);
    show(Scene(30).disc(120, 200, 40, 220));
    evalOk("b");
    // The minimum falls to the new count while the maximum remembers the first run: the extremes
    // build up over the runs.
    EXPECT_EQ(stats.blob_count_min, 1.0);
    EXPECT_EQ(stats.blob_count_max, 3.0);
    // In the second run the one disc is both smallest and largest, which lifts the smallest area's
    // maximum from about 452 to about 5027. The largest area's maximum already had that value from
    // the same disc.
    EXPECT_EQ(stats.smallest_area_max, stats.largest_area_max);
}

// A colour blob's probe colour comes from the list; in remote-teach mode
// the tool learns it from the image inside the probe's region on every run.
TEST_F(BlobShimTest, RemoteTeachLearnsTheProbeFromTheImage)
{
    source.colour = true;
    // The probe's circle below has the same centre and a size of 40 against the disc's radius of
    // 50, so teaching sees the disc's colour and none of the ground.
    const Scene red = Scene(128).disc(320, 240, 50, 200, 30, 30);
    const Scene green = Scene(128).disc(320, 240, 50, 30, 200, 30);
    show(red);
    create("param_region {rectangle 0 0 639 479 0 0 0} param_blob_type color_blobs param_remote_teach_enabled true "
           "param_color_probes {{roi {circle 320 240 40 40 0 0 0} color_tolerance {10 30 60} "
           "average_color {120 80 90}}}");
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "0") << "a green probe on a red disc";
    // The run in this mode learns first and then searches with the new colour, so the same run
    // already finds the disc.
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "1") << "taught red";
    mode(INSPECT_MODE_INSPECT);
    // Had the inspecting run learned again, it would have taken on green and counted one blob.
    show(green);
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "0") << "still the red probe";
    // Finding the red disc again shows that the taught colour also survives a run without a match.
    show(red);
    evalOk("b");
    EXPECT_EQ(evalOk("b result_num_blobs"), "1");
}

// A colour probe without a known colour leaves the tool uninitialised:
// remote teach then has no region to learn in, and the run fails plainly.
TEST_F(BlobShimTest, RemoteTeachOfAnUninitialisedToolFailsTheRun)
{
    source.colour = true;
    show(Scene(128).disc(320, 240, 50, 200, 30, 30));
    // Keeps hold of what the tool prints until the test ends; its text is not checked here.
    ConsoleCapture quiet;
    create("param_region {rectangle 0 0 639 479 0 0 0} param_blob_type color_blobs param_remote_teach_enabled true "
           "param_color_probes {{roi {circle 320 240 40 40 0 0 0}}}");
    mode(INSPECT_MODE_REMOTE_TEACH);
    // The command itself still succeeds; the failure shows in result_success alone.
    evalOk("b");
    EXPECT_EQ(evalOk("b result_success"), "0");
}

// A logged entry keeps its snapshot after the script's cleanup has deleted
// the binding and its tool: the snapshot's regions are its own.
TEST_F(BlobShimTest, SnapshotOwnsItsRegionsAndOutlivesTheBinding)
{
    create(std::string(kBright) + " param_masks {{rectangle 0 0 9 9 0 0 0}} "
                                  "param_color_probes {{roi {rectangle 10 10 29 29 0 0 0} average_color {0 0 100}}}");
    evalOk("b");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(blob().take_tool_snapshot(&snapshot), 0);
    // The block belongs to the taker of the snapshot from here on, and this pointer frees it at
    // the end of the test.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // Fetched while the binding still exists. After the cleanup it serves as an address to compare
    // with and must not be followed.
    const ROIData* liveRegion = blob().GetParams().region;
    eval("cleanup");

    const auto* params = block->parameters<TY_BLOB_TOOL_PARAMS>();
    ASSERT_NE(params, nullptr);
    ASSERT_NE(params->region, nullptr);
    // A different address means that the snapshot holds a copy of the region. The segment count
    // and the probe's area below then read that copy after the original is gone.
    EXPECT_NE(params->region, liveRegion);
    EXPECT_GT(params->region->GetNumberOfSegments(), 0);
    ASSERT_EQ(params->color_probes.size(), 1u);
    ASSERT_NE(params->color_probes[0].roi, nullptr);
    // The third number of average_color {0 0 100} is the intensity.
    EXPECT_EQ(params->color_probes[0].averageColor.intensity, 100);
    EXPECT_GT(params->color_probes[0].roi->getArea(), 0u);
    EXPECT_EQ(block->results<TY_BLOB_TOOL_RESULTS>()->total_number_of_blobs, 3);
    EXPECT_EQ(block->results<TY_BLOB_TOOL_RESULTS>()->measure_reloc, nullptr);
    EXPECT_EQ(block->statistics<TY_BLOB_TOOL_STATS>()->blob_count_max, 3.0);
}

}  // namespace lmsx::blob_shim_test
