#pragma once
// The updater's discovery client: a worker thread that broadcasts a "DISC"
// when asked and, every 100 ms, hands the "RPLY"s of that cycle to its
// listeners: one entry per sensor (same MAC: the newest reply wins), sorted
// by address.
//
// A reply's address is the sender's, never the packet's IP field: a packet
// can name any address, and the updater logs in where the address points.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/BroadcastSocket.h"
#include "engine/ThreadInterface.h"
#include "engine/ThreadMutex.h"
#include "messaging/DiscoverPacket.h"

namespace flashlane {

class DiscoverUser {
public:
    virtual ~DiscoverUser() = default;
    // Called on the discovery thread with one cycle's replies; copy and return.
    virtual void OnDiscover(const std::vector<lmsx::DiscoverPacket>& replies) = 0;
};

class DiscoverClientThreaded : public ThreadInterface {
public:
    static constexpr int kPort = 19990;
    static constexpr int kCycleMs = 100;
    static constexpr int kAfterSendMs = 30;

    explicit DiscoverClientThreaded(DiscoveryNotice notice = {});
    // Over a socket set of the caller's (tests: their own address and port).
    DiscoverClientThreaded(std::unique_ptr<BroadcastSocket> sockets);
    ~DiscoverClientThreaded() override;
    DiscoverClientThreaded(const DiscoverClientThreaded&) = delete;
    DiscoverClientThreaded& operator=(const DiscoverClientThreaded&) = delete;

    // Listeners are never removed; they must outlive the client's thread.
    void AddUser(DiscoverUser* user);
    // The next cycle sends one "DISC", however many requests came before it.
    void RequestScan();
    // Waits while the thread unloads, then starts it unless it runs.
    void Start();

    // One cycle of the thread, public for tests: send when asked, collect, deliver.
    void RunCycle();
    // The replies of one cycle's datagrams: "RPLY"s only, addressed by their
    // senders, the newest per MAC, sorted by address.
    static std::vector<lmsx::DiscoverPacket> CycleReplies(const std::vector<ReceivedDatagram>& received);

protected:
    // Cycles every 100 ms until asked to unload.
    void Run() override;

private:
    std::vector<lmsx::DiscoverPacket> CollectReplies();

    std::unique_ptr<BroadcastSocket> m_sockets;
    ThreadMutex m_SendRequestMutex{"DiscoverClientThreaded::m_SendRequestMutex"};
    bool m_scanRequested = false;
    ThreadMutex m_UsersMutex{"DiscoverClientThreaded::m_UsersMutex"};
    std::vector<DiscoverUser*> m_users;
};

}  // namespace flashlane
