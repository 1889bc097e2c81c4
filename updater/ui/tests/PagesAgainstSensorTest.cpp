// The pages over the engine's own operations against booted simulated
// sensors: an update (with the backup before it) through the update page,
// backups through the backup page and a regression run over two sensors.
// Run by updater/ui/tests/pages-against-sensor.sh, one fixture per booted
// sensor set, which makes the media from the build and names the sensors in
// the environment; skipped when run on their own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/CurlFtpConnection.h"
#include "engine/LocalPath.h"
#include "ui/CBackupPg.h"
#include "ui/CUpdatePg.h"
#include "ui/EnginePageOperations.h"

namespace flashlane {
namespace {

QString Environment(const char* name)
{
    return qEnvironmentVariable(name);
}

// What the script booted: the sensors' addresses, their shell and FTP ports
// (the same on every sensor), the media and a work folder for the PC's "C:".
struct BootedSensors {
    QString first = Environment("FLASHLANE_SIM_SENSOR");
    QString second = Environment("FLASHLANE_SIM_SENSOR2");
    int shellPort = Environment("FLASHLANE_SIM_SHELL_PORT").toInt();
    int ftpPort = Environment("FLASHLANE_SIM_FTP_PORT").toInt();
    std::string media = Environment("FLASHLANE_SIM_MEDIA").toStdString();
    std::string work = Environment("FLASHLANE_SIM_WORK").toStdString();
    bool Booted() const { return !first.isEmpty() && shellPort > 0 && ftpPort > 0 && !media.empty() && !work.empty(); }
};

// Each move of the progress bar while operations run; the page's picture at
// the first move of each operation ("<name>-<operation>", the operation
// label's title: "backup", "update", or "connect" before any label).
class ProgressWatch {
public:
    ProgressWatch(CBasePg& page, const QString& name) : m_page(page), m_name(name)
    {
        m_connection = QObject::connect(page.Progress(), &QProgressBar::valueChanged, page.Progress(),
                                        [this](int value) { Moved(value); });
    }
    ~ProgressWatch() { QObject::disconnect(m_connection); }
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;

    int advances = 0;
    QStringList operations;

private:
    void Moved(int value)
    {
        if (value > m_last) {
            ++advances;
        }
        m_last = value;
        QString operation = m_page.OperationLabel()->text().section(' ', 0, 0).remove('[').remove(']').toLower();
        if (operation.isEmpty()) {
            operation = "connect";
        }
        if (value > 0 && !operations.contains(operation)) {
            operations.append(operation);
            EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(m_page, m_name + "-" + operation));
        }
    }

    CBasePg& m_page;
    QString m_name;
    QMetaObject::Connection m_connection;
    int m_last = 0;
};

// The page on the booted sensors' ports, "C:" in the script's work folder.
template <class Page>
class PageAgainstSensor : public ::testing::Test, protected flashlane_ui_test::PageFixture<Page> {
protected:
    void SetUp() override
    {
        if (!sensors.Booted()) {
            GTEST_SKIP() << "needs booted simulated sensors";
        }
        SetLocalDriveRoot(sensors.work);
        this->page.Engine().SetShellPort(sensors.shellPort);
        this->page.Engine().SetWaits(flashlane_test::UnpacedSensorWaits());
        this->page.Engine().SetFtpConnector(CurlFtpConnector(sensors.ftpPort));
        this->page.SetMediaRoot(sensors.media);
        this->page.resize(700, 640);
        this->page.show();
    }
    // Connects to the address, answering the running-inspection warning with yes.
    void Connect(const QString& address)
    {
        this->page.SetIPAddressText(address);
        this->page.ConnectButton()->click();
    }
    std::string Notices() const
    {
        std::string all;
        for (const QString& notice : this->services.notices) {
            all += notice.toStdString() + "\n";
        }
        return all;
    }
    std::string Message() const { return this->page.MessageLabel()->text().toStdString(); }
    // Where the archives go: a folder of their own, as an operator would choose.
    std::string ArchiveFolder() const
    {
        const std::string folder = sensors.work + "/backups";
        QDir().mkpath(QString::fromStdString(folder));
        return folder;
    }

