#pragma once

// Steps the tests of the item lists share: an offline program with its database, and reading
// and selecting a list's rows. Header-only: the support library does not link the widgets.

#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/lists/listrow.h"
#include "gui/lists/listview.h"

#include <QItemSelectionModel>
#include <QList>
#include <QStringList>

namespace sp::test {

// The program's configuration with its folders in `folder`, item pages at
// https://item.example/item.htm?id= and no service listening; its database opened.
inline sp::Database::OpenResult openOfflineProgram(const QString &folder)
{
    sp::AppConfig c = sp::AppConfig::defaults(folder);
    c.serviceBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    c.itemPageUrl = QStringLiteral("https://item.example/item.htm?id=");
    sp::setAppConfig(c);
    return sp::Database::open(sp::appConfig().databasePath());
}

// One sub-item of every row, in the list's order.
inline QStringList column(const sp::ListView *list, int subItem)
{
    QStringList out;
    for (const sp::ListRow &r : list->listModel()->rows())
        out << r.cell(subItem);
    return out;
}

// Selects `rows` alone, `focused` (when given) becoming the current row first.
inline void selectRows(sp::ListView *list, const QList<int> &rows, int focused = -1)
{
    QItemSelectionModel *sel = list->selectionModel();
    sel->clearSelection();
    if (focused >= 0)
        sel->setCurrentIndex(list->model()->index(focused, 0), QItemSelectionModel::NoUpdate);
    for (int r : rows)
        sel->select(list->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace sp::test
