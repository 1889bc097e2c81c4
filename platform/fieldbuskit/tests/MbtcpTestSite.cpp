/*
 * Plays the program around the Modbus/TCP kit: it supplies the hook functions the kit calls and
 * feeds the kit from real loopback sockets. The hooks are free functions that forward to the one
 * current site through a global pointer. A serving thread polls the listener and the connections
 * and passes accepts, data and closes to the kit, whose answers come back through the send hook. A
 * mutex guards the recorded writes, the errors and the changes to the connection table, which the
 * test's thread reads while the serving thread runs.
 */
#include "MbtcpTestSite.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fieldbuskit/MbtcpKit.h"

namespace {

// The hooks carry no context argument, so they find their site here. That allows one site at a
// time, and the pointer has to be set before the first call into the kit.
MbtcpTestSite* gMbtcpSite = nullptr;

constexpr size_t kMbtcpReceiveSize = 300;

}  // namespace

void mbtcp_userobj_init() {}
// The first argument is the number that refusedArea selects, the last one the largest count
// granted: 16 coils, 32 discrete inputs, 1000 holding and 960 input registers.
uint16_t* mbtcp_userobj_getOutputCoilPtr(unsigned short count) { return gMbtcpSite->area(1, count, 16); }
uint16_t* mbtcp_userobj_getInputCoilPtr(unsigned short count) { return gMbtcpSite->area(2, count, 32); }
uint16_t* mbtcp_userobj_getOutputRegPtr(unsigned short count) { return gMbtcpSite->area(3, count, 1000); }
uint16_t* mbtcp_userobj_getInputRegPtr(unsigned short count) { return gMbtcpSite->area(4, count, 960); }
void mbtcp_userobj_coilsWritten(unsigned short first, unsigned short count)
{
    gMbtcpSite->record(gMbtcpSite->coilWrites_, first, count);
}
void mbtcp_userobj_registersWritten(unsigned short first, unsigned short count)
{
    gMbtcpSite->record(gMbtcpSite->registerWrites_, first, count);
}
unsigned char mbtcp_userobj_getExceptionStatus() { return gMbtcpSite->nextExceptionStatus(); }
void mbtcp_usersock_init() { gMbtcpSite->openListener(); }
void mbtcp_usersock_sendData(int socket, unsigned char* data, unsigned short count)
{
    gMbtcpSite->send(socket, data, count);
}
void mbtcp_usersock_tcpClose(int socket) { gMbtcpSite->close(socket); }
void mbtcp_usersys_init() {}
void mbtcp_usersys_fatalError(const char* name, uint32_t code) { gMbtcpSite->fatal(name, code); }

// The order matters: the entries are marked free first, because the listen hook fills entry 0; the
// pointer is set next, because the kit's hooks use it; the thread starts last, when the kit is
// initialised.
MbtcpTestSite::MbtcpTestSite(int refusedArea) : refusedArea_(refusedArea)
{
    for (int& socket : sockets_) {
        socket = -1;
    }
    gMbtcpSite = this;
    mbtcp_rtasys_init();
    thread_ = std::thread([this] { serve(); });
}

// The thread is joined before the sockets are closed, so no poll or receive uses them any more.
// The pointer is cleared last, because the kit is still called for each open socket.
MbtcpTestSite::~MbtcpTestSite()
{
    stop_ = true;
    thread_.join();
    for (int socket : sockets_) {
        if (socket >= 0) {
            ::close(socket);
            mbtcp_rtasys_onTCPClose(socket);
        }
    }
    gMbtcpSite = nullptr;
}

// Null stands for a refusal: the chosen area, a count of 0, or one over the limit, such as 17
// coils. Areas 1 and 3 share the PLC-to-sensor words, 2 and 4 the others.
uint16_t* MbtcpTestSite::area(int which, unsigned short count, unsigned short limit)
{
    if (which == refusedArea_ || count == 0 || count > limit) {
        return nullptr;
    }
    return which == 1 || which == 3 ? inputArea : outputArea;
}

void MbtcpTestSite::record(Writes& writes, unsigned short first, unsigned short count)
{
    std::lock_guard<std::mutex> lock(mutex_);
    writes.emplace_back(first, count);
}

