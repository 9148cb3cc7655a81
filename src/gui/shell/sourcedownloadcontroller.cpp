#include "gui/shell/sourcedownloadcontroller.h"

#include "core/base/prompter.h"
#include "core/jobs/jobtypes.h"
#include "core/source/sourcedownloadjob.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/jobstarts.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/sourcearea.h"
#include "gui/source/sourcelistcontroller.h"

#include <QAction>
#include <QPushButton>

namespace sp {

SourceDownloadController::SourceDownloadController(MainWindow *window)
    : QObject(window), m_window(window), m_job(new SourceDownloadJob(this))
{
    m_job->setObjectName(QStringLiteral("SourceDownloadJob"));
    qRegisterMetaType<SourceDownloadSummary>();
    // Placed before the binding shows the panel.
    connect(m_job, &Job::started, this, &SourceDownloadController::placePanel);
    m_binding = new JobPanelBinding(m_job, window->progressPanel1(), &prompter(), this);
    connect(m_job, &SourceDownloadJob::stageChanged, this, &SourceDownloadController::onStage);
    connect(m_job, &SourceDownloadJob::sourceReplaced, this,
            &SourceDownloadController::onSourceReplaced);
    connect(m_binding, &JobPanelBinding::cancelled, this, &SourceDownloadController::onCancelled);
    connect(m_binding, &JobPanelBinding::finished, this, &SourceDownloadController::finished);

    for (const QString &name :
         {QStringLiteral("_DownloadSource"), QStringLiteral("actDownloadSource")})
        connect(requireObject<QAction>(window, name), &QAction::triggered, this,
                [this] { FromDownloadClick(); });
}

TopContext SourceDownloadController::context()
{
    return AppContext();
}

bool SourceDownloadController::FromDownloadClick(bool plan)
{
    if (m_window->jobRunning())
        return false;
    m_job->setPlanRunning(plan);
    const JobStart result = m_job->start(context());
    return ReportJobStart(result, m_job->nothingToDoText());
}

void SourceDownloadController::setPlanRun(bool plan)
{
    m_job->setPlanRunning(plan);
}

void SourceDownloadController::placePanel()
{
    ProgressPanel *panel = m_window->progressPanel1();
    // The source list's own loading hides the button; a download can be cancelled.
    panel->cancelButton()->show();
    if (m_window->sourceListController()->isListShown()) {
        panel->placeOver(m_window->sourceArea()->geometry());
        return;
    }
    ShowJobPanel(m_window, panel);
}

void SourceDownloadController::onStage(SourceDownloadStage stage, const QString &caption)
{
    Q_UNUSED(stage)
    if (m_job->isRunning())
        m_window->progressPanel1()->setCaptionText(caption);
}

void SourceDownloadController::onSourceReplaced(const SourceDownloadSummary &summary)
{
    // A run cancelled while its last batch was on its way: the panel is no longer the
    // download's, and the binding has nothing more to say.
    if (!summary.afterCancel)
        m_window->progressPanel1()->hide();
    reloadSourceList();
    emit m_window->comparisonReloadRequested();
    if (summary.afterCancel && !summary.message.isEmpty())
        prompter().info(summary.message);
}

void SourceDownloadController::onCancelled()
{
    if (m_window->sourceListController()->isListShown())
        m_window->sourceListController()->reload();
    emit m_window->comparisonReloadRequested();
}

void SourceDownloadController::reloadSourceList()
{
    SourceListController *list = m_window->sourceListController();
    if (list->isListShown())
        list->reload();
    else
        list->refreshTotals();
}

} // namespace sp
