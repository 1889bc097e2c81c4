#pragma once
// RcmdAsciiParser: reads one remote command line into an RcmdCommand. Fields
// are split at any character of the delimiter string (as configured, not
// escape-decoded); keywords match case-blind, tool names as written; numbers
// are digits only. Any failure gives command RCMD_INVALID. The parser knows
// nothing of ports or states; it keeps only its delimiter between calls.
#include <string>

#include "fieldbus/rcmd/RcmdCommand.h"

namespace lmsx {

class RcmdAsciiParser {
public:
    // Longest quoted string copied, in characters.
    static constexpr int MAX_QUOTED = 600;

    RcmdAsciiParser() = default;

    // Replaces the separator set by a copy of delim. An empty delim leaves the
    // parser without separators: the whole line is one field.
    void setRcmdDelim(const char* delim);
    // Parses the zero-terminated text, splitting it in place (separators are
    // overwritten). length plays no part. A number that does not fit 32 bits
    // and a tool name that no tool can carry (over 298 characters) are failures.
    RcmdCommand parse(char* text, int length);
    // Copies the content of the first double-quoted string of text to output
    // (MAX_QUOTED + 1 bytes), up to a double quote that does not follow a
    // backslash; a backslash is copied with what follows it. false (output
    // empty) without an opening quote or a closing one within MAX_QUOTED characters.
    static bool extractQuotedString(const char* text, char* output, int maximum);
    // The decoded content of text's quoted string into command.stringOperand
    // (at most 299 bytes, the rest cut); false when the string is missing,
    // unclosed or decodes to nothing.
    static bool extractInputString(const char* text, RcmdCommand& command);

private:
    std::string m_delim = " ";
};

}  // namespace lmsx
