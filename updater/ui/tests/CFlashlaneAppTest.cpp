/*
 * Checks how the application starts: the static command-line parsing first, then whole
 * applications built by the fixture on a temporary folder. A test prepares folders and settings,
 * calls Start with a command line and a working folder, and then inspects the sheet, its pages and
 * their engines, or the file system. The order matters, because clean-up of leftovers, the choice
 * of mode and the setup of the work drive happen during Start, so whatever they depend on must
 * exist before it. Later tests cover how a busy page holds the sheet open and how destroying the
 * application stops discovery and removes the work drive.
 */
#include "ui/CFlashlaneApp.h"

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/tests/UpdateTestSupport.h"
#include "engine/LocalPath.h"
#include "engine/PrivateWorkDrive.h"
#include "engine/ReplacementFile.h"
#include "engine/WorkFolder.h"
#include "ui/CBackupPg.h"
#include "ui/CFlashdeskPropertySheet.h"
#include "ui/CHotTabCtrl.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CRestorePg.h"
#include "ui/CSortListCtrl.h"
#include "ui/CUpdatePg.h"

namespace flashlane {
namespace {

TEST(StartupSwitchTest, RootSwitchValueIsCleanedAndKeepsItsCase)
{
    // A single space does not end an unquoted value, but the next switch does: "/srv/media
    // /FLASHRUN" gives "/srv/media", while "/media/op/Release 5" stays whole. Quotes and outer
    // blanks are stripped, and a missing switch gives the same empty string as an empty value.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/ROOT=/media/op/Release 5", "/media/op/Release 5"},
        {"/root=/srv/media /FLASHRUN", "/srv/media"},
        {"/ROOT=\"/srv/My Media\" /FLASHRUN", "/srv/My Media"},
        {"/FLASHRUN /Root=  \"/srv/a b\"", "/srv/a b"},
        {"/ROOT=/srv/media   ", "/srv/media"},
        {"/ROOT=", ""},
        {"/ROOT=\"\"", ""},
        {"/FLASHRUN", ""},
    };
    for (const auto& [line, root] : cases) {
        EXPECT_EQ(CFlashlaneApp::RootFromCommandLine(line), root) << line;
    }
}

TEST(StartupSwitchTest, EitherSwitchInAnyCaseSelectsUpdaterMode)
{
    // The switch may follow other arguments, as after "-v", and its letter case is ignored.
    for (const char* line : {"/FLASHRUN", "/flashrun", "/Root=/x", "-v /ROOT=/x"}) {
        EXPECT_TRUE(CFlashlaneApp::RequestsUpdaterMode(line)) << line;
    }
    // Near misses must not match: a mere beginning of a switch, a name without its slash, and a
    // longer name such as "/ROOTS".
    for (const char* line : {"", "/FLASH", "ROOT=/x", "/ROOTS"}) {
        EXPECT_FALSE(CFlashlaneApp::RequestsUpdaterMode(line)) << line;
    }
    EXPECT_EQ(CFlashlaneApp::Title(true), "Lumisight Flashlane (v2.7.1)");
    EXPECT_EQ(CFlashlaneApp::Title(false), "Lumisight Flashward (v2.7.1)");
}

// Fixture that owns one application and feeds it the bench's services, discovery client and
// settings. It is a derived class, so its app member is destroyed before those base members that
// the application was given.
class StartupTest : public ::testing::Test, protected flashlane_ui_test::PageTestBench {
protected:
    // The program's colours are application-wide; other tests run without them.
    void TearDown() override
    {
        // Resetting an empty pointer does nothing, so tests that already dropped the application
        // to check its shutdown can still pass through here.
        app.reset();
        qApp->setStyleSheet("");
    }
    // An empty optional for workingFolder stands for a folder that could not be read. The returned
    // reference is good until app is reset or replaced. A second call constructs the new
    // application before the old one is destroyed, so both exist for a moment.
    CFlashlaneApp& Start(const std::string& commandLine, const std::optional<std::string>& workingFolder)
    {
        app = std::make_unique<CFlashlaneApp>(services, *discovery.client, settings);
        app->Build(commandLine, workingFolder);
        return *app;
    }
    // The tips come back in tab order, so one comparison checks which pages are present and how
    // they are arranged.
    std::vector<std::string> TabTips() const
    {
        std::vector<std::string> tips;
        const QTabWidget* tabs = app->Sheet()->Tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            tips.push_back(tabs->tabToolTip(i).toStdString());
        }
        return tips;
    }
    // The sole owner: sheet, page and engine pointers taken from it must not be used after
    // reset().
    std::unique_ptr<CFlashlaneApp> app;
};

