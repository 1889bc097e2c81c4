#pragma once
// The socket tables the fieldbus loop shares with the kits' socket hooks, and
// the opening of the servers' sockets. Fieldbus task only.
//
//   EipSockets    0 TCP listener 44818, 1 UDP 44818 (unconnected messages),
//                 2 UDP 2222 (I/O data), 3 to 19 accepted TCP connections
//   MbtcpSockets  0 TCP listener 502, 1 to 9 accepted TCP connections
//
// A free entry holds socket -1.
#include <netinet/in.h>

#include <cstdint>
#include <span>

namespace lmsx {

struct FieldbusSocket {
    sockaddr_in address;  // peer of a connection, or where the socket is bound
    int socket;
    uint8_t sent;  // 1 after a successful TCP send
};
using EipSocket_t = FieldbusSocket;
using MbtcpSocket_t = FieldbusSocket;

constexpr int kEipSocketCount = 20;
constexpr int kEipFirstConnection = 3;
constexpr int kMbtcpSocketCount = 10;
constexpr int kMbtcpFirstConnection = 1;

extern EipSocket_t EipSockets[kEipSocketCount];
extern MbtcpSocket_t MbtcpSockets[kMbtcpSocketCount];

// Where the servers listen: the board's address and the protocols' ports
// unless a test moved them (port 0: one the system chooses).
struct FieldbusPorts {
    uint16_t modbus = 502;
    uint16_t eip = 44818;
    uint16_t io = 2222;
    uint16_t ioPeer = 2222;  // where produced I/O data goes
};
// Before the kits are initialised. For tests, which must not take fixed ports.
void fieldbusListenOn(uint32_t address, const FieldbusPorts& ports);
uint32_t fieldbusAddress();
const FieldbusPorts& fieldbusPorts();
// The port a socket is bound to (host order), 0 when it is not bound.
uint16_t fieldbusBoundPort(int socket);

// Opens a socket of `type` (SOCK_STREAM: listening with a backlog of 1)
// bound to the fieldbus address and `port` (502 and such below 1024 move up
// by 8000 when the process may not bind them). -1 with errno on failure;
// `stage` tells which call failed (0 socket, 1 bind, 2 listen).
int openFieldbusSocket(int type, uint16_t port, int& stage);

// Table operations over one table.
int findSocketIx(std::span<FieldbusSocket> table, int socket);
void freeSocketIx(std::span<FieldbusSocket> table, int index);
void freeAllSockets(std::span<FieldbusSocket> table);
// First free entry from `first` on, or -1.
int findUnusedSocketIx(std::span<FieldbusSocket> table, int first);
// Closes a socket of the table and frees its entry either way. The kit is
// told (`told`) when the close succeeded; otherwise `failed` is printed with
// the error number.
void closeTableSocket(std::span<FieldbusSocket> table, int socket, const char* failed, void (*told)(int));
// Whether any entry from `first` on holds a socket.
bool anySocketOpen(std::span<const FieldbusSocket> table, int first);

}  // namespace lmsx
