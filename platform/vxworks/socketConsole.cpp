#include "vxworks/socketConsole.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <utility>

#include "vxworks/sockLib.h"

namespace {

// What a client that reads nothing can leave queued on its connection (the
// system doubles it for its own bookkeeping).
constexpr int kSendBuffer = 64 * 1024;
// Converted text is sent in pieces of this size, so a long print needs no
// copy of its own length.
constexpr size_t kPiece = 1024;

}  // namespace

SocketConsole::SocketConsole(int fd, std::chrono::milliseconds sendTimeout) : fd_(fd), sendTimeout_(sendTimeout)
{
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
}

void SocketConsole::write(const char* text, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    char piece[kPiece];
    size_t fill = 0;
    for (size_t i = 0; i < length; ++i) {
        if (fill + 2 > sizeof piece && !send(piece, std::exchange(fill, 0))) {
            return;
        }
        if (text[i] == '\n') {
            piece[fill++] = '\r';
        }
        piece[fill++] = text[i];
    }
    send(piece, fill);
}

void SocketConsole::hangUp()
{
    hungUp_ = true;
    ::shutdown(fd_, SHUT_RDWR);
}

bool SocketConsole::send(const char* data, size_t size)
{
    auto deadline = std::chrono::steady_clock::now() + sendTimeout_;
    while (size > 0 && !hungUp_) {
        const ssize_t sent = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            deadline = std::chrono::steady_clock::now() + sendTimeout_;
            continue;
        }
        const bool full = sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (!(sent < 0 && errno == EINTR) && !(full && sockReadyBefore(fd_, POLLOUT, deadline))) {
            hangUp();  // gone, or no progress for the send time-out
        }
    }
    return !hungUp_;
}
