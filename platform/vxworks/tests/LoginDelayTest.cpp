// The growing answer delay of failed logins, on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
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

}  // namespace
