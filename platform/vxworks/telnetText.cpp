#include "vxworks/telnetText.h"

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSubBegin = 250;
constexpr unsigned char kSubEnd = 240;  // also the lowest command
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

}  // namespace

bool TelnetText::take(unsigned char byte, unsigned char* c)
{
    switch (state_) {
        case State::Text:
            if (byte == kIac) {
                state_ = State::Command;
                return false;
            }
            *c = byte;
            return true;
        case State::Command:
            state_ = byte >= kWill && byte <= kDont ? State::Option : byte == kSubBegin ? State::Sub : State::Text;
            if (byte == kIac || byte < kSubEnd) {
                // Not a command: the IAC goes as sent, and so does a byte after it.
                *c = kIac;
                held_ = byte == kIac ? -1 : byte;
                return true;
            }
            return false;
        case State::Option:
            // An option's negotiation names the option in the byte after it.
            state_ = State::Text;
            return false;
        case State::Sub:
            state_ = byte == kIac ? State::SubCommand : State::Sub;
            return false;
        case State::SubCommand:
            // IAC IAC is the sub-negotiation's own byte 255, not its end.
            state_ = byte == kSubEnd ? State::Text : State::Sub;
            return false;
    }
    return false;
}

std::string telnetStreamText(const std::string& stream)
{
    size_t at = 0;
    const auto read = [&](unsigned char* byte) {
        if (at == stream.size()) {
            return false;
        }
        *byte = static_cast<unsigned char>(stream[at++]);
        return true;
    };
    TelnetText telnet;
    std::string text;
    unsigned char c = 0;
    while (telnet.next(&c, read)) {
        text += static_cast<char>(c);
    }
    return text;
}

std::string telnetTextOf(const std::string& line)
{
    // Read on with the line end after it, then that taken off again.
    std::string text = telnetStreamText(line + '\n');
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}
