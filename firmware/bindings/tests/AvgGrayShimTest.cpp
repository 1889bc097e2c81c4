// The average-grey binding through scripts on BMP scenes: creation, runs,
// result keys, following a locating tool, statistics, conditions, snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <memory>
#include <string>

#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"

namespace lmsx::avggray_shim_test {

using test::tool_shim::CreationCase;
using test::tool_shim::Scene;
using test::tool_shim::ToolShimTest;

// A bright square on a dark ground, and a mid-grey one 200 pixels right.
Scene twoSquares(uint8_t bright = 200)
{
    // The ground of 40 and the levels 200 and 120 are far enough apart that an average tells which
    // area was measured. The second square has the size and rows of the first, so a shift of 200
    // columns maps one exactly onto the other.
    Scene scene(40);
    scene.rect(100, 100, 199, 179, bright);
    scene.rect(300, 100, 399, 179, 120);
    return scene;
}

// Covers the bright square to its last pixel, corners included, so a region that is off by one
// column would mix in ground and change the average.
constexpr const char* kBrightSquare = "param_region {rectangle 100 100 199 179 0 0 0}";

class AvgGrayShimTest : public ToolShimTest {
protected:
    AvgGrayShimTest() : ToolShimTest("avggray", "g") {}
    void SetUp() override
    {
        ToolShimTest::SetUp();
        show(twoSquares());
    }
    AvgGrayShim& gray(const char* name = "g") { return shimOf<AvgGrayShim>(name, TT_AVGGRAY); }
};

TEST_F(AvgGrayShimTest, CreationTakesGoodListsAndWarnsOfBadKeys)
{
    // A bad rotation type, even one that differs only in a capital letter, refuses the whole list.
    // Levels that are no number or do not fit in 8 bits are accepted. A key without a value fails
    // earlier, as a malformed list, hence its different message.
    checkCreations(
                   {
                       {"", true, ""},
                       {"param_region {rectangle 100 100 199 179 0 0 0} param_reject_level_low 10 "
                        "param_reject_level_high 250",
                        true, ""},
                       {"param_region {ellipse 150 140 60 40 150 140 30} param_masks {{rectangle 120 120 130 130 0 0 "
                        "0} {circle 150 140 10 10 0 0 0}}",
                        true, ""},
                       {"param_rotation_type relative param_rotation_tool nowhere", true, ""},
                       {"param_rotation_type Relative", false, "param_rotation_type"},
                       {"param_rotation_type sideways param_reject_level_low 5", false, "param_rotation_type"},
                       {"param_reject_level_high abc", true, ""},
                       {"param_reject_level_low 256", true, ""},
                       {"param_reject_level_low -1", true, ""},
                       // Regions read as the region readers read them: missing
                       // or non-numeric elements are 0, another shape word
                       // leaves the region as it was.
                       {"param_region {rectangle 1 2}", true, ""},
                       {"param_region {square 1 2 3 4 0 0 0}", true, ""},
                       {"param_masks {{rectangle 1 2 x 4 0 0 0}}", true, ""},
                       {"param_region", false, "bad parameter list"},
                   });
    EXPECT_EQ(evalOk("array exists tcl_avggray"), "0");
}

TEST_F(AvgGrayShimTest, RunMeasuresTheRegionOfTheSceneAndAnswersEveryResultKey)
{
    struct Case {
        const char* parameters;
        int average;
        double deviation;
    };
    // The region at columns 150 to 249 holds 50 bright and 50 ground columns: the average is (200
    // + 40) / 2 = 120 and each pixel lies 80 from it. A low level of 100 drops the ground and
    // leaves 200; a high level of 100, or a mask over the bright half, leaves 40.
    const Case cases[] = {
        {kBrightSquare, 200, 0.0},
        // Half bright, half ground.
        {"param_region {rectangle 150 100 249 179 0 0 0}", 120, 80.0},
        {"param_region {rectangle 150 100 249 179 0 0 0} param_reject_level_low 100", 200, 0.0},
        {"param_region {rectangle 150 100 249 179 0 0 0} param_reject_level_high 100", 40, 0.0},
        // Levels are read as atoi reads them, as stored inspections hold them.
        {"param_region {rectangle 150 100 249 179 0 0 0} param_reject_level_low {100 grey}", 200, 0.0},
        {"param_region {rectangle 150 100 249 179 0 0 0} param_reject_level_low 100.7", 200, 0.0},
        {"param_region {rectangle 150 100 249 179 0 0 0} param_reject_level_high 100x", 40, 0.0},
        {"param_region {rectangle 150 100 249 179 0 0 0} param_masks {{rectangle 140 90 199 190 0 0 0}}", 40, 0.0},
    };
    // Every round creates its instance under the same name, so cleanup has to end each one;
    // otherwise a later case could meet the tool of an earlier one.
    for (const Case& c : cases) {
        evalOk(std::string("avggray g {") + c.parameters + "}");
        EXPECT_EQ(evalOk("g"), "1") << c.parameters;
        EXPECT_EQ(evalOk("g result_success"), "1") << c.parameters;
        EXPECT_EQ(evalOk("g result_average"), std::to_string(c.average)) << c.parameters;
        EXPECT_NEAR(number("g result_std_dev"), c.deviation, 0.01) << c.parameters;
        // The time is answered as a whole number and must be at least 1 even when the run itself
        // is very short.
        EXPECT_GE(std::stoi(evalOk("g result_execution_time")), 1) << c.parameters;
        eval("cleanup");
    }
}

TEST_F(AvgGrayShimTest, KeysAnswerIntegersARealOrNothing)
{
    evalOk(std::string("avggray g {") + kBrightSquare + "}");
    evalOk("g");
    EXPECT_EQ(evalOk("g result_std_dev"), "0.0");
    EXPECT_EQ(evalOk("string is integer -strict [g result_average]"), "1");
    // Asking for a parameter or for an unknown key is no error here: both give an empty answer, so
    // a script cannot tell a misspelt key from the command's result code.
    EXPECT_EQ(evalOk("g param_region"), "");
    EXPECT_EQ(evalOk("g result_unknown"), "");
    // No key can be set: the value is ignored and the result read.
    EXPECT_EQ(evalOk("g result_average 5"), "200");
    EXPECT_EQ(evalOk("g result_average"), "200");
    // One extra argument is tolerated, two are an error.
    EXPECT_EQ(eval("g result_average 5 6"), TCL_ERROR);
}

TEST_F(AvgGrayShimTest, StoppedInspectionRunsNothingAndAnswersZero)
{
    // A successful run comes first, so that the zeros after the stop prove the earlier results
    // were cleared.
    evalOk(std::string("avggray g {") + kBrightSquare + "}");
    evalOk("g");
    running(false);
    EXPECT_EQ(evalOk("g"), "0");
    EXPECT_EQ(evalOk("g result_success"), "0");
    EXPECT_EQ(evalOk("g result_average"), "0");
    EXPECT_EQ(gray().Succeeded(), 0);
}

TEST_F(AvgGrayShimTest, InstanceWithoutParameterListNeverInitialisesItsTool)
{
    evalOk("avggray g");
    // The command answers 1 because it was carried out; whether anything was measured is told by
    // result_success alone. A script that looks only at the command's answer would miss this case.
    EXPECT_EQ(evalOk("g"), "1");
    EXPECT_EQ(evalOk("g result_success"), "0");
    EXPECT_FALSE(static_cast<AvgGrayTool*>(gray().GetToolPtr())->is_initialized());
}

TEST_F(AvgGrayShimTest, RelativeRotationFollowsTheLocatorAndFailsWithoutItsRelocation)
{
    // Both tools name the same locator and have the same region, so the rotation type is the only
    // difference between them.
    evalOk("locate finder");
    evalOk(std::string("avggray follows {") + kBrightSquare +
           " param_rotation_type relative param_rotation_tool finder}");
    evalOk(std::string("avggray fixed {") + kBrightSquare +
           " param_rotation_type absolute param_rotation_tool finder}");
    // The relocation is set directly on the fixture's locator. A shift of 200 columns moves the
    // region from the bright square at 100 to 199 onto the mid-grey one at 300 to 399, hence 120
    // against 200.
    locator("finder").relocationHandedOn.translation_x = 200.0;

    EXPECT_EQ(evalOk("follows"), "1");
    EXPECT_EQ(evalOk("follows result_average"), "120");
    EXPECT_EQ(evalOk("fixed"), "1");
    EXPECT_EQ(evalOk("fixed result_average"), "200");

    // The statistics are copied by value, because GetStats points at the live record and a pointer
    // would show the same numbers before and after.
    const TY_AVGGRAY_TOOL_STATS before = *shimOf<AvgGrayShim>("follows", TT_AVGGRAY).GetStats();
    locator("finder").found = false;
    EXPECT_EQ(evalOk("follows"), "1");
    EXPECT_EQ(evalOk("follows result_success"), "0");
    EXPECT_EQ(evalOk("follows result_average"), "0");
    const TY_AVGGRAY_TOOL_STATS after = *shimOf<AvgGrayShim>("follows", TT_AVGGRAY).GetStats();
    // The failed run reports an average of 0. If it were counted, the minimum would fall from 120
    // to 0, so failed runs must stay out of the statistics.
    EXPECT_EQ(after.average_min, before.average_min);
    EXPECT_EQ(after.average_max, before.average_max);
}

TEST_F(AvgGrayShimTest, StatisticsStartAtTheFirstRunAndOnlyWiden)
{
    evalOk(std::string("avggray g {") + kBrightSquare + "}");
    evalOk("g");
    // A reference to the live record, so the checks after each later run see its updates without
    // fetching it again.
    const TY_AVGGRAY_TOOL_STATS& stats = *gray().GetStats();
    // Both ends begin at the first average. A minimum that started at 0 would never rise to a real
    // value.
    EXPECT_EQ(stats.average_min, 200.0);
    EXPECT_EQ(stats.average_max, 200.0);
    EXPECT_EQ(stats.exec_time_min, stats.exec_time_max);
    show(twoSquares(220));
    evalOk("g");
    // The run at 220 may raise only the maximum, and the run at 180 may lower only the minimum.
    EXPECT_EQ(stats.average_min, 200.0);
    EXPECT_EQ(stats.average_max, 220.0);
    show(twoSquares(180));
    evalOk("g");
    EXPECT_EQ(stats.average_min, 180.0);
    EXPECT_EQ(stats.average_max, 220.0);
}

// The first pair of limits is checked when teaching, the second pair when inspecting.
TestCondition limits(const char* name, float low, float high, float toleratedLow, float toleratedHigh)
{
    return test::tool_shim::makeCondition(name, low, high, toleratedLow, toleratedHigh);
}

TEST_F(AvgGrayShimTest, ConditionsOnAverageAndDeviationInTeachAndInspectMode)
{
    evalOk("avggray g {param_region {rectangle 150 100 249 179 0 0 0}}");
    evalOk("g");  // average 120, deviation 80
    struct Case {
        TestCondition condition;
        bool teach;
        bool pass;
    };
    // With an average of 120, the limits 121 to 130 fail when teaching, yet pass in inspection
    // through the tolerated 100 to 140. A condition on a name the tool does not know passes, even
    // with limits of 0 to 0.
    const Case cases[] = {
        {limits("result_average", 110, 130, 0, 0), true, true},
        {limits("result_average", 121, 130, 0, 0), true, false},
        {limits("result_average", 121, 130, 100, 140), false, true},
        {limits("result_average", 0, 255, 0, 119.5f), false, false},
        {limits("result_std_dev", 80, 80, 0, 0), true, true},
        {limits("result_std_dev", 0, 79, 0, 0), true, false},
        {limits("result_other", 0, 0, 0, 0), false, true},
    };
    for (const Case& c : cases) {
        std::list<TestCondition> conditions{c.condition};
        // Starts as the opposite of the expected answer, so a call that leaves it unset is
        // noticed.
        bool pass = !c.pass;
        EXPECT_EQ(gray().EvaluateTest(&conditions, pass, c.teach), 0);
        EXPECT_EQ(pass, c.pass) << c.condition.name << " " << c.condition.first.value << " teach " << c.teach;
    }

    // The tolerated limits start at 0 to 0 as well. The inspection check at the end can pass only
    // if UpdateTest moved them along with the taught pair.
    std::list<TestCondition> taught{limits("result_average", 0, 0, 0, 0), limits("result_std_dev", 0, 0, 0, 0)};
    gray().UpdateTest(&taught);
    EXPECT_EQ(taught.front().first.value, 120.0f);
    EXPECT_EQ(taught.front().second.value, 120.0f);
    EXPECT_NEAR(taught.back().first.value, 80.0f, 0.01f);
    bool pass = false;
    gray().EvaluateTest(&taught, pass, false);
    EXPECT_TRUE(pass);
}

TEST_F(AvgGrayShimTest, SnapshotHoldsCopiesOfResultsAndStatisticsOnly)
{
    evalOk(std::string("avggray g {") + kBrightSquare + "}");
    evalOk("g");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(gray().take_tool_snapshot(&snapshot), 0);
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // The tool runs again on a brighter square after the snapshot. The block must still say 200,
    // which it could not if it shared the live results.
    show(twoSquares(220));
    evalOk("g");
    eval("cleanup");
    ASSERT_NE(block->results<TY_AVGGRAY_TOOL_RESULTS>(), nullptr);
    EXPECT_EQ(block->results<TY_AVGGRAY_TOOL_RESULTS>()->average, 200);
    EXPECT_EQ(block->statistics<TY_AVGGRAY_TOOL_STATS>()->average_max, 200.0);
    EXPECT_EQ(block->parameters<TY_AVGGRAY_TOOL_PARAMS>(), nullptr);
}

TEST_F(AvgGrayShimTest, WithoutACameraTheToolIsNotCreated)
{
    // The statics of CamHal outlive this test, so all three are saved here and put back at the
    // end. Only EXPECT checks are used in between, since a failing ASSERT would return early and
    // leave later tests without a camera.
    CamHal* camera = CamHal::mInstance_;
    CamHal::mInstance_ = nullptr;
    const LMSX_IMAGER_TYPE imager = CamHal::m_PreInitImagerType;
    const auto status = CamHal::m_halInitStatus;
    // A facade of no known imager fails its initialisation and is not kept.
    CamHal::m_PreInitImagerType = LMSX_INVALID_IMAGER;
    std::string result;
    EXPECT_EQ(eval(std::string("avggray g {") + kBrightSquare + "}", &result), TCL_ERROR);
    EXPECT_NE(result.find("could not be created"), std::string::npos) << result;
    // A failed creation must not leave a half-made entry that a later call could find under the
    // name.
    EXPECT_EQ(FindShim(shimTable(), "g"), nullptr);
    CamHal::m_PreInitImagerType = imager;
    CamHal::m_halInitStatus = status;
    CamHal::mInstance_ = camera;
}

}  // namespace lmsx::avggray_shim_test
