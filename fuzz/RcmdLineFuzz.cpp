// Remote command lines as a terminal or PLC sends them. The first byte picks
// the channel's input field delimiter; the rest is the line. The parser gets
// a buffer of exactly the line's size, so that a read or write past it is caught.
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "fieldbus/rcmd/RcmdAsciiParser.h"

using namespace lmsx;

namespace {

const char* const kRcmdFuzzDelimiters[] = {" ", ",", ",; ", "\\t", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    RcmdAsciiParser parser;
    parser.setRcmdDelim(kRcmdFuzzDelimiters[data[0] % std::size(kRcmdFuzzDelimiters)]);
    auto text = std::make_unique<char[]>(size);
    std::memcpy(text.get(), data + 1, size - 1);
    text[size - 1] = '\0';

    const RcmdCommand command = parser.parse(text.get(), static_cast<int>(size - 1));
    fuzz::check(command.command >= RCMD_INVALID && command.command <= RCMD_GET_TRIGGERSTS, "a known command number");
    fuzz::check(std::memchr(command.toolName, 0, sizeof command.toolName) != nullptr, "tool name terminated");
    fuzz::check(std::memchr(command.stringOperand, 0, sizeof command.stringOperand) != nullptr,
                "string operand terminated");
    fuzz::check(command.command != RCMD_INVALID || command.toolName[0] == '\0' || command.toolName[0] == '_',
                "a tool name starts with an underscore");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    seeds.add("trigger", std::string(1, '\0') + "EXEC TRIGGER 2500");
    seeds.add("prodchange", std::string(1, '\0') + "exec prodchange 3 nowait");
    seeds.add("coord", std::string(1, '\0') + "SET COORDTOOL Ref ANGLE -12.5e1");
    seeds.add("stringtool", std::string(1, '\0') + "SET STRINGTOOL 1 OPERAND_2 \"a \\\"b\\\" \\x41\"");
    seeds.add("ocv", std::string(1, '\0') + "SET OCVTOOL 1 EXP_STRING \"ABC\"");
    seeds.add("comma", std::string(1, '\1') + ",,GET,,COORDTOOL,2,x,");
    seeds.add("help", std::string(1, '\4') + "HELP");
}
