#pragma once
// A plain HTTP client for the web tests: connects to the loopback address,
// sends the request bytes and reads until the server closes (each read
// bounded, 10 s unless told, so a server that never answers fails the test).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "vxworks/sockLib.h"

namespace web_test {

// A connection to the loopback address at port from source (a loopback
// address, host order); -1 when none came.
inline int connectTo(int port, uint32_t source = INADDR_LOOPBACK)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from = sockInetAddress(source, 0);
    bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to = sockInetAddress(INADDR_LOOPBACK, static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

struct Received {
    std::string bytes;
    bool closed = false;  // false: the bound passed with the connection open
};

// Reads until the server closes, each read bounded at boundMs.
inline Received readUntilClosed(int fd, int boundMs)
{
    timeval bound{boundMs / 1000, (boundMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    Received received;
    char chunk[4096];
    for (;;) {
        const ssize_t count = recv(fd, chunk, sizeof chunk, 0);
        if (count > 0) {
            received.bytes.append(chunk, static_cast<size_t>(count));
            continue;
        }
        received.closed = count == 0 || errno == ECONNRESET;
        return received;
    }
}

inline std::string exchange(int port, const std::string& request, int boundSeconds = 10,
                            uint32_t source = INADDR_LOOPBACK)
{
    const int fd = connectTo(port, source);
    if (fd < 0) {
        return {};
    }
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        answer = readUntilClosed(fd, boundSeconds * 1000).bytes;
    }
    close(fd);
    return answer;
}

// The status line of an answer.
inline std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace web_test
