#pragma once
// The connections of a service, counted against its cap on all and against
// a share per client address below it, so that one address cannot take
// every slot; and the room a crowd of addresses cannot take. At the cap, a
// connection from an address that holds nothing replaces the oldest one not
// yet in use (not logged in, or its request not yet arrived), so that a
// newcomer gets in whatever a crowd holds; an address's connections that
// failed a login make way for that address's newcomers, so that a guesser
// does not shut out the users behind the same address. Any task may call it.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class AddressSlots {
public:
    // What counts against an address's share: its connections not yet in use
    // (a login server's), or all of them.
    enum class Share { notInUse, all };
    // A connection taken; 0 is none.
    using Id = uint64_t;

    // perAddress slots for one address, at most total - 1 (but at least one),
    // so that the cap on all always leaves room for another address.
    AddressSlots(unsigned perAddress, unsigned total, Share share);
    AddressSlots(const AddressSlots&) = delete;
    AddressSlots& operator=(const AddressSlots&) = delete;

    // Takes a slot for a connection from address, replacing another
    // connection where the rules above allow; 0, taking none, when it is
    // refused. end is how the connection is ended should a later one replace
    // it: called with this object's lock held, by the task that takes that
    // later slot, so that it must not call back; the connection's slot is
    // already free by then.
    Id take(const std::string& address, std::function<void()> end);
    // The connection is in use (logged in, or its request arrived): it is
    // replaced no more.
    void inUse(Id id);
    // The connection failed a login: its own address's newcomers replace it first.
    void failed(Id id);
    // Gives back the slot of a connection that ends; one replaced is already free.
    void give(Id id);
    // The limit of one address after the bound above.
    unsigned perAddress() const { return perAddress_; }

private:
    struct Connection {
        std::string address;
        bool inUse = false;
        bool failed = false;
        std::function<void()> end;
    };
    struct Held {
        unsigned all = 0;
        unsigned counted = 0;  // against the share
    };
    using Connections = std::map<Id, Connection>;  // oldest first

    bool counted(const Connection& connection) const { return share_ == Share::all || !connection.inUse; }
    Connections::iterator replaceableLocked(const std::string& address, const Held& held);
    Connections::iterator oldestLocked(bool failedOnly, const std::string* address);
    void dropLocked(Connections::iterator connection);

    const unsigned perAddress_;
    const unsigned total_;
    const Share share_;
    std::mutex mutex_;
    Connections connections_;
    std::map<std::string, Held> held_;  // addresses holding none are not kept
    Id next_ = 1;
};
