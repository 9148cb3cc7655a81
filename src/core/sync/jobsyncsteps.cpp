#include "core/sync/jobsyncsteps.h"

#include "core/source/sourcedownloadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/syncplan.h"
#include "core/target/storedcomparison.h"

#include <QTimer>

#include <utility>

namespace sp {

JobSyncSteps::JobSyncSteps(const QSqlDatabase &db, QObject *parent)
    : QObject(parent), m_db(db), m_download(new SourceDownloadJob(this)),
      m_upload(new StockUploadJob(this)), m_readBack(new ReadBackJob(this))
{
    m_download->setDatabase(db);
    m_upload->setDatabase(db);
    m_readBack->setDatabase(db);
    connect(m_download, &Job::progressChanged, this, [this](const JobProgress &p) {
        if (m_plan)
            m_plan->stepProgress(m_downloadRun, p.caption);
    });
    connect(m_upload, &Job::progressChanged, this, [this](const JobProgress &p) {
        if (m_plan)
            m_plan->stepProgress(m_uploadRun, p.caption);
    });
    connect(m_download, &Job::ended, this, [this](const JobEnd &end) {
        emit stepEnded(end);
        if (end.isFailure() && !end.quiet && !end.message.isEmpty())
            emit message(end.message, true);
        const quint64 run = std::exchange(m_downloadRun, 0);
        if (m_plan)
            m_plan->downloadEnded(run, end.kind == JobEndKind::Completed);
    });
    connect(m_upload, &Job::ended, this, [this](const JobEnd &end) {
        emit stepEnded(end);
        if (end.isFailure() && !end.quiet) {
            QString text = end.message;
            if (const QString skipped = m_upload->skippedText(); !skipped.isEmpty())
                text += QStringLiteral("\r\n") + skipped;
            emit message(text, true);
        } else if (end.kind == JobEndKind::Completed && !end.message.isEmpty()) {
            emit message(end.message, false);
        }
        const quint64 run = std::exchange(m_uploadRun, 0);
        if (m_plan)
            m_plan->uploadEnded(run, end.kind == JobEndKind::Completed);
    });
    connect(m_readBack, &Job::progressChanged, this, [this](const JobProgress &p) {
        if (m_plan)
            m_plan->stepProgress(m_readBackRun, p.caption);
    });
    // A read-back that fails says so in the plan's hint; what was written stays written.
    connect(m_readBack, &Job::ended, this, [this](const JobEnd &end) {
        emit stepEnded(end);
        const bool completed = end.kind == JobEndKind::Completed;
        if (completed && !m_readBack->detailText().isEmpty())
            emit message(m_readBack->detailText(), false);
        const quint64 run = std::exchange(m_readBackRun, 0);
        if (m_plan)
            m_plan->readBackEnded(run, completed, completed ? m_readBack->summary() : end.message);
    });
}

void JobSyncSteps::cancel()
{
    m_download->cancel();
    m_upload->cancel();
    m_readBack->cancel();
}

bool JobSyncSteps::busy() const
{
    return m_download->state() != JobState::Idle || m_upload->state() != JobState::Idle ||
           m_readBack->state() != JobState::Idle;
}

bool JobSyncSteps::startDownload(quint64 run)
{
    if (!m_plan)
        return false;
    // The supplier's items are public: no session key goes with them.
    TopContext context = m_plan->context();
    context.credentials.sessionKey.clear();
    context.accountName.clear();
    m_download->setPlanRunning(true);
    m_downloadRun = run;
    const JobStart result = m_download->start(context);
    if (result == JobStart::Started)
        return true;
    m_downloadRun = 0;
    emit message(result == JobStart::NothingToDo ? m_download->nothingToDoText()
                                                 : Job::refusalText(result),
                 false);
    return false;
}

void JobSyncSteps::rebuildList(quint64 run)
{
    // Handed back after the step that asked for it has returned, as a loader would.
    QTimer::singleShot(0, this, [this, run] { rebuildNow(run); });
}

void JobSyncSteps::rebuildNow(quint64 run)
{
    if (!m_plan)
        return;
    QString warning;
    ComparisonList::Result list = BuildStockUploadList(m_db, m_plan->account(), &warning);
    if (!warning.isEmpty())
        emit message(warning, false);
    const bool ok = list.outcome == ComparisonList::Outcome::Rows;
    if (list.outcome == ComparisonList::Outcome::TooManyDuplicates)
        emit message(ComparisonList::tooManyDuplicatesText(), true);
    else if (list.outcome == ComparisonList::Outcome::Failed)
        emit message(list.error, true);
    m_rows = std::move(list.rows);
    m_plan->listRebuilt(run, ok);
}

SyncUploadStart JobSyncSteps::startUpload(quint64 run, const TopContext &context)
{
    const QList<StockUploadRow> rows = StockUploadRows(m_rows);
    if (rows.isEmpty())
        return SyncUploadStart::NothingTicked;
    if (context.credentials.sessionKey.isEmpty()) {
        emit message(SyncPlan::loginText(), false);
        return SyncUploadStart::Refused;
    }
    m_upload->setMode(StoredStockUpdate(m_db));
    m_upload->setRows(rows);
    m_upload->setPlanRunning(true);
    m_upload->setGuards(m_plan ? m_plan->uploadGuards() : GuardUse::Check);
    m_uploadRun = run;
    const JobStart result = m_upload->start(context);
    if (result == JobStart::Started)
        return SyncUploadStart::Started;
    m_uploadRun = 0;
    if (result == JobStart::NothingToDo && m_upload->guardVerdict().held() && m_plan) {
        m_plan->uploadHeld(run, m_upload->heldText());
        return SyncUploadStart::Held;
    }
    if (result == JobStart::NothingToDo) {
        const QString why =
            m_upload->heldText().isEmpty() ? m_upload->skippedText() : m_upload->heldText();
        emit message(why.isEmpty() ? StockUploadJob::noRowText() : why, false);
    } else {
        emit message(Job::refusalText(result), false);
    }
    return SyncUploadStart::Refused;
}

} // namespace sp

namespace sp {

bool JobSyncSteps::startReadBack(quint64 run, const TopContext &context)
{
    m_readBackRun = run;
    if (m_readBack->startAfter(*m_upload, context) == JobStart::Started)
        return true;
    m_readBackRun = 0;
    return false;
}

} // namespace sp
