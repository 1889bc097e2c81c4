// The profile bindings through scripts on BMP scenes: creation of both
// shapes, runs fitting a line and a circle, the read-only keys, following a
// locate tool, conditions of each shape, and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>

#include "bindings/ProfileShim.h"
#include "bindings/tests/BindingSceneFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::profile_shim_test {

using test::binding_scene::BindingSceneTest;
using test::tool_shim::makeCondition;
using test::tool_shim::Scene;

// Dark left of column `edge`, bright from it on.
Scene stepAt(int edge) { return Scene(30).rect(edge, 0, 639, 479, 210); }
// A bright disc of radius 78 about (320, 240).
Scene disc() { return Scene(30).disc(320, 240, 78, 210); }

// A ribbon across the step at 320: the spine along row 240 from 250 to 390,
// 60 pixels across.
constexpr const char* kLine =
    "param_start_point {250 240} param_end_point {390 240} param_roi_width 60 "
    "param_profile_sample_rate 1 param_polarity dark_to_bright_edge "
    "param_search_for search_for_line_all_points param_edge_strength_threshold 20";
// A ring of radius 80 about (320, 240), 30 pixels across.
constexpr const char* kCircle =
    "param_region {circle 320 240 160 160 0 0 0} param_start_angle 0 param_stop_angle 0 "
    "param_roi_width 30 param_profile_sample_rate 1 param_polarity any_edge "
    "param_search_for search_for_circle_all_points";

// Scenes and tools for the tests below. The base is given profile_line and "pl", so create() makes
// a line tool under that name unless a test passes another; circles go through circle(). Runs take
// whatever scene was shown last, so a test changes the scene before it runs a tool.
class ProfileShimTest : public BindingSceneTest {
protected:
    ProfileShimTest() : BindingSceneTest("profile_line", "pl") {}
    void SetUp() override
    {
        BindingSceneTest::SetUp();
        // Column 320 is the middle of kLine's spine, (250 + 390) / 2, so a line tool made from it
        // crosses the edge without further setup.
        show(stepAt(320));
    }
    // The name must belong to a profile tool already created and not yet cleaned up: the cast is
    // unchecked, and the reference dies with the instance.
    ProfileShim& profile(const char* name)
    {
        Shim* found = FindShim(shimTable(), name);
        EXPECT_NE(found, nullptr) << name;
        return *static_cast<ProfileShim*>(found);
    }
    void circle(const std::string& parameters, const char* name = "pc")
    {
        // The outer braces keep the whole list one Tcl word, so nested lists such as the region
        // reach the command intact.
        evalOk(std::string("profile_circle ") + name + " {" + parameters + "}");
    }
};

// Values are converted (a word of no table reported and defaulted); only
// a ribbon the tool cannot use refuses a list.
TEST_F(ProfileShimTest, CreationOfALineConvertsValuesAndRefusesOnlyARibbonTheToolCannotUse)
{
    ConsoleCapture quiet;
    // Each row holds a list, whether it creates a tool, and the text expected of a refusal. The
    // list built with append() is a temporary, but it lives until this whole call ends, so its
    // c_str() stays valid throughout. In the last row the spine runs to column 700, past the
    // view's last column, 639.
    checkCreations({
        {kLine, true, ""},
        {"param_start_point {250 240} param_end_point {390 240} param_roi_width 60 param_profile_sample_rate 2 "
         "param_polarity bright_to_dark_edge param_search_for search_for_line_best_points param_rotation_type "
         "relative param_rotation_tool nowhere",
         true, ""},
        {"param_start_point {250 240} param_end_point {390 240} param_roi_width sixty param_profile_sample_rate 1",
         true, ""},
        {"param_start_point {250 240} param_end_point {390 240} param_roi_width 60 param_profile_sample_rate 1.5",
         true, ""},
        {std::string(kLine)
             .append(" param_polarity rising param_search_for SEARCH_FOR_CIRCULAR_ARC "
                     "param_edge_strength_threshold strong param_rotation_type relatively")
             .c_str(),
         true, ""},
        // A start point of one number is at y 0: the strip leaves the view.
        {"param_start_point {250} param_end_point {390 240} param_roi_width 60 param_profile_sample_rate 1", false,
         "could not be initialised"},
        // No ribbon, or one off the field of view: the tool is refused.
        {"param_polarity any_edge", false, "could not be initialised"},
        {"param_start_point {600 240} param_end_point {700 240} param_roi_width 60 param_profile_sample_rate 1", false,
         "could not be initialised"},
    });
    // Neither the accepted nor the refused lists may leave a Tcl array of this name behind.
    EXPECT_EQ(evalOk("array exists tcl_prof"), "0");
}

