// The shim base: its name, the neutral slots, IsTrue and the test-condition
// helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>

#include "bindings/tests/BindTestSupport.h"
#include "script/TestConditionRange.h"
#include "vxworks/console.h"

namespace {

using bindtest::RecordingShim;
using namespace lmsx;

// The limit is tested from both sides. A name of 255 characters is stored whole, while one of 256
// is not shortened: the shim ends up with a null name, so code that reads GetName() must allow for
// null.
TEST(ShimName, KeepsUpTo255CharactersAndRefusesLonger)
{
    const std::string longest(255, 'a');
    RecordingShim kept(longest.c_str(), TT_AVGGRAY);
    EXPECT_EQ(std::string(kept.GetName()), longest);
    EXPECT_EQ(kept.GetType(), TT_AVGGRAY);

    // The capture starts after the first shim is built and before the refused one, so the exact
    // comparison below covers the output of a single constructor call.
    ConsoleCapture console;
    RecordingShim refused(std::string(256, 'a').c_str(), TT_BLOB);
    EXPECT_EQ(refused.GetName(), nullptr);
    EXPECT_EQ(console.text(), "Shim constructor ERROR - Invalid tool name \n");
}

TEST(ShimIsTrue, AcceptsTrueInAnyCaseAndExactlyOne)
{
    // The rows "01" and "true " pin down that the whole text is compared: a number parser would
    // take "01" as 1, and a trimming reader would accept the trailing blank.
    const struct {
        const char* text;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true},   {"tRuE", true},  {"1", true},  {"01", false},
                 {"0", false},   {"false", false}, {"yes", false},  {"", false},  {"true ", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Shim::IsTrue(c.text), c.expected) << '"' << c.text << '"';
    }
    // A null pointer counts as false like any other text that is not true, but it also leaves a
    // warning on the console.
    ConsoleCapture console;
    EXPECT_FALSE(Shim::IsTrue(nullptr));
    EXPECT_EQ(console.text(), "Shim::IsTrue:  Warning - Unexpected null pointer parameter.\n");
}

TEST(ShimSlots, BaseAnswersAreNeutral)
{
    RecordingShim shim("plain", TT_AVGGRAY);
    // Starts as false, so the true expected after the call can come from EvaluateTest alone.
    bool pass = false;
    EXPECT_EQ(shim.EvaluateTest(nullptr, pass, false), 1);
    EXPECT_TRUE(pass);
    TY_TRANS_ROT_DATA* relocation = nullptr;
    EXPECT_EQ(shim.get_relative_reloc_info(&relocation), 1);
    EXPECT_EQ(shim.take_tool_snapshot(nullptr), 1);
    EXPECT_EQ(shim.RunTool(), 0);
    EXPECT_EQ(shim.Succeeded(), 0);
    EXPECT_EQ(shim.GetToolResult(), 0);
    EXPECT_EQ(shim.GetNumberResultsFound(), 0);
    EXPECT_EQ(shim.ResetResults(), 0);
    EXPECT_EQ(shim.ResetAnnotations(), 0);
    ConsoleCapture console;
    shim.reload_FPGA();
    EXPECT_EQ(console.text(), "reload_FPGA not implemented, tool = plain\n");
    // Each take is matched by a give. With a mutex that is not recursive the second take would
    // block this test for good.
    shim.takeRunSem();
    shim.takeRunSem();  // the run mutex may be taken again by its holder
    shim.giveRunSem();
    shim.giveRunSem();
}

// A condition list whose texts the test owns.
class ShimConditionTest : public ::testing::Test {
protected:
    ~ShimConditionTest() override
    {
        // The kind tells whether the text members hold arrays. updateCondition may have replaced
        // the first text and set the second to null, so this loop frees what is there at the end,
        // not what the test put in; delete[] on null does nothing.
        for (TestCondition& condition : conditions) {
            if (condition.kind == TEST_CONDITION_TEXT) {
                delete[] condition.first.text;
                delete[] condition.second.text;
            }
        }
    }

    static char* copy(const char* text)
    {
        // Allocated with new[], including one character for the terminator, to match the delete[]
        // in the destructor.
        char* owned = new char[std::strlen(text) + 1];
        std::strcpy(owned, text);
        return owned;
    }

    TestCondition& add(const char* name, int32_t enabled, int32_t kind)
    {
        TestCondition condition;
        condition.name = name;
        condition.enabled = enabled;
        condition.kind = kind;
        // The list stores a copy, and the caller gets a reference to that copy. Adding to a
        // std::list does not move its elements, so a test can hold several of these references and
        // go on adding conditions.
        conditions.push_back(condition);
        return conditions.back();
    }

