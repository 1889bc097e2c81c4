#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ArchiveTestSupport.h"
#include "BackupTestEngine.h"
#include "ContentFtpConnection.h"
#include "UpdateTestSupport.h"
#include "engine/BackupManifest.h"
#include "engine/LocalPath.h"
#include "engine/MediaControlFile.h"
#include "engine/ReplacementFile.h"
#include "engine/TextCase.h"
#include "engine/WorkFolder.h"
#include "engine/ZipArchive.h"
#include "storage/InspContainer.h"

namespace flashlane {
namespace {

using flashlane_test::ShellRule;

// The sensor's files, as the backup fetches them: each download asked for is
// kept in *fetched (which outlives the connection the engine drops), and
// cancelDuring stands for the user's Cancel click while the download of that
// path runs (the page sees it at its next pump).
class CancellableFtpConnection : public flashlane_test::ContentFtpConnection {
public:
    Outcome Get(const std::string& remotePath, const std::string& localPath) override
    {
        fetched->push_back(remotePath);
        if (remotePath == cancelDuring) {
            *cancel = true;
        }
        return ContentFtpConnection::Get(remotePath, localPath);
    }
    std::vector<std::string>* fetched = nullptr;
    std::string cancelDuring;
    bool* cancel = nullptr;
};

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
        auto served = std::make_unique<CancellableFtpConnection>();
        served->fetched = &fetched;
        served->cancelDuring = cancelDuring;
        served->cancel = &cancelled;
        served->freezesAtGet = sensorFiles.freezesAtGet;
        served->timeOuts = &timeOuts;
        served->listings = sensorFiles.listings;
        served->contents = sensorFiles.contents;
        served->missingFiles = sensorFiles.missingFiles;
        served->brokenFolders = sensorFiles.brokenFolders;
        served->fullDiskFiles = sensorFiles.fullDiskFiles;
        UseFtp(std::move(served));
        ftp = nullptr;
        return true;
    }
    // The user's Cancel, answered once as the page does (it resets itself).
    bool IsAbortRequested() override
    {
        return std::exchange(cancelled, false) || UpdateRecordingEngine::IsAbortRequested();
    }

    // As the page verifies: every manifest record names an unpacked file with its digest.
    bool VerifyBackupFiles(FileEntryList manifest, FileEntryList unpacked) override
    {
        std::string failed;
        return unpacked.AllKeysMatch(manifest, failed);
    }

    // What the page would delete after an abort.
    void RegisterTemporaryFile(const std::string& name, const std::string& folder) override
    {
        temporaries.push_back(folder + name);
    }

    int shellPort = -1;
    SensorIdentity given = flashlane_test::BackedUpTarnSensor();
    flashlane_test::ContentFtpConnection sensorFiles;
    std::vector<std::string> temporaries;
    std::string cancelDuring;  // the download the user cancels during
    bool cancelled = false;
    int timeOuts = 0;  // requests the frozen sensor left unanswered
    std::vector<std::string> fetched;  // the downloads asked for, retries included
};

// As the page answers an abort: the poll that sees the request resets the
// page, which clears it; later polls say no.
class AbortAnsweredOnceEngine : public QueriedBackupEngine {
public:
    bool IsAbortRequested() override
    {
        if (answered || !QueriedBackupEngine::IsAbortRequested()) {
            return false;
        }
        answered = true;
        return true;
    }
    bool answered = false;
};

const std::string kRunningTasks =
    "tTriggerTask\r\nFastTask\r\nBIT\r\nSTQ\r\nCamTask\r\nCCPSVR\r\nCommsMgr\r\nTclTask\r\nIdleCalc\r\nDataXfer\r\n"
    "BackXfer\r\nBackMon\r\n";

// The Ethernet address of the backed-up sensor as its shell prints it: the
// identity's, in lower case.
const std::string kSensorMac = "00:11:22:aa:bb:cc";
// Sensor files every backup asks for, as the download cases name them.
const std::string kBootRom = "/RamDisk0/BOOTROM.BIN";
const std::string kCamera = "/Tffs0/LMSX.CAM";
const std::string kConfig = "/Tffs0/Config/CONFIG.INI";

std::vector<ShellRule> RunningSensorRules(const std::string& tasks = kRunningTasks,
                                          const std::string& mac = kSensorMac)
{
    return {{"i", {tasks + flashlane_test::kValueZeroLine}},
            {"lkup \"stop_inspection\"", {flashlane_test::Listed("stop_inspection")}},
            {"stop_inspection", {flashlane_test::kValueZeroLine}},
            {"ifShow", {"fec (unit number 0):\r\n  Ethernet address is " + mac + "\r\nvalue = 29 = 0x1d\r\n"}}};
}

// The update service's replies as the backup with the firmware needs them:
// loaded, the boot ROM extracted, and the sensor's digests of its files.
std::vector<ShellRule> FirmwareSensorRules(const std::map<std::string, std::string>& sensorKeys)
{
    std::vector<ShellRule> rules = RunningSensorRules();
    rules.push_back({"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"value = 7340032 = 0x700000\r\n"}});
    rules.push_back({"lkup \"UIGetInterfaceVersion\"", {flashlane_test::Listed("UIGetInterfaceVersion")}});
    rules.push_back({"UIGetInterfaceVersion", {"value = 1 = 0x1\r\n"}});
    rules.push_back({"UIExtractBOOTROMToFile(\"/RamDisk0/BOOTROM.BIN\")", {flashlane_test::kValueZeroLine}});
    rules.push_back({"UIGetBOOTROMVersion", {"{BOOTROM 4.1}\r\n" + flashlane_test::kValueZeroLine}});
    for (const auto& [path, key] : sensorKeys) {
        rules.push_back(
            {"UIGenerateFileKey(\"" + path + "\")", {"{" + key + "}\r\n" + flashlane_test::kValueZeroLine}});
    }
    return rules;
}

// The flash root of a sensor whose firmware the backup copies: the camera
// file (left out of the copy), the configuration folder and four files.
std::vector<std::string> FirmwareFlashListing()
{
    return {"      12    JAN-01-2000  12:00:00  lmsx.cam",
            "     512    JAN-01-2000  12:00:00  Config            <DIR>",
            "      50    JAN-01-2000  12:00:00  MODLOADER.GZ",
            "     100    JAN-01-2000  12:00:00  R8Quay.gz",
            "     100    JAN-01-2000  12:00:00  Gaugeworks.gz",
            "     300    JAN-01-2000  12:00:00  VXWORKS"};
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
    // Readies an engine of a case to back up the fixture's sensor over the
    // user's older file at the archive path, with the firmware copy when
    // asked; the sensor refuses the files refused as well, and freezes at the
    // download of freezesAt (empty: never).
    void PrepareOverOlderFile(QueriedBackupEngine& local, bool includeFirmware,
                              const std::set<std::string>& refused = {}, const std::string& freezesAt = "")
    {
        folder.Write("Flashserve.out", "service module");
        folder.Write("backups/sensor.bk", olderBackup);
        local.shellPort = shell->port();
        local.sensorFiles.listings = engine.sensorFiles.listings;
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.sensorFiles.missingFiles = engine.sensorFiles.missingFiles;
        if (includeFirmware) {
            local.sensorFiles.listings["/Tffs0/"] = FirmwareFlashListing();
            local.SetMediaRoot(folder.path());
        }
        local.sensorFiles.missingFiles.insert(refused.begin(), refused.end());
        local.sensorFiles.freezesAtGet = freezesAt;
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
    const std::string olderBackup = std::string("an older backup\0\xff", 17);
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
    const auto downloads = std::count_if(engine.reports.begin(), engine.reports.end(), [](const auto& report) {
        return report.text == "Downloading Sensor Inspection Data";
    });
    EXPECT_EQ(downloads, 1) << "the inspection the sensor refused is not reported as downloaded";
    EXPECT_TRUE(shell->Received("stop_inspection"));
    for (const std::string& line : shell->Received()) {
        EXPECT_NE(line.rfind("UIGenerateFileKey", 0), 0u) << "without the firmware the sensor is asked no digest";
    }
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

// A sensor that is not running fails the backup as a backup: not with the
// codes of a sensor that did not start after an update's reboot.
TEST_F(BackupOperationTest, SensorThatIsNotRunningOrAbortedLeavesNothing)
{
    struct Case {
        const char* name;
        bool shellUp;
        const char* firmware;
        std::optional<std::string> tasks;  // none: the task list never comes
        int abortAfterPumps;
        int result;
    };
    const Case cases[] = {
        {"query fails", false, "2.4.7", kRunningTasks, -1, -1},
        {"no firmware version", true, "0.0.0", kRunningTasks, -1, -1},
        {"known tasks missing", true, "2.4.7", "tTriggerTask\r\n", -1, -1},
        {"no task list", true, "2.4.7", std::nullopt, -1, -1},
        {"aborted after the listing", true, "2.4.7", kRunningTasks, 0, 0},
        {"aborted in the archive", true, "2.4.7", kRunningTasks, 22, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AbortAnsweredOnceEngine local;
        std::vector<ShellRule> rules = RunningSensorRules(c.tasks.value_or(""));
        if (!c.tasks) {
            rules.erase(rules.begin());
            local.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::taskListReplyMs}));
        }
        Start(rules);
        local.shellPort = c.shellUp ? shell->port() : -1;
        local.sensorFiles.listings = engine.sensorFiles.listings;
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.given.firmwareVersion.SetVersion(c.firmware);
        local.abortAfterPumps = c.abortAfterPumps;
        FWProgrammer::BackupFailures failures;
        failures.inspections = 7;
        EXPECT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), false, u"", failures), c.result);
        EXPECT_EQ(local.GetErrorCode(), EngineError::kNone);
        EXPECT_EQ(failures.inspections, 0);
        EXPECT_EQ(local.Reported(Phase::Done, "Created Backup Container"), c.abortAfterPumps > 0);
        EXPECT_TRUE(FolderContents().empty());
        EXPECT_FALSE(local.IsConnected());
    }
}