TEST_F(ProfileShimTest, CreationOfACircleReadsTheCircularRibbon)
{
    ConsoleCapture console;
    std::string result;
    // Each list repeats a key that kCircle already holds, so the complaint looked for below
    // depends on the repeated value being the one read.
    for (const std::string& bad :
         {std::string(kCircle) + " param_region {ellipse 320 240 160 120 0 0 0}",
          std::string(kCircle) + " param_start_angle north", std::string(kCircle) + " param_region {circle 320 240}"}) {
        // Made all the same, with the reason on the console.
        EXPECT_EQ(eval("profile_circle bad {" + bad + "}", &result), TCL_OK) << bad;
        // The name "bad" is used again on the next pass, so the instance just made has to go
        // first.
        eval("cleanup");
    }
    // The capture spans all the attempts and its text accumulates; this passes if at least one of
    // the three lists drew the complaint.
    EXPECT_NE(console.text().find("ERROR: invalid circular ribbon defined in profile tool tcl\n"), std::string::npos);
    // The line's keys make no circle.
    EXPECT_EQ(eval(std::string("profile_circle bad {") + kLine + "}", &result), TCL_OK);
    EXPECT_NE(console.text().find("Warning - tool bad: parameter list not fully applied"), std::string::npos);
    eval("cleanup");
    circle(kCircle);
    EXPECT_EQ(profile("pc").GetParams()->toolType, PROFILE_CIRCLE_DETECT);
    // The list gave 30 and 1; the binding answers floating values with a decimal, so the text
    // compared is "30.0" and "1.0".
    EXPECT_EQ(evalOk("pc param_roi_width"), "30.0");
    EXPECT_EQ(evalOk("pc param_profile_sample_rate"), "1.0");
}

TEST_F(ProfileShimTest, MissingChoiceKeysAreReportedAndTakeTheirDefaults)
{
    ConsoleCapture console;
    // The ribbon is complete, so creation succeeds and only the two choice keys are left to their
    // defaults.
    create("param_start_point {250 240} param_end_point {390 240} param_roi_width 60 param_profile_sample_rate 1");
    // The enum values are checked against the words on the console: PROFILE_FALLING is what
    // bright_to_dark_edge stands for in the message below.
    EXPECT_EQ(profile("pl").GetParams()->polarity, PROFILE_FALLING);
    EXPECT_EQ(profile("pl").GetParams()->searchFor, PROFILE_LINE_ALL_POINTS);
    for (const char* line : {"ERROR: param_polarity missing from TCL, defaulting to bright_to_dark_edge\n",
                             "ERROR: param_search_for missing from TCL, defaulting to search_for_line_all_points\n"}) {
        EXPECT_NE(console.text().find(line), std::string::npos) << console.text();
    }
}

TEST_F(ProfileShimTest, LineRunFitsTheEdgeAndAnswersEveryKey)
{
    create(kLine);
    EXPECT_EQ(evalOk("pl"), "1");
    EXPECT_EQ(evalOk("pl result_success"), "1");
    EXPECT_EQ(evalOk("pl result_profile_found"), "1");
    EXPECT_NEAR(number("lindex [pl result_line_mid_point] 0 0"), 320.5, 1.0);
    EXPECT_NEAR(number("lindex [pl result_line_mid_point] 0 1"), 240.5, 2.0);
    // The edge is vertical and the ribbon lies along a row, so the fitted line spans the ribbon's
    // width: 60 pixels, about rows 210 to 270.
    EXPECT_NEAR(number("pl result_line_length"), 60.0, 3.0);
    // A vertical line may be reported as 90 or -90 degrees depending on which end it starts from;
    // both are right, hence the absolute value.
    EXPECT_NEAR(std::fabs(number("pl result_line_angle_degrees")), 90.0, 1.0);
    EXPECT_LT(number("pl result_fit_quality"), 0.5);
    // A line tool answers the circle's point keys too. Each answer is a list holding one point, so
    // lindex 0 unwraps it before its two coordinates are counted.
    for (const char* key :
         {"result_line_start_point", "result_line_end_point", "result_line_worst_point", "result_circle_center",
          "result_circle_min_radius_point", "result_circle_max_radius_point"}) {
        EXPECT_EQ(evalOk(std::string("llength [lindex [pl ") + key + "] 0]"), "2") << key;
    }
    // Without -strict, Tcl's "string is double" accepts an empty string, and a key that answered
    // nothing would pass.
    for (const char* key :
         {"result_execution_time", "result_line_worst_point_distance", "result_circle_radius",
          "result_circle_start_angle_degrees", "result_circle_end_angle_degrees", "result_circle_arc_angle_degrees",
          "result_circle_arc_length", "result_circle_circumference", "result_circle_min_radius",
          "result_circle_max_radius", "param_roi_width", "param_profile_sample_rate"}) {
        EXPECT_EQ(evalOk(std::string("string is double -strict [pl ") + key + "]"), "1") << key;
    }
    EXPECT_EQ(evalOk("pl param_edge_strength_threshold"), "20");
    // The status word: the line tool, generic code "OK".
    const long status = std::stol(evalOk("pl tool_status"));
    // The shift binds tighter than the mask: bits 24 to 31 hold the tool type and bits 16 to 23
    // the generic code. A word of 0x12340000 would give 0x12 and then 0x34.
    EXPECT_EQ(status >> 24 & 0xFF, TT_PROFILE_LINE);
    EXPECT_EQ(status >> 16 & 0xFF, STATREP_OK);
}