    RecordingShim shim{"input", TT_AVGGRAY};
    std::list<TestCondition> conditions;
};

TEST_F(ShimConditionTest, NumbersSetBothLimitsAndTheTolerancedOnes)
{
    TestCondition& plain = add("result_average", 1, TEST_CONDITION_NUMERIC);
    shim.updateCondition(&conditions, "result_average", 12.5f);
    EXPECT_EQ(plain.first.value, 12.5f);
    EXPECT_EQ(plain.second.value, 12.5f);
    EXPECT_EQ(plain.toleratedLow, 12.5f);
    EXPECT_EQ(plain.toleratedHigh, 12.5f);

    // The tolerance is a percentage. With both limits at 40 and a tolerance of 10 the margin is 4,
    // which gives 36 and 44, while the plain limits stay at 40.
    plain.tolerance = 10;
    shim.updateCondition(&conditions, "result_average", 40);
    EXPECT_EQ(plain.first.value, 40.0f);
    EXPECT_FLOAT_EQ(plain.toleratedLow, 36.0f);
    EXPECT_FLOAT_EQ(plain.toleratedHigh, 44.0f);

    // 4000000000 does not fit a signed 32-bit integer, so a detour through one would lose the
    // value. As a float it is exact, which is why EXPECT_EQ can be used.
    shim.updateCondition(&conditions, "result_average", 4000000000u);
    EXPECT_EQ(plain.first.value, 4000000000.0f);
    shim.updateCondition(&conditions, "result_average", 7ul);
    EXPECT_EQ(plain.second.value, 7.0f);
}

TEST_F(ShimConditionTest, OnlyTheFirstConditionOfTheNameCountsAndOnlyWhenEnabled)
{
    // The search ends at the first condition with the name. As that one is disabled, nothing is
    // written, and the enabled one behind it is not tried instead.
    TestCondition& disabled = add("result_average", 0, TEST_CONDITION_NUMERIC);
    TestCondition& later = add("result_average", 1, TEST_CONDITION_NUMERIC);
    shim.updateCondition(&conditions, "result_average", 3.0f);
    EXPECT_EQ(disabled.first.value, 0.0f);
    EXPECT_EQ(later.first.value, 0.0f);
    // A name that is not in the list and a null list are both accepted and change nothing.
    shim.updateCondition(&conditions, "result_other", 3.0f);
    shim.updateCondition(nullptr, "result_average", 3.0f);
    EXPECT_EQ(later.second.value, 0.0f);
}

TEST_F(ShimConditionTest, CharactersAndTextsNeedTheirKind)
{
    TestCondition& character = add("result_char", 1, TEST_CONDITION_CHARACTER);
    TestCondition& number = add("result_number", 1, TEST_CONDITION_NUMERIC);
    shim.updateCondition(&conditions, "result_char", 'Q');
    EXPECT_EQ(character.first.character, 'Q');
    EXPECT_EQ(character.second.character, 'Q');
    // A character offered to a numeric condition is dropped, not converted to its code.
    shim.updateCondition(&conditions, "result_number", 'Q');
    EXPECT_EQ(number.first.value, 0.0f);

    TestCondition& sameLength = add("result_string", 1, TEST_CONDITION_TEXT);
    sameLength.first.text = copy("ABCD");
    sameLength.second.text = copy("1101");
    // The new text has four characters like the old one, so the second text "1101" still fits it
    // position by position and is kept.
    shim.updateCondition(&conditions, "result_string", reinterpret_cast<const unsigned char*>("WXYZ"));
    EXPECT_STREQ(sameLength.first.text, "WXYZ");
    EXPECT_STREQ(sameLength.second.text, "1101");
    // Six characters replace four. The second text no longer matches in length and is dropped,
    // leaving a null pointer that readers must expect.
    shim.updateCondition(&conditions, "result_string", reinterpret_cast<const unsigned char*>("longer"));
    EXPECT_STREQ(sameLength.first.text, "longer");
    EXPECT_EQ(sameLength.second.text, nullptr);
}

