// The playback and record link's socket.
#include "pclink/BitMap_Comms_Control.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pclink/BitMap_Xfer.h"
#include "runtime/portstead/MutexHold.h"
#include "storage/TrackingLog.h"
#include "vxworks/taskLib.h"

namespace lmsx {

namespace {

constexpr const char* kOptionsLabel = "bitMap_Comms_Control::set_Socket_TCPIP_Options()";
constexpr const char* kReconnectLabel = "bitMap_Comms_Control::Bitmap_reconnect_socket()";
constexpr const char* kRebuildLabel = "bitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild()";
constexpr int kBindFailed = 3;
constexpr int kListenFailed = 4;
constexpr int kAcceptFailed = 5;
constexpr int kSocketFailed = 2;
constexpr int kTearDownTicks = 300;
constexpr int kRebuildRetryTicks = 1800;

// Shutting down before closing wakes a task blocked on the socket, which a close alone need not
// do. A negative descriptor means no socket and is ignored.
void closeSocket(int fd)
{
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
}

}  // namespace

BitMap_Comms_Control::BitMap_Comms_Control(BitMap_Xfer* owner, int)
    : m_owner(owner),
      m_sendLock(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE)),
      m_rebuildLock(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE)),
      m_readLock(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE))
{
}

// The tasks that use the link must have ended before this runs, because the locks are deleted
// along with the sockets.
BitMap_Comms_Control::~BitMap_Comms_Control()
{
    closeSocket(m_connected.exchange(-1));
    closeSocket(m_closeAfterRead);
    closeSocket(m_listening);
    semDelete(m_sendLock);
    semDelete(m_rebuildLock);
    semDelete(m_readLock);
}

int BitMap_Comms_Control::set_Socket_TCPIP_Options(uint32_t address, int port)
{
    // Any earlier listening socket goes first, so the call can be repeated after a failure.
    closeSocket(m_listening);
    m_listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listening < 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kOptionsLabel, "Socket Creation Failed");
        reportPort();
        return kSocketFailed;
    }
    const int on = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT, which a
    // rebuild would otherwise run into.
    setsockopt(m_listening, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(address);
    if (bind(m_listening, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kOptionsLabel, "Socket Creation Failed");
        closeSocket(m_listening);
        // Back to -1, so that connect_This_Socket reports a missing bind instead of using a closed
        // descriptor.
        m_listening = -1;
        reportPort();
        return kSocketFailed;
    }
    reportPort();
    return 0;
}

void BitMap_Comms_Control::reportPort()
{
    if (m_owner != nullptr) {
        m_owner->m_boundPort = boundPort();
    }
}

// Asks the socket itself, so with port 0 requested the answer is the port the system picked.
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
    return acceptClient();
}

int BitMap_Comms_Control::acceptClient()
{
    int client = -1;
    do {
        client = accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (client < 0) {
        return kAcceptFailed;
    }
    const int on = 1;
    // Sends short messages at once; many on this link are a bare header that would otherwise wait
    // to be combined with later data.
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        // The swap waits for a message being sent to finish, so no send is left using the
        // descriptor that is retired.
        MutexHold hold(m_sendLock);
        const int previous = m_connected.exchange(client);
        // Counted before the previous connection is retired: its reader, woken
        // by the shutdown, tells a replaced connection from a lost one.
        ++m_connections;
        retire(previous);
    }
    // Set at the first PC and not cleared when a connection is lost.
    m_portReady = true;
    return 0;
}

void BitMap_Comms_Control::closeConnection()
{
    MutexHold hold(m_sendLock);
    retire(m_connected.exchange(-1));
}

// Both callers hold m_sendLock, and m_readLock is taken inside it; keep that order. The shutdown
// comes before m_readLock, which receiveSome does not hold while blocked.
void BitMap_Comms_Control::retire(int connection)
{
    if (connection < 0) {
        return;
    }
    shutdown(connection, SHUT_RDWR);
    MutexHold hold(m_readLock);
    // The receive still has this number in use. Closing it here could let a new socket get the
    // same number while recv is running on it.
    if (m_reading == connection) {
        m_closeAfterRead = connection;
    } else {
        close(connection);
    }
}

