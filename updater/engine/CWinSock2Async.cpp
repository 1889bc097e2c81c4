/*
 * Runs a non-blocking TCP client socket whose events a thread of its own turns into calls of the
 * virtual handlers. Create makes the socket and starts the thread, which at first waits on the
 * eventfd alone; Connect then sets the atomic flags and wakes it to watch the socket. Callers send
 * from their own threads, while handlers run on the receive thread. Close ends the thread before
 * it closes the descriptors, and a new connection needs Create again.
 */
#include "engine/CWinSock2Async.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "engine/SocketErrorText.h"

namespace flashlane {

namespace {

constexpr size_t kMaxAddressText = 256;
constexpr int kSendRoomWaitMs = 5000;
constexpr size_t kDiscardPiece = 1024;
// Bounds the discarding of what is still waiting when a connection closes.
constexpr int kMaxDiscardPieces = 1024;

}  // namespace

CWinSock2Async::~CWinSock2Async()
{
    Close();
}

bool CWinSock2Async::Create()
{
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    return fd >= 0 && SetupEvents(fd);
}

bool CWinSock2Async::SetupEvents(int socket)
{
    m_socket = socket;
    m_event = eventfd(0, EFD_CLOEXEC);
    if (m_event < 0) {
        close(m_socket);
        m_socket = -1;
        return false;
    }
    // Set before the thread starts, because ThreadRunner tests it first and would otherwise end at
    // once.
    m_threadState = Running;
    m_thread = std::thread([this] { ThreadRunner(); });
    return true;
}

int64_t CWinSock2Async::LookupAddress(const std::string& address)
{
    const std::string text = address.substr(0, kMaxAddressText);
    in_addr dotted{};
    if (inet_pton(AF_INET, text.c_str(), &dotted) == 1) {
        return dotted.s_addr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return -1;
    }
    const int64_t first = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return first;
}

bool CWinSock2Async::Connect(const std::string& address, int port)
{
    const int64_t host = LookupAddress(address);
    if (m_socket < 0 || host < 0 || port <= 0 || port > 65535) {
        Close();
        return false;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    peer.sin_addr.s_addr = static_cast<in_addr_t>(host);
    // Set before m_watching because the thread reads the two in the opposite order; otherwise it
    // could watch the socket without knowing that a connect is under way.
    m_connecting = true;
    m_watching = true;
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0 && errno != EINPROGRESS) {
        m_connecting = false;
        m_watching = false;
        Close();
        return false;
    }
    // The receive thread watches for the end of the connect from now on.
    const uint64_t one = 1;
    (void)!write(m_event, &one, sizeof one);
    return true;
}

void CWinSock2Async::ThreadRunner()
{
    while (m_threadState == Running) {
        // Until a connect starts, an unconnected socket would report a hang-up.
        const bool watching = m_watching;
        // POLLOUT is asked for only during the connect. A connected socket is writable nearly all
        // the time, and poll would return at once over and over.
        const short events = static_cast<short>(POLLIN | (m_connecting ? POLLOUT : 0));
        // poll ignores a negative descriptor, so before a connect only the eventfd can wake the
        // thread.
        pollfd ready[2] = {{watching ? m_socket : -1, events, 0}, {m_event, POLLIN, 0}};
        if (poll(ready, 2, -1) < 0) {
            // The events could not be told (memory short): said, and waited for again.
            if (errno != EINTR) {
                std::cerr << "CWinSock2Async::ThreadRunner: " << GetSocketErrorText() << '\n';
            }
            continue;
        }
        if ((ready[1].revents & POLLIN) != 0) {
            // Reading resets the eventfd's counter; left alone, it would make every later poll
            // return immediately.
            uint64_t count = 0;
            (void)!read(m_event, &count, sizeof count);
        }
        if (m_threadState != Running) {
            break;
        }
        const short seen = ready[0].revents;
        if (m_connecting && (seen & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            // Reading SO_ERROR also clears it, so the value is fetched once and kept for the
            // decisions below.
            const int error = PendingError();
            m_connecting = false;
            // A refused connect is over: the dead socket has no more events.
            m_watching = error == 0;
            OnConnect(error);
            if (error == 0) {
                OnSend(0);
            }
        }
        if (!m_watching || m_connecting || (seen & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char probe = 0;
        // Both data and the peer's close show up as POLLIN, and peeking one byte tells them apart
        // without taking it from OnRecieve. If the handler leaves bytes behind, the next poll
        // reports them again.
        const ssize_t waiting = recv(m_socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (waiting > 0) {
            OnRecieve(0);
        } else if (waiting == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            OnClose(PendingError());
            break;  // nothing more will arrive
        }
    }
    // Also reached when the connection ends by itself. The thread is still joinable then, and
    // Close has to join it.
    m_threadState = Stopped;
}

std::string CWinSock2Async::GetSocketErrorText()
{
    return SocketErrorText(SocketErrorCode(errno));
}

int CWinSock2Async::PendingError() const
{
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
}

// Continues behind what each call took: if 2000 of 3000 bytes went, the next call starts at 2000.
// The 5 s apply to each wait, so the whole can last longer, and after a false result part of the
// text may already be sent.
bool CWinSock2Async::SendString(const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t count = Send(text.data() + sent, text.size() - sent, 0);
        if (count > 0) {
            sent += static_cast<size_t>(count);
            continue;
        }
        pollfd room{m_socket, POLLOUT, 0};
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK) || poll(&room, 1, kSendRoomWaitMs) != 1) {
            return false;
        }
    }
    return true;
}

ssize_t CWinSock2Async::Send(const void* bytes, size_t length, int flags)
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (m_socket < 0) {
        errno = EBADF;
        return -1;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE,
    // which by default ends the process.
    return send(m_socket, bytes, length, flags | MSG_NOSIGNAL | MSG_DONTWAIT);
}

ssize_t CWinSock2Async::Receive(void* buffer, size_t size, int flags)
{
    std::lock_guard<std::mutex> lock(m_receiveLock);
    if (m_socket < 0) {
        errno = EBADF;
        return -1;
    }
    return recv(m_socket, buffer, size, flags | MSG_DONTWAIT);
}

// Must not be called from a handler, since the receive thread cannot join itself. The descriptors
// are closed only after the join, because until then the thread may still be polling them.
void CWinSock2Async::Close()
{
    if (m_thread.joinable()) {
        ThreadState running = Running;
        // Changes only Running, so a thread that has already ended keeps its Stopped state.
        m_threadState.compare_exchange_strong(running, StopRequested);
        const uint64_t one = 1;
        (void)!write(m_event, &one, sizeof one);
        // The handlers never block, so the thread ends promptly; joining (not
        // leaving it behind) keeps it from outliving the object.
        m_thread.join();
    }
    if (m_event >= 0) {
        close(m_event);
        m_event = -1;
    }
    ShutdownConnection();
    m_watching = false;
    m_connecting = false;
    m_connected = false;
}

bool CWinSock2Async::ShutdownConnection()
{
    if (m_socket < 0) {
        return false;
    }
    bool ok = shutdown(m_socket, SHUT_WR) == 0;
    char discard[kDiscardPiece];
    for (int piece = 0; piece < kMaxDiscardPieces && Receive(discard, sizeof discard, 0) > 0; ++piece) {
    }
    // Locked only after the discarding, because Receive takes m_receiveLock itself and the mutex
    // is not recursive. Holding both locks keeps a Send or Receive from using the descriptor while
    // it is closed.
    std::lock_guard<std::mutex> receiving(m_receiveLock);
    std::lock_guard<std::mutex> sending(m_sendLock);
    // close stands first in the condition so that it runs even when the shutdown failed, as it
    // does on a socket that never connected.
    ok = close(m_socket) == 0 && ok;
    m_socket = -1;
    return ok;
}

void CWinSock2Async::OnRecieve(int32_t) {}

void CWinSock2Async::OnSend(int32_t) {}

// An override has to call this one, or IsConnected stays false.
void CWinSock2Async::OnConnect(int32_t error)
{
    m_connected = error == 0;
}

void CWinSock2Async::OnAccept(int32_t) {}

void CWinSock2Async::OnClose(int32_t)
{
    m_connected = false;
}

}  // namespace flashlane
