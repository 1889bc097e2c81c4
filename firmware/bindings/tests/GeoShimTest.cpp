// The geometric find binding through the real interpreter on scenes
// captured from BMP files (the geometric search's test shape): its
// parameter list and the two generations of rotation keys, a run and every
// result key, counting and the per-match conditions, the run-time keys, the
// statistics and the snapshot (remote teach and the relocation it hands on:
// TeachingShimTest.cpp).
#include <gtest/gtest.h>
#include <tcl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bindings/GeoShim.h"
#include "bindings/tests/BindTestSupport.h"
#include "bindings/tests/ToolShimFixture.h"
#include "inspection/InspectionData.h"
#include "vxworks/console.h"

namespace lmsx::test::tool_scene {
namespace {

using geo_support::Pose;

// Drives the geo command through a Tcl interpreter and compares its answers with the parameters,
// results and statistics the shim holds. Tests that search first teach a tool, then set the scene
// with showShapes and run the command by its bare name. The result keys, the conditions and the
// statistics read after that speak of the latest run, so a key has to be read before the scene is
// run again. The creation tests need no scene: they hand over a parameter list and look at the
// converted values or at the console text.
class GeoShimTest : public ToolSceneTest {
protected:
    GeoShim& geo(const char* name) { return shimOf<GeoShim>(name, TT_GEO); }
    void teach(const std::string& name, const std::string& more = "")
    {
        teachShape("geo", name, more);
        // ASSERT_TRUE returns from the function it stands in, so this helper has to be void. The
        // status mask is printed on failure because it is what the tool left behind when teaching
        // did not succeed.
        ASSERT_TRUE(static_cast<GeoTool*>(geo(name.c_str()).GetToolPtr())->is_initialized())
            << geo(name.c_str()).GetResults()->status_mask;
    }
};

// Only an unknown search, threshold or rotation type and an edge flag of
// no flag word refuse a list; numbers read as atoi and atof read them.
TEST_F(GeoShimTest, ParameterListsConvertTheirValuesAndRefuseOnlyUnknownWords)
{
    // A row either expects an error text and leaves check empty, or has a null error and a check.
    // Calling an empty std::function throws, so check runs only after created() answered true.
    struct Case {
        const char* label;
        const char* list;
        const char* error;  // null: created
        std::function<void(const TY_GEO_TOOL_PARAMS&)> check;
    };
    const Case cases[] = {
        {"defaults", "", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             EXPECT_EQ(p.search_roi_right, 639);
             EXPECT_EQ(p.search_roi_bottom, 479);
             EXPECT_EQ(p.acceptance_level, 80);
             EXPECT_EQ(p.using_adaptive_threshold, 1);
             EXPECT_EQ(p.fixed_threshold, 6);
             EXPECT_EQ(p.rotation_degree_ccw, -45);
             EXPECT_EQ(p.rotation_degree_cw, 45);
             EXPECT_EQ(p.allow_extra_edge, 1);
             EXPECT_EQ(p.generate_status_and_search_level, 1);
             EXPECT_EQ(p.max_time_ms, 30000);
             EXPECT_EQ(p.local_minima_mode, 2);
             EXPECT_EQ(p.inspection_number, -1);
         }},
        {"words, numbers and flags",
         "param_search_type count param_search_count 4 param_acceptance_level 65 param_scaling_factor_min 0.9 "
         "param_scaling_factor_max 1.1 param_threshold_type edge_strength param_brightness_limit_upper 200 "
         "param_brightness_limit_lower 20 param_extra_edges FALSE param_extra_edge_length 7 param_missing_edges True "
         "param_missing_edge_length 8 param_reference_edge_length 9 param_generate_status_and_search_level 0 "
         "param_top_search_level 3 param_remote_teachable TRUE param_max_time 5000 param_avoid_local_minima enabled "
         "param_reference_point {1.5 2.5}",
         nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             EXPECT_EQ(p.search_type, 1);
             EXPECT_EQ(p.search_count, 4);
             EXPECT_EQ(p.acceptance_level, 65);
             // 0.9 and 1.1 have no exact binary form, hence the float comparison here, while 2.5
             // further down is exact and can be compared with EXPECT_EQ.
             EXPECT_FLOAT_EQ(p.min_scaling_factor, 0.9f);
             EXPECT_FLOAT_EQ(p.max_scaling_factor, 1.1f);
             // The word edge_strength turns the adaptive threshold off; the default, checked in
             // the first row, is 1.
             EXPECT_EQ(p.using_adaptive_threshold, 0);
             EXPECT_EQ(p.brightness_limit_upper, 200);
             EXPECT_EQ(p.brightness_limit_lower, 20);
             // FALSE here and True for the missing edges show that flag words are taken in more
             // than one letter case. The search type is stricter: All is refused further down.
             EXPECT_EQ(p.allow_extra_edge, 0);
             EXPECT_EQ(p.min_extra_edge_length, 7);
             EXPECT_EQ(p.allow_missing_edges, 1);
             EXPECT_EQ(p.min_missing_edge_length, 8);
             EXPECT_EQ(p.min_reference_edge_length, 9);
             EXPECT_EQ(p.generate_status_and_search_level, 0);
             EXPECT_EQ(p.top_search_level, 3);
             EXPECT_EQ(p.remote_teachable, 1);
             EXPECT_EQ(p.max_time_ms, 5000);
             // The word enabled gives 1. The two later rows with auto and Enabled fall back to 2,
             // which is also the default, so an unknown word is not an error here.
             EXPECT_EQ(p.local_minima_mode, 1);
             EXPECT_EQ(p.reference_point_y, 2.5);
         }},
        {"the second threshold wins", "param_threshold_value 10 param_expanded_threshold_value 40", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) { EXPECT_EQ(p.fixed_threshold, 40); }},
        {"local minima: any other word decides", "param_avoid_local_minima auto", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) { EXPECT_EQ(p.local_minima_mode, 2); }},
        {"local minima words as written", "param_avoid_local_minima Enabled", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) { EXPECT_EQ(p.local_minima_mode, 2); }},
        {"newer rotation keys, negated", "param_rotation_ccw_v2 10 param_rotation_cw_v2 20", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             // The newer keys are negated and also change sides: the clockwise 20 becomes the
             // counter clockwise limit -20, and the counter clockwise 10 becomes the clockwise
             // limit -10. Negating alone would leave the lower limit above the upper one.
             EXPECT_EQ(p.rotation_degree_ccw, -20);
             EXPECT_EQ(p.rotation_degree_cw, -10);
         }},
        {"older rotation keys", "param_rotation_ccw -10 param_rotation_cw 20", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             // The older keys go into the fields of the same name with their signs unchanged.
             EXPECT_EQ(p.rotation_degree_ccw, -10);
             EXPECT_EQ(p.rotation_degree_cw, 20);
         }},
        {"the newer keys hide the older", "param_rotation_ccw_v2 5 param_rotation_ccw -30 param_rotation_cw 30",
         nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             // One newer key is enough to shut out both older ones: -30 and 30 appear nowhere. The
             // 5 becomes the clockwise limit -5, and the other limit keeps its default -45 because
             // the newer clockwise key is absent.
             EXPECT_EQ(p.rotation_degree_ccw, -45);
             EXPECT_EQ(p.rotation_degree_cw, -5);
         }},
        {"a clockwise key alone is ignored", "param_rotation_cw 20", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             // Without a counter clockwise key the 20 is dropped and both limits keep their
             // defaults.
             EXPECT_EQ(p.rotation_degree_ccw, -45);
             EXPECT_EQ(p.rotation_degree_cw, 45);
         }},
        {"bad threshold type", "param_threshold_type fixed", "bad param_threshold_type", {}},
        {"bad edge flag", "param_extra_edges maybe", "bad param_extra_edges \"maybe\"", {}},
        {"status flag of another word", "param_generate_status_and_search_level on", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) { EXPECT_EQ(p.generate_status_and_search_level, 0); }},
        {"numbers of other words", "param_scaling_factor_min abc param_search_count 2.5 param_max_time 100ms",
         nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             // atof finds no number in abc and gives 0, atoi stops at the point of 2.5 and at the
             // letters of 100ms. The values are stored as read, without falling back to the
             // defaults.
             EXPECT_EQ(p.min_scaling_factor, 0.0f);
             EXPECT_EQ(p.search_count, 2);
             EXPECT_EQ(p.max_time_ms, 100);
         }},
        {"rotation limit of another word", "param_rotation_ccw_v2 ten param_rotation_cw_v2 20", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             // The word ten reads as 0, but the key still counts as given: the clockwise limit
             // becomes 0, not the default 45.
             EXPECT_EQ(p.rotation_degree_ccw, -20);
             EXPECT_EQ(p.rotation_degree_cw, 0);
         }},
        {"search region of six numbers", "param_search_region {ellipse 1 2 3 4 0 0}", nullptr,
         [](const TY_GEO_TOOL_PARAMS& p) {
             // The first number after the shape word is the left edge and the fourth the bottom
             // edge.
             EXPECT_EQ(p.search_roi_left, 1);
             EXPECT_EQ(p.search_roi_bottom, 4);
         }},
        {"bad search type", "param_search_type All", "bad param_search_type \"All\"", {}},
        {"bad rotation type", "param_rotation_type turned", "bad param_rotation_type", {}},
        {"odd list", "param_max_time", "bad parameter list", {}},
    };
    // One capture spans all rows, because the rotation message is looked for once after the loop.
    ConsoleCapture console;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = "g";
        // Each row gets a command name of its own, g1, g2 and so on, so no row meets a tool that
        // an earlier one created.
        name += std::to_string(++number);
        if (created("geo", name, c.list, "tcl_geo", c.error)) {
            c.check(*geo(name.c_str()).GetParams());
        }
    }
    // The row with param_rotation_ccw_v2 5 causes this message: it is the one that gives a counter
    // clockwise key without the clockwise key of the same generation.
    EXPECT_NE(console.text().find("found counter clockwise rotation but no clockwise rotation"), std::string::npos);
}

