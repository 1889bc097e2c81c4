#include "vxworks/sockLib.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "vxworks/console.h"

namespace {

constexpr uint16_t kFirstUnprivilegedPort = 1024;

int bindTo(int socket, uint32_t address, uint16_t port)
{
    sockaddr_in local = sockInetAddress(address, port);
    if (bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return -1;
    }
    socklen_t length = sizeof local;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return -1;
    }
    return ntohs(local.sin_port);
}

}  // namespace

sockaddr_in sockInetAddress(uint32_t address, uint16_t port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address);
    return result;
}

int sockBindService(int socket, uint32_t address, uint16_t port)
{
    const int bound = bindTo(socket, address, port);
    if (bound >= 0 || errno != EACCES || port == 0 || port >= kFirstUnprivilegedPort) {
        return bound;
    }
    const uint16_t instead = static_cast<uint16_t>(port + kUnprivilegedPortOffset);
    conPrintf("sockBindService: port %u needs privileges; using port %u\n", unsigned(port), unsigned(instead));
    return bindTo(socket, address, instead);
}

int sockPollMillisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<int64_t>(left.count(), 0, 60 * 1000));
}

bool sockReadyBefore(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // A passed deadline still looks once: a task that was kept from
        // running must not time out a peer whose input arrived in time.
        const int waitMs = sockPollMillisecondsUntil(deadline);
        pollfd wait{fd, events, 0};
        int ready = ::poll(&wait, 1, waitMs);
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            return true;
        }
        if (waitMs == 0) {
            return false;
        }
    }
}
