#pragma once
// Slowing down password guessing: a failed login is answered only after a
// delay that doubles with each further failure from the same address, up to
// a cap, and is forgotten after a quiet period (counted from the last
// failure) or a correct login. An address's attempts are settled one after
// the other: one that arrives while the address still waits out a failure
// is settled only once that delay has ended, so that an address guesses no
// faster over many connections than over one. A correct login adds no delay
// of its own. The caller waits in its own session alone; other sessions and
// other addresses go on meanwhile. Shared by the servers that take a login.
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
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

    // One login attempt of the client on socket, whose outcome is accepted:
    // waits until the address is due, records the outcome, and for a failure
    // then waits out its delay. Blocks the calling session alone. False when
    // the client hung up or stop() was called while it waited: the session
    // answers nothing and ends, and its slot is free at once; a failure
    // recorded before still delays the address's next attempt. socket -1
    // waits without watching a client.
    bool settle(const std::string& address, bool accepted, int socket);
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
    std::chrono::milliseconds dueLocked(const std::string& address, TimePoint now);
    std::chrono::milliseconds failedLocked(const std::string& address, TimePoint now);
    void forgetQuietLocked(TimePoint now);
    // Waits for span unless the client hangs up or the server stops (false).
    bool pause(std::chrono::milliseconds span, int socket) const;

    LoginDelayPolicy policy_;
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Record> records_;
    int stopped_;  // an event descriptor, readable once stop() was called
};

// The peer of a connected socket as LoginDelay names it (its IP address), or
// "" when the socket has none.
std::string loginDelayPeer(int socket);