// The distinct colours of a rectangle of the widget's picture.
int ColoursIn(QWidget& widget, const QRect& area)
{
    // The area is in widget coordinates but is used to index pixels, which agrees at a device
    // pixel ratio of 1.
    const QImage picture = widget.grab().toImage();
    std::set<QRgb> colours;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=: a
    // box 13 wide starting at 0 has right() == 12.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            colours.insert(picture.pixel(x, y));
        }
    }
    // A result of 1 means a flat patch, with nothing drawn that can be told from its background.
    return static_cast<int>(colours.size());
}

TEST_F(StartupTest, InTheProgramsColoursCheckBoxesShowTheirBoxAndDisabledButtonsLookDisabled)
{
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    started.Sheet()->show();
    // The element type is spelled out because the three pages have different pointer types, from
    // which no common list type can be deduced.
    for (CBasePg* page : std::initializer_list<CBasePg*>{started.UpdatePage(), started.BackupPage(),
                                                       started.RestorePage()}) {
        page->show();
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            SCOPED_TRACE(box->text().toStdString());
            // Unchecked, so a tick cannot supply the second colour: the outline of the box itself
            // has to.
            box->setChecked(false);
            for (const bool enabled : {true, false}) {
                box->setEnabled(enabled);
                QStyleOptionButton option;
                option.initFrom(box);
                // The style is asked where it puts the indicator, so the label's text, which has
                // colours of its own, is left out of the count.
                const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                EXPECT_GT(ColoursIn(*box, indicator), 1) << "enabled " << enabled;
            }
        }
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            button->setEnabled(true);
            const QImage enabled = button->grab().toImage();
            button->setEnabled(false);
            // QImage compares contents, so this fails if the style sheet paints both states alike.
            EXPECT_NE(button->grab().toImage(), enabled);
            button->setEnabled(true);
        }
    }
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(*started.Sheet(), "sheet-in-program-colours"));
}

TEST_F(StartupTest, PlatformFolderSelectsUpdaterModeWithTheWorkingFolderAsRoot)
{
    // With an empty command line this folder is the only thing that can select updater mode. The
    // manager test starts the same way without it.
    std::filesystem::create_directories(folder.path() + "/R8Platform");
    CFlashlaneApp& started = Start("", folder.path());
    EXPECT_TRUE(started.IsUpdaterMode());
    EXPECT_EQ(started.MediaRoot(), folder.path());
    EXPECT_EQ(started.Sheet()->windowTitle(), "Lumisight Flashlane (v2.7.1)");
    ASSERT_EQ(started.Sheet()->Tabs()->count(), 3);
    EXPECT_EQ(started.Sheet()->Tabs()->widget(0), started.UpdatePage());
    EXPECT_EQ(TabTips(), (std::vector<std::string>{CFlashdeskPropertySheet::kUpdateTip,
                                                   CFlashdeskPropertySheet::kBackupTip,
                                                   CFlashdeskPropertySheet::kRestoreTip}));
    // The pages reach each other through these links, so they are checked against the sheet's own
    // instances.
    EXPECT_EQ(started.UpdatePage()->BackupPage(), started.BackupPage());
    EXPECT_EQ(started.UpdatePage()->RestorePage(), started.RestorePage());
    EXPECT_EQ(started.BackupPage()->UpdatePage(), started.UpdatePage());
    EXPECT_EQ(started.RestorePage()->BackupPage(), started.BackupPage());
    EXPECT_EQ(started.BackupPage()->RestorePage(), started.RestorePage());
    for (CBasePg* page : {static_cast<CBasePg*>(started.UpdatePage()), static_cast<CBasePg*>(started.BackupPage()),
                          static_cast<CBasePg*>(started.RestorePage())}) {
        // The root is kept both by the page and by its engine, and the two have to agree.
        EXPECT_EQ(page->MediaRoot(), folder.path());
        EXPECT_EQ(page->Engine().MediaRoot(), folder.path());
    }
}

