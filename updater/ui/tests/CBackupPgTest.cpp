#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringView>
#include <QTextCursor>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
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
#include "ui/MessageDialogs.h"

namespace flashlane {
namespace {

// Answers the backup page's query and backup, writing a file as a real backup
// would: the archive takes the path only when the backup was written.
struct BackupScript {
    int answer = 1;
    BackupShortfall shortfall;
    int32_t error = 0;
    std::string errorDetail;
    // The backup asks the engine's abort poll once it has run during, and
    // ends cancelled when the operator asked for it, as the engine does.
    bool pollsAbort = false;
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
    int CreateBackup(FWProgrammer& engine, const std::string& address, const std::string& path,
                     const SensorIdentity&, bool includeFirmware, const std::string& note,
                     FWProgrammer::IncompleteBackup incomplete, BackupShortfall& shortfall) override
    {
        m_script.backedUp.push_back(address);
        During();
        if (m_script.pollsAbort && engine.IsAbortRequested()) {
            return PageOperations::kBackupCancelled;
        }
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
    std::string ErrorDetail(const FWProgrammer&) const override { return m_script.errorDetail; }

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
    // The hidden box holds the flag the content choice sets, from the start.
    QCheckBox& firmwareBox = *page.FirmwareCheck();
    EXPECT_EQ(firmwareBox.objectName().toStdString(), "1091");
    EXPECT_EQ(firmwareBox.text().toStdString(), "Include Firmware to Backup");
    EXPECT_EQ(firmwareBox.toolTip().toStdString(), "Check to include Firmware into Sensor Backup");
    EXPECT_FALSE(firmwareBox.isVisible());
    EXPECT_EQ(page.m_IncludeFirmware, 1);
    EXPECT_TRUE(firmwareBox.isChecked());
    Connect();
    ASSERT_TRUE(page.m_bConnected);
    // Without update media (the manager mode) a backup must still connect.
    EXPECT_EQ(script.readMedia, std::vector<bool>{false});
    EXPECT_EQ(CBasePg::FolderOf(page.ProposedFile()), folder.path() + "/");
    EXPECT_NE(page.ProposedFile().find("_IP127_62_1_5.bk"), std::string::npos);
    EXPECT_TRUE(restorePage.m_bConnected);
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(page, "backup-page-connected"));
    page.ContentList()->setCurrentIndex(1);
    EXPECT_EQ(page.m_IncludeFirmware, 0);
    EXPECT_FALSE(firmwareBox.isChecked());
    page.BackupButton()->click();
    Connect();
    page.ContentList()->setCurrentIndex(0);
    EXPECT_EQ(page.m_IncludeFirmware, 1);
    EXPECT_TRUE(firmwareBox.isChecked());
    page.BackupButton()->click();
    EXPECT_EQ(script.includeFirmware, (std::vector<bool>{false, true}));
    EXPECT_FALSE(firmwareBox.isVisible());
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
            EXPECT_TRUE(page.ExitButton()->isEnabled()) << "the backup has ended";
            EXPECT_FALSE(page.CancelButton()->isVisible());
            ASSERT_EQ(services.notices.size(), notices);
            if (notices != 0) {
                EXPECT_EQ(services.notices[0].startsWith("(ErrorCode=107)"), error == 107) << error;
            }
        }
    }
}

// The operator's Cancel reaches the backup at its next poll: it ends as
// cancelled, with the page usable again.
TEST_F(BackupPageTest, CancelDuringTheBackupEndsItAsUserAborted)
{
    Connect();
    script.pollsAbort = true;
    script.during = [this] {
        EXPECT_FALSE(page.ExitButton()->isEnabled()) << "no exit while the backup runs";
        page.CancelButton()->click();
        EXPECT_FALSE(page.CancelButton()->isEnabled());
    };
    page.BackupButton()->click();
    EXPECT_EQ(Message(), "\n\n\n\nIP [127.62.1.5]\nUser Aborted");
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    EXPECT_TRUE(services.notices.empty());
    EXPECT_FALSE(ArchiveExists());
    EXPECT_TRUE(page.ExitButton()->isEnabled());
    EXPECT_FALSE(page.CancelButton()->isVisible());
    EXPECT_FALSE(page.m_bBusy);
}

