// The colour-match binding through scripts on colour BMP scenes: creation,
// the limits parsed one way at creation and in instance calls, runs against
// the reference taught from the scene, its conditions, remote teach,
// following a locate tool, and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <memory>
#include <string>

#include "bindings/ColorMatchShim.h"
#include "bindings/tests/BindingSceneFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::color_match_shim_test {

using test::binding_scene::BindingSceneTest;
using test::tool_shim::makeCondition;
using test::tool_shim::Scene;

// A blue square (or one of another colour) on a grey ground, and a white
// band from column `band` on.
Scene squareScene(uint8_t r = 40, uint8_t g = 60, uint8_t b = 200, int band = 450)
{
    return Scene(40).rect(100, 100, 199, 179, r, g, b).rect(band, 0, band + 99, 479, 230);
}

constexpr const char* kSquare = "param_region {rectangle 110 110 189 169 0 0 0}";

class ColorMatchShimTest : public BindingSceneTest {
protected:
    ColorMatchShimTest() : BindingSceneTest("colormatch", "cm") {}
    void SetUp() override
    {
        BindingSceneTest::SetUp();
        source.colour = true;
        show(squareScene());
    }
    ColorMatchShim& match(const char* name = "cm") { return shimOf<ColorMatchShim>(name, TT_COLORMATCH); }
};

// Limits out of range are reported and left; other values are converted;
// only an unknown rotation type refuses the list.
TEST_F(ColorMatchShimTest, CreationReportsLimitsOutOfRangeAndRefusesOnlyARotationType)
{
    ConsoleCapture console;
    checkCreations({
        {"param_region {rectangle 110 110 189 169 0 0 0} param_match_percent_threshold 80 "
         "param_brightness_tolerance 20 param_remote_teachable true",
         true, ""},
        {"param_region {ellipse 150 140 80 60 0 0 0} param_masks {{circle 150 140 10 10 0 0 0}} "
         "param_match_percent_threshold 0 param_brightness_tolerance 255",
         true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_rotation_type relative param_rotation_tool nowhere",
         true, ""},
        // Without a region the tool has nothing to learn its reference from.
        {"param_match_percent_threshold 50", false, "could not be initialised"},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_masks {{rectangle 100 100 199 179 0 0 0}}", false,
         "could not be initialised"},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_match_percent_threshold 101", true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_match_percent_threshold -1", true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_brightness_tolerance 256", true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_brightness_tolerance ten param_remote_teachable yes",
         true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_masks {{square 1 2 3 4 0 0 0}}", true, ""},
        {"param_rotation_type turned param_match_percent_threshold 50", false, "param_rotation_type"},
    });
    EXPECT_EQ(evalOk("array exists tcl_colormatch"), "0");
    for (const char* line : {"ColorMatchShim::CreateShim() ERROR - Invalid Match Percent Threshold: 101 ",
                             "ColorMatchShim::CreateShim() ERROR - Invalid Match Percent Threshold: -1 ",
                             "ColorMatchShim::CreateShim() ERROR - Invalid Brightness Tolerance: 256 ",
                             "ColorMatchShim::CreateShim() ERROR - Invalid rotation value turned ",
                             "ColorMatchShim::CreateShim() ERROR - Unable to location shim for location tool: "
                             "nowhere "}) {
        EXPECT_NE(console.text().find(line), std::string::npos) << line;
    }
}

// The limits read one way whether given in the list or set on the
// instance: a value the creation refuses is refused later too.
// The creation keeps a limit out of range; an instance call stores any
// number. The remote-teach flag is set by "true" alone.
TEST_F(ColorMatchShimTest, LimitsAreCheckedAtCreationOnly)
{
    ConsoleCapture quiet;
    checkConversions(
        {
            {"param_match_percent_threshold", "100", "100", "100"},
            {"param_match_percent_threshold", "0", "0", "0"},
            {"param_match_percent_threshold", "101", "90", "101"},
            {"param_match_percent_threshold", "-1", "90", "-1"},
            {"param_match_percent_threshold", "55.5", "55", "55"},
            {"param_brightness_tolerance", "255", "255", "255"},
            {"param_brightness_tolerance", "256", "30", "256"},
            {"param_brightness_tolerance", "ten", "0", "0"},
            {"param_remote_teachable", "true", "1", "1"},
            {"param_remote_teachable", "TRUE", "0", "0"},
            {"param_remote_teachable", "1", "0", "0"},
        },
        kSquare);
}

