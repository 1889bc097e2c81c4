#pragma once
// The sensor list: a report list that keeps the selected row in the
// highlight colours without the focus, and sorts its rows when a column
// header is clicked, by several key columns with a comparison per column.
#include <QStringList>
#include <QTreeWidget>

#include <functional>
#include <map>
#include <vector>

namespace flashlane {

class CSortListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // True when the first text is less.
    using Comparison = std::function<bool(const QString&, const QString&)>;

    explicit CSortListCtrl(QWidget* parent = nullptr);

    // Inserts a row of texts (one per column) at index; the row's item data
    // is kept with it through sorting.
    void InsertRow(int index, const QStringList& texts, quint32 itemData = 0);
    int RowCount() const { return topLevelItemCount(); }
    QString RowText(int row, int column) const;
    quint32 RowData(int row) const;
    void DeleteRow(int row);

    // The key columns in order, each once (a later repetition moves it).
    void SetSortKeys(const std::vector<int>& columns);
    const std::vector<int>& SortKeys() const { return m_keys; }
    void SetColumnCompare(int column, Comparison comparison);
    int SortColumn() const { return m_sortColumn; }
    bool Ascending() const { return m_ascending; }

    // A click on a column header: the same column toggles the direction,
    // another sorts ascending; the column becomes the first key.
    void OnHeaderClick(int column);
    void Sort();

private:
    bool RowLess(const QTreeWidgetItem* a, const QTreeWidgetItem* b) const;

    int m_sortColumn = -1;
    bool m_ascending = true;
    std::vector<int> m_keys;
    std::map<int, Comparison> m_comparisons;
};

// Letter case ignored.
bool DefaultTextLess(const QString& a, const QString& b);

}  // namespace flashlane