// A backup whose sensor stopped answering fails at once with the download's
// error: the notice names the file and the cause, on lines that each fit a
// notice on a 1024-pixel screen (half its width and 100) without wrapping.
TEST_F(BackupPageTest, ALostSensorIsNamedInANoticeThatFitsASmallScreen)
{
    // As the engine words it, for the longest path of a sensor's inspections
    // and the transfer's longest cause.
    const std::string detail =
        "The sensor stopped answering; the backup ended at the download of\n"
        "/Tffs0/InspRoot/InspLoc.001/REFIMAGE.001: Failure when receiving data from the peer (reply 150)";
    script.answer = PageOperations::kBackupFailed;
    script.error = EngineError::kDownload;
    script.errorDetail = detail;
    script.shortfall.inspectionsMissing = 1;
    Connect();
    page.BackupButton()->click();
    ASSERT_EQ(services.notices.size(), 1u);
    const QString notice = services.notices[0];
    EXPECT_TRUE(notice.startsWith("(ErrorCode=205)")) << notice.toStdString();
    EXPECT_TRUE(notice.endsWith(QString::fromStdString("\n\n" + detail))) << notice.toStdString();
    constexpr int kSmallScreen = 1024;
    const QFontMetrics metrics(DialogFont());
    for (const QString& line : notice.split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), kSmallScreen / 2 + 100) << line.toStdString();
    }
    CSupportMessageDlg dialog;
    dialog.SetText(notice);
    EXPECT_LE(dialog.width(), kSmallScreen);
    EXPECT_EQ(Message(), "\nERROR: Could Not Backup one or more saved inspection files");
    EXPECT_EQ(page.ShownStatusPicture(), 143);
    EXPECT_TRUE(page.ExitButton()->isEnabled());
    EXPECT_FALSE(page.CancelButton()->isVisible());
    EXPECT_FALSE(ArchiveExists());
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
    // The hidden firmware box is never offered, but is enabled exactly when
    // connected, as the content choice it follows is.
    std::map<std::string, bool> firmwareBoxEnabled;
    const auto take = [&](const std::string& state) {
        states.Take(state);
        EXPECT_FALSE(page.FirmwareCheck()->isVisible()) << state;
        firmwareBoxEnabled[state] = page.FirmwareCheck()->isEnabled();
    };
    flashlane_ui_test::DeliverOtherSensors(page);
    page.SetIPAddressText("127.62.1.5");
    take("idle");
    Connect();
    take("connected");
    script.during = [&] { take("busy"); };
    page.BackupButton()->click();
    take("done");
    EXPECT_EQ(firmwareBoxEnabled,
              (std::map<std::string, bool>{{"idle", false}, {"connected", true}, {"busy", false}, {"done", false}}));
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

// How text reaches the note: keys, the clipboard (its key), an input method.
enum class NoteInput { kTyped, kPasted, kComposed };

// The text goes in at the note's cursor as the user would put it there: a key
// for each character (Return for a line break), the paste key after the text
// was copied, or one text committed by an input method.
void PutIntoNote(QPlainTextEdit& edit, NoteInput input, QStringView text)
{
    switch (input) {
    case NoteInput::kTyped:
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString character = text.mid(i, units).toString();
            if (character == u"\n") {
                QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_Return, QString("\r"), Qt::NoModifier);
            } else if (character.front().unicode() < 0x80) {
                QTest::keyClick(&edit, character.front().toLatin1());
            } else {
                QTest::sendKeyEvent(QTest::Click, &edit, Qt::Key_unknown, character, Qt::NoModifier);
            }
            i += units;
        }
        break;
    case NoteInput::kPasted:
        QApplication::clipboard()->setText(text.toString());
        QTest::keySequence(&edit, QKeySequence::Paste);
        break;
    case NoteInput::kComposed: {
        QInputMethodEvent commit;
        commit.setCommitString(text.toString());
        QApplication::sendEvent(&edit, &commit);
        break;
    }
    }
}

