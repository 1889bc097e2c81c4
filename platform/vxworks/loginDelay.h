#pragma once
// Slowing down password guessing: a failed login is answered only after a
// delay that doubles with each further failure from the same address, up to
// a cap, and is forgotten after a quiet period or a correct login. A correct
// login is never delayed, and the caller waits in the failing session alone,
// so other sessions go on meanwhile. Shared by the servers that take a login.
#include <chrono>
#include <condition_variable>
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
    LoginDelay(const LoginDelay&) = delete;
    LoginDelay& operator=(const LoginDelay&) = delete;

    // Records a failed login from address (any text that names the peer) and
    // returns how long the caller waits before it answers. Does not block;
    // any task may call it.
    std::chrono::milliseconds failed(const std::string& address);
    // failed(), then holds up the calling session alone for the delay; false
    // when stop() ended the wait early. The client's going away does not end
    // it: its slot stays taken, so that reconnecting does not speed up guessing.
    bool failedPause(const std::string& address);
    // A correct login from address: its failures are forgotten.
    void succeeded(const std::string& address);
    // The server stops: every pause, now and later, ends at once.
    void stop();

    // Addresses remembered at most; beyond it the longest quiet is dropped.
    static constexpr size_t kMaxAddresses = 4096;

private:
    struct Record {
        std::chrono::milliseconds next;  // the delay of the address's next failure
        std::chrono::steady_clock::time_point last;
    };
    void forgetQuietLocked(std::chrono::steady_clock::time_point now);

    LoginDelayPolicy policy_;
    Clock clock_;
    std::mutex mutex_;
    std::map<std::string, Record> records_;
    bool stopping_ = false;
    std::condition_variable stopped_;  // told when stopping_ is set
};

// The peer of a connected socket as LoginDelay names it (its IP address), or
// "" when the socket has none.
std::string loginDelayPeer(int socket);
