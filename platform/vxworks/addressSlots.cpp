#include "vxworks/addressSlots.h"

#include <algorithm>

AddressSlots::AddressSlots(unsigned perAddress, unsigned total)
    : perAddress_(std::max(1u, std::min(perAddress, total > 1 ? total - 1 : 1u)))
{
}

bool AddressSlots::take(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    unsigned& held = held_[address];
    if (held >= perAddress_) {
        return false;
    }
    ++held;
    return true;
}

void AddressSlots::give(const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = held_.find(address);
    if (found != held_.end() && --found->second == 0) {
        held_.erase(found);
    }
}
