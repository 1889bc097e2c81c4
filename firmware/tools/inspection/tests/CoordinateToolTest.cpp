// The coordinate tool: constant and tool inputs, failures per input, the
// measure line, timing and the pass/fail conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <list>

#include "FakeSourceTool.h"
#include "tools/inspection/CoordinateTool.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/timeBase.h"

namespace lmsx {
namespace coordinate_tool_test {

using inspection_test_support::FakeSourceTool;

CoordinateInputs_t constant(float value)
{
    CoordinateInputs_t in;
    in.constant = value;
    return in;
}

CoordinateInputs_t fromTool(BaseTool* tool, TY_COMM_TOOL_TOOL_DATA_ID id, int kind,
                            char coordinate = 0)
{
    CoordinateInputs_t in;
    in.tool = tool;
    in.toolType = TT_BLOB;
    in.resultId = id;
    in.valueType = kind;
    in.coordinate = coordinate;
    return in;
}

// A source whose answer takes a set time on the time base.
class SlowSource : public FakeSourceTool {
public:
    uint32_t milliseconds = 150;
    using FakeSourceTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, float& value, int, bool) override
    {
        uint32_t upper = 0;
        uint32_t lower = 0;
        vxTimeBaseGet(&upper, &lower);
        vxTimeBaseSet(upper, lower + milliseconds * SystemTimer::COUNTS_PER_MILLISECOND);
        value = 1.0f;
        return true;
    }
};

TestCondition condition(const char* name, int enabled, float low, float high)
{
    TestCondition c;
    c.name = name;
    c.enabled = enabled;
    c.first.value = low;
    c.second.value = high;
    c.toleratedLow = low;
    c.toleratedHigh = high;
    return c;
}

class CoordinateToolTest : public testing::Test {
protected:
    CoordinateTool tool{"coord"};
    TempDataRoot root_;

    void store(const CoordinateInputs_t& x, const CoordinateInputs_t& y,
               const CoordinateInputs_t& angle)
    {
        tool.StoreInputs(x);
        tool.StoreInputs(y);
        tool.StoreInputs(angle);
    }
};

TEST_F(CoordinateToolTest, ThreeConstantsMakeAPointWithALine)
{
    store(constant(10), constant(20), constant(45));
    tool.Execute();
    ASSERT_TRUE(tool.GetSuccessFlag());
    EXPECT_EQ(tool.GetResultsPtr()->status.GetGenericCode(), STATREP_OK);
    EXPECT_EQ(tool.GetResultsPtr()->status.GetComponentId(), TT_COORDINATE);
    float v = 0;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_COORDINATE_X, v, 0, false));
    EXPECT_FLOAT_EQ(v, 10.0f);
    EXPECT_TRUE(tool.GetResult(TR_RESULT_COORDINATE_Y, v, 0, false));
    EXPECT_FLOAT_EQ(v, 20.0f);
    EXPECT_TRUE(tool.GetResult(TR_RESULT_COORDINATE_ANGLE, v, 0, false));
    EXPECT_FLOAT_EQ(v, 45.0f);
    CartesianLineSegment* line = nullptr;
    EXPECT_EQ(tool.GetMeasureLine(line), 0);
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->getSlope(), 1.0f, 1e-6);

    Point p;
    TY_TRANS_ROT_DATA record;
    TY_TRANS_ROT_DATA* tr = &record;
    EXPECT_EQ(tool.GetMeasureLocation(p, 0, tr, false), 0);
    EXPECT_EQ(tr, &record);
    EXPECT_DOUBLE_EQ(p.x, 10.0);
    EXPECT_DOUBLE_EQ(p.y, 20.0);
    EXPECT_FLOAT_EQ(record.rotation_in_degrees, 45.0f);
    EXPECT_NEAR(record.cos_of_rotation, std::sqrt(0.5f), 1e-6);
}