TEST_F(ProfileShimTest, CircleRunFitsTheDisc)
{
    // Replaces the step from SetUp. The ring reaches 15 pixels either side of radius 80, from 65
    // to 95, so the disc's edge at 78 lies inside it.
    show(disc());
    circle(kCircle);
    EXPECT_EQ(evalOk("pc"), "1");
    EXPECT_EQ(evalOk("pc result_profile_found"), "1");
    EXPECT_NEAR(number("lindex [pc result_circle_center] 0 0"), 320.5, 1.0);
    EXPECT_NEAR(number("lindex [pc result_circle_center] 0 1"), 240.5, 1.0);
    EXPECT_NEAR(number("pc result_circle_radius"), 78.5, 1.0);
    // About 493 pixels; the tolerance of 6 corresponds to a radius error of just under 1, in step
    // with the radius check above.
    EXPECT_NEAR(number("pc result_circle_circumference"), 2 * 3.14159 * 78.5, 6.0);
    // Start and stop angles that are both 0 mean the full turn, not an empty arc.
    EXPECT_EQ(evalOk("pc result_circle_arc_angle_degrees"), "360.0");
}

TEST_F(ProfileShimTest, KeysCanOnlyBeReadAndOthersAreRefused)
{
    create(kLine);
    // The three rows are refused for different reasons: a value given to a parameter, an unknown
    // key, and too many words. The last uses a key that can be read, so only its word count is at
    // fault.
    checkRefusedCalls({
        {"pl param_roi_width 5", "Attempt to modify a parameter using ProfileShim::AccessShim."},
        {"pl result_status", "ProfileShim::AccessShim request for unsupported paramter: 'result_status'"},
        {"pl result_success 1 2", "Wrong number of arguments to ProfileShim::AccessShim"},
    });
}

// The step taught at column 320 lies at 420: a ribbon following a locate
// tool on it still crosses it.
TEST_F(ProfileShimTest, TheRibbonFollowsALocateTool)
{
    // The locate searches along row 100 from column 100 to 600, and its detection value of 120
    // lies between the scene's grey levels of 30 and 210. With its reference at column 320, an
    // edge at 420 is a shift of 100.
    evalOk(
        "locate finder {param_start_point {100 100} param_end_point {600 100} param_roi_width 5 "
        "param_detection_value 120 param_edge_type dark_to_bright_edge param_reference_point {320 100}}");
    create(std::string(kLine) + " param_rotation_type relative param_rotation_tool finder", "follows");
    create(kLine, "fixed");
    show(stepAt(420));
    // The order matters: the finder has to run on the new scene before the tool that uses its
    // result. The shift of 100 moves the following ribbon to columns 350 to 490, across the edge
    // at 420.
    for (const char* tool : {"finder", "follows", "fixed"}) {
        evalOk(tool);
    }
    EXPECT_EQ(evalOk("follows result_profile_found"), "1");
    EXPECT_NEAR(number("lindex [follows result_line_mid_point] 0 0"), 420.5, 1.0);
    // The fixed ribbon still ends at column 390, where the scene is uniformly dark, so there is no
    // edge to find.
    EXPECT_EQ(evalOk("fixed result_profile_found"), "0");
    // A flat scene has no edge for the locate, and the follower has to fail along with it.
    checkFollowerFailsWithItsLocate("finder", "follows", Scene(30));
}

