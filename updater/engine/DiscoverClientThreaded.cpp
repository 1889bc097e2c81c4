/*
 * The worker thread repeats RunCycle, which turns a pending scan request into one broadcast,
 * drains the sockets, reduces the datagrams to a reply list and passes it to the listeners, even
 * when it is empty. The scan flag and the listener list are shared with the callers' threads, so
 * each has its own mutex, and neither is held during a send or a callback.
 */
#include "engine/DiscoverClientThreaded.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

namespace flashlane {

namespace {

void NoticeToStandardError(const std::string& text)
{
    std::cerr << text << '\n';
}

}  // namespace

DiscoverClientThreaded::DiscoverClientThreaded(DiscoveryNotice notice)
    : m_sockets(std::make_unique<BroadcastSocket>(kPort, lmsx::DiscoverPacket::kPacketSize,
                                                  notice ? std::move(notice) : NoticeToStandardError))
{
}

DiscoverClientThreaded::DiscoverClientThreaded(std::unique_ptr<BroadcastSocket> sockets)
    : m_sockets(std::move(sockets))
{
}

DiscoverClientThreaded::~DiscoverClientThreaded()
{
    // Run uses the sockets and listeners: the thread ends before they go.
    Unload(true);
}

void DiscoverClientThreaded::AddUser(DiscoverUser* user)
{
    std::lock_guard<ThreadMutex> lock(m_UsersMutex);
    m_users.push_back(user);
}

void DiscoverClientThreaded::RequestScan()
{
    std::lock_guard<ThreadMutex> lock(m_SendRequestMutex);
    m_scanRequested = true;
}

void DiscoverClientThreaded::Start()
{
    // The bound keeps a thread that does not finish unloading from blocking the caller forever.
    constexpr int kMaxUnloadWaits = 1000000;
    for (int wait = 0; wait < kMaxUnloadWaits && IsUnloading(); ++wait) {
        WaitStep();
    }
    if (!IsRunning()) {
        Load(false);
    }
}

void DiscoverClientThreaded::Run()
{
    while (!IsUnloading()) {
        RunCycle();
        // The pause is cut into steps so that an unload request ends it early; the work of
        // RunCycle comes on top of it.
        for (int step = 0; step < kCycleMs / kWaitStepMs && !IsUnloading(); ++step) {
            WaitStep();
        }
    }
}

void DiscoverClientThreaded::RunCycle()
{
    bool send = false;
    {
        std::lock_guard<ThreadMutex> lock(m_SendRequestMutex);
        // The swap reads and clears the flag under one lock, so a request made during the send
        // below sets it again for the next cycle.
        std::swap(send, m_scanRequested);
    }
    if (send) {
        lmsx::DiscoverPacket request(lmsx::DiscoverPacket::DISC);
        m_sockets->SendTo(request.getSerialized(), lmsx::DiscoverPacket::kPacketSize);
        // Gives sensors time to answer within this cycle; later replies fall to the next one.
        std::this_thread::sleep_for(std::chrono::milliseconds(kAfterSendMs));
    }

    const std::vector<lmsx::DiscoverPacket> replies = CollectReplies();
    std::unique_lock<ThreadMutex> lock(m_UsersMutex);
    // The lock is dropped around each callback, so AddUser need not wait for a slow listener.
    // AddUser may then reallocate the vector, hence an index and a size read again under the lock
    // instead of iterators.
    for (size_t i = 0; i < m_users.size(); ++i) {
        DiscoverUser* user = m_users[i];
        lock.unlock();
        user->OnDiscover(replies);
        lock.lock();
    }
}

std::vector<lmsx::DiscoverPacket> DiscoverClientThreaded::CollectReplies()
{
    std::vector<ReceivedDatagram> received;
    while (m_sockets->Receive(received)) {
    }
    return CycleReplies(received);
}

std::vector<lmsx::DiscoverPacket> DiscoverClientThreaded::CycleReplies(const std::vector<ReceivedDatagram>& received)
{
    std::vector<lmsx::DiscoverPacket> cycle;
    for (const ReceivedDatagram& datagram : received) {
        lmsx::DiscoverPacket packet(datagram.bytes.data(), datagram.bytes.size());
        if (packet.getMessageType() != lmsx::DiscoverPacket::RPLY) {
            continue;
        }
        packet.ip = datagram.sender;
        const auto same = std::find_if(cycle.begin(), cycle.end(),
                                       [&packet](const lmsx::DiscoverPacket& p) { return p.SharesMac(packet); });
        if (same != cycle.end()) {
            // Erasing before appending keeps the later datagram: A1, B, A2 from two sensors
            // becomes B, A2.
            cycle.erase(same);
        }
        cycle.push_back(packet);
    }
    std::stable_sort(cycle.begin(), cycle.end());
    return cycle;
}

}  // namespace flashlane