// A note of the length, digits 0 to 9 over and over.
QString DigitsNote(int length)
{
    QString note;
    for (int i = 0; i < length; ++i) {
        note += QChar('0' + i % 10);
    }
    return note;
}

// An open note dialog holding the note, its cursor at the position.
void OpenNoteAt(CBackupNoteDlg& dialog, const QString& note, int position)
{
    dialog.SetNote(note);
    dialog.show();
    QTextCursor cursor = dialog.Edit()->textCursor();
    cursor.setPosition(position);
    dialog.Edit()->setTextCursor(cursor);
}

constexpr int kFullNote = CBackupNoteDlg::kMaxNoteLength;

// A text put into a note of digits.
struct NoteInputCase {
    const char* name;
    int length;    // of the note before
    int position;  // where the text goes in
    NoteInput input;
    QStringView text;
    QStringView kept;  // what the note takes of it
};

// The note as it is once it took the case's text.
QString NoteTaking(const QString& note, const NoteInputCase& c)
{
    return note.left(c.position) + c.kept.toString() + note.mid(c.position);
}

// The note holds at most 10,240 characters, wherever the user types, pastes
// or composes: what goes beyond is refused, and the note keeps all of its own
// text (its tail, out of sight, included). A character is taken whole or not
// at all: a surrogate pair (two units), a letter with its mark.
TEST(BackupNoteDialogTest, TheNoteHoldsAtMostTenThousandTwoHundredFortyCharacters)
{
    constexpr int kFull = kFullNote;
    using enum NoteInput;
    const NoteInputCase cases[] = {
        {"typed at the start of a full note", kFull, 0, kTyped, u"xyz", u""},
        {"typed in the middle of a full note", kFull, kFull / 2, kTyped, u"xyz", u""},
        {"typed at the end of a full note", kFull, kFull, kTyped, u"xyz", u""},
        {"pasted at the start of a full note", kFull, 0, kPasted, u"xyz", u""},
        {"pasted in the middle of a full note", kFull, kFull / 2, kPasted, u"xyz", u""},
        {"typed in the middle, two characters short", kFull - 2, kFull / 2, kTyped, u"xyz", u"xy"},
        {"pasted in the middle, two characters short", kFull - 2, kFull / 2, kPasted, u"wxyz", u"wx"},
        {"pasted at the start, room for all", kFull - 4, 0, kPasted, u"wxyz", u"wxyz"},
        {"Return in a full note", kFull, kFull / 2, kTyped, u"\n", u""},
        {"Return with room for one", kFull - 1, kFull / 2, kTyped, u"\nx", u"\n"},
        {"a pair typed with room for one unit", kFull - 1, kFull / 2, kTyped, u"\U0001F600", u""},
        {"a pair typed with room for two units", kFull - 2, kFull / 2, kTyped, u"\U0001F600x", u"\U0001F600"},
        {"pasted, the limit inside a pair", kFull - 3, kFull / 2, kPasted, u"ab\U0001F600c", u"ab"},
        {"pasted, the limit between a letter and its mark", kFull - 2, kFull / 2, kPasted, u"xe\u0301", u"x"},
        {"pasted with a pair, room for all", kFull - 5, kFull / 2, kPasted, u"w\U0001F600yz", u"w\U0001F600yz"},
        {"pasted with CR LF, room for all", kFull - 3, kFull / 2, kPasted, u"a\r\nb", u"a\nb"},
        {"composed, the limit inside a pair", kFull - 1, kFull / 2, kComposed, u"\U0001F600", u""},
        {"composed in the middle, two characters short", kFull - 2, kFull / 2, kComposed, u"wxyz", u"wx"},
    };
    const QString digits = DigitsNote(kFull);
    for (const NoteInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBackupNoteDlg dialog;
        const QString note = digits.left(c.length);
        OpenNoteAt(dialog, note, c.position);
        PutIntoNote(*dialog.Edit(), c.input, c.text);
        const QString expected = NoteTaking(note, c);
        EXPECT_EQ(FirstDifference(dialog.Edit()->toPlainText(), expected), -1);
        EXPECT_EQ(dialog.Edit()->textCursor().position(), c.position + c.kept.size());
        dialog.SaveButton()->click();
        EXPECT_EQ(FirstDifference(dialog.Note(), expected), -1);
    }
}