TEST_F(ShimConditionTest, AngularConditionsUseThePairOfTheMode)
{
    TestCondition& angle = add("result_rotation", 1, TEST_CONDITION_NUMERIC);
    angle.first.value = 10.0f;
    angle.second.value = 20.0f;
    angle.toleratedLow = 5.0f;
    angle.toleratedHigh = 25.0f;
    // In teach mode the plain pair 10 to 20 decides, otherwise the tolerated pair 5 to 25. The
    // value 7 lies between the two lower limits, so it fails in teach mode and passes in the
    // other.
    const struct {
        bool teach;
        float value;
        int expected;
    } cases[] = {{true, 15.0f, 1}, {true, 7.0f, 0}, {false, 7.0f, 1}, {false, 26.0f, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Shim::EvaluateAngularCondition(&conditions, c.teach, "result_rotation", c.value), c.expected)
            << c.teach << ' ' << c.value;
    }
    // With no condition of that name there is nothing to violate, so even 500 passes.
    EXPECT_EQ(Shim::EvaluateAngularCondition(&conditions, false, "result_absent", 500.0f), 1);
    // An unset first limit fails the check in both modes, although 15 lies inside the tolerated
    // pair, which is still 5 to 25.
    angle.first.value = ANGLE_LIMIT_UNSET;
    EXPECT_EQ(Shim::EvaluateAngularCondition(&conditions, false, "result_rotation", 15.0f), 0);
    EXPECT_EQ(Shim::EvaluateAngularCondition(&conditions, true, "result_rotation", 15.0f), 0);
    // Being disabled outranks the unset limit: the same call that just failed now passes.
    angle.enabled = 0;
    EXPECT_EQ(Shim::EvaluateAngularCondition(&conditions, true, "result_rotation", 15.0f), 1);
}

TEST_F(ShimConditionTest, TolerancedLimitsFollowTheInputsRangeKind)
{
    RecordingShim math("calc", TT_MATH);
    RecordingShim locate("finder", TT_LOCATE);
    // In the first two rows the margin is 6, 100 percent of the mean of 2 and 10. That gives -4
    // and 16; without an input the low end stops at 0, while the math input keeps -4. For the
    // rotation of a locate input the margin is 10 percent of a full circle, 36. A negative
    // tolerance is set to 0 and the limits are taken over as they are.
    const struct {
        const Shim* input;
        const char* name;
        int32_t kind;
        int32_t tolerance;
        float low;
        float high;
        float expectedLow;
        float expectedHigh;
        int32_t expectedTolerance;
    } cases[] = {
        {nullptr, "result_x", TEST_CONDITION_NUMERIC, 100, 2.0f, 10.0f, 0.0f, 16.0f, 100},
        {&math, "result_output", TEST_CONDITION_NUMERIC, 100, 2.0f, 10.0f, -4.0f, 16.0f, 100},
        {&locate, "result_rotation", TEST_CONDITION_NUMERIC, 10, 10.0f, 20.0f, 10.0f - 36.0f, 56.0f, 10},
        {nullptr, "result_x", TEST_CONDITION_NUMERIC, -5, 2.0f, 10.0f, 2.0f, 10.0f, 0},
        {nullptr, "result_text", TEST_CONDITION_TEXT, 30, 0.0f, 0.0f, 0.0f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestCondition condition;
        condition.name = c.name;
        condition.kind = c.kind;
        condition.tolerance = c.tolerance;
        if (c.kind != TEST_CONDITION_TEXT) {
            condition.first.value = c.low;
            condition.second.value = c.high;
        }
        // 99 is not expected in any row, so a limit that the call failed to write would show up.
        condition.toleratedLow = 99.0f;
        condition.toleratedHigh = 99.0f;
        Shim::setTolerancedConditionLimits(condition, c.input);
        EXPECT_FLOAT_EQ(condition.toleratedLow, c.expectedLow);
        EXPECT_FLOAT_EQ(condition.toleratedHigh, c.expectedHigh);
        EXPECT_EQ(condition.tolerance, c.expectedTolerance);
    }
}

TEST(ShimMasks, CompareIgnoresTheRealsAndEraseTakesTheFirstMatch)
{
    Tcl_Region a;
    a.shape = TCL_ELLIPSE;
    a.ints[0] = 5;
    a.ints[3] = 9;
    Tcl_Region b = a;
    // The two regions now differ in a real number alone, which the comparison does not look at.
    b.reals[2] = 45.0f;
    EXPECT_TRUE(Shim::RegionCompare(a, b));
    b.shape = TCL_CIRCLE;
    EXPECT_FALSE(Shim::RegionCompare(a, b));
    b.shape = TCL_ELLIPSE;
    b.ints[3] = 10;
    EXPECT_FALSE(Shim::RegionCompare(a, b));

    Tcl_Region twin = a;
    twin.reals[0] = 1.0f;
    // Both a and twin match a, because they differ in reals alone; b differs in its last integer.
    // Erasing must remove a and leave b and twin, and the real value 1 at the back proves that
    // twin is the survivor.
    std::list<Tcl_Region> masks{b, a, twin};
    Shim::EraseMask(masks, a);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks.back().reals[0], 1.0f);
    // A region without a match in the list leaves the list as it was.
    Shim::EraseMask(masks, Tcl_Region{});
    EXPECT_EQ(masks.size(), 2u);
}

}  // namespace
