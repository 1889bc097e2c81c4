#include "vxworks/addressSlots.h"

#include <algorithm>

AddressSlots::AddressSlots(unsigned perAddress, unsigned total, Share share)
    : perAddress_(std::max(1u, std::min(perAddress, total > 1 ? total - 1 : 1u))),
      total_(std::max(total, 1u)),
      share_(share)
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
    const auto ownFailure = oldestLocked(true, &address);
    if (ownFailure != connections_.end() || held.all > 0) {
        return ownFailure;
    }
    // Refused by the cap on all alone: an address that holds nothing gets the
    // room of the oldest connection not in use, one that failed a login
    // before any other.
    const auto failure = oldestLocked(true, nullptr);
    return failure != connections_.end() ? failure : oldestLocked(false, nullptr);
}

AddressSlots::Connections::iterator AddressSlots::oldestLocked(bool failedOnly, const std::string* address)
{
    return std::find_if(connections_.begin(), connections_.end(), [&](const auto& entry) {
        const Connection& connection = entry.second;
        return !connection.inUse && (!failedOnly || connection.failed) &&
               (address == nullptr || connection.address == *address);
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
