#include "engine/FWProgrammer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlashlaneTestSupport.h"
#include "RecordingEngine.h"
#include "ScriptedFtpConnection.h"

namespace flashlane {
namespace {

using flashlane_test::RecordingEngine;
using flashlane_test::StatusReport;

// With false as its second argument Connect opens the shell alone; the flag set in the connector
// shows that FTP is not even asked for.
TEST(FWProgrammerTest, ConnectWithoutFtpCountsSevenStepsAndLogsIn)
{
    flashlane_test::ShellStandIn shell({"normal", "target", "quillmark"});
    ASSERT_GT(shell.port(), 0);
    RecordingEngine engine;
    bool ftpAsked = false;
    engine.SetFtpConnector([&ftpAsked](const std::string&, const LoginTexts&, std::string&) {
        ftpAsked = true;
        return std::unique_ptr<FtpConnection>();
    });
    engine.SetShellPort(shell.port());
    ASSERT_TRUE(engine.Connect("127.0.0.1", false));
    EXPECT_FALSE(ftpAsked);
    EXPECT_TRUE(engine.IsConnected());
    EXPECT_FALSE(engine.LoginIncomplete());
    ASSERT_FALSE(engine.reports.empty());
    EXPECT_EQ(engine.reports.front().phase, Phase::Start);
    EXPECT_EQ(engine.reports.front().total, 7);
    EXPECT_EQ(engine.reports.back().phase, Phase::Done);
    EXPECT_EQ(engine.reports.back().position, 7);
    // A progress report carries the number of steps it finishes, not a running position, so the
    // values have to be summed.
    int advanced = 0;
    for (const StatusReport& report : engine.reports) {
        EXPECT_EQ(report.operation, kOperationConnect);
        if (report.phase == Phase::Progress) {
            advanced += report.position;
        }
    }
    // Nine finished steps against a total of 7: the reports are the shell's
    // steps as the page knows them, and the page's bar stops at its total.
    EXPECT_EQ(advanced, 9);
    engine.Disconnect();
    EXPECT_FALSE(engine.IsConnected());
}

// FTP is opened before the shell. The first four rows therefore fail without an open connection,
// while the last three fail with FTP already open and must close it again. The total is 9 here,
// against 7 without FTP.
TEST(FWProgrammerTest, ConnectFailuresSetTheirCodeAndLeaveNothingOpen)
{
    struct Case {
        const char* name;
        bool connector;
        const char* ftpMessage;  // null: the FTP connection opens
        const char* password;
        bool shellListens;
        int32_t error;
        const char* failure;
    };
    // The text of the FTP message selects the code: a refused login or password gives 202, another
    // message gives 201. Without a connector there is no session at all, which is 200. On the
    // shell side, a name that does not resolve gives 303, and a missing answer or prompt gives
    // 304.
    const Case cases[] = {
        {"no session", false, nullptr, "quillmark", true, 200, "Error Creating FTP Session"},
        {"refused login", true, "530 The login request was denied", "quillmark", true, 202,
         "Error Creating FTP Connection"},
        {"refused password", true, "The password was not allowed", "quillmark", true, 202,
         "Error Creating FTP Connection"},
        {"transport", true, "Connection refused", "quillmark", true, 201, "Error Creating FTP Connection"},
        // A closed port answers the connect later, as its refusal: not responding.
        {"no shell", true, nullptr, "quillmark", false, 304, "Telnet Connection Not Responding"},
        {"no such host", true, nullptr, "quillmark", true, 303, "Error Establishing Telnet Connection"},
        {"wrong password", true, nullptr, "wrong", true, 304, "Telnet Shell Prompt Not Received"},
    };
    for (const Case& c : cases) {
        flashlane_test::ShellStandIn shell({"normal"});
        ASSERT_GT(shell.port(), 0);
        RecordingEngine engine;
        // The rows with a closed port or a wrong password end only when a wait runs out, so these
        // two waits are the ones that must expire.
        engine.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::connectConfirmMs, &EngineWaits::shellPromptMs}));
        int opened = 0, closes = 0;
        engine.SetFtpConnector(nullptr);
        if (c.connector) {
            // A null result with a message stands for a failed open. On success the connection
            // gets the address of the counter, through which the test sees it being closed.
            engine.SetFtpConnector([&](const std::string&, const LoginTexts& login, std::string& message) {
                EXPECT_EQ(login.password, c.password);
                ++opened;
                if (c.ftpMessage != nullptr) {
                    message = c.ftpMessage;
                    return std::unique_ptr<FtpConnection>();
                }
                return std::unique_ptr<FtpConnection>(std::make_unique<flashlane_test::ScriptedFtpConnection>(&closes));
            });
        }
        LoginTexts login;
        login.password = c.password;
        engine.SetLogin(login);
        engine.SetShellPort(c.shellListens ? shell.port() : flashlane_test::UnusedTcpPort());
        // This row is picked by its name, so renaming it in the table would make it connect to the
        // local host and succeed. The .invalid domain is reserved and never resolves.
        const bool named = std::string(c.name) == "no such host";
        EXPECT_FALSE(engine.Connect(named ? "no-such-host.invalid" : "127.0.0.1", true)) << c.name;
        EXPECT_EQ(engine.GetErrorCode(), c.error) << c.name;
        EXPECT_FALSE(engine.IsConnected()) << c.name;
        EXPECT_EQ(closes, c.ftpMessage == nullptr && c.connector ? 1 : 0) << c.name << ": an opened FTP side is closed";
        EXPECT_EQ(engine.reports.front().total, 9) << c.name;
        ASSERT_EQ(engine.reports.back().phase, Phase::Failure) << c.name;
        EXPECT_EQ(engine.reports.back().text, c.failure) << c.name;
        int failures = 0;
        for (const StatusReport& report : engine.reports) {
            // Adds 1 for each failure report, since a bool converts to 0 or 1. A failure must be
            // reported once, not again by the caller of the step that failed.
            failures += report.phase == Phase::Failure;
        }
        EXPECT_EQ(failures, 1) << c.name;
        engine.Reset();
        EXPECT_EQ(engine.GetErrorCode(), 0) << c.name;
    }
}

