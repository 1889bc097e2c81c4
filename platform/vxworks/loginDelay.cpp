/*
 * Keeps two maps per address under one mutex: the record of its failures and the ordered line of
 * its waiting attempts. settle() ties them together: it joins the line, sleeps with the mutex
 * released until its ticket is first and the address is due, then erases the record or extends its
 * delay. The other public calls expose the same steps singly for callers that do their own
 * waiting. Locked helpers expect the mutex held and take the time as an argument. Delays are
 * reckoned on the injected clock, but pause() sleeps on the real steady clock.
 */
#include "vxworks/loginDelay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace {

// How soon an attempt asks again while the one before it takes its turn.
constexpr std::chrono::milliseconds kTurnPoll{20};

std::chrono::milliseconds untilThen(std::chrono::steady_clock::time_point then,
                                    std::chrono::steady_clock::time_point now)
{
    // Rounded up, as settle() reads zero as its turn: with 0.4 ms left this gives 1 ms, not 0.
    return then > now ? std::chrono::ceil<std::chrono::milliseconds>(then - now) : std::chrono::milliseconds::zero();
}

}  // namespace

LoginDelay::LoginDelay(LoginDelayPolicy policy, Clock clock)
    : policy_(policy), clock_(std::move(clock)), stopped_(eventfd(0, EFD_CLOEXEC))
{
}

LoginDelay::~LoginDelay()
{
    if (stopped_ >= 0) {
        close(stopped_);
    }
}

std::chrono::milliseconds LoginDelay::due(const std::string& address)
{
    const auto now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    return dueLocked(address, now);
}

std::chrono::milliseconds LoginDelay::failed(const std::string& address)
{
    const auto now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    return failedLocked(address, now);
}

void LoginDelay::succeeded(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    records_.erase(address);
}

bool LoginDelay::failing(const std::string& address)
{
    const auto now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = records_.find(address);
    // The record may be stale, since only dueLocked() and failedLocked() sweep the map, so its age
    // is checked here.
    return found != records_.end() && !forgottenLocked(found->second, now);
}

LoginDelay::Ticket LoginDelay::join(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return joinLocked(address);
}

std::chrono::milliseconds LoginDelay::turnIn(const std::string& address, Ticket ticket)
{
    const auto now = clock_();
    std::lock_guard<std::mutex> lock(mutex_);
    return turnInLocked(address, ticket, now);
}

void LoginDelay::leave(const std::string& address, Ticket ticket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    leaveLocked(address, ticket);
}

size_t LoginDelay::waiting(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto line = lines_.find(address);
    return line == lines_.end() ? 0 : line->second.size();
}

bool LoginDelay::settle(const std::string& address, bool accepted, int socket,
                        const std::function<void()>& recorded)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const Ticket ticket = joinLocked(address);
    // Taking the turn and recording the outcome happen under one lock, so
    // that two attempts of one address never settle in the same turn.
    for (;;) {
        const std::chrono::milliseconds wait = turnInLocked(address, ticket, clock_());
        if (wait.count() == 0) {
            break;
        }
        // Released for the wait, or no other attempt could join, settle or leave meanwhile.
        lock.unlock();
        const bool waited = pause(wait, socket);
        lock.lock();
        if (!waited) {
            // A ticket left behind would stay first and hold up the later attempts of this address
            // for good.
            leaveLocked(address, ticket);
            return false;
        }
    }
    leaveLocked(address, ticket);
    if (accepted) {
        records_.erase(address);
        return true;
    }
    const std::chrono::milliseconds delay = failedLocked(address, clock_());
    // The callback runs unlocked, so it may call back into this object and its duration holds up
    // no other address.
    lock.unlock();
    if (recorded) {
        recorded();
    }
    return pause(delay, socket);
}

void LoginDelay::stop()
{
    // pause() polls this descriptor but never reads it, so the count stays above zero and later
    // waits end too.
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(stopped_, &one, sizeof one);
}

