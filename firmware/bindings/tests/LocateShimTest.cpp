// The locate binding through scripts on BMP scenes: creation, the keys of
// instance calls parsed as at creation, runs and result keys, the relocation
// handed to the tools that follow it, its condition, statistics, snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <list>
#include <memory>
#include <string>

#include "bindings/TeachWidening.h"
#include "bindings/tests/BindingSceneFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::locate_shim_test {

using test::binding_scene::BindingSceneTest;
using test::binding_scene::ConditionCase;
using test::tool_shim::makeCondition;
using test::tool_shim::Scene;

// A bright band 100 pixels wide from column left on, on a dark ground.
Scene bandFrom(int left) { return Scene(40).rect(left, 0, left + 99, 479, 200); }

// Dark left of a line through (320, 240) turned by `degrees` from the
// vertical (clockwise on the screen), bright right of it.
Scene slantedEdge(double degrees)
{
    Scene scene(40);
    // The slope is the sideways shift per row. Every angle passes through x = 320 at row 240; with
    // 8 degrees the edge lies at 354 in row 0 and at 286 in row 479.
    const double slope = std::tan(degrees * 3.14159265358979 / 180.0);
    for (int y = 0; y < 480; ++y) {
        const int x = static_cast<int>(std::lround(320.0 - (y - 240) * slope));
        // Both corners belong to the rectangle, so equal y values paint a strip one pixel high.
        scene.rect(x, y, 639, y, 200);
    }
    return scene;
}

// The line crosses the band's rising edge; the reference is the edge of
// the band taught at column 200.
constexpr const char* kLine =
    "param_start_point {100 240} param_end_point {500 240} param_roi_width 5 "
    "param_detection_type absolute param_detection_value 120 "
    "param_edge_type dark_to_bright_edge param_reference_point {200 240}";

class LocateShimTest : public BindingSceneTest {
protected:
    LocateShimTest() : BindingSceneTest("locate", "loc") {}
    void SetUp() override
    {
        BindingSceneTest::SetUp();
        // The band now covers columns 300 to 399, 100 pixels right of the place where kLine's
        // reference point was taught. The base fixture must be set up before a picture can be
        // shown.
        show(bandFrom(300));
    }
    // Gives the tests the shim itself, for parameters, results and relocation data that are
    // checked in their C++ form and not through script text.
    LocateShim& locate(const char* name = "loc") { return shimOf<LocateShim>(name, TT_LOCATE); }
};

// Only an unknown rotation type refuses a list.
TEST_F(LocateShimTest, CreationRefusesOnlyAnUnknownRotationType)
{
    ConsoleCapture quiet;
    // Each row gives the list, whether the instance is created, and the text expected with a
    // refusal. Relative with a capital is an unknown rotation type, while the lower-case word
    // passes even though the tool it names does not exist. A key without a value is refused too,
    // as the list is then no list of pairs. The long row shows that bad words and numbers
    // elsewhere do not stop the creation.
    checkCreations({
        {"", true, ""},
        {kLine, true, ""},
        {"param_filter_type SMOOTHING_2 param_detection_type EDGE_STRENGTH param_sample_rate 2 "
         "param_min_edge_width 3 param_enable_rotation TRUE param_reference_angle -12.5",
         true, ""},
        {"param_rotation_type relative param_rotation_tool nowhere", true, ""},
        {"param_edge_type rising param_roi_width 5 param_detection_type absolutely param_filter_type smoothing_6 "
         "param_detection_value 256 param_roi_width 0 param_sample_rate -1 param_min_edge_width wide "
         "param_start_point {100} param_reference_point {1 2 3} param_enable_rotation yes "
         "param_reference_angle 1e999",
         true, ""},
        {"param_rotation_type Relative", false, "param_rotation_type"},
        {"param_region", false, "bad parameter list"},
    });
    // Creating instances must not leave a global Tcl array of this name behind.
    EXPECT_EQ(evalOk("array exists tcl_locate"), "0");
}