int BitMap_Comms_Control::BitMap_reconnect_socket(uint32_t address, int port)
{
    // Held until a PC is connected. The rebuild below takes it again, which a VxWorks mutex allows
    // the task that already owns it.
    MutexHold rebuilding(m_rebuildLock);
    closeConnection();
    // Listening again on the existing socket also tests whether it is still usable before the wait
    // for a PC.
    if (m_listening < 0 || listen(m_listening, 1) != 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel, "Re-Connect Listen Failed, Tearing Down & Rebuilding");
        BitMap_Socket_tearDown_ReBuild(address, port);
    } else {
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel, "Listen Successfull, Waiting On Client Connection");
        if (acceptClient() != 0) {
            __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel,
                         "Re-Connect Accept Failed, Tearing Down & Rebuilding");
            BitMap_Socket_tearDown_ReBuild(address, port);
        }
    }
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel, "Re-Connect Successfull Resuming Send & Receive Tasks");
    // Cleared before the receive task goes on, so that a failure of the new
    // connection is reported again.
    m_receiveError = false;
    if (m_owner != nullptr && m_owner->resumeReceiveTask()) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kReconnectLabel, "Receive Task Resumed");
    } else {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kReconnectLabel, "Failure Resuming Receive Task");
    }
    return 0;
}

int BitMap_Comms_Control::BitMap_Socket_tearDown_ReBuild(uint32_t address, int port)
{
    MutexHold rebuilding(m_rebuildLock);
    // Emptied before the close, so shutDown in another task finds -1 and not a number that is
    // being closed.
    closeSocket(m_listening.exchange(-1));
    reportPort();
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kRebuildLabel, "Starting Socket Tear Down & Rebuild");
    taskDelay(kTearDownTicks);
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kRebuildLabel, "Socket Tear Down Complete...Rebuilding Now");
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, kRebuildLabel, "Re-Attempting Set Socket Options");
    while (set_Socket_TCPIP_Options(address, port) != 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRebuildLabel, "Set Socket Options Failed");
        taskDelay(kRebuildRetryTicks);
    }
    // A PC still connected during the rebuild keeps its connection until acceptClient replaces it
    // with the new one.
    while (connect_This_Socket() != 0) {
        __TrackEntry(TRACK_PLAYBACK, TRACK_FAILURE, kRebuildLabel, "Socket Connect Failure");
        taskDelay(kRebuildRetryTicks);
    }
    return 0;
}

int BitMap_Comms_Control::sendAll(const uint8_t* bytes, uint32_t count)
{
    // Held for the whole message, so two tasks cannot interleave their bytes and the descriptor
    // cannot be retired in the middle.
    MutexHold hold(m_sendLock);
    const int fd = m_connected.load();
    if (fd < 0) {
        return -1;
    }
    uint32_t sent = 0;
    while (sent < count) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error return instead of a SIGPIPE.
        const ssize_t n = send(fd, bytes + sent, count - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // If 60 of 100 bytes went out before the failure the result is 60, so callers must
            // compare it with the count and not just test for -1.
            return sent == 0 ? -1 : static_cast<int>(sent);
        }
        sent += static_cast<uint32_t>(n);
    }
    return static_cast<int>(sent);
}

// Meant for one receiving task: m_reading has room for a single descriptor.
int BitMap_Comms_Control::receiveSome(uint8_t* bytes, uint32_t count)
{
    int fd = -1;
    {
        // Picking the connection and marking it as being read happen under one lock, so retire
        // sees either both or neither.
        MutexHold hold(m_readLock);
        fd = m_connected.load();
        m_reading = fd;
    }
    if (fd < 0) {
        return -1;
    }
    ssize_t n = 0;
    do {
        n = recv(fd, bytes, count, 0);
    } while (n < 0 && errno == EINTR);
    MutexHold hold(m_readLock);
    m_reading = -1;
    // The connection was retired during the receive, and closing it was left to this task.
    if (m_closeAfterRead == fd) {
        close(fd);
        m_closeAfterRead = -1;
    }
    return static_cast<int>(n);
}

// Takes no lock, because a blocked send holds m_sendLock and this call is what has to wake it. The
// descriptors are only shut down, not closed.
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
