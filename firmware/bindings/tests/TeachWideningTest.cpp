// Teach-mode widening: the rules that grow one condition, and teach
// iterations through the real interpreter, whose grown conditions reach the
// test tools through their own commands.
#include <gtest/gtest.h>
#include <tcl.h>

#include <list>
#include <string>
#include <vector>

#include "bindings/TeachWidening.h"
#include "bindings/Widen.h"
#include "bindings/tests/ToolScriptFixture.h"

namespace lmsx::test::tool_script {
namespace {

// Builds an enabled condition with first as the low end and second as the high end. The kind stays
// at its default, which the numeric and the angular rules both accept.
TestCondition numericCondition(const char* name, float low, float high)
{
    TestCondition condition;
    condition.name = name;
    condition.enabled = 1;
    condition.first.value = low;
    condition.second.value = high;
    return condition;
}

TEST(WidenRuleTest, NumericLimitsGrowToTheValue)
{
    struct Case {
        float low;
        float high;
        float value;
        float grownLow;
        float grownHigh;
    };
    // An end moves only when the value lies beyond it: 25 against 10..20 gives 10..25, and 5 gives
    // 5..20. Limits in reverse order, such as 1..0, hold no range yet, so both ends take the value
    // 7.
    const Case cases[] = {
        {10, 20, 25, 10, 25}, {10, 20, 5, 5, 20}, {10, 20, 15, 10, 20}, {1, 0, 7, 7, 7}, {10, 20, 20, 10, 20},
    };
    Widen widen;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::list<TestCondition> conditions{numericCondition("result_x", c.low, c.high)};
        TestCondition grown;
        // For numbers the answer is true even when nothing moves, as with 15 or the edge value 20.
        // It tells that a condition of this name was there to teach.
        EXPECT_TRUE(widen.ShouldWiden(nullptr, &conditions, "result_x", c.value, grown));
        EXPECT_EQ(grown.first.value, c.grownLow);
        EXPECT_EQ(grown.second.value, c.grownHigh);
    }
    std::list<TestCondition> conditions{numericCondition("result_x", 10, 20)};
    TestCondition grown;
    // No condition is called result_y, so there is nothing to widen.
    EXPECT_FALSE(widen.ShouldWiden(nullptr, &conditions, "result_y", 1.0f, grown));
}

TEST(WidenRuleTest, LocationLimitsAreHeldInPixels)
{
    Widen widen;
    std::list<TestCondition> conditions{numericCondition("result_coordinate_x", 10, 20)};
    TestCondition grown;
    // 50 real-world units at 2 units per pixel lie beyond 20 pixels.
    EXPECT_TRUE(widen.ShouldWidenLocation(nullptr, &conditions, "result_coordinate_x", 50.0f, 2.0f, grown));
    EXPECT_EQ(grown.first.value, 10.0f);
    // The value is divided by the scale before it is compared: 50 / 2 = 25 becomes the new upper
    // limit. Comparing the raw 50 would have stored a limit in the wrong unit.
    EXPECT_EQ(grown.second.value, 25.0f);
}

TEST(WidenRuleTest, AngularLimitsMoveTheNearerEnd)
{
    struct Case {
        TestConditionRangeType kind;
        float low;
        float high;
        float value;
        bool moved;
        float grownLow;
        float grownHigh;
    };
    // Distance is measured around the circle. From 170..-170, which runs through 180, the value
    // -160 is 10 degrees from the high end and 30 from the low end, so the high end moves. An
    // ANGLE_360 range may run through 0, as 350..10 does, but an ARC_360 range with low above
    // high, 90..30, counts as empty and collapses onto the value. Unset limits do the same.
    const Case cases[] = {
        {TC_RANGE_ANGLE_180, 170, -170, -160, true, 170, -160},
        {TC_RANGE_ANGLE_180, 170, -170, 160, true, 160, -170},
        {TC_RANGE_ANGLE_180, 170, -170, 180, false, 170, -170},
        {TC_RANGE_ANGLE_180, ANGLE_LIMIT_UNSET, ANGLE_LIMIT_UNSET, 42, true, 42, 42},
        {TC_RANGE_ANGLE_360, 350, 10, 20, true, 350, 20},
        {TC_RANGE_AXIS_90, -10, 10, 30, true, -10, 30},
        {TC_RANGE_AXIS_90, -10, 10, -30, true, -30, 10},
        {TC_RANGE_ARC_360, 30, 90, 20, true, 20, 90},
        {TC_RANGE_ARC_360, 30, 90, 120, true, 30, 120},
        {TC_RANGE_ARC_360, 90, 30, 45, true, 45, 45},
    };
    Widen widen;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " value " << c.value);
        std::list<TestCondition> conditions{numericCondition("result_angle", c.low, c.high)};
        TestCondition grown;
        // Unlike the numeric rule, this one answers false when the value already lies inside. The
        // output condition is filled all the same: for 180 it holds the unchanged 170 and -170.
        EXPECT_EQ(widen.ShouldWidenAngle(nullptr, &conditions, "result_angle", c.value, c.kind, grown), c.moved);
        EXPECT_EQ(grown.first.value, c.grownLow);
        EXPECT_EQ(grown.second.value, c.grownHigh);
    }
}

