/*
 * Drives a page with made-up discovery replies and checks that the sensor list, the selected row
 * and the address field agree with one another. Replies go in through the page's own handlers and
 * the refresh tick is called by hand, so a test can read the result at once. The address
 * remembered in the settings links the parts: filling the list looks it up to choose the row, and
 * the field follows. Other tests put rows, identity or busy flags straight into the page's members
 * to reach states that would otherwise need a connect. The last test replaces the made-up replies
 * with a peer process that answers the broadcast.
 */
#include "ui/CBasePg.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CSortListCtrl.h"

namespace flashlane {
namespace {

using flashlane_ui_test::SensorReply;
using flashlane_ui_test::UiSensorAddress;

class SensorListTest : public ::testing::Test, protected flashlane_ui_test::PageFixture<> {
protected:
    // The page must be shown before a test starts: rows given to a hidden page wait for its first
    // showing, and isVisible is false for every child of a hidden window.
    void SetUp() override { page.show(); }
    // The six texts are, in order: whether the sensor is free, its name, address, product, version
    // and MAC.
    std::vector<std::string> Row(int row) const
    {
        std::vector<std::string> texts;
        for (int column = 0; column < 6; ++column) {
            texts.push_back(page.SensorList()->RowText(row, column).toStdString());
        }
        return texts;
    }
    std::string Field() const { return page.AddressControl()->Text().toStdString(); }
    // Replies first, then the tick: the tick stands in for the page's timer, so the list can be
    // checked without waiting.
    void Deliver(const std::vector<lmsx::DiscoverPacket>& replies)
    {
        page.OnDiscover(replies);
        page.OnRefreshTimer();
    }
};

TEST_F(SensorListTest, DiscoveredSensorsFillOneRowEach)
{
    // The reply's number ends up as the last MAC byte (1 gives 02:4C:4D:53:58:01), and
    // UiSensorAddress(5) is 127.62.1.5. The trailing 1 of the second reply marks that sensor as in
    // use, which the first column shows as "No".
    Deliver({SensorReply(1, UiSensorAddress(5), "Line-1"), SensorReply(2, UiSensorAddress(6), "Line-2", 1)});
    ASSERT_EQ(page.SensorList()->RowCount(), 2);
    EXPECT_EQ(Row(0),
              (std::vector<std::string>{"Yes", "Line-1", "127.62.1.5", "R8Quay", "5.2.0", "02:4C:4D:53:58:01"}));
    EXPECT_EQ(Row(1)[0], "No");
    EXPECT_EQ(page.m_SensorRows.size(), 2u);
    EXPECT_EQ(page.m_SensorRows[1].mac, "02:4C:4D:53:58:02");
    EXPECT_TRUE(page.SensorList()->isVisible());
    EXPECT_FALSE(page.NotFoundLabel()->isVisible());
}

TEST_F(SensorListTest, RepeatedReplyKeepsOneRowAndANewNameMovesItToTheEnd)
{
    Deliver({SensorReply(1, UiSensorAddress(5), "Line-1"), SensorReply(2, UiSensorAddress(6), "Line-2")});
    // The same answer arrives twice more before a single tick; neither copy may add a row.
    page.OnDiscover({SensorReply(1, UiSensorAddress(5), "Line-1")});
    page.OnDiscover({SensorReply(1, UiSensorAddress(5), "Line-1")});
    page.OnRefreshTimer();
    EXPECT_EQ(page.SensorList()->RowCount(), 2);
    // Same MAC and address, but another name: the old row goes and the new one is appended, so
    // Line-2 moves up from row 1 to row 0.
    Deliver({SensorReply(1, UiSensorAddress(5), "Renamed")});
    ASSERT_EQ(page.SensorList()->RowCount(), 2);
    EXPECT_EQ(Row(0)[1], "Line-2");
    EXPECT_EQ(Row(1)[1], "Renamed");
}

// Another sensor took over an address (the first one left, or was given
// another): the list keeps one row for the address, the newest answer's.
TEST_F(SensorListTest, AnAddressTakenOverByAnotherSensorKeepsOneRow)
{
    Deliver({SensorReply(1, UiSensorAddress(5), "First"), SensorReply(2, UiSensorAddress(6), "Neighbour")});
    // Number 3 is a different MAC at the address of number 1. The address decides, so the row of
    // First is dropped, Neighbour moves up to row 0 and Second comes last.
    Deliver({SensorReply(3, UiSensorAddress(5), "Second")});
    ASSERT_EQ(page.SensorList()->RowCount(), 2);
    EXPECT_EQ(Row(0)[1], "Neighbour");
    EXPECT_EQ(Row(1), (std::vector<std::string>{"Yes", "Second", "127.62.1.5", "R8Quay", "5.2.0",
                                                "02:4C:4D:53:58:03"}));
}

TEST_F(SensorListTest, EmptyScanShowsTheListForThreeSecondsThenTheNotice)
{
    page.StartScan();
    page.OnRefreshTimer();
    EXPECT_TRUE(page.SensorList()->isVisible());
    EXPECT_FALSE(page.NotFoundLabel()->isVisible());
    // Stands for the end of the three seconds. Until it has run, a tick without any sensor leaves
    // the empty list visible; the tick after it swaps the list for the notice.
    page.OnScanTimer();
    page.OnRefreshTimer();
    EXPECT_FALSE(page.SensorList()->isVisible());
    EXPECT_TRUE(page.NotFoundLabel()->isVisible());
    EXPECT_EQ(page.NotFoundLabel()->text(), CBasePg::kNotFoundText);
    EXPECT_EQ(Field(), "192.168.0.1");
}

TEST_F(SensorListTest, RememberedAddressChoosesTheSelection)
{
    settings.WriteLastIPAddress("127.62.1.6");
    Deliver({SensorReply(1, UiSensorAddress(5), "a"), SensorReply(2, UiSensorAddress(6), "b")});
    EXPECT_EQ(page.m_nSelectedRow, 1);
    EXPECT_TRUE(page.SensorList()->topLevelItem(1)->isSelected());
    EXPECT_EQ(Field(), "127.62.1.6");

    // No row has this address, so nothing is selected (-1), yet the field still shows the
    // remembered address rather than that of some listed sensor.
    settings.WriteLastIPAddress("10.1.2.3");
    page.FillSensorList(page.m_Discovered);
    EXPECT_EQ(page.m_nSelectedRow, -1);
    EXPECT_TRUE(page.SensorList()->selectedItems().isEmpty());
    EXPECT_EQ(Field(), "10.1.2.3");

    settings.WriteLastIPAddress("");
    page.FillSensorList(page.m_Discovered);
    EXPECT_EQ(page.m_nSelectedRow, 0);
    EXPECT_EQ(Field(), "127.62.1.5");
}

TEST_F(SensorListTest, AddressTextsThatDoNotParseShowTheDefault)
{
    // Each part is read as a number and cut to one byte: 300 becomes 300 - 256 = 44, and -1
    // becomes 255. A part that is missing or not a number counts as 0, a fifth part is ignored,
    // and a text such as "localhost" gives the default address.
    const std::vector<std::pair<const char*, const char*>> cases{
        {"", "192.168.0.1"},          {"localhost", "192.168.0.1"}, {"10.0.0.7", "10.0.0.7"},
        {"1.2.3", "1.2.3.0"},         {"300.2.3.4", "44.2.3.4"},    {"-1. 7.x.9", "255.7.0.9"},
        {"1.2.3.4.5", "1.2.3.4"},
    };
    for (const auto& [text, shown] : cases) {
        page.SetIPAddressText(text);
        EXPECT_EQ(Field(), shown) << text;
    }
}

TEST_F(SensorListTest, ClickedRowBecomesTheSelectionAndFillsTheAddress)
{
    Deliver({SensorReply(1, UiSensorAddress(5), "a"), SensorReply(2, UiSensorAddress(6), "b")});
    CSortListCtrl* list = page.SensorList();
    const QRect second = list->visualItemRect(list->topLevelItem(1));
    // visualItemRect answers in viewport coordinates, so the click has to go to the viewport and
    // not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(page.m_nSelectedRow, 1);
    EXPECT_EQ(page.m_nPreviousRow, 0);
    EXPECT_EQ(Field(), "127.62.1.6");
    EXPECT_FALSE(list->topLevelItem(0)->isSelected());
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
}

TEST_F(SensorListTest, EnteredAddressFindsItsRowAndItsUse)
{
    Deliver({SensorReply(1, UiSensorAddress(5), "free"), SensorReply(2, UiSensorAddress(6), "busy", 1)});
    page.SetIPAddressText("127.62.1.6");
    EXPECT_EQ(page.FindRowOfEnteredIP(), 1);
    EXPECT_TRUE(page.IsEnteredSensorInUse());
    page.SetIPAddressText("127.62.1.5");
    EXPECT_FALSE(page.IsEnteredSensorInUse());
    // An address without a row counts as not in use, so a sensor the scan did not list is not
    // reported as busy.
    page.SetIPAddressText("127.62.1.99");
    EXPECT_EQ(page.FindRowOfEnteredIP(), -1);
    EXPECT_FALSE(page.IsEnteredSensorInUse());
}

TEST_F(SensorListTest, ConnectedSensorIsShownAloneOrAsAnUnknownRow)
{
    Deliver({SensorReply(1, UiSensorAddress(5), "a"), SensorReply(2, UiSensorAddress(6), "b"),
             SensorReply(3, UiSensorAddress(7), "c")});
    page.SetIPAddressText("127.62.1.6");
    page.ShowConnectedSensorOnly();
    ASSERT_EQ(page.SensorList()->RowCount(), 1);
    EXPECT_EQ(Row(0)[1], "b");
    EXPECT_EQ(page.m_bManualEntry, 0);

    // For an address that is not listed, the row is built from the identity of the connected
    // sensor. That holds product, version and MAC but neither name nor use, so those two columns
    // read "Unknown".
    page.m_SensorIdentity.productId = "R8Quay";
    page.m_SensorIdentity.macAddress = "02:4C:4D:53:58:09";
    page.m_SensorIdentity.firmwareVersion.SetVersion("4.0.1");
    page.SetIPAddressText("127.62.1.9");
    page.ShowConnectedSensorOnly();
    EXPECT_EQ(page.m_bManualEntry, 1);
    EXPECT_EQ(page.m_CurrentAddress, "127.62.1.9");
    ASSERT_EQ(page.SensorList()->RowCount(), 1);
    EXPECT_EQ(Row(0), (std::vector<std::string>{"Unknown", "Unknown", "127.62.1.9", "R8Quay", "4.0.1",
                                                "02:4C:4D:53:58:09"}));
    // A sibling's refresh shows the same single row.
    page.RefreshSensorList();
    EXPECT_EQ(Row(0)[0], "Unknown");
    EXPECT_EQ(page.m_nSelectedRow, 0);
}

TEST_F(SensorListTest, KeepOnlySensorLeavesOneRecord)
{
    Deliver({SensorReply(1, UiSensorAddress(5), "a"), SensorReply(2, UiSensorAddress(6), "b")});
    page.KeepOnlySensor("127.62.1.6");
    ASSERT_EQ(page.m_SensorRows.size(), 1u);
    EXPECT_EQ(page.m_SensorRows[0].name, "b");
    // An address no record has still leaves one record, not an empty vector.
    page.KeepOnlySensor("10.0.0.1");
    ASSERT_EQ(page.m_SensorRows.size(), 1u);
    EXPECT_EQ(page.m_SensorRows[0].ip, "");
}

TEST_F(SensorListTest, RowsCopiedBeforeTheFirstShowingAppearThen)
{
    flashlane_ui_test::PlainPage sibling(Context());
    // Has to stay below the page: locals are destroyed in reverse order, so this one goes before
    // the page does.
    const flashlane_ui_test::StopDiscoveryFirst stop{*discovery.client};
    // Rows and pending flag are set by hand, as for a page that has not been shown yet; the list
    // widget stays empty until show() fills it.
    sibling.m_SensorRows = {SensorRow{0, "copied", "127.62.1.8", "5.2.0", "02:4C:4D:53:58:08", "R8Quay"}};
    sibling.m_bRowsPending = 1;
    EXPECT_EQ(sibling.SensorList()->RowCount(), 0);
    sibling.show();
    ASSERT_EQ(sibling.SensorList()->RowCount(), 1);
    EXPECT_EQ(sibling.SensorList()->RowText(0, 1), "copied");
    // The page is handed its own rows, which must neither empty the list nor double the row.
    sibling.CopySensorRows(sibling.m_SensorRows);
    EXPECT_EQ(sibling.SensorList()->RowCount(), 1);
}

TEST_F(SensorListTest, CtrlF1AndShiftF1SwitchDetailTextsOfThatPageOnly)
{
    flashlane_ui_test::PlainPage other(Context());
    const flashlane_ui_test::StopDiscoveryFirst stop{*discovery.client};
    other.show();
    // Two pages are open, so this one is made active and its list focused before the keys are
    // sent.
    page.activateWindow();
    QApplication::setActiveWindow(&page);
    page.SensorList()->setFocus();
    QTest::keyClick(page.SensorList(), Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(page.m_bDetailText, 1);
    EXPECT_EQ(other.m_bDetailText, 0);
    QTest::keyClick(page.SensorList(), Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(page.m_bDetailText, 0);
}

TEST_F(SensorListTest, ExitClosesTheWindowAndResetClearsTheBusyState)
{
    // Puts the page in the state of a running operation, with a cancel asked for and the address
    // locked; the reset has to undo all three.
    page.m_bBusy = 1;
    page.m_bCancelRequested = 1;
    page.EnableAddressEntry(false);
    page.ResetPage(false);
    EXPECT_EQ(page.m_bBusy, 0);
    EXPECT_EQ(page.m_bCancelRequested, 0);
    EXPECT_TRUE(page.AddressControl()->isEnabled());
    EXPECT_TRUE(page.RefreshButton()->isEnabled());
    page.ExitButton()->click();
    EXPECT_FALSE(page.isVisible());
}

TEST(DiscoveryPageTest, TwoSensorsAnsweringTheBroadcastFillTheList)
{
    flashlane_ui_test::PageFixture<> bench;
    // Each sensor is given as address, name, product, version, use and last MAC byte, the latter
    // in decimal: 34 is hexadecimal 22, hence the MAC ending in 58:22 below. The comma in
    // "South,Gate" checks that a name is not split there.
    flashlane_test::PythonPeer peers("discovery_peer.py",
                                     {std::to_string(bench.discovery.port), "127.62.1.21|North|R8Quay|5.2.0|0|33",
                                      "127.62.1.12|South,Gate|R8Dalequay|5.1.9|1|34"});
    ASSERT_GT(peers.port(), 0);
    bench.page.resize(640, 560);
    bench.page.show();
    // A PC broadcasts a few times before it calls a sensor missing.
    const auto bothListed = [&bench] { return bench.page.SensorList()->RowCount() == 2; };
    // At most ten scans, ending as soon as both rows are listed; the assertion after the loop
    // catches the case where they never are.
    for (int attempt = 0; attempt < 10 && !bothListed(); ++attempt) {
        bench.page.StartScan();
        flashlane_ui_test::ProcessEventsUntil(bothListed, 2500);
    }
    ASSERT_TRUE(bothListed());
    // Sorted by address as the discovery cycle hands them over.
    EXPECT_EQ(bench.page.SensorList()->RowText(0, 2), "127.62.1.12");
    EXPECT_EQ(bench.page.SensorList()->RowText(0, 1), "South,Gate");
    EXPECT_EQ(bench.page.SensorList()->RowText(0, 0), "No");
    EXPECT_EQ(bench.page.SensorList()->RowText(0, 5), "02:4C:4D:53:58:22");
    EXPECT_EQ(bench.page.SensorList()->RowText(1, 2), "127.62.1.21");
    EXPECT_EQ(bench.page.SensorList()->RowText(1, 3), "R8Quay");
    EXPECT_TRUE(flashlane_ui_test::SaveScreenshot(bench.page, "page-with-two-sensors"));
}

}  // namespace
}  // namespace flashlane
