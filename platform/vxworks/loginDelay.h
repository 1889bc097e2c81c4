#pragma once
// Slowing down password guessing: a failed login is answered only after a
// delay that doubles with each further failure from the same address, up to
// a cap, and is forgotten after a quiet period (counted from the last
// failure) or a correct login. An address's attempts are settled one after
// the other, in the order they came: one that arrives while the address
// still waits out a failure is settled only once that delay has ended and
// the attempts before it are settled, so that an address guesses no faster
// over many connections than over one, and a login that waits is never
// passed by later guesses. A correct login adds no delay of its own. The caller waits in its own session alone; other sessions and
// other addresses go on meanwhile. Shared by the servers that take a login.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct LoginDelayPolicy {
    std::chrono::milliseconds first{500};  // after the first failure
    std::chrono::milliseconds cap{4000};   // no failure waits longer
    std::chrono::seconds quiet{60};        // without a failure, an address starts over
};

class LoginDelay {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit LoginDelay(LoginDelayPolicy policy = {}, Clock clock = std::chrono::steady_clock::now);
    ~LoginDelay();
    LoginDelay(const LoginDelay&) = delete;
    LoginDelay& operator=(const LoginDelay&) = delete;

    // How long from now until address may settle its next attempt: the rest
    // of its last failure's delay, or zero. Does not block; any task.
    std::chrono::milliseconds due(const std::string& address);
    // Records a failed login from address (any text that names the peer) and
    // returns how long from now the caller holds its answer back: its own
    // delay, counted from the end of the address's previous delay while that
    // runs. Does not block; any task.
    std::chrono::milliseconds failed(const std::string& address);
    // A correct login from address: its failures are forgotten.
    void succeeded(const std::string& address);
    // Whether logins from address failed lately: its failures are not yet forgotten.
    bool failing(const std::string& address);

    // An attempt's place in its address's line; attempts are settled in the
    // order they joined. Each call any task.
    using Ticket = uint64_t;
    Ticket join(const std::string& address);
    // How long from now until the attempt may be settled: zero once the
    // address is due and the attempt stands first in its line. The caller
    // settles it (failed or succeeded) and leaves at once.
    std::chrono::milliseconds turnIn(const std::string& address, Ticket ticket);
    // The attempt leaves its address's line: it was settled, or its client went.
    void leave(const std::string& address, Ticket ticket);
    // The attempts in address's line.
    size_t waiting(const std::string& address);

    // One login attempt of the client on socket, whose outcome is accepted:
    // waits for its turn in the address's line, records the outcome, and for
    // a failure calls recorded, then waits out its delay. Blocks the calling
    // session alone. False when the client hung up or stop() was called while
    // it waited: the session answers nothing and ends, and its slot is free at
    // once; a failure recorded before still delays the address's next
    // attempt. socket -1 waits without watching a client.
    bool settle(const std::string& address, bool accepted, int socket, const std::function<void()>& recorded = {});
    // The server stops: every wait of settle(), now and later, ends at once.
    void stop();

    // Addresses remembered at most; beyond it the longest quiet is dropped.
    static constexpr size_t kMaxAddresses = 4096;

private:
    struct Record {
        std::chrono::milliseconds next;                 // the delay of the address's next failure
        std::chrono::steady_clock::time_point last;     // its last failure
        std::chrono::steady_clock::time_point settled;  // when that failure's delay ends
    };
    using TimePoint = std::chrono::steady_clock::time_point;
    bool forgottenLocked(const Record& record, TimePoint now) const;
    std::chrono::milliseconds dueLocked(const std::string& address, TimePoint now);
    Ticket joinLocked(const std::string& address);
    std::chrono::milliseconds turnInLocked(const std::string& address, Ticket ticket, TimePoint now);
    void leaveLocked(const std::string& address, Ticket ticket);
    std::chrono::milliseconds failedLocked(const std::string& address, TimePoint now);
    void forgetQuietLocked(TimePoint now);
    // Waits for span unless the client hangs up or the server stops (false).
    bool pause(std::chrono::milliseconds span, int socket) const;

    LoginDelayPolicy policy_;
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Record> records_;
    std::map<std::string, std::set<Ticket>> lines_;  // addresses with none waiting are not kept
    Ticket nextTicket_ = 1;
    int stopped_;  // an event descriptor, readable once stop() was called
};

// The peer of a connected socket as LoginDelay names it (its IP address), or
// "" when the socket has none.
std::string loginDelayPeer(int socket);
