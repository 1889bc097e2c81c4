/*
 * Tests the restore page with real backup archives on disk and scripted operations in the engine's
 * place, and once against a simulated sensor. WriteBackup makes an archive, the page reads it on
 * Browse, and the request the page sends on Restore lands in the fixture's RestoreScript, where a
 * test sets the answers and reads what arrived. Message boxes and file choices go through the
 * fixture's services, which give prepared answers and keep the texts. A test connects, chooses an
 * archive and then presses Restore; a finished restore, good or failed, disconnects the page, so
 * loops connect again.
 */
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PageStateRecorder.h"
#include "UiTestSupport.h"
#include "engine/BackupManifest.h"
#include "engine/CTextFile.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "engine/ZipArchive.h"
#include "engine/tests/BackupTestEngine.h"
#include "engine/tests/ScriptedFtpConnection.h"
#include "engine/tests/UpdateTestSupport.h"
#include "engine/tests/sensor/BootedSensor.h"
#include "ui/CBackupNoteDlg.h"
#include "ui/CBackupPg.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CFlashdeskPropertySheet.h"
#include "ui/CHotTabCtrl.h"
#include "ui/CRestorePg.h"
#include "ui/EnginePageOperations.h"
#include "ui/MessageDialogs.h"
#include "storage/InspContainer.h"

