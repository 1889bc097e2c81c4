/*
 * Holds the engine's default waiting times to fixed values and checks how they are shortened for
 * tests. One table pairs each wait with its expected milliseconds, and both tests walk through it,
 * the first on the defaults and the second on a divided copy. A wait missing from the table is not
 * covered by either loop, so a new one needs a row there.
 */
#include "engine/EngineWaits.h"

#include <gtest/gtest.h>

namespace flashlane {
namespace {

struct Wait {
    const char* name;
    // A pointer to the member rather than a value, so the same row can read the wait from the
    // default object and from a divided one.
    int EngineWaits::*field;
    int productMs;
};

// What the product waits, as its users see it: the tests run the engine on
// shortened waits, so the product's own are held here.
const Wait kProductWaits[] = {
    {"shell poll", &EngineWaits::shellPollMs, 200},
    {"login prompt", &EngineWaits::loginPromptMs, 10000},
    {"password prompt", &EngineWaits::passwordPromptMs, 5000},
    {"shell prompt", &EngineWaits::shellPromptMs, 5000},
    {"connect confirm", &EngineWaits::connectConfirmMs, 1000},
    {"logout", &EngineWaits::logoutMs, 2000},
    {"reply", &EngineWaits::replyMs, 5000},
    {"boot ROM reply", &EngineWaits::bootRomReplyMs, 10000},
    {"mkdir reply", &EngineWaits::mkdirReplyMs, 15000},
    {"file key reply", &EngineWaits::fileKeyReplyMs, 15000},
    {"task list reply", &EngineWaits::taskListReplyMs, 20000},
    {"long reply", &EngineWaits::longReplyMs, 60000},
    {"second", &EngineWaits::secondMs, 1000},
    {"reboot answer", &EngineWaits::rebootAnswerMs, 3000},
    {"after reboot", &EngineWaits::afterRebootMs, 5000},
    {"upload retry", &EngineWaits::uploadRetryMs, 3000},
    {"conversion poll", &EngineWaits::conversionPollMs, 500},
    {"download pause", &EngineWaits::downloadPauseMs, 200},
    {"slow download pause", &EngineWaits::slowDownloadPauseMs, 1500},
};

TEST(EngineWaitsTest, DefaultsAreTheProductsWaits)
{
    const EngineWaits waits;
    for (const Wait& wait : kProductWaits) {
        EXPECT_EQ(waits.*wait.field, wait.productMs) << wait.name;
    }
}

TEST(EngineWaitsTest, DividingShortensEveryWaitAndLeavesNoneAtZero)
{
    struct Case {
        int divisor;
        int pollMs, secondMs, longReplyMs;
    };
    // A poll of 0 ms would never use up a time-out: every wait stays at least 1 ms.
    const Case cases[] = {{1000, 1, 1, 60}, {0, 200, 1000, 60000}};
    // Divided by 1000, the 200 ms poll would round down to 0 and is raised to 1, while 60000
    // becomes 60. A divisor of 0 leaves the waits as they are.
    for (const Case& c : cases) {
        const EngineWaits divided = EngineWaits().DividedBy(c.divisor);
        EXPECT_EQ(divided.shellPollMs, c.pollMs) << c.divisor;
        EXPECT_EQ(divided.secondMs, c.secondMs) << c.divisor;
        EXPECT_EQ(divided.longReplyMs, c.longReplyMs) << c.divisor;
    }
    const EngineWaits twentieth = EngineWaits().DividedBy(20);
    for (const Wait& wait : kProductWaits) {
        // The smallest wait, 200 ms, still gives 10, so the lower bound of 1 ms plays no part and
        // plain division is the right expectation.
        EXPECT_EQ(twentieth.*wait.field, wait.productMs / 20) << wait.name;
    }
}

}  // namespace
}  // namespace flashlane
