/*
 * Checks how dotted addresses are parsed and compared, and how a three-column list sorts its rows
 * by an ordered set of column keys. The address checks need no widget; the list checks share a
 * fixture that shows a real list with column 2 as its sort key and a numeric address comparison on
 * that column. Rows carry a number beside their texts, so a check can tell which row went where
 * even when the texts are equal.
 */
#include "ui/CSortListCtrl.h"

#include <QHeaderView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/IPAddressValue.h"

namespace flashlane {
namespace {

TEST(IPAddressValueTest, OnlyFourDottedPartsFrom0To255AreAddresses)
{
    struct Case {
        const char* text;
        int first;
        int last;
    };
    const std::vector<Case> cases{
        {"10.0.0.2", 10, 2},        {"255.255.255.255", 255, 255}, {"0.0.0.0", 0, 0},
        {"1.2.3", -1, -1},          {"1.2.3.4.5", -1, -1},         {"256.1.1.1", -1, -1},
        {"1..3.4", -1, -1},         {"1.2.3.a", -1, -1},           {"1.2.3.-4", -1, -1},
        {"001.002.003.004", 1, 4},  {"100.100.100.1000", -1, -1}, {"1.2.3.4 ", -1, -1},
        {"", -1, -1},               {"99999999999999.1", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const IPAddressValue value(c.text);
        if (c.first < 0) {
            EXPECT_FALSE(value.IsValid());
            EXPECT_EQ(value.GetPart(0), -1);
            continue;
        }
        EXPECT_TRUE(value.IsValid());
        EXPECT_EQ(value.GetPart(0), c.first);
        EXPECT_EQ(value.GetPart(3), c.last);
        // An index outside 0 to 3 reads -1 even on a valid address, the same value a rejected text
        // gives.
        EXPECT_EQ(value.GetPart(4), -1);
        EXPECT_EQ(value.GetPart(-1), -1);
    }
}

TEST(IPAddressValueTest, AddressesCompareNumericallyAndInvalidOnesNeverComeFirst)
{
    EXPECT_TRUE(IPAddressTextLess("10.0.0.2", "10.0.0.10"));
    EXPECT_FALSE(IPAddressTextLess("10.0.0.10", "10.0.0.2"));
    EXPECT_TRUE(IPAddressTextLess("9.255.255.255", "10.0.0.0"));
    EXPECT_FALSE(IPAddressTextLess("10.0.0.2", "10.0.0.2"));
    // With an invalid text on either side the answer is false both ways, so such a text ties with
    // the address.
    EXPECT_FALSE(IPAddressTextLess("Unknown", "10.0.0.2"));
    EXPECT_FALSE(IPAddressTextLess("10.0.0.2", "Unknown"));
}

class SortListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.setColumnCount(3);
        // Leaves column 2 as the sole key, so a click on another column header pushes it back to
        // second place.
        list.SetSortKeys({2});
        list.SetColumnCompare(2, [](const QString& a, const QString& b) {
            return IPAddressTextLess(a.toStdString(), b.toStdString());
        });
        list.resize(400, 200);
        list.show();
    }
    void Add(const char* available, const char* name, const char* ip, quint32 data)
    {
        list.InsertRow(list.RowCount(), {available, name, ip}, data);
    }
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < list.RowCount(); ++row) {
            texts.push_back(list.RowText(row, column).toStdString());
        }
        return texts;
    }
    void ClickHeader(int column)
    {
        QHeaderView* header = list.header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    }
    CSortListCtrl list;
};

TEST_F(SortListTest, AddressColumnSortsNumericallyOtherColumnsAsText)
{
    Add("Yes", "b", "192.168.0.10", 10);
    Add("Yes", "a", "192.168.0.9", 9);
    Add("No", "C", "192.168.0.100", 100);
    list.Sort();
    EXPECT_EQ(Column(2), (std::vector<std::string>{"192.168.0.9", "192.168.0.10", "192.168.0.100"}));
    EXPECT_EQ(list.RowData(0), 9u);

    // Compared as text the last parts go character by character: "10", then "100", then "9".
    list.SetSortKeys({2});
    list.SetColumnCompare(2, DefaultTextLess);
    list.Sort();
    EXPECT_EQ(Column(2), (std::vector<std::string>{"192.168.0.10", "192.168.0.100", "192.168.0.9"}));
}

TEST_F(SortListTest, HeaderClicksToggleDirectionAndKeepAddressAsSecondKey)
{
    Add("Yes", "x", "10.0.0.10", 1);
    Add("No", "x", "10.0.0.2", 2);
    Add("Yes", "x", "10.0.0.3", 3);
    ClickHeader(0);
    EXPECT_EQ(list.SortColumn(), 0);
    EXPECT_TRUE(list.Ascending());
    EXPECT_EQ(list.SortKeys(), (std::vector<int>{0, 2}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.10"}));
    ClickHeader(0);
    EXPECT_FALSE(list.Ascending());
    // Descending by Available; ties go by address, descending too.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Yes", "Yes", "No"}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"10.0.0.10", "10.0.0.3", "10.0.0.2"}));
    ClickHeader(2);
    EXPECT_TRUE(list.Ascending());
    EXPECT_EQ(list.SortKeys(), (std::vector<int>{2, 0}));
    EXPECT_EQ(Column(2), (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.10"}));
}

TEST_F(SortListTest, RowsWithoutAddressesOrEqualKeysStillSort)
{
    Add("Yes", "same", "Unknown", 1);
    Add("Yes", "same", "10.0.0.2", 2);
    Add("Yes", "same", "", 3);
    Add("Yes", "same", "10.0.0.1", 4);
    Add("Yes", "same", "10.0.0.1", 5);
    list.setCurrentItem(list.topLevelItem(2));
    list.Sort();
    ASSERT_EQ(list.RowCount(), 5);
    std::vector<quint32> data;
    for (int row = 0; row < 5; ++row) {
        data.push_back(list.RowData(row));
    }
    // "Unknown" and the empty text tie with both addresses although those differ from each other,
    // so the rows have no single right order. The check therefore asks only that each row is still
    // there once.
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<quint32>{1, 2, 3, 4, 5}));
    // The selected row stays selected wherever it went.
    ASSERT_NE(list.currentItem(), nullptr);
    EXPECT_EQ(list.currentItem()->data(0, Qt::UserRole).toUInt(), 3u);
    EXPECT_TRUE(list.currentItem()->isSelected());
}

TEST_F(SortListTest, SortKeysHoldEachColumnOnce)
{
    list.SetSortKeys({1, 2, 1, 0});
    // Of a repeated column the last place counts: {1, 2, 1, 0} drops the first 1.
    EXPECT_EQ(list.SortKeys(), (std::vector<int>{2, 1, 0}));
    list.SetSortKeys({});
    Add("b", "", "", 1);
    Add("a", "", "", 2);
    list.Sort();
    // Without keys the rows stay in the order they were added.
    EXPECT_EQ(Column(0), (std::vector<std::string>{"b", "a"}));
}

TEST_F(SortListTest, SelectedRowKeepsHighlightColoursWithoutFocus)
{
    const QPalette colours = list.palette();
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::Highlight),
              colours.color(QPalette::Active, QPalette::Highlight));
    EXPECT_EQ(colours.color(QPalette::Inactive, QPalette::HighlightedText),
              colours.color(QPalette::Active, QPalette::HighlightedText));
}

}  // namespace
}  // namespace flashlane
