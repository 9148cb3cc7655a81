#pragma once

#include "gui/lists/notbuilt.h"

#include <QString>
#include <QStringList>

class QObject;
class QWidget;

namespace sp {

// Menu entries, buttons and boxes whose job is not built yet. They stay in place, disabled,
// and say so in their tooltip and status tip: no entry may look usable and do nothing. The
// issue that builds a job removes its line from the list in pendingcommands.cpp.
class PendingCommands final
{
public:
    PendingCommands() = delete;

    static QString notBuiltText() { return NotBuiltText(); }
    // objectNames of the actions and widgets of the main window that are not built.
    static const QStringList &names();

    // Disables every listed action and widget of the window and gives it the text. An action
    // stays disabled even when a login enables the commands it guards. A drop-down tool button
    // whose entries are all pending is disabled the same way. Returns the listed names that
    // the window does not have (a renamed entry must not slip through unnoticed).
    static QStringList apply(QWidget *window);
    // The same for the given names.
    static QStringList apply(QWidget *window, const QStringList &names);

    // True for an action or widget that apply() marked.
    static bool isPending(const QObject *object);
};

} // namespace sp
