#include "gui/shell/syncplancontroller.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/shell/processstate.h"
#include "core/source/sourcedownloadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/syncplan.h"
#include "core/sync/syncsettings.h"
#include "core/sync/uploadrun.h"
#include "core/target/comparison.h"
#include "gui/jobs/jobstarts.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/sourcedownloadcontroller.h"
#include "gui/shell/stockuploadcontroller.h"
#include "gui/sync/synctray.h"
#include "gui/target/comparisonfilterbar.h"
#include "gui/target/comparisonview.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRadioButton>
#include <QSystemTrayIcon>

namespace sp {

SyncPlanController::SyncPlanController(MainWindow *window)
    : QObject(window), m_window(window), m_plan(new SyncPlan(this, this)),
      m_tray(new SyncTray(this)), m_start(requireObject<QAction>(window, QStringLiteral("N24"))),
      m_trayAvailable(QSystemTrayIcon::isSystemTrayAvailable())
{
    m_plan->setObjectName(QStringLiteral("_SyncPlan"));
    m_plan->setDatabase(Database::connection());
    auto *file = requireObject<QMenu>(window, QStringLiteral("menuFile"));
    m_fileCancel = new QAction(m_tray->cancelAction()->text(), file);
    m_fileCancel->setObjectName(QStringLiteral("_FileCancelSync"));
    m_fileCancel->setVisible(false);
    file->insertAction(requireObject<QAction>(window, QStringLiteral("N25")), m_fileCancel);

    connect(m_start, &QAction::triggered, this, [this] { N24Click(); });
    connect(m_tray, &SyncTray::cancelRequested, this, &SyncPlanController::N29Click);
    connect(m_fileCancel, &QAction::triggered, this, &SyncPlanController::N29Click);
    connect(m_plan, &SyncPlan::hintChanged, this, &SyncPlanController::onHint);
    connect(m_plan, &SyncPlan::animatingChanged, m_tray, &SyncTray::setAnimating);
    // A failed run's message went to its box; the debug pane keeps every failure's time.
    connect(m_plan, &SyncPlan::runEnded, this, [this](bool failed) {
        if (failed || m_plan->lastRunHeld())
            m_window->debugLog()->appendText(m_plan->hint());
        // The hint came before the run was marked held.
        onHint(m_plan->hint());
        // Unattended, a held run must not go unnoticed: the tray says so each time (without a
        // tray the window's title does, see onHint()).
        if (m_plan->lastRunHeld() && m_trayAvailable)
            m_tray->notify(QStringLiteral("同步计划: 上传已暂停"), m_plan->lastHeldReason());
    });

    // The steps' progress and ends come back to the plan with the run they belong to.
    SourceDownloadController *download = window->sourceDownload();
    connect(download->job(), &Job::progressChanged, this,
            [this](const JobProgress &p) { m_plan->stepProgress(m_download, p.caption); });
    connect(download, &SourceDownloadController::finished, this, [this](const JobEnd &end) {
        const quint64 run = std::exchange(m_download, 0);
        m_plan->downloadEnded(run, end.kind == JobEndKind::Completed);
    });
    StockUploadController *upload = window->stockUpload();
    connect(upload->job(), &Job::progressChanged, this,
            [this](const JobProgress &p) { m_plan->stepProgress(m_upload, p.caption); });
    connect(upload, &StockUploadController::finished, this, [this](const JobEnd &end) {
        const quint64 run = std::exchange(m_upload, 0);
        m_plan->uploadEnded(run, end.kind == JobEndKind::Completed);
    });
    // The upload reads back what it wrote itself: its end is the plan's read-back step's.
    connect(upload->run()->readBackJob(), &Job::progressChanged, this,
            [this](const JobProgress &p) { m_plan->stepProgress(m_readBack, p.caption); });
    connect(upload->run(), &UploadRun::finished, this, [this](const UploadReport &report) {
        const quint64 run = std::exchange(m_readBack, 0);
        if (run != 0)
            m_plan->readBackEnded(run, report.readBackCompleted, report.readBackSummary);
    });
    connect(window->comparison()->view(), &ComparisonView::reloaded, this,
            &SyncPlanController::onReloaded);
}

bool SyncPlanController::N24Click()
{
    if (m_plan->isActive())
        return false;
    const SyncSettings settings = LoadSyncSettings(Database::connection());
    const QString refusal = SyncPlan::startRefusal(
        Database::connection(), settings,
        requireObject<QAction>(m_window, QStringLiteral("_Upload"))->isEnabled());
    if (!refusal.isEmpty()) {
        prompter().warn(refusal);
        return false;
    }
    // The list as the plan's upload will read it.
    m_window->comparison()->filters()->modeButton(ComparisonMode::Differing)->click();
    m_plan->start(settings, m_window->toolbars()->users()->currentText(), SellerContext());
    m_start->setEnabled(false);
    m_title = m_window->windowTitle();
    m_tray->setHint(m_plan->hint());
    if (m_trayAvailable) {
        m_tray->setShown(true);
        m_window->setWindowState(m_window->windowState() | Qt::WindowMinimized);
        m_window->hide();
    } else {
        // Nowhere to bring the window back from but the taskbar: it stays there, minimised.
        m_fileCancel->setVisible(true);
        onHint(m_plan->hint());
        m_window->showMinimized();
    }
    return true;
}

void SyncPlanController::N29Click()
{
    if (!m_plan->isActive())
        return;
    m_plan->cancel();
    // A step under way ends as an ordinary job would.
    m_download = m_upload = m_rebuild = m_readBack = 0;
    m_rebuildSent = false;
    m_window->sourceDownload()->setPlanRun(false);
    m_tray->setShown(false);
    m_tray->setAnimating(false);
    m_fileCancel->setVisible(false);
    m_start->setEnabled(true);
    m_window->setWindowTitle(m_title);
    showWindowAgain();
}

void SyncPlanController::showWindowAgain()
{
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void SyncPlanController::onHint(const QString &hint)
{
    m_tray->setHint(hint);
    if (m_plan->isActive() && !m_trayAvailable) {
        // The title is the plan's status here: a held run says so until the next one.
        QString status = hint.section(QStringLiteral("\r\n"), 0, 0);
        if (m_plan->lastRunHeld())
            status += QStringLiteral(" [上传已暂停: ") +
                      m_plan->lastHeldReason().section(QStringLiteral("\n"), 0, 0).trimmed() +
                      QLatin1Char(']');
        m_window->setWindowTitle(status + QStringLiteral(" - ") + m_title);
    }
}

bool SyncPlanController::busy() const
{
    return m_window->jobRunning() || m_window->comparison()->view()->isLoading();
}

bool SyncPlanController::startDownload(quint64 run)
{
    m_download = run;
    if (!m_window->sourceDownload()->FromDownloadClick(true)) {
        m_download = 0;
        return false;
    }
    return true;
}

void SyncPlanController::rebuildList(quint64 run)
{
    m_rebuild = run;
    m_rebuildSent = false;
    m_window->comparison()->filters()->setMode(ComparisonMode::Differing);
    // The download's end asked for a reload that may still be reading: ours comes after it.
    if (!m_window->comparison()->view()->isLoading())
        rebuildNow();
}

void SyncPlanController::rebuildNow()
{
    ComparisonView *view = m_window->comparison()->view();
    m_rebuildSent = true;
    view->reload(QString());
    if (!view->isLoading()) {
        // Refused: another job's panel shows.
        m_rebuildSent = false;
        m_plan->listRebuilt(std::exchange(m_rebuild, 0), false);
    }
}

void SyncPlanController::onReloaded()
{
    if (m_rebuild == 0)
        return;
    if (!m_rebuildSent) {
        rebuildNow();
        return;
    }
    m_rebuildSent = false;
    ComparisonView *view = m_window->comparison()->view();
    const ComparisonQuery &shown = view->shownQuery();
    const bool ok = !view->lastLoadFailed() && shown.mode == ComparisonMode::Differing &&
                    shown.keyword.isEmpty();
    m_plan->listRebuilt(std::exchange(m_rebuild, 0), ok);
}

SyncUploadStart SyncPlanController::startUpload(quint64 run, const TopContext &context)
{
    // The plan uploads for the seller it started with, and only while that login holds.
    const ProcessState &state = processState();
    const bool sameLogin = !context.credentials.sessionKey.isEmpty() &&
                           state.sessionKey == context.credentials.sessionKey &&
                           Trim(state.currentAccount) == context.accountName &&
                           requireObject<QAction>(m_window, QStringLiteral("_Upload"))->isEnabled();
    if (!sameLogin) {
        prompter().warn(SyncPlan::loginText());
        return SyncUploadStart::Refused;
    }
    m_upload = run;
    const SyncUploadStart started =
        m_window->stockUpload()->PlanUpload(context, m_plan->uploadGuards());
    if (started != SyncUploadStart::Started)
        m_upload = 0;
    if (started == SyncUploadStart::Held)
        m_plan->uploadHeld(run, m_window->stockUpload()->run()->report().held);
    return started;
}

} // namespace sp

namespace sp {

bool SyncPlanController::startReadBack(quint64 run, const TopContext &context)
{
    Q_UNUSED(context)
    if (m_window->stockUpload()->run()->stage() != UploadRun::Stage::ReadingBack)
        return false;
    m_readBack = run;
    return true;
}

} // namespace sp