    BootedSensors sensors;
};

using UpdatePageAgainstSensor = PageAgainstSensor<CUpdatePg>;

TEST_F(UpdatePageAgainstSensor, BacksUpAndUpdatesTheSensorWhichThenRunsTheMediasFirmware)
{
    Connect(sensors.first);
    ASSERT_TRUE(page.m_bConnected) << Notices();
    ASSERT_EQ(page.MediaEntries().size(), 1u);
    const MediaEntry target = page.MediaEntries().front();
    const std::string version = target.firmwareVersion.GetVersionText();
    EXPECT_EQ(version, Environment("FLASHLANE_SIM_NEXT_VERSION").toStdString());
    EXPECT_NE(page.m_SensorIdentity.firmwareVersion.GetVersionText(), version) << "the sensor runs the build's release";
    EXPECT_EQ(page.TargetField()->text().toStdString(), target.productId + " (v" + version + ")");
    EXPECT_TRUE(page.UpdateButton()->isEnabled());
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-sim-connected"));

    // "Backup Sensor" is checked: the sensor is backed up into the chosen
    // archive first, on the same engine as the update.
    ASSERT_TRUE(page.BackupCheck()->isChecked());
    const std::string backup = ArchiveFolder() + "/before-update.bk";
    services.saveAnswer = QString::fromStdString(backup);
    services.questions.clear();
    ProgressWatch progress(page, "update-page-sim-busy");
    page.UpdateButton()->click();
    EXPECT_TRUE(services.notices.empty()) << Notices();
    EXPECT_TRUE(services.questions.empty()) << "the sensor's MAC, version and store need no confirmation";
    EXPECT_EQ(services.saveRequests.size(), 1u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(backup)));
    EXPECT_EQ(settings.ReadBrowsePath(), backup) << "the restore page offers the backup";
    EXPECT_EQ(Message(), "\n\n\n\nIP [" + sensors.first.toStdString() + "]\nNew Firmware Successfully Installed");
    EXPECT_EQ(page.ShownStatusPicture(), 144);
    EXPECT_FALSE(page.m_bConnected);
    EXPECT_TRUE(progress.operations.contains("backup")) << progress.operations.join(',').toStdString();
    EXPECT_TRUE(progress.operations.contains("update")) << progress.operations.join(',').toStdString();
    EXPECT_GT(progress.advances, 5) << "the bar moved with the steps";
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-sim-installed"));

    // The restarted sensor is found again and runs the media's release.
    Connect(sensors.first);
    ASSERT_TRUE(page.m_bConnected) << Notices();
    EXPECT_STREQ(page.m_SensorIdentity.firmwareVersion.GetVersionText(), version.c_str());
    page.ConnectButton()->click();
    EXPECT_FALSE(page.m_bConnected);
}

class BackupPageAgainstSensor : public PageAgainstSensor<CBackupPg> {};

TEST_F(BackupPageAgainstSensor, WritesTheWholeSensorWithItsNoteIntoTheChosenArchive)
{
    Connect(sensors.first);
    ASSERT_TRUE(page.m_bConnected) << Notices();
    EXPECT_TRUE(page.BackupButton()->isEnabled());
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-sim-connected"));

    // The note carries characters beyond Latin-1: the archive keeps it in UTF-16.
    services.noteAnswer = QString::fromUtf8("Before the line change \u2013 Z\u00fcrich cell 3");
    page.NoteButton()->click();
    const std::string archive = ArchiveFolder() + "/pages-backup.bk";
    services.saveAnswer = QString::fromStdString(ArchiveFolder() + "/pages-backup.zip");
    page.SaveAsButton()->click();
    ASSERT_EQ(page.ProposedFile(), archive);
    ASSERT_EQ(page.ContentList()->currentIndex(), 0) << "firmware, configuration and inspections";
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-sim-archive-chosen"));

    ProgressWatch progress(page, "backup-page-sim-busy");
    page.BackupButton()->click();
    EXPECT_TRUE(services.notices.empty()) << Notices();
    EXPECT_EQ(Message(),
              "\n\n\n\nIP [" + sensors.first.toStdString() + "]\nCongratulation: Sensor Backup has been Created");
    EXPECT_EQ(page.ShownStatusPicture(), 144);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(archive)));
    EXPECT_EQ(settings.ReadBrowsePath(), archive) << "the restore page offers the new archive";
    EXPECT_FALSE(page.m_bConnected);
    EXPECT_TRUE(progress.operations.contains("backup")) << progress.operations.join(',').toStdString();
    EXPECT_GT(progress.advances, 5) << "the bar moved with the steps";
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-sim-created"));
}