TEST_F(CoordinateToolTest, ARightAngleGivesAHugeSlopeNotAnError)
{
    store(constant(0), constant(0), constant(90));
    tool.Execute();
    CartesianLineSegment* line = nullptr;
    tool.GetMeasureLine(line);
    ASSERT_NE(line, nullptr);
    const float expected = static_cast<float>(std::tan(90.0 * 3.14159265359 / 180.0));
    EXPECT_FLOAT_EQ(line->getSlope(), expected);
    EXPECT_LT(expected, -1e12f);
}

TEST_F(CoordinateToolTest, InputsFromOtherTools)
{
    FakeSourceTool blob;
    blob.points[TR_RESULT_LARGEST_BLOB_LOCATION] = {3.0f, 4.0f};
    blob.ints[TR_RESULT_NUM_BLOBS] = 6;
    blob.floats[TR_RESULT_DISTANCE] = {12.5f};
    store(fromTool(&blob, TR_RESULT_LARGEST_BLOB_LOCATION, INPUT_POINT, 'y'),
          fromTool(&blob, TR_RESULT_NUM_BLOBS, INPUT_INTEGER),
          fromTool(&blob, TR_RESULT_DISTANCE, INPUT_FLOAT));
    tool.Execute();
    ASSERT_TRUE(tool.GetSuccessFlag());
    EXPECT_FLOAT_EQ(tool.GetCoordinateX(false), 4.0f);
    EXPECT_FLOAT_EQ(tool.GetCoordinateY(false), 6.0f);
    EXPECT_FLOAT_EQ(tool.GetCoordinateAngle(false), 12.5f);
}

TEST_F(CoordinateToolTest, EachUnreadableInputHasItsStatus)
{
    FakeSourceTool source;
    struct Case {
        int failing;
        unsigned char specific;
    };
    for (const Case& c : {Case{0, 2}, Case{1, 3}, Case{2, 4}}) {
        SCOPED_TRACE(c.failing);
        CoordinateTool t("c");
        for (int i = 0; i < 3; ++i) {
            t.StoreInputs(i == c.failing ? fromTool(&source, TR_RESULT_DISTANCE, INPUT_FLOAT)
                                         : constant(7.0f + static_cast<float>(i)));
        }
        // A good run first: the failed run after it must not keep its results.
        source.floats[TR_RESULT_DISTANCE] = {30.0f};
        t.Execute();
        ASSERT_TRUE(t.GetSuccessFlag());
        source.floats.clear();
        t.Execute();
        EXPECT_FALSE(t.GetSuccessFlag());
        EXPECT_EQ(t.GetResultsPtr()->status.GetGenericCode(), STATREP_TOOL_FAILED);
        EXPECT_EQ(t.GetResultsPtr()->status.GetSpecificCode(), c.specific);
        // What was read before the failure stays.
        EXPECT_FLOAT_EQ(t.GetCoordinateX(false), c.failing > 0 ? 7.0f : 0.0f);
        float v = -3.0f;
        EXPECT_FALSE(t.GetResult(TR_RESULT_COORDINATE_ANGLE, v, 0, false));
        EXPECT_FLOAT_EQ(v, -3.0f);
        int success = 9;
        EXPECT_TRUE(t.GetResult(TR_RESULT_SUCCESS, success, 0));
        EXPECT_EQ(success, 0);
        CartesianLineSegment* line = &source.line;
        EXPECT_EQ(t.GetMeasureLine(line), 0);
        EXPECT_EQ(line, nullptr);
    }
}

TEST_F(CoordinateToolTest, NothingRunsWithoutThreeInputs)
{
    tool.StoreInputs(constant(1));
    tool.Execute();
    EXPECT_FALSE(tool.GetSuccessFlag());
    EXPECT_EQ(tool.GetResultsPtr()->status.GetGenericCode(), STATREP_OK);
    float v = 0;
    EXPECT_FALSE(tool.GetInputY(v));
    EXPECT_FALSE(tool.SetInputAngle(3));
    EXPECT_FALSE(tool.IsAngleConstant());
}

