#pragma once
// Shared by the messaging tests that check frames and datagrams against the
// python3 peers in this folder (golden_messages.py, message_peers.py).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace lmsx::peer_test {

using Bytes = std::vector<uint8_t>;

// Seconds a test waits for a peer before it gives up.
constexpr int kPeerTimeoutSeconds = 20;

inline bool pythonAvailable() { return std::system("command -v python3 >/dev/null 2>&1") == 0; }

inline std::string peerScript(const char* name)
{
    return std::string("'") + LMSX_SOURCE_DIR + "/firmware/messaging/tests/" + name + "'";
}

// A python3 peer running beside the test, its standard output readable.
class PeerProcess {
public:
    explicit PeerProcess(const std::string& arguments) : pipe_(popen(("python3 " + arguments).c_str(), "r")) {}
    ~PeerProcess() { finish(); }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pipe_ != nullptr; }

    // The next line of its output, without the line end ("" at the end).
    std::string readLine()
    {
        std::string line;
        int c = 0;
        while (pipe_ != nullptr && (c = std::fgetc(pipe_)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        return line;
    }

    // Waits for the peer to end; its exit status (-1 when it did not exit).
    int finish()
    {
        if (pipe_ == nullptr) {
            return status_;
        }
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return status_;
    }

private:
    FILE* pipe_;
    int status_ = -1;
};

inline Bytes fromHex(const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The reference examples by name, as golden_messages.py prints them; empty
// when the script cannot run.
inline const std::map<std::string, Bytes>& goldenExamples()
{
    static const std::map<std::string, Bytes> examples = [] {
        std::map<std::string, Bytes> out;
        PeerProcess script(peerScript("golden_messages.py"));
        for (std::string line = script.readLine(); !line.empty(); line = script.readLine()) {
            std::istringstream words(line);
            std::string name;
            std::string hex;
            words >> name >> hex;
            out[name] = fromHex(hex);
        }
        if (script.finish() != 0) {
            out.clear();
        }
        return out;
    }();
    return examples;
}

// Receives on the socket give up after the peer timeout instead of hanging.
inline void limitReceiveTime(int socket)
{
    timeval limit{kPeerTimeoutSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// A TCP listener on an ephemeral loopback port.
class LoopbackListener {
public:
    LoopbackListener() : socket_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(socket_, 1) != 0 || getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (socket_ >= 0) {
            close(socket_);
        }
    }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const { return port_; }

    // The next connection, or -1 when none comes within the peer timeout.
    int acceptOne()
    {
        pollfd ready{socket_, POLLIN, 0};
        if (poll(&ready, 1, kPeerTimeoutSeconds * 1000) != 1) {
            return -1;
        }
        const int connection = accept(socket_, nullptr, nullptr);
        if (connection >= 0) {
            limitReceiveTime(connection);
        }
        return connection;
    }

private:
    int socket_;
    int port_ = 0;
};

}  // namespace lmsx::peer_test
