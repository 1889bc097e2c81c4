// The tool base: execution time on the time base, the transform record,
// inspection file names, condition lookup and the default operations.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <list>

#include "tools/inspection/BaseTool.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/timeBase.h"

namespace lmsx {
namespace base_tool_test {

// The smallest concrete tool.
class PlainTool : public BaseTool {
public:
    using BaseTool::BaseTool;
    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, int&, int) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, float&, int, bool) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool) override { return false; }
    void start() { StartTiming(); }
};

class BaseToolTest : public testing::Test {
protected:
    TempDataRoot root_;
};

// Units of 100 us that really passed since `since`: the time base runs on
// while the test sets it, so a descheduled test thread sees more than it set.
static int unitsSince(std::chrono::steady_clock::time_point since)
{
    const auto elapsed = std::chrono::steady_clock::now() - since;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count() / 100);
}

TEST_F(BaseToolTest, ExecutionTimeIsAtLeastOneUnitAndBorrowsAcrossTheLowWord)
{
    PlainTool tool("t");
    vxTimeBaseSet(0, 1000);
    tool.start();
    auto set = std::chrono::steady_clock::now();
    vxTimeBaseSet(0, 1000);  // no measurable time
    int units = tool.ComputeExecutionTime();
    EXPECT_GE(units, 1);
    EXPECT_LE(units, 1 + unitsSince(set));

    // A start 100 units below the low word's wrap (the time base runs on, so
    // a start closer to it could already have wrapped): the end's low word
    // is smaller than the start's.
    // The end is set 110 units after the start was set.
    const auto startSet = std::chrono::steady_clock::now();
    vxTimeBaseSet(0, 0xFFFFFFFFu - 100u * SystemTimer::COUNTS_PER_100_MICROSECONDS);
    tool.start();
    const int startLate = unitsSince(startSet);
    set = std::chrono::steady_clock::now();
    vxTimeBaseSet(1, 10u * SystemTimer::COUNTS_PER_100_MICROSECONDS);
    units = tool.ComputeExecutionTime();
    EXPECT_GE(units, 109 - startLate);
    EXPECT_LE(units, 111 + unitsSince(set));  // not a whole span of the low word
}

TEST_F(BaseToolTest, MakePointTransformNormalisesTheAngle)
{
    struct Case {
        float degrees;
        float expectDegrees;
    };
    const Case cases[] = {{-90.0f, 270.0f}, {720.0f, 0.0f}, {360.0f, 0.0f}, {359.5f, 359.5f},
                          {45.0f, 45.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.degrees);
        TY_TRANS_ROT_DATA data;
        data.translation_x = 3.5;
        data.translation_y = -2.0;
        data.rotation_origin_x = 100.0;
        data.rotation_origin_y = 50.0;
        data.rotation_in_degrees = c.degrees;
        data.cos_of_rotation = 0.0f;  // ignored
        data.sin_of_rotation = 0.0f;
        const PointTransform t = BaseTool::MakePointTransform(data);
        const float radians = c.expectDegrees * 0.017453292f;
        EXPECT_FLOAT_EQ(t.myRot, radians);
        EXPECT_FLOAT_EQ(t.myCos, static_cast<float>(std::cos(static_cast<double>(radians))));
        EXPECT_FLOAT_EQ(t.mySin, static_cast<float>(std::sin(static_cast<double>(radians))));
        EXPECT_FLOAT_EQ(t.myTrans.x, 3.5f);
        EXPECT_FLOAT_EQ(t.myTrans.y, -2.0f);
        EXPECT_FLOAT_EQ(t.myRotOrig.x, 100.0f);
        EXPECT_FLOAT_EQ(t.myRotOrig.y, 50.0f);
    }
    EXPECT_NEAR(BaseTool::MakePointTransform({0, 0, 0, 0, -90.0f, 1, 0}).myRot, 4.712389f, 1e-6);
}

TEST_F(BaseToolTest, InspectionFileNames)
{
    PlainTool tool("t");
    EXPECT_STREQ(tool.GetInspectionFileName(0), "/RamDisk0/Insp0000.ins");
    EXPECT_STREQ(tool.GetInspectionFileName(7), "/Tffs0/InspRoot/Insp0007.ins");
    EXPECT_STREQ(tool.GetInspectionFileName(10000), "/RamDisk0/SP10000.ins");
    EXPECT_STREQ(tool.GetInspectionFileName(1234), "/Tffs0/InspRoot/Insp01234.ins");
}

TEST_F(BaseToolTest, SpecificConditionIsTheFirstOfThatExactName)
{
    TestCondition out;
    out.enabled = 42;
    std::list<TestCondition> conditions;
    EXPECT_FALSE(BaseTool::GetSpecificCondition(&conditions, "result_angle", out));
    EXPECT_EQ(out.enabled, 42);

    TestCondition a;
    a.name = "result_angle";
    a.enabled = 1;
    TestCondition b = a;
    b.enabled = 0;
    TestCondition c;
    c.name = "Result_Angle";
    conditions = {c, a, b};
    ASSERT_TRUE(BaseTool::GetSpecificCondition(&conditions, "result_angle", out));
    EXPECT_EQ(out.enabled, 1);
    EXPECT_FALSE(BaseTool::GetSpecificCondition(&conditions, "result_ang", out));
}

TEST_F(BaseToolTest, DefaultOperationsAnswerThatNothingIsAvailable)
{
    PlainTool tool("plain");
    EXPECT_STREQ(tool.GetName(), "plain");
    char* text = reinterpret_cast<char*>(&tool);
    EXPECT_FALSE(tool.GetResult(TR_RESULT_SUCCESS, text, 0));
    EXPECT_EQ(text, nullptr);
    int region = 5;
    bool masked = true;
    EXPECT_FALSE(tool.IsEthernetUpdatable(region, masked));
    EXPECT_EQ(region, 0);
    EXPECT_FALSE(masked);
    Point p;
    TY_TRANS_ROT_DATA* tr = nullptr;
    EXPECT_EQ(tool.GetMeasureLocation(p, 0, tr, false), 1);
    CartesianLineSegment* line = nullptr;
    EXPECT_EQ(tool.GetMeasureLine(line), 1);
    std::vector<FloatCartesianPoint> points;
    EXPECT_EQ(tool.GetMeasureArray(points, tr), 1);
    EXPECT_EQ(tool.GetRelativeTransRotPtr(tr), 1);
    float f = 0;
    EXPECT_FALSE(tool.SetParam("x", f, 0));
    EXPECT_FALSE(tool.GetParam("x", 0, f));
    int size = 7;
    EXPECT_FALSE(tool.GetArraySize(TR_RESULT_SUCCESS, size));
    EXPECT_EQ(size, 7);

    PlainTool unnamed(nullptr);  // one-shot runs pass no name
    EXPECT_EQ(unnamed.GetMeasureLine(line), 1);
}

}  // namespace base_tool_test
}  // namespace lmsx
