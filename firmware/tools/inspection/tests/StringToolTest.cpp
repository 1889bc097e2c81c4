// The string tool: operations and qualifiers from a table, operands of
// other tools, failures, remote and fieldbus constants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/StringFunctions.h"
#include "tools/inspection/BarcodeResultsSource.h"
#include "tools/inspection/StringTool.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace string_tool_test {

StringInput typed(const char* text)
{
    StringInput in;
    std::strcpy(in.toolName, "USERCONST");
    in.resultId = TR_USER_CONSTANT;
    in.kind = 5;
    in.SetUserConstStr(text);
    return in;
}

StringInput fieldbus(const char* text, int region)
{
    StringInput in;
    std::strcpy(in.toolName, "EIPCONST");
    in.resultId = TR_FIELDBUS_CONSTANT;
    in.kind = region;
    in.SetUserConstStr(text);
    return in;
}

class Symbol : public BarcodeToolData {
public:
    explicit Symbol(std::string data) : m_data(std::move(data)) {}
    TY_BARCODE_TYPE get_barcode_type() const override { return BARCODE_LINEAR; }
    size_t get_ascii_barcode_data(unsigned char* buffer, size_t size) const override
    {
        if (size == 0) {
            return 0;
        }
        const size_t n = std::min(size - 1, m_data.size());
        std::memcpy(buffer, m_data.data(), n);
        buffer[n] = 0;
        return n;
    }
    int32_t get_number_barcode_data_elements_read() const override { return 1; }
    TY_BARCODE_COORDINATES get_coordinates() const override { return {}; }
    TY_READ_STATUS get_read_status() const override { return READ_OK; }
    TY_SYMBOL_TYPE get_symbol_type() const override { return SYMBOL_UNKNOWN; }

private:
    std::string m_data;
};

class FakeBarcodeTool : public BaseTool, public BarcodeResultsSource {
public:
    FakeBarcodeTool() : BaseTool("bcr") {}
    std::vector<Symbol> symbols;
    using BaseTool::GetResult;
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, int&, int) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, float&, int, bool) override { return false; }
    bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID, tagFPOINT&, int, bool) override { return false; }
    int GetNumberOfSymbols() const override { return static_cast<int>(symbols.size()); }
    const BarcodeToolData* GetSymbol(int i) const override
    {
        return &symbols[static_cast<size_t>(i)];
    }
};

class StringToolTest : public testing::Test {
protected:
    TempDataRoot root_;
};

