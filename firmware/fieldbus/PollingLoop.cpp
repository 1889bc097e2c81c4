// The fieldbus task's loop over both kits' sockets.
#include "fieldbus/PollingLoop.h"

#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fieldbuskit/EipKit.h"
#include "fieldbus/EthernetIP.h"
#include "fieldbus/FieldbusSockets.h"
#include "fieldbuskit/MbtcpKit.h"
#include "runtime/portstead/SystemTimer.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

namespace lmsx {

EthernetIP* pEthernetIP = nullptr;

namespace {

constexpr int kEipReceiveSize = 1500;
constexpr int kMbtcpReceiveSize = 300;
constexpr int kMinPollDelay = 5;
constexpr int kMaxIoPollDelay = 500;

SystemTimer* pSystemTimer = nullptr;
TickMeter* g_meter = nullptr;
// Set when an accept or receive failed in this cycle: the cycle then waits
// the default delay even with nothing open, so that a lasting failure
// (too many open files) cannot spin the task.
bool g_backOff = false;

void addToSet(int socket, fd_set& set)
{
    // A negative number marks an entry without a socket; FD_SET on it would write outside the set.
    if (socket >= 0) {
        FD_SET(socket, &set);
    }
}

bool readable(int socket, const fd_set& set) { return socket >= 0 && FD_ISSET(socket, &set); }

// Accepts a pending connection into the first free entry of the table, or
// reports that none is free and leaves it pending. The new socket, or -1.
int acceptInto(std::span<FieldbusSocket> table, int first, const char* full, const char* failed)
{
    const int index = findUnusedSocketIx(table, first);
    if (index < 0) {
        conPrintf("%s", full);
        return -1;
    }
    // accept takes the length as the room for the address and overwrites it, so it is set afresh
    // for each call.
    socklen_t length = sizeof table[index].address;
    const int fd = accept(table[0].socket, reinterpret_cast<sockaddr*>(&table[index].address), &length);
    if (fd < 0) {
        // The listener stays open: the next connection is tried again.
        conPrintf("%s - %s \n", failed, std::strerror(errno));
        std::memset(&table[index].address, 0, sizeof table[index].address);
        g_backOff = true;
        return -1;
    }
    table[index].socket = fd;
    table[index].sent = 0;
    return fd;
}

// Receives one datagram, keeping its sender in the entry. A failure is
// reported and the fieldbus goes on (it used to stop for the rest of the run).
ssize_t receiveDatagram(FieldbusSocket& entry, uint8_t* buffer, size_t size, const char* failed)
{
    // Each datagram overwrites the entry's address with its sender, so a caller must read it
    // before the next receive on that socket.
    socklen_t length = sizeof entry.address;
    const ssize_t got =
        recvfrom(entry.socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&entry.address), &length);
    if (got < 0) {
        conPrintf("%s - %s \n", failed, std::strerror(errno));
        g_backOff = true;
    }
    return got;
}

// Receives from one connection: the count, with the peer's end or a failure
// closed through `close` (a reset by the peer is not reported).
template <class Close>
ssize_t receiveFrom(int socket, uint8_t* buffer, size_t size, const char* format, Close close)
{
    const ssize_t got = recv(socket, buffer, size, 0);
    if (got < 0 && errno != ECONNRESET) {
        // errno is copied first, because a later library call may change it before the text is
        // made.
        const int error = errno;
        conPrintf(format, static_cast<int>(got), error, std::strerror(error));
    }
    // 0 means that the peer ended the connection, a negative count that the receive failed. Both
    // release the socket through the kit's close hook, so the caller may pass on data only when
    // the count is above 0.
    if (got <= 0) {
        close(socket);
    }
    return got;
}

}  // namespace

uint32_t TickMeter::passed(uint32_t stamp)
{
    if (!m_started) {
        m_started = true;
        m_last = stamp;
        return 0;
    }
    // The unsigned difference stays right when the stamp wraps past 32 bits. With 100 counts per
    // ms, m_last 1000 and stamp 1250, the answer is 2 and m_last becomes 1200; the 50 counts left
    // over go towards the next call.
    const uint32_t ms = (stamp - m_last) / m_countsPerMs;
    m_last += ms * m_countsPerMs;
    return ms;
}

