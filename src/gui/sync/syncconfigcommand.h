#pragma once

#include <QObject>

#include <functional>

class QAction;
class QWidget;

namespace sp {

class SyncConfigDialog;

// "设置同步计划(&P)..." (N25): opens the settings dialog, created on first use and kept.
class SyncConfigCommand final : public QObject
{
    Q_OBJECT
public:
    // jobRunning: true while either progress panel shows; the window owns the dialog.
    SyncConfigCommand(QAction *entry, std::function<bool()> jobRunning, QWidget *window);

    // N25Click.
    void N25Click();
    // Nothing until the entry was first used.
    SyncConfigDialog *dialog() const { return m_dialog; }

private:
    std::function<bool()> m_jobRunning;
    QWidget *m_window;
    SyncConfigDialog *m_dialog = nullptr;
};

} // namespace sp