// The page hands over the sensor it connected to: another sensor answering at
// that address is refused on its Ethernet address before anything reaches it
// that changes it (its serial console's idle would stop its inspection and
// rewrite its camera file), and is neither stopped nor copied.
TEST_F(BackupOperationTest, OtherSensorAtTheAddressIsLeftRunning)
{
    std::vector<ShellRule> rules = RunningSensorRules();
    for (const ShellRule& console : flashlane_test::SerialConsoleRules()) {
        rules.push_back(console);
    }
    // The engine's own sensor query, over the sensor's files.
    flashlane_test::UpdateRecordingEngine queried;
    queried.SetFtpConnector([this](const std::string&, const LoginTexts&, std::string&) {
        auto served = std::make_unique<flashlane_test::ContentFtpConnection>();
        served->listings = engine.sensorFiles.listings;
        served->contents = engine.sensorFiles.contents;
        return std::unique_ptr<FtpConnection>(std::move(served));
    });
    SensorIdentity connected = flashlane_test::BackedUpTarnSensor();
    connected.macAddress = "00:11:22:aa:bb:cd";
    FWProgrammer::BackupFailures failures;
    // The sensor's shell keeps what every refused backup sent it.
    std::vector<std::string> received;
    for (const bool includeFirmware : {false, true}) {
        for (const std::u16string& note : {std::u16string(), std::u16string(u"before the update")}) {
            SCOPED_TRACE(testing::Message() << "firmware " << includeFirmware << ", note " << !note.empty());
            Start(rules);
            queried.SetShellPort(shell->port());
            EXPECT_EQ(queried.CreateBackup("127.0.0.1", archive, connected, includeFirmware, note, failures), -1);
            EXPECT_EQ(queried.GetErrorCode(), EngineError::kOtherSensor);
            received.insert(received.end(), {"ifShow", "logout"});
            EXPECT_EQ(shell->Received(), received);
            EXPECT_TRUE(FolderContents().empty());
            EXPECT_FALSE(queried.IsConnected());
        }
    }

    // The same sensor, its address in another case, is backed up.
    Start(RunningSensorRules());
    engine.shellPort = shell->port();
    connected.macAddress = "00:11:22:AA:BB:CC";
    EXPECT_EQ(engine.CreateBackup("127.0.0.1", archive, connected, false, u"", failures), 1);
}

// A firmware copy that cannot be made fails the whole backup: the boot ROM
// cannot be extracted (the update service does not load), or the flash
// cannot be listed (a copy without its files would pass for the firmware).
TEST_F(BackupOperationTest, FirmwareThatCannotBeCopiedFailsTheWholeBackup)
{
    const std::string copyFailed =
        "Error occur during Firmware Backup operation\nFirmware will not be included in the Backup";
    const std::string bootRomFailed =
        "Error occur during BootRom extraction\nFirmware will not be included in the Backup";
    const struct {
        const char* name;
        bool serviceLoads;
        std::set<std::string> brokenFolders;
        int32_t error;
        std::string reported;
    } cases[] = {
        {"no boot ROM", false, {}, EngineError::kNone, bootRomFailed},
        {"the flash not listed", true, {"/Tffs0/"}, EngineError::kSensorListing, copyFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ShellRule> rules = FirmwareSensorRules({});
        if (!c.serviceLoads) {
            rules = RunningSensorRules();
            rules.push_back({"ld(1,1,\"/RamDisk0/Flashserve.out\")", {flashlane_test::kValueZeroLine}});
        }
        Start(rules);
        QueriedBackupEngine local;
        PrepareOverOlderFile(local, true);
        local.sensorFiles.brokenFolders = c.brokenFolders;
        FWProgrammer::BackupFailures failures;
        EXPECT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), true, u"", failures), -1);
        EXPECT_TRUE(failures.firmware);
        EXPECT_TRUE(local.Reported(Phase::Failure, c.reported));
        if (c.error != EngineError::kNone) {
            EXPECT_EQ(local.GetErrorCode(), c.error);
        }
        EXPECT_EQ(local.fetched, std::vector<std::string>(c.serviceLoads, "/RamDisk0/BOOTROM.BIN"));
        EXPECT_EQ(flashlane_test::FileBytes(archive), olderBackup);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
        EXPECT_FALSE(local.IsConnected());
    }
}

// The user saved over an older backup and confirmed replacing it. A backup
// that fails or is cancelled once its archive is begun leaves that file byte
// for byte (and nothing of its own); only a written one takes its place. A
// PC that cannot take the archive is said to be the cause (error 402), not
// the sensor.
TEST_F(BackupOperationTest, OnlyAWrittenBackupReplacesTheFileItWasSavedOver)
{
    std::string noise(256 * 1024, '\0');
    uint32_t state = 7;
    for (char& c : noise) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 24);
    }
    struct Case {
        const char* name;
        std::set<std::string> brokenFolders;  // the sensor's, lost
        std::set<std::string> fullDiskFiles;  // downloads the PC has no room for
        rlim_t fileSizeLimit;                 // the PC's largest file; 0: none
        int abortAfterPumps;
        int result;
        int32_t error;
        std::string detail;  // what the error detail says, in part
    };
    const Case cases[] = {
        {"sensor lost before its camera file", {"/Tffs0/"}, {}, 0, -1, -1, EngineError::kSensorListing,
         "The listing of /Tffs0/ failed"},
        {"PC's disk full while an inspection is fetched", {}, {"/Tffs0/InspRoot/INSP0001.INS"}, 0, -1, -1,
         EngineError::kLocalWrite, "The PC's disk is full: " + archive + " could not be written."},
        {"archive outgrows what the PC can store", {}, {}, 64 * 1024, -1, -1, EngineError::kLocalWrite,
         archive + " could not be written on the PC: File too large."},
        {"cancelled in the archive", {}, {}, 0, 22, 0, EngineError::kNone, ""},
        {"written", {}, {}, 0, -1, 1, EngineError::kNone, ""},
    };
    const std::string before = std::string("an older backup\0\xff", 17) + noise.substr(0, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(RunningSensorRules());
        AbortAnsweredOnceEngine local;
        local.shellPort = shell->port();
        local.sensorFiles.listings = engine.sensorFiles.listings;
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.sensorFiles.contents["/Tffs0/InspRoot/INSP0001.INS"] = noise;
        local.sensorFiles.brokenFolders = c.brokenFolders;
        local.sensorFiles.fullDiskFiles = c.fullDiskFiles;
        local.abortAfterPumps = c.abortAfterPumps;
        folder.Write("backups/sensor.bk", before);
        FWProgrammer::BackupFailures failures;
        {
            std::optional<flashlane_test::FileSizeLimit> limit;
            if (c.fileSizeLimit > 0) {
                limit.emplace(c.fileSizeLimit);
            }
            EXPECT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), false, u"a note", failures),
                      c.result);
        }
        EXPECT_TRUE(local.Reported(Phase::Done, "Created Backup Container")) << "the archive was begun";
        EXPECT_EQ(local.GetErrorCode(), c.error);
        EXPECT_NE(local.ErrorDetail().find(c.detail), std::string::npos) << local.ErrorDetail();
        EXPECT_EQ(flashlane_test::FileBytes(archive) == before, c.result != 1);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "nothing of the backup is left";
        for (const std::string& temporary : local.temporaries) {
            EXPECT_NE(temporary, archive) << "the page's clean-up after an abort would delete the older backup";
        }
        EXPECT_FALSE(local.IsConnected());
    }
    int status = -1;
    const std::string listed = flashlane_test::runCommand(flashlane_test::ZipPeer() + " list " + archive, &status);
    EXPECT_EQ(status, 0) << listed;
    EXPECT_NE(listed.find("INSP0001.INS "), std::string::npos) << listed;
}

// With the firmware the sensor vouches for its camera file and inspections:
// a copy whose digest the sensor does not confirm is reported as not backed
// up (the archive still holds it), and a file that could not be fetched is
// counted once.
TEST_F(BackupOperationTest, FirmwareBackupChecksTheCopiesAgainstTheSensorsDigests)
{
    const auto keyOf = [this](const std::string& bytes) {
        return ToUpper(LocalFileKey(folder.Write("keyed", bytes)));
    };
    const std::string camera = keyOf("camera bytes");
    const std::string first = keyOf("first");
    const std::string other = std::string(32, 'A');
    struct Case {
        const char* name;
        std::string cameraKey, firstKey;  // what the sensor answers; "none": no digest
        bool configuration;
        int32_t inspections;
    };
    const Case cases[] = {
        {"sensor agrees", camera, first, false, 1},
        {"camera file differs", other, first, true, 1},
        {"inspection differs", camera, other, false, 2},
        {"sensor gives no digest", camera, "none", false, 2},
    };
    folder.Write("Flashserve.out", "service module");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> keys = {{"/Tffs0/LMSX.CAM", c.cameraKey},
                                                   {"/Tffs0/InspRoot/INSP0001.INS", c.firstKey}};
        std::vector<ShellRule> rules = FirmwareSensorRules(keys);
        if (c.firstKey == "none") {
            rules.push_back({"UIGenerateFileKey(\"/Tffs0/InspRoot/INSP0001.INS\")", {flashlane_test::kValueZeroLine}});
        }
        Start(rules);
        QueriedBackupEngine local;
        local.shellPort = shell->port();
        local.sensorFiles.listings = engine.sensorFiles.listings;
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.sensorFiles.missingFiles = engine.sensorFiles.missingFiles;
        local.SetMediaRoot(folder.path());
        FWProgrammer::BackupFailures failures;
        ASSERT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), true, u"", failures), 1);
        EXPECT_FALSE(failures.firmware);
        EXPECT_EQ(failures.configuration, c.configuration);
        EXPECT_EQ(failures.inspections, c.inspections);
        EXPECT_FALSE(shell->Received("UIGenerateFileKey(\"/Tffs0/InspRoot/INSP0002.INS\")"))
            << "a file not fetched needs no digest";
        int status = -1;
        const std::string listed = flashlane_test::runCommand(flashlane_test::ZipPeer() + " list " + archive, &status);
        EXPECT_EQ(status, 0) << listed;
        for (const char* member : {"FirmwareBackup ", "LMSX.CAM ", "INSP0001.INS ", "SensorInfo "}) {
            EXPECT_NE(listed.find(member), std::string::npos) << member << " in " << listed;
        }
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
        std::filesystem::remove(archive);
    }
}