TEST_F(ProfileShimTest, EachShapeEvaluatesItsOwnConditions)
{
    create(kLine);
    evalOk("pl");
    // Limits are built from the measured values, so the rows test the comparison and not the
    // accuracy of the fit.
    const float length = profile("pl").GetResults()->lineLength;
    const float angle = profile("pl").GetResults()->lineAngleDegrees;
    // In each row the first flag picks the limits, true for the first pair and false for the
    // tolerated pair, and the second is the verdict expected. The same length condition therefore
    // passes on length to length and fails on 0 to length - 1. For an angle of 90, the range 88 to
    // 92 holds it, while 92 to 88 runs the long way round and misses it. A condition on the other
    // shape's result is ignored and passes.
    checkConditions("pl", {
                              {makeCondition("result_line_length", length, length, 0, length - 1), true, true},
                              {makeCondition("result_line_length", length, length, 0, length - 1), false, false},
                              {makeCondition("result_fit_quality", 5, 9, 5, 9), true, false},
                              // The angle as a clockwise range: across 0 and round to it.
                              {makeCondition("result_line_angle_degrees", angle - 2, angle + 2, 0, 0), true, true},
                              {makeCondition("result_line_angle_degrees", angle + 2, angle - 2, 0, 0), true, false},
                              {makeCondition("result_line_angle_degrees", -999, angle, 0, 0), true, false},
                              // A circle's result is none of a line's.
                              {makeCondition("result_circle_radius", 0, 1, 0, 1), false, true},
                          });
    show(disc());
    circle(kCircle);
    evalOk("pc");
    const float radius = profile("pc").GetResults()->circleRadius;
    // The full disc's arc is 360 degrees, just outside the limit of 359.
    checkConditions("pc", {
                              {makeCondition("result_circle_radius", radius - 1, radius + 1, 0, 0), true, true},
                              {makeCondition("result_circle_radius", 0, radius - 1, 0, radius - 1), false, false},
                              {makeCondition("result_circle_arc_angle_degrees", 0, 359, 0, 359), true, false},
                              {makeCondition("result_line_length", 0, 0, 0, 0), false, true},
                          });
    // The same evaluation through a test tool: a radius near 78 against limits of 0 to 10.
    EXPECT_EQ(testVerdict("pc", "result_circle_max_radius {1 0 10 0 0}"), "0");

    std::list<TestCondition> taught{makeCondition("result_circle_radius", 0, 0, 0, 0),
                                    makeCondition("result_line_length", 0, 0, 0, 0)};
    profile("pc").UpdateTest(&taught);
    // Compared exactly, because teaching must store the very value the run produced.
    EXPECT_EQ(taught.front().first.value, radius);
    EXPECT_EQ(taught.back().first.value, 0.0f) << "no line result taught to a circle";
}

// A logged entry keeps its own use of the pooled annotation: the buffer
// outlives the binding and goes back to the pool with the entry.
TEST_F(ProfileShimTest, TheAnnotationSwitchAndTheSnapshotShareOfIt)
{
    // Measured before the tool exists, so that the last comparison accounts for everything the
    // tool and its snapshot took.
    const unsigned freeBefore = test::binding_scene::annotationPoolFreeSpace();
    create(kLine);
    // Both switches are set after creation, so the tool has to pick them up later than its
    // parameter list.
    manager->set_insp_log_image_enable(true);
    manager->set_insp_log_ext_data_enable(true);
    evalOk("pl");
    EXPECT_TRUE(profile("pl").GetParams()->generateAnnotation);
    const ProfileToolResults& results = *profile("pl").GetResults();
    ASSERT_EQ(results.annotationValid, 1);
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(profile("pl").take_tool_snapshot(&snapshot), 0);
    // The test owns the block from here on, and resetting it below is what ends the logged entry.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // The pointer is saved now because results refers into the tool, which cleanup destroys.
    const char* buffer = results.annotationBuffer;
    eval("cleanup");
    const auto* copy = block->results<ProfileToolResults>();
    ASSERT_NE(copy, nullptr);
    // The same address shows that the snapshot shares the pooled buffer and does not duplicate it.
    EXPECT_EQ(copy->annotationBuffer, buffer);
    EXPECT_EQ(copy->annotationValid, 1);
    EXPECT_EQ(copy->profileFound, 1);
    const auto* params = block->parameters<ProfileToolParams>();
    ASSERT_NE(params, nullptr);
    // The logged parameters carry no pointer to the ribbon, which belonged to the tool that is now
    // gone.
    EXPECT_EQ(params->roi, nullptr);
    EXPECT_EQ(params->toolType, PROFILE_LINE_DETECT);
    ASSERT_NE(block->statistics<ProfileToolStats>(), nullptr);
    EXPECT_LT(test::binding_scene::annotationPoolFreeSpace(), freeBefore) << "the entry still holds the annotation";
    // With the tool gone the block is the last holder, so the free space must return exactly to
    // where it began.
    block.reset();
    EXPECT_EQ(test::binding_scene::annotationPoolFreeSpace(), freeBefore);

    // Image logging stays on: turning off the extended data alone is enough to stop the
    // annotation.
    manager->set_insp_log_ext_data_enable(false);
    create(kLine, "plain");
    evalOk("plain");
    EXPECT_FALSE(profile("plain").GetParams()->generateAnnotation);
    EXPECT_EQ(profile("plain").GetResults()->annotationValid, 0);
}

}  // namespace lmsx::profile_shim_test