namespace flashlane {
namespace {

using flashlane_test::BackedUpTarnSensor;
using flashlane_ui_test::SaveScreenshot;

// Messages show the address in this form; the file name proposed for a backup has it with
// underscores, as _IP127_62_1_7.
const char* const kAddress = "127.62.1.7";
const char* const kConsentHeading = "All existing inspection(s) in the sensor will be deleted";
const char* const kCorruptArchive =
    "The selected Backup file may be corrupted, Please selected a different file and try again.";

// What a backup archive holds, written with the updater's own archive and
// manifest writers as the backup writes them.
struct BackupContent {
    // The sensor the archive claims to come from. The page compares it with the connected sensor,
    // and both start out equal, so a plain BackupContent passes the checks.
    SensorIdentity identity = BackedUpTarnSensor();
    // Written into the manifest in place of the updater's own version, so that a test can make a
    // backup of a format the page does not know.
    std::string formatVersion = kBackupRestoreVersion;
    std::u16string note;  // empty: no note member
    // Adds the firmware member. Its presence in the archive is what enables the page's firmware
    // box.
    bool firmware = false;
    // The camera bytes the manifest's digest is computed over (empty: the
    // member's own), as after the member was altered.
    std::string recordedCamera;
};

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The stream is a temporary that is closed at the end of this statement, so the bytes are on
    // disk before the next line reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
}

// Collects the members in a folder of their own, packs them and returns the archive's path. The
// checks are EXPECT because gtest's ASSERT macros return without a value and cannot be used in a
// function that returns one.
std::string WriteBackup(const std::string& folder, const std::string& name, const BackupContent& content)
{
    const std::string parts = folder + "/parts-" + name + "/";
    std::filesystem::create_directories(parts);
    const std::string camera = "lmsx.cam";
    WriteFile(parts + camera, "camera settings of the backed-up sensor");
    // By default the key is computed over the very file that goes into the archive, so manifest
    // and member agree.
    std::string recordedKey = LocalFileKey(parts + camera);
    if (!content.recordedCamera.empty()) {
        // This second file only serves to compute a key and is not packed. The archive still gets
        // the first camera text, so its digest no longer matches the manifest.
        WriteFile(parts + "recorded", content.recordedCamera);
        recordedKey = LocalFileKey(parts + "recorded");
    }
    std::string manifest = SensorInfoText(content.identity);
    const std::string versionLine = std::string("BackupRestoreVersion=") + kBackupRestoreVersion;
    // The manifest text has to contain the version line exactly as built here: if find() came back
    // with npos, replace() would throw std::out_of_range.
    manifest.replace(manifest.find(versionLine), versionLine.size(), "BackupRestoreVersion=" + content.formatVersion);
    // The size is that of the packed file even when the key is not, so an altered archive differs
    // from its manifest in the digest and not in the length.
    const auto size = static_cast<int32_t>(std::filesystem::file_size(parts + camera));
    manifest += ManifestFileLine(InspectionManifestKey(0), FileEntry("/Tffs0/", camera, size, recordedKey));
    CTextFile info;
    EXPECT_TRUE(info.Open(parts + BackupMember::kSensorInfo, CTextFile::modeCreate | CTextFile::modeWrite));
    info.WriteString(manifest);
    // Closed before it is packed, so that the archive gets the whole text.
    EXPECT_TRUE(info.Close());

    const std::string path = folder + "/" + name;
    ZipWriter archive;
    EXPECT_TRUE(archive.Create(path));
    if (content.firmware) {
        WriteFile(parts + BackupMember::kFirmwareBackup, "inner firmware archive");
        EXPECT_TRUE(archive.AddFile(parts + BackupMember::kFirmwareBackup, BackupMember::kFirmwareBackup));
    }
    if (!content.note.empty()) {
        CTextFile note;
        EXPECT_TRUE(note.Open(parts + BackupMember::kBackupNote, CTextFile::modeCreate | CTextFile::modeWrite));
        note.WriteString(content.note, 1);
        EXPECT_TRUE(note.Close());
        EXPECT_TRUE(archive.AddFile(parts + BackupMember::kBackupNote, BackupMember::kBackupNote));
    }
    EXPECT_TRUE(archive.AddFile(parts + camera, camera));
    EXPECT_TRUE(archive.AddFile(parts + BackupMember::kSensorInfo, BackupMember::kSensorInfo));
    // A ZIP file has its directory at the end, so the archive can be read only once it is closed.
    EXPECT_TRUE(archive.Close());
    // The loose members go away, which leaves just the archive in the folder. Tests that look at
    // what lies beside an archive rely on this.
    std::filesystem::remove_all(parts);
    return path;
}

// Answers the page's query with the script's sensor and records each restore.
struct RestoreScript {
    // The identity reported at the next connect. A change while the page is connected reaches it
    // only when it connects again.
    SensorIdentity sensor = BackedUpTarnSensor();
    // The answer to a restore while engineRestores is false; error and errorDetail then say why it
    // failed.
    bool restored = true;
    int32_t error = 0;
    std::string errorDetail;
    // Gets one entry for each query, with the value the page passed for reading the update media.
    std::vector<bool> readMedia;
    // The engine's own restore instead of the answer (it refuses a corrupt
    // archive before it connects).
    bool engineRestores = false;
    // Where the engine's restore finds the sensor (empty: the page's address).
    std::string engineAddress;
    std::function<void()> during;  // runs while the restore is on the stack
    // Grows with each restore. Loops that expect exactly one request per pass empty it at the end
    // of the pass.
    std::vector<RestoreRequest> requests;
};

class ScriptedRestoreOperations : public UnavailablePageOperations {
public:
    // The page takes ownership of this object, so the script is kept outside and referred to. That
    // lets the test change answers and read requests after the handover, and the script has to be
    // alive whenever the page calls.
    explicit ScriptedRestoreOperations(RestoreScript& script) : m_script(script) {}
    bool QuerySensor(FWProgrammer&, const std::string&, const std::string&, const std::string&,
                     SensorIdentity& identity, std::vector<MediaEntry>&, bool readMedia) override
    {
        m_script.readMedia.push_back(readMedia);
        // No sensor is contacted: the query succeeds at once with the identity in the script, and
        // the address and login texts are ignored.
        identity = m_script.sensor;
        return true;
    }
    bool RestoreBackup(FWProgrammer& engine, const RestoreRequest& request) override
    {
        // Recorded before anything else happens, so the request is counted even when the engine
        // then refuses it, and the callback below can already see it.
        m_script.requests.push_back(request);
        // Once: a restore started from inside would otherwise start it again.
        if (const std::function<void()> during = std::exchange(m_script.during, nullptr)) {
            during();
        }
        if (m_script.engineRestores) {
            // The copy keeps the recorded request as the page sent it, with the page's address,
            // while the engine may be sent elsewhere.
            RestoreRequest sent = request;
            if (!m_script.engineAddress.empty()) {
                sent.address = m_script.engineAddress;
            }
            // A temporary object is enough here, since the outcome stays in the engine and is read
            // from there by the two error methods below.
            return EnginePageOperations().RestoreBackup(engine, sent);
        }
        return m_script.restored;
    }
    int32_t ErrorCode(const FWProgrammer& engine) const override
    {
        // The code has to come from whoever did the restore: the engine after a real run, the
        // script after a prepared answer. ErrorDetail makes the same choice, so code and text
        // belong together.
        return m_script.engineRestores ? engine.GetErrorCode() : m_script.error;
    }
    std::string ErrorDetail(const FWProgrammer& engine) const override
    {
        return m_script.engineRestores ? engine.ErrorDetail() : m_script.errorDetail;
    }

private:
    RestoreScript& m_script;
};

// Holds a restore page and a backup page linked to each other, with the script behind the restore
// page. The base supplies the page under test, its settings, its services and the temporary
// folder.
class RestorePageTest : public ::testing::Test, protected flashlane_ui_test::PageFixture<CRestorePg> {
protected:
    RestorePageTest() : backupPage(Context())
    {
        page.SetOperations(std::make_unique<ScriptedRestoreOperations>(script));
        page.SetBackupPage(&backupPage);
        // The link is set in both directions, so that connecting or disconnecting on one page can
        // reach the other.
        backupPage.SetRestorePage(&page);
        settings.WriteSavePath(folder.path() + "/");
        // Qt reports a child widget as visible only while its parents are shown, so the later
        // checks on the product group need a shown page.
        page.show();
        page.SetIPAddressText(kAddress);
    }
    // Connects to a sensor with this identity (disconnecting first when connected).
    void ConnectTo(const SensorIdentity& sensor)
    {
        // The same button connects and disconnects, so pressing it while connected would end the
        // connection instead of making a new one.
        if (page.m_bConnected) {
            page.ConnectButton()->click();
        }
        // Set before each connect, so that the result does not depend on what a disconnect or an
        // earlier restore left in the field.
        page.SetIPAddressText(kAddress);
        // The identity has to be in place before the click, because the query runs inside it.
        script.sensor = sensor;
        page.ConnectButton()->click();
        // Connecting asks whether to stop the running inspection. Dropping that question lets a
        // test count only those that come afterwards.
        services.questions.clear();
    }
    void Choose(const std::string& archive)
    {
        // The answer is prepared first, since the click opens the file choice and reads the
        // archive before it returns.
        services.openAnswer = QString::fromStdString(archive);
        page.BrowseButton()->click();
    }
    void SetOptions(bool firmware, bool optimized)
    {
        // A check box can be set from code even while it is disabled. One test uses this to tick
        // the firmware box for an archive without firmware.
        page.FirmwareCheck()->setChecked(firmware);
        page.OptimizedCheck()->setChecked(optimized);
    }
    std::string Message() const { return page.MessageLabel()->text().toStdString(); }
    std::vector<std::string> Notices() const
    {
        std::vector<std::string> texts;
        for (const QString& notice : services.notices) {
            texts.push_back(notice.toStdString());
        }
        return texts;
    }
    // Called between choosing an archive and pressing Restore, so that what is found afterwards
    // comes from the restore alone. Warnings and file choices are left as they are.
    void ClearDialogs()
    {
        services.notices.clear();
        services.questions.clear();
    }
    // The engine's own restore of a backup without firmware, unoptimized, on a
    // scripted sensor whose inspection folder lists these files; shape says what
    // the sensor refuses or where it stops answering. Returns the sensor's shell,
    // which answered the restore's commands.
    std::unique_ptr<flashlane_test::ScriptedShell> RestoreOnScriptedSensor(
        const std::vector<std::string>& inspections,
        const std::function<void(flashlane_test::ScriptedFtpConnection&)>& shape)
    {
        // Lives until this function returns. The restore runs to its end inside the click below,
        // so the drive is there for all of it.
        const flashlane_test::TempLocalDrive drive;
        // Each rule pairs a shell command with the reply to it. The Ethernet address in the ifShow
        // reply is that of the connected sensor, 00:11:22:AA:BB:CC, in small letters.
        const std::vector<flashlane_test::ShellRule> rules = {
            {"i",
             {"tTriggerTask\r\nFastTask\r\nBIT\r\nSTQ\r\nCamTask\r\nCCPSVR\r\nCommsMgr\r\nTclTask\r\nIdleCalc\r\n"
              "DataXfer\r\nBackXfer\r\nBackMon\r\n" +
              flashlane_test::kValueZeroLine}},
            {"lkup \"stop_inspection\"", {flashlane_test::Listed("stop_inspection")}},
            {"stop_inspection", {flashlane_test::kValueZeroLine}},
            {"ifShow", {"fec (unit number 0):\r\n  Ethernet address is 00:11:22:aa:bb:cc\r\nvalue = 29 = 0x1d\r\n"}},
            {"dosFsConfigShow(\"/Tffs0/\")",
             {"free space on volume: 1,000,000 bytes\r\n" + flashlane_test::kValueZeroLine}},
            {"UILogoutAndReboot(2000)", {"UILogoutAndReboot:  Started.\r\n"}, false, "\"reboot\": true"}};
        // Created on the heap and returned, so that the caller can still ask which commands
        // arrived after the restore is over.
        auto shell = std::make_unique<flashlane_test::ScriptedShell>(folder, flashlane_test::ShellScript(rules));
        page.Engine().SetShellPort(shell->port());
        page.Engine().SetWaits(flashlane_test::ShortWaits());
        // Names and shape are captured by value because the engine keeps this function after the
        // call has returned, when references to the parameters would be dead.
        page.Engine().SetFtpConnector([inspections, shape](const std::string&, const LoginTexts&, std::string&) {
            auto sensor = std::make_unique<flashlane_test::ScriptedFtpConnection>();
            for (const std::string& name : inspections) {
                // The listing has the columns size, date, time and name. The names go in as the
                // test gives them, in mixed case.
                sensor->listings["/Tffs0/InspRoot/"].push_back("       5    JAN-01-2000  12:00:00  " + name);
            }
            // Applied to each new connection, after the listing is filled in, so a refusal also
            // holds when the engine connects again.
            shape(*sensor);
            return std::unique_ptr<FtpConnection>(std::move(sensor));
        });
        ConnectTo(BackedUpTarnSensor());
        Choose(WriteBackup(folder.path(), "good.bk", {}));
        SetOptions(false, false);
        ClearDialogs();
        // Switched on only now. The connect above is answered by the script in either case, and
        // only the restore goes to the engine.
        script.engineRestores = true;
        // The page keeps kAddress and shows it in its messages, while the engine goes to this
        // address, where the scripted shell's port is.
        script.engineAddress = "127.0.0.1";
        page.RestoreButton()->click();
        return shell;
    }

