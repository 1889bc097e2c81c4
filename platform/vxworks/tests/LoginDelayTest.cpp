// The growing answer delay of failed logins, on a clock the test moves, and
// the waits of a session's attempts on real time.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/loginDelay.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

class LoginDelayTest : public testing::Test {
protected:
    std::chrono::steady_clock::time_point now_{};
    LoginDelay delay_{LoginDelayPolicy{milliseconds(500), milliseconds(4000), seconds(60)}, [this] { return now_; }};
};

TEST_F(LoginDelayTest, FailuresFromOneAddressDoubleTheDelayUpToTheCap)
{
    const std::vector<long> expected = {500, 1000, 2000, 4000, 4000, 4000};
    for (long ms : expected) {
        EXPECT_EQ(delay_.failed("10.0.0.1").count(), ms);
        now_ += seconds(5);  // the caller waited; still well inside the quiet period
    }
}

TEST_F(LoginDelayTest, WhatEndsOrSparesTheGrowth)
{
    struct Case {
        const char* name;
        void (*between)(LoginDelay&, std::chrono::steady_clock::time_point&);
        long secondDelay;
    } const cases[] = {
        {"nothing", [](LoginDelay&, auto&) {}, 1000},
        {"a quiet period", [](LoginDelay&, auto& now) { now += seconds(59); }, 500},
        {"almost a quiet period", [](LoginDelay&, auto& now) { now += seconds(58); }, 1000},
        {"a correct login", [](LoginDelay& d, auto&) { d.succeeded("10.0.0.1"); }, 500},
        {"a correct login settled", [](LoginDelay& d, auto&) { d.settle("10.0.0.1", true, -1); }, 500},
        {"another address failing", [](LoginDelay& d, auto&) { d.failed("10.0.0.2"); }, 1000},
        {"another address logging in", [](LoginDelay& d, auto&) { d.succeeded("10.0.0.2"); }, 1000},
    };
    for (const Case& c : cases) {
        std::chrono::steady_clock::time_point now{};
        LoginDelay delay(LoginDelayPolicy{}, [&now] { return now; });
        EXPECT_EQ(delay.failed("10.0.0.1").count(), 500) << c.name;
        now += seconds(1);  // the first delay has been waited out
        c.between(delay, now);
        EXPECT_EQ(delay.failed("10.0.0.1").count(), c.secondDelay) << c.name;
    }
}

TEST_F(LoginDelayTest, AFullTableDropsTheAddressQuietLongestAndKeepsTheRecentOnes)
{
    delay_.failed("oldest");
    delay_.failed("oldest");
    now_ += seconds(1);
    delay_.failed("recent");
    for (size_t i = 0; i + 2 < LoginDelay::kMaxAddresses; ++i) {
        delay_.failed("filler " + std::to_string(i));
    }
    delay_.failed("one more");
    now_ += seconds(1);  // every delay has ended
    EXPECT_EQ(delay_.failed("recent").count(), 1000);
    EXPECT_EQ(delay_.failed("oldest").count(), 500);
}

// Failures from one address that arrive together are settled one after the
// other, each waiting out the delays before it, as they would in sequence;
// other addresses are not held up by them.
TEST_F(LoginDelayTest, FailuresInParallelWaitBehindTheOnesBefore)
{
    struct Step {
        const char* what;
        long advance;  // ms the clock moves first
        const char* address;
        bool fails;    // else: only asks how long until the address is due
        long expected; // ms
    } const steps[] = {
        {"first failure", 0, "10.0.0.1", true, 500},
        {"second at once: after the first, then its own", 0, "10.0.0.1", true, 1500},
        {"third at once", 0, "10.0.0.1", true, 3500},
        {"the address is due when the third has ended", 0, "10.0.0.1", false, 3500},
        {"another address is due at once", 0, "10.0.0.2", false, 0},
        {"another address's first failure", 0, "10.0.0.2", true, 500},
        {"partway through", 1000, "10.0.0.1", false, 2500},
        {"a failure once all have ended waits its own", 3000, "10.0.0.1", true, 4000},
    };
    for (const Step& step : steps) {
        now_ += milliseconds(step.advance);
        const milliseconds got = step.fails ? delay_.failed(step.address) : delay_.due(step.address);
        EXPECT_EQ(got.count(), step.expected) << step.what;
    }
}

