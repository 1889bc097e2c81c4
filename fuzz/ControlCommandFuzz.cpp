// Command lines of the simulated sensor's control socket, which anyone on the
// machine can write to. A line is parsed with bounds: it parses into a
// command that writes back to a line parsing into the same command, or it is
// refused with a reason. Running a command is left out: the parser decides
// everything a line can ask for.
#include <string>

#include "FuzzHarness.h"
#include "sensorhw/ControlCommand.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string line = fuzz::bytesOf(data, size);
    std::string error;
    const auto command = sensorhw::parseControlCommand(line, &error);
    if (!command) {
        fuzz::check(!error.empty(), "a refused line has a reason");
        fuzz::check(error.size() <= 2 * sensorhw::kMaxControlLine, "the reason is bounded");
        return 0;
    }
    fuzz::check(line.size() <= sensorhw::kMaxControlLine, "only lines within the bound parse");
    const std::string written = sensorhw::formatControlCommand(*command);
    const auto again = sensorhw::parseControlCommand(written, nullptr);
    fuzz::check(again.has_value() && *again == *command, "a written command parses to itself");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    using sensorhw::ControlCommand;
    using sensorhw::ControlVerb;
    const struct {
        const char* name;
        ControlCommand command;
    } commands[] = {
        {"trigger", {ControlVerb::Trigger, 1000, false}},
        {"select", {ControlVerb::Select, 1023, false}},
        {"teach", {ControlVerb::Teach, 250, false}},
        {"short", {ControlVerb::Short, 0, true}},
        {"input", {ControlVerb::Input, 5, true}},
        {"spare", {ControlVerb::Spare, 0, false}},
        {"inputs", {ControlVerb::Inputs, 0, false}},
        {"outputs", {ControlVerb::Outputs, 0, false}},
        {"leds", {ControlVerb::Leds, 0, false}},
        {"strobe", {ControlVerb::Strobe, 0, false}},
        {"captures", {ControlVerb::Captures, 0, false}},
        {"help", {ControlVerb::Help, 0, false}},
    };
    for (const auto& c : commands) {
        seeds.add(c.name, sensorhw::formatControlCommand(c.command));
    }
    seeds.add("hexadecimal", "select 0x3ff");
}
