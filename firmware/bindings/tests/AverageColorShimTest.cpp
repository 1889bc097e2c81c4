// The average-colour binding through scripts on colour BMP scenes:
// creation, runs in each colour space, read-only keys, following a locate
// tool, conditions with the hue as an angle, and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <memory>
#include <string>

#include "bindings/AverageColorShim.h"
#include "bindings/tests/BindingSceneFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::average_color_shim_test {

using test::binding_scene::BindingSceneTest;
using test::tool_shim::makeCondition;
using test::tool_shim::Scene;

// A red square, a green square and, from column `band` on, a yellow band
// 100 pixels wide, on a grey ground.
Scene colourScene(int band = 450)
{
    // The corners given to rect are inclusive, so 100 to 199 is 100 columns. The squares end at
    // row 179 while the band runs the full height, which leaves the rows below to the band and the
    // ground alone.
    return Scene(40)
        .rect(100, 100, 199, 179, 200, 40, 40)
        .rect(300, 100, 399, 179, 40, 200, 40)
        .rect(band, 0, band + 99, 479, 230, 230, 60);
}

// Both regions lie 10 pixels inside their squares, so they see one colour only and the averages
// must equal the painted values with no deviation.
constexpr const char* kRedSquare = "param_region {rectangle 110 110 189 169 0 0 0}";
constexpr const char* kGreenSquare = "param_region {rectangle 310 110 389 169 0 0 0}";

class AverageColorShimTest : public BindingSceneTest {
protected:
    AverageColorShimTest() : BindingSceneTest("averagecolor", "ac") {}
    void SetUp() override
    {
        BindingSceneTest::SetUp();
        // The source is switched to colour after the base set-up and before the first scene is
        // shown, so that no test starts on a grey picture.
        source.colour = true;
        show(colourScene());
    }
    AverageColorShim& colour(const char* name = "ac") { return shimOf<AverageColorShim>(name, TT_AVERAGECOLOR); }
};

TEST_F(AverageColorShimTest, CreationConvertsValuesAndRefusesWhatTheToolCannotMeasure)
{
    ConsoleCapture quiet;
    // Each case gives a parameter list, whether the creation succeeds and a text its answer must
    // contain. The lists that are accepted with odd values matter as much as the refused ones,
    // since they fix which mistakes a script gets away with.
    checkCreations({
        {"param_region {rectangle 110 110 189 169 0 0 0} param_color_space rgbi", true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_masks {{rectangle 120 120 130 130 0 0 0}} "
         "param_color_space hsi param_lower_reject_level 10 "
         "param_upper_reject_level 250",
         true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_rotation_type relative param_rotation_tool nowhere",
         true, ""},
        // A colour space of another letter case is reported and gives grey;
        // levels keep their low 8 bits (256 is 0, "low" 0); a rotation type
        // of no table is left out.
        {"param_region {rectangle 110 110 189 169 0 0 0} param_color_space HSI", true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_upper_reject_level 256", true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_lower_reject_level low", true, ""},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_rotation_type sideways", true, ""},
        // The tool refuses what it cannot measure.
        {"param_color_space gray", false, "could not be initialised"},
        {"param_region {rectangle 600 400 700 500 0 0 0}", false, "could not be initialised"},
        {"param_region {rectangle 110 110 189 169 0 0 0} param_lower_reject_level 200 param_upper_reject_level 100",
         false, "could not be initialised"},
    });
    // Neither the accepted nor the refused creations may leave the Tcl array tcl_ac behind.
    EXPECT_EQ(evalOk("array exists tcl_ac"), "0");
}

TEST_F(AverageColorShimTest, AMissingColourSpaceIsReportedAndMeasuresGrey)
{
    // The capture has to exist before the tool is created, because the report is printed during
    // the creation.
    ConsoleCapture console;
    create(kRedSquare);
    EXPECT_EQ(colour().GetParams()->colorSpace, AVGCOLOR_SPACE_GRAY);
    EXPECT_NE(console.text().find("ERROR: param_color_space missing from TCL, defaulting to gray"), std::string::npos)
        << console.text();
}

