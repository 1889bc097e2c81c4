// The text of a Telnet stream, as the target shell and the FTP server read it.
#include <gtest/gtest.h>

#include <string>

#include "vxworks/telnetText.h"

namespace {

TEST(TelnetText, CommandsCarryNoText)
{
    const struct {
        const char* name;
        std::string stream;
        std::string text;
    } cases[] = {
        {"plain text", "ls -l", "ls -l"},
        {"interrupt and Synch", "\xff\xf4\xff\xf2" "ABOR", "ABOR"},
        {"option negotiations", "\xff\xfb\x01\xff\xfd\x03" "i\xff\xfc\xff" "d", "id"},
        {"a doubled IAC is the byte 255", "a\xff\xff" "b", "a\xff" "b"},
        {"a sub-negotiation up to IAC SE", "x\xff\xfa\x18\x01vt100\xff\xf0y", "xy"},
        {"a doubled IAC inside a sub-negotiation", std::string("\xff\xfa\x18\xff\xff\xff\xf0z"), "z"},
        {"SE without IAC inside a sub-negotiation", "\xff\xfa\x18\xf0q\xff\xf0r", "r"},
        {"an IAC cut off at the end", "ABOR\xff", "ABOR"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(telnetTextOf(c.stream), c.text) << c.name;
    }
}

}  // namespace
