#include "engine/DiscoverClientThreaded.h"

#include <algorithm>
#include <chrono>
#include <iostream>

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
    Unload();
}

void DiscoverClientThreaded::AddUser(DiscoverUser* user)
{
    std::lock_guard<std::mutex> lock(m_UsersMutex);
    m_users.push_back(user);
}

void DiscoverClientThreaded::RequestScan()
{
    std::lock_guard<std::mutex> lock(m_SendRequestMutex);
    m_scanRequested = true;
}

void DiscoverClientThreaded::Start()
{
    std::lock_guard<std::mutex> lock(m_threadMutex);
    if (m_thread.joinable()) {
        return;
    }
    m_stopRequested = false;
    m_thread = std::thread([this] { Run(); });
}

void DiscoverClientThreaded::Unload()
{
    std::thread running;
    {
        std::lock_guard<std::mutex> lock(m_threadMutex);
        m_stopRequested = true;
        running.swap(m_thread);
    }
    m_stopSignal.notify_all();
    if (running.joinable()) {
        running.join();
    }
}

void DiscoverClientThreaded::Run()
{
    for (;;) {
        RunCycle();
        std::unique_lock<std::mutex> lock(m_threadMutex);
        if (m_stopSignal.wait_for(lock, std::chrono::milliseconds(kCycleMs), [this] { return m_stopRequested; })) {
            return;
        }
    }
}

void DiscoverClientThreaded::RunCycle()
{
    bool send = false;
    {
        std::lock_guard<std::mutex> lock(m_SendRequestMutex);
        std::swap(send, m_scanRequested);
    }
    if (send) {
        lmsx::DiscoverPacket request(lmsx::DiscoverPacket::DISC);
        m_sockets->SendTo(request.getSerialized(), lmsx::DiscoverPacket::kPacketSize);
        std::this_thread::sleep_for(std::chrono::milliseconds(kAfterSendMs));
    }

    const std::vector<lmsx::DiscoverPacket> replies = CollectReplies();
    std::unique_lock<std::mutex> lock(m_UsersMutex);
    for (size_t i = 0; i < m_users.size(); ++i) {
        DiscoverUser* user = m_users[i];
        lock.unlock();
        user->OnDiscover(replies);
        lock.lock();
    }
}

std::vector<lmsx::DiscoverPacket> DiscoverClientThreaded::CollectReplies()
{
    std::vector<lmsx::DiscoverPacket> cycle;
    std::vector<ReceivedDatagram> received;
    while (m_sockets->Receive(received)) {
        for (const ReceivedDatagram& datagram : received) {
            lmsx::DiscoverPacket packet(datagram.bytes.data(), datagram.bytes.size());
            if (packet.getMessageType() != lmsx::DiscoverPacket::RPLY) {
                continue;
            }
            packet.ip = datagram.sender;
            const auto same = std::find_if(cycle.begin(), cycle.end(),
                                           [&packet](const lmsx::DiscoverPacket& p) { return p.SharesMac(packet); });
            if (same != cycle.end()) {
                cycle.erase(same);
            }
            cycle.push_back(packet);
        }
        received.clear();
    }
    std::stable_sort(cycle.begin(), cycle.end());
    return cycle;
}

}  // namespace flashlane
