#include "vxworks/loginDelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

LoginDelay::LoginDelay(LoginDelayPolicy policy, Clock clock) : policy_(policy), clock_(std::move(clock)) {}

std::chrono::milliseconds LoginDelay::failed(const std::string& address)
{
    const auto now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    forgetQuietLocked(now);
    if (records_.size() >= kMaxAddresses && records_.find(address) == records_.end()) {
        auto oldest = std::min_element(records_.begin(), records_.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        records_.erase(oldest);
    }
    Record& record = records_.try_emplace(address, Record{policy_.first, now}).first->second;
    record.last = now;
    const auto delay = std::min(record.next, policy_.cap);
    record.next = std::min(delay * 2, policy_.cap);
    return delay;
}

bool LoginDelay::failedPause(const std::string& address)
{
    const std::chrono::milliseconds delay = failed(address);
    std::unique_lock<std::mutex> lock(mutex_);
    return !stopped_.wait_for(lock, delay, [this] { return stopping_; });
}

void LoginDelay::stop()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stopped_.notify_all();
}

void LoginDelay::succeeded(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.erase(address);
}

void LoginDelay::forgetQuietLocked(std::chrono::steady_clock::time_point now)
{
    std::erase_if(records_, [&](const auto& entry) { return now - entry.second.last >= policy_.quiet; });
}

std::string loginDelayPeer(int socket)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    char text[INET6_ADDRSTRLEN] = "";
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        return "";
    }
    // The port is left out: each connection has its own.
    if (peer.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text, sizeof text);
    }
    return text;
}
