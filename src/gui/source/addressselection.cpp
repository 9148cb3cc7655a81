#include "gui/source/addressselection.h"

#include "core/base/prompter.h"
#include "gui/lists/listview.h"

namespace sp {

qint64 AddressSelection::idOfRow(const ListView *list, int row)
{
    return list->listModel()->row(row).cell(kKey).toLongLong();
}

QList<qint64> AddressSelection::ids(const ListView *list)
{
    QList<qint64> out;
    for (int row : list->selectedRowIndices())
        out << idOfRow(list, row);
    return out;
}

int AddressSelection::namedRow(const ListView *list)
{
    const std::vector<int> selected = list->selectedRowIndices();
    if (selected.empty())
        return -1;
    const int focused = list->focusedRow();
    for (int row : selected) {
        if (row == focused)
            return focused;
    }
    return selected.front();
}

QList<qint64>
AddressSelection::confirmed(const ListView *list, Prompter &prompter, const QString &none,
                            const std::function<QString(int, const QString &)> &question)
{
    const QList<qint64> keys = ids(list);
    if (keys.isEmpty()) {
        prompter.warn(none);
        return {};
    }
    const QString url = list->listModel()->row(namedRow(list)).cell(kUrl);
    if (!prompter.askYesNo(question(int(keys.size()), url)))
        return {};
    return keys;
}

} // namespace sp
