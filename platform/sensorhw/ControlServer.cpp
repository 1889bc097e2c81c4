// The control socket and its client.
#include "sensorhw/ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "sensorhw/ControlCommand.h"

namespace sensorhw {

namespace {

constexpr const char* kSocketName = "ctl.sock";
constexpr size_t kMaxReply = 4096;
constexpr int kClientReplySeconds = 5;

bool socketAddress(const std::string& path, sockaddr_un& address, std::string* error)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        if (error != nullptr) {
            *error = "socket path longer than " + std::to_string(sizeof address.sun_path - 1) + " characters: " + path;
        }
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void setTimeouts(int fd, int seconds)
{
    timeval timeout{seconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

void sendAll(int fd, const std::string& text)
{
    size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return;
        }
        sent += static_cast<size_t>(n);
    }
}

// One request line: up to its newline or the end of the client's sending,
// and never more than the longest line allowed plus its line end, so that a
// longer line reaches the parser long and is refused there.
std::string readRequest(int fd)
{
    std::string line;
    char buffer[64];
    while (line.size() <= kMaxControlLine + 1) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        std::string_view chunk(buffer, static_cast<size_t>(n));
        size_t end = chunk.find('\n');
        line.append(chunk.substr(0, end));
        if (end != std::string_view::npos) {
            break;
        }
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace

std::string controlSocketPath(const std::string& dataRoot) { return dataRoot + "/" + kSocketName; }

ControlServer::~ControlServer() { stop(); }

bool ControlServer::start(const std::string& path, std::string* error)
{
    sockaddr_un address;
    if (listener_ >= 0 || !socketAddress(path, address, error)) {
        return false;
    }
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        if (error != nullptr) {
            *error = std::string("socket: ") + std::strerror(errno);
        }
        stop();
        return false;
    }
    unlink(path.c_str());
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0) {
        if (error != nullptr) {
            *error = path + ": " + std::strerror(errno);
        }
        stop();
        return false;
    }
    path_ = path;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void ControlServer::stop()
{
    if (thread_.joinable()) {
        char byte = 0;
        [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    if (!path_.empty()) {
        unlink(path_.c_str());
        path_.clear();
    }
}

void ControlServer::serve()
{
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        setTimeouts(client, kClientSeconds);
        sendAll(client, controlRequest(readRequest(client)) + "\n");
        close(client);
    }
}

int controlClient(const std::string& path, const std::string& line, std::string* reply)
{
    sockaddr_un address;
    std::string error;
    if (!socketAddress(path, address, &error)) {
        *reply = error;
        return 2;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *reply = "no sensor answers at " + path + ": " + std::strerror(errno);
        if (fd >= 0) {
            close(fd);
        }
        return 2;
    }
    setTimeouts(fd, kClientReplySeconds);
    sendAll(fd, line + "\n");
    shutdown(fd, SHUT_WR);
    std::string text;
    char buffer[256];
    while (text.size() < kMaxReply) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    *reply = text;
    if (text.rfind("ok", 0) == 0) {
        return 0;
    }
    if (text.empty()) {
        *reply = "no reply from the sensor at " + path;
        return 2;
    }
    return 1;
}

}  // namespace sensorhw
