#include "gui/lists/listview.h"

#include "core/base/prompter.h"
#include "core/lists/listexport.h"

#include <QHeaderView>

#include <algorithm>

namespace sp {

ListView::ListView(const QString &objectName, QWidget *parent)
    : QTreeView(parent), m_model(new ListModel(this))
{
    setObjectName(objectName);
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true); // keeps 100,000 rows cheap to lay out
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    connect(header(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (m_sortOnClick)
            sortByListColumn(section);
    });
}

void ListView::setColumns(const QList<ListColumn> &columns)
{
    m_model->setColumns(columns);
    for (int i = 0; i < columns.size(); ++i) {
        const int w = columns.at(i).width;
        setColumnHidden(i, w == 0);
        if (w > 0)
            setColumnWidth(i, w);
    }
}

void ListView::sortByListColumn(int column)
{
    m_model->sortByColumn(column, m_direction.takeAscending(), sortRule(column));
}

std::vector<int> ListView::selectedRowIndices() const
{
    std::vector<int> out;
    if (!selectionModel())
        return out;
    const QModelIndexList rows = selectionModel()->selectedRows();
    out.reserve(size_t(rows.size()));
    for (const QModelIndex &ix : rows)
        out.push_back(ix.row());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<const ListRow *> ListView::selectedListRows() const
{
    std::vector<const ListRow *> out;
    for (int i : selectedRowIndices())
        out.push_back(&m_model->row(i));
    return out;
}

int ListView::focusedRow() const
{
    const QModelIndex ix = currentIndex();
    return ix.isValid() ? ix.row() : -1;
}

QString ListView::copyColumn(int subItem)
{
    return copyMapped([subItem](const ListRow &r) { return r.cell(subItem); });
}

QString ListView::copyMapped(const std::function<QString(const ListRow &)> &cellOf)
{
    const QString text = ListExport::joinMapped(selectedListRows(), cellOf);
    if (!text.isEmpty())
        prompter().setClipboardText(text);
    return text;
}

bool ListView::saveSelectedAs(const QString &prefix, int lastSubItem, bool withHeader,
                              const QString &doneMessage)
{
    const QString path = prompter().saveFileName(QStringLiteral("选中项另存为..."),
                                                 QStringLiteral("csv 文件(*.csv)"),
                                                 ListExport::suggestedName(prefix));
    if (path.isEmpty())
        return false;
    const ListExport::Result r = ListExport::saveCsv(path, selectedListRows(), lastSubItem,
                                                     m_model->columnCaptions(), withHeader);
    if (!r.ok) {
        prompter().error(QStringLiteral("文件保存失败: ") + r.message);
        return false;
    }
    if (!doneMessage.isEmpty())
        prompter().info(doneMessage);
    return true;
}

} // namespace sp
