#include "gui/shell/targetdownloadcontroller.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobestimate.h"
#include "core/shell/processstate.h"
#include "core/sync/syncplan.h"
#include "core/target/targetbysourcejob.h"
#include "core/target/targetdownloadjob.h"
#include "gui/jobs/estimatequestion.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/jobstarts.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/syncplancontroller.h"
#include "gui/sync/synctray.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace sp {

TargetDownloadController::TargetDownloadController(MainWindow *window)
    : QObject(window), m_window(window), m_byTarget(new TargetDownloadJob(this)),
      m_bySource(new TargetBySourceJob(this))
{
    m_byTarget->setObjectName(QStringLiteral("TargetDownloadJob"));
    m_bySource->setObjectName(QStringLiteral("TargetBySourceJob"));
    bind(m_byTarget);
    bind(m_bySource);
    connect(m_bySource, &Job::progressChanged, this, [this](const JobProgress &p) {
        if (p.done > 0)
            showTrayHint(TargetBySourceJob::trayHintText(
                m_window->toolbars()->users()->currentText(), p.caption));
    });
    // The plan's own state comes back when the download ends.
    connect(m_bySource, &Job::ended, this, [this] { showTrayHint({}); });
    for (const QString &name :
         {QStringLiteral("_DownloadGroup"), QStringLiteral("N68"), QStringLiteral("N62")})
        connect(requireObject<QAction>(window, name), &QAction::triggered, this,
                &TargetDownloadController::N62Click);
    // _chkNoOuter_id ("下载目标宝贝时，不下载主商家编码") is the option of the next run.
    auto *noOuterId = requireObject<QCheckBox>(window, QStringLiteral("_chkNoOuter_id"));
    m_byTarget->setNoOuterId(noOuterId->isChecked());
    connect(noOuterId, &QCheckBox::toggled, m_byTarget, &TargetDownloadJob::setNoOuterId);
    for (const QString &name : {QStringLiteral("NDownload"), QStringLiteral("_Download")})
        connect(requireObject<QAction>(window, name), &QAction::triggered, this,
                &TargetDownloadController::DownloadClick);
}

void TargetDownloadController::bind(TargetJobBase *job)
{
    // The messages are the controller's: another seller's item is a warning, not an error.
    auto *binding = new JobPanelBinding(job, m_window->progressPanel2(), nullptr, this);
    connect(job, &Job::started, this, [this] {
        ShowJobPanel(m_window, m_window->progressPanel2());
        m_window->objectArea()->comparisonList()->listModel()->clear();
    });
    connect(job, &TargetJobBase::captionChanged, this, [this, job](const QString &caption) {
        if (job->isRunning())
            m_window->progressPanel2()->setCaptionText(caption);
    });
    connect(binding, &JobPanelBinding::finished, this,
            [this, job](const JobEnd &end) { onFinished(job, end); });
}

TopContext TargetDownloadController::context()
{
    return SellerContext();
}

bool TargetDownloadController::N62Click()
{
    if (m_window->jobRunning())
        return false;
    if (Trim(processState().currentAccount).isEmpty()) {
        prompter().warn(QStringLiteral("请选择登录帐号."));
        return false;
    }
    if (!TargetDownloadJob::hasAddresses(Database::connection())) {
        prompter().warn(TargetDownloadJob::noAddressText());
        return false;
    }
    if (!prompter().askYesNo(
            QuestionWithEstimate(TargetDownloadJob::questionText(), EstimateJob(*m_byTarget))))
        return false;
    return ReportJobStart(m_byTarget->start(context()), TargetDownloadJob::noAddressText());
}

bool TargetDownloadController::DownloadClick()
{
    if (m_window->jobRunning())
        return false;
    if (const QString refusal = TargetBySourceJob::refusalText(Database::connection());
        !refusal.isEmpty()) {
        prompter().warn(refusal);
        return false;
    }
    m_bySource->setAssociation(m_window->toolbars()->uniqid()->currentIndex());
    if (!prompter().askYesNo(
            QuestionWithEstimate(TargetBySourceJob::questionText(), EstimateJob(*m_bySource))))
        return false;
    const JobStart result = m_bySource->start(context());
    return ReportJobStart(result, m_bySource->nothingToDoText());
}

void TargetDownloadController::showTrayHint(const QString &hint)
{
    // The tray shows only while a plan is active; the plan's next state replaces the hint.
    SyncPlanController *sync = m_window->syncPlan();
    if (!sync || !sync->plan()->isActive())
        return;
    sync->tray()->setHint(hint.isEmpty() ? sync->plan()->hint() : hint);
}

void TargetDownloadController::refreshUpdateLabel()
{
    m_window->objectArea()->updateLabel()->setText(
        QStringLiteral("目标店铺更新时间:") +
        Settings(Database::connection()).text(Setting::LastTargetUpdate));
}

void TargetDownloadController::onFinished(TargetJobBase *job, const JobEnd &end)
{
    // The panel is hidden by now. A completed run has replaced the account's rows; a cancel
    // reloads the list the start cleared; a failure changed nothing but the list was cleared.
    if (end.kind == JobEndKind::Completed)
        refreshUpdateLabel();
    emit targetChanged();
    if (end.quiet || end.message.isEmpty())
        return;
    if (end.kind == JobEndKind::Completed)
        prompter().info(end.message);
    else if (job->endedOnForeignSeller())
        prompter().warn(end.message);
    else
        prompter().error(end.message);
}

} // namespace sp
