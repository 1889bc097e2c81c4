#pragma once
// The connections of a service, counted against its cap on all and against
// a share per client address below it, so that one address cannot take
// every slot; and the room a crowd of addresses cannot take. At the cap, a
// newcomer replaces the connection not yet in use (not logged in, or its
// request not yet arrived) that stands first to make way: one that failed a
// login, then one of an address with failed logins, then one of the address
// that holds the most, then one of the address that lost the most connections
// lately before they offered a login (replaced, or ended), the oldest among
// equals: an address whose connections keep arriving and being replaced
// goes before a newcomer that has not yet had the time a login takes. An
// address that holds nothing always gets in so; another only in place of a
// connection that stands before it would. The only connection of an address without failures is
// never replaced while its login is being checked, so that guessers who keep
// reconnecting do not end a user's login. An address's connections that
// failed a login make way for that address's newcomers first, so that a
// guesser does not shut out the users behind the same address. A login
// server's newcomer (Share::notInUse) refused because its address holds its
// share waits for a place instead, up
// to kWaitingPerAddress of them per address, in the order they came: a slot
// of its address given back, logged in, or a failed login of its address
// goes to the first of them, and a later newcomer of that address never
// passes it. Any task may call it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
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
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // perAddress slots for one address, at most total - 1 (but at least one),
    // so that the cap on all always leaves room for another address. Without
    // failing, no address counts as failing.
    AddressSlots(unsigned perAddress, unsigned total, Share share, Failing failing = {},
                 Clock clock = std::chrono::steady_clock::now);
    AddressSlots(const AddressSlots&) = delete;
    AddressSlots& operator=(const AddressSlots&) = delete;

    // Newcomers of one address that wait for a place at most; beyond them
    // (or beyond kWaitingPerAddress times the cap on all, from every address)
    // a newcomer is refused.
    static constexpr unsigned kWaitingPerAddress = 4;
    // A login server's connections lost before they offered a login count
    // against their address until it has lost none for this long, as a
    // failed login does; addresses remembered so at most.
    static constexpr std::chrono::seconds kLostRemembered{60};
    static constexpr size_t kLostAddresses = 4096;

    // Takes a slot for a connection from address, replacing another
    // connection where the rules above allow, or a place among its address's
    // waiting newcomers (placed() false until it has its slot); 0, taking
    // none, when it is refused. end is how the connection is ended should a
    // later one replace it: called with this object's lock held, by the task
    // that makes way for that later one, so that it must not call back; the
    // connection's slot is already free by then.
    Id take(const std::string& address, std::function<void()> end);
    // Whether the connection holds its slot (it no longer waits for one).
    bool placed(Id id);
    // Waits until the connection holds its slot: true; false once span has
    // passed or the client on socket hangs up (or its socket is shut down),
    // and its place is given up. Blocks the calling task alone.
    bool waitPlaced(Id id, std::chrono::milliseconds span, int socket);
    // The connection offered a login, which is being checked.
    void trying(Id id);
    // The connection is in use (logged in, or its request arrived): it is
    // replaced no more.
    void inUse(Id id);
    // The connection failed a login: it makes way first, for its own address's newcomers before all.
    void failed(Id id);
    // Gives back the slot (or the place in waiting) of a connection that
    // ends; one replaced is already free.
    void give(Id id);
    // The limit of one address after the bound above.
    unsigned perAddress() const { return perAddress_; }
    // How long a newcomer waits for its place: the login time-out, and one
    // login delay for each connection of its address that can stand before
    // it, as each such one that fails makes way at once.
    std::chrono::milliseconds placeWait(std::chrono::seconds loginTimeout, std::chrono::milliseconds delayCap) const
    {
        return loginTimeout + (perAddress_ + kWaitingPerAddress) * delayCap;
    }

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
    // failed, its address failing, the address's count, the connections it lost lately
    using Standing = std::tuple<bool, bool, unsigned, unsigned>;
    struct Lost {
        unsigned count = 0;
        std::chrono::steady_clock::time_point last;
    };
    // The addresses asked about during one take, each asked once.
    using FailingSeen = std::map<std::string, bool>;

    bool counted(const Connection& connection) const { return share_ == Share::all || !connection.inUse; }
    Connections::iterator replaceableLocked(const std::string& address, const Held& held);
    Connections::iterator firstToMakeWayLocked(FailingSeen& seen, Standing& standing);
    bool failingLocked(const std::string& address, FailingSeen& seen) const;
    unsigned lostLocked(const std::string& address) const;
    void noteLostLocked(const Connection& connection);
    Connections::iterator oldestOwnFailureLocked(const std::string& address);
    void dropLocked(Connections::iterator connection);
    // A waiting newcomer of address: one among few, and none of its address waits before it.
    bool mayWaitLocked(const std::string& address) const;
    // Gives the address's first waiting newcomers the places it has room for, in the order they came.
    void admitLocked(std::string address);  // a copy: the connection that names it may make way
    // The same for every address, the longest waiting first.
    void admitAllLocked();
    Id placeLocked(Id id, const std::string& address, std::function<void()> end);
    void forgetWaitingLocked(Id id);

    const unsigned perAddress_;
    const unsigned total_;
    const Share share_;
    const Failing failing_;
    const Clock clock_;
    std::mutex mutex_;
    Connections connections_;
    std::map<std::string, Held> held_;  // addresses holding none are not kept
    std::map<std::string, Lost> lost_;
    struct Waiting {
        std::string address;
        std::function<void()> end;
    };
    std::map<Id, Waiting> waiting_;
    std::map<std::string, std::deque<Id>> lines_;  // the waiting of each address, first come first; none empty
    std::condition_variable admitted_;
    Id next_ = 1;
};
