#pragma once

#include <QObject>

class QWidget;

namespace sp {

// Key filter for edits: Enter moves the focus to the next control as Tab would, and is
// swallowed. Install it on each edit of a dialog that wants this.
class EnterAsTab final : public QObject
{
    Q_OBJECT
public:
    explicit EnterAsTab(QObject *parent = nullptr) : QObject(parent) {}

    // Installs one shared filter on every widget given.
    static void install(std::initializer_list<QWidget *> widgets, QObject *owner);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace sp
