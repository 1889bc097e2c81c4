/*
 * Feeds text command lines to RcmdAsciiParser and compares the RcmdCommand that comes back, field
 * by field. The table tests hold rows of a line and its expected result; expectParsedAs checks a
 * row and gets its command through parseRcmdLine, which builds a new parser for the call, so rows
 * share no state and may stand in any order. Refused lines are recognised by RCMD_INVALID alone.
 * The last three tests leave the tables to probe the length limits of tool names and strings and
 * to call the quote extraction directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fieldbus/rcmd/RcmdAsciiParser.h"

namespace lmsx {
namespace {

// The line is copied into a writable, terminated buffer, and the length passed to parse leaves the
// terminator out. The buffer is gone once the command is returned, so the later checks of toolName
// and stringOperand need a command that carries its own text.
RcmdCommand parseRcmdLine(const std::string& line, const char* delim = " ") {
    RcmdAsciiParser parser;
    parser.setRcmdDelim(delim);
    std::vector<char> text(line.begin(), line.end());
    text.push_back('\0');
    return parser.parse(text.data(), static_cast<int>(line.size()));
}

// Rows are filled by position, so the order of the fields matters and whatever a row leaves off
// keeps its default. The row for "GET COORDTOOL 1 angle" ends in 0, 1, 235, which means time-out
// 0, operand 1 and item 235.
struct ParsedRcmdCase {
    const char* line;
    RcmdCommands_t command;
    int32_t timeout = 0;
    int32_t operand = 0;
    int32_t item = 0;
    const char* toolName = "";
    const char* stringOperand = "";
    float value = 0.0f;
};

void expectParsedAs(const ParsedRcmdCase& c, const char* delim = " ") {
    // Names the line and delimiter in a failure, as the assertions below are shared by all the
    // tables.
    SCOPED_TRACE(std::string("line \"") + c.line + "\" delimiter \"" + delim + "\"");
    const RcmdCommand command = parseRcmdLine(c.line, delim);
    // A wrong command code leaves this function but not the caller's loop, so the remaining rows
    // are still checked.
    ASSERT_EQ(command.command, c.command);
    // For a refused line nothing beyond the code is checked; what the other fields hold is left
    // open.
    if (c.command == RCMD_INVALID) {
        return;
    }
    EXPECT_EQ(command.timeout, c.timeout);
    EXPECT_EQ(command.operand, c.operand);
    EXPECT_EQ(command.item, c.item);
    EXPECT_STREQ(command.toolName, c.toolName);
    EXPECT_STREQ(command.stringOperand, c.stringOperand);
    EXPECT_FLOAT_EQ(command.value, c.value);
    // EXPECT_FLOAT_EQ takes 0.0 and -0.0 as equal, so the sign is compared on its own. The rows
    // where a bare minus sign yields -0.0f depend on this.
    EXPECT_EQ(std::signbit(command.value), std::signbit(c.value));
}

// A left-out time-out becomes 60000 for TRIGGER, PRODCHANGE and RTEACH TRIGGER, and NOWAIT becomes
// 0. A written time-out has to be a whole, non-negative number that fits: -5, 1.5 and 99999999999
// refuse the whole line instead of falling back to the default. "EXEC PRODCHANGE 12 750" gives
// operand 12 and time-out 750.
TEST(RcmdAsciiParserTest, ExecCommands) {
    const ParsedRcmdCase cases[] = {
        {"EXEC TRIGGER", RCMD_EXEC_TRIGGER, 60000},
        {"EXEC TRIGGER 0", RCMD_EXEC_TRIGGER, 0},
        {"EXEC TRIGGER 2500", RCMD_EXEC_TRIGGER, 2500},
        {"Exec Trigger NoWait", RCMD_EXEC_TRIGGER, 0},
        {"EXEC TRIGGER RELEASE", RCMD_EXEC_TRIGGER, 0, 34},
        {"EXEC TRIGGER -5", RCMD_INVALID},
        {"EXEC TRIGGER 1.5", RCMD_INVALID},
        {"EXEC TRIGGER 99999999999", RCMD_INVALID},
        {"EXEC TRIGGER RELEASE 100", RCMD_INVALID},
        {"EXEC TRIGGER NOWAIT 100", RCMD_INVALID},
        {"exec prodchange 3 nowait", RCMD_EXEC_PRODCHANGE, 0, 3},
        {"EXEC PRODCHANGE 12", RCMD_EXEC_PRODCHANGE, 60000, 12},
        {"EXEC PRODCHANGE 12 750", RCMD_EXEC_PRODCHANGE, 750, 12},
        {"EXEC PRODCHANGE", RCMD_INVALID},
        {"EXEC PRODCHANGE A", RCMD_INVALID},
        {"EXEC PRODCHANGE 3 LATER", RCMD_INVALID},
        {"EXEC RTEACH", RCMD_EXEC_RTEACH, 0, 0},
        {"EXEC RTEACH TRIGGER", RCMD_EXEC_RTEACH, 60000, 1},
        {"EXEC RTEACH TRIGGER NOWAIT", RCMD_EXEC_RTEACH, 0, 1},
        {"EXEC RTEACH TRIGGER 40", RCMD_EXEC_RTEACH, 40, 1},
        {"EXEC RTEACH NOWAIT", RCMD_INVALID},
        {"EXEC RESET", RCMD_EXEC_RESET, 0, 0},
        {"EXEC RESET SYSERRFLG", RCMD_EXEC_RESET, 0, 135},
        {"exec reset passfailcnt", RCMD_EXEC_RESET, 0, 136},
        {"EXEC RESET MISSTRIGCNT", RCMD_EXEC_RESET, 0, 137},
        {"EXEC RESET ALL", RCMD_INVALID},
        {"EXEC", RCMD_INVALID},
        {"EXEC SNAP", RCMD_INVALID},
    };
    for (const ParsedRcmdCase& c : cases) {
        expectParsedAs(c);
    }
}

// A tool is picked by number or by name. A number lands in operand, a name leaves operand at 0 and
// is stored with an underscore in front, so Out1 becomes "_Out1", and neither means tool 1. Items
// for OPERAND_n count from zero: "GET MATHTOOL 3 Operand_2" gives operand 3 and item 1. Keywords
// match in either case, while a name keeps the case it was written in.
TEST(RcmdAsciiParserTest, GetCommands) {
    const ParsedRcmdCase cases[] = {
        {"get onlinests", RCMD_GET_ONLINESTS},   {"GET READYFLG", RCMD_GET_READYFLG},
        {"GET INSPNUM", RCMD_GET_INSPNUM},       {"GET PASSFAILFLG", RCMD_GET_PASSFAILFLG},
        {"GET SYSERRFLG", RCMD_GET_SYSERRFLG},   {"GET FRAMENUM", RCMD_GET_FRAMENUM},
        {"GET PASSCNT", RCMD_GET_PASSCNT},       {"GET FAILCNT", RCMD_GET_FAILCNT},
        {"GET ITERCNT", RCMD_GET_ITERCNT},       {"GET SYSERRCNT", RCMD_GET_SYSERRCNT},
        {"GET MISSTRIGCNT", RCMD_GET_MISSTRIGCNT}, {"GET GAIN", RCMD_GET_GAIN},
        {"GET EXPOSURE", RCMD_GET_EXPOSURE},     {"GET FRAMETAG", RCMD_GET_FRAMETAG},
        {"GET TRIGGERSTS", RCMD_GET_TRIGGERSTS}, {"GET INSPNUM 3", RCMD_INVALID},
        {"GET IOSTS 2", RCMD_GET_IOSTS, 0, 2},   {"GET IOSTS", RCMD_INVALID},
        {"GET IOSTS X", RCMD_INVALID},           {"GET", RCMD_INVALID},
        {"GET NOTHING", RCMD_INVALID},
        {"GET COMMTOOL", RCMD_GET_COMMTOOL, 0, 1},
        {"GET COMMTOOL Out1", RCMD_GET_COMMTOOL, 0, 0, 0, "_Out1"},
        {"GET COMMTOOL 4", RCMD_GET_COMMTOOL, 0, 4},
        {"GET COMMTOOL 2 3", RCMD_INVALID},
        {"GET COORDTOOL", RCMD_GET_COORDTOOL, 0, 1},
        {"GET COORDTOOL 1 angle", RCMD_GET_COORDTOOL, 0, 1, 235},
        {"GET COORDTOOL Frame x", RCMD_GET_COORDTOOL, 0, 0, 233, "_Frame"},
        {"GET COORDTOOL 2 Y", RCMD_GET_COORDTOOL, 0, 2, 234},
        {"GET COORDTOOL 1 Z", RCMD_INVALID},
        {"GET COORDTOOL 1 X 2", RCMD_INVALID},
        {"GET MATHTOOL", RCMD_GET_MATHTOOL, 0, 1},
        {"GET MATHTOOL 3 Operand_2", RCMD_GET_MATHTOOL, 0, 3, 1},
        {"GET STRINGTOOL Name OPERAND_1", RCMD_GET_STRINGTOOL, 0, 0, 0, "_Name"},
        {"GET STRINGTOOL 1 OPERAND_3", RCMD_INVALID},
        {"GET OCVTOOL 2 EXP_STRING", RCMD_GET_OCVTOOL, 0, 2},
        {"GET OCVTOOL 2 OPERAND_1", RCMD_INVALID},
    };
    for (const ParsedRcmdCase& c : cases) {
        expectParsedAs(c);
    }
}

// Numbers for tools are read leniently: "3.5e1deg" gives 35, "abc" gives 0 and "--3" gives 3. Gain
// and exposure are stricter and refuse a sign or an extra field. A coordinate or OCV tool with
// nothing after it is accepted with empty values, but naming the item without a value is refused.
// Strings must be quoted and not empty; \x41 decodes to A, while the unknown escape \q keeps its
// backslash. Text after the closing quote is ignored for STRINGTOOL and refused for OCVTOOL.
TEST(RcmdAsciiParserTest, SetCommands) {
    const ParsedRcmdCase cases[] = {
        {"SET GAIN 40", RCMD_SET_GAIN, 0, 40},
        {"SET GAIN", RCMD_INVALID},
        {"SET GAIN -4", RCMD_INVALID},
        {"SET EXPOSURE 5000", RCMD_SET_EXPOSURE, 0, 5000},
        {"SET EXPOSURE 5000 1", RCMD_INVALID},
        {"SET FRAMETAG enable", RCMD_SET_FRAMETAG, 0, 1},
        {"SET FRAMETAG DISABLE", RCMD_SET_FRAMETAG, 0, 0},
        {"SET FRAMETAG", RCMD_INVALID},
        {"SET FRAMETAG ON", RCMD_INVALID},
        {"SET COMMTOOL 1", RCMD_INVALID},
        {"SET COORDTOOL 2 x -12.5", RCMD_SET_COORDTOOL, 0, 2, 0, "", "param_coordinate_x", -12.5f},
        {"SET COORDTOOL Ref ANGLE 3.5e1deg", RCMD_SET_COORDTOOL, 0, 0, 0, "_Ref", "param_coordinate_angle", 35.0f},
        {"SET COORDTOOL 2 Y abc", RCMD_SET_COORDTOOL, 0, 2, 0, "", "param_coordinate_y", 0.0f},
        {"SET COORDTOOL 2 x", RCMD_INVALID},
        {"SET COORDTOOL 2", RCMD_SET_COORDTOOL, 0, 2},
        {"SET COORDTOOL", RCMD_INVALID},
        {"SET COORDTOOL 2 x 1 2", RCMD_INVALID},
        {"SET MATHTOOL 1 OPERAND_2 7.25", RCMD_SET_MATHTOOL, 0, 1, 1, "", "", 7.25f},
        {"SET MATHTOOL 1 OPERAND_1 --3", RCMD_SET_MATHTOOL, 0, 1, 0, "", "", 3.0f},
        {"SET MATHTOOL 1 OPERAND_1 .5", RCMD_SET_MATHTOOL, 0, 1, 0, "", "", 0.5f},
        // The sign times no number.
        {"SET MATHTOOL 1 OPERAND_1 -", RCMD_SET_MATHTOOL, 0, 1, 0, "", "", -0.0f},
        {"SET MATHTOOL 1 OPERAND_1 -x", RCMD_SET_MATHTOOL, 0, 1, 0, "", "", -0.0f},
        {"SET MATHTOOL 1 RESULT 2", RCMD_INVALID},
        {"SET STRINGTOOL 1 OPERAND_2 \"two words\"", RCMD_SET_STRINGTOOL, 0, 1, 1, "", "two words"},
        {"SET STRINGTOOL 1 OPERAND_1 \"a\" ignored after", RCMD_SET_STRINGTOOL, 0, 1, 0, "", "a"},
        {"SET STRINGTOOL 1 OPERAND_1 \"say \\\"hi\\\"\"", RCMD_SET_STRINGTOOL, 0, 1, 0, "", "say \"hi\""},
        {"SET STRINGTOOL 1 OPERAND_1 \"\\x41\\q\"", RCMD_SET_STRINGTOOL, 0, 1, 0, "", "A\\q"},
        {"SET STRINGTOOL 1 OPERAND_1 \"\"", RCMD_INVALID},
        {"SET STRINGTOOL 1 OPERAND_1 \"open", RCMD_INVALID},
        {"SET STRINGTOOL 1 OPERAND_1", RCMD_INVALID},
        {"SET STRINGTOOL 1 OPERAND_1 plain", RCMD_INVALID},
        {"SET OCVTOOL 1 EXP_STRING \"ABC\"", RCMD_SET_OCVTOOL, 0, 1, 0, "", "ABC"},
        {"SET OCVTOOL 1 EXP_STRING \"two words\"", RCMD_INVALID},
        {"SET OCVTOOL 1 EXP_STRING \"A\" more", RCMD_INVALID},
        {"SET OCVTOOL 1", RCMD_SET_OCVTOOL, 0, 1},
    };
    for (const ParsedRcmdCase& c : cases) {
        expectParsedAs(c);
    }
}

// Leading, trailing and repeated delimiters yield no empty fields. The line end is not stripped by
// the parser, so a caller that leaves CR LF on gets a refusal.
TEST(RcmdAsciiParserTest, FamiliesAndFields) {
    const ParsedRcmdCase cases[] = {
        {"HELP", RCMD_HELP},
        {"help", RCMD_HELP},
        {"HELP ME", RCMD_INVALID},
        {"", RCMD_INVALID},
        {"   ", RCMD_INVALID},
        {"TRIGGER", RCMD_INVALID},
        {"  GET   INSPNUM  ", RCMD_GET_INSPNUM},
        {"GET INSPNUM\r\n", RCMD_INVALID},
    };
    for (const ParsedRcmdCase& c : cases) {
        expectParsedAs(c);
    }
    // Every character of the delimiter separates; it is not escape-decoded.
    expectParsedAs({"GET,INSPNUM", RCMD_GET_INSPNUM}, ",");
    expectParsedAs({",,GET,,INSPNUM,", RCMD_GET_INSPNUM}, ",");
    expectParsedAs({"GET;INSPNUM,", RCMD_GET_INSPNUM}, ",;");
    // With a comma as delimiter a space is ordinary text, so this is one unknown word.
    expectParsedAs({"GET INSPNUM", RCMD_INVALID}, ",");
    // The delimiter is two characters, a backslash and a small t. The line splits at the backslash
    // and at the final t, leaving GET and INSPNUM; the capital T in GET is not a delimiter.
    expectParsedAs({"GET\\INSPNUMt", RCMD_GET_INSPNUM}, "\\t");
    expectParsedAs({"GET\tINSPNUM", RCMD_INVALID}, "\\t");
    // Without a delimiter the whole line is one field.
    expectParsedAs({"HELP", RCMD_HELP}, "");
    expectParsedAs({"GET INSPNUM", RCMD_INVALID}, "");
}

// With the added underscore, 298 characters make a stored name of 299. One more is refused, not
// cut, since a shortened name could select a different tool.
TEST(RcmdAsciiParserTest, ToolNameLengthIsBounded) {
    const std::string longest(298, 'n');
    const RcmdCommand fits = parseRcmdLine("GET COMMTOOL " + longest);
    ASSERT_EQ(fits.command, RCMD_GET_COMMTOOL);
    EXPECT_EQ(std::string(fits.toolName), "_" + longest);
    EXPECT_EQ(parseRcmdLine("GET COMMTOOL " + longest + "n").command, RCMD_INVALID);
}

// The content comes back with its escapes still encoded, so a\"b keeps the backslash. A missing,
// unclosed or too long string returns false with an empty output, and an empty pair of quotes
// returns true.
TEST(RcmdAsciiParserTest, QuotedStrings) {
    struct Case {
        std::string text;
        bool complete;
        std::string content;
    };
    // Exactly MAX_QUOTED characters still fit, and the buffer below has one more byte for the
    // terminator; the last row goes one character over.
    const std::string full(RcmdAsciiParser::MAX_QUOTED, 'q');
    const Case cases[] = {
        {"skip \"abc\" rest", true, "abc"},
        {"\"a\\\"b\"", true, "a\\\"b"},
        {"\"\"", true, ""},
        {"no quote", false, ""},
        {"\"unclosed", false, ""},
        {"\"" + full + "\"", true, full},
        {"\"" + full + "q\"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        char output[RcmdAsciiParser::MAX_QUOTED + 1];
        // The filling holds no terminator, so an empty result shows that extractQuotedString wrote
        // one itself, on failure as well.
        std::memset(output, 'x', sizeof output);
        EXPECT_EQ(RcmdAsciiParser::extractQuotedString(c.text.c_str(), output, RcmdAsciiParser::MAX_QUOTED),
                  c.complete);
        EXPECT_EQ(std::string(output), c.content);
    }
}

// Unlike a tool name, a string that is too long for its field is shortened: 450 characters pass
// the quote extraction and 299 are kept.
TEST(RcmdAsciiParserTest, DecodedStringIsCutToItsField) {
    const std::string line = "SET STRINGTOOL 1 OPERAND_1 \"" + std::string(450, 'w') + "\"";
    const RcmdCommand command = parseRcmdLine(line);
    ASSERT_EQ(command.command, RCMD_SET_STRINGTOOL);
    EXPECT_EQ(std::string(command.stringOperand), std::string(299, 'w'));
}

}  // namespace
}  // namespace lmsx
