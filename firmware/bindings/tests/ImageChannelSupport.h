#pragma once
// The image channel (comm port SIP1) as a TCP server on a free port
// (runtime/portstead/tests/CommPortTestSupport.h: freeTcpPort), and the PC's side of it: sip1_reader.py, a python3 client that reads
// the framed messages independently of the firmware and prints one line per
// message.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/RCCHandler.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/tests/KernelTestSupport.h"

extern char** environ;

namespace lmsx::test::image_channel {

// SIP1 built as a server on `port` for the test's lifetime.
class ImageChannel {
public:
    explicit ImageChannel(int port)
    {
        TY_FILEIO_IP_PORT_CONFIG config{FILEIO_SERVER, FILEIO_TCP_IP, 0x7F000001, 0xFF000000,
                                        static_cast<uint32_t>(port)};
        EXPECT_TRUE(LMSXFileIO::Instance()->set_ip_comm_port_config(FILEIO_SIP1, &config));
        EXPECT_EQ(CommPortHandler::Instance()->initialize_port(SIP1), 0);
    }
    // The port's tasks use the channel handler and the camera file: the
    // port goes first.
    ~ImageChannel()
    {
        {
            MutexHold hold(CommPortHandler::m_sync_comm_port_handler_singleton);
            delete CommPortHandler::m_comm_port_handler_ptr;
            CommPortHandler::m_comm_port_handler_ptr = nullptr;
        }
        delete RCCHandler::m_rcc_handler_ptr.exchange(nullptr);
    }
    ImageChannel(const ImageChannel&) = delete;
    ImageChannel& operator=(const ImageChannel&) = delete;

    // Whether a client is connected to the port now.
    static bool clientConnected()
    {
        CommPortProxy* proxy = nullptr;
        if (CommPortHandler::Instance()->get_port_proxy(SIP1, proxy) != 0) {
            return false;
        }
        const bool connected = proxy->is_connected();
        CommPortHandler::Instance()->release_port_proxy(SIP1);
        return connected;
    }
};

// sip1_reader.py as a child process; its lines are read with a bound.
class Sip1Reader {
public:
    // Reads until `endMarks` messages 1320 arrived; images are compared
    // with the BMP file, scripts searched for the texts.
    Sip1Reader(int port, int endMarks, const std::string& bmp, const std::vector<std::string>& texts = {})
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        const std::string script = std::string(LMSX_SOURCE_DIR) + "/firmware/bindings/tests/sip1_reader.py";
        std::vector<std::string> words = {"python3", script, std::to_string(port), std::to_string(endMarks), bmp};
        words.insert(words.end(), texts.begin(), texts.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ) != 0) {
            m_pid = -1;
            ADD_FAILURE() << "python3 could not be started";
        }
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_fd = out[0];
    }
    ~Sip1Reader()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    Sip1Reader(const Sip1Reader&) = delete;
    Sip1Reader& operator=(const Sip1Reader&) = delete;

    // Waits for the reader's "connected" and for the port to take it.
    bool connected()
    {
        std::string line;
        return nextLine(line) && line == "connected" && ktest::eventually([] { return ImageChannel::clientConnected(); });
    }

    // Every further line until the reader ends; false when it did not end
    // in time or failed.
    bool rest(std::vector<std::string>& lines)
    {
        std::string line;
        while (nextLine(line)) {
            lines.push_back(line);
        }
        int status = -1;
        const bool ended = waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    bool nextLine(std::string& line)
    {
        line.clear();
        const auto deadline = std::chrono::steady_clock::now() + ktest::kPatience;
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd ready{m_fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return false;
            }
            char chunk[4096];
            const ssize_t got = read(m_fd, chunk, sizeof chunk);
            if (got <= 0) {
                return false;
            }
            m_buffer.append(chunk, static_cast<size_t>(got));
        }
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};

}  // namespace lmsx::test::image_channel