    RestoreScript script;
    CBackupPg backupPage;
    // As the last member it is destroyed first, before the backup page, the script and the page in
    // the base.
    flashlane_ui_test::StopDiscoveryFirst stopFirst{*discovery.client};
};

// Starts from the standard identity and applies one change, so a test case spells out only what
// differs.
SensorIdentity Sensor(const std::function<void(SensorIdentity&)>& change)
{
    SensorIdentity identity = BackedUpTarnSensor();
    change(identity);
    return identity;
}

// A backup of the changed sensor, with its firmware or without, in the format given.
BackupContent Backup(const std::function<void(SensorIdentity&)>& change, bool firmware = false,
                     const char* version = kBackupRestoreVersion)
{
    BackupContent content;
    // The content already holds the standard identity, so a change that does nothing gives a
    // backup of the very sensor that is connected by default.
    change(content.identity);
    content.firmware = firmware;
    content.formatVersion = std::string(version);
    return content;
}

// Follows a restore from connect to result and compares each part of the request with its source:
// the file list from the archive, one identity from the query, the other from the manifest, and
// the options from the check boxes.
TEST_F(RestorePageTest, TheRestoreGetsTheArchivesManifestBothIdentitiesAndTheOptions)
{
    EXPECT_TRUE(SaveScreenshot(page, "restore-page-disconnected"));
    ConnectTo(BackedUpTarnSensor());
    ASSERT_TRUE(page.m_bConnected);
    // Without update media (the manager mode) a restore must still connect.
    EXPECT_EQ(script.readMedia, std::vector<bool>{false});
    EXPECT_TRUE(backupPage.m_bConnected);
    EXPECT_EQ(page.ConnectButton()->text(), "&Disconnect");
    EXPECT_TRUE(SaveScreenshot(page, "restore-page-connected"));

    // Firmware is restored only when the archive has it and the box is ticked: the first case
    // gives true, the second lacks the tick and the third lacks the member. The optimized box is
    // passed on as 1 or 0.
    const struct {
        bool archiveFirmware, firmwareChecked, optimizedChecked;
        bool restoreFirmware;
        int optimized;
    } cases[] = {
        {true, true, true, true, 1},
        {true, false, true, false, 1},
        {false, true, false, false, 0},
    };
    SensorIdentity backedUp = BackedUpTarnSensor();
    // The two identities differ in the last pair, DD here against CC on the sensor. If the page
    // mixed them up, the address checks below would show it.
    backedUp.macAddress = std::string("00:11:22:AA:BB:DD");
    for (const auto& c : cases) {
        // The restore at the end of the previous pass disconnected the page.
        ConnectTo(BackedUpTarnSensor());
        BackupContent content;
        content.identity = backedUp;
        content.firmware = c.archiveFirmware;
        const std::string archive = WriteBackup(folder.path(), "good.bk", content);
        Choose(archive);
        // The text after the check is evaluated only when the check fails, and then there is a
        // notice for front() to return.
        ASSERT_TRUE(Notices().empty()) << Notices().front();
        EXPECT_TRUE(page.DetectedProductGroup()->isVisible());
        EXPECT_EQ(page.ProductText()->text(), "R8 TARN");
        EXPECT_EQ(page.FirmwareText()->text(), "2.4.7");
        EXPECT_EQ(page.FirmwareCheck()->isEnabled(), c.archiveFirmware);
        EXPECT_EQ(settings.ReadBrowsePath(), archive);
        if (c.archiveFirmware) {
            EXPECT_TRUE(SaveScreenshot(page, "restore-page-archive-chosen"));
        }
        SetOptions(c.firmwareChecked, c.optimizedChecked);
        script.during = [this] { EXPECT_TRUE(SaveScreenshot(page, "restore-page-restoring")); };
        page.RestoreButton()->click();

        // ConnectTo removed the question asked at connect, so this is the consent to deleting the
        // inspections, asked once before the restore.
        ASSERT_EQ(services.questions.size(), 1u);
        EXPECT_EQ(services.questions[0].first, kConsentHeading);
        EXPECT_EQ(services.questions[0].second, " Do you wish to continue?");
        ASSERT_EQ(script.requests.size(), 1u);
        // Refers into the vector and ends with the clear() below, so it must not be used after
        // that.
        const RestoreRequest& request = script.requests[0];
        EXPECT_EQ(request.address, kAddress);
        EXPECT_EQ(request.archivePath, archive);
        ASSERT_EQ(request.manifest.entries.size(), 1u);
        EXPECT_EQ(request.manifest.entries[0].name, "lmsx.cam");
        EXPECT_EQ(request.manifest.entries[0].directory, "/Tffs0/");
        EXPECT_EQ(request.manifest.entries[0].key.size(), 32u);
        EXPECT_EQ(request.sensor.macAddress, "00:11:22:AA:BB:CC");
        EXPECT_EQ(request.backup.macAddress, "00:11:22:AA:BB:DD");
        EXPECT_EQ(request.backup.productId, "R8 TARN");
        EXPECT_EQ(std::string(request.backup.firmwareVersion.GetVersionText()), "2.4.7");
        EXPECT_EQ(request.backup.maxInspectionStore, 12);
        EXPECT_EQ(request.restoreFirmware, c.restoreFirmware) << c.archiveFirmware << c.firmwareChecked;
        EXPECT_EQ(request.optimized, c.optimized);
        script.requests.clear();

        EXPECT_EQ(Message(), std::string("\n\n\n\nIP [") + kAddress + "]\nSensor Restore Operation Completed");
        // Picture 144 goes with a completed restore and 143 with a failed one.
        EXPECT_EQ(page.ShownStatusPicture(), 144);
        EXPECT_FALSE(page.m_bConnected);
        // The end of the restore also disconnects the linked backup page.
        EXPECT_FALSE(backupPage.m_bConnected);
        // The chosen archive is still set after the page has been reset.
        EXPECT_EQ(page.BackupPath(), archive);
    }
    EXPECT_TRUE(SaveScreenshot(page, "restore-page-restored"));
}

// Lets other sensors answer at three kinds of moment: while a question is open, between choosing
// the archive and restoring, and in the middle of the restore. The address must stay the one the
// operator entered throughout.
TEST_F(RestorePageTest, ConnectingHandsTheSensorToTheBackupPageAndAnswersOfOthersNeverRedirectTheRestore)
{
    // The backup page has never been shown: its own field is empty and must not be asked.
    flashlane_ui_test::OtherSensorsAnswering others(page);
    // Runs while the page waits for the operator's reply, which is when a late answer could change
    // the address behind the open question.
    services.duringQuestion = others.Callback();
    ConnectTo(BackedUpTarnSensor());
    ASSERT_TRUE(page.m_bConnected);
    EXPECT_TRUE(services.warnings.empty());
    // The backup page can only have this address from the restore page, and it has turned the dots
    // into underscores.
    EXPECT_NE(backupPage.ProposedFile().find("_IP127_62_1_7.bk"), std::string::npos) << backupPage.ProposedFile();
    Choose(WriteBackup(folder.path(), "good.bk", {}));
    others();
    script.during = others.Callback();
    page.RestoreButton()->click();
    ASSERT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(script.requests[0].address, kAddress);
    // Holds what the address field showed on each of those occasions, so a change that was later
    // undone would be noticed too.
    for (const QString& field : others.fieldsSeen) {
        EXPECT_EQ(field.toStdString(), kAddress);
    }
}

// A failure with a code shows the code's text; one without, such as a PC
// disk too full to unpack the backup, shows the restore's own message.
TEST_F(RestorePageTest, AFailedRestoreShowsTheEnginesErrorAndResets)
{
    const std::string noRoom =
        "Error: Restore operation terminated,\nThe PC's disk has too little free space to unpack the Backup.";
    const struct {
        int32_t error;
        std::string detail;
        std::string notice;  // its start
    } cases[] = {
        {107, "", "(ErrorCode=107)"},
        {0, noRoom, noRoom},
    };
    for (const auto& [error, detail, notice] : cases) {
        SCOPED_TRACE(error);
        services.notices.clear();
        ConnectTo(BackedUpTarnSensor());
        Choose(WriteBackup(folder.path(), "good.bk", {}));
        // Set after the connect, since these values are read only when the restore is answered.
        script.restored = false;
        script.error = error;
        script.errorDetail = detail;
        page.RestoreButton()->click();
        // One failure gives one box, whichever of the two sources its text comes from.
        ASSERT_EQ(services.notices.size(), 1u);
        EXPECT_EQ(services.notices[0].toStdString().substr(0, notice.size()), notice);
        EXPECT_EQ(services.notices[0].toStdString().find("(C:\\)"), std::string::npos);
        EXPECT_EQ(Message(), std::string("\n\n\n\nIP [") + kAddress + "]\nSensor Restore Operation Failed");
        EXPECT_EQ(page.ShownStatusPicture(), 143);
        EXPECT_FALSE(page.m_bConnected);
        if (error != 0) {
            EXPECT_TRUE(SaveScreenshot(page, "restore-page-failed"));
        }
    }
}

// Records the page in four states and then compares which controls each one offers.
TEST_F(RestorePageTest, EachStateKeepsTheLayoutAndEnablesOnlyItsControls)
{
    flashlane_ui_test::PageStateRecorder states(page, "restore-page",
                                                {{"browse", page.BrowseButton()},
                                                 {"restore", page.RestoreButton()},
                                                 {"note", page.NoteButton()},
                                                 {"firmware", page.FirmwareCheck()},
                                                 {"optimized", page.OptimizedCheck()}});
    BackupContent content;
    content.note = u"before the line change";
    // The archive has both a note and firmware; without them the Note button and the firmware box
    // would stay disabled in the connected state.
    content.firmware = true;
    const std::string archive = WriteBackup(folder.path(), "good.bk", content);
    flashlane_ui_test::DeliverOtherSensors(page);
    page.SetIPAddressText(kAddress);
    states.Take("idle");
    ConnectTo(BackedUpTarnSensor());
    Choose(archive);
    states.Take("connected");
    // The busy state exists only while the restore call is running, so it has to be recorded from
    // inside that call.
    script.during = [&] { states.Take("busy"); };
    page.RestoreButton()->click();
    states.Take("done");
    // After the restore the page offers the same controls as before the connect. While connected,
    // the refresh button and the list are off, and during the restore nothing is offered.
    const std::vector<std::string> idle{"refresh", "connect", "exit", "list"};
    states.ExpectOffered({
        {"idle", idle},
        {"connected", {"connect", "exit", "browse", "restore", "note", "firmware", "optimized"}},
        {"busy", {}},
        {"done", idle},
    });
}

TEST_F(RestorePageTest, NoteAndFirmwareControlsFollowTheArchiveAndFilesBesideItStayUntouched)
{
    ConnectTo(BackedUpTarnSensor());
    // These two files have the names of archive members and lie in the same folder as the archive.
    // Unpacking the members beside it would overwrite them.
    WriteFile(folder.path() + "/SensorInfo", "the operator's own file");
    WriteFile(folder.path() + "/BackupNote", "another file of the operator");
    BackupContent content;
    content.note = u"Line one\r\nLine two";
    // The note has a line break in it, which has to reach the note dialog unchanged.
    Choose(WriteBackup(folder.path(), "noted.bk", content));
    ASSERT_EQ(services.openRequests.size(), 1u);
    EXPECT_EQ(services.openRequests[0].first, "Select Backup File to Restore");
    EXPECT_EQ(services.openRequests[0].second, "Sensor Backup file (*.bk)");
    EXPECT_TRUE(page.NoteButton()->isEnabled());
    EXPECT_FALSE(page.FirmwareCheck()->isEnabled());
    page.NoteButton()->click();
    ASSERT_EQ(services.noteRequests.size(), 1u);
    EXPECT_EQ(services.noteRequests[0].first, "Line one\r\nLine two");
    EXPECT_FALSE(services.noteRequests[0].second);
    // Nothing unpacked for reading the archive is left on the page's list of temporary files.
    EXPECT_TRUE(page.m_TemporaryFiles.entries.empty());

    std::ifstream info(folder.path() + "/SensorInfo");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(info), {}), "the operator's own file");
    std::ifstream note(folder.path() + "/BackupNote");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(note), {}), "another file of the operator");

    // An archive without a note follows one with a note, so a text left over from the first would
    // show here.
    Choose(WriteBackup(folder.path(), "plain.bk", {}));
    EXPECT_FALSE(page.NoteButton()->isEnabled());
    EXPECT_TRUE(page.m_BackupNote.isEmpty());

    // A note longer than the note dialog holds is cut to its limit, before
    // a character (here a surrogate pair) that the limit would split.
    constexpr size_t kLimit = CBackupNoteDlg::kMaxNoteLength;
    // In the second case the emoji takes two units, and the limit falls between them. Cutting at
    // the limit would leave half a character, so both are dropped and kLimit - 1 letters remain.
    const std::u16string longNotes[][2] = {
        {std::u16string(kLimit + 5, u'n'), std::u16string(kLimit, u'n')},
        {std::u16string(kLimit - 1, u'n') + u"\U0001F600nn", std::u16string(kLimit - 1, u'n')},
    };
    for (const auto& [stored, shown] : longNotes) {
        content.note = stored;
        Choose(WriteBackup(folder.path(), "long.bk", content));
        // Compared as a plain condition, so that a failure prints the length and not two very long
        // texts.
        EXPECT_TRUE(page.m_BackupNote.toStdU16String() == shown) << page.m_BackupNote.size();
    }
}

