// Parsing and running the control interface's commands.
#include "sensorhw/ControlCommand.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"

namespace sensorhw {

namespace {

// Turns one line of text into a command, applies it to the simulated device and words the reply,
// which starts with "ok" or "error:". controlRequest() runs the whole path: parseControlCommand()
// checks the characters, splits the line, finds the verb in kVerbs and lets parseArguments() fill
// in the values, then runControlCommand() calls the device. A parse failure passes its reason back
// as a string and leaves the device untouched. formatControlCommand() goes the other way and
// writes a command as a line.
constexpr uint32_t kDefaultWidthMicroseconds = 1000;
// The longest command has three words, so one word too many still reaches the message that names
// the verb; only a fifth word gives "too many words".
constexpr size_t kMaxWords = 4;
// Ten digits hold the largest 32-bit decimal number, 4294967295. Even ten hexadecimal digits stay
// below 2^40, so the 64-bit sum in number() cannot overflow before its range is checked.
constexpr size_t kMaxNumberDigits = 10;

struct VerbName {
    ControlVerb verb;
    const char* name;
};

// The table serves parsing and formatting alike. A verb without a row here cannot be entered, and
// nameOf() would write it as "help".
constexpr VerbName kVerbs[] = {
    {ControlVerb::Trigger, "trigger"}, {ControlVerb::Select, "select"},   {ControlVerb::Teach, "teach"},
    {ControlVerb::Short, "short"},     {ControlVerb::Input, "input"},     {ControlVerb::Spare, "spare"},
    {ControlVerb::Inputs, "inputs"},   {ControlVerb::Outputs, "outputs"}, {ControlVerb::Leds, "leds"},
    {ControlVerb::Strobe, "strobe"},   {ControlVerb::Imager, "imager"},   {ControlVerb::Captures, "captures"},
    {ControlVerb::Help, "help"},
};

constexpr const char* kHelp =
    "ok commands: trigger [<width us>], select <lines 0-1023>, teach [<width us>], short on|off, "
    "input <pin 0-5> 0|1, spare 0|1, inputs, outputs, leds, strobe, imager, captures, help";

const char* nameOf(ControlVerb verb)
{
    for (const VerbName& v : kVerbs) {
        if (v.verb == verb) {
            return v.name;
        }
    }
    return "help";
}

// Returns false so that it can close a chain of conditions: the reason is stored only when the
// check before it has failed. A null error drops the reason.
bool fail(std::string* error, std::string reason)
{
    if (error != nullptr) {
        *error = std::move(reason);
    }
    return false;
}

// Words of a line; false when there are more than kMaxWords.
bool split(std::string_view line, std::vector<std::string_view>& words)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        // Blanks at the end of the line leave start at its end, so no empty word is added. The
        // words are views into the line and need its characters to stay in place.
        if (i > start) {
            if (words.size() == kMaxWords) {
                return false;
            }
            words.push_back(line.substr(start, i - start));
        }
    }
    return true;
}

// A decimal or 0x-hexadecimal number from min to max.
bool number(std::string_view word, uint32_t min, uint32_t max, uint32_t& value)
{
    unsigned base = 10;
    // A bare "0x" is not taken as hexadecimal and fails at the x. A leading zero does not mean
    // octal: "010" is 10.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    if (word.empty() || word.size() > kMaxNumberDigits) {
        return false;
    }
    uint64_t n = 0;
    for (char c : word) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;
        }
        n = n * base + digit;
    }
    if (n < min || n > max) {
        return false;
    }
    // Written only on success, so a refused word leaves the caller's value as it was.
    value = static_cast<uint32_t>(n);
    return true;
}

bool level(std::string_view word, bool& on)
{
    if (word == "1" || word == "on") {
        on = true;
        return true;
    }
    if (word == "0" || word == "off") {
        on = false;
        return true;
    }
    return false;
}

bool parseArguments(ControlCommand& command, const std::vector<std::string_view>& words, std::string* error)
{
    // The caller has made sure that there is at least the verb; with no words this would wrap.
    const size_t arguments = words.size() - 1;
    auto expect = [&](size_t count) {
        return arguments == count || fail(error, std::string(nameOf(command.verb)) + ": wrong number of arguments");
    };
    switch (command.verb) {
    case ControlVerb::Trigger:
    case ControlVerb::Teach:
        command.value = kDefaultWidthMicroseconds;
        if (arguments > 1) {
            // With more than one argument this check cannot succeed; it is called for its message.
            return expect(1);
        }
        // The default set above stands when no width is given: "trigger" gives 1000 microseconds,
        // "trigger 0x10" gives 16.
        return arguments == 0 || number(words[1], 1, kMaxControlWidthMicroseconds, command.value) ||
               fail(error, "width: a number of microseconds from 1 to 10000000");
    case ControlVerb::Select:
        return expect(1) && (number(words[1], 0, 1023, command.value) || fail(error, "lines: a number from 0 to 1023"));
    case ControlVerb::Short:
        return expect(1) && (level(words[1], command.on) || fail(error, "short: on or off"));
    case ControlVerb::Input:
        // The chain stops at the first failure, so the error names the first thing wrong: the
        // count, then the pin, then the level.
        return expect(2) && (number(words[1], 0, 5, command.value) || fail(error, "pin: a number from 0 to 5")) &&
               (level(words[2], command.on) || fail(error, "level: 0 or 1"));
    case ControlVerb::Spare:
        return expect(1) && (level(words[1], command.on) || fail(error, "level: 0 or 1"));
    default:
        return expect(0);
    }
}

std::string changedText(const ObservedState& state)
{
    return state.changedAt ? std::to_string(*state.changedAt) : std::string("-");
}