// A creation that stops leaves one tracking-log entry: the key whose word
// was refused (the first one only), or a word count other than three.
TEST_F(GeoShimTest, StoppedCreationsAreRecordedInTheTrackingLog)
{
    // An entry takes two lines, and the second is indented by two spaces. The tests append the
    // recorded text and a newline, so a longer text on that line would not match.
    const std::string entry = "FAILURE {PERSISTENCE} GeoShim::CreateShim()\n  ";
    // Counts the entries by their method name. The search goes on one character after each hit,
    // which counts a hit once and still finds the next.
    auto entries = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("GeoShim::CreateShim()"); at != std::string::npos;
             at = text.find("GeoShim::CreateShim()", at + 1)) {
            ++count;
        }
        return count;
    };
    struct Case {
        const char* list;
        const char* recorded;
    };
    // The second row has two bad words but expects one entry, for the threshold type: conversion
    // stops at the first refused word. The third row shows that 2 is no flag word, though it is a
    // number.
    const Case cases[] = {
        {"param_search_type All", "...Finished 'param_search_type' (?)"},
        {"param_threshold_type fixed param_extra_edges maybe", "...Finished 'param_threshold_type' (?)"},
        {"param_missing_edges 2", "...Finished 'param_missing_edges' (?)"},
        {"param_rotation_type turned", "...Finished 'param_rotation_type' (?)"},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // A new capture for each row keeps the entries of earlier rows out of the count.
        ConsoleCapture console;
        evalOk("geo r" + std::to_string(++number) + " {" + c.list + "}");
        EXPECT_NE(console.text().find(entry + c.recorded + "\n"), std::string::npos) << console.text();
        EXPECT_EQ(entries(console.text()), 1u) << console.text();
    }
    {
        ConsoleCapture console;
        evalOk("geo fine {param_max_time 100}");
        EXPECT_EQ(entries(console.text()), 0u) << console.text();
    }
    std::vector<Tcl_Obj*> holder;
    // The array holds four words so that a count of 4 stays within it; a count of 2 uses just the
    // first two.
    Tcl_Obj* const* words = bindtest::wordsOf(holder, {"geo", "fine", "{}", "extra"});
    for (const int count : {2, 4}) {
        SCOPED_TRACE(count);
        ConsoleCapture console;
        // CreateShim is called directly because the test has to choose the word count itself. The
        // shim of the existing tool fine serves as the object to call it on.
        EXPECT_EQ(geo("fine").CreateShim(interp->get(), count, words), TCL_ERROR);
        EXPECT_NE(console.text().find(entry + "Incorrect Argument Count\n"), std::string::npos) << console.text();
        EXPECT_EQ(entries(console.text()), 1u) << console.text();
    }
    // The words are released only here, since both passes of the loop use them.
    bindtest::dropWords(holder);
}

