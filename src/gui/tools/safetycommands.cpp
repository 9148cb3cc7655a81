#include "gui/tools/safetycommands.h"

#include "core/base/prompter.h"
#include "gui/lists/colourscheme.h"
#include "gui/sync/safetysettingsdialog.h"
#include "gui/sync/undocontroller.h"
#include "gui/tools/runhistorywindow.h"

#include <QAction>
#include <QWidget>

namespace sp {

SafetyCommands::SafetyCommands(QWidget *window, QAction *settings, QAction *history,
                               UndoController *undo)
    : QObject(window), m_window(window), m_undo(undo)
{
    connect(undo, &UndoController::ended, this, [this] {
        if (m_history && m_history->isVisible())
            m_history->reload();
    });
    connect(settings, &QAction::triggered, this, &SafetyCommands::openSafetySettings);
    connect(history, &QAction::triggered, this, &SafetyCommands::openRunHistory);
}

SafetyCommands::~SafetyCommands() = default;

void SafetyCommands::openSafetySettings()
{
    if (!m_settings)
        m_settings = new SafetySettingsDialog(prompter(), m_window);
    m_settings->exec();
}

void SafetyCommands::openRunHistory()
{
    if (!m_history) {
        m_history = std::make_unique<RunHistoryWindow>(
            [this](qint64 runId) { return m_undo->start(runId); });
        ColourScheme::apply(m_history.get());
    }
    if (m_history->isVisible())
        m_history->reload();
    m_history->move(m_window->frameGeometry().center() - m_history->rect().center());
    m_history->show();
    m_history->raise();
    m_history->activateWindow();
}

} // namespace sp
