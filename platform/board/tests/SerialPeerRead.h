#pragma once
// Reads what the sensor sent to the far end of a serial line: returns once n
// characters have come or the patience ran out, so a silent line fails a
// test instead of hanging it.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

inline std::string readSerialPeer(int peer, size_t n, std::chrono::steady_clock::duration patience)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (text.size() < n && std::chrono::steady_clock::now() < deadline) {
        pollfd p{peer, POLLIN, 0};
        char buffer[64];
        if (poll(&p, 1, 50) == 1) {
            const ssize_t got = read(peer, buffer, sizeof buffer);
            if (got > 0) {
                text.append(buffer, static_cast<size_t>(got));
            }
        }
    }
    return text;
}
