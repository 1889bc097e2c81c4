// The measure tool: each operation from a table with hand-computed
// figures, the degenerate cases, relative mode and the conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <list>

#include "FakeSourceTool.h"
#include "tools/inspection/MeasureTool.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace measure_tool_test {

using inspection_test_support::FakeSourceTool;

constexpr double kDeg = 180.0 / 3.14159265358979;

class MeasureToolTest : public testing::Test {
protected:
    TempDataRoot root_;
    FakeSourceTool a;
    FakeSourceTool b;
    MeasureTool tool{"measure"};

    MeasureShimParams& params() { return *tool.GetParamsPtr(); }
    void use(int operation, int present = 3)
    {
        params().input1 = &a;
        params().input2 = &b;
        params().inputs_present = present;
        params().operation_type = operation;
    }
    static void setLine(FakeSourceTool& t, float x1, float y1, float x2, float y2)
    {
        t.line = CartesianLineSegment(FloatCartesianPoint(x1, y1), FloatCartesianPoint(x2, y2));
    }
};

TEST_F(MeasureToolTest, TwoPoints)
{
    struct Case {
        const char* name;
        Point p1, p2;
        int present;
        int offset;
        float distance, dx, dy;
        double angle;  // NO_ANGLE: none
        Point mid;
    };
    const Case cases[] = {
        {"3-4-5", {1, 2}, {4, 6}, 3, 0, 5, 3, 4, std::atan2(4.0, 3.0) * kDeg, {2.5, 4}},
        {"reversed, unsigned", {4, 6}, {1, 2}, 3, 0, 5, 3, 4, std::atan2(-4.0, -3.0) * kDeg,
         {2.5, 4}},
        {"reversed, signed", {4, 6}, {1, 2}, 3, 1, 5, -3, -4, std::atan2(-4.0, -3.0) * kDeg,
         {2.5, 4}},
        {"coincident", {7, 7}, {7, 7}, 3, 0, 0, 0, 0, MeasureTool::NO_ANGLE, {7, 7}},
        {"input 1 to the origin", {3, 4}, {0, 0}, 1, 0, 5, 3, 4, std::atan2(-4.0, -3.0) * kDeg,
         {1.5, 2}},
        {"origin to input 2", {0, 0}, {6, 8}, 2, 0, 10, 6, 8, std::atan2(8.0, 6.0) * kDeg, {3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.location = c.p1;
        b.location = c.p2;
        use(MEASURE_TWO_POINTS, c.present);
        params().offset_enabled = c.offset;
        ASSERT_EQ(tool.RunMeasureTool(), 0);
        const TY_MEASURE_TOOL_RESULTS& r = *tool.GetResultsPtr();
        EXPECT_EQ(r.success, 1);
        EXPECT_FLOAT_EQ(r.distance, c.distance);
        EXPECT_FLOAT_EQ(r.distance_x, c.dx);
        EXPECT_FLOAT_EQ(r.distance_y, c.dy);
        EXPECT_NEAR(r.angle, c.angle, 0.006);
        EXPECT_DOUBLE_EQ(r.point.x, c.mid.x);
        EXPECT_DOUBLE_EQ(r.point.y, c.mid.y);
        float angle = 0;
        EXPECT_EQ(tool.GetResult(TR_RESULT_ANGLE, angle, 0, false),
                  c.angle != MeasureTool::NO_ANGLE);
        EXPECT_GE(r.execution_time, 1);
    }
}

TEST_F(MeasureToolTest, RelativeTwoPoints)
{
    a.location = {0, 0};
    b.location = {3, 4};
    a.transRot.rotation_in_degrees = 90.0f;
    b.transRot.rotation_in_degrees = 90.0f;
    b.transRot.translation_x = 50.0;  // translations are not compared
    use(MEASURE_TWO_POINTS);
    params().origin_type = RELATIVE_ORIGIN;
    ASSERT_EQ(tool.RunMeasureTool(), 0);
    // A quarter turn swaps the axes of the part's frame.
    EXPECT_NEAR(tool.GetResultsPtr()->distance_x, 4.0f, 1e-4);
    EXPECT_NEAR(tool.GetResultsPtr()->distance_y, 3.0f, 1e-4);
    EXPECT_NEAR(tool.GetResultsPtr()->distance, 5.0f, 1e-4);

    b.transRot.rotation_in_degrees = 45.0f;  // another locating result
    EXPECT_EQ(tool.RunMeasureTool(), 1);
    EXPECT_EQ(tool.GetResultsPtr()->success, 0);

    b.giveTransRot = false;
    EXPECT_EQ(tool.RunMeasureTool(), 1);

    use(MEASURE_TWO_POINTS, 1);  // a point to the origin has no frame
    EXPECT_EQ(tool.RunMeasureTool(), 1);
}

TEST_F(MeasureToolTest, TwoLines)
{
    setLine(a, 0, 3, 4, 3);  // horizontal
    setLine(b, 2, 0, 2, 6);  // vertical, downwards
    use(MEASURE_TWO_LINES);
    ASSERT_EQ(tool.RunMeasureTool(), 0);
    EXPECT_NEAR(tool.GetResultsPtr()->point.x, 2.0, 1e-4);
    EXPECT_NEAR(tool.GetResultsPtr()->point.y, 3.0, 1e-4);
    EXPECT_NEAR(tool.GetResultsPtr()->angle, 90.0f, 0.01);
    EXPECT_FLOAT_EQ(tool.GetResultsPtr()->distance, 0.0f);

    struct Case {
        const char* name;
        bool sameTool;
        float first[4];
        float second[4];
    };
    const Case failing[] = {
        {"the same tool twice", true, {0, 3, 4, 3}, {0, 0, 0, 0}},
        {"parallel lines", false, {0, 3, 4, 3}, {0, 5, 4, 5}},
        {"parallel vertical lines", false, {1, 0, 1, 9}, {7, 0, 7, 9}},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        setLine(a, c.first[0], c.first[1], c.first[2], c.first[3]);
        setLine(b, c.second[0], c.second[1], c.second[2], c.second[3]);
        use(MEASURE_TWO_LINES);
        if (c.sameTool) {
            params().input2 = &a;
        }
        EXPECT_EQ(tool.RunMeasureTool(), 1);
        EXPECT_EQ(tool.GetResultsPtr()->success, 0);
        Point p;
        TY_TRANS_ROT_DATA* tr = nullptr;
        EXPECT_EQ(tool.GetMeasureLocation(p, 0, tr, false), 1);
    }
}

TEST_F(MeasureToolTest, LineAndPoint)
{
    setLine(a, 0, 0, 10, 10);
    b.location = {0, 4};
    use(MEASURE_LINE_AND_POINT);
    ASSERT_EQ(tool.RunMeasureTool(), 0);
    const TY_MEASURE_TOOL_RESULTS& r = *tool.GetResultsPtr();
    EXPECT_NEAR(r.point.x, 2.0, 1e-4);  // the foot of the perpendicular
    EXPECT_NEAR(r.point.y, 2.0, 1e-4);
    EXPECT_NEAR(r.distance, std::sqrt(8.0f), 1e-4);
    EXPECT_NEAR(r.distance_x, 2.0f, 1e-4);
    EXPECT_NEAR(r.distance_y, 2.0f, 1e-4);
    EXPECT_NEAR(r.angle, 135.0f, 0.01);  // from the foot (2, 2) to (0, 4)

    b.location = {3.05, 3.0};  // within 0.2 pixel of the line
    ASSERT_EQ(tool.RunMeasureTool(), 0);
    EXPECT_FLOAT_EQ(tool.GetResultsPtr()->distance, 0.0f);
    EXPECT_NEAR(tool.GetResultsPtr()->angle, 135.0f, 0.01);  // 45 + 90
    EXPECT_NEAR(tool.GetResultsPtr()->point.x, 3.05, 1e-9);

    a.lineOk = false;
    EXPECT_EQ(tool.RunMeasureTool(), 1);
}

TEST_F(MeasureToolTest, ArrayAndPointOrLine)
{
    a.array = {{0, 0}, {10, 0}, {3, 4}};
    b.location = {6, 8};
    setLine(b, 0, 0, 10, 0);
    struct Case {
        const char* name;
        int operation;
        ArrayMeasurementStrategy strategy;
        std::vector<FloatCartesianPoint> array;
        float distance;
        Point chosen;
    };
    const Case cases[] = {
        {"nearest to a point", MEASURE_ARRAY_AND_POINT, NEAREST_POINT, {{0, 0}, {10, 0}, {3, 4}},
         5, {3, 4}},
        {"farthest from a point", MEASURE_ARRAY_AND_POINT, FARTHEST_POINT,
         {{0, 0}, {10, 0}, {3, 4}}, 10, {0, 0}},
        {"nearest to a line", MEASURE_ARRAY_AND_LINE, NEAREST_POINT, {{1, 5}, {2, -3}, {4, 8}}, 3,
         {2, -3}},
        {"farthest from a line", MEASURE_ARRAY_AND_LINE, FARTHEST_POINT, {{1, 5}, {2, -3}, {4, 8}},
         8, {4, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a.array = c.array;
        use(c.operation);
        params().array_strategy = c.strategy;
        ASSERT_EQ(tool.RunMeasureTool(), 0);
        EXPECT_NEAR(tool.GetResultsPtr()->distance, c.distance, 1e-4);
        EXPECT_DOUBLE_EQ(tool.GetResultsPtr()->point.x, c.chosen.x);
        EXPECT_DOUBLE_EQ(tool.GetResultsPtr()->point.y, c.chosen.y);

        a.array.clear();
        EXPECT_EQ(tool.RunMeasureTool(), 1);
        use(c.operation, 1);
        EXPECT_EQ(tool.RunMeasureTool(), 1);
    }
}

TEST_F(MeasureToolTest, ARelativeRunWithoutItsRotationToolFailsAtOnce)
{
    FakeSourceTool locator;  // answers no transform
    a.location = {0, 0};
    b.location = {3, 4};
    use(MEASURE_TWO_POINTS);
    tool.SetRotationTool(&locator);
    tool.SetRotationType(ROTATION_RELATIVE);
    EXPECT_EQ(tool.RunMeasureTool(), 1);
    EXPECT_EQ(tool.GetResultsPtr()->execution_time, 0);  // not timed
    tool.SetRotationType(ROTATION_ABSOLUTE);
    EXPECT_EQ(tool.RunMeasureTool(), 0);
}

TEST_F(MeasureToolTest, Conditions)
{
    a.location = {0, 0};
    b.location = {10.9, 0};
    use(MEASURE_TWO_POINTS);
    ASSERT_EQ(tool.RunMeasureTool(), 0);
    auto cond = [](const char* name, int enabled, float low, float high) {
        TestCondition c;
        c.name = name;
        c.enabled = enabled;
        c.first.value = low;
        c.second.value = high;
        c.toleratedLow = low;
        c.toleratedHigh = high;
        return c;
    };
    struct Case {
        const char* name;
        std::list<TestCondition> conditions;
        bool teach;
        bool pass;
    };
    const Case cases[] = {
        // A missing angle condition passes, as missing distance conditions do.
        {"no angle condition, distance inside", {cond("result_distance", 1, 0, 20)}, false, true},
        {"no angle condition, distance outside", {cond("result_distance", 1, 20, 30)}, false, false},
        {"no condition at all", {}, false, true},
        {"angle disabled", {cond("result_angle", 0, 0, 0)}, false, true},
        {"angle inside", {cond("result_angle", 1, -10, 10)}, false, true},
        {"angle unset", {cond("result_angle", 1, -999, 10)}, false, false},
        {"distance truncated in teach mode",
         {cond("result_angle", 0, 0, 0), cond("result_distance", 1, 10, 10)}, true, true},
        {"distance not truncated otherwise",
         {cond("result_angle", 0, 0, 0), cond("result_distance", 1, 10, 10)}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool pass = !c.pass;
        EXPECT_EQ(tool.EvaluateTest(&c.conditions, pass, c.teach), c.pass);
        EXPECT_EQ(pass, c.pass);
    }
}

TEST_F(MeasureToolTest, ResultsAreAnsweredOnlyAfterASuccess)
{
    float f = -1;
    tagFPOINT p{-1, -1};
    EXPECT_FALSE(tool.GetResult(TR_RESULT_DISTANCE, f, 0, false));
    EXPECT_FALSE(tool.GetResult(TR_RESULT_POINT, p, 0, false));
    a.location = {2, 2};
    b.location = {4, 2};
    use(MEASURE_TWO_POINTS);
    ASSERT_EQ(tool.RunMeasureTool(), 0);
    EXPECT_TRUE(tool.GetResult(TR_RESULT_MEASURE_LOCATION_POINT2, p, 0, false));
    EXPECT_FLOAT_EQ(p.x, 4.0f);
    EXPECT_TRUE(tool.GetResult(TR_RESULT_EXECUTION_TIME, f, 0, false));
    EXPECT_FLOAT_EQ(f, static_cast<float>(tool.GetResultsPtr()->execution_time / 10.0));
    EXPECT_FALSE(tool.GetResult(TR_RESULT_COORDINATE_X, f, 0, false));
    int success = 0;
    EXPECT_TRUE(tool.GetResult(TR_RESULT_SUCCESS, success, 0));
    EXPECT_EQ(success, 1);
}

}  // namespace measure_tool_test
}  // namespace lmsx