TEST_F(StartupTest, OtherFoldersStartTheManagerWithTwoPages)
{
    CFlashlaneApp& started = Start("", folder.path());
    EXPECT_FALSE(started.IsUpdaterMode());
    EXPECT_EQ(started.Sheet()->windowTitle(), "Lumisight Flashward (v2.7.1)");
    ASSERT_EQ(started.Sheet()->Tabs()->count(), 2);
    EXPECT_EQ(started.Sheet()->Tabs()->widget(0), started.BackupPage());
    EXPECT_EQ(TabTips(), (std::vector<std::string>{CFlashdeskPropertySheet::kBackupTip,
                                                   CFlashdeskPropertySheet::kRestoreTip}));
    // In manager mode the update page object still exists, but it has no tab, no root, and no link
    // from the backup page.
    EXPECT_EQ(started.BackupPage()->UpdatePage(), nullptr);
    EXPECT_EQ(started.UpdatePage()->MediaRoot(), "");
}

// What killed operations left goes at the next start, known by the record of
// what they made: a backup's temporary archive and work folder in the folder
// backups are saved to, another's archive in the folder of the last backup,
// and a restore's unpacked files in a killed Flashlane's work folder. The
// user's files, folders and links there that are named like ours stay as
// they were, and so does a file that took the place of our archive.
TEST_F(StartupTest, WhatKilledOperationsLeftGoesAtTheNextStart)
{
    const std::string saves = folder.path() + "/saves/";
    const std::string last = folder.path() + "/last/";
    // Written before Start, since the clean-up takes the folders to look in from these settings.
    // The browse path names a file, and its folder is the one that counts.
    settings.WriteSavePath(saves);
    settings.WriteBrowsePath(last + "old.bk");
    for (const char* place : {"saves/", "last/"}) {
        std::filesystem::create_directories(folder.File(place));
        folder.Write(std::string(place) + "old.bk", "the user's backup");
        ASSERT_TRUE(flashlane_test::WriteLookAlikeTemporaries(folder, place));
    }
    const std::vector<std::string> killed = flashlane_test::RunAndKill([&] {
        // Allocated with new and never deleted, so no destructor tidies up and the files stay
        // behind as after a real kill.
        auto* archive = new ReplacementFile;
        auto* work = new WorkFolder;
        auto* other = new ReplacementFile;
        auto* replaced = new ReplacementFile;
        auto* drive = new PrivateWorkDrive;
        // The first failure ends the chain and returns an empty list, which the size check below
        // turns into a test failure.
        if (!archive->Create(saves + "old.bk") || !work->Create(saves + "old.bk") ||
            !other->Create(last + "old.bk") || !replaced->Create(last + "old.bk") || !drive->Create()) {
            return std::vector<std::string>{};
        }
        // Gives the work folder some content, so removing it has to take more than deleting an
        // empty directory.
        std::ofstream(work->Path() + "/LMSX.CAM") << "camera bytes";
        // Resolved only after drive->Create(), so "C:" leads into the new private work folder and
        // the unpacked files land there.
        const std::string restore = LocalPath("C:\\temp_deleteMe123");
        std::filesystem::create_directories(restore + "/Firmware");
        std::ofstream(restore + "/LMSX.CAM") << "camera bytes";
        // The order is relied on below: 0 archive, 1 work folder, 2 the other archive, 3 work
        // drive, 4 the archive whose place is taken.
        return std::vector<std::string>{archive->Path(), work->Path(), other->Path(), drive->Path(),
                                        replaced->Path()};
    });
    ASSERT_EQ(killed.size(), 5u);
    // rename replaces the archive at that path. The recorded path still exists, but the file there
    // is now a different one, so a clean-up that went by path alone would delete the user's file.
    std::filesystem::rename(folder.Write("saved", "the user's file"), killed[4]);
    // What the start is to leave: all but what the killed operations made.
    const auto without = [](const std::string& place, const std::vector<std::string>& made) {
        std::map<std::string, std::string> snapshot = flashlane_test::FolderSnapshot(place);
        for (const std::string& path : made) {
            // Snapshot keys are relative to the place. An erase count of 1 also proves that the
            // item was really there before the start, so its later absence means something.
            EXPECT_EQ(snapshot.erase(std::filesystem::path(path).lexically_relative(place).string()), 1u) << path;
        }
        return snapshot;
    };
    // Both expectations are taken before Start. killed[4] is deliberately not subtracted from the
    // second, so it has to survive there.
    const auto savesLeft = without(saves, {killed[0], killed[1], killed[1] + "/LMSX.CAM"});
    const auto lastLeft = without(last, {killed[2]});

    Start("", folder.path());
    EXPECT_EQ(flashlane_test::FolderSnapshot(saves), savesLeft);
    EXPECT_EQ(flashlane_test::FolderSnapshot(last), lastLeft);
    EXPECT_FALSE(std::filesystem::exists(killed[3])) << "the killed Flashlane's work folder, the restore's files in it";
    EXPECT_EQ(flashlane_test::FileBytes(killed[4]), "the user's file");
}