void fieldbusInit()
{
    pEthernetIP = EthernetIP::Instance();
    eips_rtasys_init();
    mbtcp_rtasys_init();
    if (SystemTimer::mInstance_ == nullptr) {
        SystemTimer::mInstance_ = new SystemTimer();
    }
    pSystemTimer = SystemTimer::mInstance_;
    if (pSystemTimer == nullptr) {
        conPrintf("EIP - ERROR:  Null SystemTimer \n");
    }
    // A repeated set-up starts with a fresh meter, whose first answer is 0 again. Deleting the
    // initial null does nothing.
    delete g_meter;
    g_meter = new TickMeter(SystemTimer::COUNTS_PER_MILLISECOND);
}

void eipsapp()
{
    fieldbusInit();
    for (;;) {
        PollingLoop();
    }
}

uint32_t local_get_ticks_passed()
{
    // Before fieldbusInit there is no time base, and 0 lets no time pass for the caller.
    if (pSystemTimer == nullptr || g_meter == nullptr) {
        return 0;
    }
    return g_meter->passed(pSystemTimer->getTimeStamp());
}

void fieldbusStopped()
{
    for (;;) {
        taskDelay(sysClkRateGet());
    }
}

int pollDelayForInterval(int rpiMs)
{
    // Half the interval gives about two cycles per packet interval. 20 gives 10 and 11 gives 5; 9
    // gives 4 and 1002 gives 501, both out of range, so the default is used.
    const int half = rpiMs / 2;
    return half >= kMinPollDelay && half <= kMaxIoPollDelay ? half : EthernetIP::kDefaultPollDelay;
}

int ConnectionsOpen(int* delay)
{
    *delay = EthernetIP::kDefaultPollDelay;
    int rpi = 0;
    if (eips_cnxn_open(&rpi) != 0) {
        *delay = pollDelayForInterval(rpi);
        return 1;
    }
    return anySocketOpen(EipSockets, kEipFirstConnection) || anySocketOpen(MbtcpSockets, kMbtcpFirstConnection)
               ? 1
               : 0;
}

int GetMaxFd()
{
    // Starting from 0 passes over the negative numbers of unused entries and makes the answer 1
    // for empty tables.
    int highest = 0;
    for (const FieldbusSocket& entry : EipSockets) {
        highest = entry.socket > highest ? entry.socket : highest;
    }
    for (const FieldbusSocket& entry : MbtcpSockets) {
        highest = entry.socket > highest ? entry.socket : highest;
    }
    return highest + 1;
}

void PollingLoop()
{
    int delay = EthernetIP::kDefaultPollDelay;
    const bool open = ConnectionsOpen(&delay) != 0;
    g_backOff = false;

    fd_set ready;
    FD_ZERO(&ready);
    for (const FieldbusSocket& entry : EipSockets) {
        addToSet(entry.socket, ready);
    }
    for (const FieldbusSocket& entry : MbtcpSockets) {
        addToSet(entry.socket, ready);
    }
    timeval poll{0, 0};
    // With a connection open the zero timeout makes select return at once, because the pace then
    // comes from the delay at the end of the cycle. The null timeout blocks until a watched socket
    // is readable, and the listeners are among them.
    const int count = select(GetMaxFd(), &ready, nullptr, nullptr, open ? &poll : nullptr);
    // After a failed select the contents of the set are undefined, so no socket may be tested
    // against it.
    if (count < 0) {
        conPrintf("EIP - ERROR: Error on select call - %s \n", std::strerror(errno));
        return;
    }
    if (pEthernetIP != nullptr) {
        pEthernetIP->AssemblyProcess();
    }
    // After a blocking wait the time slept is not the kit's to count.
    const uint32_t elapsed = local_get_ticks_passed();
    // The meter is read even when its answer is dropped: that moves its base forward, so the time
    // slept does not turn up in the next cycle's count.
    if (count == 0 || open) {
        eips_timer_process(elapsed);
    }

    if (count > 0) {
        // Both tables keep the TCP listener in entry 0; the EtherNet/IP table also has its two UDP
        // sockets in entries 1 and 2.
        if (readable(EipSockets[0].socket, ready)) {
            EipNewTcpConnect();
        }
        if (readable(EipSockets[1].socket, ready)) {
            EipUcmmPacketReceived();
        }
        if (readable(EipSockets[2].socket, ready)) {
            EipIoPacketReceived();
        }
        for (int index = kEipFirstConnection; index < kEipSocketCount; ++index) {
            if (readable(EipSockets[index].socket, ready)) {
                EipTcpPacketReceived(index);
            }
        }
        if (readable(MbtcpSockets[0].socket, ready)) {
            MbtcpNewTcpConnect();
        }
        for (int index = kMbtcpFirstConnection; index < kMbtcpSocketCount; ++index) {
            if (readable(MbtcpSockets[index].socket, ready)) {
                MbtcpPacketReceived(index);
            }
        }
    }

    // This is asked again because the packets just served may have opened or closed a connection,
    // which also changes the delay.
    if (ConnectionsOpen(&delay) != 0 && pEthernetIP != nullptr) {
        pEthernetIP->EipDelay(delay);
    } else if (g_backOff) {
        // With nothing open, the next select would return at once on a socket that is still
        // readable, so one tick is given up after a failure.
        taskDelay(1);
    }
}

