/*
 * Hands out a bounded number of connection slots, with a share per client address, and decides
 * which connection gives way when none is free. A newcomer is placed, put in its address's line,
 * or refused; a slot given back, a login completed or a login failed then moves waiting newcomers
 * into place. The maps of connections, counts, losses and lines change together under one mutex,
 * which the methods ending in Locked expect to be held already. Ids grow with arrival, so the
 * order of the connection map doubles as age.
 */
#include "vxworks/addressSlots.h"

#include <poll.h>

#include <algorithm>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kHangUpPoll{100};

// Whether the client on socket hung up, or the server shut the socket down.
bool hungUp(int socket)
{
    pollfd watched{socket, POLLRDHUP, 0};
    return poll(&watched, 1, 0) > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

// The inner bound applies first, then the floor of one: a share of 10 with a total of 8 becomes 7,
// and with a total of 1 or a share of 0 it becomes 1.
AddressSlots::AddressSlots(unsigned perAddress, unsigned total, Share share, Failing failing, Clock clock)
    : perAddress_(std::max(1u, std::min(perAddress, total > 1 ? total - 1 : 1u))),
      total_(std::max(total, 1u)),
      share_(share),
      failing_(std::move(failing)),
      clock_(std::move(clock))
{
}

AddressSlots::Id AddressSlots::take(const std::string& address, std::function<void()> end)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Drawn before the outcome is known, so a newcomer that waits keeps its arrival rank once
    // placed; a refused one merely uses up a number.
    const Id id = next_++;
    // Once some of an address wait, its newcomers wait behind them.
    if (lines_.count(address) == 0) {
        const auto found = held_.find(address);
        const Held held = found == held_.end() ? Held{} : found->second;
        if (connections_.size() < total_ && held.counted < perAddress_) {
            return placeLocked(id, address, std::move(end));
        }
        const auto replaced = replaceableLocked(address, held);
        if (replaced != connections_.end()) {
            // Moved out first, because dropping erases the entry that holds it.
            const std::function<void()> endReplaced = std::move(replaced->second.end);
            dropLocked(replaced);
            endReplaced();
            return placeLocked(id, address, std::move(end));
        }
        if (held.counted < perAddress_) {
            return 0;  // refused by the cap on all alone
        }
    }
    if (!mayWaitLocked(address)) {
        return 0;
    }
    waiting_[id] = Waiting{address, std::move(end)};
    lines_[address].push_back(id);
    return id;
}

bool AddressSlots::placed(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Looks at the waiting alone, so an id already replaced or given back reads as placed too.
    return waiting_.count(id) == 0;
}

bool AddressSlots::waitPlaced(Id id, std::chrono::milliseconds span, int socket)
{
    const auto deadline = std::chrono::steady_clock::now() + span;
    std::unique_lock<std::mutex> lock(mutex_);
    // The waiting list is checked before the deadline, so a place won in the last moment still
    // counts. The wait releases the mutex, which lets other tasks give slots back meanwhile.
    while (waiting_.count(id) != 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline || hungUp(socket)) {
            forgetWaitingLocked(id);
            return false;
        }
        // A client that hangs up while it waits is noticed within a poll.
        admitted_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(deadline - now, kHangUpPoll));
    }
    return true;
}

void AddressSlots::trying(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    // The connection may have been replaced in the meantime; its id is then unknown and the call
    // does nothing.
    if (found != connections_.end()) {
        found->second.trying = true;
    }
}

void AddressSlots::inUse(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    // The second test keeps a repeated call from taking the same connection off its address's
    // count twice.
    if (found == connections_.end() || found->second.inUse) {
        return;
    }
    found->second.inUse = true;
    if (share_ == Share::notInUse) {
        --held_[found->second.address].counted;
        admitLocked(found->second.address);
    }
}

void AddressSlots::failed(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    if (found != connections_.end()) {
        found->second.failed = true;
        // The failure makes way for its address's first waiting newcomer at once.
        admitLocked(found->second.address);
    }
}

void AddressSlots::give(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    if (found != connections_.end()) {
        dropLocked(found);
        // Every address is tried, since the place freed under the cap on all may suit a line other
        // than this address's.
        admitAllLocked();
    } else {
        forgetWaitingLocked(id);
    }
}

AddressSlots::Connections::iterator AddressSlots::replaceableLocked(const std::string& address, const Held& held)
{
    // A guess of the newcomer's own address goes first: the address holds no more for it.
    const auto ownFailure = oldestOwnFailureLocked(address);
    // With the share full and no failure of its own, this returns end(): another address's
    // connection would not lower this address's count.
    if (ownFailure != connections_.end() || held.counted >= perAddress_) {
        return ownFailure;
    }
    // Refused by the cap on all alone.
    FailingSeen seen;
    Standing first;
    const auto replaced = firstToMakeWayLocked(seen, first);
    if (replaced == connections_.end() || held.all == 0) {
        return replaced;
    }
    // Where the newcomer would stand once in: it takes the place of one that stands before it only.
    const Standing newcomer{false, failingLocked(address, seen), held.counted + 1, lostLocked(address)};
    // Compared field by field, and strictly. With no failures or losses, an address holding 1
    // stands at 2: it displaces one of an address holding 3, but not one of an address holding 2.
    return newcomer < first ? replaced : connections_.end();
}

