// The growing answer delay of failed logins, on a clock the test moves.
#include <gtest/gtest.h>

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
        {"a quiet period", [](LoginDelay&, auto& now) { now += seconds(60); }, 500},
        {"almost a quiet period", [](LoginDelay&, auto& now) { now += seconds(59); }, 1000},
        {"a correct login", [](LoginDelay& d, auto&) { d.succeeded("10.0.0.1"); }, 500},
        {"another address failing", [](LoginDelay& d, auto&) { d.failed("10.0.0.2"); }, 1000},
        {"another address logging in", [](LoginDelay& d, auto&) { d.succeeded("10.0.0.2"); }, 1000},
    };
    for (const Case& c : cases) {
        std::chrono::steady_clock::time_point now{};
        LoginDelay delay(LoginDelayPolicy{}, [&now] { return now; });
        EXPECT_EQ(delay.failed("10.0.0.1").count(), 500) << c.name;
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
    EXPECT_EQ(delay_.failed("recent").count(), 1000);
    EXPECT_EQ(delay_.failed("oldest").count(), 500);
}

// A session waits out its delay unless the server stops, which ends every
// pause at once, the ones running and the ones to come.
TEST(LoginDelayPause, WaitsOutTheDelayUnlessTheServerStops)
{
    LoginDelay delay(LoginDelayPolicy{milliseconds(50), seconds(30), seconds(60)});
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(delay.failedPause("10.0.0.1"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(50));

    for (int i = 0; i < 9; ++i) {
        delay.failed("10.0.0.3");  // the next failure waits 25.6 s
    }
    start = std::chrono::steady_clock::now();
    std::future<bool> paused = std::async(std::launch::async, [&] { return delay.failedPause("10.0.0.3"); });
    std::this_thread::sleep_for(milliseconds(100));
    delay.stop();
    EXPECT_FALSE(paused.get());
    EXPECT_FALSE(delay.failedPause("10.0.0.3"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, seconds(10));
}

}  // namespace
