#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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
#include "ui/CBackupNoteDlg.h"
#include "ui/CBackupPg.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CSortListCtrl.h"
#include "ui/CRestorePg.h"
#include "ui/CUpdatePg.h"

namespace flashlane {
namespace {

// Answers the backup page's query and backup, writing a file as a real backup
// would: the archive takes the path only when the backup was written.
struct BackupScript {
    int answer = 1;
    BackupShortfall shortfall;
    int32_t error = 0;
    std::vector<bool> includeFirmware;
    std::vector<FWProgrammer::IncompleteBackup> incomplete;
    std::vector<bool> readMedia;
    std::vector<std::string> notes;
    std::vector<std::string> queried;
    std::vector<std::string> backedUp;
    std::function<void()> during;  // runs inside the query and the backup, as pumped events do
};

class ScriptedBackupOperations : public UnavailablePageOperations {
public:
    explicit ScriptedBackupOperations(BackupScript& script) : m_script(script) {}
    bool QuerySensor(FWProgrammer&, const std::string&, const std::string&, const std::string& address,
                     SensorIdentity& identity, std::vector<MediaEntry>&, bool readMedia) override
    {
        m_script.readMedia.push_back(readMedia);
        m_script.queried.push_back(address);
        During();
        identity.platformPath = "R8Platform";
        identity.productId = "R8Quay";
        return true;
    }
    int CreateBackup(FWProgrammer&, const std::string& address, const std::string& path, const SensorIdentity&,
                     bool includeFirmware, const std::string& note, FWProgrammer::IncompleteBackup incomplete,
                     BackupShortfall& shortfall) override
    {
        m_script.backedUp.push_back(address);
        During();
        m_script.includeFirmware.push_back(includeFirmware);
        m_script.incomplete.push_back(incomplete);
        m_script.notes.push_back(note);
        if (m_script.answer == PageOperations::kBackupComplete) {
            std::ofstream(path) << "archive";
        }
        shortfall = m_script.shortfall;
        return m_script.answer;
    }
    int32_t ErrorCode(const FWProgrammer&) const override { return m_script.error; }

private:
    void During()
    {
        if (m_script.during) {
            m_script.during();
        }
    }
    BackupScript& m_script;
};

class BackupPageTest : public ::testing::Test, protected flashlane_ui_test::PageFixture<CBackupPg> {
protected:
    BackupPageTest() : restorePage(Context())
    {
        page.SetOperations(std::make_unique<ScriptedBackupOperations>(script));
        page.SetRestorePage(&restorePage);
        settings.WriteSavePath(folder.path() + "/");
        page.show();
        page.SetIPAddressText("127.62.1.5");
    }
    void Connect()
    {
        page.ConnectButton()->click();
        services.questions.clear();
    }
    std::string Message() const { return page.MessageLabel()->text().toStdString(); }
    bool ArchiveExists() const { return QFile::exists(QString::fromStdString(page.ProposedFile())); }