// Returns a copy made under the lock, so the caller can compare it while the serving thread goes
// on recording.
MbtcpTestSite::Writes MbtcpTestSite::coilWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return coilWrites_;
}

MbtcpTestSite::Writes MbtcpTestSite::registerWrites()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return registerWrites_;
}

std::vector<std::string> MbtcpTestSite::fatalErrors()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fatalErrors_;
}

int MbtcpTestSite::openConnections()
{
    std::lock_guard<std::mutex> lock(mutex_);
    int open = 0;
    // Entry 0 is the listener and does not count as a connection.
    for (int i = 1; i < 10; ++i) {
        open += sockets_[i] >= 0;
    }
    return open;
}

void MbtcpTestSite::fatal(const char* name, uint32_t code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fatalErrors_.push_back(std::string(name) + " " + std::to_string(code));
}

// The port is left at 0, so the system picks a free one, and getsockname reads it back for port().
// On failure entry 0 stays -1, which makes the serving loop end at once.
void MbtcpTestSite::openListener()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        fatal("StartTcpListen", 0);
        return;
    }
    port_ = ntohs(address.sin_port);
    sockets_[0] = listener;
}

void MbtcpTestSite::send(int socket, const unsigned char* data, unsigned short count)
{
    // A partly sent answer counts as failed too: the client could not find the next frame behind
    // it, so the connection is closed.
    if (::send(socket, data, count, MSG_NOSIGNAL) != count) {
        close(socket);
    }
}

// The entry is freed after the kit has been told, so a test that sees the count drop knows that
// the kit has handled the close. The lock is taken after the kit call, because hooks called from
// the kit may take the same mutex, which cannot be locked twice by one thread.
void MbtcpTestSite::close(int socket)
{
    ::close(socket);
    mbtcp_rtasys_onTCPClose(socket);
    std::lock_guard<std::mutex> lock(mutex_);
    for (int& entry : sockets_) {
        if (entry == socket) {
            entry = -1;
        }
    }
}

void MbtcpTestSite::serve()
{
    while (!stop_ && sockets_[0] >= 0) {
        serveOnce();
    }
}

void MbtcpTestSite::serveOnce()
{
    // Free entries hold -1, which poll() skips with no events, so the table can be passed as it is
    // and the indexes match.
    pollfd polled[10];
    for (int i = 0; i < 10; ++i) {
        polled[i] = {sockets_[i], POLLIN, 0};
    }
    // The 20 ms limit lets the loop look at stop_ regularly even when no client sends.
    if (::poll(polled, 10, 20) <= 0) {
        return;
    }
    if (polled[0].revents & POLLIN) {
        const int accepted = ::accept(sockets_[0], nullptr, nullptr);
        int* free = nullptr;
        // Takes the first free entry. With all nine in use the new connection is closed at once
        // and the kit does not hear of it.
        for (int i = 1; i < 10 && free == nullptr; ++i) {
            free = sockets_[i] < 0 ? &sockets_[i] : nullptr;
        }
        if (accepted >= 0 && free != nullptr) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                *free = accepted;
            }
            // Called with the lock released, since the kit may call hooks that take it.
            mbtcp_rtasys_onTCPAccept(accepted);
        } else if (accepted >= 0) {
            ::close(accepted);
        }
    }
    // Works on the entries as they were before the accept above; a connection accepted in this
    // round is read in the next one. A hang-up or error also goes to recv(), whose result then
    // decides.
    for (int i = 1; i < 10; ++i) {
        if (polled[i].fd < 0 || !(polled[i].revents & (POLLIN | POLLHUP | POLLERR))) {
            continue;
        }
        // 300 bytes is more than the longest frame of 260, so one receive can hold the end of one
        // frame and the start of another.
        unsigned char buffer[kMbtcpReceiveSize];
        const ssize_t count = ::recv(polled[i].fd, buffer, sizeof(buffer), 0);
        if (count > 0) {
            mbtcp_rtasys_onTCPData(polled[i].fd, buffer, static_cast<unsigned short>(count));
        } else {
            close(polled[i].fd);
        }
    }
}
