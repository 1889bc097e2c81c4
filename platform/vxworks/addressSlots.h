#pragma once
// The connections of a service, counted against its cap on all and against
// a share per client address below it, so that one address cannot take
// every slot; and the room a crowd of addresses cannot take. At the cap, a
// newcomer replaces the connection not yet in use (not logged in, or its
// request not yet arrived) that stands first to make way: one that failed a
// login, then one of an address with failed logins, then one of the address
// that holds the most, the oldest among equals. An address that holds nothing
// always gets in so; another only in place of a connection that stands
// before it would. The only connection of an address without failures is
// never replaced while its login is being checked, so that guessers who keep
// reconnecting do not end a user's login. An address's connections that
// failed a login make way for that address's newcomers first, so that a
// guesser does not shut out the users behind the same address. Any task may
// call it.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>

class AddressSlots {
public:
    // What counts against an address's share: its connections not yet in use
    // (a login server's), or all of them.
    enum class Share { notInUse, all };
    // A connection taken; 0 is none.
    using Id = uint64_t;
    // Whether logins from an address have failed lately (LoginDelay::failing).
    using Failing = std::function<bool(const std::string& address)>;

    // perAddress slots for one address, at most total - 1 (but at least one),
    // so that the cap on all always leaves room for another address. Without
    // failing, no address counts as failing.
    AddressSlots(unsigned perAddress, unsigned total, Share share, Failing failing = {});
    AddressSlots(const AddressSlots&) = delete;
    AddressSlots& operator=(const AddressSlots&) = delete;

    // Takes a slot for a connection from address, replacing another
    // connection where the rules above allow; 0, taking none, when it is
    // refused. end is how the connection is ended should a later one replace
    // it: called with this object's lock held, by the task that takes that
    // later slot, so that it must not call back; the connection's slot is
    // already free by then.
    Id take(const std::string& address, std::function<void()> end);
    // The connection offered a login, which is being checked.
    void trying(Id id);
    // The connection is in use (logged in, or its request arrived): it is
    // replaced no more.
    void inUse(Id id);
    // The connection failed a login: it makes way first, for its own address's newcomers before all.
    void failed(Id id);
    // Gives back the slot of a connection that ends; one replaced is already free.
    void give(Id id);
    // The limit of one address after the bound above.
    unsigned perAddress() const { return perAddress_; }

private:
    struct Connection {
        std::string address;
        bool inUse = false;
        bool trying = false;
        bool failed = false;
        std::function<void()> end;
    };
    struct Held {
        unsigned all = 0;
        unsigned counted = 0;  // against the share
    };
    using Connections = std::map<Id, Connection>;  // oldest first
    // How readily a connection makes way at the cap: the greater first.
    using Standing = std::tuple<bool, bool, unsigned>;  // failed, its address failing, the address's count
    // The addresses asked about during one take, each asked once.
    using FailingSeen = std::map<std::string, bool>;

    bool counted(const Connection& connection) const { return share_ == Share::all || !connection.inUse; }
    Connections::iterator replaceableLocked(const std::string& address, const Held& held);
    Connections::iterator firstToMakeWayLocked(FailingSeen& seen, Standing& standing);
    bool failingLocked(const std::string& address, FailingSeen& seen) const;
    Connections::iterator oldestOwnFailureLocked(const std::string& address);
    void dropLocked(Connections::iterator connection);

    const unsigned perAddress_;
    const unsigned total_;
    const Share share_;
    const Failing failing_;
    std::mutex mutex_;
    Connections connections_;
    std::map<std::string, Held> held_;  // addresses holding none are not kept
    Id next_ = 1;
};