// An incomplete login must not keep Disconnect from closing the shell and the FTP side, and the
// mark itself is cleared along the way.
TEST(FWProgrammerTest, DisconnectWithIncompleteLoginStillClosesEverything)
{
    flashlane_test::ShellStandIn shell({"normal"});
    ASSERT_GT(shell.port(), 0);
    RecordingEngine engine;
    int closes = 0;
    engine.SetFtpConnector([&closes](const std::string&, const LoginTexts&, std::string&) {
        return std::unique_ptr<FtpConnection>(std::make_unique<flashlane_test::ScriptedFtpConnection>(&closes));
    });
    engine.SetShellPort(shell.port());
    ASSERT_TRUE(engine.Connect("127.0.0.1", true));
    engine.MarkLoginIncomplete();
    engine.Disconnect();
    EXPECT_FALSE(engine.IsConnected());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(engine.LoginIncomplete());

    // An engine that never connected has nothing to close, so Disconnect must stay silent and send
    // no reports.
    RecordingEngine never;
    never.Disconnect();
    EXPECT_FALSE(never.LoginIncomplete());
    EXPECT_TRUE(never.reports.empty());
}

// Reset empties what an operation builds up, such as the catalogue, the fixed lists and the work
// folder, but keeps the options the caller chose.
TEST(FWProgrammerTest, ResetAndCatalogueStartEveryOperationClean)
{
    RecordingEngine engine;
    EXPECT_TRUE(engine.PlatformFoldersEnabled());
    EXPECT_FALSE(engine.ForceBootromInstall());
    engine.BuildCatalogue();
    EXPECT_EQ(engine.Catalogue().Products().size(), 28u);
    EXPECT_TRUE(engine.FixedLists().systemArchive.Contains("lmsx_sys.nvb"));
    EXPECT_TRUE(engine.FixedLists().kept.Contains("SYSERR.LOG"));
    EXPECT_EQ(engine.FixedLists().excluded.size(), 3u);
    // Both options are moved away from the defaults checked above, as otherwise a Reset that
    // restored the defaults would go unnoticed.
    engine.SetForceBootromInstall();
    engine.DisablePlatformFolders();
    engine.Reset();
    EXPECT_TRUE(engine.Catalogue().Products().empty());
    EXPECT_TRUE(engine.FixedLists().kernel.empty());
    EXPECT_EQ(engine.LocalWorkFolder(), "");
    EXPECT_TRUE(engine.ForceBootromInstall()) << "options outlive a reset";
    EXPECT_FALSE(engine.PlatformFoldersEnabled());
}

// The names are compared as exact texts. Codes without a name, here 0 and 32, give an empty text
// instead of an error.
TEST(FWProgrammerTest, OperationNames)
{
    const std::pair<int, const char*> cases[] = {
        {1, "Establishing Connection..."}, {18, "Writing New Files To Sensor..."},
        {31, "Coverting Inspection Trigger Timing"}, {32, ""}, {35, "Updating Camera Head (DO NOT Cycle Power)..."},
        {0, ""},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(OperationName(code), name) << code;
    }
}

}  // namespace
}  // namespace flashlane