// After the firmware copy the sensor refuses its camera file, configuration
// and inspections: the archive lacks them. It is kept for what it holds,
// but never in the place of a file: an older backup at the chosen name stays
// byte for byte (and as private), and the incomplete archive stands beside
// it under a name that says so. So too on a file system without the
// no-replace rename and without hard links (exFAT through FUSE).
TEST_F(BackupOperationTest, AnIncompleteBackupNeverTakesThePlaceOfAFile)
{
    struct Case {
        const char* name;
        std::vector<std::string> standing;  // files at these names before, private
        std::string kept;                   // where the archive goes
        bool withoutLinks = false;
    };
    const Case cases[] = {
        {"no file at the chosen name", {}, "sensor.bk"},
        {"an older backup there", {"sensor.bk"}, "sensor.incomplete.bk"},
        {"an earlier incomplete one beside it", {"sensor.bk", "sensor.incomplete.bk"}, "sensor.incomplete-2.bk"},
        {"no file at the chosen name, without links", {}, "sensor.bk", true},
        {"an older backup there, without links", {"sensor.bk"}, "sensor.incomplete.bk", true},
    };
    folder.Write("Flashserve.out", "service module");
    const std::string older("an older backup\0\xff", 17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.File("backups"));
        std::filesystem::create_directories(folder.File("backups"));
        for (const std::string& name : c.standing) {
            chmod(folder.Write("backups/" + name, older + name).c_str(), 0600);
        }
        Start(FirmwareSensorRules({}));
        QueriedBackupEngine local;
        local.shellPort = shell->port();
        local.sensorFiles.listings = engine.sensorFiles.listings;
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.sensorFiles.missingFiles = {"/Tffs0/LMSX.CAM", "/Tffs0/Config/CONFIG.INI",
                                          "/Tffs0/InspRoot/INSP0001.INS", "/Tffs0/InspRoot/INSP0002.INS"};
        local.SetMediaRoot(folder.path());
        FWProgrammer::BackupFailures failures;
        const flashlane_test::RenameWithoutLinks fileSystem(c.withoutLinks);
        ASSERT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), true, u"", failures), 1)
            << local.ErrorDetail();
        EXPECT_TRUE(failures.configuration);
        EXPECT_EQ(failures.inspections, 2);
        EXPECT_EQ(failures.keptBeside, c.standing.empty() ? "" : folder.File("backups/" + c.kept));
        for (const std::string& name : c.standing) {
            EXPECT_EQ(flashlane_test::FileBytes(folder.File("backups/" + name)), older + name) << name;
            EXPECT_EQ(flashlane_test::FileMode(folder.File("backups/" + name)), 0600u) << name;
        }
        if (!c.standing.empty()) {
            EXPECT_EQ(flashlane_test::FileMode(folder.File("backups/" + c.kept)), 0600u)
                << "no more readable than the backup it stands beside";
        }
        int status = -1;
        const std::string listed =
            flashlane_test::runCommand(flashlane_test::ZipPeer() + " list " + folder.File("backups/" + c.kept), &status);
        EXPECT_EQ(status, 0) << listed;
        EXPECT_NE(listed.find("FirmwareBackup "), std::string::npos) << listed;
        EXPECT_NE(listed.find("SensorInfo "), std::string::npos) << listed;
        EXPECT_EQ(listed.find("LMSX.CAM"), std::string::npos) << listed;
        std::vector<std::string> expected = c.standing;
        expected.push_back(c.kept);
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> left = FolderContents();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, expected) << "nothing of the backup is left but the archive";
    }
}

// The configuration alone is missed: its folder cannot be listed, or its
// file is lost. The backup says it is incomplete and stands beside the
// complete one it was saved over, which stays byte for byte; a sensor without
// a configuration folder has nothing to miss, and its backup replaces it.
TEST_F(BackupOperationTest, ABackupThatLacksOnlyItsConfigurationNeverReplacesAFile)
{
    struct Case {
        const char* name;
        std::set<std::string> brokenFolders;
        std::set<std::string> missingFiles;
        bool withoutConfigFolder;
        bool configurationMissed;
    };
    const Case cases[] = {
        {"its folder cannot be listed", {"/Tffs0/Config/"}, {}, false, true},
        {"its file is lost", {}, {"/Tffs0/Config/CONFIG.INI"}, false, true},
        {"the sensor has no configuration folder", {}, {}, true, false},
    };
    const std::string older("a complete older backup\0\xff", 25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.File("backups"));
        std::filesystem::create_directories(folder.File("backups"));
        folder.Write("backups/sensor.bk", older);
        Start(RunningSensorRules());
        QueriedBackupEngine local;
        local.shellPort = shell->port();
        local.sensorFiles.listings = engine.sensorFiles.listings;
        if (c.withoutConfigFolder) {
            local.sensorFiles.listings.erase("/Tffs0/Config/");
        }
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.sensorFiles.contents["/Tffs0/InspRoot/INSP0002.INS"] = "second";
        local.sensorFiles.brokenFolders = c.brokenFolders;
        local.sensorFiles.missingFiles = c.missingFiles;
        FWProgrammer::BackupFailures failures;
        ASSERT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), false, u"", failures), 1);
        EXPECT_EQ(failures.configuration, c.configurationMissed);
        EXPECT_EQ(failures.inspections, 0);
        const std::string kept = c.configurationMissed ? folder.File("backups/sensor.incomplete.bk") : archive;
        EXPECT_EQ(failures.keptBeside, c.configurationMissed ? kept : "");
        EXPECT_EQ(flashlane_test::FileBytes(archive) == older, c.configurationMissed);
        int status = -1;
        const std::string listed = flashlane_test::runCommand(flashlane_test::ZipPeer() + " list " + kept, &status);
        EXPECT_EQ(status, 0) << listed;
        EXPECT_NE(listed.find("LMSX.CAM "), std::string::npos) << listed;
        EXPECT_NE(listed.find("INSP0002.INS "), std::string::npos) << listed;
        EXPECT_EQ(listed.find("CONFIG.INI"), std::string::npos) << listed;
    }
}

// The backup fetches the sensor's files under their own names: into a work
// folder of its own, never the folder the archive goes to, where the user's
// own files of those names (in any letter case) stay as they were. A good
// backup replaces the older one the user chose to replace, as private as it
// was. What a killed backup of ours left in that folder goes, known by the
// record of what it made; the user's files and folders named like it stay,
// and so does a file that took the place of its archive after the kill.
TEST_F(BackupOperationTest, UsersFilesBesideTheArchiveStayAsTheyWere)
{
    const auto keyOf = [this](const std::string& bytes) {
        const std::string key = ToUpper(LocalFileKey(folder.Write("keyed", bytes)));
        std::filesystem::remove(folder.File("keyed"));
        return key;
    };
    Start(FirmwareSensorRules({{"/Tffs0/LMSX.CAM", keyOf("camera bytes")},
                               {"/Tffs0/InspRoot/INSP0001.INS", keyOf("first")},
                               {"/Tffs0/InspRoot/INSP0002.INS", keyOf("second")}}));
    folder.Write("Flashserve.out", "service module");
    QueriedBackupEngine local;
    local.shellPort = shell->port();
    local.sensorFiles.listings = engine.sensorFiles.listings;
    local.sensorFiles.listings["/Tffs0/"].insert(local.sensorFiles.listings["/Tffs0/"].end(),
                                                 {"     100    JAN-01-2000  12:00:00  R8Quay.gz",
                                                  "      50    JAN-01-2000  12:00:00  MODLOADER.GZ",
                                                  "      30    JAN-01-2000  12:00:00  Version.txt"});
    local.sensorFiles.contents = engine.sensorFiles.contents;
    local.sensorFiles.contents["/Tffs0/InspRoot/INSP0002.INS"] = "second";
    local.SetMediaRoot(folder.path());

    const std::vector<std::string> users = {"BOOTROM.BIN",  "Version.txt",       "FirmwareBackup",  "SensorInfo",
                                            "lmsx.cam",     "Config.ini",        "Insp0001.ins",    "R8Quay.gz",
                                            "MODLOADER.GZ", "BackupNote",        "InstallFlashFiles", "insprootcpy2cam"};
    for (const std::string& name : users) {
        folder.Write("backups/" + name, "the user's " + name);
    }
    ASSERT_TRUE(flashlane_test::WriteLookAlikeTemporaries(folder, "backups/"));
    chmod(folder.Write("backups/sensor.bk", "an older backup").c_str(), 0600);
    // A killed backup's temporary archive and work folder, and a second
    // archive whose place a file of the user's took after the kill.
    const std::vector<std::string> killed = flashlane_test::RunAndKill([this] {
        auto* written = new ReplacementFile;
        auto* work = new WorkFolder;
        auto* replaced = new ReplacementFile;
        if (!written->Create(archive) || !work->Create(archive) || !replaced->Create(archive)) {
            return std::vector<std::string>{};
        }
        folder.Write(work->Path().substr(folder.path().size() + 1) + "/LMSX.CAM", "camera bytes");
        return std::vector<std::string>{written->Path(), work->Path(), replaced->Path()};
    });
    ASSERT_EQ(killed.size(), 3u);
    ASSERT_TRUE(std::filesystem::exists(killed[1] + "/LMSX.CAM"));
    std::filesystem::rename(folder.Write("saved", "the user's file"), killed[2]);
    std::map<std::string, std::string> before = flashlane_test::FolderSnapshot(folder.File("backups"));
    for (const std::string& gone : {killed[0], killed[1], killed[1] + "/LMSX.CAM"}) {
        before.erase(std::filesystem::path(gone).lexically_relative(folder.File("backups")).string());
    }

    FWProgrammer::BackupFailures failures;
    ASSERT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), true, u"a note", failures), 1);
    EXPECT_FALSE(failures.configuration);
    EXPECT_EQ(failures.inspections, 0);
    EXPECT_TRUE(failures.keptBeside.empty());
    for (const std::string& name : users) {
        EXPECT_EQ(flashlane_test::FileBytes(folder.File("backups/" + name)), "the user's " + name) << name;
    }
    EXPECT_EQ(flashlane_test::FileMode(archive), 0600u) << "as private as the backup it replaced";
    int status = -1;
    const std::string listed = flashlane_test::runCommand(flashlane_test::ZipPeer() + " list " + archive, &status);
    EXPECT_EQ(status, 0) << listed;
    for (const char* member : {"FirmwareBackup ", "BackupNote ", "LMSX.CAM ", "CONFIG.INI ", "INSP0001.INS ",
                               "INSP0002.INS ", "SensorInfo "}) {
        EXPECT_NE(listed.find(member), std::string::npos) << member << " in " << listed;
    }
    std::map<std::string, std::string> after = flashlane_test::FolderSnapshot(folder.File("backups"));
    after.erase("sensor.bk");
    before.erase("sensor.bk");
    EXPECT_EQ(after, before);
}