void EipNewTcpConnect()
{
    const int fd = acceptInto(EipSockets, kEipFirstConnection, "EIP - Error: Out of sockets \n",
                              "EIP - TCP accept() failed");
    if (fd >= 0) {
        // The kit is told the socket number, not the table index.
        eips_rtasys_onTCPAccept(fd);
    }
}

void EipUcmmPacketReceived()
{
    uint8_t buffer[kEipReceiveSize];
    FieldbusSocket& entry = EipSockets[1];
    const ssize_t got = receiveDatagram(entry, buffer, sizeof buffer, "EIP - UDP receive fail");
    if (got > 0) {
        // The kit gets address and port in host byte order. An empty datagram is not passed on,
        // and the count fits 16 bits because the buffer holds 1500 bytes.
        eips_rtasys_onUDPData(ntohl(entry.address.sin_addr.s_addr), ntohs(entry.address.sin_port), buffer,
                              static_cast<unsigned short>(got));
    }
}

void EipIoPacketReceived()
{
    uint8_t buffer[kEipReceiveSize];
    FieldbusSocket& entry = EipSockets[2];
    const ssize_t got = receiveDatagram(entry, buffer, sizeof buffer, "EIP - UDP receive fail on IO sockets");
    if (got > 0) {
        eips_rtasys_onIOData(ntohl(entry.address.sin_addr.s_addr), buffer, static_cast<unsigned short>(got));
    }
}

void EipTcpPacketReceived(int index)
{
    uint8_t buffer[kEipReceiveSize];
    const int socket = EipSockets[index].socket;
    const ssize_t got = receiveFrom(socket, buffer, sizeof buffer, "EIP - ERROR on TCP recv - (%d/%d) %s \n",
                                    eips_usersock_tcpClose);
    if (got > 0) {
        eips_rtasys_onTCPData(socket, buffer, static_cast<unsigned short>(got));
    }
}

void MbtcpNewTcpConnect()
{
    const int fd = acceptInto(MbtcpSockets, kMbtcpFirstConnection, "MBTCP - Error: Out of sockets \n",
                              "MBTCP - TCP accept() failed");
    if (fd >= 0) {
        mbtcp_rtasys_onTCPAccept(fd);
    }
}

void MbtcpPacketReceived(int index)
{
    // TCP keeps no message bounds: bytes beyond this buffer stay queued in the socket and make it
    // readable again in the next cycle.
    uint8_t buffer[kMbtcpReceiveSize];
    const int socket = MbtcpSockets[index].socket;
    const ssize_t got = receiveFrom(socket, buffer, sizeof buffer, "MBTCP - ERROR on TCP recv - (%d/%d) %s \n",
                                    mbtcp_usersock_tcpClose);
    if (got > 0) {
        mbtcp_rtasys_onTCPData(socket, buffer, static_cast<unsigned short>(got));
    }
}

}  // namespace lmsx