// Each case makes one comparison fail and expects exactly one notice that quotes the values of
// both sides. A refusal has to come before the consent question and leave connection, archive and
// options alone, so that the operator can change one of them and try again.
TEST_F(RestorePageTest, EachCheckRefusesWithItsOwnTextAndLeavesThePageAsItWas)
{
    const std::string terminated = "Error: Restore Operation Terminated\n\nReason: ";
    struct Case {
        const char* name;
        SensorIdentity sensor;
        BackupContent backup;
        bool firmware;
        std::string notice;
    };
    const auto same = [](SensorIdentity&) {};
    const auto dale = [](SensorIdentity& s) { s.productId = std::string("R8 DALE"); };
    const auto tarnProduct = [](SensorIdentity& s) { s.productId = std::string("R8 TARN"); };
    // The sides are given separately, the sensor first. In the protocol case a sensor that reports
    // Unknown is counted as protocol 1, so the text says <1> and a backup with protocol 2 is
    // newer.
    const Case cases[] = {
        {"newer backup format",
         BackedUpTarnSensor(),
         Backup(same, false, "2"),
         false,
         terminated + "The version of the backup file is not recognized.\n\nPlease install the latest version of "
                      "Flashlane and try again."},
        {"other product, configuration only",
         Sensor(dale),
         Backup(tarnProduct),
         false,
         terminated + "ProductID does not match.\n\nThe connected sensor is a <R8 DALE> and the backup is for a "
                      "<R8 TARN>."},
        {"other product, with firmware",
         Sensor(dale),
         Backup(tarnProduct, true),
         true,
         terminated + "ProductID does not match.\n\nThe connected sensor is a <R8 DALE> and the backup is for a "
                      "<R8 TARN>, only <R8 DALE> backups may be restored"},
        {"other hardware, with firmware",
         Sensor([](SensorIdentity& s) { s.hardwareVersion.SetVersion("1.1.0"); }),
         Backup(same, true),
         true,
         terminated + "Hardware Version does not match.\n\nThe connected sensor's hardware version is <1.1.0> and "
                      "the backup hardware version is <1.0.3>, the backup data is incompatible. \n\nPlease restore "
                      "without firmware and update firmware separately."},
        {"newer protocol in the backup",
         Sensor([](SensorIdentity& s) { s.protocol = std::string("Unknown"); }),
         Backup([](SensorIdentity& b) { b.protocol = std::string("2"); }),
         false,
         terminated + "Firmware Protocol in backup is newer than protocol on the connected sensor.\n\nThe connected "
                      "sensor's protocol version is <1> and the backup protocol version is <2>, the backup data is "
                      "incompatible. \n\nPlease restore with firmware or upgrade firmware and try again."},
        {"newer inspection store in the backup",
         BackedUpTarnSensor(),
         Backup([](SensorIdentity& b) { b.maxInspectionStore = 1000; }),
         false,
         terminated + "Inspection(s) in Backup are Newer Format.\n\nPlease update sensor firmware to 2006R6 or newer "
                      "and Try again."},
        {"backup firmware older than the hardware runs",
         Sensor([](SensorIdentity& s) { s.firmwareVersion.SetVersion("1.6.0"); }),
         Backup(
             [](SensorIdentity& b) {
                 // Older than the 1.6.0 on the sensor. Firmware is to be restored here, so this is
                 // a refusal and not a question.
                 b.firmwareVersion.SetVersion("1.4.0");
                 // A different address, so this backup comes from another sensor than the
                 // connected one.
                 b.macAddress = std::string("00:11:22:AA:BB:DD");
             },
             true),
         true,
         "Error: Restore Operation Terminated.\n\nFirmware from Backup and the connected sensor are not "
         "compatible.\n\nThe connected sensor's firmware version is <1.6.0> and the backup firmware version is "
         "<1.4.0>, this hardware does not support the version of firmware included in the backup."},
    };
    for (const Case& c : cases) {
        ConnectTo(c.sensor);
        const std::string archive = WriteBackup(folder.path(), "refused.bk", c.backup);
        Choose(archive);
        // Set after the archive is chosen, because choosing one decides whether the firmware box
        // is enabled.
        SetOptions(c.firmware, true);
        ClearDialogs();
        page.RestoreButton()->click();
        // Exactly one notice: the first check that fails ends the restore, and no later one adds
        // its own text.
        EXPECT_EQ(Notices(), std::vector<std::string>{c.notice}) << c.name;
        // The operator is not asked to agree to deleting inspections for a restore that cannot
        // take place.
        EXPECT_TRUE(services.questions.empty()) << c.name;
        EXPECT_TRUE(script.requests.empty()) << c.name;
        EXPECT_TRUE(page.m_bConnected) << c.name;
        EXPECT_TRUE(page.RestoreButton()->isEnabled()) << c.name;
        EXPECT_EQ(page.BackupPath(), archive) << c.name;
        EXPECT_EQ(page.FirmwareCheck()->isChecked(), c.firmware) << c.name;
    }
    EXPECT_TRUE(SaveScreenshot(page, "restore-page-refused"));
}