    BackupScript script;
    CRestorePg restorePage;
    flashlane_ui_test::StopDiscoveryFirst stopFirst{*discovery.client};
};

TEST_F(BackupPageTest, ConnectProposesTheDefaultArchiveAndTheContentChoiceSetsTheFirmwareFlag)
{
    Connect();
    ASSERT_TRUE(page.m_bConnected);
    // Without update media (the manager mode) a backup must still connect.
    EXPECT_EQ(script.readMedia, std::vector<bool>{false});
    EXPECT_EQ(CBasePg::FolderOf(page.ProposedFile()), folder.path() + "/");
    EXPECT_NE(page.ProposedFile().find("_IP127_62_1_5.bk"), std::string::npos);
    EXPECT_TRUE(restorePage.m_bConnected);
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-connected"));
    page.ContentList()->setCurrentIndex(1);
    page.BackupButton()->click();
    Connect();
    page.ContentList()->setCurrentIndex(0);
    page.BackupButton()->click();
    EXPECT_EQ(script.includeFirmware, (std::vector<bool>{false, true}));
}

TEST_F(BackupPageTest, ACompleteBackupIsAnnouncedAndOfferedToTheRestorePage)
{
    Connect();
    services.noteAnswer = QString("before the line change");
    page.NoteButton()->click();
    page.BackupButton()->click();
    EXPECT_EQ(script.notes, std::vector<std::string>{"before the line change"});
    EXPECT_EQ(Message(), "\n\n\n\nIP [127.62.1.5]\nCongratulation: Sensor Backup has been Created");
    EXPECT_EQ(page.ShownStatusPicture(), 144);
    EXPECT_EQ(settings.ReadBrowsePath(), page.ProposedFile());
    EXPECT_FALSE(page.m_bConnected);
    EXPECT_TRUE(page.m_BackupNote.isEmpty());
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-done"));
}

// Whether the label's text fits in it, and the label within each widget
// around it up to the page: nothing of the text is cut off.
void ExpectShownWhole(const QLabel& label, const QWidget& page)
{
    EXPECT_TRUE(label.isVisible());
    const QRect text = label.contentsRect();
    // However it wraps, the text needs at least the lines of one that breaks
    // anywhere, and no more width than the label has.
    const QRect packed = label.fontMetrics().boundingRect(QRect(0, 0, text.width(), 100000),
                                                          Qt::TextWrapAnywhere, label.text());
    EXPECT_LE(packed.height(), text.height());
    EXPECT_LE(label.minimumSizeHint().width(), label.width());
    EXPECT_LE(label.heightForWidth(label.width()), label.height());
    for (const QWidget* around = label.parentWidget(); around != nullptr; around = around->parentWidget()) {
        const QRect within(label.mapTo(around, QPoint(0, 0)), label.size());
        EXPECT_TRUE(around->rect().contains(within)) << around->objectName().toStdString();
        if (around == &page) {
            break;
        }
    }
}

// An incomplete backup is kept, never over a file: when one stood at the
// chosen name, the message names where the archive went instead, whole
// however long the paths.
TEST_F(BackupPageTest, AnIncompleteBackupIsNeverAnnouncedAsCreated)
{
    const std::string saves = folder.path() + "/the-folder-of-the-operators-backups-of-the-packaging-line-sensors/";
    std::filesystem::create_directories(saves);
    settings.WriteSavePath(saves);
    for (const bool besideAnOlderFile : {false, true}) {
        SCOPED_TRACE(besideAnOlderFile ? "beside an older file" : "at the chosen name");
        Connect();
        const std::string chosen = page.ProposedFile();
        const std::string beside = chosen.substr(0, chosen.size() - 3) + ".incomplete.bk";
        script.shortfall.inspectionsMissing = 3;
        script.shortfall.configurationMissing = true;
        script.shortfall.firmwareMissing = true;
        script.shortfall.keptBeside = besideAnOlderFile ? beside : "";
        page.BackupButton()->click();
        EXPECT_EQ(script.incomplete.back(), FWProgrammer::IncompleteBackup::kKeptBeside);
        std::string expected = "\n\n\n\nIP [127.62.1.5]\nERROR: Could Not Backup Sensor Configuration\n"
                               "ERROR: Could Not Backup one or more saved inspection files\n"
                               "ERROR: Could Not Backup Firmware\n"
                               "Sensor Backup is Incomplete";
        if (besideAnOlderFile) {
            expected += "\nKept as " + beside + "; " + chosen + " is unchanged";
        }
        EXPECT_EQ(Message(), expected);
        QApplication::processEvents();
        ExpectShownWhole(*page.MessageLabel(), page);
        EXPECT_EQ(page.ShownStatusPicture(), 143);
        EXPECT_NE(settings.ReadBrowsePath(), chosen);
        EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-incomplete"));
    }
}

// A failed or cancelled backup leaves the path as it was: no archive, or
// the older backup the user chose to replace, byte for byte.
TEST_F(BackupPageTest, FailedOrCancelledBackupsLeaveWhatThePathHeld)
{
    const struct {
        int answer;
        int32_t error;
        const char* message;
        size_t notices;
    } cases[] = {
        {PageOperations::kBackupCancelled, 0, "\n\n\n\nIP [127.62.1.5]\nUser Aborted", 0},
        {PageOperations::kBackupFailed, 0, "\nERROR: The backup operation failed.", 1},
        {PageOperations::kBackupFailed, 107, "\nERROR: The backup operation failed.", 1},
    };
    const std::string older("an older backup\0\xff", 17);
    for (const auto& [answer, error, message, notices] : cases) {
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(testing::Message() << answer << (replacing ? ", replacing an older backup" : ""));
            script.answer = answer;
            script.error = error;
            services.notices.clear();
            Connect();
            if (replacing) {
                std::ofstream(page.ProposedFile(), std::ios::binary) << older;
            }
            page.BackupButton()->click();
            EXPECT_EQ(ArchiveExists(), replacing);
            if (replacing) {
                std::ifstream in(page.ProposedFile(), std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), older);
                std::remove(page.ProposedFile().c_str());
            }
            EXPECT_EQ(Message(), message) << answer;
            EXPECT_EQ(page.ShownStatusPicture(), 143);
            ASSERT_EQ(services.notices.size(), notices);
            if (notices != 0) {
                EXPECT_EQ(services.notices[0].startsWith("(ErrorCode=107)"), error == 107) << error;
            }
        }
    }
}