// The work drive "C:" of a running Flashlane is a folder of its own: fresh,
// private, in the user's cache folder, never the folder it was started
// from; it goes when the program ends.
TEST_F(StartupTest, TheWorkDriveIsAPrivateFolderOfTheRun)
{
    const std::string before = LocalDriveRoot();
    Start("", folder.path());
    const std::string drive = LocalDriveRoot();
    // rfind with position 0 can match only at the beginning, which makes this a "starts with"
    // test. XDG_CACHE_HOME must be set, as a string is built from its value.
    EXPECT_EQ(drive.rfind(std::string(std::getenv("XDG_CACHE_HOME")) + "/flashlane/", 0), 0u) << drive;
    struct stat status {};
    ASSERT_EQ(stat(drive.c_str(), &status), 0) << drive;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask drops the file type bits. 0700 leaves access to the owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(drive));
    // canonical resolves links, so two spellings of one directory cannot pass as different
    // folders.
    EXPECT_NE(std::filesystem::canonical(drive), std::filesystem::canonical(folder.path()));
    // Ending the application must both delete the folder and put the previous drive root back.
    app.reset();
    EXPECT_FALSE(std::filesystem::exists(drive));
    EXPECT_EQ(LocalDriveRoot(), before);
}

// A connect queries the sensor, whose files (boot information, hardware key,
// system archive) go to "C:" and are deleted there: the folder Flashlane was
// started from keeps the user's files of those names, in any letter case.
TEST_F(StartupTest, AConnectLeavesTheWorkingFolderAsItWas)
{
    const std::string working = folder.path() + "/home";
    std::filesystem::create_directories(working);
    for (const char* name : {"Bootup.txt", "hwconfig.key", "LMSX_SYS.NVA", "Lmsx_Sys.Nvb", "lmsx_sys.nvm", "notes"}) {
        folder.Write(std::string("home/") + name, std::string("the user's ") + name);
    }
    const std::map<std::string, std::string> before = flashlane_test::FolderSnapshot(working);
    const std::filesystem::path started = std::filesystem::current_path();
    // The current directory belongs to the whole process. It is moved into the user's folder so
    // that any file written under a relative name would show up in the snapshot.
    std::filesystem::current_path(working);
    Start("", working);
    flashlane_test::ScriptedShell shell(folder, flashlane_test::ShellScript(flashlane_test::QuerySensorShell("1.2.3")));
    FWProgrammer& engine = app->BackupPage()->Engine();
    engine.SetShellPort(shell.port());
    engine.SetWaits(flashlane_test::ShortWaits());
    const std::map<std::string, std::string> files = {
        {"/Tffs0/R8Quay.gz", "m"},
        {"/RamDisk0/Bootup.txt", flashlane_test::BootInfo("R8 QUAY", "1.2.3", "00:1A:2B:3C:4D:5E")},
        {"/Tffs0/HWCONFIG.KEY", "[SensorDescription]\nResource.HardwareID=R8Type4\n"}};
    // The connector holds a reference to the local files map, while the engine lives on until
    // TearDown, so it must not connect again after this test body.
    engine.SetFtpConnector([&files](const std::string&, const LoginTexts&, std::string&) {
        return std::unique_ptr<FtpConnection>(flashlane_test::SensorFilesConnection(files));
    });
    SensorIdentity identity;
    std::vector<MediaEntry> media;
    // As the backup page connects.
    const bool queried = engine.QuerySensor("C:", "", "127.0.0.1", identity, media, true, false);
    // Restored ahead of the checks, so later tests do not inherit the directory whatever their
    // outcome.
    std::filesystem::current_path(started);
    EXPECT_TRUE(queried) << engine.GetErrorCode();
    EXPECT_EQ(identity.productId, "R8 QUAY");
    EXPECT_EQ(flashlane_test::FolderSnapshot(working), before);
}

