/*
 * Lets the kit run against real loopback sockets inside a test process. The kit calls free hook
 * functions, which reach the current EipTestSite through one global pointer; the site in turn
 * feeds the kit accepts, stream data, datagrams and elapsed time from its serving thread. Sockets
 * are opened by a hook during initialisation, before that thread starts, and closed after it has
 * been joined. One mutex guards the recorded calls and writes, the other the assembly words, which
 * the kit locks through its own mutex hooks.
 */
#include "EipTestSite.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "EipTestHost.h"
#include "fieldbuskit/EipKit.h"

namespace {

// The hooks use this without a null check, so just one site may exist at a time and the kit may
// run only while it does.
EipTestSite* gEipSite = nullptr;

// A longer stream is handed to the kit in pieces over several passes, while a longer datagram is
// cut to this size.
constexpr size_t kEipReceiveSize = 1500;

sockaddr_in loopbackAddress(uint32_t ip, uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(port);
    return address;
}

// A socket bound to a free loopback port; -1 on failure.
int boundSocket(int type, uint16_t& port)
{
    const int socket = ::socket(AF_INET, type, 0);
    // Port 0 lets the system choose a free port, which getsockname reads back below. On failure
    // the caller's port is left alone.
    sockaddr_in address = loopbackAddress(INADDR_LOOPBACK, 0);
    socklen_t size = sizeof address;
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        (type == SOCK_STREAM && ::listen(socket, 16) != 0) ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (socket >= 0) {
            ::close(socket);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return socket;
}

bool isLoopback(uint32_t ip)
{
    return (ip >> 24) == 127;
}

}  // namespace

void eips_userobj_init(unsigned char)
{
    gEipSite->call("eips_userobj_init");
}
uint8_t eips_userobj_process()
{
    return 0;
}
uint32_t eips_userobj_getSerialNumber()
{
    gEipSite->call("eips_userobj_getSerialNumber");
    return 0x22334455;
}
uint16_t* eips_userobj_getAsmPtr(unsigned short instance, unsigned short* size)
{
    return gEipSite->assembly(instance, size);
}
void eips_userobj_asmDataWrote(unsigned short instance, unsigned short size)
{
    gEipSite->asmWrote(instance, size);
}
uint8_t eips_userobj_procVendSpecServCode(EIPS_USER_MSGRTR_REQ_FMT*, EIPS_USER_MSGRTR_RSP_FMT*)
{
    return 1;
}
uint8_t eips_userobj_procVendSpecObject(EIPS_USER_MSGRTR_REQ_FMT*, EIPS_USER_MSGRTR_RSP_FMT*)
{
    return 1;
}
void eips_user_update_ro_pccc() {}
void eips_user_update_rw_pccc(unsigned short, unsigned short) {}

void eips_usersock_init(unsigned char)
{
    gEipSite->call("eips_usersock_init");
    gEipSite->openSockets();
}
int eips_usersock_sendTCPData(int socket, unsigned char* data, unsigned short count)
{
    return gEipSite->sendTcp(socket, data, count);
}
int eips_usersock_sendUDPData(uint32_t ip, unsigned short port, unsigned char* data, unsigned short count)
{
    return gEipSite->sendUdp(ip, port, data, count);
}
void eips_usersock_sendIOMessage(uint32_t ip, unsigned char* data, short count)
{
    gEipSite->sendIo(ip, data, count);
}
void eips_usersock_tcpClose(int socket)
{
    gEipSite->closeTcp(socket);
}
uint32_t eips_usersock_getSockInfo_sin_addr(int socket)
{
    return gEipSite->peerOf(socket);
}
uint32_t eips_usersock_getOurIPAddr()
{
    return INADDR_LOOPBACK;
}
uint32_t eips_usersock_getMulticastAddr()
{
    return 0xEFC00120;
}
int eips_usersock_getInterfaceConfig(EIPS_IPADDR_STRUCT* config)
{
    gEipSite->call("eips_usersock_getInterfaceConfig");
    *config = {};
    config->ipAddress = INADDR_LOOPBACK;
    config->netMask = 0xFF000000;
    return 0;
}
uint32_t eips_usersock_getIPStartupCfg()
{
    gEipSite->call("eips_usersock_getIPStartupCfg");
    return 0;
}
int eips_usersock_getHostName(EIPS_TCPOBJ_BUF_STRUCT* name)
{
    gEipSite->call("eips_usersock_getHostName");
    // Longer than the attribute holds: the kit keeps its bound.
    name->length = 200;
    std::memset(name->buf, 'h', sizeof name->buf);
    return 0;
}
int eips_usersock_getMacAddress(unsigned char* mac)
{
    gEipSite->call("eips_usersock_getMacAddress");
    const unsigned char address[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    std::memcpy(mac, address, 6);
    return 0;
}
uint32_t eips_usersock_getLinkSpeed()
{
    gEipSite->call("eips_usersock_getLinkSpeed");
    return 100;
}
uint8_t eips_usersock_getLinkStatus()
{
    gEipSite->call("eips_usersock_getLinkStatus");
    return 1;
}
uint8_t eips_usersock_getLinkDuplex()
{
    gEipSite->call("eips_usersock_getLinkDuplex");
    return 1;
}

void eips_usersys_init(unsigned char)
{
    gEipSite->call("eips_usersys_init");
}
void eips_usersys_fatalError(const char* name, uint32_t code)
{
    // Only records the error and returns, so the test process survives and can look at the calls.
    gEipSite->call(std::string("fatal ") + name + " " + std::to_string(code));
}
uint32_t EipsGetTicksPerSec()
{
    return 1000;
}
void EipsGetMutex()
{
    // The same mutex guards inputWord and setOutputWord, so tests do not touch the words while the
    // kit holds it. It is not recursive: a hook that can run under it must not take it again.
    gEipSite->lockData();
}
void EipsPutMutex()
{
    gEipSite->unlockData();
}

// The pointer must be set before initialisation, because that already calls the hooks. The thread
// starts last, so the sockets and ports are in place before it reads them, and the entries need no
// lock: after this only the thread uses them until it is joined.
EipTestSite::EipTestSite(uint16_t refusedInstance) : refusedInstance_(refusedInstance)
{
    gEipSite = this;
    eips_rtasys_init();
    thread_ = std::thread([this] { serve(); });
}

EipTestSite::~EipTestSite()
{
    stop_ = true;
    thread_.join();
    for (int i = 0; i < 20; ++i) {
        if (entries_[i].socket >= 0) {
            ::close(entries_[i].socket);
            // The kit was told only of accepted connections, from slot 3 on, so only those are
            // reported closed. The pointer is cleared afterwards because the kit may call hooks
            // while handling the close.
            if (i >= 3) {
                eips_rtasys_onTCPClose(entries_[i].socket);
            }
        }
    }
    gEipSite = nullptr;
}

std::vector<std::string> EipTestSite::calls()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::pair<uint16_t, uint16_t>> EipTestSite::asmWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return asmWrites_;
}

uint16_t EipTestSite::inputWord(int word)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    return input_[word];
}