TEST_F(StringToolTest, OperationsFromATable)
{
    struct Case {
        const char* op;
        const char* a;
        const char* b;
        uint32_t qualifiers;
        const char* mask;  // null: no mask input
        bool result;
        const char* output;  // null: not a producing operation
        int position;
    };
    const Case cases[] = {
        {"string_compare", "AB-12", "ab12", QUAL_IGNORE_CASE | QUAL_IGNORE_SPECIAL, nullptr, true,
         nullptr, -1},
        {"string_compare", "AB-12", "ab 12", QUAL_IGNORE_CASE | QUAL_IGNORE_SPECIAL, nullptr,
         false, nullptr, -1},
        {"string_compare", "AB 12", "ab12", QUAL_IGNORE_CASE | QUAL_IGNORE_WHITESPACE, nullptr,
         true, nullptr, -1},
        {"string_compare", "A1B2", "AB", QUAL_IGNORE_NUMERIC, nullptr, true, nullptr, -1},
        {"masked_string_compare", "AB1D", "ab2d", QUAL_IGNORE_CASE, "1101", true, nullptr, -1},
        {"masked_string_compare", "AB1D", "ab2d", QUAL_IGNORE_CASE, "1111", false, nullptr, -1},
        {"masked_string_compare", "AB1D", "ab2", QUAL_IGNORE_CASE, "1101", false, nullptr, -1},
        {"find_substring", "12", "XY12Z", 0, nullptr, true, nullptr, 2},
        {"find_substring", "99", "XY12Z", 0, nullptr, false, nullptr, -1},
        {"keep_first_n_chars", "3", "ABCDEF", 0, nullptr, true, "ABC", -1},
        {"keep_first_n_chars", "10", "ABCDEF", 0, nullptr, true, "ABCDEF", -1},
        {"keep_last_n_chars", "2", "ABCDEF", 0, nullptr, true, "EF", -1},
        {"remove_first_n_chars", "2", "ABCDEF", 0, nullptr, true, "CDEF", -1},
        {"remove_first_n_chars", "6", "ABCDEF", 0, nullptr, false, "", -1},
        {"remove_last_n_chars", "4", "ABCDEF", 0, nullptr, true, "AB", -1},
        {"remove_substring", "-", "A-B-C", 0, nullptr, true, "ABC", -1},
        {"remove_substring", "x", "ABC", 0, nullptr, false, "ABC", -1},
        {"replace_control_chars", "<CR>", "A\rB", 0, nullptr, true, "A<CR>B", -1},
        {"append_string", "X", "Y", 0, nullptr, true, "YX", -1},
        {"extract_adc_id", "1P", "1PABC", 0, nullptr, true, "1PABC", -1},
        {"extract_adc_id", "1P", "1PABC", QUAL_REMOVE_ADC_ID, nullptr, true, "ABC", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.a << " / " << c.b);
        StringTool tool("s");
        tool.StoreInput(typed(c.a), StringTool::OPERAND_1);
        tool.StoreInput(typed(c.b), StringTool::OPERAND_2);
        if (c.mask != nullptr) {
            StringInput mask = typed(c.mask);
            mask.kind = 20;
            tool.StoreInput(mask, StringTool::MASK);
        }
        tool.StoreParamQualifier(c.qualifiers);
        tool.StoreOperation(c.op);
        tool.Execute();
        const StringToolResults& r = *tool.GetResultsPtr();
        EXPECT_EQ(r.success, 1);
        EXPECT_EQ(r.operationResult, c.result ? 1 : 0);
        EXPECT_STREQ(r.operationText, c.result ? "true" : "false");
        EXPECT_EQ(tool.GetTestResultFlag(), c.result);
        EXPECT_EQ(tool.EvaluateTest(nullptr), c.result);
        EXPECT_EQ(r.substringPosition, c.position);
        if (c.output != nullptr) {
            const std::string expected = c.result ? c.output : "";
            EXPECT_EQ(std::string(r.outputString), expected);
            EXPECT_EQ(r.outputStringLength, static_cast<int>(expected.size()));
            EXPECT_STREQ(r.string1, c.a);  // operands unfiltered
            EXPECT_STREQ(r.string2, c.b);
        }
    }
}

TEST_F(StringToolTest, MismatchMaskMarksTheDifferingPositions)
{
    StringTool tool("s");
    tool.StoreInput(typed("AB1D"), StringTool::OPERAND_1);
    tool.StoreInput(typed("ab2d"), StringTool::OPERAND_2);
    tool.StoreInput(typed("1111"), StringTool::MASK);
    tool.StoreParamQualifier(QUAL_IGNORE_CASE);
    tool.StoreOperation("masked_string_compare");
    tool.Execute();
    EXPECT_STREQ(tool.GetResultsPtr()->mismatchMask, "**1*");
    EXPECT_EQ(tool.GetResultsPtr()->mismatchMaskLength, 4);
    EXPECT_STREQ(tool.GetFilteredOperand1(), "ab1d");
}

