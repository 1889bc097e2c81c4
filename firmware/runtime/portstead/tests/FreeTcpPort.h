#pragma once
// Free TCP port numbers for servers that the tests and the benchmarks start
// on this host.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace lmsx::test {

// A TCP port number no socket of this host holds now, from a range that
// depends on the process id, so that test processes running at the same time
// pick different numbers. Below the kernel's ephemeral range, which reaches
// past the highest port a comm port accepts (49152), and where no outgoing
// connection takes it meanwhile.
inline int freeTcpPort() {
    static int next = 0;
    if (next == 0) {
        next = 10000 + static_cast<int>(getpid() % 1000) * 19;
    }
    for (;; ++next) {
        if (next > 32000) {
            next = 10000;
        }
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(next));
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) {
            return next++;
        }
    }
}

}  // namespace lmsx::test
