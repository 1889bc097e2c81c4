#pragma once
// The updater's discovery client: a worker thread that broadcasts a "DISC"
// when asked and, every 100 ms, hands the "RPLY"s of that cycle to its
// listeners: one entry per sensor (same MAC: the newest reply wins), sorted
// by address.
//
// A reply's address is the sender's, never the packet's IP field: a packet
// can name any address, and the updater logs in where the address points.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/BroadcastSocket.h"
#include "messaging/DiscoverPacket.h"

namespace flashlane {

class DiscoverUser {
public:
    virtual ~DiscoverUser() = default;
    // Called on the discovery thread with one cycle's replies; copy and return.
    virtual void OnDiscover(const std::vector<lmsx::DiscoverPacket>& replies) = 0;
};

class DiscoverClientThreaded {
public:
    static constexpr int kPort = 19990;
    static constexpr int kCycleMs = 100;
    static constexpr int kAfterSendMs = 30;

    explicit DiscoverClientThreaded(DiscoveryNotice notice = {});
    // Over a socket set of the caller's (tests: their own address and port).
    DiscoverClientThreaded(std::unique_ptr<BroadcastSocket> sockets);
    ~DiscoverClientThreaded();
    DiscoverClientThreaded(const DiscoverClientThreaded&) = delete;
    DiscoverClientThreaded& operator=(const DiscoverClientThreaded&) = delete;

    // Listeners are never removed; they must outlive the client's thread.
    void AddUser(DiscoverUser* user);
    // The next cycle sends one "DISC", however many requests came before it.
    void RequestScan();
    // Starts the thread unless it runs.
    void Start();
    // Stops the thread and waits for it; Start may follow.
    void Unload();

    // One cycle of the thread, public for tests: send when asked, collect, deliver.
    void RunCycle();

private:
    void Run();
    std::vector<lmsx::DiscoverPacket> CollectReplies();

    std::unique_ptr<BroadcastSocket> m_sockets;
    std::mutex m_SendRequestMutex;
    bool m_scanRequested = false;
    std::mutex m_UsersMutex;
    std::vector<DiscoverUser*> m_users;
    std::mutex m_threadMutex;
    std::condition_variable m_stopSignal;
    bool m_stopRequested = false;
    std::thread m_thread;
};

}  // namespace flashlane
