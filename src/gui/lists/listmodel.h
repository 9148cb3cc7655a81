#pragma once

#include "core/lists/listcompare.h"
#include "core/lists/listrow.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QIcon>
#include <QList>

#include <functional>
#include <optional>
#include <vector>

namespace sp {

struct ListColumn
{
    QString caption;
    int width = -1; // -1: the view's default width; 0: hidden
};

// The one row model behind every list view: caption, sub-items, tick, hidden key, image
// index and the six-colour stripe. Filling is a model reset, so large lists appear at once.
class ListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ListModel(QObject *parent = nullptr);

    void setColumns(const QList<ListColumn> &columns);
    const QList<ListColumn> &columns() const { return m_columns; }
    QStringList columnCaptions() const;

    void setCheckable(bool on) { m_checkable = on; }
    void setStriped(bool on);
    void setImages(const QList<QIcon> &images) { m_images = images; }
    // Optional font colour per row (the comparison list draws differing rows red).
    void setForeground(std::function<std::optional<QColor>(const ListRow &)> fn)
    {
        m_foreground = std::move(fn);
    }

    void setRows(std::vector<ListRow> rows);
    // setRows() that hands back the rows it replaces, for a caller that frees a large list
    // somewhere other than in the middle of the reset.
    [[nodiscard]] std::vector<ListRow> replaceRows(std::vector<ListRow> rows);
    void clear() { setRows({}); }
    const std::vector<ListRow> &rows() const { return m_rows; }
    const ListRow &row(int index) const { return m_rows.at(size_t(index)); }
    void setRow(int index, const ListRow &row);
    void setCell(int index, int subItem, const QString &text);
    void setChecked(int index, bool checked);
    void setAllChecked(bool checked);
    // Removes the given rows (any order); the others keep their order.
    void removeRowIndices(std::vector<int> indices);

    void sortByColumn(int column, bool ascending, SortRule rule);

    // The first row whose sub-item `subItem` is `key`, or -1. A job that finds its rows by key
    // asks this once per answer: the index is built at the first question and kept until the
    // rows or that sub-item change, so a long list is not walked for each one.
    int rowOfKey(int subItem, const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // The user ticked or unticked a row.
    void rowCheckToggled(int row, bool checked);

private:
    void dropKeyIndex();

    QList<ListColumn> m_columns;
    std::vector<ListRow> m_rows;
    QList<QIcon> m_images;
    std::function<std::optional<QColor>(const ListRow &)> m_foreground;
    bool m_checkable = false;
    bool m_striped = true;
    mutable int m_keySubItem = -1; // the sub-item m_keyIndex is built over, -1 for none
    mutable QHash<QString, int> m_keyIndex;
};

} // namespace sp
