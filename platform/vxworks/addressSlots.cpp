#include "vxworks/addressSlots.h"

#include <algorithm>

AddressSlots::AddressSlots(unsigned perAddress, unsigned total, Share share, Failing failing)
    : perAddress_(std::max(1u, std::min(perAddress, total > 1 ? total - 1 : 1u))),
      total_(std::max(total, 1u)),
      share_(share),
      failing_(std::move(failing))
{
}

AddressSlots::Id AddressSlots::take(const std::string& address, std::function<void()> end)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = held_.find(address);
    const Held held = found == held_.end() ? Held{} : found->second;
    if (connections_.size() >= total_ || held.counted >= perAddress_) {
        const auto replaced = replaceableLocked(address, held);
        if (replaced == connections_.end()) {
            return 0;
        }
        const std::function<void()> endReplaced = std::move(replaced->second.end);
        dropLocked(replaced);
        endReplaced();
    }
    const Id id = next_++;
    Connection& connection = connections_[id];
    connection.address = address;
    connection.end = std::move(end);
    Held& holding = held_[address];
    ++holding.all;
    holding.counted += counted(connection) ? 1 : 0;
    return id;
}

void AddressSlots::trying(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    if (found != connections_.end()) {
        found->second.trying = true;
    }
}

void AddressSlots::inUse(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    if (found == connections_.end() || found->second.inUse) {
        return;
    }
    if (share_ == Share::notInUse) {
        --held_[found->second.address].counted;
    }
    found->second.inUse = true;
}

void AddressSlots::failed(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    if (found != connections_.end()) {
        found->second.failed = true;
    }
}

void AddressSlots::give(Id id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = connections_.find(id);
    if (found != connections_.end()) {
        dropLocked(found);
    }
}

AddressSlots::Connections::iterator AddressSlots::replaceableLocked(const std::string& address, const Held& held)
{
    // A guess of the newcomer's own address goes first: the address holds no more for it.
    const auto ownFailure = oldestOwnFailureLocked(address);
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
    const Standing newcomer{false, failingLocked(address, seen), held.counted + 1};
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
        const Standing candidate{connection.failed, failing, count};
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
        known->second = failing_(address);
    }
    return known->second;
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
    const auto held = held_.find(connection->second.address);
    --held->second.all;
    held->second.counted -= counted(connection->second) ? 1 : 0;
    if (held->second.all == 0) {
        held_.erase(held);
    }
    connections_.erase(connection);
}
