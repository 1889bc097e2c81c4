// The pattern find binding through the real interpreter on scenes captured
// from BMP files (the geometric search's test shape): its parameter list, a
// run and every result key, counting, the test conditions, the run-time
// keys, the engine reload, the statistics and the snapshot (remote teach
// and the relocation it hands on: TeachingShimTest.cpp).
#include <gtest/gtest.h>
#include <tcl.h>

#include <memory>
#include <string>
#include <vector>

#include "bindings/PatternFindShim.h"
#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::test::tool_scene {
namespace {

using geo_support::Pose;

class PatternFindShimTest : public ToolSceneTest {
protected:
    PatternFindShim& pattern(const char* name) { return shimOf<PatternFindShim>(name, TT_PATTERN); }
    // Teaches instance `name` on the shape at its teach place.
    void teach(const std::string& name, const std::string& more = "")
    {
        teachShape("pattern", name, more);
        ASSERT_TRUE(static_cast<PatternFindTool*>(pattern(name.c_str()).GetToolPtr())->is_initialized());
    }
};

// Only an unknown search or rotation type refuses a list; numbers keep the
// width of their field, flags read as each key reads them.
TEST_F(PatternFindShimTest, ParameterListsConvertTheirValuesAndRefuseOnlyUnknownTypes)
{
    struct Case {
        const char* label;
        const char* list;
        const char* error;  // null: created
    };
    const Case cases[] = {
        {"defaults", "", nullptr},
        {"every key",
         "param_search_region {rectangle 10 12 600 470 0 0 0} param_search_type count param_search_count 3 "
         "param_acceptance_level 70 param_acceptance_level_tolerance 5 param_generate_status_and_search_level true "
         "param_top_search_level 2 param_enable_rotation False param_remote_teachable 1 "
         "param_reference_point {12.5 7} param_rotation_type relative param_rotation_tool nobody",
         nullptr},
        {"values of other words",
         "param_acceptance_level 300 param_search_count -1 param_enable_rotation yes "
         "param_generate_status_and_search_level TRUE param_remote_teachable True "
         "param_search_region {rectangle 10 12 x 470 0 0 0} param_pattern_region {square 1 2 3 4 0 0 0}",
         nullptr},
        {"bad search type", "param_search_type all", "bad param_search_type \"all\""},
        {"bad search type case", "param_search_type Count", "bad param_search_type \"Count\""},
        {"bad rotation type", "param_rotation_type Relative", "bad param_rotation_type"},
        {"odd list", "param_search_type", "bad parameter list"},
    };
    ConsoleCapture console;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = "p";
        name += std::to_string(++number);
        created("pattern", name, c.list, "tcl_pattern_find", c.error);
    }
    const TY_PATTERN_FIND_TOOL_PARAMS& defaults = *pattern("p1").GetParams();
    EXPECT_EQ(defaults.search_right, 639);
    EXPECT_EQ(defaults.search_bottom, 479);
    EXPECT_EQ(defaults.acceptance_level, 80);
    EXPECT_EQ(defaults.top_search_level, 1);
    EXPECT_EQ(defaults.enable_rotation, 1);
    EXPECT_EQ(defaults.inspection_number, -1);
    EXPECT_STREQ(defaults.ref_image_name, "RefImage1.bmp");
    const TY_PATTERN_FIND_TOOL_PARAMS& all = *pattern("p2").GetParams();
    EXPECT_EQ(all.search_left, 10);
    EXPECT_EQ(all.search_bottom, 470);
    EXPECT_EQ(all.search_type, 1);
    EXPECT_EQ(all.search_count, 3);
    EXPECT_EQ(all.acceptance_level, 70);
    EXPECT_EQ(all.acceptance_level_tolerance, 5);
    EXPECT_EQ(all.generate_status_and_search_level, 1);
    EXPECT_EQ(all.top_search_level, 2);
    EXPECT_EQ(all.enable_rotation, 0);
    EXPECT_EQ(all.remote_teachable, 1);
    EXPECT_EQ(all.reference_point.x, 12.5);
    const TY_PATTERN_FIND_TOOL_PARAMS& converted = *pattern("p3").GetParams();
    EXPECT_EQ(converted.acceptance_level, 44) << "a byte's field";
    EXPECT_EQ(converted.search_count, 255);
    EXPECT_EQ(converted.enable_rotation, 0);
    EXPECT_EQ(converted.generate_status_and_search_level, 0) << "only \"true\" as written";
    EXPECT_EQ(converted.remote_teachable, 1);
    EXPECT_EQ(converted.search_right, 0);
    EXPECT_EQ(converted.search_bottom, 470);
    // An instance without a pattern region learns nothing; its runs fail.
    EXPECT_EQ(evalOk("p1"), "1");
    EXPECT_EQ(evalOk("p1 result_success"), "0");
}