// Gives for example "ok strobe=1 changed=- now=500", where the dash says that no change has been
// recorded. The time is read here, after the caller has taken the state.
std::string observed(const char* fields, const ObservedState& state)
{
    return std::string("ok ") + fields + " changed=" + changedText(state) +
           " now=" + std::to_string(SensorDevice::timeBase());
}

// The reply to an edge or press, which the device refuses while too many wait for their end.
std::string pulsed(bool taken)
{
    return taken ? "ok"
                 : "error: " + std::to_string(SensorDevice::kMaxPendingReleases) +
                       " inputs are pending release; try again when earlier edges and presses have ended";
}

}  // namespace

std::optional<ControlCommand> parseControlCommand(std::string_view line, std::string* error)
{
    if (line.size() > kMaxControlLine) {
        fail(error, "line longer than " + std::to_string(kMaxControlLine) + " characters");
        return std::nullopt;
    }
    for (char c : line) {
        // Bytes above 0x7E are refused whether char is signed or not: they are either negative,
        // and so below 0x20, or too large. Tabs pass because split() treats them as blanks.
        if ((c < 0x20 || c > 0x7E) && c != '\t') {
            fail(error, "characters outside printable ASCII");
            return std::nullopt;
        }
    }
    std::vector<std::string_view> words;
    if (!split(line, words)) {
        fail(error, "too many words");
        return std::nullopt;
    }
    if (words.empty()) {
        fail(error, "empty command");
        return std::nullopt;
    }
    ControlCommand command;
    bool known = false;
    for (const VerbName& v : kVerbs) {
        if (words[0] == v.name) {
            command.verb = v.verb;
            known = true;
        }
    }
    if (!known) {
        // The word can be repeated in the reply because the check above has let only printable
        // characters through.
        fail(error, "unknown command '" + std::string(words[0]) + "'");
        return std::nullopt;
    }
    if (!parseArguments(command, words, error)) {
        return std::nullopt;
    }
    return command;
}

std::string formatControlCommand(const ControlCommand& command)
{
    std::string line = nameOf(command.verb);
    switch (command.verb) {
    case ControlVerb::Trigger:
    case ControlVerb::Teach:
    case ControlVerb::Select:
        // The width is written even when it was the default, so "trigger" comes back as "trigger
        // 1000", which parses to the same command.
        return line + " " + std::to_string(command.value);
    case ControlVerb::Short:
        return line + (command.on ? " on" : " off");
    case ControlVerb::Input:
        return line + " " + std::to_string(command.value) + (command.on ? " 1" : " 0");
    case ControlVerb::Spare:
        return line + (command.on ? " 1" : " 0");
    default:
        return line;
    }
}

std::string runControlCommand(const ControlCommand& command)
{
    SensorDevice& device = SensorDevice::instance();
    char text[128];
    switch (command.verb) {
    case ControlVerb::Trigger:
        // The three timed inputs can be refused by the device, so their result goes through
        // pulsed(); the plain level settings below reply "ok" at once.
        return pulsed(device.triggerEdge(command.value));
    case ControlVerb::Select:
        return pulsed(device.productSelect(command.value));
    case ControlVerb::Teach:
        return pulsed(device.remoteTeach(command.value));
    case ControlVerb::Short:
        device.shortCircuit(command.on);
        return "ok";
    case ControlVerb::Input:
        device.setPinInput(static_cast<int>(command.value), command.on);
        return "ok";
    case ControlVerb::Spare:
        device.setSpareInput(command.on);
        return "ok";
    case ControlVerb::Inputs: {
        // The state is fetched once, so that the value and its time of change in the reply belong
        // together.
        const ObservedState inputs = device.inputs();
        std::snprintf(text, sizeof text, "inputs=0x%08" PRIX32, inputs.value);
        return observed(text, inputs);
    }
    case ControlVerb::Outputs: {
        const ObservedState outputs = device.outputs();
        std::snprintf(text, sizeof text, "outputs=0x%02" PRIX32, outputs.value);
        return observed(text, outputs);
    }
    case ControlVerb::Leds: {
        const ObservedState leds = device.leds();
        // Reduces each LED's bit to 0 or 1, whatever its position in the word.
        auto lit = [&](uint32_t led) { return (leds.value & led) != 0 ? 1 : 0; };
        std::snprintf(text, sizeof text, "pass=%d fail=%d error=%d trigger=%d ready=%d", lit(DiscreteIo::kPass),
                      lit(DiscreteIo::kFail), lit(DiscreteIo::kError), lit(DiscreteIo::kTriggerLed),
                      lit(DiscreteIo::kReady));
        return observed(text, leds);
    }
    case ControlVerb::Strobe: {
        const ObservedState strobe = device.strobe();
        return observed(strobe.value != 0 ? "strobe=1" : "strobe=0", strobe);
    }
    case ControlVerb::Imager: {
        const ImagerHeadInfo& head = ImagerHead::instance().head();
        std::snprintf(text, sizeof text, "ok imager=%s type=%d size=%dx%d id=%u", head.name, head.type, head.width,
                      head.height, head.fpgaId);
        return text;
    }
    case ControlVerb::Captures:
        return "ok captures=" + std::to_string(device.captures());
    case ControlVerb::Help:
        return kHelp;
    }
    // Reached only with a verb value outside the enumeration. Having no default case lets the
    // compiler warn when a new verb is not handled above.
    return "error: unknown command";
}

std::string controlRequest(std::string_view line)
{
    std::string error;
    std::optional<ControlCommand> command = parseControlCommand(line, &error);
    if (!command) {
        return "error: " + error;
    }
    return runControlCommand(*command);
}

}  // namespace sensorhw