// An undo takes back exactly what the note took of an input (nothing of what
// it refused), a redo brings that again, and the history goes on working: a
// later edit is undone and redone as well. Undo and redo are their keys.
TEST(BackupNoteDialogTest, UndoAndRedoBringBackExactlyWhatTheNoteHeld)
{
    constexpr int kFull = kFullNote;
    using enum NoteInput;
    const NoteInputCase cases[] = {
        {"typed in the middle, one character short", kFull - 1, kFull / 2, kTyped, u"xyz", u"x"},
        {"typed at the end, one character short", kFull - 1, kFull - 1, kTyped, u"xyz", u"x"},
        {"typed at the start of a full note", kFull, 0, kTyped, u"xyz", u""},
        {"pasted in the middle, two characters short", kFull - 2, kFull / 2, kPasted, u"wxyz", u"wx"},
        {"pasted, the limit inside a pair", kFull - 3, kFull / 2, kPasted, u"ab\U0001F600", u"ab"},
        {"a pair typed with room for one unit", kFull - 1, kFull / 2, kTyped, u"\U0001F600", u""},
        {"pasted below the limit, room for all", kFull - 10, kFull / 2, kPasted, u"wxyz", u"wxyz"},
    };
    const QString digits = DigitsNote(kFull);
    for (const NoteInputCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBackupNoteDlg dialog;
        QPlainTextEdit& edit = *dialog.Edit();
        const QString note = digits.left(c.length);
        OpenNoteAt(dialog, note, c.position);
        PutIntoNote(edit, c.input, c.text);
        const QString taken = NoteTaking(note, c);
        EXPECT_EQ(FirstDifference(edit.toPlainText(), taken), -1);
        QTest::keySequence(&edit, QKeySequence::Undo);
        EXPECT_EQ(FirstDifference(edit.toPlainText(), note), -1);
        QTest::keySequence(&edit, QKeySequence::Redo);
        EXPECT_EQ(FirstDifference(edit.toPlainText(), taken), -1);
        QTest::keySequence(&edit, QKeySequence::Undo);
        EXPECT_EQ(FirstDifference(edit.toPlainText(), note), -1);
        // A later edit: the note's first character, selected, typed over.
        QTest::keyClick(&edit, Qt::Key_Home, Qt::ControlModifier);
        QTest::keyClick(&edit, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&edit, 'q');
        const QString edited = "q" + note.mid(1);
        EXPECT_EQ(FirstDifference(edit.toPlainText(), edited), -1);
        QTest::keySequence(&edit, QKeySequence::Undo);
        EXPECT_EQ(FirstDifference(edit.toPlainText(), note), -1);
        QTest::keySequence(&edit, QKeySequence::Redo);
        EXPECT_EQ(FirstDifference(edit.toPlainText(), edited), -1);
        dialog.SaveButton()->click();
        EXPECT_EQ(FirstDifference(dialog.Note(), edited), -1);
    }
}

// A note opened longer than the limit is cut between characters: here the
// limit falls inside the last one, which is left out whole.
TEST(BackupNoteDialogTest, ANoteOpenedBeyondTheLimitIsCutBetweenCharacters)
{
    const QString head = DigitsNote(kFullNote - 1);
    for (const QStringView last : {QStringView(u"\U0001F600"), QStringView(u"e\u0301")}) {
        SCOPED_TRACE(last.toString().toStdString());
        CBackupNoteDlg dialog;
        dialog.SetNote(head + last.toString());
        EXPECT_EQ(FirstDifference(dialog.Note(), head), -1);
        EXPECT_EQ(FirstDifference(dialog.Edit()->toPlainText(), head), -1);
    }
}

}  // namespace
}  // namespace flashlane
