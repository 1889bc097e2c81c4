/*
 * Drives the update page as a user would, by clicks and keys, and checks what it shows, stores and
 * asks of the engine. In most tests the page runs over scripted operations that take their answers
 * from one script object and record each request in it: a test sets the answers, clicks, then
 * reads the record. Questions, file dialogs and notices go through a services object that is used
 * the same way. One test runs the engine's own query and update against a scripted sensor, and the
 * last tests run update cycles started by keys and a file.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PageStateRecorder.h"
#include "UiTestSupport.h"
#include "engine/tests/FlashlaneTestSupport.h"
#include "engine/tests/ScriptedFtpConnection.h"
#include "engine/tests/UpdateTestSupport.h"
#include "ui/CBackupPg.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CRestorePg.h"
#include "ui/CUpdatePg.h"
#include "ui/EnginePageOperations.h"
#include "ui/ErrorText.h"
#include "ui/StatusPictures.h"

namespace flashlane {
namespace {

// Queued in services.answers to refuse one question. Once the queue is used up questions are
// accepted, so a test can refuse first and then repeat the same click to see it go through.
constexpr int kNo = 2;

// Answers the page's engine operations and records what it was asked.
struct UpdateOperationsScript {
    // The defaults describe a sensor that connects, backs up and updates without trouble, so a
    // test sets just the answer it wants to go wrong.
    bool queryAnswer = true;
    SensorIdentity identity;
    std::vector<MediaEntry> media;
    int backupAnswer = PageOperations::kBackupComplete;
    BackupShortfall backupShortfall;
    int updateAnswer = PageOperations::kUpdateCompleted;
    // Holds a code even while the answers are successes. A page that showed it without a failure
    // would raise a notice that the tests of successful connects do not expect.
    int32_t error = 107;

    int queries = 0;
    std::vector<std::string> queriedAddresses;
    std::vector<std::string> queriedRoots;
    std::vector<bool> readMedia;
    int failQueryNumber = 0;  // the query that fails (counting from 1), 0 for none
    std::vector<std::string> backupPaths;
    std::vector<std::string> backupAddresses;
    std::string backupNote;
    std::function<void()> during;  // runs inside every operation, as pumped events do
    std::vector<FirmwareUpdateRequest> updates;
    // The backup and the update, in the order asked.
    std::vector<std::string> order;
    // What the query found missing of the sensor's firmware, and its text.
    FileEntryList missingFirmware;
    std::string errorDetail;
};

class ScriptedPageOperations : public PageOperations {
public:
    // The page owns this object, but the script stays with the test, which can change answers and
    // read the record between clicks without touching the page's operations again.
    explicit ScriptedPageOperations(UpdateOperationsScript& script) : m_script(script) {}
    bool QuerySensor(FWProgrammer&, const std::string&, const std::string& mediaRoot, const std::string& address,
                     SensorIdentity& identity, std::vector<MediaEntry>& media, bool readMedia) override
    {
        m_script.readMedia.push_back(readMedia);
        ++m_script.queries;
        m_script.queriedAddresses.push_back(address);
        m_script.queriedRoots.push_back(mediaRoot);
        // The callback runs after the request is recorded and before the answers are copied out,
        // so a change it makes to the script still counts for this query.
        During();
        identity = m_script.identity;
        media = m_script.media;
        // The count was raised above, so failQueryNumber 2 fails the second query and leaves the
        // others to queryAnswer. No query has the number 0. The identity and media are filled in
        // even when the query fails.
        return m_script.queryAnswer && m_script.queries != m_script.failQueryNumber;
    }
    int CreateBackup(FWProgrammer&, const std::string& address, const std::string& path, const SensorIdentity&,
                     bool, const std::string& note, FWProgrammer::IncompleteBackup incomplete,
                     BackupShortfall& shortfall) override
    {
        m_script.backupAddresses.push_back(address);
        m_script.order.push_back("backup");
        During();
        shortfall = m_script.backupShortfall;
        m_script.backupPaths.push_back(path);
        m_script.backupNote = note;
        // As the engine: the archive takes the path only when written, and
        // an incomplete one only when kept (here, unlike the engine, over
        // anything: a page that keeps one shows).
        if (m_script.backupAnswer == kBackupComplete &&
            (!shortfall.Any() || incomplete == FWProgrammer::IncompleteBackup::kKeptBeside)) {
            std::ofstream(path) << "archive";
        }
        // The answer can be kBackupComplete although the shortfall is set and no file was written,
        // so the page has to look at the shortfall as well as at this value before it goes on to
        // the update.
        return m_script.backupAnswer;
    }
    int UpdateFirmware(FWProgrammer&, const FirmwareUpdateRequest& request) override
    {
        m_script.order.push_back("update");
        m_script.updates.push_back(request);
        During();
        return m_script.updateAnswer;
    }
    bool RestoreBackup(FWProgrammer&, const RestoreRequest&) override { return false; }
    int32_t ErrorCode(const FWProgrammer&) const override { return m_script.error; }
    FileEntryList MissingFirmwareFiles(const FWProgrammer&) const override { return m_script.missingFirmware; }
    std::string ErrorDetail(const FWProgrammer&) const override { return m_script.errorDetail; }

private:
    void During()
    {
        if (m_script.during) {
            m_script.during();
        }
    }
    UpdateOperationsScript& m_script;
};

// Builds an entry for the same platform as UpdatedSensor(). The default store of 12 also equals
// the sensor's, so a test that leaves both alone gets no conversion notice.
MediaEntry UpdateMedia(const char* product, const char* version, bool usable = true, bool allowed = true,
                       int32_t store = 12)
{
    MediaEntry entry;
    entry.platformPath = "R8Platform";
    entry.productId = product;
    entry.firmwareVersion.SetVersion(version);
    entry.usable = usable ? 1 : 0;
    entry.allowed = allowed ? 1 : 0;
    entry.maxInspectionStore = store;
    return entry;
}

// The default 5.2.0 is older than the 5.3.0 of the fixture's media, so the plain case is an
// upgrade that raises no version question. An empty version skips SetVersion and leaves the
// version as constructed, which the page treats as unknown.
SensorIdentity UpdatedSensor(const char* version = "5.2.0", const char* mac = "02:4C:4D:53:58:05",
                             int32_t store = 12)
{
    SensorIdentity identity;
    identity.platformPath = "R8Platform";
    identity.productId = "R8Quay";
    identity.macAddress = mac;
    identity.maxInspectionStore = store;
    if (version[0] != '\0') {
        identity.firmwareVersion.SetVersion(version);
    }
    return identity;
}

// A sensor's files over FTP that records each put and delete asked of it.
class ChangeRecordingFtp : public flashlane_test::ScriptedFtpConnection {
public:
    explicit ChangeRecordingFtp(std::vector<std::string>& changes) : m_changes(changes) {}
    Outcome Put(const std::string& localPath, const std::string& remotePath) override
    {
        // Noted before the base class handles it, so an attempt shows up even if the transfer then
        // fails.
        m_changes.push_back("PUT " + remotePath);
        return ScriptedFtpConnection::Put(localPath, remotePath);
    }
    Outcome Delete(const std::string& remotePath) override
    {
        m_changes.push_back("DELE " + remotePath);
        return ScriptedFtpConnection::Delete(remotePath);
    }

private:
    // A reference, because each connection gets a new object of this class and all of them must
    // write into the one list the test reads.
    std::vector<std::string>& m_changes;
};

// Holds the page under test together with real backup and restore pages linked to it, so a connect
// can be seen to reach them. A test starts with the page shown, not connected, with an address in
// its field and one usable media entry.
class UpdatePageTest : public ::testing::Test, protected flashlane_ui_test::PageFixture<CUpdatePg> {
protected:
    UpdatePageTest() : backupPage(Context()), restorePage(Context())
    {
        page.SetOperations(std::make_unique<ScriptedPageOperations>(script));
        page.SetBackupPage(&backupPage);
        page.SetRestorePage(&restorePage);
        script.identity = UpdatedSensor();
        script.media = {UpdateMedia("R8Quay", "5.3.0")};
        page.show();
        page.SetIPAddressText("127.62.1.5");
    }
    // Connects and answers the running-inspection warning with yes.
    void Connect()
    {
        page.ConnectButton()->click();
        // Drops the connect's own question, so Headings() later lists just what the test provokes.
        // Notices are kept, and tests that count them over several rounds clear them themselves.
        // The button toggles, so calling Connect() on a connected page would disconnect it.
        services.questions.clear();
    }
    std::vector<QString> Headings() const
    {
        std::vector<QString> headings;
        for (const auto& question : services.questions) {
            headings.push_back(question.first);
        }
        return headings;
    }
    std::string BackupChoice() const { return folder.path() + "/before-update.bk"; }
    // Compares the whole list, so it also fails when the backup was asked for twice.
    bool BackedUpToTheChoice() const { return script.backupPaths == std::vector<std::string>{BackupChoice()}; }
    std::vector<std::string> FolderNames() const
    {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(item.path().filename().string());
        }
        // A directory iterator gives names in no fixed order; sorting lets two listings be
        // compared directly.
        std::sort(names.begin(), names.end());
        return names;
    }

    UpdateOperationsScript script;
    CBackupPg backupPage;
    CRestorePg restorePage;
    // As the last member it is destroyed first, while the sibling pages and the script still
    // exist.
    flashlane_ui_test::StopDiscoveryFirst stopFirst{*discovery.client};
};

TEST(UpdateTargetTextTest, EntryTextNamesWhyItCannotBeUsedOrItsVersion)
{
    // The first case has both flags off and reads "Not Available": an entry that cannot be used is
    // named so before its compatibility is considered. An entry without a version shows the
    // product alone, with no empty brackets.
    const struct {
        MediaEntry entry;
        const char* text;
    } cases[] = {
        {UpdateMedia("R8Quay", "5.3.0", false, false), "R8Quay (Not Available)"},
        {UpdateMedia("R8Quay", "5.3.0", true, false), "R8Quay (Not Compatible)"},
        {UpdateMedia("R8Quay", "5.3.0"), "R8Quay (v5.3.0)"},
        {UpdateMedia("R8Quay", ""), "R8Quay"},
    };
    for (const auto& [entry, text] : cases) {
        EXPECT_EQ(CUpdatePg::FormatTargetEntry(entry).toStdString(), text);
    }
}

TEST(UpdatePhysicalAddressTest, OnlyTheMakersRealAddressesAreValid)
{
    // Letter case does not matter. "11:02:4C:4D:53:58" holds the accepted three bytes one place
    // too late and is refused, so they count only at the start.
    const struct {
        const char* mac;
        bool valid;
    } cases[] = {
        {"02:4C:4D:53:58:05", true},  {"02:4c:4d:00:00:01", true},  {"00:00:00:00:00:00", false},
        {"00:ff:ff:ff:ff:ff", false}, {"00:FF:FF:FF:FF:FF", false}, {"11:02:4C:4D:53:58", false},
        {"", false},
    };
    for (const auto& [mac, valid] : cases) {
        EXPECT_EQ(CUpdatePg::IsPhysicalAddressValid(mac), valid) << mac;
    }
}

TEST_F(UpdatePageTest, ConnectWithOneEntryShowsItInTheFieldAndHandsTheSensorToTheSiblings)
{
    script.media = {UpdateMedia("R8Quay", "5.3.0", false)};
    // Clicks the button itself instead of calling Connect(), which would clear the question
    // checked next.
    page.ConnectButton()->click();
    ASSERT_EQ(Headings(), std::vector<QString>{"Confirm Stop Running Inspection"});
    EXPECT_EQ(script.queries, 1);
    EXPECT_EQ(script.readMedia, std::vector<bool>{true});
    EXPECT_TRUE(page.m_bConnected);
    EXPECT_EQ(page.ConnectButton()->text(), "&Disconnect");
    EXPECT_EQ(page.TargetField()->text(), "R8Quay (Not Available)");
    EXPECT_FALSE(page.TargetList()->isVisible());
    EXPECT_TRUE(page.UpdateButton()->isEnabled()) << "the engine, not the page, refuses media it cannot use";
    EXPECT_FALSE(page.SensorList()->isEnabled());
    EXPECT_EQ(backupPage.m_SensorIdentity.macAddress, script.identity.macAddress);
    EXPECT_TRUE(backupPage.m_bConnected);
    EXPECT_TRUE(restorePage.m_bConnected);
    EXPECT_EQ(settings.ReadLastIPAddress(), "127.62.1.5");
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-connected-one-target"));

    // The same button now disconnects. The query count stays at 1, so this click asks nothing of
    // the sensor.
    page.ConnectButton()->click();
    EXPECT_FALSE(page.m_bConnected);
    EXPECT_EQ(page.ConnectButton()->text(), "&Connect");
    EXPECT_EQ(script.queries, 1);
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-disconnected"));
}

TEST_F(UpdatePageTest, SeveralEntriesPreselectTheSensorsProductAndOnlyUsableEntriesAllowUpdate)
{
    // The sensor reports "R8Quay", and the entry at index 1 is "r8quay": the match ignores case.
    // "R8Quay-X" merely begins alike and must not be taken for it.
    script.media = {UpdateMedia("R7Dock", "5.3.0"), UpdateMedia("r8quay", "5.3.0"),
                    UpdateMedia("R8Quay-X", "5.3.0", true, false)};
    Connect();
    ASSERT_TRUE(page.TargetList()->isVisible());
    EXPECT_FALSE(page.TargetField()->isVisible());
    EXPECT_EQ(page.TargetList()->currentIndex(), 1);
    EXPECT_TRUE(page.UpdateButton()->isEnabled());
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-connected-target-list"));
    page.TargetList()->setCurrentIndex(2);
    // The choice is made in code and not by a user, so the handler is called directly. Here, with
    // several entries to choose from, an incompatible one disables the update button, unlike the
    // single entry of the test above.
    page.OnTargetSelChange();
    EXPECT_FALSE(page.UpdateButton()->isEnabled());
}

// The engine's own query and update, with a backup that only writes its
// archive (what a backup reads of a sensor is the backup's own tests'), and
// the backup and the update in the order asked.
class EngineUpdateAfterWrittenBackup : public EnginePageOperations {
public:
    explicit EngineUpdateAfterWrittenBackup(std::vector<std::string>& order) : m_order(order) {}
    int CreateBackup(FWProgrammer&, const std::string&, const std::string& path, const SensorIdentity&, bool,
                     const std::string&, FWProgrammer::IncompleteBackup, BackupShortfall&) override
    {
        m_order.push_back("backup");
        std::ofstream(path) << "archive";
        return kBackupComplete;
    }
    int UpdateFirmware(FWProgrammer& engine, const FirmwareUpdateRequest& request) override
    {
        // Noted before the engine runs, so the order list shows that the update was reached even
        // when the engine then refuses it.
        m_order.push_back("update");
        return EnginePageOperations::UpdateFirmware(engine, request);
    }

private:
    std::vector<std::string>& m_order;
};

// The page over the engine's own query and update, against a scripted
// sensor whose only media entry is not available: the page offers the
// update after the connect, and the click ends in the engine's refusal
// (after the backup, when one is asked for), before anything reaches the
// sensor.
TEST_F(UpdatePageTest, AnEntryNotAvailableIsOfferedAndTheEngineRefusesItUntouched)
{
    // Media whose control file names no boot ROM are not available.
    const std::string control = "[MediaVersion]\nVersion=3\n[MediaContents]\nResource.ProductID=R8 QUAY\n"
                                "Resource.FirmwareVersion=1.3.0\nVerifyBOOTROMVersion=NO\n"
                                "[AllowedPlatforms]\nEntry1=R8Type2\n";
    // Product and hardware agree with the control file: Bootup.txt names R8 QUAY, and the key
    // file's R8Type2 is listed there as Entry1. That leaves the boot ROM as the reason the entry
    // is not available.
    const std::map<std::string, std::string> sensorFiles = {
        {"/Tffs0/R8Quay.gz", std::string(3000, 'o')},
        {"/Tffs0/VXWORKS", std::string(3000, 'o')},
        {"/RamDisk0/Bootup.txt", flashlane_test::BootInfo("R8 QUAY", "1.2.3", "00:1A:2B:3C:4D:5E")},
        {"/Tffs0/HWCONFIG.KEY", "[SensorDescription]\nResource.HardwareID=R8Type2\n"}};
    for (const bool backup : {true, false}) {
        SCOPED_TRACE(backup ? "backup first" : "no backup");
        const flashlane_test::TempLocalDrive pc;
        flashlane_test::WriteQuayMedia(pc, control);
        const flashlane_test::ScriptedShell shell(
            pc, flashlane_test::ShellScript(flashlane_test::QuerySensorShell("1.2.3")));
        std::vector<std::string> changes;
        std::vector<std::string> order;
        // Each pass needs operations of its own, because they write into the order list of that
        // pass.
        page.SetOperations(std::make_unique<EngineUpdateAfterWrittenBackup>(order));
        // The first pass leaves its archive behind. Without this removal the pass without a backup
        // would find that file and fail the existence check below.
        std::filesystem::remove(BackupChoice());
        services.saveAnswer = QString::fromStdString(BackupChoice());
        page.SetMediaRoot("C:\\Media");
        page.Engine().SetShellPort(shell.port());
        page.Engine().SetWaits(flashlane_test::ShortWaits());
        // Called for each connection the engine opens. Each gets the same sensor files afresh,
        // while puts and deletes from all of them are gathered in changes.
        page.Engine().SetFtpConnector([&](const std::string&, const LoginTexts&, std::string&) {
            auto sensor = std::make_unique<ChangeRecordingFtp>(changes);
            flashlane_test::AddSensorFiles(*sensor, sensorFiles);
            return std::unique_ptr<FtpConnection>(std::move(sensor));
        });
        page.SetIPAddressText("127.0.0.1");
        page.BackupCheck()->setChecked(backup);
        Connect();
        ASSERT_TRUE(page.m_bConnected) << (services.notices.empty() ? "" : services.notices[0].toStdString());
        EXPECT_EQ(page.TargetField()->text().toStdString(), "R8 QUAY (Not Available)");
        ASSERT_TRUE(page.UpdateButton()->isEnabled());

        // What the shell received up to here belongs to the connect's query. The check after the
        // click starts at this index, so the query's own lines cannot upset it.
        const size_t queried = shell.Received().size();
        page.UpdateButton()->click();
        ASSERT_EQ(services.notices.size(), 1u);
        EXPECT_TRUE(services.notices[0].startsWith("(ErrorCode=100)")) << services.notices[0].toStdString();
        EXPECT_EQ(page.ShownStatusPicture(), 143);
        EXPECT_EQ(page.MessageLabel()->text().toStdString(), "\n\n\n\nIP [127.0.0.1]\nThe Firmware Update Failed");
        EXPECT_FALSE(page.m_bConnected);
        EXPECT_EQ(order, (backup ? std::vector<std::string>{"backup", "update"} : std::vector<std::string>{"update"}));
        EXPECT_EQ(services.saveRequests.size(), backup ? 1u : 0u);
        EXPECT_EQ(std::filesystem::exists(BackupChoice()), backup);
        EXPECT_EQ(changes, std::vector<std::string>{});
        const std::vector<std::string> received = shell.Received();
        for (size_t line = queried; line < received.size(); ++line) {
            for (const char* sent : {"ld", "stop_inspection", "UI", "mkdir", "idle"}) {
                // rfind with position 0 returns 0 exactly when the line begins with the given
                // text, so a command word further along in a line does not count.
                EXPECT_NE(received[line].rfind(sent, 0), 0u) << received[line];
            }
        }
        // The page and its services live through both passes, so the records must be emptied for
        // the counts of the second pass to hold.
        services.notices.clear();
        services.saveRequests.clear();
    }
}

TEST_F(UpdatePageTest, ConnectRefusalsResetThePageBeforeAnyQuery)
{
    // The "No" in the first column marks the sensor at the field's address as taken. The page
    // refuses from this row alone, without asking the sensor.
    page.AddSensorRow("No", "Busy", "127.62.1.5", "R8Quay", "5.2.0", "02:4C:4D:53:58:05", 0);
    page.ConnectButton()->click();
    EXPECT_EQ(script.queries, 0);
    ASSERT_EQ(services.notices.size(), 1u);
    EXPECT_EQ(services.notices[0].toStdString(),
              "Sensor Connect Aborted.\n\nSelected Sensor is currently in use with other program.");
    EXPECT_FALSE(page.m_bConnected);

    // Both the shown list and the page's own rows are emptied, so that the address no longer
    // belongs to a sensor in use and the connect gets as far as the warning.
    page.SensorList()->clear();
    page.m_SensorRows.clear();
    services.answers = {kNo};
    page.ConnectButton()->click();
    EXPECT_EQ(script.queries, 0);
    EXPECT_FALSE(page.m_bInspectionWarningShown);
    // The warning comes again after a refusal, and only until it is accepted.
    page.ConnectButton()->click();
    page.ConnectButton()->click();
    page.ConnectButton()->click();
    // Of the four clicks since the rows were cleared, the first is refused, the second accepts the
    // warning and queries, the third disconnects and the fourth queries again without a warning.
    // That makes two questions and two queries.
    EXPECT_EQ(Headings(), std::vector<QString>(2, "Confirm Stop Running Inspection"));
    EXPECT_EQ(script.queries, 2);
}

TEST_F(UpdatePageTest, AFailedQueryShowsTheEnginesErrorAndTheProhibitionSign)
{
    script.queryAnswer = false;
    page.ConnectButton()->click();
    EXPECT_FALSE(page.m_bConnected);
    EXPECT_FALSE(page.m_bBusy);
    // The tests expect picture 143 after a failure and 144 after a completed update.
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    ASSERT_EQ(services.notices.size(), 1u);
    EXPECT_TRUE(services.notices[0].startsWith("(ErrorCode=107)"));
    EXPECT_TRUE(page.ConnectButton()->isEnabled());
}

// An interrupted update can leave a sensor without some files of its
// firmware: the connect says so, naming them, and offers the update that
// completes it. The sensor may have restarted since: the notice does not
// say it has kept running.
TEST_F(UpdatePageTest, ASensorLackingFirmwareFilesIsReportedIncompleteAndOfferedTheUpdate)
{
    const std::string incomplete = IncompleteFirmwareNotice();
    EXPECT_EQ(incomplete.rfind("(ErrorCode=105)", 0), 0u);
    EXPECT_EQ(incomplete.find("keeps running"), std::string::npos) << incomplete;
    const struct {
        std::vector<std::string> missing;
        std::vector<std::string> notices;
    } cases[] = {
        {{}, {}},
        {{"Modloader.gz", "Ironlayer.gz"},
         {incomplete + "\n\nMissing on the sensor's flash: Modloader.gz, Ironlayer.gz."}},
    };
    for (const auto& [missing, notices] : cases) {
        SCOPED_TRACE(missing.size());
        script.missingFirmware = FileEntryList();
        for (const std::string& name : missing) {
            script.missingFirmware.push_back(FileEntry("/Tffs0/", name, 0, ""));
        }
        // The page puts this detail after the general text, separated by a blank line. In the case
        // without missing files script.error still holds 107, yet no notice may appear, so the
        // list of files and not the code decides.
        script.errorDetail = missing.empty() ? "" : "Missing on the sensor's flash: Modloader.gz, Ironlayer.gz.";
        services.notices.clear();
        Connect();
        std::vector<std::string> shown;
        for (const QString& notice : services.notices) {
            shown.push_back(notice.toStdString());
        }
        EXPECT_EQ(shown, notices);
        EXPECT_TRUE(page.m_bConnected);
        EXPECT_TRUE(page.UpdateButton()->isEnabled());
        if (!missing.empty()) {
            EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-connected-incomplete-firmware"));
        }
        // Disconnects, so that Connect() in the next pass connects again instead of ending the
        // connection.
        page.ConnectButton()->click();
    }
}

TEST_F(UpdatePageTest, RefusedOptionConfirmationsKeepTheSaferChoice)
{
    Connect();
    // One refusal for each of the two clicks. Turning factory defaults on and turning the backup
    // off are the directions that ask, so after a refusal the first box stays clear and the second
    // stays checked.
    services.answers = {kNo, kNo};
    page.FactoryDefaultsCheck()->click();
    EXPECT_FALSE(page.FactoryDefaultsCheck()->isChecked());
    page.BackupCheck()->click();
    EXPECT_TRUE(page.BackupCheck()->isChecked());
    EXPECT_EQ(Headings(), (std::vector<QString>{"Update Sensor (Factory Defaults)?", "[Important Note]"}));

    page.FactoryDefaultsCheck()->click();
    page.BackupCheck()->click();
    EXPECT_TRUE(page.FactoryDefaultsCheck()->isChecked());
    EXPECT_FALSE(page.BackupCheck()->isChecked());
}

TEST_F(UpdatePageTest, OperatorChecksAskOnlyWhatTheSensorAndTargetCallFor)
{
    // A letter after the number takes part in the comparison: from 5.2.0a to 5.2.0b is an upgrade
    // and asks nothing, while 5.3.0 to 5.2.9 is a downgrade. When both the physical address and
    // the version are in doubt, the address is asked about first.
    const struct {
        const char* sensorVersion;
        const char* mac;
        const char* targetVersion;
        std::vector<QString> headings;
    } cases[] = {
        {"5.2.0", "02:4C:4D:53:58:05", "5.3.0", {}},
        {"5.2.0a", "02:4C:4D:53:58:05", "5.2.0b", {}},
        {"5.3.0", "02:4C:4D:53:58:05", "5.2.9", {"Confirm Version Downgrade?"}},
        {"", "02:4C:4D:53:58:05", "5.2.0", {"Confirm Unknown Version Replacement?"}},
        {"", "00:ff:ff:ff:ff:ff", "5.2.0",
         {"Continue Update With Known Invalid Physical Address?", "Confirm Unknown Version Replacement?"}},
    };
    // setChecked does not emit clicked, so the backup is switched off without the question a
    // user's click would raise, and no save dialog interrupts the cases below.
    page.BackupCheck()->setChecked(false);
    for (const auto& [sensorVersion, mac, targetVersion, headings] : cases) {
        script.identity = UpdatedSensor(sensorVersion, mac);
        script.media = {UpdateMedia("R8Quay", targetVersion)};
        script.updates.clear();
        Connect();
        page.UpdateButton()->click();
        EXPECT_EQ(Headings(), headings) << sensorVersion << " " << mac << " " << targetVersion;
        // The questions are accepted, so each case must still end in exactly one update. A
        // finished update also disconnects the page, which lets the next pass connect anew.
        EXPECT_EQ(script.updates.size(), 1u) << sensorVersion;
        services.questions.clear();
    }
}

TEST_F(UpdatePageTest, ARefusedCheckLeavesThePageConnectedWithoutUpdating)
{
    script.identity = UpdatedSensor("5.3.0");
    script.media = {UpdateMedia("R8Quay", "5.2.9")};
    Connect();
    services.answers = {kNo};
    page.UpdateButton()->click();
    EXPECT_TRUE(script.updates.empty());
    EXPECT_TRUE(script.backupPaths.empty());
    // A refused question is not a failure: the connection stays and the busy state is lifted, so
    // the user can change the target or the options and click again without a new query.
    EXPECT_TRUE(page.m_bConnected);
    EXPECT_FALSE(page.m_bBusy);
    EXPECT_TRUE(page.UpdateButton()->isEnabled());
}

TEST_F(UpdatePageTest, ConversionNoticesFollowTheStoreSizesAroundTwelve)
{
    const struct {
        int32_t sensorStore;
        int32_t targetStore;
        size_t notices;
    } cases[] = {{12, 12, 0}, {12, 13, 1}, {13, 12, 1}, {1000, 1000, 0}};
    page.BackupCheck()->setChecked(false);
    for (const auto& [sensorStore, targetStore, notices] : cases) {
        script.identity = UpdatedSensor("5.2.0", "02:4C:4D:53:58:05", sensorStore);
        script.media = {UpdateMedia("R8Quay", "5.3.0", true, true, targetStore)};
        Connect();
        page.UpdateButton()->click();
        // The conversion notice is recorded among the questions. Going from 12 to 13 or from 13 to
        // 12 raises one, while equal sizes raise none, even at 1000.
        EXPECT_EQ(services.questions.size(), notices) << sensorStore << " " << targetStore;
        services.questions.clear();
    }
}

// A backup that failed, was cancelled or lacks part of the sensor never
// passes for the backup before the update, and never takes the place of an
// older backup the user chose to replace: the path holds what it held. The
// notice says why: the failure's code and what it names, or what the backup
// could not save.
TEST_F(UpdatePageTest, AFailedOrIncompleteBackupLeavesWhatThePathHeldAndTheUpdateNeverStarts)
{
    auto shortOf = [](bool configuration, int32_t inspections, bool firmware) {
        BackupShortfall shortfall;
        shortfall.configurationMissing = configuration;
        shortfall.inspectionsMissing = inspections;
        shortfall.firmwareMissing = firmware;
        return shortfall;
    };
    const std::string full = "The PC's disk is full: " + BackupChoice() + " could not be written.";
    std::string diskText;
    GetErrorText(EngineError::kLocalWrite, diskText);
    // The cause is the text of the engine's code followed by its detail when the backup failed
    // with one, or else the line for the part that could not be saved. With neither, as in the
    // third case, the notice ends after its fixed text.
    const struct {
        int answer;
        BackupShortfall shortfall;
        int32_t error;
        std::string detail;
        std::string cause;
    } cases[] = {
        {-1, shortOf(false, 0, false), EngineError::kLocalWrite, full, "\n\n" + diskText + "\n\n" + full},
        {-1, shortOf(true, 0, false), EngineError::kNone, "", "\n\nERROR: Could Not Backup Sensor Configuration"},
        {0, shortOf(false, 0, false), EngineError::kNone, "", ""},
        // The code of an earlier step that did not stop the backup is no cause.
        {PageOperations::kBackupComplete, shortOf(true, 0, false), 107, "",
         "\n\nERROR: Could Not Backup Sensor Configuration"},
        {PageOperations::kBackupComplete, shortOf(false, 2, false), 107, "",
         "\n\nERROR: Could Not Backup one or more saved inspection files"},
        {PageOperations::kBackupComplete, shortOf(false, 0, true), 107, "", "\n\nERROR: Could Not Backup Firmware"},
    };
    services.saveAnswer = QString::fromStdString(BackupChoice());
    // The length is given because the text holds a null byte, at which a plain string constructor
    // would stop: 15 characters, the null and one byte above the ASCII range make 17. Together
    // with binary reading and writing, this shows that the file is kept byte for byte.
    const std::string older("an older backup\0\xff", 17);
    for (const auto& [answer, shortfall, error, detail, cause] : cases) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(testing::Message() << answer << " " << shortfall.Any() << (replacing ? ", replacing" : ""));
            if (replacing) {
                std::ofstream(BackupChoice(), std::ios::binary) << older;
            }
            script.backupAnswer = answer;
            script.backupShortfall = shortfall;
            script.error = error;
            script.errorDetail = detail;
            script.backupPaths.clear();
            services.notices.clear();
            Connect();
            page.BackupCheck()->setChecked(true);
            // Taken after the older file is in place, so when replacing it is part of the expected
            // listing. Comparing all names also catches a partial file left under another name.
            const std::vector<std::string> before = FolderNames();
            page.UpdateButton()->click();
            EXPECT_TRUE(BackedUpToTheChoice());
            EXPECT_EQ(FolderNames(), before) << "nothing of the backup is left";
            EXPECT_EQ(QFile::exists(QString::fromStdString(BackupChoice())), replacing);
            if (replacing) {
                std::ifstream in(BackupChoice(), std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), older);
                // Removed so that the next case starts with nothing at the path, as its existence
                // check expects.
                std::filesystem::remove(BackupChoice());
            }
            EXPECT_TRUE(script.updates.empty()) << answer;
            ASSERT_EQ(services.notices.size(), 1u) << answer;
            EXPECT_EQ(services.notices[0].toStdString(),
                      "Error: Unable to Create Sensor Backup, \nSensor Firmware Update Aborted\n\nPlease Try Again" +
                          cause);
            EXPECT_FALSE(page.m_bConnected);
            // The path is remembered for the next dialog after a good backup; a failed one must
            // not be stored.
            EXPECT_NE(settings.ReadBrowsePath(), BackupChoice());
        }
    }
}

// Another sensor at the address is refused as the update refuses it, also
// when the backup before the update meets it first.
TEST_F(UpdatePageTest, AnotherSensorAtTheAddressAnswers502WhateverTheOptions)
{
    script.error = EngineError::kOtherSensor;
    // Both steps are set to fail with the same code. With the backup on, the backup meets it first
    // and the update is not reached; with it off, the update meets it. The page must look the same
    // either way, so the backup's usual "Unable to Create Sensor Backup" notice may not appear
    // here.
    script.backupAnswer = PageOperations::kBackupFailed;
    script.updateAnswer = PageOperations::kUpdateFailed;
    services.saveAnswer = QString::fromStdString(BackupChoice());
    for (const bool backup : {false, true}) {
        for (const bool factoryDefaults : {false, true}) {
            for (const bool forceFull : {false, true}) {
                SCOPED_TRACE(testing::Message() << "backup " << backup << ", factory defaults " << factoryDefaults
                                                << ", force full " << forceFull);
                // Left over from the pass before, since Connect() clears just the questions.
                services.notices.clear();
                Connect();
                page.BackupCheck()->setChecked(backup);
                page.FactoryDefaultsCheck()->setChecked(factoryDefaults);
                page.ForceFullCheck()->setChecked(forceFull);
                page.UpdateButton()->click();
                ASSERT_EQ(services.notices.size(), 1u);
                EXPECT_TRUE(services.notices[0].startsWith("(ErrorCode=502)")) << services.notices[0].toStdString();
                EXPECT_EQ(page.ShownStatusPicture(), 143);
                EXPECT_EQ(page.MessageLabel()->text().toStdString(),
                          "\n\n\n\nIP [127.62.1.5]\nThe Firmware Update Failed");
                EXPECT_FALSE(QFile::exists(QString::fromStdString(BackupChoice())));
                EXPECT_FALSE(page.m_bBusy);
            }
        }
    }
}

TEST_F(UpdatePageTest, ACancelledBackupDialogKeepsThePageConnected)
{
    Connect();
    // No saveAnswer was set, which acts as a dialog closed without a path. The user has decided
    // nothing that needs undoing, so the connection is kept.
    page.UpdateButton()->click();
    EXPECT_EQ(services.saveRequests.size(), 1u);
    EXPECT_TRUE(script.backupPaths.empty());
    EXPECT_TRUE(script.updates.empty());
    EXPECT_TRUE(page.m_bConnected);
}

TEST_F(UpdatePageTest, ASuccessfulUpdateBacksUpFirstThenShowsTheTickAndKeepsTheBackupChoice)
{
    // Starts from 0 so that the 1 read at the end can only come from this update storing the
    // checked box.
    settings.WriteCreateBackup(0);
    Connect();
    page.BackupCheck()->setChecked(true);
    page.ForceFullCheck()->setChecked(true);
    services.saveAnswer = QString::fromStdString(BackupChoice());
    // Puts a file at the chosen path first, so that the content read below proves a replacement
    // and not just a new file.
    std::ofstream(BackupChoice()) << "an older backup";
    page.UpdateButton()->click();
    EXPECT_TRUE(BackedUpToTheChoice());
    std::ifstream written(BackupChoice());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "archive") << "the new backup replaced it";
    EXPECT_EQ(script.order, (std::vector<std::string>{"backup", "update"}));
    EXPECT_NE(script.backupNote.find("127.62.1.5"), std::string::npos);
    ASSERT_EQ(script.updates.size(), 1u);
    const FirmwareUpdateRequest& request = script.updates[0];
    EXPECT_EQ(request.address, "127.62.1.5");
    EXPECT_TRUE(request.forceFullUpdate);
    EXPECT_FALSE(request.resetFactoryDefaults);
    // The target joins two sources: the version comes from the chosen media entry, the physical
    // address from the sensor that was connected. The address lets the engine tell whether the
    // same sensor still answers.
    EXPECT_EQ(request.target.firmwareVersion.GetVersionText(), std::string("5.3.0"));
    EXPECT_EQ(request.target.macAddress, script.identity.macAddress);
    EXPECT_EQ(page.ShownStatusPicture(), 144);
    EXPECT_EQ(page.MessageLabel()->text().toStdString(),
              "\n\n\n\nIP [127.62.1.5]\nNew Firmware Successfully Installed");
    EXPECT_EQ(settings.ReadBrowsePath(), BackupChoice());
    EXPECT_EQ(settings.ReadCreateBackup(), 1);
    EXPECT_FALSE(page.m_bConnected);
    EXPECT_FALSE(page.m_bBusy);
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-update-done"));
}

// The backup comes before the update, whatever the update then finds: media
// it refuses (here damaged) fail the update after the backup, which stays.
TEST_F(UpdatePageTest, MediaTheUpdateRefusesAreRefusedAfterTheBackup)
{
    settings.WriteCreateBackup(1);
    Connect();
    page.BackupCheck()->setChecked(true);
    services.saveAnswer = QString::fromStdString(BackupChoice());
    script.updateAnswer = PageOperations::kUpdateFailed;
    script.error = 810;
    page.UpdateButton()->click();
    EXPECT_EQ(script.order, (std::vector<std::string>{"backup", "update"}));
    EXPECT_TRUE(std::filesystem::exists(BackupChoice()));
    // Stored once the backup succeeded, without waiting for the update: the archive exists and
    // remains useful although the update failed.
    EXPECT_EQ(settings.ReadBrowsePath(), BackupChoice());
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    ASSERT_EQ(services.notices.size(), 1u);
    EXPECT_TRUE(services.notices[0].startsWith("(ErrorCode=810)"));
    EXPECT_EQ(page.MessageLabel()->text().toStdString(), "\n\n\n\nIP [127.62.1.5]\nThe Firmware Update Failed");
    EXPECT_FALSE(page.m_bBusy);
}

TEST_F(UpdatePageTest, AnswersOfOtherSensorsNeverRedirectTheConnectOrTheUpdate)
{
    // Another updater's scan makes every sensor answer, at any moment: while
    // the warning waits, during the query, while connected, during the
    // backup and the update.
    flashlane_ui_test::OtherSensorsAnswering others(page);
    // The same callback is hooked into the questions and into each scripted operation, which
    // covers the moments when the page waits and events can arrive. The direct call further down
    // covers the time between connect and update.
    services.duringQuestion = others.Callback();
    script.during = others.Callback();
    Connect();
    ASSERT_TRUE(page.m_bConnected);
    EXPECT_EQ(script.queriedAddresses, std::vector<std::string>{"127.62.1.5"});
    EXPECT_EQ(settings.ReadLastIPAddress(), "127.62.1.5");
    others();
    page.BackupCheck()->setChecked(true);
    services.saveAnswer = QString::fromStdString(BackupChoice());
    page.UpdateButton()->click();
    EXPECT_EQ(script.backupAddresses, std::vector<std::string>{"127.62.1.5"});
    ASSERT_EQ(script.updates.size(), 1u);
    EXPECT_EQ(script.updates[0].address, "127.62.1.5");
    EXPECT_EQ(script.updates[0].target.macAddress, script.identity.macAddress);
    EXPECT_NE(script.backupNote.find("IPAddress: 127.62.1.5 "), std::string::npos);
    // With an empty list the loop below would pass without checking anything, so this first makes
    // sure that the other sensors did answer.
    ASSERT_FALSE(others.fieldsSeen.empty());
    for (const QString& field : others.fieldsSeen) {
        EXPECT_EQ(field.toStdString(), "127.62.1.5");
    }
}

TEST_F(UpdatePageTest, TheBackupPageProposesTheConnectedSensorsNameWithoutAskingItsOwnField)
{
    // The backup page has never been shown: its own field is empty.
    Connect();
    // The name is built from the address of the connected sensor, with its dots turned into
    // underscores.
    EXPECT_NE(backupPage.ProposedFile().find("_IP127_62_1_5.bk"), std::string::npos) << backupPage.ProposedFile();
    EXPECT_TRUE(services.warnings.empty());
}

TEST_F(UpdatePageTest, AfterAnotherPagesOperationTheFirstConnectClickConnects)
{
    // Both pages now run over one script, so script.queries counts the queries of either page.
    // That is why the count is taken afresh before the last click and compared with one more.
    backupPage.SetOperations(std::make_unique<ScriptedPageOperations>(script));
    backupPage.SetUpdatePage(&page);
    backupPage.show();
    backupPage.SetIPAddressText("127.62.1.5");
    backupPage.ConnectButton()->click();
    ASSERT_TRUE(page.m_bConnected);
    script.backupAnswer = PageOperations::kBackupFailed;
    backupPage.BackupButton()->click();
    ASSERT_FALSE(page.m_bConnected);
    EXPECT_EQ(page.ConnectButton()->text(), "&Connect");
    const int queries = script.queries;
    page.SetIPAddressText("127.62.1.5");
    page.ConnectButton()->click();
    // A page that still believed itself connected would take this click as a disconnect, and the
    // count would not rise.
    EXPECT_EQ(script.queries, queries + 1);
    EXPECT_TRUE(page.m_bConnected);
}

TEST_F(UpdatePageTest, AFailedUpdateShowsTheErrorAndLeavesTheBackupChoiceUnwritten)
{
    settings.WriteCreateBackup(1);
    Connect();
    page.BackupCheck()->setChecked(false);
    script.updateAnswer = PageOperations::kUpdateFailed;
    page.UpdateButton()->click();
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    EXPECT_EQ(page.MessageLabel()->text().toStdString(), "\n\n\n\nIP [127.62.1.5]\nThe Firmware Update Failed");
    ASSERT_EQ(services.notices.size(), 1u);
    EXPECT_TRUE(services.notices[0].startsWith("(ErrorCode=107)"));
    // The box was cleared for this update, but the choice is stored only after a success, so the
    // earlier 1 must still be there.
    EXPECT_EQ(settings.ReadCreateBackup(), 1);
    EXPECT_FALSE(page.m_bBusy);
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-update-failed"));
}

TEST_F(UpdatePageTest, BusyPageOffersNoControlThatStartsAnotherOperation)
{
    Connect();
    page.SetBusy();
    EXPECT_TRUE(page.m_bBusy);
    // These are the controls through which a user could begin, end or alter an operation. Events
    // are pumped while one runs, so a control left enabled could start a second one inside the
    // first.
    for (QWidget* control : std::initializer_list<QWidget*>{page.ConnectButton(), page.ExitButton(),
                                                           page.UpdateButton(), page.RefreshButton(),
                                                           page.SensorList(), page.BackupCheck()}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-busy"));
}

TEST_F(UpdatePageTest, EachStateKeepsTheLayoutAndEnablesOnlyItsControls)
{
    flashlane_ui_test::PageStateRecorder states(page, "update-page",
                                                {{"update", page.UpdateButton()},
                                                 {"target", page.TargetField()},
                                                 {"targets", page.TargetList()},
                                                 {"backupCheck", page.BackupCheck()},
                                                 {"forceFull", page.ForceFullCheck()},
                                                 {"factoryDefaults", page.FactoryDefaultsCheck()}});
    page.BackupCheck()->setChecked(false);
    flashlane_ui_test::DeliverOtherSensors(page);
    page.SetIPAddressText("127.62.1.5");
    states.Take("idle");
    Connect();
    states.Take("connected");
    // The click returns only when the update is over, so the busy state has to be captured from
    // inside it. Set after the connect and with the backup off, the callback runs once, in the
    // update.
    script.during = [&] { states.Take("busy"); };
    page.UpdateButton()->click();
    states.Take("done");
    // The options can be set before connecting, as after each update.
    const std::vector<std::string> idle{"refresh", "connect", "exit", "list", "backupCheck", "forceFull",
                                        "factoryDefaults"};
    // Once connected, refresh and the sensor list are withdrawn and the update and its target are
    // offered. After the update the page must match the idle state again.
    states.ExpectOffered({
        {"idle", idle},
        {"connected", {"connect", "exit", "update", "target", "backupCheck", "forceFull", "factoryDefaults"}},
        {"busy", {}},
        {"done", idle},
    });
}

// A sensor connected on this page is the other pages' too: the page shown
// next offers its operation and disconnects.
TEST_F(UpdatePageTest, TheNextPageShownOffersTheConnectedSensorsOperation)
{
    Connect();
    ASSERT_TRUE(page.m_bConnected);
    // Until now both siblings were hidden and were handed the sensor in that state, so their
    // controls must be right the first time they are shown.
    backupPage.show();
    EXPECT_TRUE(backupPage.BackupButton()->isEnabled());
    EXPECT_EQ(backupPage.ConnectButton()->text().toStdString(), "&Disconnect");
    EXPECT_FALSE(backupPage.SensorList()->isEnabled());
    restorePage.show();
    EXPECT_TRUE(restorePage.BrowseButton()->isEnabled());
    EXPECT_EQ(restorePage.ConnectButton()->text().toStdString(), "&Disconnect");
}

// Prepares the page for unattended runs: no pause between cycles, no backup and so no save dialog,
// and the focus on the sensor list, to which the keys are sent.
class RegressionPageTest : public UpdatePageTest {
protected:
    void SetUp() override
    {
        page.SetCyclePause(0);
        page.BackupCheck()->setChecked(false);
        QApplication::setActiveWindow(&page);
        page.SensorList()->setFocus();
    }
    void Keys(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier | Qt::ShiftModifier)
    {
        QTest::keyClick(page.SensorList(), key, modifiers);
    }
    std::string LoadFile(const std::string& content)
    {
        const std::string path = folder.path() + "/regression.ini";
        std::ofstream(path) << content;
        // The answer must be in place before the key, which opens the file dialog and reads the
        // chosen file.
        services.openAnswer = QString::fromStdString(path);
        Keys(Qt::Key_F2);
        return path;
    }
    // The run goes on from the event loop after the connect click has returned, so a test that
    // expects updates pumps events until the run is no longer active, and reads the record after
    // that.
    bool RunEnds() { return flashlane_ui_test::ProcessEventsUntil([this] { return !page.Regression().IsActive(); }); }
    std::string Message() const { return page.MessageLabel()->text().toStdString(); }
};

TEST_F(RegressionPageTest, CycleKeysNeedBothModifiersAndDoNothingWhileAnOperationPumps)
{
    // F4 lowers the count and F3 raises it. At 0 the count stays 0 and does not turn negative.
    Keys(Qt::Key_F4);
    EXPECT_EQ(page.Regression().CyclesRemaining(), 0);
    Keys(Qt::Key_F3);
    EXPECT_EQ(page.Regression().CyclesRemaining(), 1);
    EXPECT_EQ(Message(), "\n\n\nCycles Remaining = 1\n<NO TEST FILE>\n{READY}");
    Keys(Qt::Key_F3, Qt::ControlModifier);
    Keys(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(page.Regression().CyclesRemaining(), 1);
    // The timer fires inside PumpMessages below, so the key arrives as it would in the middle of
    // an operation. It must be ignored, and the count stays at 1.
    QTimer::singleShot(0, &page, [this] { Keys(Qt::Key_F3); });
    page.Engine().PumpMessages();
    EXPECT_EQ(page.Regression().CyclesRemaining(), 1);
    // Unlike the cycle keys, F9 takes a single modifier: Control switches the forced install on
    // and Shift switches it off.
    Keys(Qt::Key_F9, Qt::ControlModifier);
    EXPECT_TRUE(page.Engine().ForceBootromInstall());
    Keys(Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_FALSE(page.Engine().ForceBootromInstall());
}

TEST_F(RegressionPageTest, ThreeSectionsTwiceUpdateEachSensorInFileOrderWithoutAnyDialog)
{
    const std::string path = LoadFile("[127.62.1.5]\nRoot=/media/a\n[127.62.1.6]\nRoot=/media/b\n"
                                      "[127.62.1.7]\nRoot=/media/c\nLocal=/work/c\n");
    ASSERT_EQ(services.openRequests.size(), 1u);
    EXPECT_EQ(services.openRequests[0].first, "Select Regression Test File");
    Keys(Qt::Key_F3);
    Keys(Qt::Key_F3);
    EXPECT_EQ(Message(), "\n\n\nCycles Remaining = 2\n'" + path + "'\n{READY}");
    // With a user present, this unknown version and invalid physical address would raise two
    // questions. The run must go ahead without them, as nobody is there to answer.
    script.identity = UpdatedSensor("", "00:00:00:00:00:00");
    page.ConnectButton()->click();
    ASSERT_TRUE(RunEnds());
    // Three sections in two cycles make six updates. The file is gone through completely before it
    // starts again, so update i belongs to section i % 3; update 3, for example, is the first
    // section again.
    ASSERT_EQ(script.updates.size(), 6u);
    const char* order[] = {"127.62.1.5", "127.62.1.6", "127.62.1.7"};
    for (size_t i = 0; i < script.updates.size(); ++i) {
        EXPECT_EQ(script.updates[i].address, order[i % 3]) << i;
    }
    EXPECT_EQ(script.updates[2].localFolder, "/work/c");
    // The first section has no Local line and falls back to "C:", while the third uses its own
    // folder.
    EXPECT_EQ(script.updates[0].localFolder, "C:");
    EXPECT_EQ(script.updates[1].mediaRoot, "/media/b");
    EXPECT_FALSE(page.Engine().PlatformFoldersEnabled());
    EXPECT_TRUE(services.questions.empty());
    EXPECT_TRUE(services.notices.empty());
    // The state reads {ABORTED} even after a run that finished its cycles. The count tells the
    // cases apart: 0 here, but 2 for the run that breaks off in its first cycle below.
    EXPECT_EQ(Message(), "\n\n\nCycles Remaining = 0\n'" + path + "'\n{ABORTED}");
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-regression-ended"));
}

TEST_F(RegressionPageTest, ASectionThatIsNoAddressStopsTheRunBeforeAnyQuery)
{
    LoadFile("[Update]\nRoot=/media/a\n");
    Keys(Qt::Key_F3);
    page.ConnectButton()->click();
    // The section names serve as sensor addresses, and "Update" is not one. The run ends within
    // the click itself, so no events need pumping before these checks.
    EXPECT_EQ(script.queries, 0);
    EXPECT_FALSE(page.Regression().IsActive());
    ASSERT_EQ(services.notices.size(), 1u);
    EXPECT_TRUE(services.notices[0].startsWith("Regression Test Aborted."));
    EXPECT_TRUE(script.queriedAddresses.empty());
}

TEST_F(RegressionPageTest, AFailedConnectMidRunShowsTheRemainingCountAndEmptiesTheFile)
{
    const std::string path = LoadFile("[127.62.1.5]\nRoot=/media/a\n[127.62.1.6]\nRoot=/media/b\n");
    Keys(Qt::Key_F3);
    Keys(Qt::Key_F3);
    script.failQueryNumber = 2;
    page.ConnectButton()->click();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(script.updates.size(), 1u);
    EXPECT_EQ(script.queriedAddresses, (std::vector<std::string>{"127.62.1.5", "127.62.1.6"}));
    // The first section was updated and the second could not connect, so the first of the two
    // cycles never finished and the count still reads 2.
    EXPECT_EQ(Message(), "\n\n\nCycles Remaining = 2\n'" + path + "'\n{ABORTED}");
    // The sections are gone: a new run without reloading uses the address field.
    Keys(Qt::Key_F3);
    page.SetIPAddressText("127.62.1.9");
    // Query numbers go on counting over both runs. With 0 again no query is singled out to fail.
    script.failQueryNumber = 0;
    page.ConnectButton()->click();
    ASSERT_TRUE(RunEnds());
    EXPECT_EQ(script.queriedAddresses.back(), "127.62.1.9");
    // Without a section there is no Root line either, so the page's own media folder is used.
    EXPECT_EQ(script.queriedRoots.back(), page.MediaRoot());
}

TEST_F(RegressionPageTest, ReviewShowsTheFourConfirmationsAndEveryKnownErrorText)
{
    Keys(Qt::Key_F6);
    EXPECT_EQ(Headings(), (std::vector<QString>{"Update Sensor (Factory Defaults)?",
                                                "Continue Update With Known Invalid Physical Address?",
                                                "Confirm Unknown Version Replacement?", "Confirm Version Downgrade?"}));
    std::string text;
    // The result is ignored because the code is unknown. The text is filled in all the same, and
    // the review shows this general text ahead of the known ones.
    GetErrorText(999999, text);
    std::vector<QString> expected{QString::fromStdString(text)};
    for (int code = 1; code < 2000; ++code) {
        if (GetErrorText(code, text)) {
            expected.push_back(QString::fromStdString(text));
        }
    }
    // The expected list comes from the same function the page draws on, so a nearly empty table
    // would agree with itself. This lower bound rules that out before the two lists are compared
    // in order of code.
    EXPECT_GT(expected.size(), 30u);
    EXPECT_EQ(services.notices, expected);
}

}  // namespace
}  // namespace flashlane