void EipTestSite::setOutputWord(int word, uint16_t value)
{
    std::lock_guard<std::mutex> lock(dataMutex_);
    output_[word] = value;
}

void EipTestSite::call(const std::string& what)
{
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(what);
}

uint16_t* EipTestSite::assembly(unsigned short instance, unsigned short* words)
{
    // Recorded before the answer, so refused requests appear too, and with the size asked for,
    // since programAssembly may overwrite words.
    call("eips_userobj_getAsmPtr " + std::to_string(instance) + " " + std::to_string(*words));
    return instance == refusedInstance_ ? nullptr : eiptest::programAssembly(instance, words, input_, output_);
}

void EipTestSite::asmWrote(unsigned short instance, unsigned short words)
{
    std::lock_guard<std::mutex> lock(mutex_);
    asmWrites_.emplace_back(instance, words);
}

void EipTestSite::openSockets()
{
    entries_[0].socket = boundSocket(SOCK_STREAM, tcpPort_);
    entries_[1].socket = boundSocket(SOCK_DGRAM, udpPort_);
    entries_[2].socket = boundSocket(SOCK_DGRAM, ioPort_);
}

int EipTestSite::sendTcp(int socket, const unsigned char* data, unsigned short count)
{
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and
    // end the test process. A partial send counts as failure and closes the connection, so the kit
    // hears of the close before this returns.
    const ssize_t sent = ::send(socket, data, count, MSG_NOSIGNAL);
    if (sent != count) {
        closeTcp(socket);
        return -1;
    }
    return count;
}