TEST(WidenRuleTest, CharacterAndTextConditions)
{
    Widen widen;
    TestCondition grades;
    grades.name = "grade";
    grades.enabled = 1;
    grades.kind = TEST_CONDITION_CHARACTER;
    // The character kind keeps its ends the other way round from the numeric kind, so a reader of
    // first and second has to look at the kind beforehand.
    grades.first.character = 'C';  // the upper end
    grades.second.character = 'A';
    std::list<TestCondition> conditions{grades};
    TestCondition grown;
    EXPECT_TRUE(widen.ShouldWiden(nullptr, &conditions, "grade", 'D', grown));
    EXPECT_EQ(grown.first.character, 'D');
    EXPECT_FALSE(widen.ShouldWiden(nullptr, &conditions, "grade", 'B', grown));
    // Characters compare by their code: '0' comes before 'A', so it moves the lower end, while 'D'
    // above moved the upper one and 'B' lay between the two.
    EXPECT_TRUE(widen.ShouldWiden(nullptr, &conditions, "grade", '0', grown));
    EXPECT_EQ(grown.second.character, '0');

    TestCondition text;
    text.name = "result_data";
    text.enabled = 1;
    text.kind = TEST_CONDITION_TEXT;
    // An empty expected text stands for one not yet taught. The first text read fills it, an empty
    // reading teaches nothing, and a text already there is kept even when the reading differs.
    text.first.text = "";
    std::list<TestCondition> texts{text};
    EXPECT_TRUE(widen.ShouldWiden(nullptr, &texts, "result_data", "XYZ", grown));
    EXPECT_STREQ(grown.first.text, "XYZ");
    EXPECT_FALSE(widen.ShouldWiden(nullptr, &texts, "result_data", "", grown));
    texts.front().first.text = "kept";
    EXPECT_FALSE(widen.ShouldWiden(nullptr, &texts, "result_data", "XYZ", grown));
    // Only the kind the rule is for.
    EXPECT_FALSE(widen.ShouldWiden(nullptr, &conditions, "grade", "XYZ", grown));
}

class TeachIterationTest : public ToolScriptTest {
protected:
    void SetUp() override
    {
        ToolScriptTest::SetUp();
        mode(INSPECT_MODE_TEACH);
    }

    // One teach iteration: the test tools run, then the widening.
    int iteration(const std::vector<const char*>& tests)
    {
        // The tests run before the teaching, which marks their taught inputs as passing; a later
        // run would judge the inputs again.
        for (const char* name : tests) {
            evalOk(name);
        }
        return teach.TeachCurrentResults(interp->get(), shimTable(), defs);
    }

    // Gives the type and name of each tool to the widening, so a test has to list here the tools
    // it creates in the interpreter, the inputs as well as the test tools.
    ToolDefList defs;
    TeachWidening teach;
};

// Zeroes the fields that are not set; a name longer than its array is cut but stays terminated.
Tooldef def(TOOLTYPE type, const char* name)
{
    Tooldef d{};
    d.type = type;
    std::snprintf(d.name, sizeof d.name, "%s", name);
    return d;
}

TEST_F(TeachIterationTest, LimitsGrowOverIterationsAndNeverShrink)
{
    evalOk("avggray gray; test t {param_input1 gray "
           "param_condition1 {result_average {1 10 20 5 0} result_std_dev {1 1 2 0 0}}}");
    defs = {def(TT_AVGGRAY, "gray"), def(TT_TEST, "t")};
    struct Step {
        float average;
        float deviation;
        const char* conditions;
    };
    // The last two numbers of an answer are the toleranced limits, widened by the percentage of
    // the midpoint. For 10..25 at 5 % that is 17.5 * 0.05 = 0.875 on each side, printed as 9.12
    // and 25.88. In the third step 15 lies within 5..25 and changes nothing, while the deviation
    // 0.5 still lowers its own low end.
    const Step steps[] = {
        {25, 1.5f,
         "{result_average 1 0 10.00 25.00 5 0 9.12 25.88} {result_std_dev 1 0 1.00 2.00 0 0 1.00 2.00} "},
        {5, 3.25f, "{result_average 1 0 5.00 25.00 5 0 4.25 25.75} {result_std_dev 1 0 1.00 3.25 0 0 1.00 3.25} "},
        {15, 0.5f, "{result_average 1 0 5.00 25.00 5 0 4.25 25.75} {result_std_dev 1 0 0.50 3.25 0 0 0.50 3.25} "},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.average);
        standIn("gray").tool().set("result_average", {step.average});
        standIn("gray").tool().set("result_std_dev", {step.deviation});
        EXPECT_EQ(iteration({"t"}), 1);
        EXPECT_EQ(evalOk("t param_condition1"), step.conditions);
        // The taught input counts as passing, whatever its limits said.
        EXPECT_EQ(test("t").Succeeded(), 1);
    }
}