// A PC that cannot store the backup is the cause reported (402, with the
// file and why), not the sensor's boot ROM (335) nor a file the sensor
// could not give after it: a disk too full for the boot-ROM copy or for a
// firmware file, a folder where no file can be made. The file named is the
// backup the user chose, not a work file that is gone by then; of two
// failed writes, the first is the cause.
TEST_F(BackupOperationTest, APcThatCannotStoreTheBackupIsTheCauseReported)
{
    folder.Write("Flashserve.out", "service module");
    folder.Write("backups/a-file", "");
    const std::string underAFile = folder.File("backups/a-file/sensor.bk");
    const std::string diskFull = "The PC's disk is full: " + archive + " could not be written.";
    struct Case {
        const char* name;
        bool includeFirmware;
        std::string archive;
        std::set<std::string> fullDiskFiles;
        rlim_t fileSizeLimit;  // the PC's largest file; 0: none
        std::string detail;
        bool firmwareFailed;
    };
    const Case cases[] = {
        {"the boot-ROM copy on a full disk", true, archive, {"/RamDisk0/BOOTROM.BIN"}, 0, diskFull, true},
        {"a firmware file on a full disk, the next one not given", true, archive, {"/Tffs0/MODLOADER.GZ"}, 0,
         diskFull, true},
        // Its archive meets the PC's largest file only as it closes, after that.
        {"a firmware file on a full disk, then the firmware copy outgrows the PC", true, archive,
         {"/Tffs0/MODLOADER.GZ"}, 400, diskFull, true},
        {"no file can be made in the folder, firmware included", true, underAFile, {}, 0,
         underAFile + " could not be written on the PC: Not a directory.", false},
        {"no file can be made in the folder", false, underAFile, {}, 0,
         underAFile + " could not be written on the PC: Not a directory.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(FirmwareSensorRules({}));
        QueriedBackupEngine local;
        local.shellPort = shell->port();
        local.sensorFiles.listings = engine.sensorFiles.listings;
        local.sensorFiles.contents = engine.sensorFiles.contents;
        local.sensorFiles.listings["/Tffs0/"].insert(local.sensorFiles.listings["/Tffs0/"].end(),
                                                     {"      50    JAN-01-2000  12:00:00  MODLOADER.GZ",
                                                      "     100    JAN-01-2000  12:00:00  R8Quay.gz"});
        local.sensorFiles.missingFiles = {"/Tffs0/R8QUAY.GZ"};
        local.sensorFiles.fullDiskFiles = c.fullDiskFiles;
        local.SetMediaRoot(folder.path());
        FWProgrammer::BackupFailures failures;
        {
            std::optional<flashlane_test::FileSizeLimit> limit;
            if (c.fileSizeLimit > 0) {
                limit.emplace(c.fileSizeLimit);
            }
            EXPECT_EQ(local.CreateBackup("127.0.0.1", c.archive, SensorIdentity(), c.includeFirmware, u"", failures),
                      -1);
        }
        EXPECT_EQ(local.GetErrorCode(), EngineError::kLocalWrite);
        EXPECT_EQ(local.ErrorDetail(), c.detail);
        EXPECT_EQ(failures.firmware, c.firmwareFailed);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"a-file"});
        EXPECT_FALSE(local.IsConnected());
    }
}

// A sensor that stops answering amid the backup's downloads ends it at that
// download (tried once more, as any request lost in transit): no later file
// is asked for, the firmware copy included, whatever the sensor refused
// before. The backup fails with the download's error and names the file and
// the cause; the user's older file stays byte for byte.
TEST_F(BackupOperationTest, SensorLostAmidADownloadEndsTheBackupAtOnce)
{
    const std::string first = "/Tffs0/InspRoot/INSP0001.INS";
    struct Case {
        const char* name;
        bool includeFirmware;
        std::set<std::string> refused;
        std::string freezesAt;
        std::vector<std::string> fetched;
        bool firmwareFailed, configurationFailed;
        int32_t inspectionsFailed;
    };
    const Case cases[] = {
        {"the firmware copy's second file", true, {}, "/Tffs0/R8QUAY.GZ",
         {kBootRom, "/Tffs0/MODLOADER.GZ", "/Tffs0/R8QUAY.GZ", "/Tffs0/R8QUAY.GZ"}, true, false, 0},
        {"a firmware file after one refused", true, {"/Tffs0/MODLOADER.GZ"}, "/Tffs0/GAUGEWORKS.GZ",
         {kBootRom, "/Tffs0/MODLOADER.GZ", "/Tffs0/R8QUAY.GZ", "/Tffs0/GAUGEWORKS.GZ", "/Tffs0/GAUGEWORKS.GZ"}, true,
         false, 0},
        {"the camera file", false, {}, kCamera, {kCamera, kCamera}, false, true, 0},
        {"the configuration file", false, {}, kConfig, {kCamera, kConfig, kConfig}, false, true, 0},
        {"the first inspection", false, {}, first, {kCamera, kConfig, first, first}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.includeFirmware ? FirmwareSensorRules({}) : RunningSensorRules());
        QueriedBackupEngine local;
        PrepareOverOlderFile(local, c.includeFirmware, c.refused, c.freezesAt);
        FWProgrammer::BackupFailures failures;
        EXPECT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), c.includeFirmware, u"", failures), -1);
        EXPECT_EQ(local.fetched, c.fetched);
        EXPECT_EQ(local.timeOuts, 2) << "the lost download and its one retry, nothing after";
        EXPECT_EQ(local.GetErrorCode(), EngineError::kDownload);
        EXPECT_EQ(local.ErrorDetail(), "The sensor stopped answering; the backup ended at the download of\n" +
                                           c.freezesAt + ": Timeout was reached");
        EXPECT_EQ(failures.firmware, c.firmwareFailed);
        EXPECT_EQ(failures.configuration, c.configurationFailed);
        EXPECT_EQ(failures.inspections, c.inspectionsFailed);
        EXPECT_EQ(local.Reported(Phase::Failure, "Error occur during Firmware Backup operation\nFirmware will not be "
                                                 "included in the Backup"),
                  c.firmwareFailed);
        EXPECT_EQ(flashlane_test::FileBytes(archive), olderBackup);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "nothing of the backup is left";
        EXPECT_FALSE(local.IsConnected());
    }
}

// The user cancels while a download runs: the backup ends at the next file,
// whether that download came, was refused or got no answer, as cancelled,
// and the user's older file stays byte for byte.
TEST_F(BackupOperationTest, CancelIsHonouredAtTheNextFileWhetherTheLastCameOrNot)
{
    const std::string loader = "/Tffs0/MODLOADER.GZ";
    const std::string second = "/Tffs0/InspRoot/INSP0002.INS";
    struct Case {
        const char* name;
        bool includeFirmware;
        std::string cancelDuring;
        std::set<std::string> refused;
        std::string freezesAt;
        std::vector<std::string> fetched;
    };
    const Case cases[] = {
        {"a firmware file that came", true, loader, {}, "", {kBootRom, loader}},
        {"a firmware file refused", true, loader, {loader}, "", {kBootRom, loader}},
        {"a firmware file without answer", true, loader, {}, loader, {kBootRom, loader, loader}},
        {"the camera file refused", false, kCamera, {kCamera}, "", {kCamera}},
        {"an inspection refused", false, second, {second}, "",
         {kCamera, kConfig, "/Tffs0/InspRoot/INSP0001.INS", second}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.includeFirmware ? FirmwareSensorRules({}) : RunningSensorRules());
        QueriedBackupEngine local;
        PrepareOverOlderFile(local, c.includeFirmware, c.refused, c.freezesAt);
        local.sensorFiles.listings["/Tffs0/InspRoot/"].push_back("       5    JAN-01-2000  12:00:00  Insp0003.ins");
        local.cancelDuring = c.cancelDuring;
        FWProgrammer::BackupFailures failures;
        EXPECT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), c.includeFirmware, u"", failures), 0);
        EXPECT_EQ(local.fetched, c.fetched);
        EXPECT_EQ(flashlane_test::FileBytes(archive), olderBackup);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "nothing of the backup is left";
        EXPECT_FALSE(local.IsConnected());
    }
}

// The sensor's one-client command port, as a listener of the test: the
// connections the engine made to it, and how many of them are still open.
class CommandPortListener {
public:
    CommandPortListener() { m_listener = flashlane_test::LoopbackListener(8, m_port); }
    ~CommandPortListener()
    {
        for (const int connection : m_accepted) {
            close(connection);
        }
        close(m_listener);
    }
    CommandPortListener(const CommandPortListener&) = delete;
    CommandPortListener& operator=(const CommandPortListener&) = delete;

