#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "BackupTestEngine.h"
#include "ContentFtpConnection.h"
#include "UpdateTestSupport.h"

namespace flashlane {
namespace {

using flashlane_test::ShellRule;

// An engine whose sensor query logs in to the scripted shell, answers with
// the identity the test gives and serves the sensor's files from memory.
class QueriedBackupEngine : public flashlane_test::UpdateRecordingEngine {
public:
    bool QuerySensor(const std::string&, const std::string&, const std::string&, SensorIdentity& identity,
                     std::vector<MediaEntry>&, bool, bool) override
    {
        if (shellPort <= 0 || !ConnectTo(shellPort)) {
            return false;
        }
        identity = given;
        auto served = std::make_unique<flashlane_test::ContentFtpConnection>();
        served->listings = sensorFiles.listings;
        served->contents = sensorFiles.contents;
        served->missingFiles = sensorFiles.missingFiles;
        UseFtp(std::move(served));
        ftp = nullptr;
        return true;
    }

    int shellPort = -1;
    SensorIdentity given = flashlane_test::BackedUpTarnSensor();
    flashlane_test::ContentFtpConnection sensorFiles;
};

const std::string kRunningTasks =
    "tTriggerTask\r\nFastTask\r\nBIT\r\nSTQ\r\nCamTask\r\nCCPSVR\r\nCommsMgr\r\nTclTask\r\nIdleCalc\r\nDataXfer\r\n"
    "BackXfer\r\nBackMon\r\n";

std::vector<ShellRule> RunningSensorRules(const std::string& tasks = kRunningTasks)
{
    return {{"i", {tasks + flashlane_test::kValueZeroLine}},
            {"lkup \"stop_inspection\"", {flashlane_test::Listed("stop_inspection")}},
            {"stop_inspection", {flashlane_test::kValueZeroLine}}};
}

// A sensor with its camera file, Config.ini and two inspections, the second
// of which cannot be fetched, behind a scripted shell.
class BackupOperationTest : public ::testing::Test {
protected:
    void Start(const std::vector<ShellRule>& rules)
    {
        shell = std::make_unique<flashlane_test::ScriptedShell>(folder, flashlane_test::ShellScript(rules));
        engine.shellPort = shell->port();
        auto& files = engine.sensorFiles;
        files.listings["/Tffs0/"] = {"      12    JAN-01-2000  12:00:00  lmsx.cam",
                                     "     512    JAN-01-2000  12:00:00  Config            <DIR>"};
        files.listings["/Tffs0/Config/"] = {"      40    JAN-01-2000  12:00:00  Config.ini"};
        files.listings["/Tffs0/InspRoot/"] = {"       5    JAN-01-2000  12:00:00  Insp0001.ins",
                                              "       5    JAN-01-2000  12:00:00  Insp0002.ins"};
        files.contents = {{"/Tffs0/LMSX.CAM", "camera bytes"},
                          {"/Tffs0/Config/CONFIG.INI", "[InspectionFormat]\ntype=INS\n"},
                          {"/Tffs0/InspRoot/INSP0001.INS", "first"}};
        files.missingFiles.insert("/Tffs0/InspRoot/INSP0002.INS");
    }
    std::vector<std::string> FolderContents() const
    {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(folder.path() + "/backups")) {
            names.push_back(item.path().filename().string());
        }
        return names;
    }

    flashlane_test::EngineTempFolder folder;
    std::unique_ptr<flashlane_test::ScriptedShell> shell;
    QueriedBackupEngine engine;
    const std::string archive = folder.File("backups/sensor.bk");
    bool madeFolder = std::filesystem::create_directories(folder.File("backups"));
};

TEST_F(BackupOperationTest, StoppedSensorIsCopiedWithWhatCouldNotBeFetchedCounted)
{
    Start(RunningSensorRules());
    FWProgrammer::BackupFailures failures;
    failures.firmware = true;
    ASSERT_EQ(engine.CreateBackup("127.0.0.1", archive, SensorIdentity(), false, u"kept", failures), 1);
    EXPECT_FALSE(failures.configuration);
    EXPECT_FALSE(failures.firmware) << "the outputs start cleared";
    EXPECT_EQ(failures.inspections, 1) << "an incomplete backup says so";
    EXPECT_TRUE(shell->Received("stop_inspection"));
    int status = -1;
    const std::string listed = flashlane_test::runCommand(flashlane_test::ZipPeer() + " list " + archive, &status);
    EXPECT_EQ(status, 0) << listed;
    for (const char* member : {"BackupNote ", "LMSX.CAM ", "CONFIG.INI ", "INSP0001.INS ", "SensorInfo "}) {
        EXPECT_NE(listed.find(member), std::string::npos) << member << " in " << listed;
    }
    EXPECT_EQ(listed.find("INSP0002.INS"), std::string::npos);
    EXPECT_NE(listed.find("SensorInfo"), std::string::npos);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "no work file is left";
    EXPECT_FALSE(engine.IsConnected());
}

TEST_F(BackupOperationTest, SensorThatIsNotRunningOrAbortedLeavesNothing)
{
    struct Case {
        const char* name;
        bool shellUp;
        const char* firmware;
        std::string tasks;
        int abortAfterPumps;
        int result;
    };
    const Case cases[] = {
        {"query fails", false, "2.4.7", kRunningTasks, -1, -1},
        {"no firmware version", true, "0.0.0", kRunningTasks, -1, -1},
        {"known tasks missing", true, "2.4.7", "tTriggerTask\r\n", -1, -1},
        {"aborted after the listing", true, "2.4.7", kRunningTasks, 0, 0},
        {"aborted in the archive", true, "2.4.7", kRunningTasks, 22, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueriedBackupEngine local;
        Start(RunningSensorRules(c.tasks));
        local.shellPort = c.shellUp ? shell->port() : -1;
        local.sensorFiles.listings = engine.sensorFiles.listings;
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.given.firmwareVersion.SetVersion(c.firmware);
        local.abortAfterPumps = c.abortAfterPumps;
        FWProgrammer::BackupFailures failures;
        failures.inspections = 7;
        EXPECT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), false, u"", failures), c.result);
        EXPECT_EQ(failures.inspections, 0);
        EXPECT_EQ(local.Reported(Phase::Done, "Created Backup Container"), c.abortAfterPumps > 0);
        EXPECT_TRUE(FolderContents().empty());
        EXPECT_FALSE(local.IsConnected());
    }
}

TEST_F(BackupOperationTest, FirmwareThatCannotBeCopiedFailsTheWholeBackup)
{
    // No boot-ROM extraction: the update service cannot be loaded.
    Start(RunningSensorRules());
    FWProgrammer::BackupFailures failures;
    EXPECT_EQ(engine.CreateBackup("127.0.0.1", archive, SensorIdentity(), true, u"", failures), -1);
    EXPECT_TRUE(failures.firmware);
    EXPECT_TRUE(engine.Reported(Phase::Failure,
                                "Error occur during BootRom extraction\nFirmware will not be included in the Backup"));
    EXPECT_TRUE(FolderContents().empty());
    EXPECT_FALSE(engine.IsConnected());
}

}  // namespace
}  // namespace flashlane
