// The measure binding through scripts on a BMP scene: creation with good
// and bad parameter lists, the parameter record it fills, a measurement
// between two blob tools and every result key, the keys set at run time,
// conditions, remote teach and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <string>

#include "bindings/tests/ResultToolsFixture.h"

namespace lmsx::measure_shim_test {

using test::result_tools::ResultToolShimTest;

constexpr const char* kBetweenDiscs = "param_input1 left param_input2 right";

class MeasureShimTest : public ResultToolShimTest {
protected:
    MeasureShimTest() : ResultToolShimTest("measure", "m") {}
    MeasureShim& measure(const char* name = "m") { return shimOf<MeasureShim>(name, TT_MEASURE); }
};

// An origin, operation, array strategy or rotation type of no table refuses
// a list; an input that is no instance is reported and left out; measure
// points read as atoi reads them.
TEST_F(MeasureShimTest, CreationRefusesUnknownTypesAndReportsMissingInputs)
{
    checkCreationsWithInputs({
        {kBetweenDiscs, true, ""},
        {"param_input1 left param_input2 right param_origin_type relative_origin param_operation_type two_lines "
         "param_array_strategy largest_min_distance param_rotation_type relative param_offset_enabled true",
         true, ""},
        // A missing rotation tool is reported and leaves none.
        {"param_input1 left param_input2 right param_rotation_tool nowhere", true, ""},
        {"param_input1 nowhere param_input2 right", true, ""},
        {"param_input1 left param_input2 nowhere", true, ""},
        {"param_input1 left param_input2 right param_origin_type center", false, "param_origin_type"},
        {"param_input1 left param_input2 right param_origin_type Absolute_origin", false, "param_origin_type"},
        {"param_input1 left param_input2 right param_operation_type three_points", false,
         "Invalid Operation Type parsed: three_points"},
        {"param_input1 left param_input2 right param_array_strategy nearest", false,
         "Invalid Array Strategy parsed: nearest"},
        {"param_input1 left param_input2 right param_rotation_type Relative", false,
         "Invalid Rotation Type parsed: Relative"},
        {"param_input1 left param_input2 right param_input1_measure_point first", true, ""},
        {"param_input1 left param_input2 right param_input2_measure_point -1", true, ""},
        {"param_input1", false, "bad parameter list"},
    });
    EXPECT_EQ(evalOk("array exists tcl_MeasureShim"), "0");

    // The console keeps the lines the binding has always printed.
    const std::string console = consoleOf("measure m {param_input1 nowhere param_input2 far param_rotation_tool far "
                                          "param_input1_measure_point 2.5}");
    for (const char* line : {"m MeasureShim::CreateShim() ERROR - Null Input Tool 1 (nowhere) shim ptr \n",
                             "m MeasureShim::CreateShim() ERROR - Null Input Tool 2 far shim ptr \n",
                             "m MeasureShim::CreateShim() ERROR - Null Rotational Tool far shim ptr \n"}) {
        EXPECT_NE(console.find(line), std::string::npos) << line << console;
    }
    EXPECT_EQ(measure().GetParams()->inputs_present, 0);
    EXPECT_EQ(measure().GetParams()->input1_measure_point, 2u);
}

TEST_F(MeasureShimTest, TheParameterRecordHoldsWhatTheListSays)
{
    create(std::string(kBetweenDiscs) +
           " param_input1_measure_point reference_point param_input2_measure_point 3"
           " param_origin_type relative_origin param_operation_type array_and_line"
           " param_array_strategy largest_min_distance param_offset_enabled yes");
    const MeasureShimParams& p = *measure().GetParams();
    EXPECT_EQ(p.input1, FindShim(shimTable(), "left")->GetToolPtr());
    EXPECT_EQ(p.input2, FindShim(shimTable(), "right")->GetToolPtr());
    EXPECT_EQ(p.inputs_present, 3);
    EXPECT_EQ(p.input1_measure_point, 1u);
    EXPECT_EQ(p.input1_is_reference_point, 1);
    EXPECT_EQ(p.input2_measure_point, 3u);
    EXPECT_EQ(p.input2_is_reference_point, 0);
    EXPECT_EQ(p.origin_type, RELATIVE_ORIGIN);
    EXPECT_EQ(p.operation_type, MEASURE_ARRAY_AND_LINE);
    EXPECT_EQ(p.array_strategy, FARTHEST_POINT);
    EXPECT_EQ(p.offset_enabled, 1);

    // Defaults: measure point 1 of each input, everything else zero.
    create(kBetweenDiscs, "plain");
    const MeasureShimParams& d = *measure("plain").GetParams();
    EXPECT_EQ(d.input1_measure_point, 1u);
    EXPECT_EQ(d.input2_measure_point, 1u);
    EXPECT_EQ(d.operation_type, MEASURE_TWO_POINTS);
    EXPECT_EQ(d.offset_enabled, 0);
    create(std::string(kBetweenDiscs) + " param_offset_enabled false", "offsetOff");
    EXPECT_EQ(measure("offsetOff").GetParams()->offset_enabled, 0);
}

TEST_F(MeasureShimTest, ARunMeasuresBetweenTheDiscsAndEveryResultKeyAnswers)
{
    create(kBetweenDiscs);
    runInputs();
    EXPECT_EQ(evalOk("m"), "");
    EXPECT_EQ(evalOk("m result_success"), "1");
    EXPECT_NEAR(number("m result_distance"), 300.0, 0.5);
    EXPECT_NEAR(number("m result_distance_x"), 300.0, 0.5);
    EXPECT_NEAR(number("m result_distance_y"), 0.0, 0.5);
    EXPECT_NEAR(std::fabs(number("m result_angle")), 0.0, 0.5);
    EXPECT_GE(std::atoi(evalOk("m result_execution_time").c_str()), 0);
    // Each point key answers a list of one point.
    const TclList firstList(evalOk("m result_measure_location_point1").c_str());
    ASSERT_EQ(firstList.size(), 1);
    const TclList first(firstList.text(0).c_str());
    ASSERT_EQ(first.size(), 2);
    EXPECT_NEAR(first.toDouble(0), 150.0, 0.5);
    EXPECT_NEAR(first.toDouble(1), 240.0, 0.5);
    const TclList second(evalOk("lindex [m result_measure_location_point2] 0").c_str());
    ASSERT_EQ(second.size(), 2);
    EXPECT_NEAR(second.toDouble(0), 450.0, 0.5);
    EXPECT_EQ(TclList(evalOk("lindex [m result_point] 0").c_str()).size(), 2);

    // A value given to a result changes nothing and answers 1.
    EXPECT_EQ(evalOk("m result_distance 5"), "1");
    EXPECT_NEAR(number("m result_distance"), 300.0, 0.5);
    EXPECT_EQ(evalOk("m result_success 0"), "1");
    EXPECT_EQ(evalOk("m result_measure_location_point1 {0 0}"), "1");
    EXPECT_EQ(evalOk("m param_nothing"), "");
    std::string result;
    EXPECT_EQ(eval("m result_distance 5 6", &result), TCL_ERROR);

    // While the tools may not run, a run clears the results.
    running(false);
    evalOk("m");
    EXPECT_EQ(evalOk("m result_success"), "0");
    EXPECT_EQ(number("m result_distance"), 0.0);
}

// An instance call ignores an origin word of no table and stores a measure
// point as atoi reads it.
TEST_F(MeasureShimTest, MeasurePointsAndOriginAreSetAtRunTime)
{
    create(kBetweenDiscs);
    EXPECT_EQ(evalOk("m param_origin_type"), "0");
    EXPECT_EQ(evalOk("m param_origin_type relative_origin"), "1");
    EXPECT_EQ(measure().GetParams()->origin_type, RELATIVE_ORIGIN);
    EXPECT_EQ(evalOk("m param_origin_type sideways"), "1");

    EXPECT_EQ(evalOk("m param_input2_measure_point 4"), "");
    EXPECT_EQ(measure().GetParams()->input2_measure_point, 4u);
    EXPECT_EQ(evalOk("m param_input1_measure_point 3.5"), "");
    EXPECT_EQ(measure().GetParams()->input1_measure_point, 3u);
    EXPECT_EQ(evalOk("m param_input1_measure_point two"), "");
    EXPECT_EQ(measure().GetParams()->input1_measure_point, 0u);
    EXPECT_EQ(evalOk("m param_input1_measure_point"), "");
}

TEST_F(MeasureShimTest, ConditionsAreJudgedByTheToolAndRemoteTeachStoresTheMeasurement)
{
    create(kBetweenDiscs);
    runInputs();
    evalOk("m");
    checkVerdicts("m", {
                           {"result_distance {1 290 310 0 0}", "1"},
                           {"result_distance {1 100 200 0 0}", "0"},
                           {"result_angle {1 -10 10 0 0} result_distance {1 290 310 0 0}", "1"},
                           {"result_angle {1 -10 10 0 0} result_distance {1 100 200 0 0}", "0"},
                           {"result_angle {1 -10 10 0 0} result_distance_y {1 -1 1 0 0}", "1"},
                           {"result_angle {1 -10 10 0 0} result_distance_x {1 301 400 0 0}", "0"},
                       });
    EXPECT_NEAR(taughtLimit("m", "result_distance"), 300.0, 0.5);
}

TEST_F(MeasureShimTest, TheSnapshotKeepsTheResultsAfterTheBindingIsGone)
{
    create(kBetweenDiscs);
    runInputs();
    evalOk("m");
    std::unique_ptr<ToolDataBlock> block = snapshotOf("m");
    eval("cleanup");
    const auto* results = block->results<TY_MEASURE_TOOL_RESULTS>();
    ASSERT_NE(results, nullptr);
    EXPECT_NEAR(results->distance, 300.0f, 0.5f);
    EXPECT_EQ(results->success, 1);
    EXPECT_NE(block->statistics<TY_MEASURE_TOOL_STATS>(), nullptr);
}

}  // namespace lmsx::measure_shim_test
