#pragma once
// The telnet client on the sensor's target shell: a plain TCP socket (the
// shell needs no option negotiation) whose receive thread collects what the
// sensor sends into one 10,000-byte text buffer, and waits for texts in it.
// The engine drives it in a strict rhythm: clear, send one line, wait for the
// reply's last text, read the buffer out.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace flashlane {

class CSockClient {
public:
    static constexpr size_t kBufferSize = 10000;
    static constexpr int kWaitStepMs = 200;

    CSockClient();
    // Stops the receive thread before the buffer goes, then closes.
    ~CSockClient();
    CSockClient(const CSockClient&) = delete;
    CSockClient& operator=(const CSockClient&) = delete;

    // Connects to address (dotted or a name) and port and starts the receive
    // thread; false when the name does not resolve or nothing accepts.
    bool Connect(const std::string& address, int port);
    bool IsConnected() const;
    // Sends the text as it is; false when not all of it could be sent.
    bool SendString(const std::string& text);

    void ClearBuffer();
    size_t GetBufferLength() const;
    // Moves min(count, length, destinationSize - 1) bytes to the destination
    // and terminates it; count becomes that number. A count of 0 copies nothing.
    void ReadBuffer(char* destination, size_t destinationSize, size_t& count);
    bool BufferContains(const std::string& text) const;
    // Sleeps 200 ms, then checks; repeats until the time-out is used up.
    // A time-out of 200 ms or less makes one check.
    bool WaitForText(const std::string& text, int timeoutMs) const;
    // Checks at once and then every 200 ms; the bit set of the texts found
    // (1, 2, 4), or -1 after the time-out. A null text ends the wait at the
    // check where it is met with the bits found then (possibly 0).
    int WaitForAnyText(int timeoutMs, const char* text1, const char* text2, const char* text3) const;

    // Appends received bytes, dropping what passes the 10,000-byte limit.
    // Public for tests of the buffer rules; the receive thread calls it.
    void Append(const char* bytes, size_t count);

private:
    void ReceiveLoop();
    void StopReceiving();

    mutable std::mutex m_bufferMutex;
    std::string m_buffer;  // at most kBufferSize bytes; c_str() keeps it terminated
    int m_socket = -1;
    int m_wake = -1;  // eventfd that ends the receive thread
    bool m_connected = false;
    std::thread m_receiver;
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
// password; "-> " (5 s); the buffer is emptied after each prompt. The
// defaults are the sensor's factory login; both are settings of the updater.
enum class LoginResult { Ok, NoLoginPrompt, NoPasswordPrompt, NoShellPrompt };
struct LoginTexts {
    std::string user = "target";
    std::string password = "quillmark";
};
// Told of each step: the text the engine's connect reports and its position.
using LoginProgress = std::function<void(const std::string& text, int position)>;
LoginResult RunShellLogin(CSockClient& client, const LoginTexts& login, const LoginProgress& progress = {});

}  // namespace flashlane
