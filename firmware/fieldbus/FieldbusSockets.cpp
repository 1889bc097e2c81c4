// The fieldbus socket tables and the opening of the servers' sockets.
#include "fieldbus/FieldbusSockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "board/netIdentity.h"
#include "vxworks/console.h"
#include "vxworks/sockLib.h"

namespace lmsx {

// Keeps track of the servers' sockets in two fixed tables and opens sockets on the configured
// address. Each operation takes a table as a span, so both protocols share the same code. A socket
// is opened first and stored in an entry by the caller; closeTableSocket later closes it, tells
// the kit and frees the entry. There is no lock, so all use must stay on one task.
EipSocket_t EipSockets[kEipSocketCount] = {};
MbtcpSocket_t MbtcpSockets[kMbtcpSocketCount] = {};

namespace {

// Runs before any task: the tables hold no socket until the kits open theirs.
const bool g_tablesFreed = [] {
    // Zero initialisation alone would leave socket 0 in each entry, which is a valid descriptor
    // number and not the free mark -1.
    freeAllSockets(EipSockets);
    freeAllSockets(MbtcpSockets);
    return true;
}();

std::optional<uint32_t> g_address;
FieldbusPorts g_ports;

}  // namespace

void fieldbusListenOn(uint32_t address, const FieldbusPorts& ports)
{
    g_address = address;
    g_ports = ports;
}

// The optional tells "never set" from an address of 0, which is a valid choice and is not replaced
// by the board's address.
uint32_t fieldbusAddress() { return g_address.value_or(netBindAddress()); }

const FieldbusPorts& fieldbusPorts() { return g_ports; }

uint16_t fieldbusBoundPort(int socket)
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (socket < 0 || getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

int openFieldbusSocket(int type, uint16_t port, int& stage)
{
    // Set ahead of each call, so on failure it names the call that failed; StartMbtcpListen uses
    // it as an index into its three messages.
    stage = 0;
    const int fd = socket(AF_INET, type, 0);
    if (fd < 0) {
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    stage = 1;
    if (sockBindService(fd, fieldbusAddress(), port) < 0) {
        // close may overwrite errno, and the caller prints the reason for the bind failure from
        // it.
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    stage = 2;
    if (type == SOCK_STREAM && listen(fd, 1) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int findSocketIx(std::span<FieldbusSocket> table, int socket)
{
    // Without this test a search for -1 would match the first free entry.
    if (socket < 0) {
        return -1;
    }
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].socket == socket) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void freeSocketIx(std::span<FieldbusSocket> table, int index)
{
    // Accepts the -1 of a failed search, which closeTableSocket passes on unchecked.
    if (index < 0 || static_cast<size_t>(index) >= table.size()) {
        return;
    }
    std::memset(&table[index].address, 0, sizeof table[index].address);
    table[index].socket = -1;
    table[index].sent = 0;
}

void freeAllSockets(std::span<FieldbusSocket> table)
{
    for (size_t i = 0; i < table.size(); ++i) {
        freeSocketIx(table, static_cast<int>(i));
    }
}

int findUnusedSocketIx(std::span<FieldbusSocket> table, int first)
{
    for (size_t i = static_cast<size_t>(first); i < table.size(); ++i) {
        if (table[i].socket == -1) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void closeTableSocket(std::span<FieldbusSocket> table, int socket, const char* failed, void (*told)(int))
{
    // Looked up first, and the entry is freed last: during told it still counts as used, so
    // findUnusedSocketIx cannot hand it out.
    const int index = findSocketIx(table, socket);
    if (close(socket) != 0) {
        conPrintf(failed, errno);
    } else {
        told(socket);
    }
    freeSocketIx(table, index);
}

bool anySocketOpen(std::span<const FieldbusSocket> table, int first)
{
    for (size_t i = static_cast<size_t>(first); i < table.size(); ++i) {
        if (table[i].socket != -1) {
            return true;
        }
    }
    return false;
}

}  // namespace lmsx
