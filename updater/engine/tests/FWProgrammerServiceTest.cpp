/*
 * Runs the engine's update service load, boot ROM step and camera head step against a scripted
 * shell and a recorded FTP side. Each test walks a table of cases, and each case opens a fresh
 * session from its own shell rules, calls one engine operation and checks its result, output value
 * and reports. A rule pairs a command line with its replies, and a rule with an empty reply plays
 * a command that goes unanswered. Beyond the return value, the checks look at the lines the shell
 * received and the files put to or deleted from the RAM disk, so a step that was skipped or
 * repeated shows as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"
#include "engine/FWProgrammer.h"

namespace flashlane {
namespace {

using flashlane_test::ExpiringWaits;
using flashlane_test::kValueZeroLine;
using flashlane_test::Listed;
using flashlane_test::ScriptedSession;
using flashlane_test::ShellRule;
using flashlane_test::ShellScript;
using flashlane_test::ShortWaits;
using flashlane_test::StatusReport;

// Compares whole lines, so a command sent with another argument does not count as sent.
bool SentLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The operation's last report: its failure text, or "" when it did not fail.
std::string FailureText(const std::vector<StatusReport>& reports)
{
    // The emptiness test has to come first, since back() on an empty vector is undefined. A
    // failure followed by a later report yields "", because only the last report decides.
    return !reports.empty() && reports.back().phase == Phase::Failure ? reports.back().text : "";
}

// A reply of this many characters of other output before the result line:
// the engine reads the first 4999 characters of a reply (its echoed command
// line included), so the result line can fall outside them.
std::string AfterOutput(size_t characters, const std::string& resultLine)
{
    // The filler is made of 'o' alone and so cannot contain "value = "; only the real result line
    // can supply that prefix.
    return std::string(characters, 'o') + resultLine;
}

// The load goes through an upload over FTP, the ld command, a lookup of UIGetInterfaceVersion and
// finally the call that returns the version. The failing rows break the shell steps in that order,
// and each broken step has its own error code: 320 for the load, 321 or 306 for the lookup, 322 or
// 323 for the version's result line.
TEST(FWProgrammerServiceTest, LoadingTheUpdateService)
{
    // The good replies, kept apart so that a failing row can reuse those before its broken step
    // and replace just the one it is about.
    const ShellRule listed{"lkup \"UIGetInterfaceVersion\"", {Listed("UIGetInterfaceVersion")}};
    const ShellRule answers{"UIGetInterfaceVersion", {"value = 2 = 0x2\r\n"}};
    const ShellRule loaded{"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"value = 1 = 0x1\r\n"}};
    // The echoed "UIGetInterfaceVersion\r\n" and the output fill the
    // characters read up to the result line's "value = " (or past it).
    const std::string echo = "UIGetInterfaceVersion\r\n";
    // The last two members have defaults, so a row that succeeds can end after its error code, and
    // only a row that needs a wait to run out names its own waits.
    struct Case {
        const char* name;
        bool r7;
        std::vector<ShellRule> rules;
        bool result;
        int32_t version;
        int32_t error;
        const char* failure = "";
        EngineWaits waits = ShortWaits();
    };
    // The two 322 rows sit on either side of the 4999-character limit. The echo takes 23
    // characters; with 4999 - 23 - 8 = 4968 characters of output, the 8 characters of "value = "
    // end exactly at 4999, so the prefix is read but no number follows it. With 5000 characters of
    // output the result line starts after 5023 characters, and not even the prefix is read. A
    // change to the echo's text or to the limit moves both.
    const Case cases[] = {
        {"loaded", false, {{"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"value = 1234 = 0x4d2\r\n"}}, listed, answers},
         true, 2, 0},
        {"older platform", true, {{"ld(1,1,\"/RamDisk0/Flashserve7.out\")", {"value = 1 = 0x1\r\n"}}, listed, answers},
         true, 2, 0},
        // Only the console's reboot command is missing: the module is loaded.
        {"without the console",
         false,
         {{"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"Undefined symbol: rbc\r\n" + kValueZeroLine}}, listed, answers},
         true,
         2,
         0},
        {"not loaded", false, {{"ld(1,1,\"/RamDisk0/Flashserve.out\")", {kValueZeroLine}}}, false, 0, 320,
         "(Load Update Interface Failed)"},
        {"no interface", false, {loaded, {"lkup \"UIGetInterfaceVersion\"", {kValueZeroLine}}}, false, 0, 321,
         "UIGetInterfaceVersion Not Found"},
        {"lookup unanswered", false, {loaded, {"lkup \"UIGetInterfaceVersion\"", {""}}}, false, 0, 306,
         "UIGetInterfaceVersion Lookup Failed", ExpiringWaits({&EngineWaits::replyMs})},
        {"result line beyond what is read", false,
         {loaded, listed, {"UIGetInterfaceVersion", {AfterOutput(5000, "value = 2 = 0x2\r\n")}}}, false, 0, 322,
         "(UIGetInterfaceVersion Result Prefix Missing)"},
        {"nothing read after the prefix", false,
         {loaded, listed, {"UIGetInterfaceVersion", {AfterOutput(4999 - echo.size() - 8, "value = 2 = 0x2\r\n")}}},
         false, 0, 322, "(UIGetInterfaceVersion Result Too Short)"},
        {"interface version 0", false, {loaded, listed, {"UIGetInterfaceVersion", {kValueZeroLine}}}, false, 0, 323,
         "(UIGetInterfaceVersion Result Invalid)"},
    };
    // A new session for each row keeps the error code, the reports and the recorded uploads of one
    // case out of the next.
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        session.engine.SetMediaRoot("C:\\media");
        session.engine.SetWaits(c.waits);
        // No row expects -5, so the 0 expected of the failing rows proves that the call writes the
        // version even when it fails.
        int32_t version = -5;
        EXPECT_EQ(session.engine.LoadUpdateService(c.r7, version), c.result) << c.name;
        EXPECT_EQ(version, c.version) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        // The reports of the load are filed under operation 10.
        EXPECT_EQ(FailureText(session.engine.ReportsOf(10)), c.failure) << c.name;
        // One upload is expected in the failing rows too, as the module has to be on the RAM disk
        // before ld can name it. The r7 flag selects which of the two modules is sent.
        ASSERT_EQ(session.engine.ftp->puts.size(), 1u) << c.name;
        EXPECT_EQ(session.engine.ftp->puts[0].second,
                  c.r7 ? "/RamDisk0/Flashserve7.out" : "/RamDisk0/Flashserve.out")
            << c.name;
    }
}

// The sensor's version is asked first and decides the path. An equal version leads to a comparison
// of the contents, and the image is installed if they differ or if the install is forced. A
// different version goes straight to the install without a comparison. After an install the new
// version text is stored with UISetBOOTROMVersion.
TEST(FWProgrammerServiceTest, BootRomIsInstalledOnlyWhenItDiffers)
{
    // These two full command lines serve both as rule keys and as the lines searched for
    // afterwards, so the path and the quotes must match what the engine sends character by
    // character.
    const std::string install = "UIInstallBOOTROMFromFile(\"/RamDisk0/BOOTROM.BIN\")";
    const std::string compare = "UICompareBOOTROMToFile(\"/RamDisk0/BOOTROM.BIN\")";
    // The compared and installed members tell whether the command was sent, not whether it worked:
    // the row "installation unanswered" has installed true and result false.
    struct Case {
        const char* name;
        const char* sensorVersion;  // the reply's braced text
        const char* target;
        const char* comparison;
        bool force;
        bool result;
        bool compared, installed;
        int32_t error;
        const char* failure = "";
        std::string unanswered = "";  // the command whose result line never comes
        EngineWaits waits = ShortWaits();
    };
    // Shared by the rows whose version query or comparison stays unanswered. The installation
    // waits on longReplyMs instead, so its row expires that one.
    const EngineWaits bootRomExpires = ExpiringWaits({&EngineWaits::bootRomReplyMs});
    // Version texts are compared exactly: 1.0a on the sensor against 1.0A on the media counts as
    // another version, so the image is installed with no comparison. The sensor's version is taken
    // from between the braces, which is why a bare 1.0.0 ends in 333 before anything is compared.
    // Forcing does not skip the comparison, it only overrides an identical outcome.
    const Case cases[] = {
        {"same and identical", "{1.0.0}", "1.0.0", "BOOTROMS_IDENTICAL", false, true, true, false, 0},
        {"same but forced", "{1.0.0}", "1.0.0", "BOOTROMS_IDENTICAL", true, true, true, true, 0},
        {"same version, other contents", "{1.0.0}", "1.0.0", "BOOTROMS_DIFFERENT", false, true, true, true, 0},
        {"other version", "{1.0.0}", "2.0.0", "BOOTROMS_IDENTICAL", false, true, false, true, 0},
        {"versions compared with case", "{1.0a}", "1.0A", "BOOTROMS_IDENTICAL", false, true, false, true, 0},
        {"no version", "1.0.0", "1.0.0", "BOOTROMS_IDENTICAL", false, false, false, false, 333,
         "(Query BOOTROM Version Response Invalid)"},
        // A media text that would end the shell's string is not sent.
        {"unquotable target", "{1.0.0}", "2.0\"); reboot(\"", "BOOTROMS_IDENTICAL", false, false, false, true,
         334, "Updating BOOTROM Version Failure"},
        {"version unanswered", "{1.0.0}", "1.0.0", "BOOTROMS_IDENTICAL", false, false, false, false, 332,
         "Query BOOTROM Version Failure", "UIGetBOOTROMVersion", bootRomExpires},
        {"comparison unanswered", "{1.0.0}", "1.0.0", "BOOTROMS_IDENTICAL", false, false, true, false, 330,
         "BOOTROM Camparison Failure", compare, bootRomExpires},
        {"installation unanswered", "{1.0.0}", "2.0.0", "BOOTROMS_IDENTICAL", false, false, false, true, 331,
         "Install Required BOOTROM Failure", install, ExpiringWaits({&EngineWaits::longReplyMs})},
    };
    for (const Case& c : cases) {
        // The text of a reply comes before its value line, as the engine needs both: the text
        // carries the version or the outcome of the comparison, and the value line ends the reply.
        std::vector<ShellRule> rules = {{"UIGetBOOTROMVersion", {std::string(c.sensorVersion) + "\r\n" + kValueZeroLine}},
                                        {compare, {std::string(c.comparison) + "\r\n" + kValueZeroLine}},
                                        {install, {kValueZeroLine}},
                                        {"UISetBOOTROMVersion(\"" + std::string(c.target) + "\")", {kValueZeroLine}}};
        // Silences the one command the row names by emptying its reply. The rule itself stays, so
        // the shell still knows the line.
        for (ShellRule& rule : rules) {
            if (rule.line == c.unanswered) {
                rule.replies = {""};
            }
        }
        ScriptedSession session(ShellScript(rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        session.engine.SetWaits(c.waits);
        if (c.force) {
            session.engine.SetForceBootromInstall();
        }
        // Starts as the opposite of the installed column, so in the rows that succeed a call that
        // forgot to write the flag would be caught.
        bool installed = !c.installed;
        EXPECT_EQ(session.engine.ProcessBootRom("C:\\media\\", c.target, installed), c.result) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(FailureText(session.engine.ReportsOf(11)), c.failure) << c.name;
        // The flag is true only when the whole step succeeded. In the row "unquotable target" the
        // install was sent, but storing the version failed, so the flag stays false.
        EXPECT_EQ(installed, c.installed && c.result) << c.name;
        const std::vector<std::string> lines = session.shell.Lines();
        EXPECT_EQ(SentLine(lines, compare), c.compared) << c.name;
        EXPECT_EQ(SentLine(lines, install), c.installed) << c.name;
        // Matches by the start of the line instead of the whole line, so that the command is found
        // whatever version text it carries. This matters for the unquotable target, where no form
        // of it may be sent.
        const bool versionSet = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.rfind("UISetBOOTROMVersion", 0) == 0;
        });
        EXPECT_EQ(versionSet, c.installed && c.result) << c.name;
        // The image goes to the RAM disk and leaves it after an install.
        ASSERT_FALSE(session.engine.ftp->puts.empty()) << c.name;
        // The upload is expected in the rows that fail at the version query as well, so it does
        // not depend on the sensor's answer.
        EXPECT_EQ(session.engine.ftp->puts[0].second, "/RamDisk0/BOOTROM.BIN") << c.name;
        // The image is deleted only after a complete install. When nothing was installed, or a
        // later step failed, no delete is expected.
        EXPECT_EQ(session.engine.ftp->deletes.size(), c.installed && c.result ? 1u : 0u) << c.name;
    }
}

// UpdateCameraHead returns true in all of these rows, because having nothing to update is not a
// failure; the updated flag tells the two outcomes apart. The image is flashed only for a Kestrel
// whose firmware has the head commands, whose head does not report 0 and 0, and whose hardware
// version differs from the target.
TEST(FWProgrammerServiceTest, CameraHeadIsReprogrammedWhenItsVersionIsOld)
{
    // The head commands are looked up before they are used, as older firmware may not have them. A
    // lookup answered with value zero means that the symbol does not exist.
    const ShellRule hwListed{"lkup \"printHwCameraHeadVersion\"", {Listed("printHwCameraHeadVersion")}};
    const ShellRule swListed{"lkup \"printSwCameraHeadVersion\"", {Listed("printSwCameraHeadVersion")}};
    const ShellRule reprogramListed{"lkup \"reprogramLatticeHead\"", {Listed("reprogramLatticeHead")}};
    const ShellRule reprogram{"reprogramLatticeHead(\"/RamDisk0/HbMicronMono.bin\")", {kValueZeroLine}};
    // Builds the replies to both version commands. For "5" the reply is the number on a line of
    // its own and then the value line, so the number stands on the line right after the echo.
    const auto versions = [](const char* hw, const char* sw) {
        return std::vector<ShellRule>{{"printHwCameraHeadVersion", {std::string(hw) + "\r\n" + kValueZeroLine}},
                                      {"printSwCameraHeadVersion", {std::string(sw) + "\r\n" + kValueZeroLine}}};
    };
    // An empty checkText means that the version check must not report at all, not that it reports
    // an empty text.
    struct Case {
        const char* name;
        const char* product;
        std::vector<ShellRule> rules;
        bool updated;
        const char* checkText;  // the last report of the version check
    };
    // Holds the lookups and the flash command without version replies, and serves as the base that
    // the next three sets copy and extend.
    std::vector<ShellRule> old = {hwListed, swListed, reprogramListed, reprogram};
    std::vector<ShellRule> zeros = old, matching = old, outdated = old;
    // The hardware version decides. With 7 and 1 the hardware matches the target of 7 and nothing
    // is flashed, although the software number differs; with 5 and 9 the hardware is behind and
    // the head is flashed. The pair 0 and 0 marks an old head that is left alone.
    for (const ShellRule& rule : versions("0", "0")) zeros.push_back(rule);
    for (const ShellRule& rule : versions("7", "1")) matching.push_back(rule);
    for (const ShellRule& rule : versions("5", "9")) outdated.push_back(rule);
    const Case cases[] = {
        {"not a Kestrel", "R8 QUAY", outdated, false, ""},
        {"firmware without head support", "Kestrel", {{"lkup \"printHwCameraHeadVersion\"", {kValueZeroLine}}}, false,
         "printHwCameraHeadVersion Not Found"},
        {"old head", "Kestrel", zeros, false, "Old Camera Head Found - No Updates Required"},
        {"hardware version matches", "Kestrel", matching, false,
         "New Camera Head Versions Match - No Updates Required"},
        {"outdated head", "Kestrel", outdated, true, "Camera Head Requires Updates"},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        SensorIdentity sensor, target;
        sensor.productId = c.product;
        target.cameraHeadVersion = 7;
        // Set to the opposite of the expected value, so the check also proves that the call writes
        // the flag when there is nothing to do.
        bool updated = !c.updated;
        EXPECT_TRUE(session.engine.UpdateCameraHead("C:\\media\\", sensor, target, updated)) << c.name;
        EXPECT_EQ(updated, c.updated) << c.name;
        EXPECT_EQ(SentLine(session.shell.Lines(), reprogram.line), c.updated) << c.name;
        // Operation 34 is the version check; the flash reports under its own operation, 35.
        const std::vector<StatusReport> checks = session.engine.ReportsOf(34);
        // Leaves before back() is called on the empty list of reports.
        if (*c.checkText == '\0') {
            EXPECT_TRUE(checks.empty()) << c.name;
            continue;
        }
        ASSERT_FALSE(checks.empty()) << c.name;
        EXPECT_EQ(checks.back().text, c.checkText) << c.name;
        EXPECT_EQ(session.engine.ftp->deletes.size(), c.updated ? 1u : 0u) << c.name;
        if (c.updated) {
            // Uses at(), which throws on an empty list where an index would be undefined, because
            // nothing before it checks the number of uploads.
            EXPECT_EQ(session.engine.ftp->puts.at(0).second, "/RamDisk0/HbMicronMono.bin") << c.name;
        }
    }
}

// Each row answers the steps up to one point and breaks the next, in the order the engine takes
// them: lookups, hardware version, software version, flash. The code tells the kind of failure,
// with 306 for a lookup, 370 for a version without an answer, 371 for an answer without a number
// and 372 for the flash.
TEST(FWProgrammerServiceTest, CameraHeadStepsThatGoUnansweredFailWithTheirCode)
{
    const ShellRule hwListed{"lkup \"printHwCameraHeadVersion\"", {Listed("printHwCameraHeadVersion")}};
    const ShellRule swListed{"lkup \"printSwCameraHeadVersion\"", {Listed("printSwCameraHeadVersion")}};
    const ShellRule reprogramListed{"lkup \"reprogramLatticeHead\"", {Listed("reprogramLatticeHead")}};
    const ShellRule hwOutdated{"printHwCameraHeadVersion", {"5\r\n" + kValueZeroLine}};
    const ShellRule swOutdated{"printSwCameraHeadVersion", {"9\r\n" + kValueZeroLine}};
    const ShellRule reprogram{"reprogramLatticeHead(\"/RamDisk0/HbMicronMono.bin\")", {kValueZeroLine}};
    // Keeps the command line of a good rule and empties its reply, so a row reads as the good
    // sequence with one step silenced.
    const auto unanswered = [](const ShellRule& rule) { return ShellRule{rule.line, {""}}; };
    // Without a number on the line after the command's echo.
    const auto numberless = [](const ShellRule& rule) { return ShellRule{rule.line, {"\r\n" + kValueZeroLine}}; };
    const EngineWaits replyExpires = ExpiringWaits({&EngineWaits::replyMs});
    // The 120 rounds of the flash, each a pause and a wait of a second, pass at once.
    EngineWaits quickRounds = ShortWaits();
    // At full length 120 rounds of two seconds each would take four minutes; with a second cut to
    // 1 ms the waits add up to about a quarter of a second.
    quickRounds.secondMs = 1;
    // The operation member is needed because the flash reports its failure under 35 and the steps
    // before it under 34.
    struct Case {
        const char* name;
        std::vector<ShellRule> rules;
        int32_t error;
        int operation;
        const char* failure;
        EngineWaits waits;
    };
    const Case cases[] = {
        {"first lookup unanswered", {unanswered(hwListed)}, 306, 34, "printfHwCameraHeadVersion Lookup Failed",
         replyExpires},
        {"last lookup unanswered", {hwListed, swListed, unanswered(reprogramListed)}, 306, 34,
         "reprogramLatticeHead Lookup Failed", replyExpires},
        {"hardware version unanswered", {hwListed, swListed, reprogramListed, unanswered(hwOutdated)}, 370, 34,
         "Query Camera Head HW Version Failure", replyExpires},
        {"software version unanswered", {hwListed, swListed, reprogramListed, hwOutdated, unanswered(swOutdated)},
         370, 34, "Query Camera Head SW Version Failure", replyExpires},
        {"hardware version without a number", {hwListed, swListed, reprogramListed, numberless(hwOutdated)}, 371, 34,
         "(Query Camera Head HW Version:Response Invalid)", ShortWaits()},
        {"software version without a number",
         {hwListed, swListed, reprogramListed, hwOutdated, numberless(swOutdated)}, 371, 34,
         "(Query Camera Head SW Version:Response Invalid)", ShortWaits()},
        {"flash unanswered", {hwListed, swListed, reprogramListed, hwOutdated, swOutdated, unanswered(reprogram)}, 372,
         35, "Flash Camera Head Firmware Failure", quickRounds},
    };
    for (const Case& c : cases) {
        ScriptedSession session(ShellScript(c.rules));
        ASSERT_TRUE(session.connected) << session.ConnectFailure() << " " << c.name;
        session.engine.SetWaits(c.waits);
        SensorIdentity sensor, target;
        sensor.productId = "Kestrel";
        target.cameraHeadVersion = 7;
        // Starts true, so the check below shows that a failing call clears the flag.
        bool updated = true;
        EXPECT_FALSE(session.engine.UpdateCameraHead("C:\\media\\", sensor, target, updated)) << c.name;
        EXPECT_FALSE(updated) << c.name;
        EXPECT_EQ(session.engine.GetErrorCode(), c.error) << c.name;
        EXPECT_EQ(FailureText(session.engine.ReportsOf(c.operation)), c.failure) << c.name;
        // The image goes up only for the flash, and stays on the RAM disk after a failed one.
        EXPECT_EQ(session.engine.ftp->puts.size(), c.error == 372 ? 1u : 0u) << c.name;
        EXPECT_TRUE(session.engine.ftp->deletes.empty()) << c.name;
    }
}

}  // namespace
}  // namespace flashlane