TEST_F(BackupPageAgainstSensor, CancelWhileTheFirmwareIsCopiedLeavesNeitherArchiveNorWorkFiles)
{
    Connect(sensors.first);
    ASSERT_TRUE(page.m_bConnected) << Notices();
    const QString folder = QString::fromStdString(ArchiveFolder() + "/cancelled");
    QDir().mkpath(folder);
    services.saveAnswer = folder + "/cancelled.bk";
    page.SaveAsButton()->click();
    // Cancel Operation is pressed once the firmware copy has fetched a file,
    // as the operator would while the page pumps events.
    const QString firmwareCopy = QString::fromStdString(OperationName(kOperationBackupFirmware));
    const QMetaObject::Connection cancel = QObject::connect(
        page.Progress(), &QProgressBar::valueChanged, page.Progress(), [this, firmwareCopy](int value) {
            if (value > 0 && page.MessageLabel()->text().startsWith(firmwareCopy) &&
                page.CancelButton()->isVisible() && page.CancelButton()->isEnabled()) {
                EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-sim-cancelling"));
                page.CancelButton()->click();
            }
        });
    page.BackupButton()->click();
    QObject::disconnect(cancel);
    EXPECT_TRUE(services.notices.empty()) << Notices();
    EXPECT_EQ(Message(), "\n\n\n\nIP [" + sensors.first.toStdString() + "]\nUser Aborted");
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    EXPECT_FALSE(page.m_bConnected);
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-sim-cancelled"));
}

