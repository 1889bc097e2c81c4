#pragma once
// A TCP client socket whose network events are handed to virtual handlers on
// a receive thread of its own: poll on the socket and an eventfd that wakes
// the thread when the socket is closed. Connect does not block; its outcome
// arrives as OnConnect. Sending and receiving each hold their own lock.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace flashlane {

class CWinSock2Async {
public:
    enum ThreadState : int32_t { NoThread = 0, Running = 1, StopRequested = 2, Stopped = 3 };

    CWinSock2Async() = default;
    // Closes; a subclass whose handlers use its own members closes first.
    virtual ~CWinSock2Async();
    CWinSock2Async(const CWinSock2Async&) = delete;
    CWinSock2Async& operator=(const CWinSock2Async&) = delete;

    // The socket library needs no start on this platform: always 0.
    static int32_t SocketInit() { return 0; }
    // Makes a TCP socket and starts its receive thread; false when either fails.
    bool Create();
    // Starts connecting to address (dotted or a name) and port; true when
    // connected or under way (OnConnect tells the outcome), false with the
    // socket closed otherwise.
    bool Connect(const std::string& address, int port);
    // The IPv4 address (network order) of a dotted text or a host name; -1
    // when neither works. At most 256 characters are looked at.
    static int64_t LookupAddress(const std::string& address);
    // Sends all of the text (waiting up to 5 s for room); false when not all went.
    bool SendString(const std::string& text);
    // One send or receive call (never blocking), under its lock; the call's result.
    ssize_t Send(const void* bytes, size_t length, int flags);
    ssize_t Receive(void* buffer, size_t size, int flags);
    // Stops the receive thread and closes the socket; harmless when nothing is open.
    void Close();
    bool IsConnected() const { return m_connected; }
    // The text of the calling thread's last socket error (errno), at most 49
    // characters, for traces: "unknown error" when the library has no text.
    static std::string GetSocketErrorText();
    ThreadState GetThreadState() const { return m_threadState; }

protected:
    // Network events, on the receive thread, with the event's error (errno) code.
    virtual void OnRecieve(int32_t error);
    virtual void OnSend(int32_t error);
    // Connected when error is 0.
    virtual void OnConnect(int32_t error);
    virtual void OnAccept(int32_t error);
    // The peer closed or the connection failed.
    virtual void OnClose(int32_t error);

private:
    bool SetupEvents(int socket);
    void ThreadRunner();
    bool ShutdownConnection();
    // The socket's pending error (SO_ERROR), 0 when none.
    int PendingError() const;

    int m_socket = -1;
    int m_event = -1;  // eventfd that wakes the receive thread
    std::atomic<ThreadState> m_threadState{NoThread};
    std::atomic<bool> m_watching{false};    // a connect was started: poll the socket
    std::atomic<bool> m_connecting{false};  // ... and has not ended yet
    std::atomic<bool> m_connected{false};
    std::mutex m_receiveLock;
    std::mutex m_sendLock;
    std::thread m_thread;
};

}  // namespace flashlane
