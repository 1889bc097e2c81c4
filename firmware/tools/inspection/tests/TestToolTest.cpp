// The test tool: fieldbus updates of the barcode compare text and mask.
#include <gtest/gtest.h>

#include <list>
#include <string>

#include "tools/inspection/TestTool.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace test_tool_test {

TestCondition textCondition(const char* name, const char* text, const char* mask)
{
    TestCondition c;
    c.name = name;
    c.enabled = 1;
    c.kind = TEST_CONDITION_TEXT;
    c.first.text = text;
    c.second.text = mask;
    return c;
}

class TestToolTest : public testing::Test {
protected:
    TempDataRoot root_;
    TestTool tool{"test"};
};

TEST_F(TestToolTest, WithoutAListNothingIsUpdatable)
{
    int region = 0;
    bool masked = true;
    EXPECT_FALSE(tool.IsEthernetUpdatable(region, masked));
    EXPECT_EQ(region, 19);
    EXPECT_FALSE(masked);
    EXPECT_FALSE(tool.UpdateEthernetConstant("ABC", nullptr, false, 0, 0));
    int i = 0;
    float f = 0;
    tagFPOINT p;
    EXPECT_FALSE(tool.GetResult(TR_RESULT_SUCCESS, i, 0));
    EXPECT_FALSE(tool.GetResult(TR_RESULT_SUCCESS, f, 0, false));
    EXPECT_FALSE(tool.GetResult(TR_RESULT_SUCCESS, p, 0, false));
}

TEST_F(TestToolTest, UpdatesOfTextAndMask)
{
    struct Case {
        const char* name;
        const char* oldMask;
        const char* text;
        const char* mask;
        bool maskGiven;
        const char* expectText;
        const char* expectMask;  // null: no mask
    };
    const Case cases[] = {
        {"text and mask of its length", "111", "ABCD", "1101", true, "ABCD", "1101"},
        {"short mask: old mask of another length dropped", "111", "ABCD", "110", true, "ABCD",
         nullptr},
        {"short mask: old mask of the right length kept", "1111", "ABCD", "110", true, "ABCD",
         "1111"},
        {"no mask given", "1111", "WXYZ", "0000", false, "WXYZ", "1111"},
        {"empty text refused", "11", "", "", true, "AB", "11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::list<TestCondition> conditions{
            textCondition("result_barcode_type", "other", nullptr),
            textCondition("result_data_read_from_barcode", "AB", c.oldMask)};
        tool.SetBcrCondition(&conditions);
        const bool accepted = c.text[0] != '\0';
        EXPECT_EQ(tool.UpdateEthernetConstant(c.text, c.mask, c.maskGiven, 0, 0), accepted);
        const TestCondition& bcr = conditions.back();
        EXPECT_STREQ(bcr.first.text, c.expectText);
        if (c.expectMask == nullptr) {
            EXPECT_EQ(bcr.second.text, nullptr);
        } else {
            EXPECT_STREQ(bcr.second.text, c.expectMask);
        }
        EXPECT_STREQ(conditions.front().first.text, "other");
    }
}

TEST_F(TestToolTest, FieldbusTextsAreBounded)
{
    std::list<TestCondition> conditions{
        textCondition("result_data_read_from_barcode", "AB", nullptr)};
    tool.SetBcrCondition(&conditions);
    const std::string longest(400, 'Q');
    EXPECT_TRUE(tool.UpdateEthernetConstant(longest.c_str(), nullptr, false, 0, 0));
    EXPECT_EQ(std::string(conditions.front().first.text), longest);
    const std::string tooLong(401, 'R');
    EXPECT_FALSE(tool.UpdateEthernetConstant(tooLong.c_str(), nullptr, false, 0, 0));
    EXPECT_EQ(std::string(conditions.front().first.text), longest);
    EXPECT_FALSE(tool.UpdateEthernetConstant(nullptr, nullptr, false, 0, 0));
}

TEST_F(TestToolTest, AListWithoutTheBarcodeConditionIsLeftAlone)
{
    std::list<TestCondition> conditions{textCondition("result_barcode_type", "AB", nullptr)};
    tool.SetBcrCondition(&conditions);
    int region = 0;
    bool masked = true;
    EXPECT_TRUE(tool.IsEthernetUpdatable(region, masked));
    EXPECT_TRUE(tool.UpdateEthernetConstant("XYZ", nullptr, false, 0, 0));
    EXPECT_STREQ(conditions.front().first.text, "AB");
}

}  // namespace test_tool_test
}  // namespace lmsx
