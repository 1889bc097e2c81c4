#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"

namespace flashlane {
namespace {

using flashlane_test::kValueZeroLine;
using flashlane_test::Listed;
using flashlane_test::ScriptedSession;
using flashlane_test::ShellRule;
using flashlane_test::ShellScript;
using flashlane_test::StatusReport;

constexpr int kRebooting = 22;

const std::string kAllTasks =
    "tTRIGGERTASK tFASTTASK tBIT tSTQ tCAMTASK tCCPSVR tCOMMSMGR tTCLTASK tIDLECALC tDATAXFER tBACKXFER "
    "tBACKMON\r\n" + kValueZeroLine;
const std::string kStartingTasks = "tTRIGGERTASK tFASTTASK\r\n" + kValueZeroLine;

// A sensor whose update service reboots it; after the reboot it refuses
// that many connections (or none listens), then lists the tasks in turn.
std::string RebootingSensor(const std::string& afterReboot, const std::vector<std::string>& taskLists)
{
    return ShellScript({{"lkup \"UILogoutAndReboot\"", {Listed("UILogoutAndReboot")}},
                        {"UILogoutAndReboot(2000)", {"UILogoutAndReboot:  Started.\r\n"}, false,
                         "\"reboot\": true" + afterReboot},
                        {"i", taskLists}});
}

TEST(FWProgrammerRebootTest, CountdownFollowsThePlatform)
{
    struct Case {
        const char* platform;
        int seconds;
        const char* first;
    };
    const Case cases[] = {{"R8Platform", 30, "Time Remaining: 00:30"},
                          {"R7Platform", 60, "Time Remaining: 01:00"},
                          {"r8platform", 60, "Time Remaining: 01:00"}};
    for (const Case& c : cases) {
        ScriptedSession session(RebootingSensor("", {kAllTasks}));
        ASSERT_TRUE(session.connected) << c.platform;
        SensorIdentity identity;
        identity.platformPath = c.platform;
        EXPECT_TRUE(session.engine.RebootAndWait("127.0.0.1", identity)) << c.platform;
        EXPECT_FALSE(session.engine.IsConnected()) << c.platform;
        std::vector<std::string> countdown;
        for (const StatusReport& report : session.engine.ReportsOf(kRebooting)) {
            if (report.phase == Phase::Progress) {
                countdown.push_back(report.text);
            }
        }
        ASSERT_EQ(countdown.size(), static_cast<size_t>(c.seconds)) << c.platform;
        const std::vector<int>& pauses = session.engine.pauses;
        EXPECT_GE(std::count(pauses.begin(), pauses.end(), session.engine.Waits().secondMs), c.seconds)
            << c.platform << ": each line of the countdown is a second of the engine";
        EXPECT_EQ(countdown.front(), c.first) << c.platform;
        EXPECT_EQ(countdown.back(), "Time Remaining: 00:01") << c.platform;
    }
}

TEST(FWProgrammerRebootTest, SlowSensorsGetTheirBound)
{
    // A fifth of the product's waits: the host's own time per probe stays
    // small against the engine's second, on a busy machine too.
    constexpr int kBoundDivisor = 5;
    struct Case {
        const char* name;
        std::string afterReboot;
        std::vector<std::string> taskLists;
        bool result;
        int32_t error;
    };
    const Case cases[] = {
        // Still starting when the countdown ends: its login comes a little later.
        {"login a little late", ", \"refuse\": 5", {kAllTasks}, true, 0},
        // Nothing answers: the connect's own failure (the socket's or the login's).
        {"never back", ", \"down\": true", {kAllTasks}, false, 304},
        {"tasks never complete", "", {kStartingTasks}, false, 552},
    };
    for (const Case& c : cases) {
        ScriptedSession session(RebootingSensor(c.afterReboot, c.taskLists));
        ASSERT_TRUE(session.connected) << c.name;
        session.engine.SetWaits(EngineWaits().DividedBy(kBoundDivisor));
        SensorIdentity identity;
        identity.platformPath = "R8Platform";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(session.engine.RebootAndWait("127.0.0.1", identity), c.result) << c.name;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_FALSE(session.engine.IsConnected()) << c.name;
        // The countdown and at most as long again, and a few seconds for the
        // reboot command and the last login, counted in the engine's second
        // (shortened as all its waits are). The host's own time for the probes'
        // connections and the engine's many sleeps does not shrink with the
        // waits: it gets a real second of its own (on a busy machine half a
        // second was not enough for the probes of a sensor that never came back).
        const double engineSeconds = (seconds - 1.0) * 1000.0 / session.engine.Waits().secondMs;
        EXPECT_LE(engineSeconds, 2 * 30 + 10) << c.name;
    }
}

}  // namespace
}  // namespace flashlane
