#include "gui/lists/listmodel.h"

#include "gui/lists/rowstripe.h"

#include <algorithm>

namespace sp {

ListModel::ListModel(QObject *parent) : QAbstractTableModel(parent) {}

void ListModel::setColumns(const QList<ListColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

QStringList ListModel::columnCaptions() const
{
    QStringList out;
    for (const ListColumn &c : m_columns)
        out.append(c.caption);
    return out;
}

void ListModel::setStriped(bool on)
{
    m_striped = on;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole});
}

void ListModel::setRows(std::vector<ListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    dropKeyIndex();
    endResetModel();
}

std::vector<ListRow> ListModel::replaceRows(std::vector<ListRow> rows)
{
    beginResetModel();
    std::swap(m_rows, rows);
    dropKeyIndex();
    endResetModel();
    return rows;
}

void ListModel::setRow(int i, const ListRow &row)
{
    m_rows.at(size_t(i)) = row;
    dropKeyIndex();
    emit dataChanged(index(i, 0), index(i, columnCount() - 1));
}

void ListModel::setCell(int i, int subItem, const QString &text)
{
    m_rows.at(size_t(i)).setCell(subItem, text);
    if (subItem == m_keySubItem)
        dropKeyIndex();
    const int column = subItem + 1;
    if (column < columnCount())
        emit dataChanged(index(i, column), index(i, column), {Qt::DisplayRole});
}

void ListModel::setChecked(int i, bool checked)
{
    m_rows.at(size_t(i)).checked = checked;
    emit dataChanged(index(i, 0), index(i, columnCount() - 1));
}

void ListModel::setAllChecked(bool checked)
{
    for (ListRow &r : m_rows)
        r.checked = checked;
    if (!m_rows.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ListModel::removeRowIndices(std::vector<int> indices)
{
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    // From the bottom, one contiguous block at a time.
    auto it = indices.rbegin();
    while (it != indices.rend()) {
        const int last = *it;
        int first = last;
        ++it;
        while (it != indices.rend() && *it == first - 1) {
            first = *it;
            ++it;
        }
        if (first < 0 || last >= rowCount())
            continue;
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        dropKeyIndex();
        endRemoveRows();
    }
}

int ListModel::rowOfKey(int subItem, const QString &key) const
{
    if (m_keySubItem != subItem) {
        m_keyIndex.clear();
        m_keyIndex.reserve(qsizetype(m_rows.size()));
        // From the bottom, so that the first of equal keys is the one kept.
        for (int i = int(m_rows.size()) - 1; i >= 0; --i)
            m_keyIndex.insert(m_rows[size_t(i)].cell(subItem), i);
        m_keySubItem = subItem;
    }
    return m_keyIndex.value(key, -1);
}

void ListModel::dropKeyIndex()
{
    m_keySubItem = -1;
    m_keyIndex.clear();
}

void ListModel::sortByColumn(int column, bool ascending, SortRule rule)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const std::vector<int> order = SortOrder(m_rows, column, ascending, rule);
    std::vector<ListRow> sorted;
    sorted.reserve(m_rows.size());
    std::vector<int> newPlace(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(std::move(m_rows[size_t(order[i])]));
        newPlace[size_t(order[i])] = int(i);
    }
    m_rows = std::move(sorted);
    dropKeyIndex();
    // Selection and focus follow their rows.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &ix : before)
        after.append(index(newPlace[size_t(ix.row())], ix.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ListRow &r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return r.cell(index.column() - 1);
    case Qt::CheckStateRole:
        if (m_checkable && index.column() == 0)
            return r.checked ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::DecorationRole:
        if (index.column() == 0 && r.imageIndex >= 0 && r.imageIndex < m_images.size())
            return m_images.at(r.imageIndex);
        return {};
    case Qt::BackgroundRole:
        if (m_striped)
            return SetFillColor(index.row());
        return {};
    case Qt::ForegroundRole:
        if (m_foreground) {
            if (const std::optional<QColor> c = m_foreground(r))
                return *c;
        }
        return {};
    default:
        return {};
    }
}

bool ListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || !m_checkable || index.column() != 0)
        return false;
    const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
    setChecked(index.row(), checked);
    emit rowCheckToggled(index.row(), checked);
    return true;
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns.at(section).caption;
    return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (m_checkable && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

} // namespace sp
