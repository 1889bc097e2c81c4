// The math tool: every operation from a table, inputs of every kind, the
// statistics over array results, failures and the remote constants.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>

#include "FakeSourceTool.h"
#include "tools/inspection/MathTool.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace math_tool_test {

using inspection_test_support::FakeSourceTool;

MathInputs_t constant(float value)
{
    MathInputs_t in;
    std::strcpy(in.toolName, "USERCONST");
    in.constant = value;
    return in;
}

MathInputs_t fromTool(BaseTool* tool, TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id, int kind,
                      int index = 0, char coordinate = 0)
{
    MathInputs_t in;
    in.tool = tool;
    in.toolType = type;
    in.resultId = id;
    in.valueType = kind;
    in.index = index;
    in.coordinate = coordinate;
    return in;
}

class MathToolTest : public testing::Test {
protected:
    TempDataRoot root_;
};

TEST_F(MathToolTest, OperationsOnConstants)
{
    struct Case {
        const char* op;
        std::vector<float> inputs;
        float output;
        int valid;
        const char* text;  // null: not checked
    };
    const Case cases[] = {
        {"add", {2.5f, 4.0f}, 6.5f, 1, "6.500000      "},
        {"subtract", {2.5f, 4.0f}, -1.5f, 1, nullptr},
        {"multiply", {2.5f, 4.0f}, 10.0f, 1, nullptr},
        {"divide", {9.0f, 4.0f}, 2.25f, 1, nullptr},
        {"divide", {0.0f, 4.0f}, 0.0f, 1, nullptr},
        {"divide", {9.0f, 0.0f}, 0.0f, 1, nullptr},
        {"greaterthan", {3.0f, 2.0f}, 1.0f, 1, "true"},
        {"greaterthan", {2.0f, 2.0f}, 0.0f, 1, "false"},
        {"greaterthanequalto", {2.0f, 2.0f}, 1.0f, 1, "true"},
        {"lessthan", {1.0f, 2.0f}, 1.0f, 1, "true"},
        {"lessthanequalto", {3.0f, 2.0f}, 0.0f, 1, "false"},
        {"equalto", {0.1f, 0.1f}, 1.0f, 1, "true"},
        {"equalto", {0.1f, 0.1000001f}, 0.0f, 1, "false"},
        {"diff", {2.0f, 7.5f}, 5.5f, 1, nullptr},
        {"diff", {7.5f, 2.0f}, 5.5f, 1, nullptr},
        {"mod", {-7.0f, 3.0f}, std::fmod(-7.0f, 3.0f), 1, nullptr},
        {"div", {-7.0f, 2.0f}, -3.0f, 1, nullptr},
        {"div", {7.0f, 0.0f}, 0.0f, 1, nullptr},
        {"abs", {-4.25f}, 4.25f, 1, nullptr},
        {"sqrt", {16.0f}, 4.0f, 1, nullptr},
        {"sqrt", {-16.0f}, 0.0f, 1, nullptr},
        {"min", {3.0f, -1.0f, 2.0f}, -1.0f, 1, nullptr},
        {"max", {3.0f, -1.0f, 2.0f}, 3.0f, 1, nullptr},
        {"mean", {3.0f, -1.0f, 4.0f}, 2.0f, 1, nullptr},
        {"median", {5.0f, 1.0f, 3.0f}, 3.0f, 1, nullptr},
        {"median", {4.0f, 1.0f, 3.0f, 2.0f}, 2.5f, 1, nullptr},
        {"count", {4.0f, 1.0f, 3.0f, 2.0f}, 4.0f, 1, nullptr},
        {"sum", {4.0f, 1.0f, 3.0f, 2.0f}, 10.0f, 1, nullptr},
        // population figures of 2, 4, 4, 4, 5, 5, 7, 9: variance 4, deviation 2
        {"variance", {2, 4, 4, 4, 5, 5, 7, 9}, 4.0f, 1, nullptr},
        {"stddev", {2, 4, 4, 4, 5, 5, 7, 9}, 2.0f, 1, nullptr},
        {"stddev", {7.0f}, 0.0f, 1, nullptr},
        {"variance", {7.0f}, 0.0f, 1, nullptr},
        // Too few inputs.
        {"add", {1.0f}, 0.0f, 0, nullptr},
        {"abs", {}, 0.0f, 0, nullptr},
        {"sum", {}, 0.0f, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " with " << c.inputs.size() << " inputs");
        MathTool tool("m");
        for (float v : c.inputs) {
            tool.StoreInputs(constant(v));
        }
        tool.StoreOperation(c.op);
        tool.ResetResults();
        tool.Execute();
        EXPECT_FLOAT_EQ(tool.GetOutput(), c.output);
        EXPECT_EQ(tool.GetSuccessFlag() ? 1 : 0, c.valid);
        if (c.text != nullptr) {
            EXPECT_STREQ(tool.GetResultsPtr()->outputString, c.text);
        }
        float out = -1.0f;
        EXPECT_EQ(tool.GetResult(TR_RESULT_OUTPUT, out, 0, false), c.valid == 1);
    }
}

