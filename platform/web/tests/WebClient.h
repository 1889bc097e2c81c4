#pragma once
// A plain HTTP client for the web tests: connects to the loopback address,
// sends the request bytes and reads until the server closes (each read
// bounded, 10 s unless told, so a server that never answers fails the test).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace web_test {

inline std::string exchange(int port, const std::string& request, int boundSeconds = 10)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval bound{boundSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char chunk[4096];
        ssize_t count;
        while ((count = recv(fd, chunk, sizeof chunk, 0)) > 0) {
            answer.append(chunk, static_cast<size_t>(count));
        }
    }
    close(fd);
    return answer;
}

// The status line of an answer.
inline std::string statusLine(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

}  // namespace web_test
