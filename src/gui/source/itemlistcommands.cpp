#include "gui/source/itemlistcommands.h"

#include "core/base/prompter.h"
#include "core/source/itempage.h"
#include "gui/lists/listview.h"
#include "gui/source/addressselection.h"
#include "gui/source/webpageopener.h"

#include <QAction>
#include <QMenu>

namespace sp {

QAction *AddNamedAction(QMenu *menu, const QString &name, const QString &caption)
{
    auto *a = menu->addAction(caption);
    a->setObjectName(name);
    return a;
}

void AddCopyEntries(QMenu *menu, const QString &namePrefix, const CopyEntries &entries,
                    QObject *receiver, const std::function<void(int)> &copy)
{
    for (const auto &[caption, tag] : entries) {
        QAction *a =
            AddNamedAction(menu, namePrefix + QString::number(tag < 0 ? 99 : tag), caption);
        QObject::connect(a, &QAction::triggered, receiver, [copy, tag = tag] { copy(tag); });
    }
}

void CopyItemPages(ListView *list, int numIid)
{
    list->copyMapped([numIid](const ListRow &r) { return ItemPageUrl(r.cell(numIid)); });
}

void OpenNamedItemPage(const ListView *list, int numIid)
{
    const int row = AddressSelection::namedRow(list);
    if (row < 0)
        return;
    OpenWebPage(prompter(), ItemPageUrl(list->listModel()->row(row).cell(numIid)));
}

} // namespace sp