TEST_F(AverageColorShimTest, RunsMeasureEachColourSpaceAndAnswerEveryKey)
{
    // The reject levels 5 and 250 lie outside the painted 40 and 200, so they can be read back
    // below without changing what is measured.
    create(std::string(kRedSquare) + " param_color_space rgbi param_lower_reject_level 5 param_upper_reject_level 250");
    EXPECT_EQ(evalOk("ac"), "1");
    EXPECT_EQ(evalOk("ac result_success"), "1");
    EXPECT_EQ(evalOk("ac result_status"), "0");
    EXPECT_EQ(evalOk("string is double -strict [ac result_execution_time]"), "1");
    EXPECT_EQ(evalOk("ac result_red_average"), "200");
    EXPECT_EQ(evalOk("ac result_green_average"), "40");
    EXPECT_EQ(evalOk("ac result_blue_average"), "40");
    EXPECT_EQ(evalOk("ac result_red_std_dev"), "0.0");
    // Only the form of the intensity is checked, not its value, so this test does not fix how it
    // is worked out from the three channels.
    EXPECT_EQ(evalOk("string is integer -strict [ac result_intensity_average]"), "1");
    EXPECT_EQ(evalOk("ac param_lower_reject_level"), "5");
    EXPECT_EQ(evalOk("ac param_upper_reject_level"), "250");

    // Green is the largest channel and red equals blue (40, 200, 40), which puts the hue at 120
    // degrees.
    create(std::string(kGreenSquare) + " param_color_space hsi", "hsi");
    evalOk("hsi");
    EXPECT_EQ(evalOk("hsi result_success"), "1");
    EXPECT_NEAR(number("hsi result_hue_average"), 120.0, 2.0);
    EXPECT_GT(number("hsi result_saturation_average"), 30.0);
    // The blue and green deviations are asked of a tool that ran in hsi: keys of the other colour
    // space must still answer a number.
    for (const char* key : {"result_hue_std_dev", "result_saturation_std_dev", "result_intensity_std_dev",
                            "result_blue_std_dev", "result_green_std_dev"}) {
        EXPECT_EQ(evalOk(std::string("string is double -strict [hsi ") + key + "]"), "1") << key;
    }
}

TEST_F(AverageColorShimTest, KeysCanOnlyBeReadAndOthersAreRefused)
{
    std::string list = kRedSquare;
    list += " param_color_space rgbi";
    create(list);
    // The messages are matched with the spelling the binding uses, so a change of wording there
    // has to be made here too. The cases are a value given for a result, a creation parameter that
    // cannot be read back, and one argument too many.
    checkRefusedCalls({
        {"ac result_red_average 5", "Attempt to modify a parameter using AverageColorShim::AccessShim."},
        {"ac param_color_space", "AverageColorShim::AccessShim request for unsupported paramter: 'param_color_space'"},
        {"ac result_status 1 2", "Wrong number of arguments to AverageColorShim::AccessShim"},
    });
}

// The yellow band taught at column 200 lies at 450: the region taught on it
// moves 250 pixels with the located edge.
TEST_F(AverageColorShimTest, TheRegionFollowsALocateTool)
{
    // The search line runs along row 300, below both squares, so the first step from dark to
    // bright is the band's left edge at column 450. Against the reference point at 200 that is a
    // shift of 250.
    evalOk(
        "locate finder {param_start_point {60 300} param_end_point {630 300} param_roi_width 5 "
        "param_detection_value 120 param_edge_type dark_to_bright_edge param_reference_point {200 300}}");
    // Shifted by 250, columns 210 to 289 become 460 to 539, inside the band at 450 to 549.
    // Unshifted they lie on bare ground. Blue tells the two apart: 60 on the band, 40 on the
    // ground.
    const std::string band = "param_region {rectangle 210 200 289 399 0 0 0} param_color_space rgbi";
    create(band + " param_rotation_type relative param_rotation_tool finder", "follows");
    create(band, "fixed");
    // The locate tool has to run before its follower, which uses the relocation found in the same
    // round.
    for (const char* tool : {"finder", "follows", "fixed"}) {
        evalOk(tool);
    }
    EXPECT_EQ(evalOk("follows result_blue_average"), "60");
    EXPECT_EQ(evalOk("fixed result_blue_average"), "40");

    // A scene without the band has no edge to find. The red average must then be 0; a tool that
    // measured at its taught place would give the ground's 40.
    checkFollowerFailsWithItsLocate("finder", "follows", Scene(40));
    EXPECT_EQ(evalOk("follows result_red_average"), "0");
}