// The settings file may name folders that are gone (or that it holds cut):
// a start makes none of them, its first page, the backup page, shown.
TEST_F(StartupTest, AStartMakesNoFolderTheSettingsName)
{
    const std::string saves = folder.path() + "/gone/saves/";
    settings.WriteSavePath(saves);
    settings.WriteBrowsePath(folder.path() + "/gone/last/old.bk");
    CFlashlaneApp& started = Start("", folder.path());
    started.Sheet()->show();
    // Lets work queued by showing the page run, so that a folder made late would be caught too.
    QApplication::processEvents();
    // The missing folder is still proposed: the setting is kept, merely not created.
    EXPECT_EQ(CBasePg::FolderOf(started.BackupPage()->ProposedFile()), saves);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/gone"));
}

TEST_F(StartupTest, RootSwitchSelectsUpdaterModeAndNamesTheRoot)
{
    // A working folder is given as well, and the switch takes precedence over it.
    CFlashlaneApp& started = Start("/root=/srv/Media", folder.path());
    EXPECT_TRUE(started.IsUpdaterMode());
    EXPECT_EQ(started.MediaRoot(), "/srv/Media");
    EXPECT_EQ(started.BackupPage()->MediaRoot(), "/srv/Media");
    EXPECT_TRUE(services.warnings.empty());
}

TEST_F(StartupTest, UnreadableWorkingFolderIsReportedAndLeavesOnlyTheSwitchRoot)
{
    // "/FLASHRUN" selects the mode but names no root, so with no working folder either the root
    // stays empty.
    CFlashlaneApp& started = Start("/FLASHRUN", std::nullopt);
    EXPECT_TRUE(started.IsUpdaterMode());
    EXPECT_EQ(started.MediaRoot(), "");
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].second, CFlashlaneApp::kFolderUnreadable);
}