TEST_F(BackupPageTest, AnswersOfOtherSensorsNeverRedirectTheConnectOrTheBackup)
{
    flashlane_ui_test::OtherSensorsAnswering others(page);
    services.duringQuestion = others.Callback();
    script.during = others.Callback();
    page.ConnectButton()->click();
    ASSERT_TRUE(page.m_bConnected);
    EXPECT_EQ(script.queried, std::vector<std::string>{"127.62.1.5"});
    EXPECT_NE(page.ProposedFile().find("_IP127_62_1_5.bk"), std::string::npos) << page.ProposedFile();
    others();
    script.answer = PageOperations::kBackupFailed;
    page.BackupButton()->click();
    EXPECT_EQ(script.backedUp, std::vector<std::string>{"127.62.1.5"});
    for (const QString& field : others.fieldsSeen) {
        EXPECT_EQ(field.toStdString(), "127.62.1.5");
    }
    // After the failed backup the page lists the network again: the field
    // stays on the sensor just used, not on the first sensor that answers.
    script.during = nullptr;
    others();
    EXPECT_EQ(page.AddressControl()->Text().toStdString(), "127.62.1.5");
}

TEST_F(BackupPageTest, EachStateKeepsTheLayoutAndEnablesOnlyItsControls)
{
    flashlane_ui_test::PageStateRecorder states(page, "backup-page",
                                                {{"backup", page.BackupButton()},
                                                 {"saveAs", page.SaveAsButton()},
                                                 {"note", page.NoteButton()},
                                                 {"content", page.ContentList()}});
    flashlane_ui_test::DeliverOtherSensors(page);
    page.SetIPAddressText("127.62.1.5");
    states.Take("idle");
    Connect();
    states.Take("connected");
    script.during = [&] { states.Take("busy"); };
    page.BackupButton()->click();
    states.Take("done");
    states.ExpectOffered({
        {"idle", {"refresh", "connect", "exit", "list"}},
        {"connected", {"connect", "exit", "backup", "saveAs", "note", "content"}},
        {"busy", {"cancel"}},
        {"done", {"refresh", "connect", "exit", "list"}},
    });
    // The address columns hold the widest addresses whole, within the list.
    const QFontMetrics metrics = page.SensorList()->fontMetrics();
    EXPECT_GT(page.SensorList()->columnWidth(CBasePg::kListColumnAddress),
              metrics.horizontalAdvance("255.255.255.255"));
    EXPECT_GT(page.SensorList()->columnWidth(CBasePg::kListColumnEthernet),
              metrics.horizontalAdvance("0D:0D:0D:0D:0D:0D"));
    int row = 0;
    for (int column = 0; column < 6; ++column) {
        row += page.SensorList()->columnWidth(column);
    }
    EXPECT_LE(row, page.SensorList()->viewport()->width());
}

TEST_F(BackupPageTest, WithoutAPathBackupAsksForSaveAs)
{
    Connect();
    page.SetProposedFile("");
    page.BackupButton()->click();
    ASSERT_EQ(services.notices.size(), 1u);
    EXPECT_EQ(services.notices[0], "Please Hit [Save As] button to Select a Valid File Path and Try Again.");
    EXPECT_TRUE(script.notes.empty());
}