// An address's attempts take their turns in the order they came: one that
// waits is settled before later ones, whatever it offers, and one whose
// client goes leaves its place to the next.
TEST_F(LoginDelayTest, AttemptsTakeTheirTurnsInTheOrderTheyCame)
{
    const std::string address = "10.0.0.1";
    delay_.failed(address);
    const LoginDelay::Ticket first = delay_.join(address);
    const LoginDelay::Ticket user = delay_.join(address);
    const LoginDelay::Ticket later = delay_.join(address);
    EXPECT_EQ(delay_.waiting(address), 3u);
    EXPECT_EQ(delay_.waiting("10.0.0.2"), 0u);
    EXPECT_EQ(delay_.turnIn(address, first).count(), 500);
    EXPECT_GE(delay_.turnIn(address, user).count(), 500);

    now_ += milliseconds(500);  // the address is due
    EXPECT_EQ(delay_.turnIn(address, first).count(), 0);
    EXPECT_GT(delay_.turnIn(address, user).count(), 0) << "passed the one before it";
    EXPECT_GT(delay_.turnIn(address, later).count(), 0) << "passed the ones before it";
    delay_.failed(address);
    delay_.leave(address, first);

    EXPECT_EQ(delay_.turnIn(address, user).count(), 1000);
    now_ += milliseconds(1000);
    EXPECT_EQ(delay_.turnIn(address, user).count(), 0);
    EXPECT_GT(delay_.turnIn(address, later).count(), 0);
    delay_.succeeded(address);
    delay_.leave(address, user);
    EXPECT_EQ(delay_.turnIn(address, later).count(), 0);

    // A client that goes leaves its place.
    delay_.failed(address);
    const LoginDelay::Ticket gone = delay_.join(address);
    const LoginDelay::Ticket next = delay_.join(address);
    delay_.leave(address, later);
    delay_.leave(address, gone);
    now_ += milliseconds(500);
    EXPECT_EQ(delay_.turnIn(address, next).count(), 0);
    delay_.leave(address, next);
    EXPECT_EQ(delay_.waiting(address), 0u);
}

// Whether an address counts as guessing: from its first failure until a
// correct login or a quiet period forgets its failures.
TEST_F(LoginDelayTest, AnAddressFailsUntilItsFailuresAreForgotten)
{
    EXPECT_FALSE(delay_.failing("10.0.0.1"));
    delay_.failed("10.0.0.1");
    EXPECT_TRUE(delay_.failing("10.0.0.1"));
    EXPECT_FALSE(delay_.failing("10.0.0.2"));
    now_ += seconds(59);
    EXPECT_TRUE(delay_.failing("10.0.0.1"));
    now_ += seconds(1);
    EXPECT_FALSE(delay_.failing("10.0.0.1"));
    delay_.failed("10.0.0.1");
    delay_.succeeded("10.0.0.1");
    EXPECT_FALSE(delay_.failing("10.0.0.1"));
}

TEST_F(LoginDelayTest, TheQuietPeriodCountsFromTheLastFailure)
{
    // Each failure inside 60 s of the one before: the growth goes on.
    const std::vector<std::pair<long, long>> failures = {{0, 500}, {40, 1000}, {80, 2000}, {139, 4000}, {200, 500}};
    for (const auto& [second, expected] : failures) {
        now_ = std::chrono::steady_clock::time_point{} + seconds(second);
        EXPECT_EQ(delay_.failed("10.0.0.1").count(), expected) << "at " << second << " s";
    }
}

// A connected socket pair: the server's end, and the client's, which can hang up.
class ClientLink {
public:
    ClientLink() { socketpair(AF_UNIX, SOCK_STREAM, 0, ends_); }
    ~ClientLink()
    {
        close(ends_[0]);
        hangUp();
    }
    int server() const { return ends_[0]; }
    int client() const { return ends_[1]; }
    void hangUp()
    {
        if (ends_[1] >= 0) {
            close(ends_[1]);
            ends_[1] = -1;
        }
    }

private:
    int ends_[2] = {-1, -1};
};

// A session waits out its delay unless the server stops, which ends every
// wait at once, the ones running and the ones to come.
TEST(LoginDelaySettle, WaitsOutTheDelayUnlessTheServerStops)
{
    LoginDelay delay(LoginDelayPolicy{milliseconds(50), seconds(30), seconds(60)});
    ClientLink link;
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(delay.settle("10.0.0.1", false, link.server()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));

    for (int i = 0; i < 9; ++i) {
        delay.failed("10.0.0.3");  // the address is due in minutes
    }
    start = std::chrono::steady_clock::now();
    std::future<bool> waiting = std::async(std::launch::async, [&] { return delay.settle("10.0.0.3", false, -1); });
    std::this_thread::sleep_for(milliseconds(100));
    delay.stop();
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(delay.settle("10.0.0.3", true, -1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
}

// A client that hangs up while it waits, for its turn or for its own
// failure's delay, ends the wait at once (its session frees its slot); the
// failure it was told nothing of still delays the address.
TEST(LoginDelaySettle, AClientThatHangsUpEndsItsWaitAndItsFailureStillCounts)
{
    for (bool queued : {false, true}) {
        LoginDelay delay(LoginDelayPolicy{seconds(30), seconds(30), seconds(60)});
        ClientLink link;
        if (queued) {
            delay.failed("10.0.0.1");
        }
        const auto start = std::chrono::steady_clock::now();
        std::future<bool> waiting = std::async(std::launch::async, [&] { return delay.settle("10.0.0.1", false, link.server()); });
        ASSERT_EQ(waiting.wait_for(milliseconds(100)), std::future_status::timeout) << queued;
        link.hangUp();
        EXPECT_FALSE(waiting.get()) << queued;
        EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10)) << queued;
        // Queued: it never had its turn, so only the first failure counts.
        EXPECT_GT(delay.due("10.0.0.1"), seconds(25)) << queued;
        EXPECT_LE(delay.due("10.0.0.1"), seconds(30)) << queued;
    }
}