std::chrono::milliseconds LoginDelay::dueLocked(const std::string& address, TimePoint now)
{
    forgetQuietLocked(now);
    const auto found = records_.find(address);
    return found == records_.end() ? std::chrono::milliseconds::zero() : untilThen(found->second.settled, now);
}

LoginDelay::Ticket LoginDelay::joinLocked(const std::string& address)
{
    // One counter serves all addresses, so the smallest ticket in a set is its earliest arrival.
    const Ticket ticket = nextTicket_++;
    lines_[address].insert(ticket);
    return ticket;
}

std::chrono::milliseconds LoginDelay::turnInLocked(const std::string& address, Ticket ticket, TimePoint now)
{
    const std::chrono::milliseconds due = dueLocked(address, now);
    const auto line = lines_.find(address);
    const bool first = line == lines_.end() || line->second.empty() || *line->second.begin() >= ticket;
    // Nothing wakes an attempt when the one ahead leaves, so it has to ask again: with the address
    // due it waits 20 ms, with 500 ms of delay left the full 500.
    return first ? due : std::max(due, kTurnPoll);
}

void LoginDelay::leaveLocked(const std::string& address, Ticket ticket)
{
    const auto line = lines_.find(address);
    if (line == lines_.end()) {
        return;
    }
    line->second.erase(ticket);
    if (line->second.empty()) {
        lines_.erase(line);
    }
}

std::chrono::milliseconds LoginDelay::failedLocked(const std::string& address, TimePoint now)
{
    // Sweeping first lets an address that has been quiet long enough start again at policy_.first,
    // and may make the eviction below needless.
    forgetQuietLocked(now);
    if (records_.size() >= kMaxAddresses && records_.find(address) == records_.end()) {
        auto oldest = std::min_element(records_.begin(), records_.end(),
                                       [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        records_.erase(oldest);
    }
    // An existing record is left as it is. With the default policy, a first failure at 0 ms gives
    // delay 500, next 1000, settled 500; a second one recorded at 200 ms adds 1000 to the later of
    // 500 and 200, so settled is 1500 and the caller is told 1300.
    Record& record = records_.try_emplace(address, Record{policy_.first, now, now}).first->second;
    const auto delay = std::min(record.next, policy_.cap);
    record.next = std::min(delay * 2, policy_.cap);
    record.last = now;
    record.settled = std::max(record.settled, now) + delay;
    return untilThen(record.settled, now);
}

// Both tests matter when failed() calls pile up: 20 at one moment under the default policy add up
// to 71.5 s of delay, longer than the 60 s of quiet.
bool LoginDelay::forgottenLocked(const Record& record, TimePoint now) const
{
    // An address still inside a delay is kept whatever its last failure's age.
    return now - record.last >= policy_.quiet && now >= record.settled;
}

void LoginDelay::forgetQuietLocked(TimePoint now)
{
    std::erase_if(records_, [&](const auto& entry) { return forgottenLocked(entry.second, now); });
}

bool LoginDelay::pause(std::chrono::milliseconds span, int socket) const
{
    // Fixed once, so that signals and repeated polls do not lengthen the wait.
    const auto end = std::chrono::steady_clock::now() + span;
    for (;;) {
        // Only the hang-up is watched: input the client sends meanwhile waits for the session.
        pollfd waits[2] = {{stopped_, POLLIN, 0}, {socket, POLLRDHUP, 0}};
        const auto left = untilThen(end, std::chrono::steady_clock::now());
        // Sleeps in slices of at most 60 s, which keeps the count within poll()'s int: 150 s
        // becomes 60, 60 and 30. A negative socket is skipped by poll().
        const int ready = poll(waits, 2, static_cast<int>(std::min<int64_t>(left.count(), 60 * 1000)));
        if (ready < 0 && errno != EINTR) {
            return false;
        }
        if (ready > 0) {
            return false;  // stopped, or the client hung up (POLLRDHUP, POLLHUP, POLLERR)
        }
        // Only a time-out of the last slice completes the span; a signal or an earlier slice goes
        // round again.
        if (ready == 0 && left.count() <= 60 * 1000) {
            return true;
        }
    }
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
