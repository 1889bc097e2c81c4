// The text of a Telnet stream, as the target shell and the FTP server read it.
#include <gtest/gtest.h>

#include <string>

#include "vxworks/telnetText.h"

namespace {

TEST(TelnetText, OnlyTelnetCommandsAreDropped)
{
    const struct {
        const char* name;
        std::string stream;
        std::string text;
    } cases[] = {
        {"plain text", "ls -l", "ls -l"},
        {"interrupt and Synch", "\xff\xf4\xff\xf2" "ABOR", "ABOR"},
        {"option negotiations", "\xff\xfb\x01\xff\xfd\x03" "i\xff\xfc\xff" "d", "id"},
        {"the other commands, 240 up", "a\xff\xf0\xff\xf1\xff\xf9" "b", "ab"},
        {"a doubled IAC is the byte 255", "a\xff\xff" "b", "a\xff" "b"},
        {"an IAC before a byte that names no command", "c\xff" "d", "c\xff" "d"},
        {"an IAC before a line end", "c\xff\r\n", "c\xff\r\n"},
        {"an IAC before the lowest byte", std::string("c\xff\x00" "d", 4), std::string("c\xff\x00" "d", 4)},
        {"an IAC before the highest byte no command has", "c\xff\xef", "c\xff\xef"},
        {"a sub-negotiation up to IAC SE", "x\xff\xfa\x18\x01vt100\xff\xf0y", "xy"},
        {"a doubled IAC inside a sub-negotiation", "\xff\xfa\x18\xff\xff\xff\xf0z", "z"},
        {"an escaped IAC then SE inside a sub-negotiation",
         "\xff\xfa\x27\x02\x03USER\x01\xff\xff\xf0" "ev\xff\xf0ok", "ok"},
        {"SE without IAC inside a sub-negotiation", "\xff\xfa\x18\xf0q\xff\xf0r", "r"},
        {"an IAC cut off at the stream's end", "ABOR\xff", "ABOR"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telnetStreamText(c.stream), c.text) << c.name;
    }
}

// A line of the FTP server comes without the line end that followed it:
// that names no command, so an IAC left last is the byte 255.
TEST(TelnetText, ALineIsReadAsIfItsLineEndFollowed)
{
    const struct {
        std::string line;
        std::string text;
    } cases[] = {
        {"STOR c\xff", "STOR c\xff"},
        {"STOR c\xff\xff", "STOR c\xff"},
        {"DELE a\xff" "b", "DELE a\xff" "b"},
        {"NOOP\xff\xfb", "NOOP"},
        {"NOOP\xff\xfa\x18", "NOOP"},
        {"\xff\xf4\xff\xf2" "ABOR", "ABOR"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telnetTextOf(c.line), c.text) << c.line;
    }
}

}  // namespace