TEST_F(LocateShimTest, DefaultsAreThoseOfAFreshLocateTool)
{
    create("");
    const TY_LOCATE_TOOL_PARAMS& p = locate().GetParams();
    EXPECT_EQ(p.roi_width, 1);
    EXPECT_EQ(p.sample_rate, 1);
    EXPECT_EQ(p.detection_value, 128);
    EXPECT_EQ(p.edge_type, LOCATE_EDGE_ANY);
    EXPECT_EQ(p.min_edge_width, 1);
    EXPECT_EQ(p.enable_rotation, 0);
    // Choices are answered as numbers, not words; 2 is any edge.
    EXPECT_EQ(evalOk("loc param_edge_type"), "2");
    // A point comes back as a list with one element that is itself the pair. That is why the later
    // checks read x with lindex 0 0 and y with lindex 0 1.
    EXPECT_EQ(evalOk("loc param_reference_point"), "{0.00 0.00}");
}

// The list reads choice words' first entry and the rotation flag in any
// letter case; an instance call reads every word as written. A word of no
// table leaves the value; numbers read as atoi and atof read them.
TEST_F(LocateShimTest, KeysConvertTheirWordsAtCreationAndAtRunTime)
{
    // The columns are key, word, value after creation and value after an instance call.
    // BRIGHT_TO_DARK_EDGE gives 1 at creation, but as an instance call it is unknown and leaves
    // the default 2. Smoothing_4 is not the first entry of its table, so its capital is not
    // forgiven even at creation. The detection value keeps eight bits, so 256 becomes 0. A missing
    // coordinate becomes 0, a third one is dropped, and an angle too large for a number becomes
    // 0.0.
    checkConversions({
        {"param_enable_rotation", "TRUE", "1", "0"},
        {"param_enable_rotation", "true", "1", "1"},
        {"param_enable_rotation", "1", "1", "1"},
        {"param_enable_rotation", "yes", "0", "0"},
        {"param_edge_type", "BRIGHT_TO_DARK_EDGE", "1", "2"},
        {"param_edge_type", "any_edge", "2", "2"},
        {"param_edge_type", "rising", "2", "2"},
        {"param_detection_type", "EDGE_STRENGTH", "0", "0"},
        {"param_detection_type", "relative", "1", "1"},
        {"param_filter_type", "Smoothing_4", "0", "0"},
        {"param_filter_type", "smoothing_4", "4", "4"},
        {"param_detection_value", "77", "77", "77"},
        {"param_detection_value", "256", "0", "0"},
        {"param_roi_width", "9", "9", "9"},
        {"param_sample_rate", "2.9", "2", "2"},
        {"param_min_edge_width", "wide", "0", "0"},
        {"param_start_point", "{10.5 20}", "{10.50 20.00}", "{10.50 20.00}"},
        {"param_start_point", "{100}", "{100.00 0.00}", "{100.00 0.00}"},
        {"param_reference_point", "{1 -2.25 3}", "{1.00 -2.25}", "{1.00 -2.25}"},
        {"param_reference_angle", "-12.5", "-12.5", "-12.5"},
        {"param_reference_angle", "1e999", "0.0", "0.0"},
    });
}