    int port() const { return m_port; }
    // Every connection made so far (the engine's connect completes in the
    // background: waits up to waitMs for one more).
    size_t Connections(int waitMs)
    {
        pollfd incoming{m_listener, POLLIN, 0};
        while (poll(&incoming, 1, waitMs) == 1) {
            m_accepted.push_back(accept(m_listener, nullptr, nullptr));
            waitMs = 0;
        }
        return m_accepted.size();
    }
    // The connections the engine has not closed.
    int Open()
    {
        Connections(m_accepted.empty() ? 2000 : 0);
        int open = 0;
        for (const int connection : m_accepted) {
            char byte = 0;
            open += recv(connection, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN ? 1 : 0;
        }
        return open;
    }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_accepted;
};

// Logs, in order, the backup's steps, its own status texts and each download
// that came, with a note when the command port was not held at that moment.
class StepLoggingEngine : public QueriedBackupEngine {
public:
    explicit StepLoggingEngine(CommandPortListener& commandPort) : m_commandPort(commandPort)
    {
        SetCommandPort(commandPort.port());
    }
    void ReportOperation(int index, int count, const std::string& title) override
    {
        log.push_back("step " + std::to_string(index) + "/" + std::to_string(count) + " " + title);
    }
    void ReportStatus(int operation, Phase phase, const std::string& text, int position, int total) override
    {
        QueriedBackupEngine::ReportStatus(operation, phase, text, position, total);
        if (operation == kOperationBackupInspection) {
            log.push_back(text);
        } else if (operation == kOperationDownload && phase == Phase::Progress && position == 1) {
            log.push_back("fetched " + text + (m_commandPort.Open() == 1 ? "" : " without the port held"));
        }
    }

    std::vector<std::string> log;

private:
    CommandPortListener& m_commandPort;
};

// With the firmware and a note, the steps come in their order, each with its
// reports: the manifest and the archive are begun before the firmware copy,
// the longest part, which runs at its own step (5 of 12); a configuration
// file is reported as it came. The sensor's command port is held once, from
// the archive's creation to the end, with no moment in which it is free.
TEST_F(BackupOperationTest, StepsComeInTheirOrderUnderOneHoldOfTheCommandPort)
{
    const auto keyOf = [this](const std::string& bytes) {
        return ToUpper(LocalFileKey(folder.Write("keyed", bytes)));
    };
    Start(FirmwareSensorRules({{"/Tffs0/LMSX.CAM", keyOf("camera bytes")},
                               {"/Tffs0/InspRoot/INSP0001.INS", keyOf("first")},
                               {"/Tffs0/InspRoot/INSP0002.INS", keyOf("second")}}));
    CommandPortListener commandPort;
    StepLoggingEngine local(commandPort);
    PrepareOverOlderFile(local, true);
    local.sensorFiles.missingFiles.clear();
    local.sensorFiles.contents["/Tffs0/InspRoot/INSP0002.INS"] = "second";
    // As the sensor query gives it: the boot ROM's version comes with its copy.
    local.given.bootRomVersion.clear();
    FWProgrammer::BackupFailures failures;
    ASSERT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), true, u"a note", failures), 1);
    EXPECT_FALSE(failures.firmware);
    EXPECT_FALSE(failures.configuration);
    EXPECT_EQ(failures.inspections, 0);
    const std::vector<std::string> expected = {
        "Connecting to Sensor",
        "step 1/12 [Backup]",
        "Connected to Sensor",
        "step 2/12 [Backup]",
        "step 3/12 [Backup]",
        "Create Backup Configuration file",
        "Created Backup Configuration file",
        "step 4/12 [Backup]",
        "Creating Backup Container",
        "Created Backup Container",
        "step 5/12 [Backup]",
        "fetched " + kBootRom,
        "fetched /Tffs0/MODLOADER.GZ",
        "fetched /Tffs0/R8QUAY.GZ",
        "fetched /Tffs0/GAUGEWORKS.GZ",
        "fetched /Tffs0/VXWORKS",
        "Inserting Firmware into Backup",
        "Firmware Inserted into Backup",
        "step 6/12 [Backup]",
        "step 7/12 [Backup]",
        "Inserting Backup Note",
        "Backup Note Inserted",
        "step 8/12 [Backup]",
        "Searching for Sensor Configuration data",
        "step 9/12 [Backup]",
        "Started Inserting Sensor Configuration Data",
        "Downloading Sensor Configuration Data",
        "fetched " + kCamera,
        "step 10/12 [Backup]",
        "fetched " + kConfig,
        "Downloading Sensor Configuration Data",
        "Completed Inserting Sensor Configuration Data",
        "step 11/12 [Backup]",
        "Started Inserting Sensor Inspection Data",
        "fetched /Tffs0/InspRoot/INSP0001.INS",
        "Downloading Sensor Inspection Data",
        "fetched /Tffs0/InspRoot/INSP0002.INS",
        "Downloading Sensor Inspection Data",
        "Completed Inserting All Sensor Inspection data",
        "step 12/12 [Backup]",
        "Disconnecting from Sensor",
    };
    EXPECT_EQ(local.log, expected);
    EXPECT_EQ(commandPort.Connections(200), 1u) << "held once: never closed and taken again";
    EXPECT_EQ(commandPort.Open(), 0) << "released at the end";
    std::filesystem::create_directories(folder.File("header"));
    int hasFirmware = 0;
    int hasNote = 0;
    ASSERT_TRUE(local.ExtractBackupHeader(archive, folder.File("header/"), hasFirmware, hasNote));
    SensorIdentity backedUp;
    std::string version;
    FileEntryList files;
    ASSERT_TRUE(FWProgrammer::ReadBackupInfo(folder.File("header/SensorInfo"), backedUp, version, files));
    EXPECT_EQ(backedUp.bootRomVersion, "BOOTROM 4.1") << "the head tells the boot ROM the firmware copy extracted";
}

// A firmware module the sensor refuses fails the backup (every other one is
// still tried), with the download's error: the sensor answered, and the
// notice names the first file it refused and the refusal, not a lost sensor.
TEST_F(BackupOperationTest, AFirmwareModuleTheSensorRefusesIsNamedWithTheRefusal)
{
    Start(FirmwareSensorRules({}));
    QueriedBackupEngine local;
    PrepareOverOlderFile(local, true, {"/Tffs0/R8QUAY.GZ", "/Tffs0/VXWORKS"});
    FWProgrammer::BackupFailures failures;
    EXPECT_EQ(local.CreateBackup("127.0.0.1", archive, SensorIdentity(), true, u"", failures), -1);
    EXPECT_TRUE(failures.firmware);
    EXPECT_EQ(local.fetched, (std::vector<std::string>{kBootRom, "/Tffs0/MODLOADER.GZ", "/Tffs0/R8QUAY.GZ",
                                                       "/Tffs0/GAUGEWORKS.GZ", "/Tffs0/VXWORKS"}));
    EXPECT_EQ(local.GetErrorCode(), EngineError::kDownload);
    EXPECT_EQ(local.ErrorDetail(),
              "The sensor refused the download of\n/Tffs0/R8QUAY.GZ: Remote file not found (reply 550)");
    EXPECT_EQ(flashlane_test::FileBytes(archive), olderBackup);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "nothing of the backup is left";
    EXPECT_FALSE(local.IsConnected());
}

// An archive that outgrows what the PC can store only as it closes (its
// directory of members comes last): the cause of the first write that failed
// is the one reported, and the older backup stays.
TEST_F(BackupOperationTest, AnArchiveThatOutgrowsTheDiskAsItClosesNamesTheCause)
{
    Start(RunningSensorRules());
    engine.sensorFiles.missingFiles.clear();
    const std::string whole = folder.File("measure/sensor.bk");
    std::filesystem::create_directories(folder.File("measure"));
    FWProgrammer::BackupFailures failures;
    ASSERT_EQ(engine.CreateBackup("127.0.0.1", whole, SensorIdentity(), false, u"", failures), 1);
    ASSERT_EQ(failures.inspections, 0);
    const auto size = static_cast<rlim_t>(std::filesystem::file_size(whole));

    Start(RunningSensorRules());
    engine.sensorFiles.missingFiles.clear();
    const std::string older("an older backup\0\xff", 17);
    folder.Write("backups/sensor.bk", older);
    {
        flashlane_test::FileSizeLimit limit(size - 1);
        EXPECT_EQ(engine.CreateBackup("127.0.0.1", archive, SensorIdentity(), false, u"", failures), -1);
    }
    EXPECT_EQ(engine.GetErrorCode(), EngineError::kLocalWrite);
    EXPECT_EQ(engine.ErrorDetail(), archive + " could not be written on the PC: File too large.");
    EXPECT_EQ(flashlane_test::FileBytes(archive), older);
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
}

// A sensor's FTP connection that leaves what the engine did to the test
// when the engine closes it.
class KeptFtpConnection : public flashlane_test::ContentFtpConnection {
public:
    explicit KeptFtpConnection(flashlane_test::ContentFtpConnection& keep) : kept_(keep) {}
    ~KeptFtpConnection() override
    {
        kept_.uploaded = uploaded;
        kept_.deletes = deletes;
    }

private:
    flashlane_test::ContentFtpConnection& kept_;
};

