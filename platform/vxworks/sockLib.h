#pragma once
// Binding the sensor's server ports on Linux. The firmware's servers listen
// on the ports their protocols fix (502, 44818, 80, 23, 21, ...); a process
// that may not bind ports below 1024 uses port + 8000 for those instead.
#include <netinet/in.h>

#include <chrono>
#include <cstdint>

constexpr uint16_t kUnprivilegedPortOffset = 8000;

// The listen queue of the platform's servers (FTP, telnet): more connections
// than a flood brings in between two accepts, so that a client is never left
// waiting for its connection request to be sent again.
constexpr int kSockServiceBacklog = 128;

// Binds an AF_INET socket to address:port (both in host order). A port below
// 1024 that the process may not bind (EACCES) is bound as port + 8000, and
// the console says so. Returns the port bound (the one the system chose for
// port 0), or -1 with errno from bind.
int sockBindService(int socket, uint32_t address, uint16_t port);

// An AF_INET socket address of address:port (both in host order).
sockaddr_in sockInetAddress(uint32_t address, uint16_t port);

// Waits until fd has any of events (poll(2) bits), has ended or failed: true;
// false when the deadline on the steady clock came first. What is already
// waiting counts even when the deadline has passed by the time of the call.
bool sockReadyBefore(int fd, short events, std::chrono::steady_clock::time_point deadline);
// A poll(2) time-out that ends at the deadline on the steady clock, in
// milliseconds: 0 once it has passed, at most a minute (a longer wait polls again).
int sockPollMillisecondsUntil(std::chrono::steady_clock::time_point deadline);
