/*
 * Runs the engine's inspection conversion against a scripted sensor shell and checks which command
 * goes out, how the status polls end the run and what is reported. Each test lays out the shell's
 * replies with ConversionShell, opens a ScriptedSession on them and calls ConvertInspections with
 * two identities that differ only in their store. It then reads what the run left behind: the
 * recorded reports, the reboot flag or the lines the shell received. The session must have
 * connected before the engine is used, so each test asserts that first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"

namespace flashlane {
namespace {

using flashlane_test::kValueZeroLine;
using flashlane_test::ScriptedSession;
using flashlane_test::ShellRule;
using flashlane_test::ShellScript;
using flashlane_test::UpdateRecordingEngine;
using flashlane_test::StatusReport;

// The operation number by which the progress test picks the conversion's reports out of all those
// recorded.
constexpr int kOptimizing = 24;

// Path and product are the same on both sides of a conversion, so the store alone decides the
// class. In the cases below 12 and 150 fall in the older class, 1000 in the newer one, and -1 is
// unknown.
SensorIdentity StoreOf(int32_t store)
{
    SensorIdentity identity;
    identity.platformPath = "R8Platform";
    identity.productId = "R8 TARN";
    identity.maxInspectionStore = store;
    return identity;
}

// Puts the status in braces on a line of its own and ends with the shell's value line: "3-4-4"
// becomes {3-4-4}, then the value line.
std::string StatusReply(const std::string& status)
{
    return "{" + status + "}\r\n" + kValueZeroLine;
}

// The count must not be negative: the cast to size_t would turn -1 into a huge length.
std::vector<std::string> Repeated(const std::string& reply, int times)
{
    return std::vector<std::string>(static_cast<size_t>(times), reply);
}

// The scripted sensor: both conversions start at once, the status replies
// come in the given order.
std::string ConversionShell(const std::vector<std::string>& statusReplies)
{
    // Both down conversions are scripted, so a command with the wrong store would be answered too.
    // The test catches it by comparing the line that was sent.
    return ShellScript({{"run_up_conversion()", {kValueZeroLine}},
                        {"run_down_conversion(12)", {kValueZeroLine}},
                        {"run_down_conversion(150)", {kValueZeroLine}},
                        {"get_conversion_status()", statusReplies}});
}

TEST(FWProgrammerConversionTest, ClassesDecideWhichConversionStarts)
{
    struct Case {
        const char* name;
        int32_t sensorStore, targetStore;
        const char* command;  // null: nothing sent
        bool result;
        const char* lastText;
    };
    const Case cases[] = {
        {"unknown target", 12, -1, nullptr, false, "Unknown target inspection type."},
        {"same older class", 12, 150, nullptr, true, "No conversion necessary."},
        {"same newer class", 1000, 1000, nullptr, true, "No conversion necessary."},
        {"older to newer", 12, 1000, "run_up_conversion()", true, "Conversion successful."},
        {"unknown to newer", -1, 1000, "run_up_conversion()", true, "Conversion successful."},
        {"newer to older", 1000, 150, "run_down_conversion(150)", true, "Conversion successful."},
        {"unknown to older", -1, 12, "run_down_conversion(12)", true, "Conversion successful."},
    };
    for (const Case& c : cases) {
        // One status that starts with 3 ends the polling at the first poll, so these cases turn on
        // the choice of command alone.
        ScriptedSession session(ConversionShell({StatusReply("3-4-4")}));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        UpdateRecordingEngine& engine = session.engine;
        EXPECT_EQ(engine.ConvertInspections(StoreOf(c.sensorStore), StoreOf(c.targetStore)), c.result) << c.name;
        EXPECT_EQ(engine.RebootNeeded(), c.command != nullptr) << c.name;
        // The lines are read once the connection is gone, when the engine can send nothing more.
        engine.DropConnection();
        const std::vector<std::string> lines = session.shell.Lines();
        if (c.command == nullptr) {
            EXPECT_TRUE(lines.empty()) << c.name;
        } else {
            ASSERT_FALSE(lines.empty()) << c.name;
            // Only the first line is compared, because the status polls follow the conversion
            // command.
            EXPECT_EQ(lines.front(), c.command) << c.name;
        }
        ASSERT_FALSE(engine.reports.empty()) << c.name;
        EXPECT_EQ(engine.reports.back().text, c.lastText) << c.name;
        EXPECT_EQ(engine.reports.back().phase, c.result ? Phase::Done : Phase::Failure) << c.name;
        // The reboot flag must not carry over into the next run of the same engine.
        engine.Reset();
        EXPECT_FALSE(engine.RebootNeeded()) << c.name;
    }
}

TEST(FWProgrammerConversionTest, PollingEndsOnTheSensorsStatus)
{
    // 198 useless replies in all, but never 100 in a row: 99, then a running status, then 99 more
    // before the finish. Without the restart of the count, the first reply after the running
    // status would be the hundredth failure and end the run.
    std::vector<std::string> failedThenFinished = Repeated(StatusReply("1-0-2"), 99);
    failedThenFinished.push_back(StatusReply("2-0-2"));
    const std::vector<std::string> moreFailures = Repeated("no status here\r\n" + kValueZeroLine, 99);
    failedThenFinished.insert(failedThenFinished.end(), moreFailures.begin(), moreFailures.end());
    failedThenFinished.push_back(StatusReply("3-2-2"));
    // The finished status stands in place 101 and must never be asked for. A limit one poll higher
    // would reach it and turn this case into a success.
    std::vector<std::string> hundredFailures = Repeated(StatusReply("1-0-2"), 100);
    hundredFailures.push_back(StatusReply("3-2-2"));

    struct Case {
        const char* name;
        std::vector<std::string> replies;
        bool result;
        Phase phase;
        const char* lastText;
    };
    // The first number of a status decides: 2 keeps the polling going, 3 is success, and 5, 7, 8
    // and 9 end it as failures that name the code. In the last case 99999999999 is above the
    // 32-bit maximum of 2147483647, and the status must still be read.
    const Case cases[] = {
        {"finished", {StatusReply("2-0-2"), StatusReply("2-1-2"), StatusReply("3-2-2")}, true, Phase::Done,
         "Conversion successful."},
        {"failed", {StatusReply("2-0-2"), StatusReply("5-0-2")}, false, Phase::Failure,
         "Conversion finshed with code 5."},
        // Inspections or the camera settings were lost on the way: not a success.
        {"partial 7", {StatusReply("7-1-2")}, false, Phase::Failure, "Conversion finshed with code 7."},
        {"partial 8", {StatusReply("8-1-2")}, false, Phase::Failure, "Conversion finshed with code 8."},
        {"partial 9", {StatusReply("9-1-2")}, false, Phase::Failure, "Conversion finshed with code 9."},
        {"a running status restarts the failure count", failedThenFinished, true, Phase::Done,
         "Conversion successful."},
        {"a hundred failed polls", hundredFailures, false, Phase::Failure, "Conversion errored out."},
        {"counts beyond 32 bits", {StatusReply("2-0-99999999999"), StatusReply("3-0-99999999999")}, true,
         Phase::Done, "Conversion successful."},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ConversionShell(c.replies));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        UpdateRecordingEngine& engine = session.engine;
        EXPECT_EQ(engine.ConvertInspections(StoreOf(12), StoreOf(1000)), c.result) << c.name;
        // The flag is expected after failed runs as well, since the conversion had already been
        // started on the sensor.
        EXPECT_TRUE(engine.RebootNeeded()) << c.name;
        ASSERT_FALSE(engine.reports.empty()) << c.name;
        EXPECT_EQ(engine.reports.back().phase, c.phase) << c.name;
        EXPECT_EQ(engine.reports.back().text, c.lastText) << c.name;
    }
}

TEST(FWProgrammerConversionTest, ProgressTracksTheConvertedCountWithoutGoingBack)
{
    ScriptedSession session(ConversionShell({StatusReply("2-0-10"), StatusReply("2-0-10"), StatusReply("2-0-10"),
                                                 StatusReply("2-1-10"), StatusReply("3-10-10")}));
    ASSERT_TRUE(session.connected) << session.ConnectFailure();
    UpdateRecordingEngine& engine = session.engine;
    ASSERT_TRUE(engine.ConvertInspections(StoreOf(1000), StoreOf(12)));
    std::vector<StatusReport> counted;
    for (const auto& report : engine.ReportsOf(kOptimizing)) {
        // rfind with position 0 matches only at the start of the text, so other reports of the
        // same operation are left out.
        if (report.text.rfind("Converted ", 0) == 0) {
            counted.push_back(report);
        }
    }
    ASSERT_EQ(counted.size(), 5u);
    // The positions of the Progress reports are steps, not running totals. 1 + 1 + 98 = 100, which
    // is 1 of 10 on a scale of 1000, and 900 more make 1000 at 10 of 10. A poll without a new
    // count still moves by 1, and the next real step is shortened by what was already given.
    const struct {
        Phase phase;
        int advance;
        const char* text;
    } expected[] = {{Phase::Start, 100, "Converted 0 out of 10."},
                    {Phase::Progress, 1, "Converted 0 out of 10."},
                    {Phase::Progress, 1, "Converted 0 out of 10."},
                    {Phase::Progress, 98, "Converted 1 out of 10."},
                    {Phase::Progress, 900, "Converted 10 out of 10."}};
    for (size_t i = 0; i < counted.size(); ++i) {
        EXPECT_EQ(counted[i].phase, expected[i].phase) << i;
        EXPECT_EQ(counted[i].position, expected[i].advance) << i;
        EXPECT_EQ(counted[i].text, expected[i].text) << i;
        EXPECT_EQ(counted[i].total, 1000) << i;
    }
    // Every poll pauses (half a second) before it asks.
    EXPECT_GE(engine.PausedMs(), 5 * engine.Waits().conversionPollMs);
}

}  // namespace
}  // namespace flashlane