// A correct login adds no delay, and input the client sends while it waits
// does not end the wait.
TEST(LoginDelaySettle, ACorrectLoginIsNotDelayedAndInputDoesNotEndAWait)
{
    {
        // Delays of an hour: a correct login that waited one would not be
        // settled within the minute that only guards against a hang.
        LoginDelay slow(LoginDelayPolicy{std::chrono::hours(1), std::chrono::hours(1), std::chrono::hours(2)});
        ClientLink link;
        std::future<bool> login = std::async(std::launch::async, [&] { return slow.settle("10.0.0.1", true, link.server()); });
        const bool settled = login.wait_for(seconds(60)) == std::future_status::ready;
        slow.stop();
        EXPECT_TRUE(settled) << "the correct login waited";
        EXPECT_TRUE(login.get());
    }

    LoginDelay delay(LoginDelayPolicy{milliseconds(300), seconds(30), seconds(60)});
    ClientLink link;
    ASSERT_EQ(write(link.client(), "PASS next\r\n", 11), 11);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(delay.settle("10.0.0.1", false, link.server()));
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(300));
}

// A correct login from a guessing address waits out the guesses that came
// before it and the delay, then gets in, before the guesses that came after
// it. The test holds the first guess's place and moves the clock: each turn
// comes when it says so.
TEST(LoginDelaySettle, ALoginThatWaitsGetsInBeforeLaterGuesses)
{
    std::atomic<int64_t> nowMs{0};
    LoginDelay delay(LoginDelayPolicy{milliseconds(100), milliseconds(1600), seconds(60)}, [&nowMs] {
        return std::chrono::steady_clock::time_point{} + milliseconds(nowMs.load());
    });
    const std::string address = "10.0.0.1";
    const auto waitUntilWaiting = [&](size_t count) {
        while (delay.waiting(address) != count) {
            std::this_thread::sleep_for(milliseconds(5));
        }
    };
    const LoginDelay::Ticket guess = delay.join(address);
    std::future<bool> user = std::async(std::launch::async, [&] { return delay.settle(address, true, -1); });
    ASSERT_EQ(user.wait_for(milliseconds(200)), std::future_status::timeout) << "passed the guess before it";
    std::future<bool> later = std::async(std::launch::async, [&] { return delay.settle(address, false, -1); });
    waitUntilWaiting(3);

    delay.failed(address);  // the first guess is settled: the address is due in 100 ms
    delay.leave(address, guess);
    nowMs += 100;
    EXPECT_TRUE(user.get());
    waitUntilWaiting(0);
    // The user's login wiped the failures before the later guess counted: it waits the first delay again.
    EXPECT_EQ(delay.due(address).count(), 100);
    nowMs += 100;
    EXPECT_TRUE(later.get());
}

// Parallel attempts of one address settle one at a time, however many wait:
// each settles only once the delays of all before it have ended.
TEST(LoginDelaySettle, ParallelAttemptsOfOneAddressSettleNoFasterThanInSequence)
{
    LoginDelay delay(LoginDelayPolicy{milliseconds(100), milliseconds(100), seconds(60)});
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<std::chrono::steady_clock::duration>> attempts;
    for (int i = 0; i < 6; ++i) {
        attempts.push_back(std::async(std::launch::async, [&] {
            delay.settle("10.0.0.1", false, -1);
            return std::chrono::steady_clock::now() - start;
        }));
    }
    std::vector<std::chrono::steady_clock::duration> ends;
    for (auto& attempt : attempts) {
        ends.push_back(attempt.get());
    }
    std::sort(ends.begin(), ends.end());
    for (size_t i = 0; i < ends.size(); ++i) {
        EXPECT_GE(ends[i], milliseconds(100) * static_cast<int>(i + 1)) << i;
    }
}

}  // namespace