TEST_F(AverageColorShimTest, ConditionsOnEveryChannelAndTheHueAsAnAngle)
{
    create(std::string(kRedSquare) + " param_color_space hsi", "hsi");
    evalOk("hsi");
    const float hue = static_cast<float>(colour("hsi").GetResults()->hue.average);
    // Pure red sits at the wrap of the circle, so its hue may come out just above 0 or just below
    // 360. The cases below rely on it being within 5 degrees of that point.
    ASSERT_TRUE(hue < 5.0f || hue > 355.0f) << hue;
    // The two flags are teach mode and the expected pass. The range 10 to 350 has the same ends as
    // 350 to 10 but runs the other way round, so it must leave red out.
    checkConditions("hsi", {
                               // 350 clockwise to 10 holds the red hue.
                               {makeCondition("result_hue_average", 350, 10, 350, 10), true, true},
                               {makeCondition("result_hue_average", 10, 350, 10, 350), false, false},
                               {makeCondition("result_hue_average", 100, 140, 100, 140), true, false},
                               {makeCondition("result_saturation_average", 0, 5, 0, 5), true, false},
                               {makeCondition("result_saturation_average", 0, 100, 0, 100), true, true},
                               {makeCondition("result_hue_std_dev", 0, 1, 0, 1), false, true},
                           });
    create(std::string(kRedSquare) + " param_color_space rgbi", "rgb");
    evalOk("rgb");
    // The first pair of limits counts in teach mode and the second in inspection. Red is 200, so
    // 200 to 200 passes when teaching, while the second case fails on its tolerated 0 to 199.
    checkConditions("rgb", {
                               {makeCondition("result_red_average", 200, 200, 0, 0), true, true},
                               {makeCondition("result_red_average", 200, 200, 0, 199), false, false},
                               {makeCondition("result_green_average", 0, 39, 0, 39), true, false},
                               {makeCondition("result_blue_std_dev", 0, 0, 0, 0), false, true},
                               {makeCondition("result_blue_std_dev", 1, 2, 1, 2), false, false},
                           });
    // Present but not enabled: never fails.
    TestCondition off = makeCondition("result_red_average", 0, 1, 0, 1);
    // Red is 200, far outside 0 to 1, so only the cleared flag can make this condition pass.
    off.enabled = 0;
    checkConditions("rgb", {{off, false, true}});

    // Updating replaces the limits instead of stretching them: 0 to 0 becomes 200 to 200, not 0 to
    // 200, and 9 to 9 drops to the measured deviation of 0.
    std::list<TestCondition> taught{makeCondition("result_red_average", 0, 0, 0, 0),
                                    makeCondition("result_green_std_dev", 9, 9, 9, 9)};
    colour("rgb").UpdateTest(&taught);
    EXPECT_EQ(taught.front().first.value, 200.0f);
    EXPECT_EQ(taught.front().second.value, 200.0f);
    EXPECT_EQ(taught.back().first.value, 0.0f);
}

TEST_F(AverageColorShimTest, StoppedInspectionClearsTheResults)
{
    create(std::string(kRedSquare) + " param_color_space rgbi");
    evalOk("ac");
    // The tool has already run once, so the zeros below show that old results are cleared, not
    // merely that they were never set.
    running(false);
    EXPECT_EQ(evalOk("ac"), "0");
    EXPECT_EQ(evalOk("ac result_success"), "0");
    EXPECT_EQ(evalOk("ac result_red_average"), "0");
}

TEST_F(AverageColorShimTest, SnapshotHoldsTheParametersWithoutTheRegionTheResultsAndStatistics)
{
    create(std::string(kRedSquare) + " param_color_space rgbi param_lower_reject_level 3");
    evalOk("ac");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(colour().take_tool_snapshot(&snapshot), 0);
    // The snapshot hands over ownership of the block, so it is wrapped at once and freed even if a
    // later assertion ends the test.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // The tools are removed before the block is read, so that it must hold copies and cannot lean
    // on the live tool.
    eval("cleanup");
    const auto* params = block->parameters<AverageColorToolParams>();
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->region, nullptr);
    EXPECT_EQ(params->colorSpace, AVGCOLOR_SPACE_RGBI);
    EXPECT_EQ(params->lowerReject, 3);
    ASSERT_NE(block->results<AverageColorToolResults>(), nullptr);
    EXPECT_EQ(block->results<AverageColorToolResults>()->red.average, 200);
    ASSERT_NE(block->statistics<AverageColorToolStats>(), nullptr);
    EXPECT_GT(block->statistics<AverageColorToolStats>()->exec_time_max, 0.0);
}

}  // namespace lmsx::average_color_shim_test
