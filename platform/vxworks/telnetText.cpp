#include "vxworks/telnetText.h"

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kSubBegin = 250;
constexpr unsigned char kSubEnd = 240;
constexpr unsigned char kWill = 251;
constexpr unsigned char kDont = 254;

}  // namespace

bool TelnetText::isText(unsigned char c)
{
    switch (state_) {
        case State::Text:
            if (c != kIac) {
                return true;
            }
            state_ = State::Command;
            return false;
        case State::Command:
            if (c == kIac) {
                state_ = State::Text;
                return true;
            }
            // An option's negotiation names the option in the byte after it.
            state_ = c >= kWill && c <= kDont ? State::Option : c == kSubBegin ? State::Sub : State::Text;
            return false;
        case State::Option:
            state_ = State::Text;
            return false;
        case State::Sub:
            state_ = c == kIac ? State::SubCommand : State::Sub;
            return false;
        case State::SubCommand:
            state_ = c == kSubEnd ? State::Text : c == kIac ? State::SubCommand : State::Sub;
            return false;
    }
    return false;
}

std::string telnetTextOf(const std::string& bytes)
{
    TelnetText telnet;
    std::string text;
    for (const char c : bytes) {
        if (telnet.isText(static_cast<unsigned char>(c))) {
            text += c;
        }
    }
    return text;
}
