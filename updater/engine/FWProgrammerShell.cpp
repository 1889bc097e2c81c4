// The shell steps the engine's operations share.
#include <chrono>
#include <thread>
#include <vector>

#include "engine/FWProgrammer.h"

namespace flashlane {

namespace {
// Replies are read into a buffer of this size, as the operations specify.
constexpr size_t kReplyBuffer = 5000;
}  // namespace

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
    std::vector<char> buffer(kReplyBuffer);
    size_t count = kReplyBuffer;
    m_shell->ReadBuffer(buffer.data(), buffer.size(), count);
    reply.assign(buffer.data(), count);
    return seen;
}

std::string FWProgrammer::ValueLine(const std::string& reply)
{
    std::vector<char> value(kReplyBuffer);
    if (!ExtractBetween(reply.c_str(), '\n', '\r', value.data(), value.size())) {
        return "";
    }
    return value.data();
}

}  // namespace flashlane