TEST_F(TeachIterationTest, AFailedInputFailsTheIterationAndIsNotTaught)
{
    evalOk("avggray gray; test t {param_input1 gray param_condition1 {result_average {1 10 20 0 0}}}");
    defs = {def(TT_AVGGRAY, "gray"), def(TT_TEST, "t")};
    // 40 lies outside 10..20, so it would widen the upper limit if the failed input were taught.
    standIn("gray").tool().set("result_average", {40});
    standIn("gray").succeeded = false;
    EXPECT_EQ(iteration({"t"}), 0);
    EXPECT_EQ(evalOk("t param_condition1"), "{result_average 1 0 10.00 20.00 0 0 10.00 20.00} ");
    standIn("gray").succeeded = true;
    // The same value is taught once the input succeeds, which shows that the failure alone held it
    // back.
    EXPECT_EQ(iteration({"t"}), 1);
    EXPECT_EQ(evalOk("t param_condition1"), "{result_average 1 0 10.00 40.00 0 0 10.00 40.00} ");
}

TEST_F(TeachIterationTest, LinesAreNotTaughtAndUnteachableTypesFail)
{
    evalOk("avggray gray; test lines {param_input1 signal_input1 param_input2 gray}");
    defs = {def(TT_AVGGRAY, "gray"), def(TT_TEST, "lines")};
    standIn("gray").tool().set("result_average", {15});
    // The line is passed over without failing the iteration, and gray has no condition here that
    // could grow.
    EXPECT_EQ(iteration({"lines"}), 1);

    evalOk("trigger trig; test fed {param_input1 trig}");
    defs.push_back(def(TT_TRIGGER, "trig"));
    defs.push_back(def(TT_TEST, "fed"));
    // One input of a type that cannot be taught fails the whole iteration, although the other test
    // tool alone gave 1 before.
    EXPECT_EQ(iteration({"lines", "fed"}), 0);
}

TEST_F(TeachIterationTest, EachTypeTeachesItsResultsInItsOwnForm)
{
    evalOk("math calc; measure meter; blob blobs");
    standIn("calc").tool().set("result_output", {123456.7f});
    standIn("meter").tool().set("result_angle", {-160});
    standIn("blobs").tool().set("result_areas", {100, 200});
    evalOk("test m {param_input1 calc param_condition1 {result_output {1 0 1 0 0}}}");
    evalOk("test a {param_input1 meter param_condition1 {result_angle {1 170 -170 0 0}}}");
    // The last number of a condition picks an element of a list result, counted from 1; 0 is used
    // where the result is a single value.
    evalOk("test b2 {param_input1 blobs param_condition1 {result_areas {1 150 160 0 2}}}");
    evalOk("test b3 {param_input1 blobs param_condition1 {result_areas {1 150 160 0 3}}}");
    defs = {def(TT_MATH, "calc"), def(TT_MEASURE, "meter"), def(TT_BLOB, "blobs"),
            def(TT_TEST, "m"),    def(TT_TEST, "a"),        def(TT_TEST, "b2"),
            def(TT_TEST, "b3")};
    EXPECT_EQ(iteration({"m", "a", "b2", "b3"}), 1);
    // Math limits travel as "%-7g": six significant digits.
    EXPECT_EQ(evalOk("lrange [lindex [m param_condition1] 0] 3 4"), "0.00 123457.00");
    // Items 3 and 4 of an answered condition are its low and high limits, after the name, the
    // enabled flag and the kind. The angle widens through 180, so the high end goes from -170 to
    // -160.
    EXPECT_EQ(evalOk("lrange [lindex [a param_condition1] 0] 3 4"), "170.00 -160.00");
    // Element 2 of two areas is taught; element 3 of two is passed over.
    EXPECT_EQ(evalOk("lrange [lindex [b2 param_condition1] 0] 3 4"), "150.00 200.00");
    EXPECT_EQ(evalOk("lrange [lindex [b3 param_condition1] 0] 3 4"), "150.00 160.00");
}

}  // namespace
}  // namespace lmsx::test::tool_script