// The counterpart of the refusals: pairs that differ in some way and still have to reach the
// operations without a notice.
TEST_F(RestorePageTest, ChecksLetCompatibleBackupsThrough)
{
    struct Case {
        const char* name;
        SensorIdentity sensor;
        BackupContent backup;
        bool firmware;
    };
    const auto same = [](SensorIdentity&) {};
    // Returns a function that sets the product. It keeps only the pointer to the text, which is
    // enough because the callers pass string literals.
    const auto product = [](const char* text) {
        return [text](SensorIdentity& s) { s.productId = std::string(text); };
    };
    // Some cases differ from a refused one in a single point. An inspection store of 1000 against
    // the sensor's 12 is refused without firmware but passes here, because the backup's firmware
    // is restored with it.
    const Case cases[] = {
        {"format text without digits", BackedUpTarnSensor(), Backup(same, false, "beta"), false},
        {"partner product, configuration only", Sensor(product("R8 DALE")), Backup(product("R8 DALEQUAY")), false},
        {"partner product, with firmware", Sensor(product("R8 DALE")), Backup(product("R8 DALEQUAY"), true), true},
        {"configuration accepted by the table", Sensor(product("R8 DALE 1.3")), Backup(product("R8 MOOR 1.3")), false},
        {"sensor without a partner", Sensor(product("R8 TARN")), Backup(product("R8 MOOR")), false},
        {"firmware with the same hardware skips protocol and version",
         Sensor([](SensorIdentity& s) {
             // The sensor is behind the backup in both protocol, 1 against 5, and firmware, 2.0.0
             // against 2.4.7. Neither stops the restore, since the firmware comes along and the
             // hardware is the same.
             s.protocol = std::string("1");
             s.firmwareVersion.SetVersion("2.0.0");
         }),
         Backup([](SensorIdentity& b) { b.protocol = std::string("5"); }, true),
         true},
        {"unknown sensor protocol against protocol 1",
         Sensor([](SensorIdentity& s) { s.protocol = std::string("Unknown"); }),
         Backup([](SensorIdentity& b) { b.protocol = std::string("1"); }),
         false},
        {"newer store restored with its firmware", BackedUpTarnSensor(),
         Backup([](SensorIdentity& b) { b.maxInspectionStore = 1000; }, true), true},
        {"older store onto a newer sensor", Sensor([](SensorIdentity& s) { s.maxInspectionStore = 1000; }),
         Backup(same), false},
    };
    for (const Case& c : cases) {
        ConnectTo(c.sensor);
        Choose(WriteBackup(folder.path(), "accepted.bk", c.backup));
        SetOptions(c.firmware, true);
        ClearDialogs();
        page.RestoreButton()->click();
        EXPECT_TRUE(Notices().empty()) << c.name << ": " << (Notices().empty() ? "" : Notices().front());
        ASSERT_EQ(script.requests.size(), 1u) << c.name;
        // The option has to arrive as ticked, so a case cannot pass because the page quietly left
        // the firmware out.
        EXPECT_EQ(script.requests[0].restoreFirmware, c.firmware) << c.name;
        script.requests.clear();
    }
}

// Without firmware, a backup from newer firmware is a matter for the operator: 1.5.0 in the backup
// against 1.4.0 on the sensor brings a warning that can be overruled.
TEST_F(RestorePageTest, NewerBackupFirmwareIsAskedAboutAndNoStopsSilently)
{
    const SensorIdentity sensor = Sensor([](SensorIdentity& s) { s.firmwareVersion.SetVersion("1.4.0"); });
    BackupContent content;
    content.identity.firmwareVersion.SetVersion("1.5.0");
    const std::string archive = WriteBackup(folder.path(), "newer.bk", content);
    // Reply 2 declines and 1 goes on. Declining leaves one question and no request; going on leads
    // to the consent as a second question and then to one request.
    for (const int answer : {2, 1}) {
        ConnectTo(sensor);
        Choose(archive);
        // The firmware box stays clear, which is what makes the version difference matter.
        SetOptions(false, true);
        ClearDialogs();
        services.answers = {answer};
        page.RestoreButton()->click();
        ASSERT_FALSE(services.questions.empty());
        EXPECT_EQ(services.questions[0].first, "[Warning]");
        EXPECT_EQ(services.questions[0].second.toStdString(),
                  "Inspection(s) in Backup were created from newer sensor firmware, they may not work properly with "
                  "current sensor firmware.\n\nThe connected sensor's firmware version is <1.4.0> and the backup "
                  "firmware version is <1.5.0>; therefore, the inspections may not work properly. Please upgrade "
                  "sensor firmware and Try again.\n\nDo you wish to Continue and Ignore this Warning?");
        // Declining is the operator's own choice, so no box reports it as an error.
        EXPECT_TRUE(Notices().empty());
        EXPECT_EQ(script.requests.size(), answer == 1 ? 1u : 0u);
        EXPECT_EQ(services.questions.size(), answer == 1 ? 2u : 1u);
    }
}

// Declines first the question at connect, then the consent before the restore, and checks that
// neither the query's result nor the restore takes effect.
TEST_F(RestorePageTest, DecliningAQuestionStartsNothing)
{
    services.answers = {2};
    page.ConnectButton()->click();
    ASSERT_EQ(services.questions.size(), 1u);
    EXPECT_EQ(services.questions[0].first, "Confirm Stop Running Inspection");
    EXPECT_EQ(services.questions[0].second.toStdString(),
              "Restoring Backup while the sensor is running an inspection is not advised.\nPotential problems "
              "include:\n\n  1.) Excessive Backup restore times may be required.\n\nWould you like to stop running "
              "inspection and continue?");
    EXPECT_FALSE(page.m_bConnected);

    // The reply 2 was used up by the question above, so this connect goes through.
    ConnectTo(BackedUpTarnSensor());
    Choose(WriteBackup(folder.path(), "good.bk", {}));
    services.answers = {2};
    page.RestoreButton()->click();
    EXPECT_TRUE(script.requests.empty());
    // Declining the consent ends only the restore, and the sensor stays connected.
    EXPECT_TRUE(page.m_bConnected);
    EXPECT_TRUE(Notices().empty());
}

