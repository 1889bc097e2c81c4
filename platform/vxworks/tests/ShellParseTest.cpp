/*
 * Checks how one typed shell line becomes a call, a name with its arguments, and which lines are
 * refused. Accepted lines are parsed and their arguments rendered as text, so that numbers and
 * strings compare against one list. Refused lines must return false, give a message and leave the
 * call without a name. A blank line is accepted and also has an empty name, so only the return
 * value tells the two apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vxworks/shellParse.h"

namespace {

// An argument as the test writes it: "s:text" for a string, else the number.
std::vector<std::string> shellArgsShown(const ShellCall& call)
{
    std::vector<std::string> shown;
    for (const ShellArg& arg : call.args) {
        // The prefix keeps the string "1" apart from the number 1.
        shown.push_back(arg.isString ? "s:" + arg.text : std::to_string(arg.value));
    }
    return shown;
}

struct ParseCase {
    const char* line;
    const char* name;
    std::vector<std::string> args;
};

TEST(ShellParse, CallFormsAndArguments)
{
    // Numbers come out as signed 32-bit values: 0x1d is 29, while 0XFFFFFFFF and 4294967295 both
    // wrap to -1. A character constant yields its code, so 'a' is 97.
    const ParseCase cases[] = {
        {"stop_inspection", "stop_inspection", {}},
        {"  i  ", "i", {}},
        {"f 1, 2", "f", {"1", "2"}},
        {"f(1,2)", "f", {"1", "2"}},
        {"f ( 1 , -2 ) ;", "f", {"1", "-2"}},
        {"f()", "f", {}},
        {"mkdir \"/Tffs0/Config\"", "mkdir", {"s:/Tffs0/Config"}},
        {"mkdir(\"/Tffs0/Config/\")", "mkdir", {"s:/Tffs0/Config/"}},
        {"ld(1,1,\"/RamDisk0/Flashserve.out\")", "ld", {"1", "1", "s:/RamDisk0/Flashserve.out"}},
        {"f 0x1d, 0XFFFFFFFF, -0x10", "f", {"29", "-1", "-16"}},
        {"f 4294967295, -2147483648", "f", {"-1", "-2147483648"}},
        {"f 'a', '\\n'", "f", {"97", "10"}},
        {"f \"a\\\"b\\\\c\\n\", \"\"", "f", {"s:a\"b\\c\n", "s:"}},
        {"f \"with, comma (and) parens\"", "f", {"s:with, comma (and) parens"}},
        {"", "", {}},
        {"   ", "", {}},
    };
    for (const ParseCase& c : cases) {
        ShellCall call;
        std::string error;
        ASSERT_TRUE(shellParseLine(c.line, &call, &error)) << c.line << ": " << error;
        EXPECT_EQ(call.name, c.name) << c.line;
        EXPECT_EQ(shellArgsShown(call), c.args) << c.line;
    }
}

TEST(ShellParse, RefusesWhatIsNoCall)
{
    const char* const lines[] = {
        "f(1, 2",          // unclosed
        "f 1 2",           // no comma
        "f \"open",        // unterminated string
        "f 4294967296",    // beyond 32 bits
        "f 0x1FFFFFFFF",   // beyond 32 bits
        "1f",              // no name
        "f(1,)",           // missing argument
        "f 'ab'",          // character constant too long
        "f 1,2,3,4,5,6,7,8,9,10,11",
        "f(1) x",
        "\"text\"",
    };
    for (const char* line : lines) {
        // Fresh for each line, so no message or name from an earlier line can satisfy the checks.
        ShellCall call;
        std::string error;
        EXPECT_FALSE(shellParseLine(line, &call, &error)) << line;
        EXPECT_FALSE(error.empty()) << line;
        // Holds even where a valid name came before the error, as in "f 1 2".
        EXPECT_TRUE(call.name.empty()) << line;
    }
}

}  // namespace
