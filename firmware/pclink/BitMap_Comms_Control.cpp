// The playback and record link's socket.
#include "pclink/BitMap_Comms_Control.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "runtime/portstead/MutexHold.h"
#include "storage/TrackingLog.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

constexpr const char* kOptionsLabel = "bitMap_Comms_Control::set_Socket_TCPIP_Options()";
constexpr const char* kReconnectLabel = "bitMap_Comms_Control::Bitmap_reconnect_socket()";
constexpr int kBindFailed = 3;
constexpr int kListenFailed = 4;
constexpr int kAcceptFailed = 5;
constexpr int kSocketFailed = 2;

void closeSocket(int fd)
{
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
}

}  // namespace

BitMap_Comms_Control::BitMap_Comms_Control(BitMap_Xfer*, int) : m_sendLock(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE))
{
}

BitMap_Comms_Control::~BitMap_Comms_Control()
{
    closeSocket(m_connected.exchange(-1));
    closeSocket(m_listening);
    semDelete(m_sendLock);
}

int BitMap_Comms_Control::set_Socket_TCPIP_Options(uint32_t address, int port)
{
    closeSocket(m_listening);
    m_listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listening < 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kOptionsLabel, "Socket Creation Failed");
        return kSocketFailed;
    }
    const int on = 1;
    setsockopt(m_listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    if (bind(m_listening, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kOptionsLabel, "Socket Creation Failed");
        closeSocket(m_listening);
        m_listening = -1;
        return kSocketFailed;
    }
    return 0;
}

int BitMap_Comms_Control::boundPort() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (m_listening < 0 || getsockname(m_listening, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        return 0;
    }
    return ntohs(local.sin_port);
}

int BitMap_Comms_Control::connect_This_Socket()
{
    if (m_listening < 0) {
        return kBindFailed;
    }
    if (listen(m_listening, 1) != 0) {
        return kListenFailed;
    }
    int client = -1;
    do {
        client = accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (client < 0) {
        return kAcceptFailed;
    }
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        MutexHold hold(m_sendLock);
        closeSocket(m_connected.exchange(client));
        ++m_connections;
    }
    m_portReady = true;
    return 0;
}

void BitMap_Comms_Control::closeConnection()
{
    MutexHold hold(m_sendLock);
    closeSocket(m_connected.exchange(-1));
}

int BitMap_Comms_Control::BitMap_reconnect_socket(uint32_t address, int port)
{
    closeConnection();
    for (;;) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel, "Listen Successfull, Waiting On Client Connection");
        if (connect_This_Socket() == 0) {
            __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel,
                         "Re-Connect Successfull Resuming Send & Receive Tasks");
            return 0;
        }
        // The listening socket is rebuilt; a port that cannot be bound again
        // is retried after a pause instead of at once.
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel, "Re-Connect Accept Failed, Tearing Down & Rebuilding");
        while (set_Socket_TCPIP_Options(address, port) != 0) {
            taskDelay(1800);
        }
    }
}

bool BitMap_Comms_Control::sendAll(const uint8_t* bytes, uint32_t count)
{
    MutexHold hold(m_sendLock);
    const int fd = m_connected.load();
    uint32_t sent = 0;
    while (fd >= 0 && sent < count) {
        const ssize_t n = send(fd, bytes + sent, count - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += static_cast<uint32_t>(n);
    }
    return fd >= 0;
}

int BitMap_Comms_Control::receiveSome(uint8_t* bytes, uint32_t count)
{
    const int fd = m_connected.load();
    if (fd < 0) {
        return -1;
    }
    ssize_t n = 0;
    do {
        n = recv(fd, bytes, count, 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<int>(n);
}

void BitMap_Comms_Control::shutDown()
{
    const int fd = m_connected.load();
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
    }
    const int listening = m_listening.load();
    if (listening >= 0) {
        shutdown(listening, SHUT_RDWR);
    }
}

}  // namespace lmsx
