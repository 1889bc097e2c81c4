#pragma once
// One UDP socket per local IPv4 address, sending a datagram to the broadcast
// address through all of them and receiving from all of them.
//
// On Linux a socket bound to a unicast address does not hear broadcasts, and
// loopback has no ordinary broadcast: a loopback adapter (127/8) therefore
// gets a second socket bound to the loopback broadcast address 127.255.255.255,
// where the simulated sensors answer, and its datagrams go to that address
// instead of 255.255.255.255.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ThreadMutex.h"

namespace flashlane {

// Receives the texts the original showed as message boxes.
using DiscoveryNotice = std::function<void(const std::string&)>;

struct ReceivedDatagram {
    std::vector<uint8_t> bytes;
    uint32_t sender = 0;  // host order
};

class BroadcastSocket {
public:
    static constexpr uint32_t kLoopbackBroadcast = 0x7FFFFFFF;  // 127.255.255.255
    static constexpr int kReceiveBuffer = 25000;

    // One set of sockets per IPv4 address of every adapter (getifaddrs); the
    // wildcard address when the system has none.
    BroadcastSocket(int port, size_t datagramSize, DiscoveryNotice notice);
    // The given addresses (host order) only: tests keep their traffic on
    // their own loopback address and port.
    BroadcastSocket(int port, size_t datagramSize, const std::vector<uint32_t>& addresses, DiscoveryNotice notice);
    ~BroadcastSocket();
    BroadcastSocket(const BroadcastSocket&) = delete;
    BroadcastSocket& operator=(const BroadcastSocket&) = delete;

    void AddNic(uint32_t address);
    // Sends through every adapter; failures are noticed and the next goes on.
    void SendTo(const uint8_t* bytes, size_t length);
    // One non-blocking receive on every socket; appends what arrived. A
    // datagram longer than the datagram size is lost. True when anything
    // arrived.
    bool Receive(std::vector<ReceivedDatagram>& received);
    size_t AdapterCount() const;

private:
    struct Nic {
        int sendSocket = -1;       // bound to the adapter's address
        int broadcastSocket = -1;  // loopback adapters only
        uint32_t destination = 0;
    };
    int OpenSocket(uint32_t address);
    void Notice(const std::string& text) const;

    int m_port;
    size_t m_datagramSize;
    DiscoveryNotice m_notice;
    mutable ThreadMutex m_member_mutex{"BroadcastSocket::m_member_mutex"};
    std::vector<Nic> m_nics;
};

}  // namespace flashlane