TEST_F(BackupPageTest, SaveAsGivesTheBkExtensionAndRemembersTheFolderEvenWhenCancelled)
{
    Connect();
    const std::string other = folder.path() + "/my.dir/";
    services.saveAnswer = QString::fromStdString(other + "mybackup.zip");
    page.SaveAsButton()->click();
    EXPECT_EQ(page.ProposedFile(), other + "mybackup.bk");
    EXPECT_EQ(settings.ReadSavePath(), other);
    services.saveAnswer.clear();
    page.SetProposedFile(folder.path() + "/kept.bk");
    page.SaveAsButton()->click();
    EXPECT_EQ(page.ProposedFile(), folder.path() + "/kept.bk");
    EXPECT_EQ(settings.ReadSavePath(), folder.path() + "/");
}

TEST(BackupNoteDialogTest, ReadOnlyModeShowsOnlyOkAndEditModeSavesClearedText)
{
    CBackupNoteDlg reading;
    reading.SetEditMode(false);
    reading.SetNote("stored note");
    reading.show();
    EXPECT_FALSE(reading.SaveButton()->isVisible());
    EXPECT_FALSE(reading.ClearButton()->isVisible());
    EXPECT_EQ(reading.CancelButton()->text(), "Ok");
    EXPECT_TRUE(reading.Edit()->isReadOnly());
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(reading, "backup-note-read-only"));

    CBackupNoteDlg editing;
    editing.SetNote("old");
    editing.show();
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(editing, "backup-note-edit"));
    editing.ClearButton()->click();
    EXPECT_TRUE(editing.isVisible());
    editing.SaveButton()->click();
    EXPECT_EQ(editing.result(), QDialog::Accepted);
    EXPECT_TRUE(editing.Note().isEmpty());

    CBackupNoteDlg cancelled;
    cancelled.SetNote("kept");
    cancelled.show();
    cancelled.Edit()->setPlainText("changed");
    cancelled.CancelButton()->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.Note(), "kept");
}

// Where two texts first differ (in length, at the shorter one's end); -1
// when they are the same.
qsizetype FirstDifference(const QString& a, const QString& b)
{
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return differ.first == a.end() && differ.second == b.end() ? -1 : differ.first - a.begin();
}

// The note holds at most 10,240 characters, wherever the user types or
// pastes: what goes beyond is refused, and the note keeps all of its own
// text (its tail, out of sight, included).
TEST(BackupNoteDialogTest, TheNoteHoldsAtMostTenThousandTwoHundredFortyCharacters)
{
    constexpr int kFull = CBackupNoteDlg::kMaxNoteLength;
    struct Case {
        const char* name;
        int length;    // of the note before
        int position;  // where the text goes in
        bool paste;
        const char* text;
        const char* kept;  // the head of the text the note takes
    };
    const Case cases[] = {
        {"typed at the start of a full note", kFull, 0, false, "xyz", ""},
        {"typed in the middle of a full note", kFull, kFull / 2, false, "xyz", ""},
        {"typed at the end of a full note", kFull, kFull, false, "xyz", ""},
        {"pasted at the start of a full note", kFull, 0, true, "xyz", ""},
        {"pasted in the middle of a full note", kFull, kFull / 2, true, "xyz", ""},
        {"typed in the middle, two characters short", kFull - 2, kFull / 2, false, "xyz", "xy"},
        {"pasted in the middle, two characters short", kFull - 2, kFull / 2, true, "wxyz", "wx"},
        {"pasted at the start, room for all", kFull - 4, 0, true, "wxyz", "wxyz"},
    };
    QString digits;
    for (int i = 0; i < kFull; ++i) {
        digits += QChar('0' + i % 10);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBackupNoteDlg dialog;
        const QString note = digits.left(c.length);
        dialog.SetNote(note);
        dialog.show();
        QTextCursor cursor = dialog.Edit()->textCursor();
        cursor.setPosition(c.position);
        dialog.Edit()->setTextCursor(cursor);
        if (c.paste) {
            QApplication::clipboard()->setText(c.text);
            dialog.Edit()->paste();
        } else {
            QTest::keyClicks(dialog.Edit(), c.text);
        }
        const QString expected = note.left(c.position) + c.kept + note.mid(c.position);
        EXPECT_EQ(FirstDifference(dialog.Edit()->toPlainText(), expected), -1);
        EXPECT_EQ(dialog.Edit()->textCursor().position(), c.position + static_cast<int>(std::strlen(c.kept)));
        dialog.SaveButton()->click();
        EXPECT_EQ(FirstDifference(dialog.Note(), expected), -1);
    }
}

}  // namespace
}  // namespace flashlane