// The sensor loses an inspection file once the firmware copy has begun, and
// the chosen file is an older backup in a folder where the user keeps files
// of the sensor's names: the backup ends incomplete, kept beside the older
// file under a name that says so and named in the message; the older file
// and the user's files stay byte for byte.
TEST_F(BackupPageAgainstSensor, AnIncompleteBackupStandsBesideTheOlderOneAndLeavesTheUsersFiles)
{
    const std::string root = Environment("FLASHLANE_SIM_ROOT").toStdString();
    ASSERT_FALSE(root.empty()) << "the script names the sensor's data root";
    const std::string lost = root + "/Tffs0/InspRoot/Insp0007.ins";
    std::ofstream(lost, std::ios::binary) << "an inspection the sensor loses";
    Connect(sensors.first);
    ASSERT_TRUE(page.m_bConnected) << Notices();
    const std::string folder = ArchiveFolder() + "/kept";
    QDir().mkpath(QString::fromStdString(folder));
    const std::vector<std::string> users = {"older.bk",       "lmsx.cam",    "BOOTROM.BIN",  "SensorInfo",
                                            "FirmwareBackup", "Version.txt", "Modloader.gz", "Insp0007.ins"};
    for (const std::string& name : users) {
        std::ofstream(folder + "/" + name, std::ios::binary) << "the user's " << name;
    }
    services.saveAnswer = QString::fromStdString(folder + "/older.bk");
    page.SaveAsButton()->click();
    const QString firmwareCopy = QString::fromStdString(OperationName(kOperationBackupFirmware));
    const QMetaObject::Connection lose = QObject::connect(
        page.Progress(), &QProgressBar::valueChanged, page.Progress(), [this, firmwareCopy, lost](int) {
            if (page.MessageLabel()->text().startsWith(firmwareCopy)) {
                std::remove(lost.c_str());
            }
        });
    page.BackupButton()->click();
    QObject::disconnect(lose);
    std::remove(lost.c_str());
    EXPECT_TRUE(services.notices.empty()) << Notices();
    EXPECT_EQ(Message(), "\n\n\n\nIP [" + sensors.first.toStdString() +
                             "]\nERROR: Could Not Backup one or more saved inspection files\n"
                             "Sensor Backup is Incomplete\nKept as " + folder + "/older.incomplete.bk; " + folder +
                             "/older.bk is unchanged");
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    for (const std::string& name : users) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's " + name) << name;
    }
    QStringList left = QDir(QString::fromStdString(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(left.size(), static_cast<qsizetype>(users.size()) + 1) << left.join(' ').toStdString();
    EXPECT_TRUE(left.contains("older.incomplete.bk")) << left.join(' ').toStdString();
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-sim-incomplete"));
}

// Records each update the regression run starts, then runs it on the engine.
class RecordedEngineOperations : public EnginePageOperations {
public:
    struct Update {
        std::string address;
        std::string mediaRoot;
        int result;
    };
    int UpdateFirmware(FWProgrammer& engine, const FirmwareUpdateRequest& request) override
    {
        const int result = EnginePageOperations::UpdateFirmware(engine, request);
        updates.push_back({request.address, request.mediaRoot, result});
        return result;
    }
    std::vector<Update> updates;
};

class RegressionAgainstSensors : public PageAgainstSensor<CUpdatePg> {
protected:
    void SetUp() override
    {
        PageAgainstSensor::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (sensors.second.isEmpty()) {
            GTEST_SKIP() << "needs two booted simulated sensors";
        }
        auto operations = std::make_unique<RecordedEngineOperations>();
        recorded = operations.get();
        page.SetOperations(std::move(operations));
        page.SetCyclePause(0);
        page.BackupCheck()->setChecked(false);
        QApplication::setActiveWindow(&page);
        page.SensorList()->setFocus();
    }
    void Keys(Qt::Key key) { QTest::keyClick(page.SensorList(), key, Qt::ControlModifier | Qt::ShiftModifier); }

    RecordedEngineOperations* recorded = nullptr;
};

TEST_F(RegressionAgainstSensors, OneCycleUpdatesBothSensorsInFileOrderWithoutAnyDialog)
{
    // The media folder itself is each target's root: no platform folders.
    const std::string root = Environment("FLASHLANE_SIM_FLAT_MEDIA").toStdString();
    ASSERT_FALSE(root.empty());
    const std::string file = sensors.work + "/regression.ini";
    std::ofstream(file) << "[" << sensors.first.toStdString() << "]\nRoot=" << root << "\n"
                        << "[" << sensors.second.toStdString() << "]\nRoot=" << root << "\nLocal=C:\n";
    services.openAnswer = QString::fromStdString(file);
    Keys(Qt::Key_F2);
    Keys(Qt::Key_F3);
    ASSERT_EQ(Message(), "\n\n\nCycles Remaining = 1\n'" + file + "'\n{READY}");
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-sim-regression-ready"));

    ProgressWatch progress(page, "update-page-sim-regression-busy");
    page.ConnectButton()->click();
    ASSERT_TRUE(flashlane_ui_test::ProcessEventsUntil([this] { return !page.Regression().IsActive(); }, 150000));
    ASSERT_EQ(recorded->updates.size(), 2u) << Notices() << Message() << "\noperations: "
                                             << progress.operations.join(", ").toStdString();
    EXPECT_EQ(recorded->updates[0].address, sensors.first.toStdString());
    EXPECT_EQ(recorded->updates[1].address, sensors.second.toStdString());
    for (const auto& update : recorded->updates) {
        EXPECT_EQ(update.mediaRoot, root);
        EXPECT_EQ(update.result, PageOperations::kUpdateCompleted) << update.address;
    }
    EXPECT_TRUE(services.questions.empty());
    EXPECT_TRUE(services.notices.empty()) << Notices();
    EXPECT_EQ(Message(), "\n\n\nCycles Remaining = 0\n'" + file + "'\n{ABORTED}");
    EXPECT_TRUE(progress.operations.contains("update")) << progress.operations.join(',').toStdString();
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "update-page-sim-regression-ended"));
}

}  // namespace
}  // namespace flashlane
