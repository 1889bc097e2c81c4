// The test tool through the real interpreter: its inputs and their
// combination (a table of cases), the toleranced limits, its keys and their
// refusals, condition texts from outside, and its snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <functional>
#include <string>

#include "bindings/TestShim.h"
#include "bindings/tests/ToolScriptFixture.h"
#include "inspection/InspectionData.h"
#include "runtime/portstead/SystemError.h"
#include "sensorhw/SensorDevice.h"
#include "vxworks/console.h"

namespace lmsx::test::tool_script {
namespace {

// Provides one input for each way an input can turn out, so that a case only has to name the tools
// it combines.
class TestToolTest : public ToolScriptTest {
protected:
    void SetUp() override
    {
        ToolScriptTest::SetUp();
        // Input tools: "good" meets result_average 10..20, "bad" does not,
        // "dead" did not succeed.
        evalOk("avggray good; avggray bad; avggray dead");
        standIn("good").tool().set("result_average", {15});
        standIn("bad").tool().set("result_average", {25});
        // The value would meet 10..20, so a test that fails on this tool does so because the tool
        // did not succeed.
        standIn("dead").tool().set("result_average", {15});
        standIn("dead").succeeded = false;
    }

    // Creates test tool `name` with the parameter list and runs it once.
    std::string runTest(const std::string& name, const std::string& parameters)
    {
        // The braces make the parameters one word without substitution, so they have to be
        // balanced in themselves. The second call, with the name alone, runs the tool and answers
        // its success as 1 or 0.
        evalOk("test " + name + " {" + parameters + "}");
        return evalOk(name);
    }
};

// The numbers are the enabled flag, the low and high limits, the tolerance in percent and the
// element of a list result.
constexpr const char* kRange = "{result_average {1 10 20 0 0}}";

// Gives the words that connect input n to a tool under kRange. The leading blank lets several
// calls be joined: input(2, "bad") gives " param_input2 bad param_condition2 {result_average {1 10
// 20 0 0}}".
std::string input(int n, const std::string& tool)
{
    const std::string k = std::to_string(n);
    return " param_input" + k + " " + tool + " param_condition" + k + " " + kRange;
}

TEST_F(TestToolTest, InputsCombineByTheBooleanOperation)
{
    struct Case {
        const char* label;
        std::string parameters;
        int success;
        int logicalOutput;
        const char* failedTool;  // null: none
        std::function<void()> before;
    };
    sensorhw::SensorDevice& device = sensorhw::SensorDevice::instance();
    // Success is the plain combination and the logical output is negated for NAND and NXOR: NAND
    // with all inputs passing has success 1 and output 0. XOR counts passing inputs, two giving 0
    // and three giving 1, but a lone passing input gives 0. An input that fails after its
    // inversion is named as the failed tool even when the whole succeeds, as in "OR, one of two".
    const Case cases[] = {
        {"AND, one passing tool", "param_bool_op AND" + input(1, "good"), 1, 1, nullptr, {}},
        {"AND, one failing tool", "param_bool_op AND" + input(1, "good") + input(2, "bad"), 0, 0, "bad", {}},
        {"NAND, all passing", "param_bool_op NAND" + input(1, "good") + input(2, "good"), 1, 0, nullptr, {}},
        {"AND without inputs", "param_bool_op and", 1, 1, nullptr, {}},
        {"OR without inputs", "param_bool_op OR", 0, 0, nullptr, {}},
        {"OR, one of two", "param_bool_op OR" + input(1, "bad") + input(3, "good"), 1, 1, "bad", {}},
        {"XOR, 1 and 3 passing", "param_bool_op XOR" + input(1, "good") + input(3, "good"), 0, 0, nullptr, {}},
        {"XOR, three passing", "param_bool_op XOR" + input(1, "good") + input(2, "good") + input(3, "good"), 1, 1,
         nullptr, {}},
        {"XOR, one input", "param_bool_op XOR" + input(2, "good"), 0, 0, nullptr, {}},
        {"NXOR, one failing of two", "param_bool_op NXOR" + input(1, "good") + input(2, "bad"), 1, 0, "bad", {}},
        {"a tool that did not succeed", input(1, "dead"), 0, 0, "dead", {}},
        {"inverted, did not succeed", input(1, "dead") + " param_invert_input1 TRUE", 1, 1, nullptr, {}},
        {"inverted, passing", input(1, "good") + " param_invert_input1 1", 0, 0, "good", {}},
        // A condition on a result the tool does not report, or a disabled
        // one, is not held against it.
        {"a missing result", "param_input1 good param_condition1 {result_std_dev {1 0 1 0 0}}", 1, 1, nullptr, {}},
        {"a disabled condition", "param_input1 bad param_condition1 {result_average {0 10 20 0 0}}", 1, 1, nullptr,
         {}},
        {"an unknown tool is left out", "param_input1 nosuchtool param_condition1 " + std::string(kRange), 1, 1,
         nullptr, {}},
        // The lines are NPN inputs, which read inverted: a low pin reads 1.
        {"a sampled line that reads 1", "param_input1 signal_input1", 1, 1, nullptr,
         [&] {
             // Pin 0 is signal_input1. The level is set before the sampling, because the tool
             // reads the sampled state.
             device.setPinInput(0, false);
             hal->enable_input_sampling();
             hal->sample_inputs();
         }},
        {"a sampled line that reads 0, inverted", "param_input1 signal_input2 param_invert_input1 true", 1, 1, nullptr,
         [&] {
             // A high pin reads 0, which the inversion turns into a passing input.
             device.setPinInput(1, true);
             hal->enable_input_sampling();
             hal->sample_inputs();
         }},
        // An input naming no line, or a line that cannot be read, never
        // passes: nothing is known of it, inverted or not.
        {"signal_input0", "param_bool_op AND param_input1 signal_input0", 0, 0, nullptr, {}},
        {"a line that cannot be read", "param_input1 signal_input40 param_invert_input1 true", 0, 0, nullptr, {}},
        {"the system-error input", "param_input1 system_error_input", 1, 1, nullptr,
         [] { SystemError::Instance()->set_system_error(1); }},
        {"signal_input7 is the system-error input", "param_input1 signal_input7", 1, 1, nullptr,
         [] { SystemError::Instance()->set_system_error(1); }},
        {"no system error", "param_input1 system_error_input", 0, 0, nullptr,
         [] { SystemError::Instance()->clear_system_error_log(); }},
    };
    ConsoleCapture console;
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Calling an empty std::function throws, so cases without preparation are skipped here.
        if (c.before) {
            c.before();
        }
        // The tools of earlier cases stay in the interpreter, so each case needs a name of its
        // own: t1, t2 and so on.
        const std::string name = std::string(1, 't') + std::to_string(++number);
        EXPECT_EQ(runTest(name, c.parameters), std::to_string(c.success));
        TestShim& tool = test(name.c_str());
        EXPECT_EQ(tool.GetResults().logical_output, c.logicalOutput);
        EXPECT_EQ(evalOk(name + " result_logical_output"), std::to_string(c.logicalOutput));
        const char* failed = tool.GetFailedToolName();
        // EXPECT_STREQ takes two null pointers as equal and a null as different from any text, so
        // the null in a case does demand that no tool is named.
        EXPECT_STREQ(failed, c.failedTool);
    }
    // SystemError is a single instance for the process, so an error left set would reach the tests
    // that run later.
    SystemError::Instance()->clear_system_error_log();
}

TEST_F(TestToolTest, LogicalInputsShowTheStatesOfTheInputsInUse)
{
    // Input 3 is used and input 2 is left out, to show that states stay in the slot of their input
    // number instead of moving up.
    runTest("t", input(1, "good") + input(3, "bad") + " param_invert_input3 true");
    const TY_TEST_TOOL_RESULTS results = test("t").GetResults();
    EXPECT_EQ(results.logical_input[0], 1);
    // -1 marks an input not in use, which keeps it apart from the 0 of a failing one.
    EXPECT_EQ(results.logical_input[1], -1);
    // The state is stored after the inversion: 25 fails 10..20, and the inverted failure reads 1.
    EXPECT_EQ(results.logical_input[2], 1);
    EXPECT_EQ(results.logical_input[3], -1);
    EXPECT_GE(results.execution_time, 1);
}

TEST_F(TestToolTest, TeachModeHoldsTheLimitsAndOtherModesTheTolerancedOnes)
{
    // 25 lies outside 10..20 but inside the 50 % toleranced 2.5..27.5.
    const std::string parameters = "param_input1 bad param_condition1 {result_average {1 10 20 50 0}}";
    mode(INSPECT_MODE_INSPECT);
    // The tolerance is 50 % of the midpoint 15, so 7.5 is added on each side and 25 passes.
    EXPECT_EQ(runTest("inspecting", parameters), "1");
    mode(INSPECT_MODE_TEACH);
    // In teach mode the tolerance is left aside and 25 is held against 10..20. Otherwise a value
    // inside the tolerance would pass without showing that the limits have to grow.
    EXPECT_EQ(runTest("teaching", parameters), "0");
}

TEST_F(TestToolTest, ARunWhileToolsMayNotRunResetsTheResults)
{
    EXPECT_EQ(runTest("t", input(1, "good")), "1");
    running(false);
    // The command is still answered without a Tcl error; only the results tell that no inspection
    // took place.
    evalOk("t");
    const TY_TEST_TOOL_RESULTS results = test("t").GetResults();
    EXPECT_EQ(results.success, 0);
    // The input passed in the first run, so a 1 here would be a state left over from it.
    EXPECT_EQ(results.logical_input[0], -1);
}

TEST_F(TestToolTest, TolerancedLimitsFollowTheRangeKindOfTheInputsResult)
{
    evalOk("measure meter; math calc");
    struct Case {
        const char* tool;
        const char* condition;
        const char* expected;
    };
    // The margin is the percentage of the midpoint: 100..200 at 10 % gives 150 * 0.1 = 15, so
    // 85..215. For 2..20 at 50 % it is 5.5, and the low end would be -3.5; the average grey is
    // held at 0, the math result is not. A negative tolerance is taken as 0. Angles widen by a
    // share of the full turn instead: 10 % is 36 degrees, so 170 becomes 134 and -170 becomes
    // -134.
    const Case cases[] = {
        {"good", "{result_average {1 100 200 10 0}}", "{result_average 1 0 100.00 200.00 10 0 85.00 215.00} "},
        {"good", "{result_average {1 2 20 50 0}}", "{result_average 1 0 2.00 20.00 50 0 0.00 25.50} "},
        {"good", "{result_average {1 2 20 -5 0}}", "{result_average 1 0 2.00 20.00 0 0 2.00 20.00} "},
        // Math results may go below zero.
        {"calc", "{result_output {1 2 20 50 0}}", "{result_output 1 0 2.00 20.00 50 0 -3.50 25.50} "},
        // An angle range through 180 widened by 10 % of a turn.
        {"meter", "{result_angle {1 170 -170 10 0}}", "{result_angle 1 0 170.00 -170.00 10 0 134.00 -134.00} "},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        const std::string name = std::string(1, 't') + std::to_string(++number);
        // The tool is created but not run: the toleranced limits already stand in the answer to
        // the key.
        evalOk("test " + name + " {param_input1 " + c.tool + " param_condition1 " + c.condition + "}");
        EXPECT_EQ(evalOk(name + " param_condition1"), c.expected);
    }
}

const char* const kNinetyNineXs =
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";

// Words of no table keep the value; numbers read as atoi reads them; an
// input text keeps its first 99 characters.
TEST_F(TestToolTest, KeysSetWithTheCreationWords)
{
    evalOk("test t {param_input1 good}");
    struct Case {
        const char* call;
        int code;
        const char* result;  // the whole result, or part of an error
    };
    // The rows share one tool and build on each other, so their order counts. "maybe" answers 3
    // because "nor" set it before, "yes" leaves the 1 that TRUE set, and 2 leaves the 0 of False.
    // A word that is no number sets the output number to 0, while a 7 given to a result key does
    // not come back.
    const Case cases[] = {
        {"t param_bool_op nor", TCL_OK, "3"},
        {"t param_bool_op maybe", TCL_OK, "3"},
        {"t param_bool_op", TCL_OK, "3"},
        {"t param_input2 [string repeat x 100]", TCL_OK, kNinetyNineXs},
        {"t param_input2 bad", TCL_OK, "bad"},
        {"t param_input2", TCL_OK, "bad"},
        {"t param_invert_input2 TRUE", TCL_OK, "1"},
        {"t param_invert_input2 yes", TCL_OK, "1"},
        {"t param_invert_input2", TCL_OK, "1"},
        {"t param_contribute False", TCL_OK, "0"},
        {"t param_remote_teachable 1", TCL_OK, "1"},
        {"t param_contribute 2", TCL_OK, "0"},
        {"t param_output_number x", TCL_OK, "0"},
        {"t param_output_number 99", TCL_OK, "99"},
        {"t param_output_number 3.5", TCL_OK, "3"},
        {"t param_output_number", TCL_OK, "3"},
        {"t result_success 7", TCL_OK, "1"},
        {"t result_execution_time 7", TCL_OK, "1"},
        {"t no_such_key", TCL_OK, ""},
        {"t param_bool_op AND OR", TCL_ERROR, "wrong # args"},
        {"t param_condition1 a b c", TCL_ERROR, "wrong # args"},
        {"test", TCL_ERROR, "wrong # args"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::string result;
        EXPECT_EQ(eval(c.call, &result), c.code) << result;
        if (c.code == TCL_OK) {
            EXPECT_EQ(result, c.result);
        } else {
            // Only a part is compared, since the rest of the message depends on the command that
            // was called.
            EXPECT_NE(result.find(c.result), std::string::npos) << result;
        }
    }
    TestShim& tool = test("t");
    // The input is found by its name: after the long text that names no tool, setting "bad" leads
    // to that tool's own shim.
    EXPECT_EQ(tool.GetInput2(), &standIn("bad"));
    EXPECT_FALSE(tool.Contributes());
    EXPECT_TRUE(tool.RemoteTeachable());
    // The output number is stored counted from 0, so the 3 answered by the key is held as 2.
    EXPECT_EQ(tool.GetParamsPtr()->output, 2);
    // A text that is no list adds no condition; an element that is no list
    // reads as one of no items.
    EXPECT_EQ(evalOk("t param_condition1 \\{"), "");
    EXPECT_EQ(evalOk("t param_condition1 result_average \\{"), "{result_average 0 0 0.00 0.00 0 0 0.00 0.00} ");
}

// Stored inspections holding any values load; only a list that is no list
// of pairs is reported, and the instance is made all the same.
TEST_F(TestToolTest, ACreationTakesAnyValueAndWarnsOnlyOfAListThatIsNoList)
{
    // Only the last list has an odd number of words and so cannot be split into pairs. The others
    // are proper pairs with values out of the ordinary, and they pass without a warning.
    const struct {
        const char* parameters;
        bool warned;
    } cases[] = {{"param_bool_op maybe", false},
                 {"param_invert_input1 yes", false},
                 {"param_output_number -1", false},
                 {"param_condition1 {result_average}", false},
                 {"param_bool_op", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        // A new capture for each case keeps the warning of one from being found in the text of
        // another.
        ConsoleCapture console;
        EXPECT_EQ(evalOk(std::string("test broken {") + c.parameters + "}"), "broken");
        EXPECT_EQ(console.text().find("Warning - tool broken: parameter list not fully applied") != std::string::npos,
                  c.warned);
        // The command exists even after a warning, so an inspection that uses the tool can still
        // call it.
        EXPECT_EQ(evalOk("info commands broken"), "broken");
        // Removes the tool, as the next case creates one of the same name.
        eval("cleanup");
    }
}

TEST_F(TestToolTest, ConditionsAppendAndTheFourWordFormReplacesByName)
{
    evalOk("test t {param_input1 good param_condition1 {result_average {1 10 20 0 0}}}");
    // Given as one list, a condition is added even when its name is already there, so the input
    // then has two on result_average.
    evalOk("t param_condition1 {result_average {1 30 40 0 0}}");
    EXPECT_EQ(evalOk("t param_condition1"),
              "{result_average 1 0 10.00 20.00 0 0 10.00 20.00} {result_average 1 0 30.00 40.00 0 0 30.00 40.00} ");
    // With the name and the value as separate words, the first condition of that name is replaced
    // and the second stays. The numbers come wrapped in a further list that ends in a newline, and
    // they have to be read through it.
    evalOk("t param_condition1 result_average {{1 0 30 0 0}\n}");
    EXPECT_EQ(evalOk("t param_condition1"),
              "{result_average 1 0 0.00 30.00 0 0 0.00 30.00} {result_average 1 0 30.00 40.00 0 0 30.00 40.00} ");
    // A list-form element leaves an old-form condition alone; a new name is appended.
    evalOk("t param_condition_list1 result_average {{1 1 5 6 0 0}}");
    evalOk("t param_condition1 result_std_dev {{1 1 2 0 0}}");
    // The condition given through the list key does not appear in this answer: its limits 5 and 6
    // are missing, and the old-form ones are unchanged.
    EXPECT_EQ(evalOk("t param_condition1"),
              "{result_average 1 0 0.00 30.00 0 0 0.00 30.00} {result_average 1 0 30.00 40.00 0 0 30.00 40.00} "
              "{result_std_dev 1 0 1.00 2.00 0 0 1.00 2.00} ");
}

TEST_F(TestToolTest, ConditionListsAreAnsweredInTheirForm)
{
    struct Case {
        const char* what;
        const char* key;
        const char* conditions;
        const char* answer;
    };
    // The list form has the kind after the enabled flag: 1 for numbers, 2 for characters, 3 for
    // texts. The plain form has no such word and is answered with kind 0. Numbers carry a
    // tolerance before the element and are followed in the answer by their toleranced limits;
    // characters and texts have neither. A text is answered in quotes with a blank in front, and a
    // missing mask as an empty pair of quotes.
    const Case cases[] = {
        {"plain", "param_condition1", "{result_average {1 10 20 0 2}}",
         "{result_average 1 0 10.00 20.00 0 2 10.00 20.00} "},
        {"numeric", "param_condition_list1", "{result_average {0 1 1.5 2.25 0 3}}",
         "{result_average 0 1 1.50 2.25 0 3 1.50 2.25} "},
        {"characters", "param_condition_list1", "{grade {1 2 A C 4}}", "{grade 1 2 A C 4} "},
        {"text with a mask", "param_condition_list1", "{result_text {1 3 expected mask 2}}",
         "{result_text 1 3 \n\t\" expected\" \n\t\"mask\" \n\t2} "},
        {"text without a mask", "param_condition_list1", "{result_text {1 3 expected {} 0}}",
         "{result_text 1 3 \n\t\" expected\" \n\t\"\" \n\t0} "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        evalOk(std::string("test t {param_input1 good ") + c.key + " " + c.conditions + "}");
        EXPECT_EQ(evalOk(std::string("t ") + c.key), c.answer);
        // Each case uses the name t again, so the tool has to go first.
        eval("cleanup");
    }
}

TEST_F(TestToolTest, ListFormTextsComeBackWhateverTheyHold)
{
    evalOk("test t {param_input1 good}");
    // A text from outside with braces, quotes, brackets and a dollar.
    const char* text = "a}b\"c[d]$e{";
    // Set through the C interface, the text is not parsed. The list command in the next script
    // then quotes it, so its braces and brackets cannot break the condition apart.
    Tcl_SetVar(interp->get(), "outside", text, 0);
    evalOk("t param_condition_list1 [list result_data_read_from_barcode [list 1 3 $outside {} 2]]");
    // Both characters of the second condition are special to a list, a blank and an opening brace,
    // so the answer has to quote them to remain a list.
    evalOk("t param_condition_list1 {grade {1 2 A C 0} spaced {1 2 { } \\{ 0}}");
    const std::string formatted = evalOk("t param_condition_list1");
    // The answer goes into a variable so that the checks below read it as a list without its text
    // becoming part of a script.
    Tcl_SetVar(interp->get(), "formatted", formatted.c_str(), 0);
    // The first call added one condition and the second added two.
    EXPECT_EQ(evalOk("llength $formatted"), "3");
    // The answer puts a blank before the expected text.
    EXPECT_EQ(evalOk("lindex $formatted 0 3"), std::string(" ") + text);
    // A text condition has six items: name, enabled flag, kind, expected text, mask and element.
    EXPECT_EQ(evalOk("lindex $formatted 0 5"), "2");
    EXPECT_EQ(evalOk("lrange [lindex $formatted 1] 3 4"), "A C");
    EXPECT_EQ(evalOk("lindex $formatted 2 3"), " ");
    EXPECT_EQ(evalOk("lindex $formatted 2 4"), "{");
    // Read back in, the texts are the same again, but for that blank.
    evalOk("test u {param_input1 good}");
    // The range from item 1 drops the old name and leaves the value words, which are stored again
    // under the name x.
    evalOk("u param_condition_list1 [list x [lrange [lindex $formatted 0] 1 end]]");
    // One blank was read in as part of the text and the new answer puts another in front, so each
    // round trip adds one.
    EXPECT_EQ(evalOk("lindex [u param_condition_list1] 0 3"), std::string("  ") + text);
}

TEST_F(TestToolTest, ListFormTextsOfAnyLengthComeBackWhole)
{
    evalOk("test t {param_input1 good}");
    // Every byte of these escapes to four: far beyond a fixed room per
    // condition.
    std::string text;
    // Gives 12000 bytes, half of them braces and the rest control characters and dollars. Escaped
    // to four characters each, that is 48000 for one text, and the condition below holds it twice,
    // as expected text and as mask.
    for (int i = 0; i < 6000; ++i) {
        text += i % 2 == 0 ? "}{" : "\x01$";
    }
    Tcl_SetVar(interp->get(), "outside", text.c_str(), 0);
    evalOk("t param_condition_list1 [list first [list 1 3 $outside $outside 1] second {1 1 5 6 0 0}]");
    const std::string formatted = evalOk("t param_condition_list1");
    Tcl_SetVar(interp->get(), "formatted", formatted.c_str(), 0);
    EXPECT_EQ(evalOk("llength $formatted"), "2");
    EXPECT_EQ(evalOk("lindex $formatted 0 3"), " " + text);
    EXPECT_EQ(evalOk("lindex $formatted 0 4"), text);
    // The short condition after the long one shows that the answer goes on correctly behind it and
    // is not cut off.
    EXPECT_EQ(evalOk("lindex $formatted 1 0"), "second");
}

TEST_F(TestToolTest, TheSnapshotOutlivesTheTool)
{
    evalOk("test t {param_input1 good param_condition1 {result_average {1 10 20 0 0}} "
           "param_condition_list2 {result_text {1 3 expected mask 1}}}");
    evalOk("t");
    TY_TOOL_DATA_UNION snapshot;
    ASSERT_EQ(test("t").take_tool_snapshot(&snapshot), 0);
    // The block now belongs to the caller, and the unique_ptr frees it also when an assertion
    // below ends the test early.
    std::unique_ptr<const ToolDataBlock> block(snapshot.block);
    // Destroys the tool before the snapshot is read, so the block has to hold its own copies of
    // the condition names and texts; pointers into the tool would dangle here.
    eval("cleanup");
    const auto* params = block->parameters<TY_TEST_TOOL_PARAMS>();
    ASSERT_NE(params, nullptr);
    // Slot 0 holds the conditions of input 1. The size is asserted because front() on an empty
    // list is undefined.
    ASSERT_EQ(params->conditions[0].size(), 1u);
    EXPECT_STREQ(params->conditions[0].front().name, "result_average");
    ASSERT_EQ(params->conditions[1].size(), 1u);
    EXPECT_STREQ(params->conditions[1].front().first.text, "expected");
    EXPECT_STREQ(params->conditions[1].front().second.text, "mask");
    ASSERT_NE(block->results<TY_TEST_TOOL_RESULTS>(), nullptr);
    EXPECT_EQ(block->results<TY_TEST_TOOL_RESULTS>()->success, 1);
    EXPECT_NE(block->statistics<TY_TEST_TOOL_STATS>(), nullptr);
}

TEST_F(TestToolTest, ATestToolAsInputReportsItsLogicalOutput)
{
    // A NAND whose input fails has logical output 1: as an input it passes.
    runTest("inner", "param_bool_op NAND" + input(1, "bad"));
    // The inner tool's success is 0 and its logical output is 1, so the passing outer tool shows
    // which of the two it reads. It needs no condition for that.
    EXPECT_EQ(runTest("outer", "param_input1 inner"), "1");
    runTest("inner2", "param_bool_op AND" + input(1, "bad"));
    EXPECT_EQ(runTest("outer2", "param_input1 inner2"), "0");
    // The direct input is named, not the tool "bad" beneath it that caused the failure.
    EXPECT_STREQ(test("outer2").GetFailedToolName(), "inner2");
}

}  // namespace
}  // namespace lmsx::test::tool_script
