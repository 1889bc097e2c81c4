// The math binding through scripts on a BMP scene: input references and the
// operation with their refusals, runs over tool results and constants, the
// keys, conditions, remote teach and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <string>

#include "bindings/tests/ResultToolsFixture.h"

namespace lmsx::math_shim_test {

using test::result_tools::ResultToolShimTest;

constexpr const char* kGrayPlusTen = "param_inputs {{gray result_average 1 n} {USERCONST c 10 n}} param_operation add";

std::string constants(int count)
{
    std::string inputs;
    for (int i = 0; i < count; ++i) {
        inputs += " {USERCONST c " + std::to_string(i) + " n}";
    }
    return "param_inputs {" + inputs + "}";
}

class MathShimTest : public ResultToolShimTest {
protected:
    MathShimTest() : ResultToolShimTest("math", "sum") {}
    MathShim& math(const char* name = "sum") { return shimOf<MathShim>(name, TT_MATH); }
};

// Every list of key-value pairs is taken: the inputs that resolve are
// stored, the others reported on the console; an unknown operation is the
// tool's to report.
TEST_F(MathShimTest, CreationStoresWhatResolvesAndReportsTheRest)
{
    checkCreationsWithInputs({
        {kGrayPlusTen, true, ""},
        {"param_inputs {{left result_largest_blob_location 1 y} {USERCONST c 1.5e2 n extra words}}", true, ""},
        // The selector, and the index, may be left out where no point needs them.
        {"param_inputs {{gray result_average 1}}", true, ""},
        {"param_inputs {{gray result_average}}", true, ""},
        {"param_operation divide", true, ""},
        {"param_operation Add", true, ""},
        {"param_inputs {{gray result_average 1 n}x}", true, ""},
        {"param_inputs {{nowhere result_average 1 n}}", true, ""},
        {"param_inputs {{gray result_colour 1 n}}", true, ""},
        {"param_inputs {{left result_largest_blob_location 1}}", true, ""},
        {"param_inputs {{USERCONST c ten n}}", true, ""},
        {"param_inputs", false, "bad parameter list"},
    });
    EXPECT_EQ(evalOk("array exists tcl_math"), "0");
    for (const auto& [list, line] : std::vector<std::pair<std::string, std::string>>{
             {"{{gray result_average 1 n}x}", "math tool invalid inputs list"},
             {"{{nowhere result_average 1 n}}", "math tool invalid tool no shim found (nowhere)"},
             {"{{gray result_colour 1 n}}", "(math tool) tool result not found (gray - result_colour (-1) )"},
             {"{{left result_largest_blob_location 1}}", "math tool result gives no number"}}) {
        const std::string console = consoleOf("math t2 {param_inputs " + list + "}");
        EXPECT_NE(console.find(line), std::string::npos) << list << "\n" << console;
        eval("cleanup");
        recreateInputs();
    }

    // An earlier line's keys do not pass for a later line's.
    evalOk("math a {param_operation subtract}; math b {param_inputs {}}");
    EXPECT_EQ(evalOk("b param_operation"), "");
}

TEST_F(MathShimTest, RunsComputeFromToolResultsAndConstants)
{
    struct Case {
        const char* parameters;
        double output;
    };
    const Case cases[] = {
        {kGrayPlusTen, 210.0},
        {"param_inputs {{left result_largest_blob_location 1 x} {right result_largest_blob_location 1 X}} "
         "param_operation subtract",
         -300.0},
        {"param_inputs {{gray result_average 1 n} {USERCONST c 199 n}} param_operation greaterthan", 1.0},
        {"param_inputs {{USERCONST c -2.5 n}} param_operation abs", 2.5},
    };
    runInputs();
    for (const Case& c : cases) {
        create(c.parameters);
        EXPECT_EQ(evalOk("sum"), "1") << c.parameters;
        EXPECT_EQ(evalOk("sum result_success"), "1") << c.parameters;
        EXPECT_NEAR(number("sum result_output"), c.output, 0.01) << c.parameters;
        eval("cleanup");
        recreateInputs();
        runInputs();
    }

    // At most 100 inputs are read.
    create(constants(120) + " param_operation count");
    evalOk("sum");
    EXPECT_EQ(number("sum result_output"), 100.0);

    running(false);
    EXPECT_EQ(evalOk("sum"), "0");
    EXPECT_EQ(number("sum result_output"), 0.0);
}

TEST_F(MathShimTest, TheOperationIsReadAndSetThroughTheTool)
{
    create(kGrayPlusTen);
    EXPECT_EQ(evalOk("sum param_operation"), "add");
    EXPECT_EQ(evalOk("sum param_operation multiply"), "multiply");
    // The tool keeps its operation for a word it does not know.
    EXPECT_EQ(evalOk("sum param_operation times"), "multiply");
    std::string result;
    runInputs();
    evalOk("sum");
    EXPECT_NEAR(number("sum result_output"), 2000.0, 0.01);
    // Results cannot be set; other keys answer nothing.
    EXPECT_EQ(evalOk("sum result_output 5"), "2000.0");
    EXPECT_EQ(evalOk("sum result_nothing"), "");
    EXPECT_EQ(eval("sum result_output 5 6", &result), TCL_ERROR);
}

TEST_F(MathShimTest, ConditionsAreJudgedByTheToolAndRemoteTeachStoresTheOutput)
{
    runInputs();
    create(kGrayPlusTen);
    evalOk("sum");
    checkVerdicts("sum", {
                             {"result_output {1 200 220 0 0}", "1"},
                             {"result_output {1 0 100 0 0}", "0"},
                         });
    EXPECT_NEAR(taughtLimit("sum", "result_output"), 210.0, 0.01);
    // A comparison's output is not taught.
    evalOk("sum param_operation greaterthan; sum");
    EXPECT_EQ(taughtLimit("sum", "result_output"), 0.0);
}

TEST_F(MathShimTest, TheSnapshotKeepsTheResultsAfterTheBindingIsGone)
{
    runInputs();
    create(kGrayPlusTen);
    evalOk("sum");
    std::unique_ptr<ToolDataBlock> block = snapshotOf("sum");
    eval("cleanup");
    const auto* results = block->results<MathToolResults>();
    ASSERT_NE(results, nullptr);
    EXPECT_NEAR(results->output, 210.0f, 0.01f);
    EXPECT_NE(block->statistics<TY_TOOL_STATS>(), nullptr);
}

}  // namespace lmsx::math_shim_test
