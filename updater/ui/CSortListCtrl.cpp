/*
 * Holds rows as top-level items of a flat tree and orders them by a list of key columns. A header
 * click moves its column to the front of the keys, settles the direction and calls Sort, which
 * takes the rows out, orders them with RowLess and puts the same items back, so texts and item
 * data travel together. InsertRow does not sort: a new row stays where it was put until the next
 * Sort.
 */
#include "ui/CSortListCtrl.h"

#include <QHeaderView>

#include <algorithm>

namespace flashlane {

bool DefaultTextLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

CSortListCtrl::CSortListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    // The selected sensor stays in the highlight colours while another control has the focus.
    QPalette colours = palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);
    connect(header(), &QHeaderView::sectionClicked, this, &CSortListCtrl::OnHeaderClick);
}

void CSortListCtrl::InsertRow(int index, const QStringList& texts, quint32 itemData)
{
    auto* item = new QTreeWidgetItem(texts);
    item->setData(0, Qt::UserRole, itemData);
    // An index outside the list is pulled to its nearest end, so one that is too large appends.
    insertTopLevelItem(std::clamp(index, 0, topLevelItemCount()), item);
}

QString CSortListCtrl::RowText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->text(column) : QString();
}

quint32 CSortListCtrl::RowData(int row) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    // A result of 0 can mean a missing row as well as a row whose data is 0.
    return item != nullptr ? item->data(0, Qt::UserRole).toUInt() : 0;
}

void CSortListCtrl::DeleteRow(int row)
{
    // The taken item belongs to the caller, hence the delete; a row outside the list gives null,
    // which delete ignores.
    delete takeTopLevelItem(row);
}

void CSortListCtrl::SetSortKeys(const std::vector<int>& columns)
{
    m_keys.clear();
    for (const int column : columns) {
        // Dropping the earlier occurrence first keeps each key once: columns 1, 2, 1 end as 2, 1.
        std::erase(m_keys, column);
        m_keys.push_back(column);
    }
}

void CSortListCtrl::SetColumnCompare(int column, Comparison comparison)
{
    m_comparisons[column] = std::move(comparison);
}

void CSortListCtrl::OnHeaderClick(int column)
{
    m_ascending = column == m_sortColumn ? !m_ascending : true;
    m_sortColumn = column;
    std::erase(m_keys, column);
    m_keys.insert(m_keys.begin(), column);
    Sort();
}

bool CSortListCtrl::RowLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const
{
    for (const int column : m_keys) {
        const auto found = m_comparisons.find(column);
        const Comparison& less = found != m_comparisons.end() ? found->second : Comparison(DefaultTextLess);
        const QString x = a->text(column);
        const QString y = b->text(column);
        // If neither text is less, the rows tie on this key and the next key decides. The single
        // direction applies to all keys, not just the clicked column.
        if (less(x, y) || less(y, x)) {
            return m_ascending ? less(x, y) : less(y, x);
        }
    }
    return false;
}

void CSortListCtrl::Sort()
{
    // Noted before the rows are taken out, because the current item changes as they leave.
    const QTreeWidgetItem* selected = currentItem();
    std::vector<QTreeWidgetItem*> rows;
    while (topLevelItemCount() > 0) {
        rows.push_back(takeTopLevelItem(0));
    }
    // Insertion sort: a column comparison need not be a strict ordering (a
    // cell without an address is never less), and the sort must still end.
    for (size_t i = 1; i < rows.size(); ++i) {
        // Rows move only past strictly greater ones, so ties keep their order. C, A, B becomes A,
        // C, B and then A, B, C.
        for (size_t j = i; j > 0 && RowLess(rows[j], rows[j - 1]); --j) {
            std::swap(rows[j], rows[j - 1]);
        }
    }
    for (QTreeWidgetItem* row : rows) {
        addTopLevelItem(row);
        if (row == selected) {
            setCurrentItem(row);
            row->setSelected(true);
        }
    }
}

}  // namespace flashlane
