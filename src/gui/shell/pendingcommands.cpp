#include "gui/shell/pendingcommands.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace sp {

namespace {

constexpr char kPendingProperty[] = "notBuilt";

QActionGroup *pendingGroup(QWidget *window)
{
    const QString name = QStringLiteral("_NotBuiltGroup");
    if (auto *group = window->findChild<QActionGroup *>(name, Qt::FindDirectChildrenOnly))
        return group;
    // A disabled group keeps its actions disabled whatever setEnabled(true) they receive.
    auto *group = new QActionGroup(window);
    group->setObjectName(name);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    group->setEnabled(false);
    return group;
}

void markAction(QAction *action, QActionGroup *group)
{
    group->addAction(action);
    action->setToolTip(PendingCommands::notBuiltText());
    action->setStatusTip(PendingCommands::notBuiltText());
    action->setProperty(kPendingProperty, true);
    for (QObject *owner : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(owner))
            menu->setToolTipsVisible(true);
    }
}

void markWidget(QWidget *widget)
{
    widget->setEnabled(false);
    widget->setToolTip(PendingCommands::notBuiltText());
    widget->setStatusTip(PendingCommands::notBuiltText());
    widget->setProperty(kPendingProperty, true);
}

bool allPending(const QMenu *menu)
{
    const QList<QAction *> entries = menu->actions();
    return std::any_of(entries.begin(), entries.end(),
                       [](const QAction *a) { return !a->isSeparator(); }) &&
           std::all_of(entries.begin(), entries.end(), [](const QAction *a) {
               return a->isSeparator() || PendingCommands::isPending(a);
           });
}

} // namespace

const QStringList &PendingCommands::names()
{
    // One line per entry; the issue that builds an entry's job deletes its line.
    static const QStringList list = {};
    return list;
}

QStringList PendingCommands::apply(QWidget *window)
{
    return apply(window, names());
}

QStringList PendingCommands::apply(QWidget *window, const QStringList &names)
{
    QActionGroup *group = pendingGroup(window);
    QStringList missing;
    for (const QString &name : names) {
        if (auto *action = window->findChild<QAction *>(name))
            markAction(action, group);
        else if (auto *widget = window->findChild<QWidget *>(name))
            markWidget(widget);
        else
            missing.append(name);
    }
    // A drop-down with nothing usable in it is not usable either.
    const QList<QToolBar *> bars = window->findChildren<QToolBar *>();
    for (QToolBar *bar : bars) {
        const QList<QAction *> buttons = bar->actions();
        for (QAction *button : buttons) {
            if (button->menu() && allPending(button->menu()))
                markAction(button, group);
        }
    }
    return missing;
}

bool PendingCommands::isPending(const QObject *object)
{
    return object && object->property(kPendingProperty).toBool();
}

} // namespace sp
