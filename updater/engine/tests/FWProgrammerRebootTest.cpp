#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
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
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.platform;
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

// The engine of a session that notes, at each report, how many pauses and
// restart probes the engine had made before it: the restart check's waits
// are counted in the engine's own terms, which a busy machine does not
// stretch.
class ProbeCountingEngine : public flashlane_test::UpdateRecordingEngine {
public:
    // Far beyond any bound: a runaway restart check is let in, so that it
    // fails here instead of probing forever.
    static constexpr int kRunaway = 1000;

    void ReportStatus(int operation, Phase phase, const std::string& text, int position, int total) override
    {
        UpdateRecordingEngine::ReportStatus(operation, phase, text, position, total);
        marks.push_back({pauses.size(), probes});
    }
    bool OffersLogin(const std::string& address) const override
    {
        return ++probes >= kRunaway || UpdateRecordingEngine::OffersLogin(address);
    }
    // What the engine did after the operation last reported the phase: its
    // pauses, probes and logins begun (all it did when it never reported).
    struct Since {
        std::vector<int> pauses;
        int probes = 0;
        int logins = 0;
    };
    Since After(int operation, Phase phase) const
    {
        size_t from = 0;
        for (size_t i = 0; i < reports.size(); ++i) {
            if (reports[i].operation == operation && reports[i].phase == phase) {
                from = i;
            }
        }
        Since since;
        since.pauses.assign(pauses.begin() + static_cast<std::ptrdiff_t>(marks[from].pauses), pauses.end());
        since.probes = probes - marks[from].probes;
        for (size_t i = from; i < reports.size(); ++i) {
            since.logins += reports[i].operation == kOperationConnect && reports[i].phase == Phase::Start ? 1 : 0;
        }
        return since;
    }

private:
    struct Mark {
        size_t pauses;
        int probes;
    };
    std::vector<Mark> marks;  // of each report: the pauses and probes made before it
    mutable int probes = 0;
};

TEST(FWProgrammerRebootTest, SlowSensorsGetTheirBound)
{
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
    constexpr int kCountdown = 30;
    for (const Case& c : cases) {
        flashlane_test::BasicScriptedSession<ProbeCountingEngine> session(RebootingSensor(c.afterReboot, c.taskLists));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        if (c.error == 552) {
            // The task lists never complete: their bound runs out.
            session.engine.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::taskListReplyMs}));
        }
        SensorIdentity identity;
        identity.platformPath = "R8Platform";
        EXPECT_EQ(session.engine.RebootAndWait("127.0.0.1", identity), c.result) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_FALSE(session.engine.IsConnected()) << c.name;
        // After the countdown the sensor gets as long again: a probe a second,
        // each pausing at most for the rest of its second, then one login,
        // the task lists within their bound (and the logout's pause when it
        // got in).
        const EngineWaits& waits = session.engine.Waits();
        const ProbeCountingEngine::Since after = session.engine.After(kRebooting, Phase::Done);
        EXPECT_GE(after.probes, 1) << c.name;
        EXPECT_LE(after.probes, kCountdown - 1) << c.name;
        EXPECT_LE(std::accumulate(after.pauses.begin(), after.pauses.end(), 0),
                  (kCountdown - 1) * waits.secondMs + waits.taskListReplyMs + waits.logoutMs)
            << c.name;
        EXPECT_EQ(after.logins, 1) << c.name;
    }
}

}  // namespace
}  // namespace flashlane