AddressSlots::Connections::iterator AddressSlots::firstToMakeWayLocked(FailingSeen& seen, Standing& standing)
{
    auto first = connections_.end();
    for (auto entry = connections_.begin(); entry != connections_.end(); ++entry) {
        const Connection& connection = entry->second;
        if (connection.inUse) {
            continue;
        }
        const bool failing = failingLocked(connection.address, seen);
        const unsigned count = held_.at(connection.address).counted;
        // A user's login from a clean address is not cut short while it is checked.
        if (connection.trying && !connection.failed && !failing && count == 1) {
            continue;
        }
        const Standing candidate{connection.failed, failing, count, lostLocked(connection.address)};
        // Strictly less, so among equals the first met stays chosen, which is the oldest.
        if (first == connections_.end() || standing < candidate) {
            first = entry;
            standing = candidate;
        }
    }
    return first;
}

bool AddressSlots::failingLocked(const std::string& address, FailingSeen& seen) const
{
    if (!failing_) {
        return false;
    }
    const auto [known, added] = seen.try_emplace(address, false);
    if (added) {
        // Runs with the mutex held, so the callback must not call into this object.
        known->second = failing_(address);
    }
    return known->second;
}

unsigned AddressSlots::lostLocked(const std::string& address) const
{
    const auto found = lost_.find(address);
    return found == lost_.end() || clock_() - found->second.last >= kLostRemembered ? 0 : found->second.count;
}

void AddressSlots::noteLostLocked(const Connection& connection)
{
    // A request server's connection is idle until its request comes, and no login is asked of it.
    if (share_ != Share::notInUse || connection.inUse || connection.trying || connection.failed) {
        return;
    }
    const auto now = clock_();
    // Only a new address needs room. Expired entries go first; if the table is still full, the
    // address whose last loss is oldest is forgotten.
    if (lost_.size() >= kLostAddresses && lost_.count(connection.address) == 0) {
        std::erase_if(lost_, [&](const auto& entry) { return now - entry.second.last >= kLostRemembered; });
        if (lost_.size() >= kLostAddresses) {
            lost_.erase(std::min_element(lost_.begin(), lost_.end(), [](const auto& a, const auto& b) {
                return a.second.last < b.second.last;
            }));
        }
    }
    // Reads 0 once the last loss is 60 seconds old, so the count then restarts at 1.
    const unsigned before = lostLocked(connection.address);
    lost_[connection.address] = Lost{std::max(before, before + 1), now};  // a crowd that never stops stays counted
}

AddressSlots::Connections::iterator AddressSlots::oldestOwnFailureLocked(const std::string& address)
{
    return std::find_if(connections_.begin(), connections_.end(), [&](const auto& entry) {
        const Connection& connection = entry.second;
        return !connection.inUse && connection.failed && connection.address == address;
    });
}

void AddressSlots::dropLocked(Connections::iterator connection)
{
    // Must come before the erase, as it reads the connection's address and flags.
    noteLostLocked(connection->second);
    const auto held = held_.find(connection->second.address);
    --held->second.all;
    // A login server's connection in use was already taken off when it logged in.
    held->second.counted -= counted(connection->second) ? 1 : 0;
    if (held->second.all == 0) {
        held_.erase(held);
    }
    connections_.erase(connection);
}

bool AddressSlots::mayWaitLocked(const std::string& address) const
{
    if (share_ == Share::all) {
        return false;  // a request server's connections do not wait for a place
    }
    const auto line = lines_.find(address);
    const size_t ahead = line == lines_.end() ? 0 : line->second.size();
    // With a total of 20, at most 80 wait over all addresses.
    return ahead < kWaitingPerAddress && waiting_.size() < size_t{kWaitingPerAddress} * total_;
}

void AddressSlots::admitLocked(std::string address)
{
    for (auto line = lines_.find(address); line != lines_.end();) {
        const auto found = held_.find(address);
        const Held held = found == held_.end() ? Held{} : found->second;
        // Dropping one failure lowers both the address's count and the total by one, enough for
        // one newcomer, so each pass places exactly one.
        if (held.counted >= perAddress_ || connections_.size() >= total_) {
            // Only a failed login of its own address makes way for a waiting newcomer.
            const auto failure = oldestOwnFailureLocked(address);
            if (failure == connections_.end()) {
                return;
            }
            const std::function<void()> endFailure = std::move(failure->second.end);
            dropLocked(failure);
            endFailure();
        }
        const Id first = line->second.front();
        line->second.pop_front();
        if (line->second.empty()) {
            lines_.erase(line);
            // Ends the loop, as the erased iterator must not be used again.
            line = lines_.end();
        }
        auto waiting = waiting_.extract(first);
        placeLocked(first, address, std::move(waiting.mapped().end));
        // All are woken because the waiters share one condition and each looks for its own id.
        admitted_.notify_all();
    }
}

void AddressSlots::admitAllLocked()
{
    // A copy, since admitting erases lines that run empty while they would be walked.
    std::vector<std::pair<Id, std::string>> firsts;
    for (const auto& [address, line] : lines_) {
        firsts.emplace_back(line.front(), address);
    }
    std::sort(firsts.begin(), firsts.end());
    for (const auto& first : firsts) {
        admitLocked(first.second);
    }
}

AddressSlots::Id AddressSlots::placeLocked(Id id, const std::string& address, std::function<void()> end)
{
    Connection& connection = connections_[id];
    connection.address = address;
    connection.end = std::move(end);
    Held& holding = held_[address];
    ++holding.all;
    // A new connection is not in use yet, so it counts under either kind of share.
    holding.counted += counted(connection) ? 1 : 0;
    return id;
}

void AddressSlots::forgetWaitingLocked(Id id)
{
    const auto waiting = waiting_.find(id);
    if (waiting == waiting_.end()) {
        return;
    }
    const auto line = lines_.find(waiting->second.address);
    // The waiting map and the lines hold the same ids, so the line found here exists; both must be
    // changed together.
    std::erase(line->second, id);
    if (line->second.empty()) {
        lines_.erase(line);
    }
    waiting_.erase(waiting);
}