// Uses three bad files that fail at different depths: one that is no archive at all, one without a
// manifest, and one whose manifest names no product.
TEST_F(RestorePageTest, AnArchiveThatIsNoBackupIsRefusedAndForgotten)
{
    const std::string good = WriteBackup(folder.path(), "good.bk", {});
    const std::string noZip = folder.path() + "/nozip.bk";
    // Begins with the two letters of a ZIP file, so a look at the start alone would not be enough
    // to refuse it.
    WriteFile(noZip, "PK this is no archive");
    const std::string noManifest = folder.path() + "/nomanifest.bk";
    {
        ZipWriter archive;
        WriteFile(folder.path() + "/lmsx.cam", "camera");
        ASSERT_TRUE(archive.Create(noManifest));
        ASSERT_TRUE(archive.AddFile(folder.path() + "/lmsx.cam", "lmsx.cam"));
        ASSERT_TRUE(archive.Close());
    }
    const std::string noProduct = folder.path() + "/noproduct.bk";
    {
        // A manifest with a known format version but no product, so it can be found and read and
        // still does not describe a sensor.
        WriteFile(folder.path() + "/SensorInfo", "[SensorInfo]\r\nBackupRestoreVersion=1\r\n");
        ZipWriter archive;
        ASSERT_TRUE(archive.Create(noProduct));
        ASSERT_TRUE(archive.AddFile(folder.path() + "/SensorInfo", "SensorInfo"));
        ASSERT_TRUE(archive.Close());
    }
    ConnectTo(BackedUpTarnSensor());
    // An empty path leads to the hint to browse, not to the message about a corrupt file.
    page.SetBackupPath("");
    page.RestoreButton()->click();
    const std::string browseHint = "You have not selected a sensor Backup file. \n\n Please use the [Browse] button";
    EXPECT_EQ(Notices(), std::vector<std::string>{browseHint});

    for (const std::string& archive : {noZip, noManifest, noProduct}) {
        // A good archive is read first in each pass, so there is a valid manifest in the page that
        // a bad file has to push out.
        Choose(good);
        ASSERT_TRUE(page.DetectedProductGroup()->isVisible());
        ClearDialogs();
        Choose(archive);
        EXPECT_EQ(Notices(), std::vector<std::string>{kCorruptArchive}) << archive;
        // The path is cleared along with the product display, so Restore finds no archive and
        // gives the browse hint again.
        EXPECT_TRUE(page.BackupPath().empty()) << archive;
        EXPECT_FALSE(page.DetectedProductGroup()->isVisible()) << archive;
        EXPECT_FALSE(page.FirmwareCheck()->isEnabled()) << archive;
        // The archive read before is not restored in its place.
        ClearDialogs();
        page.RestoreButton()->click();
        EXPECT_EQ(Notices(), std::vector<std::string>{browseHint}) << archive;
        EXPECT_TRUE(services.questions.empty()) << archive;
        EXPECT_TRUE(script.requests.empty()) << archive;
    }
    Choose(noZip);
    EXPECT_TRUE(SaveScreenshot(page, "restore-page-corrupt-archive"));
}

TEST_F(RestorePageTest, AnArchiveWhoseFilesDoNotMatchTheManifestFailsBeforeTheSensorIsTouched)
{
    BackupContent content;
    // The recorded digest belongs to this text, while the archive holds another. The page accepts
    // the archive when it is chosen, and the mismatch comes out only in the restore.
    content.recordedCamera = "the camera file as it was backed up";
    const std::string archive = WriteBackup(folder.path(), "altered.bk", content);
    ConnectTo(BackedUpTarnSensor());
    Choose(archive);
    SetOptions(false, true);
    ClearDialogs();
    // No engine address is needed, because the engine compares the files before it connects.
    script.engineRestores = true;
    page.RestoreButton()->click();
    // The notice says it all: no second box with an empty error code follows.
    EXPECT_EQ(Notices(), std::vector<std::string>{
                             "Corrupt Backup File Detected.\n\nPlease contact Mervane Engineering for assistance in "
                             "recovering information from this file."});
    EXPECT_EQ(Message(), std::string("\n\n\n\nIP [") + kAddress + "]\nSensor Restore Operation Failed");
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    // Shows that the refusal came before any contact with the sensor was left open.
    EXPECT_FALSE(page.Engine().IsConnected());
    // Looks for the unpacking folder by part of its name: a restore that breaks off has to clear
    // away its work files too.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        EXPECT_EQ(entry.path().filename().string().find("temp_deleteMe"), std::string::npos) << entry.path();
    }
}

// The engine's own restore on a scripted sensor that will not let go of an
// inspection the backup does not hold: the page says the restore failed, and
// its notice gives the delete error and names the file the sensor keeps.
TEST_F(RestorePageTest, AFileTheSensorKeepsFailsTheRestoreAndIsNamed)
{
    // The sensor lists this file as Insp0002.ins, but the engine asks for it in capitals, so the
    // refusal has to be set for that form.
    const std::string kept = "/Tffs0/InspRoot/INSP0002.INS";
    const auto shell = RestoreOnScriptedSensor({"Insp0001.ins", "Insp0002.ins", "Insp0003.ins"},
                                               [kept](flashlane_test::ScriptedFtpConnection& sensor) {
                                                   sensor.undeletableFiles.insert(kept);
                                               });
    ASSERT_EQ(Notices().size(), 1u);
    const std::string notice = Notices()[0];
    const std::string held = "\n\nThe sensor still holds " + kept + ": the restore could not erase it.";
    // rfind() with start 0 can match only at the beginning, so the result 0 means that the notice
    // starts with this text.
    EXPECT_EQ(notice.rfind("(ErrorCode=204)\n\nAn error was detected while accessing the sensor firmware.", 0), 0u)
        << notice;
    // The lengths are compared first because the subtraction is unsigned and would wrap round to a
    // huge position for a short notice.
    EXPECT_TRUE(notice.size() > held.size() && notice.compare(notice.size() - held.size(), held.size(), held) == 0)
        << notice;
    EXPECT_EQ(Message(), std::string("\n\n\n\nIP [") + kAddress + "]\nSensor Restore Operation Failed");
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    // The reboot command is sent after the erase, so its arrival shows that one kept file did not
    // break off the remaining steps.
    EXPECT_TRUE(shell->Received("UILogoutAndReboot(2000)")) << "the rest of the restore was done";
}

// A sensor that stops answering amid the erase: the notice names the files
// it may still hold, and as the notice dialog shows it on a 1024-pixel
// screen each of its lines fits the notice width (half the screen and 100).
TEST_F(RestorePageTest, ALostSensorIsNamedInANoticeThatFitsASmallScreen)
{
    std::vector<std::string> inspections;
    // Eight files, so that more are left than the notice lists by name.
    for (int number = 1; number <= 8; ++number) {
        inspections.push_back("Insp000" + std::to_string(number) + ".ins");
    }
    const auto shell = RestoreOnScriptedSensor(inspections, [](flashlane_test::ScriptedFtpConnection& sensor) {
        // The sensor stops at the second file, after the first is erased. Seven may remain; the
        // notice names three of them and counts the other 7 - 3 = 4.
        sensor.freezesAtDelete = "/Tffs0/InspRoot/INSP0002.INS";
    });
    ASSERT_EQ(Notices().size(), 1u);
    const QString notice = services.notices[0];
    EXPECT_TRUE(notice.startsWith("(ErrorCode=204)")) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith("\n\nThe sensor may still hold /Tffs0/InspRoot/INSP0002.INS, "
                                "/Tffs0/InspRoot/INSP0003.INS, /Tffs0/InspRoot/INSP0004.INS and 4 more: it stopped "
                                "answering before the restore could erase them."))
        << notice.toStdString();
    EXPECT_FALSE(shell->Received("UILogoutAndReboot(2000)")) << "nothing is sent to a sensor that stopped answering";
    constexpr int kSmallScreen = 1024;
    // This gives 1024 / 2 + 100 = 612 pixels.
    const int noticeWidth = kSmallScreen / 2 + 100;
    const QFontMetrics metrics(DialogFont());
    // Wrapped with the dialog's own font and function. A long path without a space is the
    // likeliest part to stick out, so each resulting line is measured.
    const QString shown = WrapText(DialogFont(), notice, noticeWidth);
    for (const QString& line : shown.split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), noticeWidth) << line.toStdString();
    }
    EXPECT_EQ(Message(), std::string("\n\n\n\nIP [") + kAddress + "]\nSensor Restore Operation Failed");
    EXPECT_EQ(page.ShownStatusPicture(), 143);
}

