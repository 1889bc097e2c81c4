/*
 * Checks how the conditions and inputs of a test tool are written into the script text. A
 * TestCondition is filled by numeric() or text(), or by hand, and SetTestToolCondition puts it
 * into the list that matches its kind and the digit of the input key. The tests then compare the
 * tool's lines with the exact text expected. They cover creating a list, replacing and placing
 * elements, damaged or unusual layouts, and refusals, which must leave the script as it was. The
 * last two tests cover writing to a caller's buffer and the plain input lines.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "ScriptTestSupport.h"
#include "script/TclInterface.h"

using namespace lmsx;
using namespace script_test_support;

namespace tcl_interface_conditions_test {

using Lines = std::vector<std::string>;

// A test tool with one input and no condition list, so a list found later was created by the call
// under test. It has three lines, on which the line counts below are based.
const char* kTest = "test Test1 {\n     param_input1 Blob1\n}\n";

// Builds an enabled condition with a lower and an upper limit. The tolerated limits get the same
// numbers, so both pairs in the written line are equal.
TestCondition numeric(const char* name, int32_t kind, float low, float high)
{
    TestCondition c;
    c.name = name;
    c.enabled = 1;
    c.kind = kind;
    c.first.value = low;
    c.second.value = high;
    c.toleratedLow = low;
    c.toleratedHigh = high;
    return c;
}

// The two limits hold strings here: the first the text to compare, the second the mask. The index
// 2 is written on the closing line of the element, as "2}".
TestCondition text(const char* name, const char* compare, const char* mask)
{
    TestCondition c;
    c.name = name;
    c.enabled = 1;
    c.kind = TEST_CONDITION_TEXT;
    c.first.text = compare;
    c.second.text = mask;
    c.elementIndex = 2;
    return c;
}


// The digit of the input key names the list, and the kind picks which one: param_input2 gives
// param_condition2 for a plain condition and param_condition_list2 for a typed one. Both are
// created below the existing lines, before the closing brace of the tool.
TEST(TclInterfaceConditionsTest, FirstConditionCreatesItsList)
{
    auto model = modelOf(kTest);
    const TestCondition plain = numeric("result_success", TEST_CONDITION_PLAIN, 0, 100);
    const TestCondition typed = numeric("result_average", TEST_CONDITION_NUMERIC, 0, 100);
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input2", &plain));
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input2", &typed));
    // Plain limits are padded with blanks to fixed columns, while typed ones are written with six
    // decimals. The typed line also carries its kind as the second number, here 1.
    EXPECT_EQ(toolBlockOf(*model, "test Test1"),
              (Lines{"test Test1 {\n", "     param_input1 Blob1\n", "     param_condition2 {\n",
                     "          result_success {1 0       100     0 0 0       100    }\n", "     }\n",
                     "     param_condition_list2 {\n",
                     "          result_average {1 1 0.000000 100.000000 0 0 0.000000 100.000000}\n", "     }\n",
                     "}\n"}));
}

// The list grows from result_a_grade alone. Writing result_a puts it above, result_b goes between
// the two, the second result_a replaces the first in its place, and result_c again goes just above
// the last element.
TEST(TclInterfaceConditionsTest, SameNameIsReplacedNewNameGoesAboveTheLastElement)
{
    auto model = modelOf(kTest);
    TestCondition a = numeric("result_a", TEST_CONDITION_NUMERIC, 1, 2);
    TestCondition b = numeric("result_b", TEST_CONDITION_NUMERIC, 1, 2);
    TestCondition c = numeric("result_c", TEST_CONDITION_NUMERIC, 1, 2);
    // An element whose name only begins with the condition's name is another condition.
    TestCondition grade = numeric("result_a_grade", TEST_CONDITION_NUMERIC, 1, 2);
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &grade));
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &a));
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &b));
    // Only the upper limit changes, so finding 9.000000 later shows that the old element was
    // replaced and not kept.
    a.second.value = 9;
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &a));
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &c));
    std::vector<const char*> items;
    ASSERT_TRUE(model->GetToolCharParam("Test1", "param_condition_list1", items));
    Lines names;
    for (const char* item : items) {
        // Elements come back without their indentation, so the name is the part before the first
        // blank.
        names.push_back(std::string(item).substr(0, std::string(item).find(' ')));
    }
    EXPECT_EQ(names, (Lines{"result_a", "result_b", "result_c", "result_a_grade"}));
    EXPECT_NE(std::string(items[0]).find("9.000000"), std::string::npos);
}

TEST(TclInterfaceConditionsTest, CharacterAndTextConditions)
{
    auto model = modelOf(kTest);
    TestCondition chars;
    chars.name = "result_char";
    chars.enabled = 1;
    chars.kind = TEST_CONDITION_CHARACTER;
    chars.first.character = 'A';
    // A brace as a limit must be escaped, or it would close the element early. It is written as
    // \175.
    chars.second.character = '}';
    chars.elementIndex = 3;
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input3", &chars));
    TestCondition words = text("result_text", "say \"x\" {y}", nullptr);
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input3", &words));
    // Replacing a text condition takes its four lines away and writes four.
    words = text("result_text", "new", "m?m");
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input3", &words));
    // The replaced text condition keeps its place above result_char, and nothing of its old four
    // lines is left. The second number gives the kind, 3 for text and 2 for a character.
    EXPECT_EQ(toolBlockOf(*model, "test Test1"),
              (Lines{"test Test1 {\n", "     param_input1 Blob1\n", "     param_condition_list3 {\n",
                     "          result_text {1 3\n", "               \"new\"\n", "               \"m?m\"\n",
                     "          2}\n", "          result_char {1 2 A \\175 3}\n", "     }\n", "}\n"}));

    // A null mask must be written as an empty quoted line, not left out, so that the element keeps
    // its four lines. Index 4 is the compared text and index 5 the mask, after the tool header,
    // the input, the list header and the opening line of the element.
    auto nullMask = modelOf(kTest);
    words = text("result_text", "say \"x\"", nullptr);
    EXPECT_TRUE(nullMask->SetTestToolCondition("Test1", "param_input1", &words));
    const Lines block = toolBlockOf(*nullMask, "test Test1");
    EXPECT_EQ(block[4], "               \"say \\\"x\\\"\"\n");
    EXPECT_EQ(block[5], "               \"\"\n");
}

// Every byte of a default limit is set, which is what lets an unset text read as null.
static_assert(TestCondition{}.first.text == nullptr && TestCondition{}.second.text == nullptr);

TEST(TclInterfaceConditionsTest, TextConditionWithoutAMaskWritesAnEmptyMask)
{
    // A record made over memory that held other bytes: the limits must start
    // cleared in full, or the mask that was never set is a wild pointer.
    alignas(TestCondition) unsigned char storage[sizeof(TestCondition)];
    // Without the fill the memory might happen to be zero, and a member left unset would go
    // unnoticed.
    std::memset(storage, 0xA5, sizeof storage);
    // Builds the record in the prepared bytes without value initialisation, so a member without a
    // default of its own would keep the 0xA5 pattern.
    auto* words = new (storage) TestCondition;
    // These stop the test at once, before a pointer made of fill bytes could be read as a string
    // further down.
    ASSERT_EQ(words->first.text, nullptr);
    ASSERT_EQ(words->second.text, nullptr);
    words->name = "result_text";
    // The mask is deliberately left unset after this, which makes the writer rely on the default
    // null.
    words->kind = TEST_CONDITION_TEXT;
    words->first.text = "abc";
    auto model = modelOf(kTest);
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", words));
    const Lines block = toolBlockOf(*model, "test Test1");
    // Three lines of the tool, two that open and close the list, and four of the text element make
    // nine.
    ASSERT_EQ(block.size(), 9u);
    EXPECT_EQ(block[4], "               \"abc\"\n");
    EXPECT_EQ(block[5], "               \"\"\n");
}

// A text element covers four lines, and "above the last element" has to mean above its first line.
// Inserted above the last line instead, the new condition would land inside the text element.
TEST(TclInterfaceConditionsTest, NewElementStaysOutsideAMultiLineElement)
{
    auto model = modelOf(kTest);
    const TestCondition words = text("result_text", "abc", "m");
    const TestCondition number = numeric("result_n", TEST_CONDITION_NUMERIC, 1, 2);
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &words));
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &number));
    const Lines block = toolBlockOf(*model, "test Test1");
    ASSERT_EQ(block.size(), 10u);
    // Ten blanks and "result_n " are 19 characters. The new element is at index 3, directly below
    // the list header, and the text element follows unbroken from 4 to 7.
    EXPECT_EQ(block[3].substr(0, 19), "          result_n ");
    EXPECT_EQ(block[4], "          result_text {1 3\n");
    EXPECT_EQ(block[7], "          2}\n");
}

// The names are picked to tempt a loose search: Test1 exists only as a blob, and the test tool is
// called Test10. The other calls fail for an unknown kind, an input number out of range and a null
// condition.
TEST(TclInterfaceConditionsTest, RejectionsLeaveTheScript)
{
    auto model = modelOf("blob Test1 {\n}\ntest Test10 {\n}\n");
    const TestCondition a = numeric("result_a", TEST_CONDITION_NUMERIC, 1, 2);
    TestCondition kind4 = a;
    kind4.kind = 4;
    const std::string before = textOf(*model);
    EXPECT_FALSE(model->SetTestToolCondition("Test1", "param_input1", &a));
    EXPECT_FALSE(model->SetTestToolCondition("Test10", "param_input1", &kind4));
    EXPECT_FALSE(model->SetTestToolCondition("Test10", "param_input5", &a));
    EXPECT_FALSE(model->SetTestToolCondition("Test10", "param_input1", nullptr));
    EXPECT_EQ(textOf(*model), before);
}

TEST(TclInterfaceConditionsTest, AnEditThatWouldNotReadBackIsRefused)
{
    // A list holding an unmatched quote reads whole, its quote being inside
    // braces, but takes no element that keeps the tool's block readable.
    const std::string damaged = "test T{\nparam_condition_list1 { \"\n#}}";
    // One condition for each way of writing: a text with an unbalanced brace, a typed number and a
    // plain number.
    const TestCondition conditions[] = {
        text("result_text", "a}b", ""),
        numeric("result_a", TEST_CONDITION_NUMERIC, 1, 2),
        numeric("result_a", TEST_CONDITION_PLAIN, 1, 2),
    };
    for (const TestCondition& condition : conditions) {
        // Adds the condition's name and kind to a failure message, since the checks below do not
        // name the row.
        SCOPED_TRACE(condition.name + std::string(" kind ") + std::to_string(condition.kind));
        auto model = modelOf(damaged);
        // The damaged script must load, or the test would say nothing about the edit itself.
        ASSERT_FALSE(model->ReadFailed());
        const std::string before = textOf(*model);
        // Either outcome is accepted here, with its own rule. An accepted edit must load again and
        // give the same text, and a refused one must leave the text unchanged.
        if (model->SetTestToolCondition("T", "param_input1", &condition)) {
            auto again = modelOf(textOf(*model));
            EXPECT_FALSE(again->ReadFailed()) << textOf(*model);
            EXPECT_EQ(textOf(*again), textOf(*model));
        } else {
            EXPECT_EQ(textOf(*model), before);
        }
    }
    // For the text condition the outcome is fixed: it has to be refused. A fresh model is used
    // because those of the loop are gone.
    auto model = modelOf(damaged);
    EXPECT_FALSE(model->SetTestToolCondition("T", "param_input1", &conditions[0]));
}

// Test10 stands first, so a search that accepted a mere beginning of the name would change the
// wrong tool.
TEST(TclInterfaceConditionsTest, ConditionsGoToTheNamedTestTool)
{
    auto model = modelOf("test Test10 {\n}\ntest Test1 {\n}\n");
    const TestCondition a = numeric("result_a", TEST_CONDITION_PLAIN, 1, 2);
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &a));
    EXPECT_EQ(toolBlockOf(*model, "test Test10").size(), 2u);
    // The blank after the name keeps this search from also fitting "test Test10". Five lines are
    // the tool's header and brace, the list's header and brace, and the one element.
    EXPECT_EQ(toolBlockOf(*model, "test Test1 ").size(), 5u);
}

// When the list sits on one line, its closing brace has to move to a line of its own so that the
// new element ends up inside.
TEST(TclInterfaceConditionsTest, OneLineListGetsTheElementInside)
{
    auto model = modelOf("test Test1 {\n     param_condition_list1 {result_a {1 1 0 1 0 0 0 1}}\n}\n");
    const TestCondition b = numeric("result_b", TEST_CONDITION_NUMERIC, 1, 2);
    EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &b));
    const Lines block = toolBlockOf(*model, "test Test1");
    ASSERT_EQ(block.size(), 5u);
    // One closing brace fewer than before: the list's own brace now stands two lines further down,
    // while the one of result_a stays.
    EXPECT_EQ(block[1], "     param_condition_list1 {result_a {1 1 0 1 0 0 0 1}\n");
    EXPECT_EQ(block[2].substr(0, 19), "          result_b ");
    EXPECT_EQ(block[3], "     }\n");

    // A one-line header whose last brace does not close the list gets a new list beside it.
    auto damaged = modelOf("test Test1 {\n     param_condition_list1 } {\n}\n");
    EXPECT_TRUE(damaged->SetTestToolCondition("Test1", "param_input1", &b));
    // Loading the result again shows that the list added beside the damaged header leaves the
    // script readable.
    EXPECT_FALSE(modelOf(textOf(*damaged))->ReadFailed()) << textOf(*damaged);
}

// Here one line closes both the last value and the tool. A new list put above that line would land
// inside param_x, so the tool's brace has to be split off first.
TEST(TclInterfaceConditionsTest, NewListGoesInsideTheToolWhoseLastLineClosesAValue)
{
    const TestCondition a = numeric("result_a", TEST_CONDITION_PLAIN, 1, 2);
    // The first script closes both braces after a value on the last line, the second has the whole
    // tool on one line. Inside the loop the variable hides the text() helper.
    for (const char* text : {"test Test1 {\n     param_x {\n          1}}\n", "test Test1 {param_x {1}}\n"}) {
        auto model = modelOf(text);
        EXPECT_TRUE(model->SetTestToolCondition("Test1", "param_input1", &a)) << text;
        const Lines block = toolBlockOf(*model, "test Test1");
        // Must stop the test if it fails, because the unsigned size() - 4 below would wrap on a
        // shorter block.
        ASSERT_GE(block.size(), 4u) << text;
        // Counted from the end, as the number of lines before the list differs between the two
        // scripts. The last four are the list header, the element, the list's brace and the tool's
        // brace.
        EXPECT_EQ(block[block.size() - 4], "     param_condition1 {\n") << text;
        EXPECT_EQ(block[block.size() - 2], "     }\n") << text;
        EXPECT_EQ(block.back(), "}\n") << text;
    }
}

// These calls write the fields, separated by blanks, into the caller's buffer instead of editing
// the script.
TEST(TclInterfaceConditionsTest, CompositionModeLeavesTheModel)
{
    auto model = modelOf(kTest);
    char buffer[128] = "";
    char* out = buffer;
    // Carries the buffer size in and the length of the text out, without the terminator, so it has
    // to be set again before each call.
    int32_t length = sizeof buffer;
    EXPECT_TRUE(model->SetTestToolConditionElement(out, length, "Test1", "param_input1", "result_x", true, 1.0f, 2.0f,
                                                   5, 0, 0.5f, 2.5f));
    EXPECT_STREQ(buffer, "Test1 param_input1 result_x 1 1 1.000000 2.000000 5 0 0.500000 2.500000 ");
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(buffer)));
    // Ten bytes cannot hold even the tool name and the input key, so the call must fail and not
    // shorten the text.
    length = 10;
    EXPECT_FALSE(model->SetTestToolConditionString(out, length, "Test1", "param_input1", "result_x", "1 2 3"));
    length = sizeof buffer;
    // The variant with text limits succeeds but composes nothing: the earlier content gives way to
    // an empty string and the length becomes 0.
    EXPECT_TRUE(model->SetTestToolConditionElement(out, length, "Test1", "param_input1", "result_t", true, "a", "b", 1));
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 0);
    EXPECT_EQ(textOf(*model), kTest);
}

TEST(TclInterfaceConditionsTest, InputAndSignalLines)
{
    auto model = modelOf(kTest);
    // The special input constant is written as a word in place of Blob1, while an ordinary number
    // such as 3 is joined to signal_input.
    EXPECT_TRUE(model->SetTestToolInput("Test1", "param_input1", TclInterface::SYSTEM_ERROR_INPUT));
    EXPECT_TRUE(model->SetTestToolInput("Test1", "param_input2", 3));
    EXPECT_TRUE(model->SetTestToolInputInvert("Test1", "param_invert_input2", true));
    // A signal element is replaced by a later call, whatever number it held.
    EXPECT_TRUE(model->SetTestToolSignalInput("Test1", "param_input3", "signal_input", 2, false));
    // The second call finds the element by its name without the number, so signal_input4 takes the
    // place of signal_input2. The invert line likewise ends up once, with the later value true.
    EXPECT_TRUE(model->SetTestToolSignalInput("Test1", "param_input3", "signal_input", 4, true));
    EXPECT_EQ(toolBlockOf(*model, "test Test1"),
              (Lines{"test Test1 {\n", "     param_input1 system_error_input\n", "     param_input2 signal_input3\n",
                     "     param_invert_input2 true\n", "     param_condition3 {\n", "          signal_input4\n",
                     "     }\n", "     param_invert_input3 true\n", "}\n"}));
    // No tool has this name, so the call reports failure and does not create one.
    EXPECT_FALSE(model->SetTestToolSignalInput("Test9", "param_input3", "signal_input", 4, true));
}

}  // namespace tcl_interface_conditions_test
