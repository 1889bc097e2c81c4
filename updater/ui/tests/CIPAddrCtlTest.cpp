/*
 * Drives a CIPAddrCtl with simulated key presses and checks where the focus goes, what the fields
 * then hold and which warnings come up. Each test gets a fresh dialog with the control between two
 * buttons, so that Tab has somewhere to land on either side. Warnings go to the scripted services
 * object, where tests read them as pairs of title and text. Keys typed through the fixture go to
 * the widget that has the focus, so the focus set beforehand decides which field gets them.
 */
#include "ui/CIPAddrCtl.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "UiTestSupport.h"

namespace flashlane {
namespace {

// The control in a dialog between two buttons, as on a page.
class AddressControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&dialog);
        before = new QPushButton("before", &dialog);
        control = new CIPAddrCtl(services, &dialog);
        after = new QPushButton("after", &dialog);
        layout->addWidget(before);
        layout->addWidget(control);
        layout->addWidget(after);
        dialog.resize(300, 120);
        dialog.show();
        // QApplication::focusWidget() gives a widget only while the application has an active
        // window, so the dialog is activated before a field takes the focus.
        QApplication::setActiveWindow(&dialog);
        control->Field(1)->setFocus();
    }
    QWidget* Focused() const { return QApplication::focusWidget(); }
    // The focused widget is looked up once, before the first key. Keys after one that moves the
    // focus would still go to the old field, so a text ends with the key that moves on.
    void Type(const char* keys) { QTest::keyClicks(Focused(), keys); }

    // Declared before the dialog, so it is destroyed after the dialog and the control in it, which
    // was given this object.
    flashlane_ui_test::ScriptedServices services;
    QDialog dialog;
    QPushButton* before = nullptr;
    CIPAddrCtl* control = nullptr;
    QPushButton* after = nullptr;
};

TEST_F(AddressControlTest, ThreeDigitsInRangeMoveOnWithTheNextFieldSelected)
{
    control->SetAddress({1, 2, 3, 4});
    // With the old 1 selected, the typed digits replace it instead of being added to it.
    control->Field(1)->selectAll();
    Type("255");
    EXPECT_EQ(control->Field(1)->text(), "255");
    EXPECT_EQ(Focused(), control->Field(2));
    EXPECT_EQ(control->Field(2)->selectedText(), "2");
    EXPECT_TRUE(services.warnings.empty());
}

TEST_F(AddressControlTest, ThreeDigitsOutOfRangeShowTheRangeMessageAndStay)
{
    control->Field(1)->clear();
    Type("256");
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].first, "Error");
    EXPECT_EQ(services.warnings[0].second,
              "256 is not a valid entry.  Please specify a value between 0 and 255 for this field.");
    EXPECT_EQ(Focused(), control->Field(1));
    // The refused text stays, but selected, so the next digit typed replaces it.
    EXPECT_EQ(control->Field(1)->selectedText(), "256");
}

TEST_F(AddressControlTest, WithoutValidationThreeDigitsMoveOnUnchecked)
{
    // The third argument turns the range check off. This second control is a local object, so it
    // leaves the dialog before the dialog is destroyed.
    CIPAddrCtl unchecked(services, &dialog, true);
    unchecked.show();
    unchecked.Field(1)->setFocus();
    QTest::keyClicks(unchecked.Field(1), "999");
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_EQ(Focused(), unchecked.Field(2));
}

TEST_F(AddressControlTest, DotAndSpaceMoveOnUncheckedAndArrowsCrossFieldEdges)
{
    control->Field(1)->clear();
    Type("1.");
    EXPECT_EQ(Focused(), control->Field(2));
    Type("2 ");
    EXPECT_EQ(Focused(), control->Field(3));
    QTest::keyClick(Focused(), Qt::Key_Left);
    EXPECT_EQ(Focused(), control->Field(2));
    // End puts the cursor behind the last digit, so the Right key that follows crosses into field
    // 3 and does not just step over a digit.
    QTest::keyClick(Focused(), Qt::Key_End);
    QTest::keyClick(Focused(), Qt::Key_Right);
    EXPECT_EQ(Focused(), control->Field(3));
    control->Field(4)->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Right);
    EXPECT_EQ(Focused(), control->Field(4));
    control->Field(1)->setFocus();
    control->Field(1)->setCursorPosition(0);
    QTest::keyClick(Focused(), Qt::Key_Left);
    EXPECT_EQ(Focused(), control->Field(1));
}