TEST_F(MathToolTest, ModByZeroIsTheLibrarysAnswer)
{
    MathTool tool("m");
    tool.StoreInputs(constant(5.0f));
    tool.StoreInputs(constant(0.0f));
    tool.StoreOperation("mod");
    tool.Execute();
    EXPECT_TRUE(std::isnan(tool.GetOutput()));
    EXPECT_TRUE(tool.GetSuccessFlag());
}

TEST_F(MathToolTest, OperationTable)
{
    EXPECT_EQ(MathTool::GetOpType("sqrt"), MATH_SQRT);
    EXPECT_EQ(MathTool::GetOpType("Add"), MATH_NONE);
    EXPECT_STREQ(MathTool::GetOpTypeString(MATH_VARIANCE), "variance");
    EXPECT_EQ(MathTool::GetOpTypeString(99), nullptr);

    MathTool tool("m");
    tool.StoreOperation("power");  // unknown: nothing stored, every run refused
    EXPECT_EQ(tool.GetOperation(), MATH_NONE);
    tool.StoreInputs(constant(1.0f));
    tool.StoreInputs(constant(2.0f));
    tool.Execute();
    EXPECT_FALSE(tool.GetSuccessFlag());
}

TEST_F(MathToolTest, InputsOfOtherTools)
{
    FakeSourceTool src;
    src.ints[TR_RESULT_NUM_BLOBS] = 7;
    src.floats[TR_RESULT_DISTANCE] = {2.5f};
    src.points[TR_RESULT_POINT] = {10.0f, 20.0f};
    struct Case {
        const char* name;
        MathInputs_t second;
        bool valid;
        float output;  // first input is the constant 1
    };
    const Case cases[] = {
        {"integer", fromTool(&src, TT_BLOB, TR_RESULT_NUM_BLOBS, INPUT_INTEGER), true, 8.0f},
        {"float", fromTool(&src, TT_MEASURE, TR_RESULT_DISTANCE, INPUT_FLOAT), true, 3.5f},
        {"point x", fromTool(&src, TT_MEASURE, TR_RESULT_POINT, INPUT_POINT, 0, 'X'), true, 11.0f},
        {"point y", fromTool(&src, TT_MEASURE, TR_RESULT_POINT, INPUT_POINT, 0, 'y'), true, 21.0f},
        {"point without coordinate",
         fromTool(&src, TT_MEASURE, TR_RESULT_POINT, INPUT_POINT, 0, 'z'), false, 0.0f},
        {"result not answered", fromTool(&src, TT_MEASURE, TR_RESULT_ANGLE, INPUT_FLOAT), false,
         0.0f},
        {"no tool", fromTool(nullptr, TT_MEASURE, TR_RESULT_DISTANCE, INPUT_FLOAT), false, 0.0f},
        {"unexpected kind reads 0", fromTool(&src, TT_MEASURE, TR_RESULT_DISTANCE, 4), true, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MathTool tool("m");
        tool.StoreInputs(constant(1.0f));
        tool.StoreInputs(c.second);
        tool.StoreOperation("add");
        tool.Execute();
        EXPECT_EQ(tool.GetSuccessFlag(), c.valid);
        EXPECT_FLOAT_EQ(tool.GetOutput(), c.output);
    }
}

TEST_F(MathToolTest, StatisticsOverArrayResults)
{
    FakeSourceTool src;
    src.floats[TR_RESULT_AREAS] = {10.0f, 20.0f, 60.0f};
    struct Case {
        const char* name;
        int index;
        bool withConstant;
        bool arraysAnswer;
        bool valid;
        float sum;
    };
    const Case cases[] = {
        {"every element", -1, false, true, true, 90.0f},
        {"one element", 2, false, true, true, 20.0f},
        {"index past the end is skipped", 5, false, true, false, 0.0f},
        {"skipped input beside a constant", 5, true, true, true, 4.0f},
        {"every element and a constant", -1, true, true, true, 94.0f},
        {"size not answered", -1, true, false, true, 4.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        src.arraysAnswer = c.arraysAnswer;
        MathTool tool("m");
        tool.StoreInputs(fromTool(&src, TT_BLOB, TR_RESULT_AREAS, INPUT_FLOAT, c.index));
        if (c.withConstant) {
            tool.StoreInputs(constant(4.0f));
        }
        tool.StoreOperation("sum");
        tool.Execute();
        EXPECT_EQ(tool.GetSuccessFlag(), c.valid);
        EXPECT_FLOAT_EQ(tool.GetOutput(), c.sum);
    }
}

TEST_F(MathToolTest, UserConstantsAreReadAndChangedByInputNumber)
{
    FakeSourceTool src;
    MathTool tool("m");
    tool.StoreInputs(constant(1.5f));
    tool.StoreInputs(fromTool(&src, TT_MEASURE, TR_RESULT_DISTANCE, INPUT_FLOAT));
    float v = 0.0f;
    EXPECT_TRUE(tool.GetParam("x", 0, v));
    EXPECT_FLOAT_EQ(v, 1.5f);
    EXPECT_TRUE(tool.SetParam("x", 3.0f, 0));
    EXPECT_TRUE(tool.GetParam("x", 0, v));
    EXPECT_FLOAT_EQ(v, 3.0f);
    EXPECT_FALSE(tool.SetParam("x", 3.0f, 1));  // reads a tool
    EXPECT_FALSE(tool.SetParam("x", 3.0f, 2));
    EXPECT_FALSE(tool.GetParam("x", -1, v));
}

TEST_F(MathToolTest, ResultsTestAndStatistics)
{
    MathTool tool("m");
    tool.StoreInputs(constant(2.0f));
    tool.StoreInputs(constant(3.0f));
    tool.StoreOperation("multiply");
    int success = 5;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, success, 0));
    EXPECT_EQ(success, 0);
    float f = -1.0f;
    EXPECT_FALSE(tool.GetResult(TR_RESULT_EXECUTION_TIME, f, 0, false));
    tool.Execute();
    tool.UpdateStats();
    EXPECT_TRUE(tool.GetResult(TR_RESULT_EXECUTION_TIME, f, 0, false));
    EXPECT_GE(f, 0.0f);
    EXPECT_FALSE(tool.GetResult(TR_RESULT_DISTANCE, f, 0, false));
    tagFPOINT p;
    EXPECT_FALSE(tool.GetResult(TR_RESULT_POINT, p, 0, false));
    EXPECT_LE(tool.GetExecTimeMin(), tool.GetExecTimeMax());

    std::list<TestCondition> conditions;
    EXPECT_TRUE(tool.EvaluateTest(&conditions));
    TestCondition c;
    c.name = "result_output";
    c.enabled = 0;  // not consulted
    c.toleratedLow = 7.0f;
    c.toleratedHigh = 9.0f;
    conditions.push_back(c);
    EXPECT_FALSE(tool.EvaluateTest(&conditions));
    conditions.front().toleratedLow = 6.0f;
    EXPECT_TRUE(tool.EvaluateTest(&conditions));

    std::unique_ptr<ToolSnapshot<MathToolResults>> snap(tool.TakeToolSnapshot());
    EXPECT_FLOAT_EQ(snap->results.output, 6.0f);
}

}  // namespace math_tool_test
}  // namespace lmsx
