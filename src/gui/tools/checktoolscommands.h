#pragma once

#include "gui/tools/checktoolshost.h"

#include <QObject>

#include <memory>

class QWidget;

namespace sp {

class AssociationCheckDialog;
class CheckStatisticsDialog;

// The four entries of each check tool in the main window (tools menu, source list popup,
// comparison list popup, the source tool bar's drop-down). Each window is created on first
// use and kept for the run. Both only read, so they open while a job runs.
class CheckToolsCommands final : public QObject
{
    Q_OBJECT
public:
    // Connects the entries found under `window` by their names.
    CheckToolsCommands(CheckToolsHost host, QWidget *window);
    ~CheckToolsCommands() override;

    // N37Click: the check statistics.
    void openStatistics();
    // N61Click: the association check.
    void openAssociationCheck();

    // Nothing until first opened.
    CheckStatisticsDialog *statistics() const { return m_statistics.get(); }
    AssociationCheckDialog *associationCheck() const { return m_associationCheck.get(); }

private:
    void present(QWidget *dialog);

    CheckToolsHost m_host;
    QWidget *m_window;
    // Windows of their own: their controls share names with the main window's.
    std::unique_ptr<CheckStatisticsDialog> m_statistics;
    std::unique_ptr<AssociationCheckDialog> m_associationCheck;
};

} // namespace sp
