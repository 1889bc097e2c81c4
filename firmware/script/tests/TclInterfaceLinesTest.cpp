/*
 * Checks the text that the single-value setters of TclInterface leave in a tool's block. A short
 * script is read into a model, one setter is called on it, and the block is compared line by line
 * after the writer has indented it. The cases cover how numbers and strings are formatted, whether
 * a key is added or replaced, and what refused calls leave behind. Models are built anew for each
 * test or table row, so no written key carries over to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ScriptTestSupport.h"
#include "script/TclInterface.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

using namespace lmsx;
using namespace script_test_support;

namespace tcl_interface_lines_test {

// Already indented by five blanks as the writer does it, so an untouched model gives back exactly
// this text. It has four lines, which makes index 3 the place of a newly added key.
const char* kBlock = "blob B {\n     param_a 1\n     result_success 0\n}\n";

// The tool block after one setter call.
std::vector<std::string> afterSet(const std::function<bool(TclInterface&)>& set)
{
    // A fresh model for each call keeps the block at four lines before the setter runs. With a
    // shared model the second case would replace result_x instead of adding it.
    auto model = modelOf(kBlock);
    EXPECT_TRUE(set(*model));
    return toolBlockOf(*model, "blob B");
}


TEST(TclInterfaceLinesTest, TypedSettersWriteTheirTexts)
{
    // The corners come out as -3 20 110 80: fractions are cut off toward zero, not rounded, so
    // -3.7 gives -3 and 110.9 gives 110. The angle goes in as radians and is written in degrees,
    // 0.5 * 180 / pi = 28.65.
    const RectangularROI roi(FloatCartesianPoint(-3.7f, 20.2f), FloatCartesianPoint(110.9f, 80.0f), 0.5f);
    Tcl_Region region;
    // Setting only the third integer shows its place in the written text, "0 0 5 0"; the other
    // numbers are expected as zero.
    region.ints[2] = 5;
    // Each row pairs one setter with the exact text after the indent. The precision belongs to the
    // setter: 12.345 becomes 12.3 with one decimal, and 12.3456 becomes 12.346 with three. The
    // seven-digit form pads 3 to seven characters and turns 1234567 into 1.23457e+06. The point
    // value 2.005 gives 2.00 because its nearest double lies just below the half. In quoted
    // strings a brace becomes its octal escape, \173 or \175, so that it cannot upset the brace
    // count of the script.
    struct Case {
        std::function<bool(TclInterface&)> set;
        const char* line;
    } cases[] = {
        {[](TclInterface& m) { return m.SetToolIntParam("B", "result_x", -5); }, "result_x -5\n"},
        {[](TclInterface& m) { return m.SetToolDoubleParam("B", "result_x", 0.5); }, "result_x 0.500000\n"},
        {[](TclInterface& m) { return m.SetToolDouble2f("B", "result_x", 2.345); }, "result_x 2.35\n"},
        {[](TclInterface& m) { return m.SetToolResultAngle("B", "result_x", -90); }, "result_x -90.00\n"},
        {[](TclInterface& m) { return m.SetToolResultFloat7Digits("B", "result_x", 1234567.0f); },
         "result_x 1.23457e+06\n"},
        {[](TclInterface& m) { return m.SetToolResultFloat7Digits("B", "result_x", 3.0f); }, "result_x 3      \n"},
        {[](TclInterface& m) { return m.SetToolExecTimeParam("B", "result_x", 12.345); }, "result_x 12.3\n"},
        {[](TclInterface& m) { return m.SetToolExecTimeDot3("B", "result_x", 12.3456); }, "result_x 12.346\n"},
        {[](TclInterface& m) { return m.SetToolResultString("B", "result_x", "a b"); }, "result_x a b\n"},
        {[](TclInterface& m) { return m.SetToolSinglePointParam("B", "result_x", Point{1, 2.005}); },
         "result_x {1.00 2.00}\n"},
        {[region](TclInterface& m) { return m.SetToolRegionParam("B", "result_x", region); },
         "result_x {rectangle 0 0 5 0 0.00 0.00 0.00} \n"},
        {[&roi](TclInterface& m) { return m.SetToolResultRectangularROI("B", "result_x", roi); },
         "result_x {rectangle -3 20 110 80 0.00 0.00 28.65}\n"},
        {[](TclInterface& m) { return m.SetStringCharData("B", "result_x", ""); }, "result_x {\"\"}\n"},
        {[](TclInterface& m) { return m.SetStringCharData("B", "result_x", "say \"hi\" {x}"); },
         "result_x {\"say \\\"hi\\\" \\173x\\175\"}\n"},
        {[](TclInterface& m) { return m.SetToolStringParam("B", "result_x", "a b"); }, "result_x {a b}\n"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = afterSet(c.set);
        // A new key goes just before the block's closing line.
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], std::string("     ") + c.line);
        EXPECT_EQ(lines[4], "}\n");
    }
}

// Two writes to one key must still leave four lines, the key in its old place and the later value,
// 8, in it.
TEST(TclInterfaceLinesTest, SetterReplacesInPlace)
{
    auto model = modelOf(kBlock);
    EXPECT_TRUE(model->SetToolIntParam("B", "param_a", 7));
    EXPECT_TRUE(model->SetToolIntParam("B", "param_a", 8));
    EXPECT_EQ(toolBlockOf(*model, "blob B"),
              (std::vector<std::string>{"blob B {\n", "     param_a 8\n", "     result_success 0\n", "}\n"}));
    // A key that held a braced block is replaced whole, leaving nothing behind.
    auto listed = modelOf("blob B {\n     result_areas {\n          1\n          2\n     }\n     param_b 1\n}\n");
    // The old value spans four lines, from the key to its closing brace. Replacing only the key's
    // line would leave the elements and a stray brace that ends the tool early.
    EXPECT_TRUE(listed->SetToolIntParam("B", "result_areas", 0));
    EXPECT_EQ(toolBlockOf(*listed, "blob B"),
              (std::vector<std::string>{"blob B {\n", "     result_areas 0\n", "     param_b 1\n", "}\n"}));
}

TEST(TclInterfaceLinesTest, CommentBracesDoNotEndAValue)
{
    // The reader does not count a comment's braces, so neither does the replacement.
    auto model = modelOf("blob B {\n     result_x {\n     # }\n          1\n     }\n     param_b 1\n}\n");
    // If the brace in "# }" counted, the value would seem to end there, and the lines "1" and "}"
    // would stay behind in the tool.
    EXPECT_TRUE(model->SetToolIntParam("B", "result_x", 2));
    EXPECT_EQ(toolBlockOf(*model, "blob B"),
              (std::vector<std::string>{"blob B {\n", "     result_x 2\n", "     param_b 1\n", "}\n"}));
}

TEST(TclInterfaceLinesTest, MissingToolChangesNothing)
{
    auto model = modelOf(kBlock);
    EXPECT_FALSE(model->SetToolIntParam("C", "param_a", 7));
    // The cast names the const char* overload, since SetToolCharParam also exists for a vector of
    // strings. A null value is refused although tool and key both exist.
    EXPECT_FALSE(model->SetToolCharParam("B", "param_a", static_cast<const char*>(nullptr)));
    EXPECT_EQ(textOf(*model), kBlock);
}

// 7000 characters must arrive without being cut, and the refused arguments must be reported on the
// console.
TEST(TclInterfaceLinesTest, LongValuesAreWrittenWhole)
{
    auto model = modelOf(kBlock);
    const std::string value(7000, 'v');
    EXPECT_TRUE(model->SetToolCharParam_BigBuff("B", "result_long", value.c_str()));
    EXPECT_EQ(toolBlockOf(*model, "blob B")[3], "     result_long " + value + "\n");
    // Capturing starts after the valid call, so the text searched below comes from the two refused
    // calls alone. Each report quotes the condition that failed.
    ConsoleCapture console;
    EXPECT_FALSE(model->SetToolCharParam_BigBuff("", "result_long", "x"));
    EXPECT_FALSE(model->SetToolCharParam_BigBuff("B", "result_long", nullptr));
    EXPECT_NE(console.text().find("toolName!=0 && strlen(toolName)>0"), std::string::npos);
    EXPECT_NE(console.text().find("value!=0"), std::string::npos);
}

// An entry of this kind starts with a brace, so its key is the second word of the line, and the
// replacement has to find it there. The second write turns 1 2 3 into 4 5 6 on the same line,
// while the third brings a new key and goes before the closing line.
TEST(TclInterfaceLinesTest, PlcEntryIsReplacedInPlace)
{
    auto model = modelOf("comm C1 {\n     param_port 17\n}\n");
    EXPECT_TRUE(model->SetPlcDataParams("C1", "result_x", Tcl_PlcData{{1, 2, 3}}));
    EXPECT_TRUE(model->SetPlcDataParams("C1", "result_x", Tcl_PlcData{{4, 5, 6}}));
    // A short key is padded with blanks before its numbers. One of 31 characters must be written
    // whole and still stand two blanks away from the 7.
    EXPECT_TRUE(model->SetPlcDataParams("C1", std::string(31, 'k').c_str(), Tcl_PlcData{{7, 8, 9}}));
    EXPECT_EQ(toolBlockOf(*model, "comm C1"),
              (std::vector<std::string>{"comm C1 {\n", "     param_port 17\n",
                                        "     { result_x                        4   5   6 } \n",
                                        "     { " + std::string(31, 'k') + "  7   8   9 } \n", "}\n"}));
    EXPECT_FALSE(model->SetPlcDataParams("C2", "result_x", Tcl_PlcData{}));
}

}  // namespace tcl_interface_lines_test
