// The command port server: accept loop, receive loop and replies.
#include "pclink/CcpSvr.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "acquisition/AutoExposure.h"
#include "board/netIdentity.h"
#include "acquisition/SysStat.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_Collector.h"
#include "messaging/CMF_Reply_VAR.h"
#include "pclink/CommsMgr.h"
#include "pclink/PppStart.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

// Goes from -1 to 0 once the port listens and to 1 while a client's frames are read. It drops back
// to 0 only after the listener has been made ready again, so it still reads 1 while the ended
// connection is being closed.
std::atomic<int32_t> CcpSvr::ConnectionState{-1};

namespace {

constexpr int32_t kSocketError = 309;
constexpr int32_t kBindError = 310;
constexpr int32_t kOptionError = 311;
constexpr int32_t kListenError = 312;
constexpr int32_t kAcceptError = 313;
constexpr int kSendBuffer = 2048;
constexpr int kPppBaud = 115200;
// Keep-alive as the sensor's stack sets it: 60 s idle, 7 s between probes,
// 10 probes; 20 s to establish.
constexpr int kKeepIdleSeconds = 60;
constexpr int kKeepIntervalSeconds = 7;
constexpr int kKeepCount = 10;
constexpr int kConnectTimeoutMs = 20000;

bool setOption(int fd, int level, int name, int value)
{
    return setsockopt(fd, level, name, &value, sizeof value) == 0;
}

// A negative descriptor is skipped, so callers may pass a socket that was never opened or is
// already closed and set to -1.
void shutAndClose(int fd)
{
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
}

}  // namespace

// The two notices are built once here and posted by address for every connection, unlike the
// PcRequest objects, which are allocated one per frame.
CcpSvr::CcpSvr()
    : m_clientLock(semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE)),
      m_connected(kConnected),
      m_notConnected(kNotConnected)
{
    registerTask(TASK_CCPSVR);
    SystemError::Instance();
    SysStat::Instance();
    LMSXFileIO::Instance();
}

// The task has to end first, because it uses both sockets and the lock released after it. The list
// entry is cleared only while it still points here, so another server registered under the same id
// keeps its place.
CcpSvr::~CcpSvr()
{
    deleteTask();
    shutAndClose(m_clientSocket);
    shutAndClose(m_listenSocket);
    semDelete(m_clientLock);
    if (TaskList::Instance()->GetTask(TASK_CCPSVR) == this) {
        TaskList::Instance()->SetTask(TASK_CCPSVR, nullptr);
    }
}

bool CcpSvr::Initialize(SEM_ID startup) { return spawnTask(TASK_CCPSVR, &CcpSvr::MainWrapper, startup); }

int CcpSvr::MainWrapper(intptr_t self, intptr_t startup)
{
    reinterpret_cast<CcpSvr*>(self)->TaskMain(reinterpret_cast<SEM_ID>(startup));
    return 0;
}

void CcpSvr::listenOn(uint32_t address, int port)
{
    m_address = address;
    // Any value from 0 up replaces the camera file's port, 0 included; the initial -1 means no
    // override.
    m_portOverride = port;
}

// A file port above 32767 is negative as a signed number: 40000 is held as -25536, and the cast to
// uint16_t makes it 40000 again. Without that cast it would look like a negative port number.
void CcpSvr::TaskMain(SEM_ID startup)
{
    ConnectionState = -1;
    // The camera file keeps the port as a signed 16-bit number; its bits are the port.
    const int port = m_portOverride >= 0
                         ? m_portOverride
                         : static_cast<uint16_t>(static_cast<int16_t>(LMSXFileIO::Instance()->GetCmdPort()));
    handleConnections(port, startup);
    // Reached only when handleConnections has given up, since its accept loop has no normal end.
    // The -1 keeps the destructor from closing the same descriptor number a second time.
    shutAndClose(m_listenSocket);
    m_listenSocket = -1;
}

