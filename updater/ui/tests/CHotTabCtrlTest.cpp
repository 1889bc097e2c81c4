/*
 * Drives the tab bar and its small spin control with synthetic mouse events and direct calls, then
 * checks state and rendered pictures. The tab tests share three tabs that fit their bar, and one
 * of them adds more until the arrows appear and scroll. The spin tests set a range with Init and
 * move through it with OnPositionChange, whose result is false for an accepted move and true for a
 * refused one.
 */
#include "ui/CHotTabCtrl.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace flashlane {
namespace {

// Delivers the move directly and synchronously, so the result does not depend on where the real
// pointer is.
void MoveMouse(QWidget* widget, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
}

class HotTabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* title : {"Flashlane ", " Sensor Backup ", " Sensor Restore "}) {
            tabs.addTab(title);
        }
        tabs.resize(400, 30);
        tabs.show();
    }
    CHotTabCtrl tabs;
};

TEST_F(HotTabTest, MouseHighlightsTheTabUnderItUntilItLeaves)
{
    MoveMouse(&tabs, tabs.tabRect(1).center());
    EXPECT_EQ(tabs.HotTab(), 1);
    MoveMouse(&tabs, tabs.tabRect(2).center());
    EXPECT_EQ(tabs.HotTab(), 2);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&tabs, &leave);
    EXPECT_EQ(tabs.HotTab(), -1);
}

TEST_F(HotTabTest, HotTabIsDrawnDifferentlyFromTheOthers)
{
    // Taken before any mouse move, so the highlight is the only difference between the two
    // pictures.
    const QImage plain = tabs.grab().toImage();
    MoveMouse(&tabs, tabs.tabRect(2).center());
    const QImage hot = tabs.grab().toImage();
    EXPECT_NE(plain, hot);
    EXPECT_EQ(tabs.TextColor(), QColor(255, 222, 0));
    EXPECT_EQ(plain.pixelColor(tabs.width() - 2, 1), QColor(Qt::black));
}

TEST_F(HotTabTest, SelectingByProgramNotifiesAsAClickDoes)
{
    // Created after SetUp has added the tabs, so the change caused by the first tab is not
    // counted.
    QSignalSpy changes(&tabs, &QTabBar::currentChanged);
    tabs.setCurrentIndex(2);
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toInt(), 2);
    QTest::mouseClick(&tabs, Qt::LeftButton, Qt::NoModifier, tabs.tabRect(1).center());
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(1).at(0).toInt(), 1);
    // Selecting a tab does not make it hot; that takes a mouse move.
    EXPECT_EQ(tabs.HotTab(), -1);
}

TEST_F(HotTabTest, TabsThatDoNotFitGetTheFlatArrows)
{
    EXPECT_FALSE(tabs.Spin()->isVisible());
    for (int i = 0; i < 6; ++i) {
        tabs.addTab(QString("More tabs than fit %1").arg(i));
    }
    // Nine tabs in 260 pixels cannot fit, which forces the arrows to show.
    tabs.resize(260, 30);
    QCoreApplication::processEvents();
    ASSERT_TRUE(tabs.Spin()->isVisible());
    EXPECT_EQ(tabs.FirstVisibleTab(), 0);
    EXPECT_TRUE(tabs.Spin()->IsLowerArrowGreyed());
    EXPECT_FALSE(tabs.Spin()->IsUpperArrowGreyed());
    const QRect arrows = tabs.Spin()->geometry();
    // Three pixels from the right edge lies the upper arrow, which scrolls towards later tabs.
    QTest::mouseClick(tabs.Spin(), Qt::LeftButton, Qt::NoModifier, QPoint(arrows.width() - 3, arrows.height() / 2));
    EXPECT_GT(tabs.FirstVisibleTab(), 0);
    EXPECT_FALSE(tabs.Spin()->IsLowerArrowGreyed());
}

TEST(FlatSpinTest, LimitStatesGreyTheArrowThatCannotMove)
{
    CFlatSpinCtrl spin;
    spin.resize(30, 15);
    spin.Init(0, 4, 0, true);
    EXPECT_EQ(spin.GetLimitState(), CFlatSpinCtrl::kAtLower);
    EXPECT_TRUE(spin.IsLowerArrowGreyed());
    EXPECT_FALSE(spin.IsUpperArrowGreyed());
    EXPECT_FALSE(spin.OnPositionChange(1));
    EXPECT_EQ(spin.GetLimitState(), CFlatSpinCtrl::kInside);
    EXPECT_TRUE(spin.ShowsPressed());
    // The target is clamped: 1 + 5 = 6 goes beyond the limit of 4, so the position becomes 4. The
    // move still counts as accepted because something moved.
    EXPECT_FALSE(spin.OnPositionChange(5));
    EXPECT_EQ(spin.Position(), 4);
    EXPECT_EQ(spin.GetLimitState(), CFlatSpinCtrl::kAtUpper);
    EXPECT_TRUE(spin.IsUpperArrowGreyed());
    EXPECT_FALSE(spin.ShowsPressed());
    // No movement left: refused.
    EXPECT_TRUE(spin.OnPositionChange(1));

    spin.Init(3, 3, 3, true);
    // With equal limits there is no end to run into, so neither arrow is greyed.
    EXPECT_FALSE(spin.OnPositionChange(0));
    EXPECT_EQ(spin.GetLimitState(), CFlatSpinCtrl::kSinglePosition);
    EXPECT_FALSE(spin.IsLowerArrowGreyed());
    EXPECT_FALSE(spin.IsUpperArrowGreyed());
}

TEST(FlatSpinTest, ReversedRangeGreysTheOppositeArrowAndOutsidePositionsStartLow)
{
    CFlatSpinCtrl spin;
    // The lower limit 10 exceeds the upper limit 0, which marks the range as reversed. Position 20
    // lies outside it and becomes 0, the smaller of the two.
    spin.Init(10, 0, 20, false);
    EXPECT_TRUE(spin.IsReversed());
    EXPECT_EQ(spin.Position(), 0);
    EXPECT_EQ(spin.GetLimitState(), CFlatSpinCtrl::kAtLower);
    EXPECT_TRUE(spin.IsUpperArrowGreyed());
    EXPECT_FALSE(spin.IsLowerArrowGreyed());
}

TEST(FlatSpinTest, PressedArrowIsDrawnSunkenUntilReleased)
{
    CFlatSpinCtrl spin;
    spin.resize(40, 20);
    // Position 2 moves to 3, still inside 0 to 4, so a changed picture cannot come from an arrow
    // turning grey.
    spin.Init(0, 4, 2, true);
    spin.show();
    const QImage idle = spin.grab().toImage();
    QTest::mousePress(&spin, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    spin.OnPositionChange(1);
    const QImage pressed = spin.grab().toImage();
    EXPECT_NE(idle, pressed);
    QTest::mouseRelease(&spin, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    EXPECT_FALSE(spin.ShowsPressed());
}

}  // namespace
}  // namespace flashlane
