/*
 * Sends discovery datagrams out through every adapter whose sockets could be opened and collects
 * what arrives on them. The constructor opens the sockets, one per address and a second one for
 * loopback; SendTo and Receive then walk the same m_nics list under m_member_mutex. Addresses are
 * in host byte order throughout and are converted only at the socket calls. Failures are reported
 * through the notice and leave the other adapters working.
 */
#include "engine/BroadcastSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace flashlane {

namespace {

constexpr char kSocketProblem[] = "Problem with socket connection.";

bool IsLoopback(uint32_t address)
{
    return (address >> 24) == 127;
}

std::vector<uint32_t> AdapterAddresses()
{
    std::vector<uint32_t> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // A failed query gives an empty list and so no sockets at all, unlike a query that finds
        // no IPv4 address, which falls back to INADDR_ANY below.
        return addresses;
    }
    for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before the
        // family is read.
        if (item->ifa_addr != nullptr && item->ifa_addr->sa_family == AF_INET) {
            addresses.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr.s_addr));
        }
    }
    freeifaddrs(list);
    if (addresses.empty()) {
        addresses.push_back(INADDR_ANY);
    }
    return addresses;
}

sockaddr_in SocketAddress(uint32_t address, int port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    where.sin_addr.s_addr = htonl(address);
    return where;
}

}  // namespace

BroadcastSocket::BroadcastSocket(int port, size_t datagramSize, DiscoveryNotice notice)
    : BroadcastSocket(port, datagramSize, AdapterAddresses(), std::move(notice))
{
}

BroadcastSocket::BroadcastSocket(int port, size_t datagramSize, const std::vector<uint32_t>& addresses,
                                 DiscoveryNotice notice)
    : m_port(port), m_datagramSize(datagramSize), m_notice(std::move(notice))
{
    for (uint32_t address : addresses) {
        AddNic(address);
    }
}

BroadcastSocket::~BroadcastSocket()
{
    std::lock_guard<ThreadMutex> lock(m_member_mutex);
    for (const Nic& nic : m_nics) {
        close(nic.sendSocket);
        if (nic.broadcastSocket >= 0) {
            close(nic.broadcastSocket);
        }
    }
}

void BroadcastSocket::Notice(const std::string& text) const
{
    if (m_notice) {
        m_notice(text);
    }
}

// A socket with reuse, broadcast permission, the receive buffer and
// non-blocking mode, bound to address and the port; -1 after a notice when a
// step fails (a closed socket never stays in the set).
int BroadcastSocket::OpenSocket(uint32_t address)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Notice(kSocketProblem);
        return -1;
    }
    // Address reuse has to be set before bind to have an effect on it.
    const int on = 1;
    // The sensors on this machine share the port; a failure here is only noticed.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        Notice(kSocketProblem);
    }
    const sockaddr_in local = SocketAddress(address, m_port);
    const int buffer = kReceiveBuffer;
    // The steps stop at the first failure. Non-blocking mode is essential: Receive calls recvfrom
    // with the mutex held, and a blocking socket would hold up SendTo until a datagram came.
    const bool ready = bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
                       setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0 &&
                       setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer) == 0 &&
                       fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0;
    if (!ready) {
        Notice(kSocketProblem);
        close(fd);
        return -1;
    }
    return fd;
}

void BroadcastSocket::AddNic(uint32_t address)
{
    Nic nic;
    nic.sendSocket = OpenSocket(address);
    if (nic.sendSocket < 0) {
        return;
    }
    nic.destination = INADDR_BROADCAST;
    if (IsLoopback(address)) {
        nic.destination = kLoopbackBroadcast;
        // On Linux a socket bound to one address does not get datagrams sent to another, so
        // receiving loopback broadcasts takes a second socket bound to the broadcast address.
        nic.broadcastSocket = OpenSocket(kLoopbackBroadcast);
        if (nic.broadcastSocket < 0) {
            // Both sockets or neither: an entry in m_nics has a valid send socket, which the
            // destructor closes without a test.
            close(nic.sendSocket);
            return;
        }
    }
    // Locked only for the insertion, so notices from OpenSocket are given without the mutex.
    std::lock_guard<ThreadMutex> lock(m_member_mutex);
    m_nics.push_back(nic);
}

void BroadcastSocket::SendTo(const uint8_t* bytes, size_t length)
{
    std::lock_guard<ThreadMutex> lock(m_member_mutex);
    // An error on one adapter is noticed and the loop goes on to the next. The notice runs with
    // the mutex held, so a slow handler delays Receive and AdapterCount too.
    for (const Nic& nic : m_nics) {
        const sockaddr_in to = SocketAddress(nic.destination, m_port);
        const ssize_t sent = sendto(nic.sendSocket, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        char text[160];
        if (sent < 0) {
            std::snprintf(text, sizeof text, "BroadcastSocket::SendTo() - Error,  failed to sendto, err=%d", errno);
            Notice(text);
        } else if (static_cast<size_t>(sent) != length) {
            std::snprintf(text, sizeof text,
                          "BroadcastSocket::SendTo() - Warning, didn't sendto all data (%d out of %d bytes)",
                          static_cast<int>(sent), static_cast<int>(length));
            Notice(text);
        }
    }
}

bool BroadcastSocket::Receive(std::vector<ReceivedDatagram>& received)
{
    std::lock_guard<ThreadMutex> lock(m_member_mutex);
    bool any = false;
    for (const Nic& nic : m_nics) {
        // Takes at most one datagram from each socket per call. The broadcast socket is -1 on
        // adapters other than loopback and is skipped.
        for (int fd : {nic.sendSocket, nic.broadcastSocket}) {
            if (fd < 0) {
                continue;
            }
            ReceivedDatagram datagram;
            datagram.bytes.resize(m_datagramSize);
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // MSG_TRUNC gives the datagram's real length: one longer than the slot is lost.
            const ssize_t count = recvfrom(fd, datagram.bytes.data(), datagram.bytes.size(), MSG_TRUNC,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            // With slots of 100 bytes, a 150-byte datagram gives count 150 and is dropped, though
            // it has left the queue. An empty queue gives -1 and an empty datagram 0; neither is
            // stored.
            if (count > 0 && static_cast<size_t>(count) <= m_datagramSize) {
                datagram.bytes.resize(static_cast<size_t>(count));
                datagram.sender = ntohl(from.sin_addr.s_addr);
                received.push_back(std::move(datagram));
                any = true;
            }
        }
    }
    // True when this pass stored at least one datagram; entries already in the caller's vector are
    // kept and do not count.
    return any;
}

size_t BroadcastSocket::AdapterCount() const
{
    std::lock_guard<ThreadMutex> lock(m_member_mutex);
    return m_nics.size();
}

}  // namespace flashlane
