#pragma once
// The control interface of the simulated sensor: one command per line, words
// separated by blanks, numbers in decimal or with 0x in hexadecimal. Lines
// come from outside (the control socket), so they are read with bounds: at
// most kMaxControlLine characters, printable ASCII only, known words and
// numbers in range; anything else gets an error reply.
//
//   trigger [<width us>]   trigger active edge now, release after the width (default 1000)
//   select <lines>         inspection-select lines (0-1023), then the product-select strobe
//   teach [<width us>]     a remote-teach press (default 1000)
//   short on|off           the output short circuit
//   input <pin> 0|1        level of I/O pin 0-5 as an input
//   spare 0|1              level of the spare input
//   inputs                 the inputs register (bits as in DiscreteIo.h)
//   outputs                output drivers of pins 0-5, bit n for pin n
//   leds                   pass, fail, error, trigger and ready LEDs
//   strobe                 the external strobe line
//   imager                 the imager head the device carries
//   captures               images the imager has captured since the sensor started
//   help                   this list
//
// Replies are one line: "ok" with key=value pairs, or "error: <reason>".
// Reads give "changed=<time base>" (33,333,333 counts per second, "-" before
// the first change) and "now=<time base>". An edge or press is refused while
// SensorDevice::kMaxPendingReleases of them wait for their end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sensorhw {

constexpr size_t kMaxControlLine = 200;
// Longest edge or press the interface makes: 10 s.
constexpr uint32_t kMaxControlWidthMicroseconds = 10000000;

enum class ControlVerb {
    Trigger,
    Select,
    Teach,
    Short,
    Input,
    Spare,
    Inputs,
    Outputs,
    Leds,
    Strobe,
    Imager,
    Captures,
    Help,
};

struct ControlCommand {
    ControlVerb verb = ControlVerb::Help;
    uint32_t value = 0;  // width, select lines, pin
    bool on = false;     // short, input and spare levels

    bool operator==(const ControlCommand&) const = default;
};

// The command of one line (without its line end), or nothing with the reason in *error.
std::optional<ControlCommand> parseControlCommand(std::string_view line, std::string* error);
// The line that parses back into command.
std::string formatControlCommand(const ControlCommand& command);
// Runs a command on the device; the reply line without its line end.
std::string runControlCommand(const ControlCommand& command);
// Parses and runs one request line: what the control socket answers.
std::string controlRequest(std::string_view line);

}  // namespace sensorhw