TEST_F(StringToolTest, OperandsOfOtherTools)
{
    StringTool first("first");
    first.StoreInput(typed("X"), StringTool::OPERAND_1);
    first.StoreInput(typed("Y"), StringTool::OPERAND_2);
    first.StoreOperation("append_string");
    first.Execute();

    FakeBarcodeTool bcr;
    bcr.symbols = {Symbol("12345"), Symbol("ABC")};
    struct Case {
        const char* name;
        StringInput operand;
        bool success;
        const char* output;
    };
    StringInput fromString;
    fromString.tool = &first;
    fromString.toolType = TT_STR;
    fromString.resultId = TR_RESULT_OUTPUT_STRING;
    StringInput symbol2;
    symbol2.tool = &bcr;
    symbol2.toolType = TT_BARCODE;
    symbol2.resultId = TR_RESULT_DATA_READ_FROM_BARCODE;
    symbol2.index = 2;
    StringInput symbol0 = symbol2;
    symbol0.index = 0;
    StringInput symbol3 = symbol2;
    symbol3.index = 3;
    StringInput noTool = fromString;
    noTool.tool = nullptr;
    StringInput wrongId = fromString;
    wrongId.resultId = TR_RESULT_STRING_1;
    const Case cases[] = {
        {"string tool output", fromString, true, "YX-"},
        {"second barcode symbol", symbol2, true, "ABC-"},
        {"barcode index 0", symbol0, false, ""},
        {"barcode index past the symbols", symbol3, false, ""},
        {"no tool", noTool, false, ""},
        {"text result not answered", wrongId, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StringTool tool("s");
        tool.StoreInput(typed("-"), StringTool::OPERAND_1);
        tool.StoreInput(c.operand, StringTool::OPERAND_2);
        tool.StoreOperation("append_string");
        tool.Execute();
        EXPECT_EQ(tool.GetSuccessFlag(), c.success);
        EXPECT_STREQ(tool.GetResultsPtr()->outputString, c.output);
        EXPECT_STREQ(tool.GetResultsPtr()->operationText, c.success ? "true" : "false");
        if (!c.success) {
            EXPECT_STREQ(tool.GetResultsPtr()->string1, "-");  // what was read stays
        }
    }
}

TEST_F(StringToolTest, MissingInputsAndOperations)
{
    StringTool tool("s");
    tool.StoreInput(typed("A"), StringTool::OPERAND_1);
    tool.StoreOperation("append_string");
    tool.Execute();
    EXPECT_FALSE(tool.GetSuccessFlag());
    EXPECT_STREQ(tool.GetResultsPtr()->operationText, "false");

    tool.StoreInput(typed("B"), 3);  // counts, stores nothing
    EXPECT_EQ(tool.GetNumInputs(), 2);
    tool.Execute();
    EXPECT_FALSE(tool.GetSuccessFlag());  // the second operand was never stored
    EXPECT_STREQ(tool.GetResultsPtr()->string1, "A");

    StringTool none("n");
    none.StoreOperation("reverse");
    EXPECT_EQ(none.GetOperation(), STRING_OP_NONE);
    none.Execute();
    EXPECT_FALSE(none.GetSuccessFlag());
    EXPECT_STREQ(StringTool::StringOperationToString(42), "Unknown");
}

TEST_F(StringToolTest, ResultsThroughTheBase)
{
    StringTool tool("s");
    tool.StoreInput(typed("X"), StringTool::OPERAND_1);
    tool.StoreInput(typed("Y"), StringTool::OPERAND_2);
    tool.StoreOperation("append_string");
    float f = -1;
    EXPECT_FALSE(tool.GetResult(TR_RESULT_EXECUTION_TIME, f, 0, false));
    tool.Execute();
    tool.UpdateStats();
    BaseTool& base = tool;
    char* text = nullptr;
    EXPECT_TRUE(base.GetResult(TR_RESULT_OUTPUT_STRING, text, 0));
    EXPECT_STREQ(text, "YX");
    EXPECT_FALSE(base.GetResult(TR_RESULT_STRING_1, text, 0));
    int n = 0;
    EXPECT_TRUE(base.GetResult(TR_RESULT_OUTPUT_STRING_LENGTH, n, 0));
    EXPECT_EQ(n, 2);
    EXPECT_TRUE(base.GetResult(TR_RESULT_EXECUTION_TIME_MAX, f, 0, false));
    EXPECT_FALSE(base.GetResult(TR_RESULT_DISTANCE, f, 0, false));
    std::unique_ptr<StringTool::Snapshot> snap(tool.TakeToolSnapshot());
    EXPECT_STREQ(snap->results.outputString, "YX");
}

TEST_F(StringToolTest, RemoteConstantsAreTypedConstantsOnlyAndBounded)
{
    StringTool tool("s");
    tool.StoreInput(typed("abc"), StringTool::OPERAND_1);
    tool.StoreInput(fieldbus("def", 8), StringTool::OPERAND_2);
    char* value = nullptr;
    ASSERT_TRUE(tool.GetParam("x", 0, value));
    EXPECT_STREQ(value, "abc");
    EXPECT_TRUE(tool.SetParam("x", static_cast<const char*>(nullptr), 0));
    ASSERT_TRUE(tool.GetParam("x", 0, value));
    EXPECT_STREQ(value, "abc");
    EXPECT_FALSE(tool.SetParam("x", "zzz", 1));  // a fieldbus constant
    EXPECT_FALSE(tool.SetParam("x", "zzz", 2));
    const std::string huge(20000, 'h');
    EXPECT_TRUE(tool.SetParam("x", huge.c_str(), 0));
    ASSERT_TRUE(tool.GetParam("x", 0, value));
    EXPECT_EQ(std::strlen(value), StringToolResults::BUFFER_SIZE - 1);
}

TEST_F(StringToolTest, FieldbusUpdates)
{
    StringTool tool("s");
    tool.StoreInput(typed("ABCD"), StringTool::OPERAND_1);
    tool.StoreInput(fieldbus("WXYZ", 9), StringTool::OPERAND_2);
    tool.StoreInput(typed("1111"), StringTool::MASK);
    tool.StoreOperation("masked_string_compare");
    int region = 0;
    bool masked = false;
    ASSERT_TRUE(tool.IsEthernetUpdatable(region, masked));
    EXPECT_EQ(region, 9);
    EXPECT_TRUE(masked);
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipString(), "WXYZ");
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipMask(), "1111");

    // A mask of another length: the old mask stays while it fits.
    EXPECT_TRUE(tool.UpdateEthernetConstant("ABCE", "11", true, 0, 0));
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipString(), "ABCE");
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipMask(), "1111");
    tool.Execute();
    EXPECT_FALSE(tool.GetTestResultFlag());

    // A text of another length: the old mask no longer fits and goes.
    EXPECT_TRUE(tool.UpdateEthernetConstant("ABCDE", "11", true, 0, 0));
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipMask(), "");
    EXPECT_TRUE(tool.UpdateEthernetConstant("ABCX", "1110", true, 0, 0));
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipMask(), "1110");
    tool.Execute();
    EXPECT_TRUE(tool.GetTestResultFlag());

    // Texts from the fieldbus are bounded.
    const std::string longest(400, 'L');
    EXPECT_TRUE(tool.UpdateEthernetConstant(longest.c_str(), nullptr, false, 0, 0));
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipString(), longest.c_str());
    const std::string tooLong(401, 'T');
    EXPECT_TRUE(tool.UpdateEthernetConstant(tooLong.c_str(), nullptr, false, 0, 0));
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipString(), longest.c_str());
    EXPECT_TRUE(tool.UpdateEthernetConstant("", nullptr, false, 0, 0));
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipString(), longest.c_str());

    StringTool plain("p");
    plain.StoreInput(typed("A"), StringTool::OPERAND_1);
    EXPECT_FALSE(plain.IsEthernetUpdatable(region, masked));
    EXPECT_FALSE(plain.UpdateEthernetConstant("X", nullptr, false, 0, 0));
    EXPECT_EQ(plain.GetResultsPtr()->GetEipString(), nullptr);
    EXPECT_EQ(plain.GetResultsPtr()->GetEipMask(), nullptr);
}

