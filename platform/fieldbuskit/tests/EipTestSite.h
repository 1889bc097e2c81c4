#pragma once
// The program side of the EtherNet/IP kit for tests: every hook, over the
// program's assembly layout and real loopback sockets on free ports (the
// listener, the unconnected-message socket and the I/O socket), and a
// serving thread that feeds the kit as the fieldbus task does. I/O data goes
// back only to the loopback port the scanner's own I/O datagrams came from.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class EipTestSite {
public:
    // refusedInstance makes eips_userobj_getAsmPtr refuse that assembly.
    explicit EipTestSite(uint16_t refusedInstance = 0);
    ~EipTestSite();
    EipTestSite(const EipTestSite&) = delete;
    EipTestSite& operator=(const EipTestSite&) = delete;

    uint16_t tcpPort() const { return tcpPort_; }
    uint16_t udpPort() const { return udpPort_; }
    uint16_t ioPort() const { return ioPort_; }

    // Hooks called, in order, with their arguments where they matter.
    std::vector<std::string> calls();
    std::vector<std::pair<uint16_t, uint16_t>> asmWrites();
    uint16_t inputWord(int word);
    void setOutputWord(int word, uint16_t value);
    // Whether the kit reported an open I/O connection at the last cycle.
    bool connectionOpen() const { return connectionOpen_; }

    // Hook bodies.
    void call(const std::string& what);
    uint16_t* assembly(unsigned short instance, unsigned short* words);
    void asmWrote(unsigned short instance, unsigned short words);
    void openSockets();
    int sendTcp(int socket, const unsigned char* data, unsigned short count);
    int sendUdp(uint32_t ip, unsigned short port, const unsigned char* data, unsigned short count);
    void sendIo(uint32_t ip, const unsigned char* data, short count);
    void closeTcp(int socket);
    uint32_t peerOf(int socket);
    void lockData() { dataMutex_.lock(); }
    void unlockData() { dataMutex_.unlock(); }

private:
    struct Entry {
        int socket = -1;
        uint32_t peer = 0;
    };
    void serve();
    void serveOnce();
    void receiveDatagram(int entry);

    uint16_t refusedInstance_;
    std::mutex mutex_;      // the records below
    std::mutex dataMutex_;  // the assembly words, as the kit's mutex hooks
    std::vector<std::string> calls_;
    std::vector<std::pair<uint16_t, uint16_t>> asmWrites_;
    uint16_t input_[1000] = {};
    uint16_t output_[960] = {};
    Entry entries_[20];  // 0 listener, 1 unconnected messages, 2 I/O, 3 to 19 connections
    uint16_t tcpPort_ = 0;
    uint16_t udpPort_ = 0;
    uint16_t ioPort_ = 0;
    std::atomic<uint16_t> scannerIoPort_{0};
    std::atomic<bool> connectionOpen_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