TEST_F(LocateShimTest, RunFindsTheEdgeAndAnswersEveryResultKey)
{
    create(kLine);
    // Calling the instance without a key performs a run.
    EXPECT_EQ(evalOk("loc"), "1");
    EXPECT_EQ(evalOk("loc result_success"), "1");
    EXPECT_GE(std::stoi(evalOk("loc result_execution_time")), 1);
    // Dark turns to bright at column 300, where the band starts, and the search line lies on row
    // 240.
    EXPECT_NEAR(number("lindex [loc result_edge_location_point] 0 0"), 300.0, 1.0);
    EXPECT_NEAR(number("lindex [loc result_edge_location_point] 0 1"), 240.0, 0.01);
    EXPECT_EQ(evalOk("llength [lindex [loc result_edge_offset_point] 0]"), "2");
    EXPECT_NEAR(number("lindex [loc result_rotation_origin] 0 0"), 300.0, 1.0);
    // Rotation was not enabled in kLine, so the angle stays at zero although an edge was found.
    EXPECT_EQ(evalOk("loc result_rotation"), "0.0");
    EXPECT_EQ(evalOk("string is double -strict [loc result_delta_x]"), "1");
    EXPECT_EQ(evalOk("string is double -strict [loc result_delta_y]"), "1");
    // The search line runs from column 100 to 500, so a profile along it has to hold several
    // hundred values.
    EXPECT_EQ(evalOk("expr {[llength [loc result_line_profile]] > 300}"), "1");
    EXPECT_EQ(evalOk("loc result_edge_strength_profile"), "") << "kept in edge-strength detection only";
    EXPECT_EQ(evalOk("loc result_unknown"), "");
    // An instance call takes a key and at most one value; a further word is an error, even with a
    // result key.
    EXPECT_EQ(eval("loc result_success 1 2"), TCL_ERROR);

    // A result key with a value changes nothing and answers its value, or 1
    // for the profiles.
    const std::string location = evalOk("loc result_edge_location_point");
    // The location is read first and compared afterwards, which shows that the {1 1} given here
    // was not stored.
    EXPECT_EQ(evalOk("loc result_edge_location_point {1 1}"), location);
    EXPECT_EQ(evalOk("loc result_rotation 45"), "0.0");
    for (const char* key : {"result_line_profile", "result_edge_strength_profile", "result_edge_locations_profile"}) {
        EXPECT_EQ(evalOk(std::string("loc ") + key + " x"), "1") << key;
    }

    // Both detection keys already stand in kLine with other values. The later pair in a list wins,
    // and the filled edge-strength profile below confirms it.
    create(std::string(kLine) + " param_detection_type edge_strength param_detection_value 40", "strength");
    evalOk("strength");
    EXPECT_EQ(evalOk("strength result_success"), "1");
    EXPECT_EQ(evalOk("expr {[llength [strength result_edge_strength_profile]] > 300}"), "1");
    EXPECT_EQ(evalOk("expr {[llength [strength result_edge_locations_profile]] > 300}"), "1");
}

TEST_F(LocateShimTest, RotationIsMeasuredOnlyWhenEnabled)
{
    show(slantedEdge(8.0));
    // The line crosses the tilted edge at its fixed point (320, 240). The reference angle of 90
    // stands for an upright edge, so the measured rotation is the tilt alone.
    const std::string line =
        "param_start_point {200 240} param_end_point {440 240} param_roi_width 21 "
        "param_sample_rate 2 param_detection_value 120 param_edge_type dark_to_bright_edge "
        "param_reference_point {320 240} param_reference_angle 90";
    create(line + " param_enable_rotation true", "turning");
    evalOk("turning");
    ASSERT_EQ(evalOk("turning result_success"), "1");
    // Only the size of the angle is checked, within one degree, and not its sign.
    EXPECT_NEAR(std::fabs(number("turning result_rotation")), 8.0, 1.0);
    create(line, "still");
    evalOk("still");
    ASSERT_EQ(evalOk("still result_success"), "1");
    // The edge is found here as well, but without param_enable_rotation the angle is exactly 0 and
    // not merely small.
    EXPECT_EQ(number("still result_rotation"), 0.0);
}

TEST_F(LocateShimTest, RunTimeSetInitialisesTheToolAgain)
{
    create(kLine);
    // A set answers with the value now in force, so an instance call both stores and confirms.
    EXPECT_EQ(evalOk("loc param_edge_type bright_to_dark_edge"), "1");
    evalOk("loc");
    // The same instance now looks for the falling edge, which is the band's last column, 300 + 99
    // = 399.
    EXPECT_NEAR(number("lindex [loc result_edge_location_point] 0 0"), 399.0, 1.0);
    // Only the low eight bits are kept: 999 - 3 * 256 = 231.
    EXPECT_EQ(evalOk("loc param_detection_value 999"), "231");
    // For a flag, an unknown word means off, unlike a choice word, which would leave the value
    // alone.
    EXPECT_EQ(evalOk("loc param_enable_rotation maybe"), "0");
    // The rotation keys are given at creation only.
    EXPECT_EQ(evalOk("loc param_rotation_type relative"), "");
}

