#pragma once
// What each client address holds of a service (its connections, or its
// sessions not yet logged in), counted against a limit per address below
// the service's cap on all, so that one address cannot take every slot and
// shut the others out. Any task may call it.
#include <map>
#include <mutex>
#include <string>

class AddressSlots {
public:
    // perAddress slots for one address, at most total - 1 (but at least one),
    // so that the cap on all always leaves room for another address.
    AddressSlots(unsigned perAddress, unsigned total);
    AddressSlots(const AddressSlots&) = delete;
    AddressSlots& operator=(const AddressSlots&) = delete;

    // Takes a slot for address; false, taking none, when it holds all of its own.
    bool take(const std::string& address);
    // Gives back a slot that take() gave.
    void give(const std::string& address);
    // The limit of one address after the bound above.
    unsigned perAddress() const { return perAddress_; }

private:
    const unsigned perAddress_;
    std::mutex mutex_;
    std::map<std::string, unsigned> held_;  // addresses holding none are not kept
};
