// The coordinate binding through scripts on a BMP scene: its three input
// references (tool results and constants) with their refusals, a run on
// the discs, conditions, remote teach and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <string>

#include "bindings/tests/ResultToolsFixture.h"

namespace lmsx::coordinate_shim_test {

using test::result_tools::ResultToolShimTest;

constexpr const char* kOnTheLeftDisc =
    "param_coordinate_x {{left result_largest_blob_location 0 x}} "
    "param_coordinate_y {{left result_largest_blob_location 0 Y}} "
    "param_coordinate_angle {{USERCONST c 12.5 n}}";

std::string withAngle(const std::string& angle)
{
    return "param_coordinate_x {{USERCONST c 1 n}} param_coordinate_y {{USERCONST c 2 n}} "
           "param_coordinate_angle " +
           angle;
}

class CoordinateShimTest : public ResultToolShimTest {
protected:
    CoordinateShimTest() : ResultToolShimTest("coordinate", "c") {}
    CoordinateShim& coordinate(const char* name = "c") { return shimOf<CoordinateShim>(name, TT_COORDINATE); }
};

// Every list of key-value pairs is taken: each input that resolves is
// stored (a constant or index as atof and atoi read it), each other one is
// reported on the console and left out.
TEST_F(CoordinateShimTest, CreationStoresTheInputsThatResolveAndReportsTheOthers)
{
    const std::string longName(80, 'n');
    const struct {
        std::string list;
        int stored;          // inputs the tool holds
        const char* report;  // the console line, or "" for none
    } cases[] = {
        {kOnTheLeftDisc, 3, ""},
        {withAngle("{{gray result_average 1 n}}"), 3, ""},
        {withAngle("{{USERCONST c 1e1 n}}"), 3, ""},
        {withAngle("{{USERCONST c one n}}"), 3, ""},
        {withAngle("{{gray result_average first n}}"), 3, ""},
        {"param_coordinate_x {{USERCONST c 1 n}} param_coordinate_y {{USERCONST c 2 n}}", 2, ""},
        {withAngle("{{USERCONST c 1 n} {USERCONST c 2 n}}"), 2, "coordinate tool invalid input."},
        {withAngle("{{USERCONST c 1 n}x}"), 2, "coordinate tool invalid inputs list 0"},
        {withAngle("{{USERCONST c {1 n}x}}"), 2, "coordinate tool invalid inputs list 1"},
        {withAngle("{{USERCONST c 1}}"), 2, ""},
        {withAngle("{{USERCONST c 1 n extra}}"), 2, ""},
        {withAngle("{{nowhere result_average 1 n}}"), 2, "coordinate tool invalid tool no shim found (nowhere)"},
        {withAngle("{{gray result_areas 1 n}}"), 2,
         "Error parsing TCL inspect script - (coordinate tool) tool result not found (gray - result_areas (-1) ) \n"},
        // A point result needs its coordinate, a text result gives no number.
        {withAngle("{{left result_largest_blob_location 0 z}}"), 2, "coordinate tool result gives no number"},
        {withAngle("{{gray param_tool_name 0 n}}"), 2, "coordinate tool result gives no number"},
        {withAngle("{{" + longName + " result_average 0 n}}"), 2, "coordinate tool name longer than 79"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        const std::string console = consoleOf("coordinate t1 {" + c.list + "}");
        EXPECT_EQ(console.find("parameter list not fully applied"), std::string::npos) << console;
        EXPECT_NE(console.find(c.report), std::string::npos) << console;
        auto* tool = static_cast<CoordinateTool*>(coordinate("t1").GetToolPtr());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetNumInputs(), c.stored);
        eval("cleanup");
        recreateInputs();
    }
    checkCreationsWithInputs({{"param_coordinate_x", false, "bad parameter list"}});
    EXPECT_EQ(evalOk("array exists tcl_coordinateShim"), "0");
}

TEST_F(CoordinateShimTest, ARunAssemblesTheCoordinateFromTheDiscAndTheConstant)
{
    create(kOnTheLeftDisc);
    runInputs();
    EXPECT_EQ(evalOk("c"), "1");
    const CoordinateToolResults& r = *coordinate().GetResultsPtr();
    EXPECT_EQ(r.success, 1);
    EXPECT_NEAR(r.x, 150.0f, 0.5f);
    EXPECT_NEAR(r.y, 240.0f, 0.5f);
    EXPECT_NEAR(std::fabs(r.angle), 12.5f, 1e-4f);
    EXPECT_TRUE(coordinate().Succeeded());
    // Keys give nothing.
    EXPECT_EQ(evalOk("c result_coordinate_x"), "");
    EXPECT_EQ(evalOk("c result_coordinate_x 7"), "");

    // A tool that did not find its disc leaves the coordinate unreadable.
    show(test::tool_shim::Scene(40));
    runInputs();
    EXPECT_EQ(evalOk("c"), "1");
    EXPECT_EQ(coordinate().Succeeded(), 0);

    running(false);
    EXPECT_EQ(evalOk("c"), "0");
    EXPECT_EQ(coordinate().GetResultsPtr()->success, 0);
}

TEST_F(CoordinateShimTest, ConditionsAreJudgedByTheToolAndRemoteTeachStoresTheCoordinate)
{
    create(kOnTheLeftDisc);
    runInputs();
    evalOk("c");
    checkVerdicts("c", {
                           {"result_coordinate_x {1 140 160 0 0}", "1"},
                           {"result_coordinate_x {1 160 170 0 0}", "0"},
                           {"result_coordinate_y {1 230 250 0 0}", "1"},
                           {"result_coordinate_y {1 0 10 0 0}", "0"},
                       });
    EXPECT_NEAR(taughtLimit("c", "result_coordinate_y"), 240.0, 0.5);
}

TEST_F(CoordinateShimTest, TheSnapshotKeepsTheResultsAfterTheBindingIsGone)
{
    create(kOnTheLeftDisc);
    runInputs();
    evalOk("c");
    std::unique_ptr<ToolDataBlock> block = snapshotOf("c");
    eval("cleanup");
    const auto* results = block->results<CoordinateToolResults>();
    ASSERT_NE(results, nullptr);
    EXPECT_NEAR(results->x, 150.0f, 0.5f);
    EXPECT_NE(block->statistics<TY_TOOL_STATS>(), nullptr);
}

}  // namespace lmsx::coordinate_shim_test