// The band taught at column 200 now starts at 300: a follower's region,
// taught inside the band, moves 100 pixels with it.
TEST_F(LocateShimTest, AFollowerRegionMovesWithTheLocatedEdge)
{
    create(kLine);
    // Columns 210 to 289 lie inside the band as taught, 200 to 299. Moved by 100 they become 310
    // to 389 and are inside the shown band again; unmoved they lie on the dark ground.
    const std::string region = "param_region {rectangle 210 100 289 179 0 0 0}";
    evalOk("avggray follows {" + region + " param_rotation_type relative param_rotation_tool loc}");
    // This instance names the locate tool too, but with the absolute type the link has no effect
    // and its region stays where it was taught.
    evalOk("avggray fixed {" + region + " param_rotation_type absolute param_rotation_tool loc}");
    // The locate tool must run before its followers, which use the relocation of its latest run.
    evalOk("loc");
    EXPECT_NEAR(locate().GetResults()->trans_rot.translation_x, 100.0, 1.0);
    evalOk("follows");
    evalOk("fixed");
    EXPECT_EQ(evalOk("follows result_average"), "200");
    EXPECT_EQ(evalOk("fixed result_average"), "40");

    // No edge on the line: the locate run fails and so does every follower.
    show(Scene(40));
    evalOk("loc");
    EXPECT_EQ(evalOk("loc result_success"), "0");
    TY_TRANS_ROT_DATA* relocation = nullptr;
    // The answer 1 means that there is no relocation to use. The follower then fails, although its
    // region could be read without trouble at the taught place.
    EXPECT_EQ(locate().get_relative_reloc_info(&relocation), 1);
    evalOk("follows");
    EXPECT_EQ(evalOk("follows result_success"), "0");
}

// A locate tool may itself follow another: when the first fails, the whole
// chain fails in that iteration.
TEST_F(LocateShimTest, ALocateFollowingAFailedLocateFailsItsFollowersToo)
{
    create(kLine, "first");
    create(std::string(kLine) + " param_rotation_type relative param_rotation_tool first", "second");
    evalOk(
        "avggray last {param_region {rectangle 210 100 289 179 0 0 0} param_rotation_type relative "
        "param_rotation_tool second}");
    // The tools run in chain order, so each finds the result its predecessor produced in this
    // iteration. This pass proves that the chain works before the picture is taken away.
    for (const char* tool : {"first", "second", "last"}) {
        evalOk(tool);
        EXPECT_EQ(evalOk(std::string(tool) + " result_success"), "1") << tool;
    }
    show(Scene(40));
    for (const char* tool : {"first", "second", "last"}) {
        evalOk(tool);
        EXPECT_EQ(evalOk(std::string(tool) + " result_success"), "0") << tool;
    }
    TY_TRANS_ROT_DATA* relocation = nullptr;
    // The middle tool has to report its own relocation as unusable, otherwise the last tool would
    // go on with the values of the earlier picture.
    EXPECT_EQ(locate("second").get_relative_reloc_info(&relocation), 1);
}