TEST_F(CoordinateToolTest, ConstantsAreChangedByTheirWords)
{
    FakeSourceTool src;
    src.floats[TR_RESULT_DISTANCE] = {5.0f};
    store(constant(1), constant(2), fromTool(&src, TR_RESULT_DISTANCE, INPUT_FLOAT));
    EXPECT_TRUE(tool.IsConstant("param_coordinate_x"));
    EXPECT_FALSE(tool.IsConstant("param_coordinate_angle"));
    EXPECT_FALSE(tool.IsConstant("param_other"));
    EXPECT_TRUE(tool.SetParam("param_coordinate_x", 11.0f, 0));
    EXPECT_TRUE(tool.SetParam("param_coordinate_angle", 30.0f, 0));
    EXPECT_FALSE(tool.SetParam("param_other", 1.0f, 0));
    tool.Execute();
    EXPECT_FLOAT_EQ(tool.GetCoordinateX(false), 11.0f);
    EXPECT_FLOAT_EQ(tool.GetCoordinateAngle(false), 5.0f);  // still the tool's result
}

TEST_F(CoordinateToolTest, ASlowRunKeepsItsRealTime)
{
    // The time base moves only by the source's 150 ms, so that the run's
    // time is exact whatever the machine's load.
    ktest::HeldTimeBase held;
    SlowSource slow;
    store(fromTool(&slow, TR_RESULT_DISTANCE, INPUT_FLOAT), constant(0), constant(0));
    tool.Execute();
    ASSERT_TRUE(tool.GetSuccessFlag());
    EXPECT_NEAR(tool.GetExecTime(), 150.0f, 0.01f);
    tool.UpdateStats();
    EXPECT_FLOAT_EQ(tool.GetExecTimeMin(), tool.GetExecTime());
}

TEST_F(CoordinateToolTest, ConditionsOnTheThreeResults)
{
    store(constant(10), constant(20), constant(30));
    tool.Execute();
    struct Case {
        const char* name;
        std::list<TestCondition> conditions;
        bool pass;
    };
    const Case cases[] = {
        {"none", {}, true},
        {"x and y inside, no angle condition",
         {condition("result_coordinate_x", 1, 5, 15), condition("result_coordinate_y", 1, 15, 25)},
         true},
        {"x outside", {condition("result_coordinate_x", 1, 11, 15)}, false},
        {"x outside but disabled", {condition("result_coordinate_x", 0, 11, 15)}, true},
        {"angle inside", {condition("result_coordinate_angle", 1, 20, 40)}, true},
        {"angle outside", {condition("result_coordinate_angle", 1, 40, 60)}, false},
        {"angle in a wrapping range", {condition("result_coordinate_angle", 1, 170, 35)}, true},
        {"angle limit unset", {condition("result_coordinate_angle", 1, -999, 40)}, false},
        {"angle outside but disabled", {condition("result_coordinate_angle", 0, 40, 60)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool pass = !c.pass;
        EXPECT_EQ(tool.EvaluateTest(&c.conditions, pass, false), c.pass);
        EXPECT_EQ(pass, c.pass);
    }
}

TEST_F(CoordinateToolTest, TeachModeTakesTheFirstLimitPair)
{
    store(constant(10), constant(20), constant(30));
    tool.Execute();
    TestCondition c = condition("result_coordinate_x", 1, 5, 15);
    c.toleratedLow = 11;
    c.toleratedHigh = 12;
    std::list<TestCondition> conditions{c};
    bool pass = false;
    EXPECT_TRUE(tool.EvaluateTest(&conditions, pass, true));
    EXPECT_FALSE(tool.EvaluateTest(&conditions, pass, false));
}

}  // namespace coordinate_tool_test
}  // namespace lmsx