TEST_F(ColorMatchShimTest, RunMatchesTheTaughtColourAndAnswersEveryKey)
{
    create(std::string(kSquare) + " param_match_percent_threshold 80 param_brightness_tolerance 20");
    EXPECT_EQ(evalOk("cm"), "1");
    EXPECT_EQ(evalOk("cm result_success"), "1");
    EXPECT_EQ(evalOk("cm result_color_match_test_result"), "MATCH");
    EXPECT_EQ(evalOk("cm result_match_percent"), "100");
    EXPECT_EQ(evalOk("cm result_status"), "0");
    EXPECT_EQ(evalOk("string is double -strict [cm result_execution_time]"), "1");
    const int brightness = std::stoi(evalOk("cm result_brightness"));
    EXPECT_EQ(evalOk("cm result_reference_brightness"), std::to_string(brightness));
    EXPECT_EQ(evalOk("cm result_brightness_lower_limit"), std::to_string(brightness - 20));
    EXPECT_EQ(evalOk("cm result_brightness_upper_limit"), std::to_string(brightness + 20));
    EXPECT_EQ(evalOk("cm param_remote_teachable"), "0");
    // A result key with a value changes nothing; an unknown key answers
    // nothing; more words are refused.
    EXPECT_EQ(evalOk("cm result_match_percent 3"), "100");
    EXPECT_EQ(evalOk("cm result_unknown"), "");
    EXPECT_EQ(eval("cm result_success 1 2"), TCL_ERROR);

    show(squareScene(200, 60, 40));
    evalOk("cm");
    EXPECT_EQ(evalOk("cm result_color_match_test_result"), "NO_MATCH");
    EXPECT_LT(std::stoi(evalOk("cm result_match_percent")), 80);
}

// The tool's own verdict and every enabled condition must hold.
TEST_F(ColorMatchShimTest, ConditionsAreEvaluatedBesideTheToolsVerdict)
{
    create(std::string(kSquare) + " param_match_percent_threshold 80");
    evalOk("cm");
    const auto brightness = static_cast<float>(match().GetResultsPtr()->brightness);
    checkConditions("cm", {
                              {makeCondition("result_match_percent", 90, 100, 90, 100), false, true},
                              {makeCondition("result_match_percent", 0, 99, 0, 99), false, false},
                              {makeCondition("result_brightness", brightness, brightness, 0, 0), true, true},
                              {makeCondition("result_brightness", 0, 255, brightness + 1, 255), false, false},
                              {makeCondition("result_color_match_test_result", 0, 0, 0, 0), true, false},
                              {makeCondition("result_other", 0, 0, 0, 0), false, true},
                          });
    EXPECT_EQ(testVerdict("cm", "result_match_percent {1 0 99 0 0}"), "0");
    EXPECT_EQ(testVerdict("cm", "result_match_percent {1 90 100 0 0}"), "1");

    // Without a match no condition saves the test.
    show(squareScene(200, 60, 40));
    evalOk("cm");
    checkConditions("cm", {{makeCondition("result_match_percent", 0, 100, 0, 100), false, false}});
}

TEST_F(ColorMatchShimTest, RemoteTeachLearnsTheReferenceAgainOnlyWhenTeachable)
{
    create(std::string(kSquare) + " param_remote_teachable true", "teachable");
    create(kSquare, "fixed");
    show(squareScene(200, 60, 40));
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("teachable");
    evalOk("fixed");
    EXPECT_EQ(evalOk("teachable result_color_match_test_result"), "MATCH");
    EXPECT_EQ(evalOk("fixed result_color_match_test_result"), "NO_MATCH");
    mode(INSPECT_MODE_INSPECT);
    evalOk("teachable");
    EXPECT_EQ(evalOk("teachable result_color_match_test_result"), "MATCH") << "the new reference stays";
    show(squareScene());
    evalOk("teachable");
    EXPECT_EQ(evalOk("teachable result_color_match_test_result"), "NO_MATCH");
}

// The square taught at column 100 lies 100 pixels further right; a locate
// tool on the white band's edge, taught at 350, moves the region with it.
TEST_F(ColorMatchShimTest, TheRegionFollowsALocateTool)
{
    evalOk(
        "locate finder {param_start_point {60 300} param_end_point {630 300} param_roi_width 5 "
        "param_detection_value 120 param_edge_type dark_to_bright_edge param_reference_point {350 300}}");
    create(std::string(kSquare) + " param_rotation_type relative param_rotation_tool finder");
    show(Scene(40).rect(200, 100, 299, 179, 40, 60, 200).rect(450, 0, 549, 479, 230));
    evalOk("finder");
    evalOk("cm");
    EXPECT_EQ(evalOk("cm result_color_match_test_result"), "MATCH");
    EXPECT_EQ(evalOk("cm result_success"), "1");
    checkFollowerFailsWithItsLocate("finder", "cm", Scene(40));
}

TEST_F(ColorMatchShimTest, SnapshotHoldsCopiesOfResultsAndStatistics)
{
    create(kSquare);
    evalOk("cm");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(match().take_tool_snapshot(&snapshot), 0);
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    eval("cleanup");
    ASSERT_NE(block->results<ColorMatchToolResults>(), nullptr);
    EXPECT_STREQ(block->results<ColorMatchToolResults>()->resultText, "MATCH");
    ASSERT_NE(block->statistics<TY_TOOL_STATS>(), nullptr);
    EXPECT_EQ(block->parameters<ColorMatchToolParams>(), nullptr);
}

TEST_F(ColorMatchShimTest, WithoutACameraTheToolIsNotCreated)
{
    ConsoleCapture quiet;
    std::string result;
    EXPECT_EQ(evalWithoutCamera(std::string("colormatch cm {") + kSquare + "}", &result), TCL_ERROR);
    EXPECT_NE(result.find("could not be created"), std::string::npos) << result;
    EXPECT_EQ(FindShim(shimTable(), "cm"), nullptr);
}

}  // namespace lmsx::color_match_shim_test