TEST_F(PatternFindShimTest, RunFindsTheShapeAndAnswersEveryResultKey)
{
    teach("p");
    showShapes({Pose{300, 250, 10.0}});
    ASSERT_EQ(evalOk("p"), "1");
    EXPECT_EQ(evalOk("p result_success"), "1");
    EXPECT_EQ(evalOk("p result_match_count"), "1");
    EXPECT_NE(evalOk("p result_execution_time"), "0");
    EXPECT_NEAR(number("lindex [p result_first_match_location_point] 0 0"), 300, 2.0);
    EXPECT_NEAR(number("lindex [p result_first_match_location_point] 0 1"), 250, 2.0);
    EXPECT_NEAR(number("p result_first_match_rotation"), 10.0, 1.5);
    EXPECT_NEAR(number("lindex [p result_rotation_origin] 0 0"), 300, 2.0);
    // The offset from the reference point.
    EXPECT_NEAR(number("lindex [p result_first_match_offset_point] 0 0"), -20, 2.0);
    EXPECT_NEAR(number("lindex [p result_first_match_offset_point] 0 1"), 10, 2.0);
    // The locations are one braced list of points.
    EXPECT_EQ(evalOk("llength [lindex [p result_pattern_locations] 0]"), "1");
    EXPECT_EQ(evalOk("lindex [p result_pattern_locations] 0 0"),
              evalOk("lindex [p result_first_match_location_point] 0"));
    EXPECT_EQ(evalOk("llength [lindex [p result_match_profile] 0]"), "4");
    EXPECT_GT(number("lindex [p result_match_profile] 0 3"), 80.0);
    evalOk("p result_status_mask");
    evalOk("p result_search_level");
    EXPECT_EQ(evalOk("p result_toleranced_acceptance_level"), evalOk("p result_toleranced_acceptance_level"));
    // Setting a result changes nothing: some answer 1, the others their value.
    EXPECT_EQ(evalOk("p result_match_count 7"), "1");
    EXPECT_EQ(evalOk("p result_pattern_locations x"), "1");
    EXPECT_EQ(evalOk("p result_success 0"), "1");
    EXPECT_EQ(evalOk("p result_match_count"), "1");
    EXPECT_EQ(evalOk("p result_unknown"), "");
    // The relocation handed on is the first match's.
    TY_TRANS_ROT_DATA* relocation = nullptr;
    EXPECT_EQ(pattern("p").get_relative_reloc_info(&relocation), 0);
    ASSERT_NE(relocation, nullptr);
    EXPECT_NEAR(relocation->rotation_origin_x, 300, 2.0);
}

TEST_F(PatternFindShimTest, CountSearchListsEveryMatch)
{
    teach("p", "param_search_type count param_search_count 3");
    showShapes({Pose{150, 150, 0.0}, Pose{450, 320, 0.0}});
    evalOk("p");
    EXPECT_EQ(evalOk("p result_match_count"), "2");
    EXPECT_EQ(evalOk("llength [lindex [p result_pattern_locations] 0]"), "2");
    // One group of four values per match.
    EXPECT_EQ(evalOk("regexp -all {\\{[^{}]*\\}} [p result_match_profile]"), "2");
    // A condition on the second match's correlation holds its limits in every
    // mode; a third match does not exist.
    auto ngc = [](int32_t index, float low, float high) {
        TestCondition c;
        c.name = "result_pattern_NGC_values";
        c.enabled = 1;
        c.kind = TEST_CONDITION_NUMERIC;
        c.elementIndex = index;
        c.first.value = low;
        c.second.value = high;
        // Never used: the correlation holds its own limits.
        c.toleratedLow = 0;
        c.toleratedHigh = 100;
        return c;
    };
    struct Case {
        TestCondition condition;
        bool pass;
    };
    const Case cases[] = {{ngc(2, 80, 100), true}, {ngc(1, 0, 50), false}, {ngc(3, 0, 100), false},
                          {ngc(0, 0, 100), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.elementIndex);
        std::list<TestCondition> conditions{c.condition};
        bool pass = !c.pass;
        pattern("p").EvaluateTest(&conditions, pass, false);
        EXPECT_EQ(pass, c.pass);
    }
    // Through a test tool: the match count against the toleranced limits.
    evalOk("test two {param_input1 p param_condition1 {result_match_count {1 2 2 0 0}}}");
    evalOk("test one {param_input1 p param_condition1 {result_match_count {1 1 1 0 0}}}");
    EXPECT_EQ(evalOk("two"), "1");
    EXPECT_EQ(evalOk("one"), "0");
    std::list<TestCondition> measured{ngc(2, 0, 0)};
    pattern("p").UpdateTest(&measured);
    EXPECT_GT(measured.front().first.value, 80.0f);
}