// The restore of a backup just made: the sensor's files changed and deleted
// meanwhile come back byte for byte, files the backup did not hold go.
class RestoreOperationTest : public BackupOperationTest {
protected:
    // Backs the sensor up and reads the manifest as the restore page does.
    void BackUp()
    {
        engine.sensorFiles.missingFiles.clear();
        engine.sensorFiles.contents["/Tffs0/InspRoot/INSP0002.INS"] = std::string("second\0\xff", 8);
        FWProgrammer::BackupFailures failures;
        ASSERT_EQ(engine.CreateBackup("127.0.0.1", archive, SensorIdentity(), false, u"", failures), 1);
        ASSERT_EQ(failures.inspections, 0);
        int hasFirmware = 0;
        int hasNote = 0;
        ASSERT_TRUE(engine.ExtractBackupHeader(archive, folder.File("page/"), hasFirmware, hasNote));
        std::string version;
        FWProgrammer::ReadBackupInfo(folder.File("page/SensorInfo"), backupIdentity, version, manifest);
        std::filesystem::remove_all(folder.File("page"));
    }
    // The engine of the restore, connecting to the same shell and to the
    // sensor as it is after the backup.
    void ConnectRestorerTo(const flashlane_test::ContentFtpConnection& after)
    {
        restorer.SetShellPort(shell->port());
        restorer.SetFtpConnector([this, after](const std::string&, const LoginTexts&, std::string&) {
            auto connection = std::make_unique<KeptFtpConnection>(restored);
            connection->listings = after.listings;
            connection->contents = after.contents;
            connection->putFailures = after.putFailures;
            connection->undeletableFiles = after.undeletableFiles;
            connection->goneAtDelete = after.goneAtDelete;
            connection->freezesAtDelete = after.freezesAtDelete;
            connection->timeOuts = after.timeOuts;
            return std::unique_ptr<FtpConnection>(std::move(connection));
        });
    }

    // What the backups' folder holds, and what the work drive holds after "C:/".
    std::vector<std::string> FolderContents() const
    {
        std::vector<std::string> names = BackupOperationTest::FolderContents();
        for (const auto& item : std::filesystem::directory_iterator(drive.path())) {
            names.push_back("C:/" + item.path().filename().string());
        }
        return names;
    }

    flashlane_test::TempLocalDrive drive;
    QueriedBackupEngine restorer;
    flashlane_test::ContentFtpConnection restored;  // what the restore did to the sensor
    SensorIdentity backupIdentity;
    FileEntryList manifest;
};

// A running sensor with room on its flash that restarts when rebooted.
std::vector<ShellRule> RestorableSensorRules(const std::string& freeBytes = "1,000,000",
                                             const std::string& mac = kSensorMac)
{
    auto rules = RunningSensorRules(kRunningTasks, mac);
    rules.push_back({"dosFsConfigShow(\"/Tffs0/\")",
                     {"free space on volume: " + freeBytes + " bytes\r\n" + flashlane_test::kValueZeroLine}});
    rules.push_back({"UILogoutAndReboot(2000)", {"UILogoutAndReboot:  Started.\r\n"}, false, "\"reboot\": true"});
    return rules;
}

TEST_F(RestoreOperationTest, ChangedAndDeletedFilesComeBackAndOthersGo)
{
    const auto rules = RestorableSensorRules();
    Start(rules);
    BackUp();
    const std::map<std::string, std::string> before = engine.sensorFiles.contents;
    flashlane_test::ContentFtpConnection after;
    after.listings = engine.sensorFiles.listings;
    after.listings["/Tffs0/InspRoot/"] = {"       5    JAN-01-2000  12:00:00  Insp0002.ins",
                                          "       5    JAN-01-2000  12:00:00  Insp0007.ins"};
    after.contents = before;
    after.contents["/Tffs0/LMSX.CAM"] = "changed camera";
    after.contents.erase("/Tffs0/InspRoot/INSP0001.INS");
    Start(rules);  // the shell stand-in serves one session
    ConnectRestorerTo(after);
    ASSERT_TRUE(restorer.RestoreBackup("127.0.0.1", manifest, archive, flashlane_test::BackedUpTarnSensor(),
                                       backupIdentity, 0, false))
        << restorer.GetErrorCode();
    EXPECT_EQ(restored.uploaded, before);
    EXPECT_EQ(restored.deletes, (std::vector<std::string>{"/Tffs0/InspRoot/INSP0002.INS",
                                                           "/Tffs0/InspRoot/INSP0007.INS"}));
    EXPECT_TRUE(shell->Received("UILogoutAndReboot(2000)"));
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "the temporary folder goes";
}

TEST_F(RestoreOperationTest, UploadThatFailsIsNoRestore)
{
    Start(RunningSensorRules());
    BackUp();
    flashlane_test::ContentFtpConnection after;
    after.listings = engine.sensorFiles.listings;
    after.putFailures = 1000;
    Start(RestorableSensorRules());
    ConnectRestorerTo(after);
    EXPECT_FALSE(restorer.RestoreBackup("127.0.0.1", manifest, archive, flashlane_test::BackedUpTarnSensor(),
                                        backupIdentity, 0, false));
    EXPECT_TRUE(restorer.Reported(Phase::Failure,
                                  "Error: Restore operation failed,\nNot every file of the Backup was installed."));
    // The sensor, its inspection stopped, still starts again.
    EXPECT_TRUE(shell->Received("UILogoutAndReboot(2000)"));
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
}