TEST_F(LocateShimTest, ConditionOnTheRotationCanFail)
{
    show(slantedEdge(8.0));
    create(
        "param_start_point {200 240} param_end_point {440 240} param_roi_width 21 param_sample_rate 2 "
        "param_detection_value 120 param_edge_type dark_to_bright_edge param_reference_point {320 240} "
        "param_reference_angle 90 param_enable_rotation true");
    evalOk("loc");
    const float rotation = locate().GetResults()->trans_rot.rotation_in_degrees;
    // The rows below need an angle clearly outside -1 to 1, since with a smaller one the failing
    // cases would prove nothing.
    ASSERT_GT(std::fabs(rotation), 4.0f);
    // The condition carries two pairs of limits, and the first flag of a row picks the pair that
    // counts: with true the first, with false the second. The limits -20 to 20 followed by -1 to 1
    // therefore pass with true and fail with false. The last flag is the expected verdict.
    checkConditions("loc", {
                               {makeCondition("result_rotation", -1, 1, -1, 1), false, false},
                               {makeCondition("result_rotation", -20, 20, -1, 1), true, true},
                               {makeCondition("result_rotation", -20, 20, -1, 1), false, false},
                               {makeCondition("result_rotation", rotation, rotation, -20, 20), false, true},
                               // A point is no limit: such a condition passes.
                               {makeCondition("result_edge_location_point", 0, 0, 0, 0), false, true},
                           });
    // Through a test tool in the script.
    EXPECT_EQ(testVerdict("loc", "result_rotation {1 -1 1 0 0}"), "0");
    EXPECT_EQ(testVerdict("loc", "result_rotation {1 -20 20 0 0}"), "1");
    // The leading 0 switches the condition off, so limits of -1 to 1, which failed when enabled,
    // no longer matter.
    EXPECT_EQ(testVerdict("loc", "result_rotation {0 -1 1 0 0}"), "1") << "a disabled condition";

    std::list<TestCondition> taught{makeCondition("result_rotation", 0, 0, 0, 0)};
    locate().UpdateTest(&taught);
    // UpdateTest changes the caller's list in place and writes the measured angle into both
    // limits, replacing the zeros.
    EXPECT_EQ(taught.front().first.value, rotation);
    EXPECT_EQ(taught.front().second.value, rotation);
}

// Teach iterations grow the rotation's limits to the measured angle (the
// widening reads the tool); remote teach through a test tool sets them to
// it; either way the test then passes in inspect mode.
TEST_F(LocateShimTest, TeachAndRemoteTeachSetTheRotationLimits)
{
    show(slantedEdge(8.0));
    create(
        "param_start_point {200 240} param_end_point {440 240} param_roi_width 21 param_sample_rate 2 "
        "param_detection_value 120 param_edge_type dark_to_bright_edge param_reference_point {320 240} "
        "param_reference_angle 90 param_enable_rotation true");
    // Both tests start with every limit at zero, so any limit other than zero found later was put
    // there by teaching.
    evalOk("test taught {param_input1 loc param_condition1 {result_rotation {1 0 0 0 0}}}");
    evalOk(
        "test remote {param_input1 loc param_condition1 {result_rotation {1 0 0 0 0}} "
        "param_remote_teachable true}");
    mode(INSPECT_MODE_TEACH);
    // The locate tool runs first in each mode, because the test and the widening both work on its
    // latest results.
    evalOk("loc");
    evalOk("taught");
    TeachWidening widening;
    ToolDefList tools(2);
    tools[0].type = TT_LOCATE;
    std::snprintf(tools[0].name, sizeof tools[0].name, "loc");
    tools[1].type = TT_TEST;
    std::snprintf(tools[1].name, sizeof tools[1].name, "taught");
    // The widening gets the tools by type and name. The list has to contain the locate tool and
    // the test whose limits are to grow.
    EXPECT_EQ(widening.TeachCurrentResults(interp->get(), shimTable(), tools), 1);
    // Only the remote test runs in this mode, so the limits of the other one still come from the
    // widening alone.
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("loc");
    evalOk("remote");

    // Widening grows the limits from 0 to the angle; remote teach sets both.
    const double rotation = locate().GetResults()->trans_rot.rotation_in_degrees;
    // An angle of 8 gives 0 to 8 for the widened test and 8 to 8 for the remote one; with -8 the
    // widened limits are -8 to 0. Minimum and maximum against zero cover either sign.
    const struct {
        const char* test;
        double low;
        double high;
    } cases[] = {{"taught", std::min(rotation, 0.0), std::max(rotation, 0.0)}, {"remote", rotation, rotation}};
    for (const auto& c : cases) {
        const TclList limits(evalOk(std::string("lindex [") + c.test + " param_condition1] 0").c_str());
        // The limits have passed through script text, so they are compared with a small tolerance.
        EXPECT_NEAR(limits.toDouble(3), c.low, 0.01) << c.test;
        EXPECT_NEAR(limits.toDouble(4), c.high, 0.01) << c.test;
    }
    mode(INSPECT_MODE_INSPECT);
    // The picture has not changed, so the angle repeats and even the remote test's limits, which
    // leave no width, accept it.
    evalOk("loc");
    EXPECT_EQ(evalOk("taught"), "1");
    EXPECT_EQ(evalOk("remote"), "1");
}

