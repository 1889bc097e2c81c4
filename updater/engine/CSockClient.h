#pragma once
// The telnet client on the sensor's target shell: an event socket (the
// shell needs no option negotiation) whose receive handler collects what the
// sensor sends into one 10,000-byte text buffer, and waits for texts in it.
// The engine drives it in a strict rhythm: clear, send one line, wait for the
// reply's last text, read the buffer out. Create, Connect and SendString are
// the event socket's.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "engine/CWinSock2Async.h"
#include "engine/EngineWaits.h"

namespace flashlane {

class CSockClient : public CWinSock2Async {
public:
    static constexpr size_t kBufferSize = 10000;

    // The waits give the poll interval and the login's prompt time-outs.
    explicit CSockClient(const EngineWaits& waits = EngineWaits());
    // Stops the receive thread before the buffer goes, then closes.
    ~CSockClient() override;
    CSockClient(const CSockClient&) = delete;
    CSockClient& operator=(const CSockClient&) = delete;

    void ClearBuffer();
    size_t GetBufferLength() const;
    // Moves min(count, length, destinationSize - 1) bytes to the destination
    // and terminates it; count becomes that number. A count of 0 copies nothing.
    void ReadBuffer(char* destination, size_t destinationSize, size_t& count);
    bool BufferContains(const std::string& text) const;
    // Sleeps one poll interval (200 ms), then checks; repeats until the
    // time-out is used up. A time-out of one interval or less makes one check.
    bool WaitForText(const std::string& text, int timeoutMs) const;
    // The shell's prompt "-> " after the first text in the buffer: checks at
    // once, then as WaitForText does.
    bool WaitForPromptAfter(const std::string& text, int timeoutMs) const;
    // Checks at once and then every poll interval; the bit set of the texts found
    // (1, 2, 4), or -1 after the time-out. A null text ends the wait at the
    // check where it is met with the bits found then (possibly 0).
    int WaitForAnyText(int timeoutMs, const char* text1, const char* text2, const char* text3) const;

    // Appends received bytes, dropping what passes the 10,000-byte limit.
    // Public for tests of the buffer rules; the receive thread calls it.
    void Append(const char* bytes, size_t count);
    const EngineWaits& Waits() const { return m_waits; }

protected:
    // Reads what is waiting, 1024 bytes at a time, into the buffer.
    void OnRecieve(int32_t error) override;
    // Discards what is still waiting; the connected flag stays as it is.
    void OnClose(int32_t error) override;

private:
    bool PromptFollows(const std::string& text) const;
    bool WaitUntil(const std::function<bool()>& seen, int timeoutMs) const;

    EngineWaits m_waits;
    mutable std::mutex m_bufferMutex;
    std::string m_buffer;  // at most kBufferSize bytes; c_str() keeps it terminated
};

// Cuts the text between the first opening character and the following
// closing one. True when the closing character was reached and the text is
// not empty; false when the source or the destination ended first.
bool ExtractBetween(const char* source, char opening, char closing, char* destination, size_t destinationSize);

// A text as one double-quoted argument of a shell command line; nothing
// when it holds a quote, a backslash (the shell's escape), a line end or a
// zero byte, which would end the argument or the line early.
std::optional<std::string> ShellQuoted(const std::string& text);

// The shell's login: "VxWorks login: " (10 s), user; "Password: " (5 s),
// password; "-> " (5 s), as the client's waits give them; the buffer is
// emptied after each prompt. The defaults are the sensor's factory login;
// both are settings of the updater.
enum class LoginResult { Ok, NoLoginPrompt, NoPasswordPrompt, NoShellPrompt };
struct LoginTexts {
    std::string user = "target";
    std::string password = "quillmark";
};
// Told of each step: the text the engine's connect reports and its position.
using LoginProgress = std::function<void(const std::string& text, int position)>;
LoginResult RunShellLogin(CSockClient& client, const LoginTexts& login, const LoginProgress& progress = {});

}  // namespace flashlane