// Tries to start a second restore and to close the window while the first is still running,
// through controls, keys and direct calls. The counts at the end show that each of them was turned
// away.
TEST_F(RestorePageTest, WhileTheRestoreRunsNothingStartsAnotherAndTheWindowStaysOpen)
{
    CFlashdeskPropertySheet sheet("Flashlane");
    sheet.AddPage(&page, CRestorePg::kTitle);
    // The sheet never owns its pages: the page leaves it before it goes.
    struct LeaveSheet {
        // The guard is declared after the sheet and therefore destroyed before it. A Qt widget
        // deletes the children it still has, and the page is a member of the fixture, not an
        // object on the heap.
        ~LeaveSheet() { page.setParent(nullptr); }
        CRestorePg& page;
    } leave{page};
    sheet.show();
    ConnectTo(BackedUpTarnSensor());
    Choose(WriteBackup(folder.path(), "good.bk", {}));
    script.during = [this, &sheet] {
        EXPECT_TRUE(page.m_bBusy);
        // The list type is written out because the controls have different pointer types, from
        // which the compiler could not deduce a common one.
        for (QWidget* control : std::initializer_list<QWidget*>{page.RestoreButton(), page.BrowseButton(),
                                                               page.ConnectButton(), page.ExitButton(),
                                                               page.FirmwareCheck(), page.OptimizedCheck()}) {
            EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
        }
        EXPECT_FALSE(sheet.TabCtrl()->isEnabled());
        sheet.close();
        // The sheet has to ignore the close request: the restore is still on the stack and uses a
        // page inside it.
        EXPECT_TRUE(sheet.isVisible());
        // Clicks and keys that reach the page while the restore pumps events.
        QTest::keyClick(page.RestoreButton(), Qt::Key_Space);
        QTest::keyClick(&sheet, Qt::Key_Return);
        // Direct calls get past the disabled controls, so here the handlers themselves have to
        // notice that the page is busy.
        page.OnRestore();
        page.OnConnect();
        page.OnBrowse();
        // Delivers events that are still waiting, so that a click or key queued above takes effect
        // now, while the page is busy, and not after the test's checks.
        page.PumpMessages();
    };
    page.RestoreButton()->click();
    // One request, one consent and the one file choice made before the restore: nothing was added
    // by the attempts in between.
    EXPECT_EQ(script.requests.size(), 1u);
    EXPECT_EQ(services.questions.size(), 1u);
    EXPECT_EQ(services.openRequests.size(), 1u);
    EXPECT_FALSE(page.m_bBusy);
    EXPECT_TRUE(sheet.TabCtrl()->isEnabled());
    // The lock is lifted with the end of the restore, so the window can be closed again.
    EXPECT_TRUE(sheet.IsCloseEnabled());
}

TEST_F(RestorePageTest, ShowingThePageTakesTheLatestArchiveAndReadsItAgainWhenConnected)
{
    const std::string archive = WriteBackup(folder.path(), "latest.bk", {});
    // Stands for an archive chosen or made elsewhere: the path is in the settings, and the page
    // has not read it yet.
    settings.WriteBrowsePath(archive);
    // Hiding and showing makes the page fetch the path again. While it is disconnected, only the
    // path is taken over.
    page.hide();
    page.show();
    EXPECT_EQ(page.BackupPath(), archive);
    EXPECT_EQ(page.PathField()->text().toStdString(), archive);

    ConnectTo(BackedUpTarnSensor());
    // Connecting reads the archive already named in the field, with no need to browse again.
    EXPECT_TRUE(page.DetectedProductGroup()->isVisible());
    // With the file gone, the next showing cannot read it. The page then forgets the path but
    // stays connected.
    std::filesystem::remove(archive);
    page.hide();
    page.show();
    EXPECT_TRUE(page.m_bConnected);
    EXPECT_TRUE(page.BackupPath().empty());

    // Disconnecting resets the linked pages too.
    page.ConnectButton()->click();
    EXPECT_FALSE(page.m_bConnected);
    // The linked backup page follows the disconnect as it followed the connect.
    EXPECT_FALSE(backupPage.m_bConnected);
    EXPECT_EQ(page.ConnectButton()->text(), "&Connect");
}

// The table is one-way: a Kestrel backup may go onto a KestrelQuay, but a KestrelQuay backup not
// onto a Kestrel.
TEST(RestoreCompatibilityTest, TheConfigurationTableAcceptsOnlyItsPairs)
{
    const struct {
        const char* backup;
        const char* sensor;
        bool accepted;
    } cases[] = {
        {"Vorn", "Kestrel", true},
        {"R8 MOOR 1.3", "Kestrel Quay 1.3", true},
        {"R8 DALE", "KestrelQuay", true},
        {"Kestrel", "KestrelQuay", true},
        {"KestrelQuay", "Kestrel", false},
        {"R8 DALE", "R8 TARN", false},
        {"r8 quay", "R8 DALEQUAY", false},
        {"R8 TARN", "R8 DALE", false},
    };
    for (const auto& c : cases) {
        SensorIdentity sensor;
        sensor.productId = c.sensor;
        SensorIdentity backup;
        backup.productId = c.backup;
        // The function takes the sensor first and the backup second, the reverse of the order in
        // the cases above.
        EXPECT_EQ(CRestorePg::IsConfigurationCompatible(sensor, backup), c.accepted) << c.backup << " " << c.sensor;
    }
}

// Run by tests/flashlane-restores-sensor.sh once a simulated sensor has
// booted (its ports fixed, so that it is found again after its reboots):
// one backup with the firmware, restored through the page without and then
// with its firmware after the sensor was changed; skipped when run on its own.
class RestoreAgainstSimulatedSensorTest : public ::testing::Test {
protected:
    // Builds the path as written, for files the test creates. For files the sensor may have stored
    // in another letter case, OnFlash searches instead.
    std::filesystem::path Flash(const std::string& name) const { return sensor.root / "Tffs0" / name; }
    // The flash file of that path, its names found without regard to letter
    // case as the sensor finds them; empty when there is none.
    std::filesystem::path OnFlash(const std::string& name) const
    {
        // Goes down one folder at a time and replaces each part of the name with the spelling
        // found on disk, so config/config.ini would find Config/Config.ini.
        std::filesystem::path path = sensor.root / "Tffs0";
        for (const auto& part : std::filesystem::path(name)) {
            std::filesystem::path found;
            // With an error code, a folder that is missing or cannot be read gives an empty loop
            // instead of an exception, and the search ends with an empty path.
            std::error_code error;
            for (const auto& item : std::filesystem::directory_iterator(path, error)) {
                if (EqualNoCase(item.path().filename().string(), part.string())) {
                    found = item.path();
                }
            }
            if (found.empty()) {
                return {};
            }
            path = found;
        }
        return path;
    }
    static std::string Bytes(const std::filesystem::path& path)
    {
        // A file that cannot be opened gives an empty text, so callers have to rule out empty
        // content before they take two equal texts as proof.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A stored inspection as the sensor keeps it.
    static void WriteInspection(const std::filesystem::path& path, const std::string& name, const std::string& script)
    {
        // Any earlier file is removed first, so the new inspection does not build on the old
        // content.
        std::filesystem::remove(path);
        lmsx::InspectionContainer container(path.c_str(), lmsx::InspectionContainer::Replace);
        // The filler byte is the length of the name, 11 for Bottle caps and 6 for Labels, so the
        // two inspections also differ in their images.
        const std::string image = "BM" + std::string(2000, static_cast<char>(name.size()));
        ASSERT_TRUE(container.WriteDataBlock("RefImage1.bmp", image.data(), static_cast<int32_t>(image.size()), false));
        ASSERT_TRUE(container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false));
        ASSERT_TRUE(container.SetInspectionName(name.c_str()));
        // Closed explicitly, so that a failure to finish the file is noticed here. A failed ASSERT
        // leaves only this helper and not the test that called it.
        ASSERT_TRUE(container.closeContainer());
    }

