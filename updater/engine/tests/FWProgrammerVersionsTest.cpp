/*
 * Checks how the engine learns the firmware version, protocol and release label of a sensor, and
 * how it judges whether a target release suits a product. The queries run against a scripted
 * shell: the engine looks up the ROV command and uses it if present, and for the firmware version
 * it can fall back on the serial console started by runSerCtrl. The tests check the values and
 * error codes, the exact order of reports, and that a console once started is left again with "q".
 * The compatibility checks need no session, as they are static calls on a product name and
 * versions.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"

namespace flashlane {
namespace {

using flashlane_test::Listed;
using flashlane_test::kValueZeroLine;
using flashlane_test::ScriptedSession;
using flashlane_test::ShellRule;
using flashlane_test::ShellScript;
using flashlane_test::UpdateRecordingEngine;

// Value zero as the answer to a lookup means that the shell does not know the symbol.
const ShellRule kNoRov{"lkup \"ROV\"", {kValueZeroLine}};
const ShellRule kHasConsole{"lkup \"runSerCtrl\"", {Listed("runSerCtrl")}};
// The console shows its own prompt, " >", instead of the shell's. Rules for replies given inside
// the console carry false as their third value, while the reply to a "q" that works comes from the
// shell again and leaves it out.
const ShellRule kConsoleStarts{"runSerCtrl", {"Serial control console\r\n >"}, false};
const ShellRule kConsoleLeaves{"q", {kValueZeroLine}};

// ROV is tried first, then the console. A sensor with neither is not an error: the call returns
// true and leaves the version as it was, so a caller must not take true to mean that a version was
// read.
TEST(FWProgrammerVersionsTest, FirmwareVersionComesFromRovOrTheConsole)
{
    // The consoleLeft member is true in the rows that fail inside the console too, because a
    // console left running would take the shell commands that follow as its own input.
    struct Case {
        const char* name;
        std::vector<ShellRule> rules;
        bool result;
        const char* version;  // "before" when untouched
        int32_t error;
        bool consoleLeft;  // "q" sent
    };
    // The console's prompt ends its reply, and the version is the line before it. In "console
    // silent after version" the number arrives but the prompt does not, and in the last row the
    // prompt arrives without a number; both fail with 306 and leave the version untouched.
    const Case cases[] = {
        {"ROV",
         {{"lkup \"ROV\"", {Listed("ROV")}}, {"ROV(\"FirmwareVersion\")", {"1.5.0\r\n" + kValueZeroLine}}},
         true,
         "1.5.0",
         0,
         false},
        {"console",
         {kNoRov, kHasConsole, kConsoleStarts, {"version", {"2.0.1\r\n >"}, false}, kConsoleLeaves},
         true,
         "2.0.1",
         0,
         true},
        {"neither", {kNoRov, {"lkup \"runSerCtrl\"", {kValueZeroLine}}}, true, "before", 0, false},
        // The console that does not prompt again is still left, so that the
        // shell gets the lines that follow.
        {"console silent after version",
         {kNoRov, kHasConsole, kConsoleStarts, {"version", {"2.0.1\r\n"}, false}, kConsoleLeaves},
         false,
         "before",
         306,
         true},
        {"console version without a value line",
         {kNoRov, kHasConsole, kConsoleStarts, {"version", {" >"}, false}, kConsoleLeaves},
         false,
         "before",
         306,
         true},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        UpdateRecordingEngine& engine = session.engine;
        // The reply wait has to run out for the row whose console never prompts again.
        engine.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
        std::string version = "before";
        EXPECT_EQ(engine.QueryFirmwareVersion(version), c.result) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        engine.DropConnection();
        EXPECT_EQ(session.shell.Received("q"), c.consoleLeft) << c.name;
        ASSERT_FALSE(engine.reports.empty()) << c.name;
        // The last report has to agree with the result, so the page does not show a failed query
        // as done, or the reverse.
        EXPECT_EQ(engine.reports.back().phase, c.result ? Phase::Done : Phase::Failure) << c.name;
    }
}

// Calls the console query directly. The missing prompt gives 352 here, while the same replies give
// 306 when the query is reached through QueryFirmwareVersion, which sets its own code over it.
TEST(FWProgrammerVersionsTest, ConsoleFailuresKeepTheirOwnCodes)
{
    struct Case {
        const char* name;
        std::vector<ShellRule> rules;
        int32_t error;
        const char* lastFailure;
    };
    // In the second row the version is read, but "q" is answered by the console's prompt instead
    // of the shell's, so the console is still running and the query fails with 351.
    const Case cases[] = {
        {"no prompt after version",
         {kHasConsole, kConsoleStarts, {"version", {"2.0.1\r\n"}, false}, kConsoleLeaves},
         352,
         "SerCtrl Shell Prompt Missing"},
        {"console does not end",
         {kHasConsole, kConsoleStarts, {"version", {"2.0.1\r\n >"}, false}, {"q", {"still here\r\n >"}, false}},
         351,
         "Default Command Response Missing"},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        UpdateRecordingEngine& engine = session.engine;
        engine.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
        std::string version = "before";
        EXPECT_FALSE(engine.QuerySerialControlVersion(version)) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        EXPECT_TRUE(engine.Reported(Phase::Failure, c.lastFailure)) << c.name;
        engine.DropConnection();
        EXPECT_TRUE(session.shell.Received("q")) << c.name;
    }
}

// Both values come from ROV, with no fallback on the console: without ROV the call fails with 306
// and both texts stay "Unknown".
TEST(FWProgrammerVersionsTest, ProtocolAndReleaseLabel)
{
    struct Case {
        const char* name;
        std::vector<ShellRule> rules;
        bool result;
        const char* protocol;
        const char* label;
        int32_t error;
    };
    // The protocol is read as a number and kept as text, and a bad number does not fail the query.
    // "none" has no digits and becomes "0"; the twenty nines do not fit in 32 bits and become
    // "2147483647", the largest value that does.
    const Case cases[] = {
        {"both",
         {{"lkup \"ROV\"", {Listed("ROV")}},
          {"ROV(\"ProtocolVersion\")", {"24\r\n" + kValueZeroLine}},
          {"ROV(\"ReleaseLabel\")", {"Spring Release\r\n" + kValueZeroLine}}},
         true,
         "24",
         "Spring Release",
         0},
        {"protocol without digits",
         {{"lkup \"ROV\"", {Listed("ROV")}},
          {"ROV(\"ProtocolVersion\")", {"none\r\n" + kValueZeroLine}},
          {"ROV(\"ReleaseLabel\")", {"R\r\n" + kValueZeroLine}}},
         true,
         "0",
         "R",
         0},
        {"protocol out of range",
         {{"lkup \"ROV\"", {Listed("ROV")}},
          {"ROV(\"ProtocolVersion\")", {"99999999999999999999\r\n" + kValueZeroLine}},
          {"ROV(\"ReleaseLabel\")", {"R\r\n" + kValueZeroLine}}},
         true,
         "2147483647",
         "R",
         0},
        {"no ROV", {kNoRov}, false, "Unknown", "Unknown", 306},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        UpdateRecordingEngine& engine = session.engine;
        engine.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::replyMs}));
        SensorIdentity identity;
        EXPECT_EQ(engine.QueryProtocolAndReleaseLabel(identity), c.result) << c.name;
        EXPECT_EQ(identity.protocol, c.protocol) << c.name;
        EXPECT_EQ(identity.releaseLabel, c.label) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
    }
}

using Report = std::tuple<Phase, std::string, int, int>;

// Reduces the reports to tuples, which compare as a whole, so a single check covers their texts,
// numbers, count and order. The operation is left out because the filter already fixes it.
std::vector<Report> VersionReports(const UpdateRecordingEngine& engine)
{
    std::vector<Report> reports;
    for (const auto& report : engine.ReportsOf(kOperationVersions)) {
        reports.emplace_back(report.phase, report.text, report.position, report.total);
    }
    return reports;
}

// The steps of the ROV queries as the page's status area receives them.
TEST(FWProgrammerVersionsTest, RovQueriesReportEachStep)
{
    const ShellRule hasRov{"lkup \"ROV\"", {Listed("ROV")}};
    {
        // The inner block closes this session before the next one opens, so the second list of
        // reports starts empty.
        ScriptedSession session(
            ShellScript({hasRov, {"ROV(\"FirmwareVersion\")", {"1.5.0\r\n" + kValueZeroLine}}}));
        ASSERT_TRUE(session.connected) << session.ConnectFailure();
        std::string version;
        ASSERT_TRUE(session.engine.QueryFirmwareVersion(version));
        // The two lookup steps are reported before the query's Start, so a listener has to accept
        // progress before a start. Progress reports count one step each, four in all here, and
        // Done then sets the position to the full 5.
        EXPECT_EQ(VersionReports(session.engine), (std::vector<Report>{
                                                      {Phase::Progress, "Check Command Availability", 1, 5},
                                                      {Phase::Progress, "Requested Command Available", 1, 5},
                                                      {Phase::Start, "Query Firmware Command", 0, 5},
                                                      {Phase::Progress, "Query Firmware Command Sent", 1, 5},
                                                      {Phase::Progress, "Reading Firmware Version from Sensor", 1, 5},
                                                      {Phase::Done, "(Success: Query Firmware)", 5, 5},
                                                  }));
    }
    // One lookup of ROV serves both queries, which is why the availability steps appear once
    // below, ahead of the protocol, and not again before the release label.
    ScriptedSession session(ShellScript({hasRov,
                                         {"ROV(\"ProtocolVersion\")", {"24\r\n" + kValueZeroLine}},
                                         {"ROV(\"ReleaseLabel\")", {"Spring Release\r\n" + kValueZeroLine}}}));
    ASSERT_TRUE(session.connected) << session.ConnectFailure();
    SensorIdentity identity;
    ASSERT_TRUE(session.engine.QueryProtocolAndReleaseLabel(identity));
    // The release label's query starts with an empty text.
    EXPECT_EQ(VersionReports(session.engine), (std::vector<Report>{
                                                  {Phase::Progress, "Check Command Availability", 1, 3},
                                                  {Phase::Progress, "Requested Command Available", 1, 3},
                                                  {Phase::Start, "Query Protocol Command", 0, 3},
                                                  {Phase::Progress, "Query Protocol Command Sent", 1, 3},
                                                  {Phase::Progress, "Reading Protocol Version from Sensor", 1, 3},
                                                  {Phase::Done, "(Success: Query Protocol)", 3, 3},
                                                  {Phase::Start, "", 0, 3},
                                                  {Phase::Progress, "Query Release label Command Sent", 1, 3},
                                                  {Phase::Progress, "Reading Release label from Sensor", 1, 3},
                                                  {Phase::Done, "(Success: Query Release label)", 3, 3},
                                              }));
}

// This engine was never connected. Both queries refuse with a failure report but set no error
// code, so a caller that looks only at GetErrorCode would miss the failure. The version passed in
// stays unchanged.
TEST(FWProgrammerVersionsTest, QueriesNeedTheFtpConnection)
{
    UpdateRecordingEngine engine;
    std::string version = "before";
    EXPECT_FALSE(engine.QueryFirmwareVersion(version));
    SensorIdentity identity;
    EXPECT_FALSE(engine.QueryProtocolAndReleaseLabel(identity));
    EXPECT_EQ(identity.protocol, "Unknown");
    EXPECT_EQ(version, "before");
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_TRUE(engine.Reported(Phase::Failure, "Connection to sensor has been lost"));
}

// The target is measured against the first release that supports the product. Versions compare
// number by number: for R8 TARN, which needs 1.5.0, the target 1.10.0 passes because 10 is above
// 5, although as text it would sort before 1.5.0.
TEST(FWProgrammerVersionsTest, CompatibilityFollowsTheFirstSupportingRelease)
{
    struct Case {
        const char* product;
        const char* target;
        bool compatible;
    };
    const Case cases[] = {
        {"R8 TARN", "1.4.9", false},  {"R8 TARN", "1.5.0", true},  {"R8 TARN", "2.0.0", true},
        {"R8 TARN", "1.10.0", true},  {"R8 TARN 1.3", "1.2.9", false}, {"Vorn", "1.2.1", false},
        {"KestrelQuay", "1.0.1", false}, {"R8 DALEQUAY 1.3", "1.1.0", false},
        // Texts are compared exactly; a product without a row takes any target.
        {"r8 tarn", "0.0.1", true},   {"R8 SONY", "0.0.1", true},
    };
    // Newer than all the targets, so the rows that pass also show that going back to an older
    // release is allowed.
    const lmsx::LMSXVersionObject current(9, 9, 9, "", 0);
    for (const Case& c : cases) {
        lmsx::LMSXVersionObject target;
        ASSERT_TRUE(target.SetVersion(c.target));
        EXPECT_EQ(FWProgrammer::IsFirmwareCompatible(c.product, current, target), c.compatible)
            << c.product << " " << c.target;
    }
    // A product without a row returns false and must leave the object passed in alone; 7.7.7 is a
    // starting value that makes a write visible.
    lmsx::LMSXVersionObject minimum(7, 7, 7, "", 0);
    EXPECT_FALSE(FWProgrammer::GetMinimumFirmwareVersion("R8 SONY", minimum));
    // Compares with the text of a fresh object holding the same numbers, so the test does not
    // depend on how a version is formatted.
    EXPECT_STREQ(minimum.GetVersionText(), lmsx::LMSXVersionObject(7, 7, 7, "", 0).GetVersionText());
    EXPECT_TRUE(FWProgrammer::GetMinimumFirmwareVersion("R8 DALE", minimum));
    EXPECT_EQ(minimum.GetMinorVersion(), 1);
    EXPECT_EQ(minimum.GetBuildNumber(), 0);
}

}  // namespace
}  // namespace flashlane
