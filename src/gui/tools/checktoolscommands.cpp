#include "gui/tools/checktoolscommands.h"

#include "gui/lists/objectlookup.h"
#include "gui/tools/associationcheckdialog.h"
#include "gui/tools/checkstatisticsdialog.h"

#include <QAction>
#include <QWidget>

namespace sp {

CheckToolsCommands::CheckToolsCommands(CheckToolsHost host, QWidget *window)
    : QObject(window), m_host(std::move(host)), m_window(window)
{
    for (const char *name : {"actCheckStatistics", "actToolCheckStatistics",
                             "_SourceToolCheckStatistics", "_ObjectToolCheckStatistics"}) {
        connect(requireObject<QAction>(window, QString::fromLatin1(name)), &QAction::triggered,
                this, &CheckToolsCommands::openStatistics);
    }
    for (const char *name : {"actAssociationCheck", "actToolAssociationCheck",
                             "_SourceToolAssociationCheck", "_ObjectToolAssociationCheck"}) {
        connect(requireObject<QAction>(window, QString::fromLatin1(name)), &QAction::triggered,
                this, &CheckToolsCommands::openAssociationCheck);
    }
}

CheckToolsCommands::~CheckToolsCommands() = default;

void CheckToolsCommands::openStatistics()
{
    if (!m_statistics)
        m_statistics = std::make_unique<CheckStatisticsDialog>(m_host);
    present(m_statistics.get());
}

void CheckToolsCommands::openAssociationCheck()
{
    if (!m_associationCheck)
        m_associationCheck = std::make_unique<AssociationCheckDialog>(m_host);
    present(m_associationCheck.get());
}

void CheckToolsCommands::present(QWidget *dialog)
{
    if (m_window)
        dialog->move(m_window->frameGeometry().center() - dialog->rect().center());
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

} // namespace sp
