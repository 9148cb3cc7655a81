#include "gui/sync/syncconfigcommand.h"

#include "core/base/prompter.h"
#include "gui/sync/syncconfigdialog.h"

#include <QAction>
#include <QWidget>

namespace sp {

SyncConfigCommand::SyncConfigCommand(QAction *entry, std::function<bool()> jobRunning,
                                     QWidget *window)
    : QObject(window), m_jobRunning(std::move(jobRunning)), m_window(window)
{
    connect(entry, &QAction::triggered, this, &SyncConfigCommand::N25Click);
}

void SyncConfigCommand::N25Click()
{
    if (m_jobRunning())
        return;
    if (!m_dialog)
        m_dialog = new SyncConfigDialog(prompter(), m_window);
    m_dialog->exec();
}

} // namespace sp
