/*
 * Drives the engine's callbacks by hand and checks what the page makes of them, with no sensor
 * involved. Calls on the page's own engine come out in the message label, progress bar, operation
 * label and status picture, while questions, notices and save dialogs go to recorded services that
 * return scripted answers. A test therefore sets the answers before the call that consumes them
 * and reads the recorded texts afterwards. The tests on error notices and backup names call the
 * page directly, without going through the engine.
 */
#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/CBasePg.h"
#include "ui/CSortListCtrl.h"
#include "ui/MessageDialogs.h"
#include "ui/StatusPictures.h"

namespace flashlane {
namespace {

// Operation codes as ReportStatus takes them; the page turns each into its own message text, such
// as 1 into "Establishing Connection...".
constexpr int kConnect = 1;
constexpr int kWriting = 18;
constexpr int kReboot = 21;
constexpr int kRebooting = 22;

class EngineCallbackTest : public ::testing::Test, protected flashlane_ui_test::PageFixture<> {
protected:
    // Qt reports a child widget as visible only while its window is shown, so the isVisible checks
    // depend on this.
    void SetUp() override { page.show(); }
    std::string Message() const { return page.MessageLabel()->text().toStdString(); }
    QProgressBar& Bar() const { return *page.Progress(); }
    // Entries differ only in their names, so whatever the engine decides about such a list comes
    // from the names.
    FileEntryList Files(const std::vector<std::string>& names)
    {
        FileEntryList list;
        for (const std::string& name : names) {
            list.push_back(FileEntry("/Tffs0/", name, 100, ""));
        }
        return list;
    }
    // The page belongs to the base class and is built first, so the reference can be bound here.
    PageProgrammer& engine = page.Engine();
};

TEST_F(EngineCallbackTest, StartWithoutTotalGivesTenStepsAndProgressChangesNothingButPumps)
{
    // With a total of 0 there is nothing to scale by, and the bar falls back to 10 steps.
    engine.ReportStatus(kConnect, Phase::Start, "", 0, 0);
    EXPECT_EQ(Message(), "Establishing Connection...");
    EXPECT_EQ(Bar().maximum(), 10);
    EXPECT_EQ(Bar().value(), 0);
    bool pumped = false;
    // A zero timer fires only when events are processed, so the flag proves that the Progress
    // report itself ran the event loop.
    QTimer::singleShot(0, [&pumped] { pumped = true; });
    engine.ReportStatus(kConnect, Phase::Progress, "detail", 4, 0);
    EXPECT_TRUE(pumped);
    EXPECT_EQ(Bar().value(), 0);
    EXPECT_EQ(Message(), "Establishing Connection...");
}

TEST_F(EngineCallbackTest, KeysHandledWhileAnOperationPumpsAreNotPageCommands)
{
    // Keyboard focus takes effect only in the active window, so this comes before setFocus.
    QApplication::setActiveWindow(&page);
    page.SensorList()->setFocus();
    // Queued now but fired inside PumpMessages, so the key arrives while the page counts as
    // pumping and must not toggle the detail flag.
    QTimer::singleShot(0, &page, [this] { QTest::keyClick(page.SensorList(), Qt::Key_F1, Qt::ControlModifier); });
    engine.PumpMessages();
    EXPECT_EQ(page.m_bDetailText, 0);
    EXPECT_FALSE(page.IsPumping());
    // The same key outside the pump does toggle the flag, which shows that the first press was
    // ignored and not merely lost.
    QTest::keyClick(page.SensorList(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(page.m_bDetailText, 1);
}

TEST_F(EngineCallbackTest, LargeTotalsAreScaledToTenThousandSteps)
{
    engine.ReportStatus(kWriting, Phase::Start, "", 0, 100000);
    EXPECT_EQ(Message(), "Writing New Files To Sensor...\n(This Operation May Take Several Minutes)");
    EXPECT_EQ(Bar().maximum(), 10000);
    // Half of the total: 50000 * 10000 / 100000 = 5000 steps.
    engine.ReportStatus(kWriting, Phase::Progress, "Inspect.tcl", 50000, 100000);
    EXPECT_EQ(Bar().value(), 5000);
    EXPECT_EQ(Message(), "Writing New Files To Sensor...\n(This Operation May Take Several Minutes)");
    // Progress amounts are increments, not positions: 50000 + 60000 = 110000 exceeds the total, so
    // the bar stops at its maximum of 10000. Read as a position, 60000 would give 6000.
    engine.ReportStatus(kWriting, Phase::Progress, "Inspect.tcl", 60000, 100000);
    EXPECT_EQ(Bar().value(), 10000);
    engine.ReportStatus(kWriting, Phase::Done, "", 0, 100000);
    EXPECT_EQ(Bar().value(), 0);
    EXPECT_EQ(Message(), "");
}

TEST_F(EngineCallbackTest, DetailTextsShowForRebootingAlwaysAndOtherwiseOnlyWhenAsked)
{
    engine.ReportStatus(kReboot, Phase::Start, "", 0, 5);
    EXPECT_EQ(page.ShownStatusPicture(), StatusPicture::kWarning);
    EXPECT_TRUE(page.StatusPictureLabel()->isVisible());
    // The detail flag is still 0 here; the rebooting operation shows its detail line regardless,
    // while the connect report below keeps it hidden until the flag is set.
    engine.ReportStatus(kRebooting, Phase::Progress, "waited 10 s", 1, 30);
    EXPECT_EQ(Message(), "Sensor Rebooting (DO NOT Cycle Power)...\nwaited 10 s");
    engine.ReportStatus(kConnect, Phase::Progress, "logged in", 1, 5);
    EXPECT_EQ(Message(), "Establishing Connection...");
    page.m_bDetailText = 1;
    engine.ReportStatus(kConnect, Phase::Progress, "logged in", 1, 5);
    EXPECT_EQ(Message(), "Establishing Connection...\nlogged in");
}

TEST_F(EngineCallbackTest, FailureNamesTheOperationAndTheEngineTextOnlyWithDetails)
{
    // The operation's name is shown even without details; the engine's own text is added as a
    // second line only once the flag is set.
    engine.ReportStatus(kConnect, Phase::Failure, "connect refused", 0, 0);
    EXPECT_EQ(Message(), "[FAILURE] Establishing Connection...");
    page.m_bDetailText = 1;
    engine.ReportStatus(kConnect, Phase::Failure, "connect refused", 0, 0);
    EXPECT_EQ(Message(), "[FAILURE] Establishing Connection...\nconnect refused");
}

TEST_F(EngineCallbackTest, OperationLabelCountsOperations)
{
    engine.ReportOperation(2, 5, "Update");
    EXPECT_EQ(page.OperationLabel()->text(), "Update Operation 2 of 5");
    page.ClearStatus();
    EXPECT_EQ(page.OperationLabel()->text(), "");
    EXPECT_FALSE(page.StatusPictureLabel()->isVisible());
}

TEST_F(EngineCallbackTest, InspectionLossIsAskedOnlyForLocationsBeyondTheTarget)
{
    // Both inspection names carry location 12, which a limit of 12 still keeps, and lmsx.cam
    // carries no location, so nothing is asked.
    EXPECT_TRUE(engine.ConfirmInspectionLoss(12, Files({"Insp0012.ins", "INSPECT.012", "lmsx.cam"})));
    EXPECT_TRUE(services.questions.empty());

    services.answers = {2};
    // Location 3 is within 8 and stays out of the text. Locations 9 and 11 are listed with three
    // digits, the latter taken from the extension of REFIMAGE.011. Answer 2 declines, so the
    // result is false.
    EXPECT_FALSE(engine.ConfirmInspectionLoss(8, Files({"Insp0003.ins", "Insp0009.ins", "REFIMAGE.011"})));
    ASSERT_EQ(services.questions.size(), 1u);
    EXPECT_EQ(services.questions[0].first, "Confirm Loss of Inspections?");
    EXPECT_EQ(services.questions[0].second,
              "The firmware target you chose will only keep inspections from location 1 to 8.\n"
              "Inspections from the following locations will be deleted from the Sensor if you\n"
              "continue with the update:\n009\n011\n\nDo you wish to proceed with this update?");

    services.answers = {1};
    // A target of -1 is treated as a limit of 12. Locations 13 to 18 all lie beyond it, and with
    // six of them the text gives a count where the two above were listed.
    EXPECT_TRUE(engine.ConfirmInspectionLoss(-1, Files({"Insp0013.ins", "Insp0014.ins", "Insp0015.ins",
                                                        "Insp0016.ins", "Insp0017.ins", "Insp0018.ins"})));
    EXPECT_EQ(services.questions[1].second,
              "The firmware target you chose will only keep inspections from location 1 to 12.\n"
              "You currently have 6 inspections located outside of that range that will be deleted\n"
              "from the Sensor if you continue with the update.\n\nDo you wish to proceed with this update?");
}

TEST_F(EngineCallbackTest, BackupFilesMustMatchTheirManifestDigests)
{
    FileEntryList manifest;
    manifest.push_back(FileEntry("", "LMSX.CAM", 10, "0123456789ABCDEF0123456789ABCDEF"));
    FileEntryList unpacked;
    // Name and digest differ from the manifest only in letter case, and the folder differs too;
    // none of this counts as a mismatch.
    unpacked.push_back(FileEntry("/tmp/x/", "lmsx.cam", 10, "0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(engine.VerifyBackupFiles(manifest, unpacked));
    // A backup without manifest entries has nothing to be compared with and passes.
    EXPECT_TRUE(engine.VerifyBackupFiles(FileEntryList(), unpacked));
    EXPECT_TRUE(services.notices.empty());

    // A wrong digest and, below, a file absent from the unpacked list both fail, with one notice
    // each.
    unpacked.entries[0].key = "ffffffffffffffffffffffffffffffff";
    EXPECT_FALSE(engine.VerifyBackupFiles(manifest, unpacked));
    EXPECT_FALSE(engine.VerifyBackupFiles(manifest, FileEntryList()));
    ASSERT_EQ(services.notices.size(), 2u);
    EXPECT_EQ(services.notices[0], "Corrupt Backup File Detected.\n\nPlease contact Mervane Engineering for "
                                   "assistance in recovering information from this file.");
}

TEST_F(EngineCallbackTest, CancelRequestCleansUpAndResetsThePage)
{
    EXPECT_FALSE(engine.IsAbortRequested());
    const std::string work = folder.path() + "/work/";
    std::filesystem::create_directories(work);
    const std::string kept = folder.Write("kept.txt", "x");
    folder.Write("work/part.bk", "partial");
    engine.RegisterTemporaryFile("part.bk", work);
    // Registered but never written: the cleanup has to cope with a file that is already gone.
    engine.RegisterTemporaryFile("gone.bk", work);
    // The restore's folder as the engine names it, on the work drive.
    const flashlane_test::TempLocalDrive drive;
    const std::string restoreFolder = drive.path() + "/temp_deleteMe42";
    std::filesystem::create_directories(restoreFolder + "/FirmwareBackup");
    // The engine gets the Windows form of the path; the folder created above is the same one on
    // the temporary drive, as its removal below confirms.
    engine.SetRestoreTemporaryFolder("C:\\temp_deleteMe42\\");
    page.CancelButton()->show();
    const int resetsBefore = page.resets;  // showing the page resets it too

    page.CancelButton()->click();
    EXPECT_EQ(page.m_bCancelRequested, 1);
    // This call consumes the request: the flag is 1 just before it and 0 afterwards. A second call
    // would no longer report the same cancel, so the caller has to act on the first true.
    EXPECT_TRUE(engine.IsAbortRequested());
    EXPECT_FALSE(std::filesystem::exists(work + "part.bk"));
    EXPECT_FALSE(std::filesystem::exists(restoreFolder));
    EXPECT_TRUE(std::filesystem::exists(kept));
    // Deleting the files leaves their entries registered; an entry goes only through
    // RemoveTemporaryFile, which ignores letter case.
    EXPECT_EQ(page.m_TemporaryFiles.size(), 2u);
    EXPECT_EQ(page.resets, resetsBefore + 1);
    EXPECT_EQ(page.m_bCancelRequested, 0);
    EXPECT_FALSE(page.CancelButton()->isVisible());
    page.RemoveTemporaryFile("PART.BK");
    EXPECT_EQ(page.m_TemporaryFiles.size(), 1u);
}

TEST_F(EngineCallbackTest, ErrorNoticesShowTheCodesTextOrTheGivenText)
{
    page.ShowError(201);
    // The free-text code shows the given text as it is, without an error code line, even when
    // empty. Code 999 below does the reverse: it drops the given text for a general one.
    page.ShowError(CBasePg::kFreeTextNotice, "");
    page.ShowError(999, "ignored");
    ASSERT_EQ(services.notices.size(), 3u);
    // 31 characters are the 15 of "(ErrorCode=201)", two line breaks and the 14 of "The
    // connection".
    EXPECT_EQ(services.notices[0].left(31), "(ErrorCode=201)\n\nThe connection");
    EXPECT_EQ(services.notices[1], "");
    EXPECT_TRUE(services.notices[2].startsWith("(ErrorCode=999)\n\nA error was detected"));
    services.answers = {2};
    EXPECT_EQ(page.AskQuestion("Heading", "Text"), 2);
}

TEST_F(EngineCallbackTest, ProposedBackupNameIsCompletedWithTheBackupExtension)
{
    page.SetIPAddressText("127.62.1.5");
    services.saveAnswer = QString::fromStdString(folder.path() + "/chosen.zip");
    EXPECT_EQ(page.AskBackupFileName(), folder.path() + "/chosen.bk");
    ASSERT_EQ(services.saveRequests.size(), 1u);
    EXPECT_EQ(services.saveRequests[0][0], "Backup File SAVE_AS");
    EXPECT_EQ(services.saveRequests[0][1].toStdString(), settings.Folder());
    // Only the start and end of the proposed name are checked; the address goes in with its dots
    // turned into underscores.
    EXPECT_TRUE(services.saveRequests[0][2].startsWith("SB"));
    EXPECT_TRUE(services.saveRequests[0][2].endsWith("_IP127_62_1_5.bk"));
    // A cleared answer stands for a cancelled dialog, which yields an empty path.
    services.saveAnswer.clear();
    EXPECT_EQ(page.AskBackupFileName(), "");
}

// The dialog asks before a chosen file is replaced; the ".bk" it gets may
// name another file, perhaps another sensor's backup, which is replaced only
// when the user says so. No shows the dialog again where the user was.
TEST_F(EngineCallbackTest, ABackupFileTheExtensionLeadsToIsReplacedOnlyWhenTheUserSaysSo)
{
    const std::string older = folder.path() + "/old.bk";
    folder.Write("old.bk", "another sensor's backup");
    const std::string chosenFolder = folder.path();
    struct Case {
        const char* name;
        std::vector<QString> choices;  // the dialog's answers in turn ("" cancels)
        std::deque<int> answers;       // to the question, in turn
        size_t questions;
        std::string path;
    };
    // The question depends on whether completing the extension changed the name: "old" and
    // "old.zip" both become old.bk, which exists, so it is asked. "old.bk" was already confirmed
    // in the dialog, and fresh.bk does not exist.
    const Case cases[] = {
        {"no extension, replaced", {"old"}, {CConfirmDlg::kYes}, 1, older},
        {"another extension, replaced", {"old.zip"}, {CConfirmDlg::kYes}, 1, older},
        {"declined, another name chosen", {"old.zip", "new"}, {CConfirmDlg::kNo}, 1, chosenFolder + "/new.bk"},
        {"declined, then cancelled", {"old", ""}, {CConfirmDlg::kNo}, 1, ""},
        {"the file the dialog asked about", {"old.bk"}, {}, 0, older},
        {"no file there", {"fresh.zip"}, {}, 0, chosenFolder + "/fresh.bk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One page and one set of services serve all cases, so the records of the previous case
        // must go before they are counted.
        services.saveRequests.clear();
        services.questions.clear();
        services.saveAnswers.clear();
        for (const QString& choice : c.choices) {
            // An empty choice stays empty; with the folder put before it, it would no longer mean
            // cancel.
            services.saveAnswers.push_back(choice.isEmpty() ? choice : QString::fromStdString(chosenFolder + "/") + choice);
        }
        services.answers = c.answers;
        EXPECT_EQ(page.AskBackupFileName(), c.path);
        ASSERT_EQ(services.questions.size(), c.questions);
        if (c.questions != 0) {
            EXPECT_EQ(services.questions[0].first, "Confirm Save As");
            EXPECT_EQ(services.questions[0].second.toStdString(), older + " already exists.\nDo you want to replace it?");
        }
        // One dialog per choice: every scripted choice was used and no further dialog was opened.
        ASSERT_EQ(services.saveRequests.size(), c.choices.size());
        if (c.choices.size() > 1) {
            EXPECT_EQ(services.saveRequests[1][1].toStdString(), chosenFolder) << "asked again where the user was";
            // The name is offered again as the user typed it, "old.zip" and not the completed
            // "old.bk".
            EXPECT_EQ(services.saveRequests[1][2], c.choices[0]);
        }
        // Holds for the replaced cases too: asking for the name only returns a path and leaves the
        // existing file as it was, so later cases still find it.
        EXPECT_EQ(flashlane_test::FileBytes(older), "another sensor's backup");
    }
}

}  // namespace
}  // namespace flashlane
