#pragma once

#include "core/lists/listcompare.h"
#include "gui/lists/listmodel.h"

#include <QHash>
#include <QTreeView>

#include <functional>
#include <vector>

namespace sp {

// A report-style list view over ListModel: multi-select, whole-row selection, read only. It
// carries the commands every list shares: column sort with its own direction flag, select
// all, copy of one column and "save selected rows as" a GBK CSV file.
class ListView final : public QTreeView
{
    Q_OBJECT
public:
    explicit ListView(const QString &objectName, QWidget *parent = nullptr);

    ListModel *listModel() const { return m_model; }
    void setColumns(const QList<ListColumn> &columns);

    // Header clicks sort by the clicked column; off for lists whose headers do not sort.
    void setSortOnHeaderClick(bool on) { m_sortOnClick = on; }
    void setSortRule(SortRule rule) { m_rule = rule; }
    // A rule for one column in place of the list's (the number columns of a list).
    void setColumnSortRule(int column, SortRule rule) { m_columnRules.insert(column, rule); }
    SortRule sortRule(int column) const { return m_columnRules.value(column, m_rule); }
    // Sorts with the list's current direction and inverts it (the first sort is descending).
    void sortByListColumn(int column);
    const SortDirection &sortDirection() const { return m_direction; }

    // Selected rows in view order.
    std::vector<int> selectedRowIndices() const;
    std::vector<const ListRow *> selectedListRows() const;
    // The focused row, -1 when there is none.
    int focusedRow() const;
    void selectAllRows() { selectAll(); }

    // Puts one column of the selected rows (-1 = caption) on the clipboard, CRLF-joined;
    // nothing when the text is empty. Returns the text.
    QString copyColumn(int subItem);
    QString copyMapped(const std::function<QString(const ListRow &)> &cellOf);

    // "选中项另存为...": asks for a file (proposing prefix + local time), writes the selected
    // rows as GBK CSV, then shows doneMessage when it is not empty. False when cancelled or
    // failed (the failure is shown).
    bool saveSelectedAs(const QString &prefix, int lastSubItem, bool withHeader,
                        const QString &doneMessage);

private:
    ListModel *m_model;
    SortDirection m_direction;
    SortRule m_rule = SortRule::Numbers;
    QHash<int, SortRule> m_columnRules;
    bool m_sortOnClick = true;
};

} // namespace sp