TEST_F(LocateShimTest, StatisticsKeepTheExecutionTimeRange)
{
    create(kLine);
    evalOk("loc");
    // This is a reference to the tool's live statistics, so the checks after the loop see the
    // later runs. The first time is copied into a variable because each run replaces the results.
    const TY_LOCATE_TOOL_STATS& stats = *locate().GetStats();
    const double first = locate().GetResults()->execution_time;
    // The first run sets both ends, so no starting value can remain as a false minimum or maximum.
    EXPECT_EQ(stats.exec_time_min, first);
    EXPECT_EQ(stats.exec_time_max, first);
    for (int i = 0; i < 3; ++i) {
        evalOk("loc");
    }
    // Run times vary, so only the order is certain: further runs may widen the range but never
    // narrow it.
    EXPECT_LE(stats.exec_time_min, first);
    EXPECT_GE(stats.exec_time_max, first);
    EXPECT_LE(stats.exec_time_min, stats.exec_time_max);
}

TEST_F(LocateShimTest, StoppedInspectionRunsNothingAndAnswersZero)
{
    create(kLine);
    // A successful run comes first, so the zeros below are answers to the stop and not just the
    // state of a tool that never ran.
    evalOk("loc");
    running(false);
    EXPECT_EQ(evalOk("loc"), "0");
    EXPECT_EQ(evalOk("loc result_success"), "0");
    TY_TRANS_ROT_DATA* relocation = nullptr;
    // The earlier edge must not be handed on either: followers get no relocation while the
    // inspection is stopped.
    EXPECT_EQ(locate().get_relative_reloc_info(&relocation), 1);
}

TEST_F(LocateShimTest, SnapshotHoldsCopiesOfResultsWithTheirProfilesAndStatistics)
{
    create(kLine);
    evalOk("loc");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(locate().take_tool_snapshot(&snapshot), 0);
    // The caller owns the block from here on, and the unique_ptr frees it even if a later
    // assertion ends the test.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    show(Scene(40));
    evalOk("loc");
    // A failed run overwrites the tool's results and cleanup then removes the instance. What is
    // read below can therefore only come from copies made when the snapshot was taken.
    eval("cleanup");
    const auto* results = block->results<TY_LOCATE_TOOL_RESULTS>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->success, 1);
    EXPECT_NEAR(results->edge_location_point.x, 300.0, 1.0);
    EXPECT_FALSE(results->line_profile.empty());
    // This pointer refers to relocation data outside the results. It is cleared in the copy
    // because it could dangle once the tools are gone.
    EXPECT_EQ(results->trans_rot_in_use, nullptr);
    ASSERT_NE(block->statistics<TY_LOCATE_TOOL_STATS>(), nullptr);
    EXPECT_GE(block->statistics<TY_LOCATE_TOOL_STATS>()->exec_time_max, 1.0);
    // The snapshot carries results and statistics but no parameters, so a reader has to expect
    // null here.
    EXPECT_EQ(block->parameters<TY_LOCATE_TOOL_PARAMS>(), nullptr);
}

}  // namespace lmsx::locate_shim_test
