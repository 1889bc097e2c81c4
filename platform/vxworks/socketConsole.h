#pragma once
// What a telnet session prints, sent to its connection with line feeds as
// CR LF. The connection's send buffer is bounded, so a client that reads
// slowly makes the writer wait; a client that takes nothing for the send
// time-out is disconnected: the connection is shut down (the session's reads
// end) and everything printed to it from then on is dropped. Only the tasks
// printing to this console ever wait on it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>

#include "vxworks/console.h"

class SocketConsole : public Console {
public:
    // fd: a connected socket, which stays the caller's to close.
    SocketConsole(int fd, std::chrono::milliseconds sendTimeout);
    SocketConsole(const SocketConsole&) = delete;
    SocketConsole& operator=(const SocketConsole&) = delete;

    // Blocks while the client takes the text, at most the send time-out
    // without progress; returns at once when the connection is shut down.
    void write(const char* text, size_t length) override;
    // Shuts the connection down after what was sent so far; writers waiting
    // for the client return, and later output is dropped.
    void hangUp();

private:
    bool send(const char* data, size_t size);

    int fd_;
    std::chrono::milliseconds sendTimeout_;
    std::mutex mutex_;  // one write's text goes out whole, not mixed with another's
    std::atomic<bool> hungUp_{false};
};
