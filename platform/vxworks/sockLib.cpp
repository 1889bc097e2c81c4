#include "vxworks/sockLib.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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