TEST_F(RestoreOperationTest, BackupTheSensorCannotTakeIsRefusedBeforeTheSensor)
{
    Start(RunningSensorRules());
    BackUp();
    struct Case {
        const char* name;
        int32_t backupStore;
        int32_t sensorStore;
        bool firmware;
        bool altered;
    };
    const Case cases[] = {
        {"newer store class", 1000, 12, false, false},
        {"firmware asked of a backup without it", 12, 12, true, false},
        {"camera file altered", 12, 12, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueriedBackupEngine local;
        bool connected = false;
        local.SetShellPort(shell->port());
        local.SetFtpConnector([&connected](const std::string&, const LoginTexts&, std::string&) {
            connected = true;
            return std::unique_ptr<FtpConnection>(std::make_unique<flashlane_test::ContentFtpConnection>());
        });
        FileEntryList records = manifest;
        if (c.altered) {
            records.entries.front().key = std::string(32, '0');
        }
        SensorIdentity backup = backupIdentity;
        backup.maxInspectionStore = c.backupStore;
        SensorIdentity sensor = flashlane_test::BackedUpTarnSensor();
        sensor.maxInspectionStore = c.sensorStore;
        EXPECT_FALSE(local.RestoreBackup("127.0.0.1", records, archive, sensor, backup, 0, c.firmware));
        EXPECT_FALSE(connected);
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
    }
}

// The sensor's paths of the files a restore wrote, its update service left out.
std::vector<std::string> FlashUploads(const flashlane_test::ContentFtpConnection& sensor)
{
    std::vector<std::string> paths;
    for (const auto& [path, bytes] : sensor.uploaded) {
        if (path.rfind("/Tffs0/", 0) == 0) {
            paths.push_back(path);
        }
    }
    return paths;
}

// Whether the shell received the line after the first lines of its log
// (each stand-in of the test adds to the one log).
bool ReceivedAfter(const flashlane_test::ScriptedShell& shell, size_t earlierLines, const std::string& line)
{
    const std::vector<std::string> lines = shell.Lines();
    return std::find(lines.begin() + static_cast<std::ptrdiff_t>(std::min(earlierLines, lines.size())), lines.end(),
                     line) != lines.end();
}

bool RebootedAfter(const flashlane_test::ScriptedShell& shell, size_t earlierLines)
{
    return ReceivedAfter(shell, earlierLines, "UILogoutAndReboot(2000)");
}

std::vector<ShellRule> ServiceRules()
{
    return {{"ld(1,1,\"/RamDisk0/Flashserve.out\")", {"value = 1 = 0x1\r\n"}},
            {"UIGetInterfaceVersion", {"value = 2 = 0x2\r\n"}}};
}

TEST_F(RestoreOperationTest, SameClassRestoresPlanWhatGoesWithinTheFlash)
{
    Start(RunningSensorRules());
    BackUp();
    ASSERT_FALSE(HasFailure()) << "the backup the cases restore did not come about";
    const auto keyOf = [this](const std::string& name) { return manifest.Find(name)->key; };
    struct Case {
        const char* name;
        int optimized;
        const char* freeBytes;
        bool cameraChanged;  // the sensor's camera file differs from the backup's
        bool result;
        std::vector<std::string> uploads;
        bool rebooted;
    };
    const Case cases[] = {
        {"sensor holds the backup", 1, "1,000,000", false, true, {}, false},
        {"only the changed camera file goes", 1, "1,000,000", true, true, {"/Tffs0/LMSX.CAM"}, true},
        {"too little flash", 1, "0", true, false, {}, false},
        // The full plan still installs the configuration, and says the inspections were not.
        {"full plan, too little flash", 0, "0", false, false, {"/Tffs0/Config/CONFIG.INI", "/Tffs0/LMSX.CAM"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rules = RestorableSensorRules(c.freeBytes);
        for (const ShellRule& rule : ServiceRules()) {
            rules.push_back(rule);
        }
        for (const char* path : {"/Tffs0/InspRoot/INSP0001.INS", "/Tffs0/InspRoot/INSP0002.INS", "/Tffs0/LMSX.CAM",
                                 "/Tffs0/Config/CONFIG.INI"}) {
            const std::string name = std::string(path).substr(std::string(path).rfind('/') + 1);
            const std::string key = c.cameraChanged && name == "LMSX.CAM" ? std::string(32, '0') : keyOf(name);
            rules.push_back({"UIGenerateFileKey(\"" + std::string(path) + "\")",
                             {"{" + key + "}\r\n" + flashlane_test::kValueZeroLine}});
        }
        Start(rules);
        const size_t earlierLines = shell->Lines().size();
        flashlane_test::ContentFtpConnection after;
        after.listings = engine.sensorFiles.listings;
        restored = flashlane_test::ContentFtpConnection();
        ConnectRestorerTo(after);
        EXPECT_EQ(restorer.RestoreBackup("127.0.0.1", manifest, archive, flashlane_test::BackedUpTarnSensor(),
                                         backupIdentity, c.optimized, false),
                  c.result);
        EXPECT_EQ(FlashUploads(restored), c.uploads);
        EXPECT_EQ(RebootedAfter(*shell, earlierLines), c.rebooted);
        EXPECT_FALSE(restorer.IsConnected());
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "the temporary folder goes";
    }
}

// A restorable sensor with its update service whose digests are the
// manifest's (its camera file's excepted: it changed) and, for the files
// added after the backup, digests of their own.
std::vector<ShellRule> KeyedSensorRules(const FileEntryList& manifest, const std::vector<std::string>& added)
{
    auto rules = RestorableSensorRules();
    for (const ShellRule& rule : ServiceRules()) {
        rules.push_back(rule);
    }
    for (const FileEntry& record : manifest.entries) {
        const std::string key = record.name == "LMSX.CAM" ? std::string(32, '0') : record.key;
        rules.push_back({"UIGenerateFileKey(\"" + record.GetFullPath() + "\")",
                         {"{" + key + "}\r\n" + flashlane_test::kValueZeroLine}});
    }
    for (const std::string& path : added) {
        rules.push_back({"UIGenerateFileKey(\"" + path + "\")",
                         {"{" + std::string(32, '3') + "}\r\n" + flashlane_test::kValueZeroLine}});
    }
    return rules;
}

// Two inspections added after the backup, the first of which the sensor will
// not let go: every other file is still erased, the backup still installed
// and the sensor restarted, and the restore fails naming the file left. A
// failed upload keeps its own code, the file left said beside it. A file
// already gone when its delete comes (refused all the same) is erased.
TEST_F(RestoreOperationTest, FileTheSensorKeepsFailsTheRestoreAfterEveryOtherStep)
{
    Start(RunningSensorRules());
    BackUp();
    ASSERT_FALSE(HasFailure()) << "the backup the cases restore did not come about";
    const std::string kept = "/Tffs0/InspRoot/INSP0003.INS";
    const std::string held = "The sensor still holds " + kept + ": the restore could not erase it.";
    struct Case {
        const char* name;
        int optimized;
        bool undeletable;
        int putFailures;
        std::vector<std::string> erased;
        std::vector<std::string> uploads;
        int32_t error;  // when the restore fails
        std::string detailEnd;
        bool goneAtDelete = false;
    };
    const std::vector<std::string> everyInspection = {
        "/Tffs0/InspRoot/INSP0001.INS", "/Tffs0/InspRoot/INSP0002.INS", kept, "/Tffs0/InspRoot/INSP0004.INS"};
    const std::vector<std::string> wholeBackup = {"/Tffs0/Config/CONFIG.INI", "/Tffs0/InspRoot/INSP0001.INS",
                                                  "/Tffs0/InspRoot/INSP0002.INS", "/Tffs0/LMSX.CAM"};
    const std::vector<std::string> added = {kept, "/Tffs0/InspRoot/INSP0004.INS"};
    const Case cases[] = {
        {"full plan, every erase succeeds", 0, false, 0, everyInspection, wholeBackup, 0, ""},
        {"full plan", 0, true, 0, everyInspection, wholeBackup, EngineError::kSensorDelete, held},
        // The sensor's camera file differs from the backup's: it goes up.
        {"optimized, every erase succeeds", 1, false, 0, added, {"/Tffs0/LMSX.CAM"}, 0, ""},
        {"optimized", 1, true, 0, added, {"/Tffs0/LMSX.CAM"}, EngineError::kSensorDelete, held},
        {"full plan, the uploads fail too", 0, true, 1000, everyInspection, {}, EngineError::kUpload, "\n\n" + held},
        {"full plan, gone when its delete comes", 0, false, 0, everyInspection, wholeBackup, 0, "", true},
        {"optimized, gone when its delete comes", 1, false, 0, added, {"/Tffs0/LMSX.CAM"}, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(KeyedSensorRules(manifest, added));
        const size_t earlierLines = shell->Lines().size();
        flashlane_test::ContentFtpConnection after;
        after.listings = engine.sensorFiles.listings;
        after.listings["/Tffs0/InspRoot/"].push_back("       5    JAN-01-2000  12:00:00  Insp0003.ins");
        after.listings["/Tffs0/InspRoot/"].push_back("       5    JAN-01-2000  12:00:00  Insp0004.ins");
        if (c.undeletable) {
            after.undeletableFiles.insert(kept);
        }
        if (c.goneAtDelete) {
            after.goneAtDelete.insert(kept);
        }
        after.putFailures = c.putFailures;
        restored = flashlane_test::ContentFtpConnection();
        restorer.reports.clear();
        ConnectRestorerTo(after);
        EXPECT_EQ(restorer.RestoreBackup("127.0.0.1", manifest, archive, flashlane_test::BackedUpTarnSensor(),
                                         backupIdentity, c.optimized, false),
                  c.error == 0)
            << restorer.GetErrorCode();
        EXPECT_EQ(restored.deletes, c.erased);
        EXPECT_EQ(FlashUploads(restored), c.uploads);
        EXPECT_TRUE(RebootedAfter(*shell, earlierLines));
        if (c.error != 0) {
            EXPECT_EQ(restorer.GetErrorCode(), c.error);
            const std::string detail = restorer.ErrorDetail();
            if (c.error == EngineError::kSensorDelete) {
                EXPECT_EQ(detail, c.detailEnd);
            } else {
                EXPECT_TRUE(detail.size() > c.detailEnd.size() &&
                            detail.compare(detail.size() - c.detailEnd.size(), c.detailEnd.size(), c.detailEnd) == 0)
                    << detail;
            }
            EXPECT_TRUE(restorer.Reported(Phase::Failure, kept));
        }
        EXPECT_FALSE(restorer.IsConnected());
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "the temporary folder goes";
    }
}

// Six inspections added after the backup, and a sensor that refuses to let
// some go or freezes at one's delete. A refusal is the sensor's answer: the
// erase goes on, and the restore ends failed once the sensor restarted. A
// frozen sensor ends the erase and the restore at that delete: nothing is
// tried after it, one time-out is waited, nothing goes up and no reboot is
// sent. The detail names a few of the files left and counts the rest.
TEST_F(RestoreOperationTest, SensorLostAmidTheEraseEndsTheRestoreAtOnce)
{
    Start(RunningSensorRules());
    BackUp();
    ASSERT_FALSE(HasFailure()) << "the backup the cases restore did not come about";
    const auto path = [](int number) {
        char name[64];
        std::snprintf(name, sizeof name, "/Tffs0/InspRoot/INSP%04d.INS", number);
        return std::string(name);
    };
    const auto paths = [&path](int first, int last) {
        std::vector<std::string> named;
        for (int number = first; number <= last; ++number) {
            named.push_back(path(number));
        }
        return named;
    };
    const std::string lost = "\n\nThe sensor may still hold ";
    const std::string unanswered = ": it stopped answering before the restore could erase ";
    struct Case {
        const char* name;
        int optimized;
        std::vector<std::string> undeletable;
        std::string freezesAt;
        std::vector<std::string> erased;
        std::vector<std::string> uploads;
        std::string detail;
    };
    const std::vector<std::string> wholeBackup = {"/Tffs0/Config/CONFIG.INI", path(1), path(2), "/Tffs0/LMSX.CAM"};
    const Case cases[] = {
        {"full plan, frozen at the second delete", 0, {}, path(2), paths(1, 2), {},
         "The delete of " + path(2) + " failed: Timeout was reached" + lost + path(2) + ", " + path(3) + ", " +
             path(4) + " and 4 more" + unanswered + "them."},
        {"optimized, frozen at the last delete", 1, {}, path(8), paths(3, 8), {},
         "The delete of " + path(8) + " failed: Timeout was reached" + lost + path(8) + unanswered + "it."},
        {"optimized, one refused, then frozen", 1, {path(4)}, path(6), paths(3, 6), {},
         "The delete of " + path(6) + " failed: Timeout was reached\n\nThe sensor still holds " + path(4) +
             ": the restore could not erase it." + lost + path(6) + ", " + path(7) + ", " + path(8) + unanswered +
             "them."},
        {"full plan, six refused", 0, paths(3, 8), "", paths(1, 8), wholeBackup,
         "The sensor still holds " + path(3) + ", " + path(4) + ", " + path(5) +
             " and 3 more: the restore could not erase them."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(KeyedSensorRules(manifest, paths(3, 8)));
        const size_t earlierLines = shell->Lines().size();
        flashlane_test::ContentFtpConnection after;
        after.listings = engine.sensorFiles.listings;
        for (int number = 3; number <= 8; ++number) {
            char line[64];
            std::snprintf(line, sizeof line, "       5    JAN-01-2000  12:00:00  Insp%04d.ins", number);
            after.listings["/Tffs0/InspRoot/"].push_back(line);
        }
        after.undeletableFiles.insert(c.undeletable.begin(), c.undeletable.end());
        after.freezesAtDelete = c.freezesAt;
        int timeOuts = 0;
        after.timeOuts = &timeOuts;
        restored = flashlane_test::ContentFtpConnection();
        ConnectRestorerTo(after);
        EXPECT_FALSE(restorer.RestoreBackup("127.0.0.1", manifest, archive, flashlane_test::BackedUpTarnSensor(),
                                            backupIdentity, c.optimized, false));
        EXPECT_EQ(restored.deletes, c.erased);
        EXPECT_EQ(timeOuts, c.freezesAt.empty() ? 0 : 1);
        EXPECT_EQ(FlashUploads(restored), c.uploads);
        EXPECT_EQ(RebootedAfter(*shell, earlierLines), c.freezesAt.empty());
        EXPECT_EQ(restorer.GetErrorCode(), EngineError::kSensorDelete);
        EXPECT_EQ(restorer.ErrorDetail(), c.detail);
        EXPECT_FALSE(restorer.IsConnected());
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "the temporary folder goes";
    }
}

TEST_F(RestoreOperationTest, OlderBackupBecomesContainersOnANewerSensor)
{
    Start(RunningSensorRules());
    auto& files = engine.sensorFiles;
    files.listings.erase("/Tffs0/Config/");
    files.listings["/Tffs0/InspRoot/"] = {};
    files.listings["/Tffs0/InspRoot/InspLoc.001/"] = {"      11    JAN-01-2000  12:00:00  INSPECT.001",
                                                     "       6    JAN-01-2000  12:00:00  REFIMAGE.001"};
    files.contents["/Tffs0/InspRoot/InspLoc.001/INSPECT.001"] = "script one\n";
    files.contents["/Tffs0/InspRoot/InspLoc.001/REFIMAGE.001"] = "BM one";
    BackUp();
    ASSERT_EQ(backupIdentity.maxInspectionStore, 12);
    SensorIdentity newer = flashlane_test::BackedUpTarnSensor();
    newer.maxInspectionStore = 1000;
    struct Case {
        const char* name;
        std::string loadReply;
        bool result;
    };
    const Case cases[] = {
        {"installed and restarted", "value = 1 = 0x1\r\n", true},
        {"update service not loaded", flashlane_test::kValueZeroLine, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rules = RestorableSensorRules();
        rules.push_back({"ld(1,1,\"/RamDisk0/Flashserve.out\")", {c.loadReply}});
        rules.push_back({"UIGetInterfaceVersion", {"value = 2 = 0x2\r\n"}});
        Start(rules);
        const size_t earlierLines = shell->Lines().size();
        restored = flashlane_test::ContentFtpConnection();
        ConnectRestorerTo(flashlane_test::ContentFtpConnection());
        EXPECT_EQ(restorer.RestoreBackup("127.0.0.1", manifest, archive, newer, backupIdentity, 1, false), c.result);
        EXPECT_EQ(FlashUploads(restored),
                  (std::vector<std::string>{"/Tffs0/InspRoot/Insp0001.ins", "/Tffs0/LMSX.CAM"}));
        EXPECT_EQ(RebootedAfter(*shell, earlierLines), c.result);
        EXPECT_FALSE(restorer.IsConnected());
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
        const std::string container = folder.Write("uploaded.ins", restored.uploaded["/Tffs0/InspRoot/Insp0001.ins"]);
        lmsx::InspectionContainer read(container.c_str());
        std::vector<std::string> members;
        read.GetMemberNames(members);
        EXPECT_EQ(members, (std::vector<std::string>{"Information.txt", "Inspect.tcl", "RefImage1.bmp"}));
        char name[64] = {};
        read.GetInspectionName(name, sizeof name);
        EXPECT_STREQ(name, "Inspection0001.ins") << "the backup's camera file names no inspection";
    }
}

// An engine whose sensor query, inside the firmware update, notes what it was
// given and reads the media control files under the media root it was given.
class FirmwareRestoreEngine : public QueriedBackupEngine {
public:
    bool QuerySensor(const std::string& localFolder, const std::string& mediaRoot, const std::string& address,
                     SensorIdentity& identity, std::vector<MediaEntry>& media, bool disconnectWhenDone,
                     bool readMedia) override
    {
        queried.push_back({localFolder, mediaRoot, address});
        if (!QueriedBackupEngine::QuerySensor(localFolder, mediaRoot, address, identity, media, disconnectWhenDone,
                                              readMedia)) {
            return false;
        }
        MediaEntry entry;
        entry.CopyFrom(identity);
        media.push_back(entry);
        ReadMediaVersions(mediaRoot, identity, media);
        return true;
    }
    std::vector<std::vector<std::string>> queried;
};

// A backup whose firmware copy is media of the backed-up sensor.
struct FirmwareBackupArchive {
    FirmwareBackupArchive(const flashlane_test::EngineTempFolder& folder, const std::string& path)
    {
        const SensorIdentity identity = flashlane_test::BackedUpTarnSensor();
        ZipWriter inner;
        EXPECT_TRUE(inner.Create(folder.File("inner.zip")));
        const std::vector<std::pair<std::string, std::string>> members = {
            {"BOOTROM.BIN", "rom"},
            {"InstallFlashFiles", ""},
            {"insprootcpy2cam", ""},
            {"VXWORKS", "kernel " + identity.bootRomVersion},
            {"Version.txt", GeneratedMediaControlText(identity)}};
        for (const auto& [name, bytes] : members) {
            EXPECT_TRUE(inner.AddFile(folder.Write("member", bytes), name));
        }
        EXPECT_TRUE(inner.Close());
        ZipWriter backup;
        EXPECT_TRUE(backup.Create(path));
        EXPECT_TRUE(backup.AddFile(folder.File("inner.zip"), "FirmwareBackup"));
        EXPECT_TRUE(backup.AddFile(folder.Write("camera", "camera bytes"), "LMSX.CAM"));
        EXPECT_TRUE(backup.Close());
        manifest.push_back(FileEntry("/Tffs0/", "LMSX.CAM", 12, ToUpper(LocalFileKey(folder.File("camera")))));
        std::filesystem::remove(folder.File("inner.zip"));
        std::filesystem::remove(folder.File("member"));
        std::filesystem::remove(folder.File("camera"));
    }
    FileEntryList manifest;
};

// The firmware restore hands the update the media tree unpacked beside the
// backup and the backed-up identity with the connected sensor's MAC address
// (the update finds its media there and goes on to the space check);
// whatever the update's outcome, the tree and the temporary folder go and the
// engine is left disconnected.
TEST_F(RestoreOperationTest, FirmwareRestoreRunsTheUpdateOverTheUnpackedMedia)
{
    struct Case {
        const char* name;
        bool sensorAnswers;
        size_t queries;
        int32_t error;
    };
    const Case cases[] = {
        {"update finds the media and stops at the flash space", true, 1, EngineError::kTooLittleSpace},
        {"sensor cannot be connected", false, 0, EngineError::kShellLogin},
    };
    std::vector<ShellRule> rules = RunningSensorRules();
    rules.push_back({"mkdir \"/Tffs0/InspRoot\"", {flashlane_test::kValueZeroLine}});
    rules.push_back({"lkup \"dosFsConfigShow\"", {flashlane_test::Listed("dosFsConfigShow")}});
    rules.push_back(
        {"dosFsConfigShow(\"/Tffs0/\")", {"free space on volume: 1,000 bytes\r\n" + flashlane_test::kValueZeroLine}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(rules);
        const FirmwareBackupArchive backup(folder, archive);
        FirmwareRestoreEngine local;
        local.shellPort = shell->port();
        local.SetShellPort(c.sensorAnswers ? shell->port() : flashlane_test::UnusedTcpPort());
        local.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::connectConfirmMs}));
        local.SetFtpConnector([](const std::string&, const LoginTexts&, std::string&) {
            return std::unique_ptr<FtpConnection>(std::make_unique<flashlane_test::ContentFtpConnection>());
        });
        SensorIdentity backedUp = flashlane_test::BackedUpTarnSensor();
        backedUp.macAddress = "00:11:22:00:00:01";  // the manifest's: another board
        EXPECT_FALSE(local.RestoreBackup("127.0.0.1", backup.manifest, archive, local.given, backedUp, 0, true));
        ASSERT_EQ(local.queried.size(), c.queries);
        if (c.queries > 0) {
            EXPECT_EQ(local.queried[0][0], "C:");
            const std::string& mediaRoot = local.queried[0][1];
            EXPECT_EQ(mediaRoot.rfind("C:\\temp_deleteMe", 0), 0u) << mediaRoot;
            EXPECT_EQ(mediaRoot.substr(mediaRoot.size() - 10), "\\Firmware\\") << mediaRoot;
            EXPECT_EQ(local.queried[0][2], "127.0.0.1");
        }
        EXPECT_EQ(local.GetErrorCode(), c.error) << "not 502: the sensor's MAC address went with the identity";
        EXPECT_FALSE(local.IsConnected());
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"}) << "the media tree goes too";
    }
}

// Another sensor answering at the connected address (the page's sensor was
// swapped, or the address moved) is refused as the update refuses it, on
// each road of the restore: before its inspection is stopped or anything on
// it is written.
TEST_F(RestoreOperationTest, OtherSensorAtTheAddressIsLeftUntouched)
{
    Start(RunningSensorRules());
    BackUp();
    struct Case {
        const char* name;
        int32_t sensorStore;
        bool firmware;
    };
    const Case cases[] = {
        {"inspections of the same store class", 12, false},
        {"older inspections onto a newer sensor", 1000, false},
        {"with the backup's firmware", 12, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rules = RestorableSensorRules("1,000,000", "00:11:22:aa:bb:cd");
        for (const ShellRule& rule : ServiceRules()) {
            rules.push_back(rule);
        }
        Start(rules);
        const size_t earlierLines = shell->Lines().size();
        std::optional<FirmwareBackupArchive> firmware;
        if (c.firmware) {
            firmware.emplace(folder, archive);
        }
        restored = flashlane_test::ContentFtpConnection();
        ConnectRestorerTo(engine.sensorFiles);
        SensorIdentity sensor = flashlane_test::BackedUpTarnSensor();
        sensor.maxInspectionStore = c.sensorStore;
        const SensorIdentity backup = c.firmware ? flashlane_test::BackedUpTarnSensor() : backupIdentity;
        EXPECT_FALSE(restorer.RestoreBackup("127.0.0.1", c.firmware ? firmware->manifest : manifest, archive, sensor,
                                            backup, 0, c.firmware));
        EXPECT_EQ(restorer.GetErrorCode(), EngineError::kOtherSensor);
        EXPECT_TRUE(restored.uploaded.empty());
        EXPECT_TRUE(restored.deletes.empty());
        EXPECT_FALSE(ReceivedAfter(*shell, earlierLines, "stop_inspection"));
        EXPECT_FALSE(RebootedAfter(*shell, earlierLines));
        EXPECT_FALSE(restorer.IsConnected());
        EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
    }
}

TEST_F(RestoreOperationTest, UnreachableSensorLeavesNoTemporaryFolder)
{
    Start(RunningSensorRules());
    BackUp();
    ConnectRestorerTo(flashlane_test::ContentFtpConnection());
    restorer.SetShellPort(flashlane_test::UnusedTcpPort());
    restorer.SetWaits(flashlane_test::ExpiringWaits({&EngineWaits::connectConfirmMs}));
    EXPECT_FALSE(restorer.RestoreBackup("127.0.0.1", manifest, archive, flashlane_test::BackedUpTarnSensor(),
                                        backupIdentity, 0, false));
    EXPECT_FALSE(restorer.IsConnected());
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"sensor.bk"});
}

}  // namespace
}  // namespace flashlane
