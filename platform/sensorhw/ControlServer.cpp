// The control socket and its client.
#include "sensorhw/ControlServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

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

using Clock = std::chrono::steady_clock;

// One connection: its request as it arrives, then its reply as it leaves.
struct Client {
    int fd = -1;
    Clock::time_point deadline;
    std::string request;
    std::string reply;  // empty until the request has ended
    size_t sent = 0;
};

void closeClient(Client& client)
{
    close(client.fd);
    client.fd = -1;
}

// The request ends at its newline, at the end of the client's sending, or
// once it is longer than any line allowed plus its line end, so that a
// longer line reaches the parser long and is refused there.
void answerWhenEnded(Client& client, bool ended)
{
    constexpr size_t kLongest = kMaxControlLine + 2;
    if (client.request.size() >= kLongest) {
        client.request.resize(kLongest);
        ended = true;
    }
    if (!ended) {
        return;
    }
    if (!client.request.empty() && client.request.back() == '\r') {
        client.request.pop_back();
    }
    client.reply = controlRequest(client.request) + "\n";
}

// Sends what the socket takes of the reply; closes the connection once all is sent or sending fails.
void sendReply(Client& client)
{
    while (client.sent < client.reply.size()) {
        ssize_t n = send(client.fd, client.reply.data() + client.sent, client.reply.size() - client.sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        if (n <= 0) {
            break;
        }
        client.sent += static_cast<size_t>(n);
    }
    closeClient(client);
}

// Takes what the client has sent without waiting, and answers once the request has ended.
void receiveRequest(Client& client)
{
    char buffer[256];
    ssize_t n = recv(client.fd, buffer, sizeof buffer, 0);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closeClient(client);
        }
        return;
    }
    std::string_view chunk(buffer, static_cast<size_t>(n));
    size_t end = chunk.find('\n');
    client.request.append(chunk.substr(0, end));
    answerWhenEnded(client, n == 0 || end != std::string_view::npos);
    if (!client.reply.empty()) {
        sendReply(client);
    }
}

// Milliseconds until the earliest deadline, for poll (-1: none).
int pollTimeout(const std::vector<Client>& clients, Clock::time_point now)
{
    if (clients.empty()) {
        return -1;
    }
    Clock::time_point earliest = clients.front().deadline;
    for (const Client& client : clients) {
        earliest = std::min(earliest, client.deadline);
    }
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(earliest - now).count();
    return static_cast<int>(std::max<decltype(wait)>(wait, 0));
}

// Accepts every waiting connection; one beyond the cap gets its refusal at once.
void acceptClients(int listener, std::vector<Client>& clients)
{
    for (;;) {
        int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            return;
        }
        if (clients.size() >= ControlServer::kMaxClients) {
            const std::string busy = "error: busy: " + std::to_string(ControlServer::kMaxClients) +
                                     " control connections are open; try again\n";
            [[maybe_unused]] ssize_t n = send(fd, busy.data(), busy.size(), MSG_NOSIGNAL);
            close(fd);
            continue;
        }
        Client client;
        client.fd = fd;
        client.deadline = Clock::now() + std::chrono::seconds(ControlServer::kClientSeconds);
        clients.push_back(std::move(client));
    }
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
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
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
    std::vector<Client> clients;
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}});
        for (const Client& client : clients) {
            fds.push_back({client.fd, static_cast<short>(client.reply.empty() ? POLLIN : POLLOUT), 0});
        }
        if (poll(fds.data(), fds.size(), pollTimeout(clients, Clock::now())) < 0 && errno != EINTR) {
            break;
        }
        if (fds[0].revents != 0) {
            break;
        }
        // Clients first, so that one that has left makes room for a newcomer in the same round.
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < clients.size(); ++i) {
            Client& client = clients[i];
            if (fds[i + 2].revents != 0) {
                client.reply.empty() ? receiveRequest(client) : sendReply(client);
            }
            if (client.fd >= 0 && now >= client.deadline) {
                closeClient(client);
            }
        }
        clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return c.fd < 0; }),
                      clients.end());
        if (fds[1].revents != 0) {
            acceptClients(listener_, clients);
        }
    }
    for (Client& client : clients) {
        closeClient(client);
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
