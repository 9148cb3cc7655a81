#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;

namespace sp {

class ListView;

// Commands the item lists (source list, comparison list, target data viewer) share.

// A menu entry that tests and the shell find by its objectName.
QAction *AddNamedAction(QMenu *menu, const QString &name, const QString &caption);

// The entries of a "复制文本" menu: caption and tag (a sub-item, or the list's own URL tag).
using CopyEntries = QList<QPair<QString, int>>;
// Adds an action per entry to `menu`, named `namePrefix` + its tag (99 for the tag -1); when
// triggered it calls `copy` with the tag, in the context of `receiver`.
void AddCopyEntries(QMenu *menu, const QString &namePrefix, const CopyEntries &entries,
                    QObject *receiver, const std::function<void(int)> &copy);

// The item pages of the selected rows (their item id in the sub-item `numIid`) to the
// clipboard, as copying a column puts them.
void CopyItemPages(ListView *list, int numIid);
// Opens the item page of the row a command names; nothing with no row selected.
void OpenNamedItemPage(const ListView *list, int numIid);

} // namespace sp
