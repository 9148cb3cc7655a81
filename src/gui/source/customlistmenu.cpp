#include "gui/source/customlistmenu.h"

#include "gui/lists/listview.h"
#include "gui/source/customlistcaptions.h"
#include "gui/source/customlisttab.h"
#include "gui/source/itemlistcommands.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>

namespace sp {

namespace {

QString prefixOf(const CustomListTab *tab)
{
    return tab->kind() == CustomListKind::Price ? QStringLiteral("_Price")
                                                : QStringLiteral("_Stock");
}

// The sub-items a tab copies and the ones it edits.
int copiedSubItems(CustomListKind kind)
{
    return kind == CustomListKind::Price ? 2 : 5;
}

int editedSubItems(CustomListKind kind)
{
    return kind == CustomListKind::Price ? 2 : 6;
}

} // namespace

CustomListMenu::CustomListMenu(QTabWidget *page, CustomListTab *price, CustomListTab *stock)
    : QObject(page), m_page(page), m_tabs{price, stock}, m_current(price), m_popup(new QMenu(page))
{
    m_popup->setObjectName(QStringLiteral("_PopupMenuSourcePrice"));
    connect(AddNamedAction(m_popup, QStringLiteral("_CustomSelectAll"), QStringLiteral("全选(&A)")),
            &QAction::triggered, this, [this] { m_current->selectAll(); });
    QMenu *copy = m_popup->addMenu(QStringLiteral("复制文本"));
    copy->setObjectName(QStringLiteral("_CustomCopyMenu"));
    QMenu *advanced = new QMenu(QStringLiteral("高级功能"), m_popup);
    advanced->setObjectName(QStringLiteral("_CustomAdvancedMenu"));
    for (CustomListTab *tab : m_tabs)
        addTabEntries(tab, copy, advanced);
    m_popup->addMenu(advanced);
    connect(AddNamedAction(m_popup, QStringLiteral("_CustomRefresh"), QStringLiteral("刷新(&F)")),
            &QAction::triggered, this, [this] { m_current->refresh(); });

    for (CustomListTab *tab : m_tabs) {
        ListView *list = tab->list();
        connect(list, &QWidget::customContextMenuRequested, this,
                [this, tab](const QPoint &at) { popUp(tab, at); });
    }
    connect(page, &QTabWidget::currentChanged, this, &CustomListMenu::pageChanged);
    showEntriesOf(m_current);
}

void CustomListMenu::addTabEntries(CustomListTab *tab, QMenu *copyMenu, QMenu *advanced)
{
    const CustomListKind kind = tab->kind();
    const QString prefix = prefixOf(tab);
    QList<QAction *> own;
    for (int sub = 0; sub < copiedSubItems(kind); ++sub) {
        QAction *a =
            AddNamedAction(copyMenu, prefix + QStringLiteral("Copy") + QString::number(sub),
                           CustomListCaptions::copyEntry(kind, sub));
        connect(a, &QAction::triggered, tab, [tab, sub] { tab->copy(sub); });
        own.append(a);
    }
    for (int sub = 0; sub < editedSubItems(kind); ++sub) {
        QAction *a = AddNamedAction(m_popup, prefix + QStringLiteral("Edit") + QString::number(sub),
                                    CustomListCaptions::editEntry(kind, sub));
        connect(a, &QAction::triggered, tab, [tab, sub] { tab->edit(sub); });
        own.append(a);
    }
    QAction *del = AddNamedAction(m_popup, prefix + QStringLiteral("Delete"),
                                  QStringLiteral("删除选中项(&D)"));
    connect(del, &QAction::triggered, tab, &CustomListTab::deleteSelected);
    own.append(del);
    QAction *clear = AddNamedAction(advanced, prefix + QStringLiteral("Clear"),
                                    CustomListCaptions::clearEntry(kind));
    connect(clear, &QAction::triggered, tab, &CustomListTab::clear);
    own.append(clear);
    m_entries.append(own);
}

void CustomListMenu::showEntriesOf(const CustomListTab *tab)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        for (QAction *a : m_entries.at(i))
            a->setVisible(m_tabs.at(i) == tab);
    }
}

void CustomListMenu::pageChanged(int index)
{
    QWidget *shown = m_page->widget(index);
    for (CustomListTab *tab : m_tabs) {
        if (shown && shown->isAncestorOf(tab->list())) {
            m_current = tab;
            showEntriesOf(tab);
            tab->shown();
        }
    }
}

void CustomListMenu::popUp(CustomListTab *tab, const QPoint &pos)
{
    m_current = tab;
    showEntriesOf(tab);
    m_popup->popup(tab->list()->viewport()->mapToGlobal(pos));
}

} // namespace sp