TEST_F(GeoShimTest, RunFindsTheShapeAndAnswersEveryResultKey)
{
    teach("g");
    showShapes({Pose{200, 150, 25.0}});
    ASSERT_EQ(evalOk("g"), "1");
    EXPECT_EQ(evalOk("g result_success"), "1");
    EXPECT_EQ(evalOk("g result_match_count"), "1");
    EXPECT_EQ(evalOk("g result_max_time_exceeded"), "0");
    EXPECT_NE(evalOk("g result_execution_time"), "0");
    EXPECT_NEAR(number("lindex [g result_best_match_location_point] 0 0"), 200, 2.0);
    EXPECT_NEAR(number("lindex [g result_best_match_location_point] 0 1"), 150, 2.0);
    EXPECT_NEAR(number("g result_best_match_rotation"), 25.0, 2.5);
    EXPECT_NEAR(number("lindex [g result_rotation_origin] 0 0"), 200, 2.0);
    // The offset is measured from the taught position: a part found at x 200 with an offset of
    // -120 was taught at x 320.
    EXPECT_NEAR(number("lindex [g result_best_match_offset_point] 0 0"), -120, 2.0);
    EXPECT_GT(number("g result_best_match_percent"), 80.0);
    EXPECT_NEAR(number("g result_best_match_scale"), 1.0, 0.05);
    // The values of these two keys are not compared, here and for the mask and levels below; the
    // keys only have to answer with a number.
    number("g result_best_match_extra_edges");
    number("g result_best_match_missing_edges");
    // The answer is a list whose first element is the list of matches, so lindex 0 comes before
    // counting. The same holds for the angles and the profile.
    EXPECT_EQ(evalOk("llength [lindex [g result_match_locations] 0]"), "1");
    EXPECT_NEAR(number("lindex [g result_match_angles] 0 0"), 25.0, 2.5);
    EXPECT_EQ(evalOk("llength [lindex [g result_match_profile] 0]"), "9");
    // With a single match the highest and lowest percent may be equal, so the comparison allows
    // that.
    EXPECT_GE(number("g result_max_match_percent"), number("g result_min_match_percent"));
    number("g result_status_mask");
    number("g result_threshold_level");
    number("g result_search_level");
    // Sets change nothing: some answer 1, the others the value.
    EXPECT_EQ(evalOk("g result_match_count 5"), "1");
    EXPECT_EQ(evalOk("g result_match_angles x"), "1");
    EXPECT_EQ(evalOk("g result_success 0"), "1");
    // The earlier attempt to set the count to 5 left the result of the run in place.
    EXPECT_EQ(evalOk("g result_match_count"), "1");
    // An unknown result key gives an empty answer instead of a Tcl error.
    EXPECT_EQ(evalOk("g result_nothing"), "");
    // Without a match the best match answers zeros.
    showShapes({});
    evalOk("g");
    EXPECT_EQ(evalOk("g result_success"), "0");
    EXPECT_EQ(evalOk("g result_best_match_percent"), "0.0");
    EXPECT_EQ(evalOk("g result_best_match_location_point"), "{0.00 0.00}");
    TY_TRANS_ROT_DATA* relocation = nullptr;
    // After a run without a match the call returns 1, as there is no found position to relocate
    // by.
    EXPECT_EQ(geo("g").get_relative_reloc_info(&relocation), 1);
}

