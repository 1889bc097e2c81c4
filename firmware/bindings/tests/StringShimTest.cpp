// The string binding through scripts: operand and mask references (typed
// texts in the escaped form, fieldbus regions, another string tool's
// output) with their refusals, operation and qualifiers, runs, the verdict
// as a condition, the fieldbus hand-over and the snapshot.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstring>
#include <string>

#include "bindings/IterationPreamble.h"
#include "bindings/tests/ResultToolsFixture.h"
#include "script/EIPStrings.h"

namespace lmsx::string_shim_test {

using test::result_tools::ResultToolShimTest;

// Appending puts operand 2 first.
constexpr const char* kLot =
    "param_operand_1 {USERCONST userconst 42} param_operand_2 {USERCONST userconst LOT-} param_operation append_string";

class StringShimTest : public ResultToolShimTest {
protected:
    // Gives the fixture the Tcl command that creates the tool and the instance name that create()
    // uses when a test names none.
    StringShimTest() : ResultToolShimTest("str", "s") {}
    StringShim& str(const char* name = "s") { return shimOf<StringShim>(name, TT_STR); }
    // Read straight from the tool's results, because the instance command answers an empty text
    // for result_output_string.
    std::string output(const char* name = "s") { return str(name).GetResultsPtr()->outputString; }
    // The preamble is a single shared object, so registrations can carry over from one test to the
    // next; a test that counts them has to reset it first.
    IterationPreamble* preamble = IterationPreamble::getInstance();
};

// Every list of key-value pairs is taken: references that do not resolve
// are reported on the console and stored no input; a kind or region of no
// table is reported and stored of value type 0.
TEST_F(StringShimTest, CreationTakesEveryListAndReportsWhatItCannotUse)
{
    const std::string tooLong(8192, 'x');
    // The row flag says whether the creation succeeds. The one refusal is the key without a value,
    // which is not a list of pairs at all.
    checkCreationsWithInputs({
        {kLot, true, ""},
        {"param_operand_1 {USERCONST userconst {a b}} param_input_mask {USERCONST string_mask ?X??} "
         "param_operation masked_string_compare",
         true, ""},
        {"param_operand_1 {EIPCONST string_region_6 first} param_input_mask {EIPCONST mask_region_1 1111}", true, ""},
        {"param_operand_1 {USERCONST userconst a\\000b} param_operation concatenate", true, ""},
        {"param_operand_1", false, "bad parameter list"},
    });
    // The rows give a part of the console text to look for. They cover kinds and regions used with
    // the wrong parameter, constants that are too long, an unbalanced quote, a tool that does not
    // exist, and results that are unknown or hold no text.
    const struct {
        std::string list;
        const char* line;
    } reported[] = {
        // A mask's kind is for the mask alone.
        {"param_operand_1 {USERCONST string_mask ?X??}", "Invalid result name in shim found (string_mask)"},
        {"param_operand_1 {EIPCONST string_region_7 abc}", "Invalid result name in shim found (string_region_7)"},
        {"param_input_mask {EIPCONST string_region_1 abc}", "Invalid result name in shim found (string_region_1)"},
        {"param_operand_1 {EIPCONST string_region_1 " + std::string(401, 'e') + "}", "string tool constant"},
        {"param_operand_1 {USERCONST userconst " + tooLong + "}", "string tool constant"},
        {"param_operand_1 {USERCONST userconst \"x}", "string tool invalid inputs list"},
        {"param_operand_1 {nowhere result_output_string 0}", "string tool invalid tool no shim found (nowhere)"},
        {"param_operand_1 {gray result_output_string 0}",
         "(string tool) tool result not found (gray - result_output_string (-1) )"},
        {"param_operand_1 {gray result_average 0}", "string tool result gives no text"},
        // The two-word message of a bad kind, as the console has always shown it.
        {"param_operand_2 {USERCONST text abc}",
         "Error parsing TCL inspect script - string tool:\r\n     Invalid result name in shim found (text)\n"},
    };
    for (const auto& r : reported) {
        // The list is shortened for the trace, since one row holds more than 8000 characters.
        SCOPED_TRACE(r.list.substr(0, 80));
        const std::string console = consoleOf("str t1 {" + r.list + "}");
        EXPECT_NE(console.find(r.line), std::string::npos) << console.substr(0, 400);
        // The complaint about the reference must not be followed by one about the list: as far as
        // the parameters go, the list counts as applied.
        EXPECT_EQ(console.find("parameter list not fully applied"), std::string::npos);
        // Cleanup frees the name t1 for the next row, but it also removes the input tools. They
        // have to be made again, or the rows that refer to gray would fail for another reason.
        eval("cleanup");
        recreateInputs();
    }
}

TEST_F(StringShimTest, RunsApplyTheOperationToTextsAndOtherToolsOutputs)
{
    create(kLot);
    // The answer "1" says that the tool ran. Whether the texts matched is a separate matter, read
    // with GetToolResult.
    EXPECT_EQ(evalOk("s"), "1");
    EXPECT_EQ(output(), "LOT-42");
    EXPECT_EQ(str().Succeeded(), 1);

    struct Case {
        const char* parameters;
        int verdict;
    };
    // The first four rows take the output of s, "LOT-42", so s must have run before them. In the
    // last row the octal escapes 175 and 133 stand for a closing brace and an opening bracket, so
    // both operands become the same text.
    const Case cases[] = {
        {"param_operand_1 {s result_output_string 0} param_operand_2 {USERCONST userconst LOT-42} "
         "param_operation string_compare",
         1},
        {"param_operand_1 {s result_output_string 0} param_operand_2 {USERCONST userconst lot-42} "
         "param_operation string_compare",
         0},
        {"param_operand_1 {s result_output_string 0} param_operand_2 {USERCONST userconst lot-42} "
         "param_operation string_compare param_qual_ignore_case true",
         1},
        // Only the exact word sets a qualifier.
        {"param_operand_1 {s result_output_string 0} param_operand_2 {USERCONST userconst lot-42} "
         "param_operation string_compare param_qual_ignore_case True",
         0},
        // Escapes of the script's text form are undone.
        {"param_operand_1 {USERCONST userconst {a\\175\\133}} param_operand_2 {USERCONST userconst a\\}\\[} "
         "param_operation string_compare",
         1},
    };
    int n = 0;
    for (const Case& c : cases) {
        // A new name for each row, because creating a tool under a name in use is an error.
        const std::string name = "cmp" + std::to_string(++n);
        create(c.parameters, name.c_str());
        EXPECT_EQ(evalOk(name), "1") << c.parameters;
        EXPECT_EQ(str(name.c_str()).GetToolResult(), c.verdict) << c.parameters;
        // The verdict must also arrive through EvaluateTest, which unlike the base shim's version
        // does not simply pass.
        bool pass = false;
        str(name.c_str()).EvaluateTest(nullptr, pass, false);
        EXPECT_EQ(pass, c.verdict == 1) << c.parameters;
    }
    // Keys give nothing.
    EXPECT_EQ(evalOk("s result_output_string"), "");

    // When the system is not running, the call answers 0 and also clears the previous output, so
    // the old "LOT-42" cannot be taken for a current result.
    running(false);
    EXPECT_EQ(evalOk("s"), "0");
    EXPECT_EQ(str().Succeeded(), 0);
    EXPECT_EQ(output(), "");
}

TEST_F(StringShimTest, AFieldbusOperandRegistersTheToolAndTakesTheRegionsText)
{
    // Drops registrations left by earlier tests, so that the counts below start from zero.
    preamble->Reset();
    create(kLot);
    // Typed texts alone do not register a tool; a single operand that names a fieldbus region is
    // enough, as the next creation shows.
    EXPECT_TRUE(preamble->tools().empty());
    create("param_operand_1 {EIPCONST string_region_3 ABC} param_operand_2 {USERCONST userconst ABC} "
           "param_operation string_compare",
           "fromPlc");
    ASSERT_EQ(preamble->tools().size(), 1u);
    EXPECT_EQ(preamble->tools()[0], str("fromPlc").GetToolPtr());
    // Nothing has come from the PLC yet, so the text typed in the reference, ABC, is used and the
    // comparison holds.
    evalOk("fromPlc");
    EXPECT_EQ(str("fromPlc").GetToolResult(), 1);

    // Region 3 (value type 9) gets a new text from the PLC.
    StringInputParams_t block;
    block.changed = 1;
    // Region numbers start at 1 and the bits at 0, so region 3 is bit 2.
    block.updateFlags = 1u << 2;
    const EIPStrings* regions = EIPStrings::getInstance();
    // The offset takes two steps: the value type is mapped to a region number, and that number to
    // the place of the region in the block.
    const size_t offset = static_cast<size_t>(regions->getEIPRegionOffset(regions->mapEIPRegionIdToNumber(9)));
    const std::string text = "XYZ";
    // A region starts with two bytes for the length, the high one first, so three characters are
    // written as 0 and 3. The text follows at offset + 2 without a terminator.
    block.data[offset] = 0;
    block.data[offset + 1] = static_cast<uint8_t>(text.size());
    std::memcpy(block.data + offset + 2, text.data(), text.size());
    // The update comes between two runs. It is the next run that compares the new text XYZ with
    // ABC and turns the verdict to 0.
    preamble->UpdateIndustrialEthernet(nullptr, &block, PlcStringFormat{});
    evalOk("fromPlc");
    EXPECT_EQ(str("fromPlc").GetToolResult(), 0);
    EXPECT_STREQ(str("fromPlc").GetResultsPtr()->GetEipString(), "XYZ");

    // Cleanup forgets it; a binding deleted otherwise takes it along.
    eval("cleanup");
    EXPECT_TRUE(preamble->tools().empty());
    recreateInputs();
    create("param_operand_1 {EIPCONST string_region_1 A}", "twice");
    std::string result;
    // The name is already taken, so this creation fails. The tool made for it must not stay
    // registered: the single entry left has to be the first binding's tool, or the preamble would
    // keep a pointer to a deleted one.
    EXPECT_EQ(eval("str twice {param_operand_1 {EIPCONST string_region_2 B}}", &result), TCL_ERROR);
    EXPECT_EQ(preamble->tools().size(), 1u);
    EXPECT_EQ(preamble->tools()[0], str("twice").GetToolPtr());
}

TEST_F(StringShimTest, TheVerdictDecidesTheTestToolAndTheSnapshotOutlivesTheBinding)
{
    create("param_operand_1 {USERCONST userconst A} param_operand_2 {USERCONST userconst A} "
           "param_operation string_compare");
    evalOk("s");
    // The same result key is checked for a matching and a differing pair, so the condition is
    // shown to follow the verdict and not merely the fact that the tool ran.
    checkVerdicts("s", {{"result_output_string {1 0 0 0 0}", "1"}});
    create("param_operand_1 {USERCONST userconst A} param_operand_2 {USERCONST userconst B} "
           "param_operation string_compare",
           "differ");
    evalOk("differ");
    checkVerdicts("differ", {{"result_output_string {1 0 0 0 0}", "0"}});

    // The snapshot has to be taken before cleanup. The block has its own owner, so its results and
    // statistics can still be read once the binding is gone.
    std::unique_ptr<ToolDataBlock> block = snapshotOf("s");
    eval("cleanup");
    // The typed access is checked for null first, because the flag below is read through this
    // pointer.
    const auto* results = block->results<StringToolResults>();
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->testFlag, 1);
    EXPECT_NE(block->statistics<TY_TOOL_STATS>(), nullptr);
}

}  // namespace lmsx::string_shim_test
