#include "gui/accounts/enterastab.h"

#include <QKeyEvent>
#include <QWidget>

namespace sp {

void EnterAsTab::install(std::initializer_list<QWidget *> widgets, QObject *owner)
{
    auto *filter = new EnterAsTab(owner);
    for (QWidget *w : widgets)
        w->installEventFilter(filter);
}

bool EnterAsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QObject::eventFilter(watched, event);
    if (auto *widget = qobject_cast<QWidget *>(watched)) {
        // Focus moves within the widget's window, as a Tab press would move it.
        if (QWidget *next = widget->nextInFocusChain(); next) {
            QWidget *candidate = next;
            while (candidate != widget && (!(candidate->focusPolicy() & Qt::TabFocus) ||
                                           !candidate->isEnabled() || !candidate->isVisible()))
                candidate = candidate->nextInFocusChain();
            candidate->setFocus(Qt::TabFocusReason);
        }
    }
    return true;
}

} // namespace sp