    flashlane_test::BootedSensor sensor;
    // Both folders come from the environment; the test skips itself when either is empty.
    std::string media = flashlane_test::FromEnvironment("LMSX_MEDIA");
    std::string work = flashlane_test::FromEnvironment("LMSX_WORK");
};

// Backs up a prepared sensor with the engine, notes the bytes of chosen files, and then twice
// changes the sensor and restores it through the page. Success means that those files have their
// old bytes again.
TEST_F(RestoreAgainstSimulatedSensorTest, ThePageBringsBackWhatTheEngineBackedUp)
{
    if (!sensor.Named() || media.empty() || work.empty()) {
        GTEST_SKIP() << "needs a booted simulated sensor";
    }
    // The PC's drive "C:", where the engine keeps its work files.
    std::filesystem::create_directories(work + "/pc");
    SetLocalDriveRoot(work + "/pc");
    std::filesystem::create_directories(Flash("InspRoot"));
    // These three files form the state that is backed up, with limits 17, 4 and 12. The test later
    // writes other values or deletes files, so a restore that did nothing would be noticed.
    WriteInspection(Flash("InspRoot/Insp0001.ins"), "Bottle caps", "set limit 17\n");
    WriteInspection(Flash("InspRoot/Insp0002.ins"), "Labels", "set limit 4\n");
    std::ofstream(Flash("Config/ToolsConfig.ini"), std::ios::binary) << "[Tools]\r\nBlobLimit=12\r\n";

    const std::string archive = work + "/sensor.bk";
    {
        // This engine lives only in this block, so its connection is gone before the page's engine
        // makes its own.
        flashlane_test::CallbackLogEngine engine;
        ASSERT_TRUE(sensor.Connect(engine)) << engine.GetErrorCode();
        // The update service that copies the boot ROM comes from the media.
        engine.SetMediaRoot(media);
        FWProgrammer::BackupFailures failures;
        ASSERT_EQ(
            engine.CreateBackup(sensor.address, archive, SensorIdentity(), true, u"before the change", failures), 1)
            << engine.GetErrorCode() << " " << engine.ErrorDetail();
        // The parts are checked one by one, since the backup reports trouble with the
        // configuration, the inspections and the firmware separately from its result.
        ASSERT_FALSE(failures.configuration);
        ASSERT_EQ(failures.inspections, 0);
        ASSERT_FALSE(failures.firmware);
    }
    // Covers what each round changes, and also Config/Config.ini, which the test never writes
    // itself.
    const std::vector<std::string> backedUp{"InspRoot/Insp0001.ins", "InspRoot/Insp0002.ins",
                                            "Config/ToolsConfig.ini", "Config/Config.ini", "VXWORKS.SYM"};
    std::vector<std::string> before;
    for (const std::string& file : backedUp) {
        before.push_back(Bytes(OnFlash(file)));
        // An empty text would mean that the file was not found, and comparing two missing files
        // later would prove nothing.
        ASSERT_FALSE(before.back().empty()) << file;
    }

    // A local object here, since this test's own fixture derives from a different base.
    flashlane_ui_test::PageFixture<CRestorePg> fixture;
    CRestorePg& page = fixture.page;
    // The page runs the engine's own operations, as in the program.
    ASSERT_TRUE(sensor.Connect(page.Engine())) << page.Engine().GetErrorCode();
    page.Engine().SetWaits(flashlane_test::UnpacedSensorWaits());
    page.SetMediaRoot(media);
    fixture.settings.WriteSavePath(work + "/");
    page.resize(640, 600);
    page.show();
    // One full pass as an operator would do it: connect, browse, read the note, set the option,
    // restore. It then compares the files on the flash. A failed ASSERT returns only from the
    // lambda, so the calls are wrapped to stop the test.
    const auto restore = [&](bool firmware) {
        fixture.services.notices.clear();
        page.SetIPAddressText(QString::fromStdString(sensor.address));
        // The sensor may still be starting after the last restore's reboot.
        ASSERT_TRUE(flashlane_test::RetriedWhileStarting([&] {
            // Emptied on each attempt, so that a refusal from an earlier try, while the sensor was
            // starting, does not count against the one that worked.
            fixture.services.notices.clear();
            page.ConnectButton()->click();
            return page.m_bConnected != 0;
        })) << (fixture.services.notices.empty()
                                               ? std::string()
                                               : fixture.services.notices[0].toStdString());
        fixture.services.openAnswer = QString::fromStdString(archive);
        page.BrowseButton()->click();
        ASSERT_TRUE(fixture.services.notices.empty()) << fixture.services.notices[0].toStdString();
        EXPECT_TRUE(page.FirmwareCheck()->isEnabled());
        fixture.services.noteRequests.clear();
        page.NoteButton()->click();
        ASSERT_EQ(fixture.services.noteRequests.size(), 1u);
        EXPECT_EQ(fixture.services.noteRequests[0].first, "before the change");
        // Set after browsing, because reading the archive decides whether the box can be used.
        page.FirmwareCheck()->setChecked(firmware);
        page.RestoreButton()->click();
        EXPECT_TRUE(fixture.services.notices.empty()) << fixture.services.notices[0].toStdString();
        EXPECT_EQ(page.MessageLabel()->text().toStdString(),
                  "\n\n\n\nIP [" + sensor.address + "]\nSensor Restore Operation Completed");
        EXPECT_FALSE(page.m_bConnected);
        for (size_t i = 0; i < backedUp.size(); ++i) {
            // The file is searched again after the restore, which may have written it with other
            // letter case than before.
            EXPECT_EQ(Bytes(OnFlash(backedUp[i])), before[i]) << backedUp[i] << (firmware ? " (with firmware)" : "");
        }
    };

    // The first round changes one inspection, deletes the other and alters the configuration, so
    // overwriting and creating are both put to the test.
    WriteInspection(Flash("InspRoot/Insp0001.ins"), "Bottle caps", "set limit 99\n");
    std::filesystem::remove(OnFlash("InspRoot/Insp0002.ins"));
    std::ofstream(OnFlash("Config/ToolsConfig.ini"), std::ios::binary) << "[Tools]\r\nBlobLimit=3\r\n";
    // Without the firmware. VXWORKS.SYM has not been touched yet, so it has to be the same as
    // before here too.
    ASSERT_NO_FATAL_FAILURE(restore(false));
    EXPECT_TRUE(SaveScreenshot(page, "restore-page-sensor-restored"));

    // The second round starts from the restored sensor, so it also shows that the same archive can
    // be used again after the first restore and its reboot.
    std::filesystem::remove(OnFlash("InspRoot/Insp0001.ins"));
    // Damages a file that belongs to the firmware, so this round passes only if restoring with the
    // firmware puts its old bytes back.
    std::ofstream(OnFlash("VXWORKS.SYM"), std::ios::binary) << "damaged";
    ASSERT_NO_FATAL_FAILURE(restore(true));
}

}  // namespace
}  // namespace flashlane