TEST_F(AddressControlTest, LettersAreRefusedAndBackspaceWorks)
{
    control->Field(1)->clear();
    Type("1a2");
    EXPECT_EQ(control->Field(1)->text(), "12");
    QTest::keyClick(Focused(), Qt::Key_Backspace);
    EXPECT_EQ(control->Field(1)->text(), "1");
}

TEST_F(AddressControlTest, TabLeavesTheControlBothWays)
{
    control->Field(2)->setFocus();
    QTest::keyClick(Focused(), Qt::Key_Tab);
    EXPECT_EQ(Focused(), after);
    control->Field(3)->setFocus();
    // Going backwards from field 3 has to skip fields 2 and 1 as well.
    QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(), before);
}

TEST_F(AddressControlTest, EnterPressesTheDefaultButtonAndEscCancelsTheDialog)
{
    int clicks = 0;
    after->setDefault(true);
    QObject::connect(after, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::keyClick(control->Field(2), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    QTest::keyClick(control->Field(2), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(AddressControlTest, GetAddressNamesTheFirstFailingField)
{
    CIPAddrCtl::AddressRecord record{};
    control->SetAddress({127, 62, 1, 5});
    EXPECT_EQ(control->GetAddress(true, record), 1);
    // The record holds the four numbers and then the number of the failing field, 0 when none
    // fails.
    EXPECT_EQ(record, (CIPAddrCtl::AddressRecord{127, 62, 1, 5, 0}));
    EXPECT_EQ(control->Text(), "127.62.1.5");

    control->Field(3)->clear();
    EXPECT_EQ(control->GetAddress(false, record), 0);
    // A failure clears all four numbers, even those of the good fields, and counts fields from 1.
    // Without messages the focus still moves to the field.
    EXPECT_EQ(record, (CIPAddrCtl::AddressRecord{0, 0, 0, 0, 3}));
    EXPECT_TRUE(services.warnings.empty());
    EXPECT_EQ(Focused(), control->Field(3));

    EXPECT_EQ(control->GetAddress(true, record), 0);
    ASSERT_EQ(services.warnings.size(), 1u);
    EXPECT_EQ(services.warnings[0].second, "Missing value in IP address");

    // Three digits above 255 put in without typing are caught here.
    control->Field(3)->setText("300");
    EXPECT_EQ(control->GetAddress(true, record), 0);
    EXPECT_EQ(record[4], 3);
    ASSERT_EQ(services.warnings.size(), 2u);
    EXPECT_EQ(services.warnings[1].second,
              "300 is not a valid entry.  Please specify a value between 0 and 255 for this field.");
}

TEST_F(AddressControlTest, ReadOnlyFieldsTakeNoTyping)
{
    control->SetAddress({10, 0, 0, 1});
    control->SetReadOnly(true);
    EXPECT_TRUE(control->IsReadOnly());
    control->Field(4)->setFocus();
    control->Field(4)->selectAll();
    Type("9");
    EXPECT_EQ(control->Field(4)->text(), "1");
    control->SetReadOnly(false);
    // The selection made before the refused key is still there, so this 9 replaces the 1.
    Type("9");
    EXPECT_EQ(control->Field(4)->text(), "9");
}

TEST_F(AddressControlTest, FieldsAndDotsShareTheWidth)
{
    control->resize(203, 24);
    const int dot = control->DotRect(0).width();
    // Whole division drops the remainder. With dots 5 wide, for example, a field gets (203 - 15) /
    // 4 = 47 and field 2 starts at 52.
    const int field = (203 - 3 * dot) / 4;
    EXPECT_EQ(control->Field(2)->geometry().left(), field + dot);
    EXPECT_EQ(control->Field(4)->width(), field);
    EXPECT_EQ(control->DotRect(2).left(), field + 2 * (field + dot));
}

}  // namespace
}  // namespace flashlane