// Binds once, then serves clients one after another: announce no connection, make the listener
// ready, accept, read frames until the connection ends, close. Frames are read in this same task,
// so no second client is accepted meanwhile.
void CcpSvr::handleConnections(int port, SEM_ID startup)
{
    SystemError* errors = SystemError::Instance();
    m_listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Without its command port the sensor is not started further: the
    // start-up signal is never given, and the start-up waits here.
    if (m_listenSocket < 0) {
        reportPortFailure("cannot open a socket for", port, errno, kSocketError);
        return;
    }
    // A restarted sensor binds again at once while old connections linger.
    setOption(m_listenSocket, SOL_SOCKET, SO_REUSEADDR, 1);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(m_address.value_or(netBindAddress()));
    if (bind(m_listenSocket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        reportPortFailure("cannot bind", port, errno, kBindError);
        return;
    }
    // Reads the address back because port 0 lets the kernel choose; local then holds the real port
    // in network order.
    socklen_t length = sizeof local;
    if (getsockname(m_listenSocket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        m_boundPort = ntohs(local.sin_port);
    }
    // The start-up goes on as soon as the port is bound; listening begins only in the loop below.
    semGive(startup);
    ppp_start(kPppBaud);

    SysStat* status = SysStat::Instance();
    for (;;) {
        // Sent at the top of each pass, so the inspection manager gets it before the first client
        // as well as after each one that ends.
        TaskList::Instance()->PostCommand(TASK_INSPMGR, &m_notConnected);
        if (!prepareListening()) {
            return;
        }
        ConnectionState = 0;
        // From here until the next accept, send() drops replies before it marshals them.
        status->SetGUI(false);
        status->SetDataXfer(false);
        int client = -1;
        // An interrupted call, or a PC that gave up before it was accepted, is no fault of the
        // listener, so accept is tried again. Any other error ends the task.
        do {
            client = accept4(m_listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        } while (client < 0 && (errno == EINTR || errno == ECONNABORTED));
        if (client < 0) {
            errors->set_system_error(kAcceptError);
            return;
        }
        // The listener's time-out bounds the connection's set-up only: an
        // established connection keeps the system's, so that keep-alive
        // alone decides when a silent PC is gone.
        setOption(client, IPPROTO_TCP, TCP_USER_TIMEOUT, 0);
        {
            // The descriptor and its number change together under the lock, so send() can't match
            // an old request with the new socket. The first client gets number 1.
            MutexHold hold(m_clientLock);
            m_clientSocket = client;
            ++m_connection;
        }
        TaskList::Instance()->PostCommand(TASK_INSPMGR, &m_connected);
        status->SetGUI(true);
        status->SetAutoExpState(AutoExposure::AE_NO_SEARCH);
        handleMessages();
        closeClient();
    }
}

void CcpSvr::reportPortFailure(const char* what, int port, int error, int32_t code)
{
    // The task ends here and the port is not tried again: once it is free,
    // only a restart brings the sensor up.
    char why[192];
    std::snprintf(why, sizeof why, "%s command port %d (%s); restart the sensor once the port can be had", what, port,
                  std::strerror(error));
    conPrintf("CcpSvr::handleConnections ERROR - %s\n", why);
    reportStartupTrouble(why);
    SystemError::Instance()->set_system_error(code);
}

// Runs before every accept. The options go on the listener because accepted sockets inherit them
// on Linux, and calling listen again on a listening socket is allowed. A failed no-delay or
// keep-alive option ends the task, while the results for the send buffer and the user time-out are
// ignored.
bool CcpSvr::prepareListening()
{
    setOption(m_listenSocket, SOL_SOCKET, SO_SNDBUF, kSendBuffer);
    const bool options = setOption(m_listenSocket, IPPROTO_TCP, TCP_NODELAY, 1) &&
                         setOption(m_listenSocket, SOL_SOCKET, SO_KEEPALIVE, 1) &&
                         setOption(m_listenSocket, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleSeconds) &&
                         setOption(m_listenSocket, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalSeconds) &&
                         setOption(m_listenSocket, IPPROTO_TCP, TCP_KEEPCNT, kKeepCount);
    if (!options) {
        SystemError::Instance()->set_system_error(kOptionError);
        return false;
    }
    setOption(m_listenSocket, IPPROTO_TCP, TCP_USER_TIMEOUT, kConnectTimeoutMs);
    if (listen(m_listenSocket, 1) != 0) {
        SystemError::Instance()->set_system_error(kListenError);
        return false;
    }
    return true;
}

void CcpSvr::handleMessages()
{
    do {
        ConnectionState = 1;
    } while (receiveOne());
}

// A frame is two big-endian words, the id and the payload length, followed by the payload. The
// bytes 00 00 03 EA 00 00 00 06 announce request 1002 with 6 payload bytes, which makes a 14-byte
// frame.
bool CcpSvr::receiveOne()
{
    uint8_t header[8];
    if (!ReceiveData(header, sizeof header)) {
        return false;
    }
    const uint32_t id = loadBE32(header);
    const uint32_t payload = loadBE32(header + 4);
    // Checked before anything is allocated, so the length a PC sends can't ask for more than the
    // limit. The payload must still be read off the stream, or its bytes would be taken for the
    // next header.
    if (payload > kMaxPayload) {
        if (!discard(payload)) {
            return false;
        }
        postToDispatcher(malformedRequest(id, m_connection));
        return true;
    }
    // When there is no memory the payload stays unread and the stream can't be followed further,
    // so the connection is ended.
    std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[sizeof header + payload]);
    if (!frame || !ReceiveData(frame.get() + sizeof header, payload)) {
        return false;
    }
    // The header was already taken off the socket; it is put back in front because
    // requestFromFrame expects header and payload in one block.
    std::copy(header, header + sizeof header, frame.get());
    postToDispatcher(requestFromFrame(frame.get(), sizeof header + payload, m_connection));
    return true;
}

PcRequest* CcpSvr::malformedRequest(uint32_t id, uint32_t connection)
{
    // The dispatcher answers a frame it cannot use as a malformed request.
    auto* request = new PcRequest(connection);
    request->messageType = id;
    request->malformed = true;
    return request;
}

PcRequest* CcpSvr::requestFromFrame(const uint8_t* frame, uint32_t size, uint32_t connection)
{
    const uint32_t id = loadBE32(frame);
    // The size counts the header, so 14 gives 6. It must be at least 8, because the unsigned
    // subtraction would wrap below that.
    const uint32_t payload = size - 8;
    auto* request = new PcRequest(connection);
    // No payload at all is a request without a value: an empty variant.
    if (payload != 0 && request->toHost(frame, size) == CMF_Variant::kRefused) {
        // A fresh request replaces the refused one, so nothing that toHost left in it reaches the
        // dispatcher.
        delete request;
        return malformedRequest(id, connection);
    }
    request->messageType = id;
    request->payloadLength = payload;
    return request;
}

bool CcpSvr::ReceiveData(uint8_t* buffer, uint32_t count)
{
    CMF_Collector collector(m_clientSocket);
    collector.ReceiveData(buffer, count);
    return collector.getReceiveStatus() == CMF_Collector::RECEIVE_OK;
}

// Reads through a fixed buffer, whatever the count: 10000 bytes go in steps of 4096, 4096 and
// 1808.
bool CcpSvr::discard(uint32_t count)
{
    uint8_t sink[4096];
    while (count > 0) {
        const uint32_t step = count < sizeof sink ? count : static_cast<uint32_t>(sizeof sink);
        if (!ReceiveData(sink, step)) {
            return false;
        }
        count -= step;
    }
    return true;
}

// Taking the descriptor out under the lock waits for a reply being sent and makes later ones see
// -1. The close itself can then run without the lock.
void CcpSvr::closeClient()
{
    int client = -1;
    {
        MutexHold hold(m_clientLock);
        client = m_clientSocket;
        m_clientSocket = -1;
    }
    shutAndClose(client);
}

// Takes over the command. When the queue does not accept it, both the variant's array and the
// command are released here.
void CcpSvr::postToDispatcher(CMF_Command_VAR* command)
{
    if (command == nullptr) {
        return;
    }
    if (TaskList::Instance()->PostCommand(TASK_COMMSMGR, command) != 0) {
        command->getParam1().deleteArray();
        delete command;
    }
}

void CcpSvr::Reply(CMF_Reply_VAR* reply) { send(reply, 0, true); }

void CcpSvr::replyTo(uint32_t connection, CMF_Reply_VAR* reply) { send(reply, connection, false); }

// Marshals the reply before taking the lock, so the lock covers only the connection check and the
// sending. A reply that can't be sent is dropped without notice to the caller.
void CcpSvr::send(CMF_Reply_VAR* reply, uint32_t connection, bool anyConnection)
{
    if (reply == nullptr || !SysStat::Instance()->IsGUI()) {
        return;
    }
    const uint32_t size = reply->getMarshalSize();
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size + 8]);
    if (!buffer) {
        return;
    }
    const uint32_t length = reply->toNet(buffer.get());
    // Under the lock, so that a connection that ends meanwhile is never
    // written to, nor the next connection that reuses its descriptor.
    MutexHold hold(m_clientLock);
    if (!anyConnection && connection != m_connection) {
        return;
    }
    // The socket may take only part of a reply: if 2048 of 3000 bytes go out, the next call sends
    // the remaining 952 from offset 2048. MSG_NOSIGNAL turns a write to a closed connection into
    // an error return instead of a SIGPIPE.
    uint32_t sent = 0;
    while (m_clientSocket >= 0 && sent < length) {
        const ssize_t n = ::send(m_clientSocket, buffer.get() + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Only the sending stops here; closing the socket is left to the receive loop's task.
        if (n <= 0) {
            return;
        }
        sent += static_cast<uint32_t>(n);
    }
}

}  // namespace lmsx
