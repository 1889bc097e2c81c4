#pragma once
// A client of the sensor's FTP server for the tests, over real sockets.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/sockLib.h"

// Closes a connection with a reset (SO_LINGER 0), as a client killed
// mid-transfer may leave it.
inline void closeWithReset(int fd)
{
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
}

// A control connection to the server as a client program holds one; every
// wait for a reply is bounded by the socket's receive time-out.
class FtpTestClient {
public:
    // source: the loopback address the client connects from, server the
    // one it reaches (host order).
    explicit FtpTestClient(int port, uint32_t source = INADDR_LOOPBACK, uint32_t server = INADDR_LOOPBACK)
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        timeval limit{20, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in from = sockInetAddress(source, 0);
        bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in target = sockInetAddress(server, static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&target), sizeof target) == 0;
    }
    ~FtpTestClient()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FtpTestClient(const FtpTestClient&) = delete;
    FtpTestClient& operator=(const FtpTestClient&) = delete;

    bool connected() const { return connected_; }
    void send(const std::string& line) { ::send(fd_, (line + "\r\n").data(), line.size() + 2, MSG_NOSIGNAL); }
    // The line as Python's ftplib sends ABOR: sent urgent, which marks its
    // last byte, the line feed, as TCP urgent data.
    void sendUrgent(const std::string& line)
    {
        ::send(fd_, (line + "\r\n").data(), line.size() + 2, MSG_NOSIGNAL | MSG_OOB);
    }
    // The Telnet interrupt and Synch that clients send before ABOR (RFC 959):
    // IAC IP, then IAC DM as urgent data.
    void sendSynch()
    {
        ::send(fd_, "\xff\xf4", 2, MSG_NOSIGNAL);
        ::send(fd_, "\xff\xf2", 2, MSG_NOSIGNAL | MSG_OOB);
    }
    // Ends the control connection as a client that goes away does: closed,
    // or reset when reset.
    void hangUp(bool reset)
    {
        if (reset) {
            closeWithReset(fd_);
        } else {
            close(fd_);
        }
        fd_ = -1;
    }
    // One reply line without its line end; "" when the connection ended or went quiet for 20 s.
    std::string reply()
    {
        std::string line;
        char c = 0;
        while (line.size() < 512 && recv(fd_, &c, 1, 0) == 1 && c != '\n') {
            line += c;
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }
    std::string command(const std::string& line)
    {
        send(line);
        return reply();
    }
    bool login()
    {
        return reply().starts_with("220 ") && command("USER target").starts_with("331 ") &&
               command("PASS quillmark").starts_with("230 ");
    }
    // Whether a reply is waiting, without waiting for one.
    bool replyWaiting()
    {
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }
    // True once the server has closed the connection (within 20 s).
    bool closedByServer()
    {
        char byte = 0;
        return recv(fd_, &byte, 1, 0) == 0;
    }
    // The data connection of PASV, or -1.
    int passive()
    {
        std::string line = command("PASV");
        unsigned h1, h2, h3, h4, p1, p2;
        if (std::sscanf(line.c_str(), "227 Entering Passive Mode (%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6) {
            return -1;
        }
        int data = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target = sockInetAddress(h1 << 24 | h2 << 16 | h3 << 8 | h4, static_cast<uint16_t>(p1 << 8 | p2));
        connect(data, reinterpret_cast<sockaddr*>(&target), sizeof target);
        return data;
    }
    // A listener of the client's own for PORT (active mode), announced to
    // the server; -1 unless the server took it. Its connections take in only
    // a few bytes until the client accepts and reads them, as a client that
    // is slow to take the data connection does.
    int announceSlowDataPort()
    {
        int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int smallest = 1;
        setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
        sockaddr_in local = sockInetAddress(INADDR_LOOPBACK, 0);
        socklen_t length = sizeof local;
        if (bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
            close(listener);
            return -1;
        }
        const unsigned port = ntohs(local.sin_port);
        if (!command("PORT 127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 255))
                 .starts_with("200 ")) {
            close(listener);
            return -1;
        }
        return listener;
    }
    // Everything a data connection brings until its end (20 s at most between pieces).
    static std::string readToEnd(int data)
    {
        timeval limit{20, 0};
        setsockopt(data, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string bytes;
        char buffer[4096];
        ssize_t got = 0;
        while ((got = recv(data, buffer, sizeof buffer, 0)) > 0) {
            bytes.append(buffer, static_cast<size_t>(got));
        }
        return bytes;
    }
    // A data command through PASV: its first reply, the bytes sent, and the
    // final reply (empty when the first refused).
    struct Transfer {
        std::string opened, bytes, closed;
    };
    Transfer fetch(const std::string& line)
    {
        int data = passive();
        Transfer result{command(line), "", ""};
        if (result.opened.starts_with("150 ")) {
            result.bytes = readToEnd(data);
            result.closed = reply();
        }
        close(data);
        return result;
    }
    // STOR of the chunks, sent one per pause; the final reply.
    std::string store(const std::string& name, const std::vector<std::string>& chunks,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(0))
    {
        int data = passive();
        std::string opened = command("STOR " + name);
        if (!opened.starts_with("150 ")) {
            close(data);
            return opened;
        }
        for (const std::string& chunk : chunks) {
            std::this_thread::sleep_for(pause);
            ::send(data, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        }
        close(data);
        return reply();
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};