// The fieldbus texts of the results are owned copies; null sets nothing.
TEST(StringToolResultsTest, FieldbusTextsAreOwnedCopiesAndNullIsIgnored)
{
    StringToolResults results;
    std::string text = "AB";
    results.SetEipString(text.c_str());
    results.SetEipMask("10");
    text = "CD";
    results.SetEipString(nullptr);
    results.SetEipMask(nullptr);
    EXPECT_STREQ(results.GetEipString(), "AB");
    EXPECT_STREQ(results.GetEipMask(), "10");
    const StringToolResults copy = results;
    results.SetEipString("");
    EXPECT_STREQ(results.GetEipString(), "");
    EXPECT_STREQ(copy.GetEipString(), "AB");
}

TEST_F(StringToolTest, ACountOperandTakesTheFieldbusCount)
{
    StringTool tool("s");
    tool.StoreInput(fieldbus("1", 7), StringTool::OPERAND_1);
    tool.StoreInput(typed("ABCDEF"), StringTool::OPERAND_2);
    tool.StoreOperation("remove_last_n_chars");
    EXPECT_TRUE(tool.UpdateEthernetConstant("ignored", nullptr, false, 4, 0));
    EXPECT_STREQ(tool.GetResultsPtr()->GetEipString(), "4");
    tool.Execute();
    EXPECT_STREQ(tool.GetResultsPtr()->outputString, "AB");
}

}  // namespace string_tool_test
}  // namespace lmsx