TEST_F(StartupTest, ABusyUpdatePageHoldsTheSheetOpenAndItsTabs)
{
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    CFlashdeskPropertySheet* sheet = started.Sheet();
    sheet->show();
    started.UpdatePage()->SetBusy();
    // close() and reject() are separate ways out of the sheet, and a busy page has to block both.
    sheet->close();
    sheet->reject();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->TabCtrl()->isEnabled());
    started.UpdatePage()->ResetPage(false);
    EXPECT_TRUE(sheet->TabCtrl()->isEnabled());
    sheet->reject();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(StartupTest, ClosingTheSheetEndsTheRunUnlessAnOperationHoldsIt)
{
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    CFlashdeskPropertySheet* sheet = started.Sheet();
    // The timer fires only once Run is processing events, so the steps happen inside the running
    // loop. The final click closes the sheet and lets Run return.
    QTimer::singleShot(0, [sheet, &started] {
        started.UpdatePage()->EnableSheetClose(false);
        sheet->close();
        sheet->reject();
        EXPECT_TRUE(sheet->isVisible());
        started.UpdatePage()->EnableSheetClose(true);
        started.UpdatePage()->ExitButton()->click();
    });
    started.Run();
    EXPECT_FALSE(sheet->isVisible());
}

TEST_F(StartupTest, DisabledTabsKeepTheCurrentPage)
{
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    started.Sheet()->show();
    CHotTabCtrl* tabs = started.Sheet()->TabCtrl();
    started.Sheet()->EnableTabs(false);
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    EXPECT_EQ(started.Sheet()->Tabs()->currentIndex(), 0);
    started.Sheet()->EnableTabs(true);
    // The same click as before, now with an effect, which proves that the first one was ignored
    // and did not simply miss the tab.
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    EXPECT_EQ(started.Sheet()->Tabs()->currentIndex(), 1);
}

TEST_F(StartupTest, PagesGoOnlyAfterDiscoveryHasStopped)
{
    // The restore page has never been shown: taking the pages out of the
    // visible sheet shows it for the first time, which starts discovery.
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    started.Sheet()->show();
    // Index 1 is the backup page in updater mode, which leaves the restore page at index 2
    // unshown.
    started.Sheet()->Tabs()->setCurrentIndex(1);
    app.reset();
    // A discovery thread still running would call the pages that are gone within one cycle.
    QThread::msleep(3 * DiscoverClientThreaded::kCycleMs);
}

// Every page rendered with its controls, and its picture kept for a look.
TEST_F(StartupTest, EveryPageRendersItsControls)
{
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    started.Sheet()->resize(660, 640);
    started.Sheet()->show();
    const std::vector<std::pair<CBasePg*, QString>> pages{{started.UpdatePage(), "update-page"},
                                                          {started.BackupPage(), "backup-page"},
                                                          {started.RestorePage(), "restore-page"}};
    for (const auto& [page, name] : pages) {
        SCOPED_TRACE(name.toStdString());
        started.Sheet()->Tabs()->setCurrentWidget(page);
        QCoreApplication::processEvents();
        // A child counts as visible only if its parents are, so the checks on the controls mean
        // nothing unless the page itself is shown.
        ASSERT_TRUE(page->isVisible());
        for (const char* id : {"1100", "1092", "1002", "1058", "1007", "1023", "1056"}) {
            QWidget* control = page->findChild<QWidget*>(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(control->isVisible()) << id;
            EXPECT_GT(control->width(), 0) << id;
        }
        // This control exists on each page but starts hidden.
        EXPECT_FALSE(page->findChild<QWidget*>("1089")->isVisible());
        EXPECT_EQ(page->AddressControl()->Text(), "192.168.0.1");
        EXPECT_EQ(page->SensorList()->headerItem()->text(2), "IP Address");
        const QImage picture = started.Sheet()->grab().toImage();
        EXPECT_FALSE(picture.isNull());
        EXPECT_GT(picture.width(), 600);
        EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(*started.Sheet(), name));
    }
}

}  // namespace
}  // namespace flashlane