TEST_F(GeoShimTest, CountedMatchesAreCheckedByIndex)
{
    // Up to three matches are asked for, but the scene has two parts. That leaves index 3 within
    // the search count yet without a match, which a row below relies on.
    teach("g", "param_search_type count param_search_count 3");
    showShapes({Pose{150, 130, 0.0}, Pose{470, 350, 10.0}});
    evalOk("g");
    ASSERT_EQ(evalOk("g result_match_count"), "2");
    EXPECT_EQ(evalOk("llength [lindex [g result_match_locations] 0]"), "2");
    EXPECT_EQ(evalOk("llength [lindex [g result_match_angles] 0]"), "2");
    // Puts the match index right after the name so the rows read well; makeCondition takes it
    // last.
    auto indexed = [](const char* name, int32_t index, float low, float high, float tolLow, float tolHigh) {
        return tool_shim::makeCondition(name, low, high, tolLow, tolHigh, index);
    };
    struct Case {
        const char* label;
        TestCondition condition;
        bool teach;
        bool pass;
    };
    // Several rows set the two pairs of limits against each other to show which one is used. For
    // extra edges, -2 to -1 can hold no count while 0 to 1000 can, so the test passes with the
    // toleranced pair and fails when teaching uses the plain pair. Match percents fail on 0 to 10
    // although 0 to 100 would accept them. Indexes start at 1, so 0 and 3 both fail.
    const Case cases[] = {
        {"percent of match 2", indexed("result_match_percents", 2, 80, 100, 0, 0), false, true},
        {"percents ignore the toleranced limits", indexed("result_match_percents", 1, 0, 10, 0, 100), false, false},
        {"no third match", indexed("result_match_percents", 3, 0, 100, 0, 100), false, false},
        {"index 0", indexed("result_match_extra_edges", 0, 0, 1000, 0, 1000), false, false},
        {"extra edges take the toleranced limits", indexed("result_match_extra_edges", 1, -2, -1, 0, 1000), false,
         true},
        {"and the limits when teaching", indexed("result_match_extra_edges", 1, -2, -1, 0, 1000), true, false},
        {"missing edges", indexed("result_match_missing_edges", 2, 0, 1000, 0, 1000), false, true},
        {"the count", indexed("result_match_count", 0, 2, 2, 2, 2), false, true},
        {"another count", indexed("result_match_count", 0, 3, 5, 3, 5), false, false},
        {"extra edges in all", indexed("result_extra_edges_total", 0, -5, -1, -5, -1), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::list<TestCondition> conditions{c.condition};
        // Starts as the opposite of the expected verdict, so an evaluation that leaves pass
        // untouched is noticed.
        bool pass = !c.pass;
        // The return value is 0 for failed conditions too; the verdict comes back through pass
        // alone.
        EXPECT_EQ(geo("g").EvaluateTest(&conditions, pass, c.teach), 0);
        EXPECT_EQ(pass, c.pass);
    }
    // The limits are all zero because UpdateTest judges nothing here: it writes the measured value
    // into each condition, the match count 2 into the first and the percent of match 2 into the
    // second.
    std::list<TestCondition> measured{indexed("result_match_count", 0, 0, 0, 0, 0),
                                      indexed("result_match_percents", 2, 0, 0, 0, 0)};
    geo("g").UpdateTest(&measured);
    EXPECT_EQ(measured.front().first.value, 2.0f);
    EXPECT_GT(measured.back().first.value, 80.0f);
    // Through a test tool.
    evalOk("test two {param_input1 g param_condition1 {result_match_count {1 2 2 0 0}}}");
    EXPECT_EQ(evalOk("two"), "1");
}

TEST_F(GeoShimTest, ASearchOutOfTimeFailsItsCondition)
{
    // A time limit of 0 makes the search run out of time even though the part is in the scene.
    teach("g", "param_max_time 0");
    showShapes({Pose{200, 150, 25.0}});
    evalOk("g");
    EXPECT_EQ(evalOk("g result_max_time_exceeded"), "1");
    // Only the name and the enabled flag are set, no limits: the time-out itself decides this
    // condition.
    TestCondition timed;
    timed.name = "result_max_time_exceeded";
    timed.enabled = 1;
    std::list<TestCondition> conditions{timed};
    // Starts as true, so only the evaluation can have made it false.
    bool pass = true;
    geo("g").EvaluateTest(&conditions, pass, false);
    EXPECT_FALSE(pass);
}

TEST_F(GeoShimTest, RunTimeKeysConvertTheirValuesAndTeachAgain)
{
    teach("g");
    ConsoleCapture console;
    // The order of the calls matters. The word soon sets the time to 0, and 5000 has to follow or
    // the search at the end would run out of time. The word sideways answers 1 because count was
    // set just before it, and on answers 0 after TRUE had set 1, which shows a conversion and not
    // a leftover value.
    expectCalls({
        {"g param_max_time soon", TCL_OK, "0"},
        {"g param_max_time 5000", TCL_OK, "5000"},
        {"g param_search_type count", TCL_OK, "1"},
        // An instance call keeps the type for a word of no table.
        {"g param_search_type sideways", TCL_OK, "1"},
        {"g param_search_type first", TCL_OK, "0"},
        {"g param_generate_status_and_search_level TRUE", TCL_OK, "1"},
        {"g param_generate_status_and_search_level on", TCL_OK, "0"},
        {"g param_remote_teachable True", TCL_OK, "1"},
        {"g param_reference_point {4 5}", TCL_OK, "{4.00 5.00}"},
        // Creation-only keys answer nothing and change nothing.
        {"g param_acceptance_level", TCL_OK, ""},
        {"g param_scaling_factor_min 2", TCL_OK, ""},
    });
    EXPECT_EQ(geo("g").GetParams()->max_time_ms, 5000);
    // The tool was taught again with the new time.
    auto* tool = static_cast<GeoTool*>(geo("g").GetToolPtr());
    // The tool keeps parameters of its own apart from the shim's, so both are checked for the new
    // time.
    EXPECT_EQ(tool->get_params_ptr()->max_time_ms, 5000);
    // The 2 given for this creation-only key was not stored.
    EXPECT_FLOAT_EQ(geo("g").GetParams()->min_scaling_factor, 1.0f);
    // Taught again, it still finds the part.
    showShapes({Pose{200, 150, 25.0}});
    evalOk("g");
    EXPECT_EQ(evalOk("g result_success"), "1");
    EXPECT_NEAR(number("lindex [g result_best_match_location_point] 0 0"), 200, 2.0);
}

TEST_F(GeoShimTest, StatisticsAndSnapshot)
{
    teach("g", "param_search_type count param_search_count 3");
    showShapes({Pose{150, 130, -10.0}});
    evalOk("g");
    // Copied, because the next run updates the statistics in the shim.
    const TY_GEO_TOOL_STATS first = *geo("g").GetStats();
    EXPECT_EQ(first.match_count_min, 1.0);
    EXPECT_EQ(first.match_count_max, 1.0);
    EXPECT_NEAR(first.match_angle_min, -10.0, 2.5);
    showShapes({Pose{150, 130, 0.0}, Pose{470, 350, 20.0}});
    evalOk("g");
    const TY_GEO_TOOL_STATS& second = *geo("g").GetStats();
    EXPECT_EQ(second.match_count_max, 2.0);
    // The minimum still comes from the first run with its one match, and the maximum from the
    // second with two. The angles work the same way: -10 is kept from the first run and 20 added
    // by the second.
    EXPECT_EQ(second.match_count_min, 1.0);
    EXPECT_NEAR(second.match_angle_min, -10.0, 2.5);
    EXPECT_NEAR(second.match_angle_max, 20.0, 2.5);
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(geo("g").take_tool_snapshot(&snapshot), 0);
    // The test owns the block from here on and frees it at the end of the scope.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // The block is read only after cleanup, so its contents must not depend on the command still
    // being there.
    eval("cleanup");
    const auto* params = block->parameters<TY_GEO_TOOL_PARAMS>();
    ASSERT_NE(params, nullptr);
    // The snapshot carries no pointer to the mask segments, nor to the applied relocation further
    // down; such a pointer could outlive what it points to.
    EXPECT_EQ(params->roi_mask_segments_ptr, nullptr);
    EXPECT_EQ(params->search_type, 1);
    const auto* results = block->results<TY_GEO_TOOL_RESULTS>();
    ASSERT_NE(results, nullptr);
    // The results are those of the latest run, with its two parts, not totals over both runs.
    EXPECT_EQ(results->match_count, 2);
    EXPECT_EQ(results->matches.size(), 2u);
    EXPECT_EQ(results->applied_trans_rot_ptr, nullptr);
    EXPECT_NE(block->statistics<TY_GEO_TOOL_STATS>(), nullptr);
}

}  // namespace
}  // namespace lmsx::test::tool_scene
