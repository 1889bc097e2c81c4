// The shell steps the engine's operations share.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/FWProgrammer.h"
#include "engine/FWProgrammerConstants.h"

namespace flashlane {

void FWProgrammer::Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool FWProgrammer::ShellExchange(const std::string& line, const std::string& awaited, int timeoutMs,
                                 std::string& reply)
{
    reply.clear();
    if (!m_shell) {
        return false;
    }
    m_shell->ClearBuffer();
    m_shell->SendString(line);
    const bool seen = m_shell->WaitForText(awaited, timeoutMs);
    // The shell's output ends with its prompt: the rest of a reply still on
    // its way (a lookup's value line) would be taken for the next command's.
    // The serial control console has a prompt of its own.
    if (seen && awaited != kSerialConsolePrompt) {
        m_shell->WaitForPromptAfter(awaited, timeoutMs);
    }
    std::vector<char> buffer(kReplyBuffer);
    size_t count = kReplyBuffer;
    m_shell->ReadBuffer(buffer.data(), buffer.size(), count);
    reply.assign(buffer.data(), count);
    return seen;
}

std::string FWProgrammer::ValueLine(const std::string& reply)
{
    return TextBetween(reply, '\n', '\r');
}

std::string FWProgrammer::TextBetween(const std::string& reply, char opening, char closing)
{
    std::vector<char> value(kReplyBuffer);
    if (!ExtractBetween(reply.c_str(), opening, closing, value.data(), value.size())) {
        return "";
    }
    return value.data();
}

int32_t FWProgrammer::LeadingInteger(const std::string& text)
{
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace flashlane
