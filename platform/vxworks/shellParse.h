#pragma once
// The target shell's command line: a function name and its arguments, in the
// forms "f", "f a, b", "f(a, b)" and "f \"text\"". Arguments are 32-bit
// integers (decimal, 0x hexadecimal, a 'c' character, optionally negative) or
// quoted strings with C escapes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ShellArg {
    bool isString = false;
    int32_t value = 0;  // when not a string
    std::string text;   // when a string
};

struct ShellCall {
    std::string name;  // empty for a blank line
    std::vector<ShellArg> args;
};

// Most arguments one call takes; further ones are refused.
constexpr size_t kShellMaxArgs = 10;

// false with a short reason in *error when the line is no call.
bool shellParseLine(std::string_view line, ShellCall* call, std::string* error);
