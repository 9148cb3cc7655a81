#pragma once

#include "core/lists/customlist.h"

#include <QList>
#include <QObject>

class QAction;
class QMenu;
class QTabWidget;
class QWidget;

namespace sp {

class CustomListTab;

// The popup _PopupMenuSourcePrice that the price and stock tabs share. Bringing one of the
// two tabs to the front shows only that tab's entries and loads its list; "全选(&A)" and
// "刷新(&F)" act on the tab in front, every other entry on its own tab.
class CustomListMenu final : public QObject
{
    Q_OBJECT
public:
    CustomListMenu(QTabWidget *page, CustomListTab *price, CustomListTab *stock);

    QMenu *popup() const { return m_popup; }
    CustomListTab *current() const { return m_current; }
    // Shows the entries of `tab` alone.
    void showEntriesOf(const CustomListTab *tab);

private:
    void addTabEntries(CustomListTab *tab, QMenu *copyMenu, QMenu *advanced);
    void pageChanged(int index);
    void popUp(CustomListTab *tab, const QPoint &pos);

    QTabWidget *m_page;
    QList<CustomListTab *> m_tabs;
    CustomListTab *m_current;
    QMenu *m_popup;
    // Each tab's own entries.
    QList<QList<QAction *>> m_entries;
};

} // namespace sp