TEST_F(PatternFindShimTest, RunTimeKeysConvertTheirValues)
{
    teach("p");
    ConsoleCapture console;
    expectCalls({
        {"p param_search_type count", TCL_OK, "1"},
        // A word of no table keeps the type.
        {"p param_search_type sideways", TCL_OK, "1"},
        {"p param_search_type", TCL_OK, "1"},
        {"p param_acceptance_level 256", TCL_OK, "0"},
        {"p param_acceptance_level 90", TCL_OK, "90"},
        {"p param_enable_rotation TRUE", TCL_OK, "0"},
        {"p param_enable_rotation true", TCL_OK, "1"},
        {"p param_generate_status_and_search_level False", TCL_OK, "0"},
        {"p param_remote_teachable TRUE", TCL_OK, "1"},
        {"p param_reference_point {10 20.5}", TCL_OK, "{10.00 20.50}"},
        // Creation-only keys answer nothing and change nothing.
        {"p param_pattern_region {rectangle 1 1 9 9 0 0 0}", TCL_OK, ""},
    });
}

TEST_F(PatternFindShimTest, EngineReloadBringsThePatternBack)
{
    teach("p");
    showShapes({Pose{380, 300, 0.0}});
    // Another tool's pattern in the engine's template memory.
    hal->resetTemplate();
    ConsoleCapture console;
    pattern("p").reload_FPGA();
    evalOk("p");
    EXPECT_EQ(evalOk("p result_success"), "1");
    EXPECT_NEAR(number("lindex [p result_first_match_location_point] 0 0"), 380, 2.0);
    // In remote teach a tool that searches for the first match reloads on every run.
    hal->resetTemplate();
    mode(INSPECT_MODE_REMOTE_TEACH);
    evalOk("p");
    EXPECT_EQ(evalOk("p result_success"), "1");
}

TEST_F(PatternFindShimTest, StatisticsAndSnapshot)
{
    teach("p", "param_search_type count param_search_count 3");
    showShapes({Pose{300, 250, 0.0}});
    evalOk("p");
    const TY_PATTERN_FIND_TOOL_STATS first = *pattern("p").GetStats();
    EXPECT_EQ(first.match_count_min, 1.0);
    EXPECT_EQ(first.match_count_max, 1.0);
    EXPECT_GT(first.acceptance_level_max, 0.0);
    showShapes({Pose{150, 150, 0.0}, Pose{450, 320, 0.0}});
    evalOk("p");
    EXPECT_EQ(pattern("p").GetStats()->match_count_min, 1.0);
    EXPECT_EQ(pattern("p").GetStats()->match_count_max, 2.0);
    running(false);
    EXPECT_EQ(evalOk("p"), "0");
    EXPECT_EQ(evalOk("p result_match_count"), "0");
    EXPECT_EQ(pattern("p").GetStats()->match_count_max, 2.0);
    running(true);
    evalOk("p");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(pattern("p").take_tool_snapshot(&snapshot), 0);
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    eval("cleanup");
    const auto* results = block->results<TY_PATTERN_FIND_TOOL_RESULTS>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->match_count, 2);
    EXPECT_EQ(results->matches.size(), 2u);
    EXPECT_EQ(results->relative_trans_rot, nullptr);
    ASSERT_NE(block->statistics<TY_PATTERN_FIND_TOOL_STATS>(), nullptr);
    EXPECT_EQ(block->statistics<TY_PATTERN_FIND_TOOL_STATS>()->match_count_max, 2.0);
}

}  // namespace
}  // namespace lmsx::test::tool_scene
