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

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "UiTestSupport.h"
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
    for (const char* line : {"/FLASHRUN", "/flashrun", "/Root=/x", "-v /ROOT=/x"}) {
        EXPECT_TRUE(CFlashlaneApp::RequestsUpdaterMode(line)) << line;
    }
    for (const char* line : {"", "/FLASH", "ROOT=/x", "/ROOTS"}) {
        EXPECT_FALSE(CFlashlaneApp::RequestsUpdaterMode(line)) << line;
    }
    EXPECT_EQ(CFlashlaneApp::Title(true), "Lumisight Flashlane (v2.7.1)");
    EXPECT_EQ(CFlashlaneApp::Title(false), "Lumisight Flashward (v2.7.1)");
}

class StartupTest : public ::testing::Test, protected flashlane_ui_test::PageTestBench {
protected:
    // The program's colours are application-wide; other tests run without them.
    void TearDown() override
    {
        app.reset();
        qApp->setStyleSheet("");
    }
    CFlashlaneApp& Start(const std::string& commandLine, const std::optional<std::string>& workingFolder)
    {
        app = std::make_unique<CFlashlaneApp>(services, *discovery.client, settings);
        app->Build(commandLine, workingFolder);
        return *app;
    }
    std::vector<std::string> TabTips() const
    {
        std::vector<std::string> tips;
        const QTabWidget* tabs = app->Sheet()->Tabs();
        for (int i = 0; i < tabs->count(); ++i) {
            tips.push_back(tabs->tabToolTip(i).toStdString());
        }
        return tips;
    }
    std::unique_ptr<CFlashlaneApp> app;
};

// The distinct colours of a rectangle of the widget's picture.
int ColoursIn(QWidget& widget, const QRect& area)
{
    const QImage picture = widget.grab().toImage();
    std::set<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            colours.insert(picture.pixel(x, y));
        }
    }
    return static_cast<int>(colours.size());
}

TEST_F(StartupTest, InTheProgramsColoursCheckBoxesShowTheirBoxAndDisabledButtonsLookDisabled)
{
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    started.Sheet()->show();
    for (CBasePg* page : std::initializer_list<CBasePg*>{started.UpdatePage(), started.BackupPage(),
                                                       started.RestorePage()}) {
        page->show();
        for (QCheckBox* box : page->findChildren<QCheckBox*>()) {
            SCOPED_TRACE(box->text().toStdString());
            box->setChecked(false);
            for (const bool enabled : {true, false}) {
                box->setEnabled(enabled);
                QStyleOptionButton option;
                option.initFrom(box);
                const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
                EXPECT_GT(ColoursIn(*box, indicator), 1) << "enabled " << enabled;
            }
        }
        for (QPushButton* button : page->findChildren<QPushButton*>()) {
            SCOPED_TRACE(button->objectName().toStdString());
            button->setEnabled(true);
            const QImage enabled = button->grab().toImage();
            button->setEnabled(false);
            EXPECT_NE(button->grab().toImage(), enabled);
            button->setEnabled(true);
        }
    }
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(*started.Sheet(), "sheet-in-program-colours"));
}

TEST_F(StartupTest, PlatformFolderSelectsUpdaterModeWithTheWorkingFolderAsRoot)
{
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
    EXPECT_EQ(started.UpdatePage()->BackupPage(), started.BackupPage());
    EXPECT_EQ(started.UpdatePage()->RestorePage(), started.RestorePage());
    EXPECT_EQ(started.BackupPage()->UpdatePage(), started.UpdatePage());
    EXPECT_EQ(started.RestorePage()->BackupPage(), started.BackupPage());
    EXPECT_EQ(started.BackupPage()->RestorePage(), started.RestorePage());
    for (CBasePg* page : {static_cast<CBasePg*>(started.UpdatePage()), static_cast<CBasePg*>(started.BackupPage()),
                          static_cast<CBasePg*>(started.RestorePage())}) {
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
    EXPECT_EQ(started.BackupPage()->UpdatePage(), nullptr);
    EXPECT_EQ(started.UpdatePage()->MediaRoot(), "");
}

// A backup killed before its end left its temporary archive and work folder
// in the folder backups are saved to and in the one of the last backup: the
// next start removes them, and nothing else there.
TEST_F(StartupTest, WhatAKilledBackupLeftGoesAtTheNextStart)
{
    const std::string saves = folder.path() + "/saves/";
    const std::string last = folder.path() + "/last/";
    settings.WriteSavePath(saves);
    settings.WriteBrowsePath(last + "old.bk");
    for (const std::string& place : {saves, last}) {
        std::filesystem::create_directories(place + "old.bk.tmp-Qw3rTy");
        for (const char* name : {"old.bk", "old.bk.tmp-AbC123", "old.bk.tmp-X1y2Z3.tmp-q9W8e7",
                                 "old.bk.tmp-Qw3rTy/LMSX.CAM", "old.bk.tmp-mine", "notes.tmp"}) {
            std::ofstream(place + name) << name;
        }
    }
    Start("", folder.path());
    for (const std::string& place : {saves, last}) {
        std::vector<std::string> names;
        for (const auto& item : std::filesystem::directory_iterator(place)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"notes.tmp", "old.bk", "old.bk.tmp-mine"})) << place;
    }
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
    QApplication::processEvents();
    EXPECT_EQ(CBasePg::FolderOf(started.BackupPage()->ProposedFile()), saves);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/gone"));
}

TEST_F(StartupTest, RootSwitchSelectsUpdaterModeAndNamesTheRoot)
{
    CFlashlaneApp& started = Start("/root=/srv/Media", folder.path());
    EXPECT_TRUE(started.IsUpdaterMode());
    EXPECT_EQ(started.MediaRoot(), "/srv/Media");
    EXPECT_EQ(started.BackupPage()->MediaRoot(), "/srv/Media");
    EXPECT_TRUE(services.warnings.empty());
}

TEST_F(StartupTest, UnreadableWorkingFolderIsReportedAndLeavesOnlyTheSwitchRoot)
{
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
    QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(1).center());
    EXPECT_EQ(started.Sheet()->Tabs()->currentIndex(), 1);
}

TEST_F(StartupTest, PagesGoOnlyAfterDiscoveryHasStopped)
{
    // The restore page has never been shown: taking the pages out of the
    // visible sheet shows it for the first time, which starts discovery.
    CFlashlaneApp& started = Start("/FLASHRUN", folder.path());
    started.Sheet()->show();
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
        ASSERT_TRUE(page->isVisible());
        for (const char* id : {"1100", "1092", "1002", "1058", "1007", "1023", "1056"}) {
            QWidget* control = page->findChild<QWidget*>(id);
            ASSERT_NE(control, nullptr) << id;
            EXPECT_TRUE(control->isVisible()) << id;
            EXPECT_GT(control->width(), 0) << id;
        }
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
