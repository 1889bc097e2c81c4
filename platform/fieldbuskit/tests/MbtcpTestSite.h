#pragma once
// The program side of the Modbus/TCP kit for tests: the hooks over two word
// areas, a listener on a free loopback port, and a serving thread that feeds
// the kit as the fieldbus task does (accept, receive up to 300 bytes, close).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class MbtcpTestSite {
public:
    using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

    // refusedArea 1 to 4 makes that data pointer hook answer null.
    explicit MbtcpTestSite(int refusedArea = 0);
    ~MbtcpTestSite();
    MbtcpTestSite(const MbtcpTestSite&) = delete;
    MbtcpTestSite& operator=(const MbtcpTestSite&) = delete;

    uint16_t port() const { return port_; }
    Writes coilWrites();
    Writes registerWrites();
    std::vector<std::string> fatalErrors();
    int openConnections();

    // PLC to sensor (coils, holding registers) and sensor to PLC.
    uint16_t inputArea[1000] = {};
    uint16_t outputArea[960] = {};

    // Hook bodies.
    uint16_t* area(int which, unsigned short count, unsigned short limit);
    void record(Writes& writes, unsigned short first, unsigned short count);
    void fatal(const char* name, uint32_t code);
    void openListener();
    void send(int socket, const unsigned char* data, unsigned short count);
    void close(int socket);
    uint8_t nextExceptionStatus() { return ++exceptionStatus_; }

    Writes coilWrites_;
    Writes registerWrites_;

private:
    void serve();
    void serveOnce();

    int refusedArea_;
    std::mutex mutex_;
    std::vector<std::string> fatalErrors_;
    int sockets_[10];  // entry 0 the listener, 1 to 9 connections; -1 free
    uint16_t port_ = 0;
    uint8_t exceptionStatus_ = 1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