int EipTestSite::sendUdp(uint32_t ip, unsigned short port, const unsigned char* data, unsigned short count)
{
    const sockaddr_in to = loopbackAddress(ip, port);
    if (!isLoopback(ip)) {
        return -1;
    }
    // Sent from the socket that receives the requests, so the scanner sees the answer come from
    // the port it asked.
    return int(::sendto(entries_[1].socket, data, count, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

void EipTestSite::sendIo(uint32_t ip, const unsigned char* data, short count)
{
    // Tests never send outside loopback, nor to a port no scanner of theirs uses.
    const uint16_t port = scannerIoPort_;
    // The port is 0 until the first I/O datagram arrives, so anything the kit produces before then
    // is dropped.
    if (!isLoopback(ip) || port == 0 || count < 0) {
        return;
    }
    const sockaddr_in to = loopbackAddress(ip, port);
    ::sendto(entries_[2].socket, data, size_t(count), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void EipTestSite::closeTcp(int socket)
{
    ::close(socket);
    // The slot is released only after this call, so peerOf can still find the connection if the
    // kit asks during it.
    eips_rtasys_onTCPClose(socket);
    for (int i = 3; i < 20; ++i) {
        if (entries_[i].socket == socket) {
            entries_[i] = Entry();
        }
    }
}

uint32_t EipTestSite::peerOf(int socket)
{
    for (int i = 3; i < 20; ++i) {
        if (entries_[i].socket == socket) {
            return entries_[i].peer;
        }
    }
    return 0;
}

void EipTestSite::serve()
{
    auto last = std::chrono::steady_clock::now();
    // If the listener could not be opened, the loop ends at once and the kit is never fed.
    while (!stop_ && entries_[0].socket >= 0) {
        serveOnce();
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count();
        if (elapsed > 0) {
            eips_timer_process(uint32_t(elapsed));
            // Advancing by whole milliseconds keeps the remainder: after 2.7 ms the kit gets 2,
            // and the other 0.7 counts towards the next pass. Setting it to now would lose that
            // time on each pass.
            last += std::chrono::milliseconds(elapsed);
        }
        int rpi = 0;
        connectionOpen_ = eips_cnxn_open(&rpi) != 0;
    }
}

void EipTestSite::receiveDatagram(int entry)
{
    unsigned char buffer[kEipReceiveSize];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t count =
        ::recvfrom(entries_[entry].socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (count < 0) {
        return;
    }
    const uint32_t ip = ntohl(from.sin_addr.s_addr);
    if (entry == 1) {
        eips_rtasys_onUDPData(ip, ntohs(from.sin_port), buffer, static_cast<unsigned short>(count));
    } else {
        // Stored before the kit sees the data, so I/O it sends during the call already has a
        // destination. The latest sender wins.
        scannerIoPort_ = ntohs(from.sin_port);
        eips_rtasys_onIOData(ip, buffer, static_cast<unsigned short>(count));
    }
}

void EipTestSite::serveOnce()
{
    pollfd polled[20];
    for (int i = 0; i < 20; ++i) {
        // Free slots hold -1, which poll skips and reports with no events, so indexes match
        // between both arrays.
        polled[i] = {entries_[i].socket, POLLIN, 0};
    }
    // The 2 ms limit keeps the timers running and the stop flag checked when no traffic arrives.
    if (::poll(polled, 20, 2) <= 0) {
        return;
    }
    if (polled[0].revents & POLLIN) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int accepted = ::accept(entries_[0].socket, reinterpret_cast<sockaddr*>(&peer), &size);
        Entry* free = nullptr;
        for (int i = 3; i < 20 && free == nullptr; ++i) {
            free = entries_[i].socket < 0 ? &entries_[i] : nullptr;
        }
        // With all 17 connection slots taken, a further connection is accepted and closed at once,
        // without the kit hearing of it.
        if (accepted >= 0 && free != nullptr) {
            *free = {accepted, ntohl(peer.sin_addr.s_addr)};
            eips_rtasys_onTCPAccept(accepted);
        } else if (accepted >= 0) {
            ::close(accepted);
        }
    }
    for (int entry : {1, 2}) {
        if (polled[entry].revents & POLLIN) {
            receiveDatagram(entry);
        }
    }
    for (int i = 3; i < 20; ++i) {
        // The poll results are a snapshot: a connection accepted in this pass still has -1 there
        // and waits for the next one, while one closed earlier in this pass is caught by the check
        // on its entry. Hang-ups and errors go on to recv, whose result of 0 or less leads to
        // closeTcp.
        if (polled[i].fd < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR)) || entries_[i].socket < 0) {
            continue;
        }
        unsigned char buffer[kEipReceiveSize];
        const ssize_t count = ::recv(polled[i].fd, buffer, sizeof buffer, 0);
        if (count > 0) {
            eips_rtasys_onTCPData(polled[i].fd, buffer, static_cast<unsigned short>(count));
        } else {
            closeTcp(polled[i].fd);
        }
    }
}
