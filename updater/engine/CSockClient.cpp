/*
 * Collects what the receive thread delivers into one bounded text buffer and lets the calling
 * thread wait for texts in it by polling. OnRecieve fills the buffer through Append, the waits
 * search it repeatedly, and ReadBuffer or ClearBuffer empties it; m_bufferMutex guards it between
 * the two threads. A text left from an earlier reply still matches, so the buffer has to be
 * cleared before a line is sent, as RunShellLogin does.
 */
#include "engine/CSockClient.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace flashlane {

namespace {

constexpr size_t kReadPiece = 1024;

void SocketSleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

CSockClient::CSockClient(const EngineWaits& waits) : m_waits(waits)
{
    m_buffer.reserve(kBufferSize);
}

CSockClient::~CSockClient()
{
    // The receive thread appends to the buffer: it ends before the buffer goes.
    Close();
}

void CSockClient::OnRecieve(int32_t)
{
    char piece[kReadPiece];
    for (;;) {
        const ssize_t count = Receive(piece, sizeof piece, 0);
        if (count <= 0) {
            return;
        }
        Append(piece, static_cast<size_t>(count));
        // Bytes left in the socket by a full buffer are reported by the next poll, and Append then
        // drops them unless the buffer was emptied meanwhile.
        if (GetBufferLength() >= kBufferSize) {
            return;
        }
    }
}

void CSockClient::OnClose(int32_t)
{
    char piece[kReadPiece];
    while (Receive(piece, sizeof piece, 0) > 0) {
    }
}

void CSockClient::Append(const char* bytes, size_t count)
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    // The subtraction cannot wrap because the size never passes kBufferSize. With 9,800 bytes held
    // and 1,024 arriving, the first 200 are kept.
    m_buffer.append(bytes, std::min(count, kBufferSize - m_buffer.size()));
}

void CSockClient::ClearBuffer()
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    m_buffer.clear();
}

size_t CSockClient::GetBufferLength() const
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    return m_buffer.size();
}

void CSockClient::ReadBuffer(char* destination, size_t destinationSize, size_t& count)
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    count = std::min(count, m_buffer.size());
    // One byte is set aside for the terminator: a count of 500 with 300 bytes held and a 256-byte
    // destination moves 255 and leaves 45. With nothing to move, the destination is not even
    // terminated.
    count = std::min(count, destinationSize > 0 ? destinationSize - 1 : 0);
    if (count == 0) {
        return;
    }
    std::memcpy(destination, m_buffer.data(), count);
    destination[count] = '\0';
    m_buffer.erase(0, count);
}

bool CSockClient::BufferContains(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    return m_buffer.find(text) != std::string::npos;
}

bool CSockClient::PromptFollows(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    const size_t at = m_buffer.find(text);
    return at != std::string::npos && m_buffer.find("-> ", at + text.size()) != std::string::npos;
}

// Calls seen without holding m_bufferMutex, because the checks passed in lock it themselves and it
// is not recursive. With a step of 200 and a time-out of 500 the checks come after about 200, 400
// and 600 ms.
bool CSockClient::WaitUntil(const std::function<bool()>& seen, int timeoutMs) const
{
    const int step = m_waits.shellPollMs;
    for (int remaining = timeoutMs;; remaining -= step) {
        SocketSleepMs(step);
        if (seen()) {
            return true;
        }
        if (remaining - step <= 0) {
            return false;
        }
    }
}

bool CSockClient::WaitForText(const std::string& text, int timeoutMs) const
{
    return WaitUntil([&] { return BufferContains(text); }, timeoutMs);
}

bool CSockClient::WaitForPromptAfter(const std::string& text, int timeoutMs) const
{
    // Mostly the prompt came with the reply: no poll interval is spent then.
    return PromptFollows(text) || WaitUntil([&] { return PromptFollows(text); }, timeoutMs);
}

int CSockClient::WaitForAnyText(int timeoutMs, const char* text1, const char* text2, const char* text3) const
{
    const char* texts[3] = {text1, text2, text3};
    const int step = m_waits.shellPollMs;
    for (int remaining = timeoutMs;; remaining -= step) {
        int found = 0;
        for (int i = 0; i < 3; ++i) {
            // A null already ends the first check, so a call with fewer than three texts never
            // sleeps. The first and third text found together give 1 | 4 = 5.
            if (texts[i] == nullptr) {
                return found;
            }
            if (BufferContains(texts[i])) {
                found |= 1 << i;
            }
        }
        if (found != 0) {
            return found;
        }
        if (remaining - step <= 0) {
            return -1;
        }
        SocketSleepMs(step);
    }
}

bool ExtractBetween(const char* source, char opening, char closing, char* destination, size_t destinationSize)
{
    if (destinationSize == 0) {
        return false;
    }
    destination[0] = '\0';
    // Asked for a zero, strchr would find the terminator, and the copy would start past the end of
    // the source.
    const char* start = opening != '\0' ? std::strchr(source, opening) : nullptr;
    if (start == nullptr) {
        return false;
    }
    size_t copied = 0;
    // The closing character has to be met while a byte is still spare: a text of 2 characters
    // needs a size of 4, since with 3 the loop ends before looking at it.
    for (const char* next = start + 1; *next != '\0' && copied < destinationSize - 1; ++next) {
        if (*next == closing) {
            destination[copied] = '\0';
            return copied > 0;
        }
        destination[copied++] = *next;
    }
    destination[copied] = '\0';
    return false;
}

std::optional<std::string> ShellQuoted(const std::string& text)
{
    // The explicit length of 5 keeps the zero byte in the set of characters searched for.
    if (text.find_first_of(std::string("\"\\\r\n\0", 5)) != std::string::npos) {
        return std::nullopt;
    }
    return "\"" + text + "\"";
}

LoginResult RunShellLogin(CSockClient& client, const LoginTexts& login, const LoginProgress& progress)
{
    const auto tell = [&progress](const char* text, int position) {
        if (progress) {
            progress(text, position);
        }
    };
    tell("Waiting For Telnet Login Prompt", 0);
    const EngineWaits& waits = client.Waits();
    if (!client.WaitForText("VxWorks login: ", waits.loginPromptMs)) {
        return LoginResult::NoLoginPrompt;
    }
    tell("Telnet Login Prompt Received", 1);
    // Clearing comes before sending, because afterwards it could wipe out a quick reply and the
    // next wait would time out.
    client.ClearBuffer();
    client.SendString(login.user + "\n");
    tell("Waiting For Telnet Password Prompt", 1);
    if (!client.WaitForText("Password: ", waits.passwordPromptMs)) {
        return LoginResult::NoPasswordPrompt;
    }
    tell("Telnet Password Prompt Received", 1);
    client.ClearBuffer();
    client.SendString(login.password + "\n");
    tell("Waiting For Telnet Shell Prompt", 0);
    if (!client.WaitForText("-> ", waits.shellPromptMs)) {
        return LoginResult::NoShellPrompt;
    }
    client.ClearBuffer();
    tell("Telnet Shell Prompt Received", 1);
    return LoginResult::Ok;
}

}  // namespace flashlane
