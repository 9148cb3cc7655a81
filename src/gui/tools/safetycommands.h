#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QWidget;

namespace sp {

class RunHistoryWindow;
class SafetySettingsDialog;
class UndoController;

// The two entries of the safe uploads: "安全设置(&S)..." (file menu, beside the sync plan's
// settings) and "运行记录(&R)..." (tools menu). Each window is created on first use and kept.
class SafetyCommands final : public QObject
{
    Q_OBJECT
public:
    // `window` is the main window: the settings dialog's parent, the history window opens
    // over it. `settings` and `history` are the two entries. The history window's undo goes
    // to `undo`; its end shows in the window.
    SafetyCommands(QWidget *window, QAction *settings, QAction *history, UndoController *undo);
    ~SafetyCommands() override;

    void openSafetySettings();
    void openRunHistory();

    SafetySettingsDialog *safetySettings() const { return m_settings; }
    RunHistoryWindow *runHistory() const { return m_history.get(); }

private:
    QWidget *m_window;
    UndoController *m_undo;
    SafetySettingsDialog *m_settings = nullptr;
    // A window of its own: it stays open beside the main window.
    std::unique_ptr<RunHistoryWindow> m_history;
};

} // namespace sp
