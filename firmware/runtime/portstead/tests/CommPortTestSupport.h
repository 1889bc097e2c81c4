#pragma once
// Helpers of the comm-port tests: free TCP port numbers (different for test
// processes running side by side), a loopback TCP client, a stand-in
// remote-command task, waiting for conditions, the system errors raised, and
// resetting the comm-port singletons between tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FreeTcpPort.h"
#include "PortsteadTestSupport.h"
#include "board/sysLib.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/RCCMessages.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test {

using namespace std::chrono_literals;

// Polls until the condition holds; false when it did not within the limit.
inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Local port of a socket, or -1.
inline int localPortOf(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || address.sin_family != AF_INET) {
        return -1;
    }
    return ntohs(address.sin_port);
}

// This process's socket bound to the port: the transport's own (listening)
// socket, or the accepted connection, which has a peer. -1 when there is none.
inline int findServerSocket(int port, bool accepted) {
    for (int fd = 3; fd < 1024; ++fd) {
        int type = 0;
        socklen_t length = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM ||
            localPortOf(fd) != port) {
            continue;
        }
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        if ((getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0) == accepted) {
            return fd;
        }
    }
    return -1;
}
inline int findListenSocket(int port) { return findServerSocket(port, false); }
inline int findAcceptedSocket(int port) { return findServerSocket(port, true); }

inline int intOption(int fd, int level, int option) {
    int value = -1;
    socklen_t length = sizeof value;
    getsockopt(fd, level, option, &value, &length);
    return value;
}

// A client on 127.0.0.1.
class TcpClient {
public:
    // Tries again while the port does not listen yet (up to 10 s). A receive
    // buffer size above 0 is set before connecting, which keeps the kernel
    // from growing it.
    explicit TcpClient(int port, int receiveBuffer = 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (receiveBuffer > 0) {
                setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
            }
            connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            if (connected_ || errno != ECONNREFUSED || std::chrono::steady_clock::now() > deadline) {
                return;
            }
            ::close(fd_);
            std::this_thread::sleep_for(5ms);
        }
    }
    ~TcpClient() { close(); }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool connected() const { return connected_; }
    bool send(const std::string& data) {
        return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
    }
    // What arrives until `bytes` bytes came, the peer closed or the time ran out.
    std::string receive(size_t bytes, std::chrono::milliseconds limit = 5s) {
        std::string data;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (data.size() < bytes) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char chunk[4096];
            const ssize_t n = recv(fd_, chunk, std::min(sizeof chunk, bytes - data.size()), 0);
            if (n <= 0) {
                break;
            }
            data.append(chunk, static_cast<size_t>(n));
        }
        return data;
    }
    // True when the peer closed (or reset) the connection within the limit.
    bool closedByPeer(std::chrono::milliseconds limit = 10s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char chunk[4096];
                if (recv(fd_, chunk, sizeof chunk, 0) <= 0) {
                    return true;
                }
            }
        }
        return false;
    }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Registered under TASK_ID 10 while it lives; keeps what the comm ports post.
class FakeRemoteCommandTask : public BaseTask {
public:
    struct Message {
        uint32_t id;
        int port;
        std::string text;
    };

    FakeRemoteCommandTask() { registerTask(TASK_RCMDTASK); }
    ~FakeRemoteCommandTask() override { TaskList::Instance()->SetTask(TASK_RCMDTASK, nullptr); }

    int putQueue(CMF_Command_VAR* command) override { return take(command); }
    int putNoWaitQueue(CMF_Command_VAR* command) override { return take(command); }

    bool waitForCount(size_t count, std::chrono::milliseconds limit = 10s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    }
    std::vector<Message> messages() {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> result;
        for (const Message& m : messages()) {
            if (m.id == RCC_MSG_COMMAND_TEXT) {
                result.push_back(m.text);
            }
        }
        return result;
    }

private:
    int take(CMF_Command_VAR* command) {
        Message message{command->messageType, -1, {}};
        CMF_Variant& param = command->getParam1();
        TY_COMM_PORT_ID port = COM1;
        char* text = nullptr;
        if (message.id == RCC_MSG_COMMAND_TEXT && readRccCommandMessage(param, port, text)) {
            message.port = port;
            message.text = text;
            freeRccCommandMessage(param);
        } else if (message.id == RCC_MSG_CLIENT_CONNECTED && param.tag == VT_UI4) {
            message.port = static_cast<int>(param.value.u32);
        }
        delete command;
        {
            std::lock_guard lock(mutex_);
            messages_.push_back(message);
        }
        changed_.notify_all();
        return 0;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Message> messages_;
};

// Forgets the comm-port handler, the channel handler and the camera file, so
// that the next test builds them afresh (ports closed, tasks ended).
// The ports go first: their reading tasks use the other two.
inline void resetCommSingletons() {
    {
        MutexHold hold(CommPortHandler::m_sync_comm_port_handler_singleton);
        delete CommPortHandler::m_comm_port_handler_ptr;
        CommPortHandler::m_comm_port_handler_ptr = nullptr;
    }
    delete RCCHandler::m_rcc_handler_ptr.exchange(nullptr);
    LMSXFileIO::DeleteInstance();
}

// Camera-file IP records with free port numbers, so that a handler built
// over them binds nothing another test process uses. Returns the numbers
// by port id (IP1 at index 2).
inline std::vector<int> useFreeIpPortNumbers() {
    std::vector<int> numbers(COMM_PORT_TABLE_SIZE, 0);
    LMSXFileIO* file = LMSXFileIO::Instance();
    for (int id = IP1; id <= SIP5; ++id) {
        TY_FILEIO_IP_PORT_CONFIG config{};
        file->get_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(id - IP1), config);
        config.port = static_cast<uint32_t>(freeTcpPort());
        numbers[id] = static_cast<int>(config.port);
        file->set_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(id - IP1), &config);
    }
    return numbers;
}

inline void setBootLine(const char* line) {
    std::strncpy(sysBootLine, line, BOOT_LINE_SIZE);
    sysBootLine[BOOT_LINE_SIZE] = '\0';
}

// The channel's camera-file record with the given settings.
inline bool setChannel(bool enabled, TY_COMM_PORT_ID port, const char* start = "", const char* end = "\\x0D\\x0A") {
    TY_FILEIO_RCC_CONFIG config{};
    LMSXFileIO* file = LMSXFileIO::Instance();
    file->get_rcc_config(FILEIO_RCC0, config);
    config.enabled = enabled ? 1 : 0;
    config.port = port;
    std::strncpy(config.startText, start, RCC_TEXT_SIZE - 1);
    std::strncpy(config.endText, end, RCC_TEXT_SIZE - 1);
    return file->set_rcc_config(FILEIO_RCC0, &config);
}

}  // namespace lmsx::test
