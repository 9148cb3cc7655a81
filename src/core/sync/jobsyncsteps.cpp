#include "core/sync/jobsyncsteps.h"

#include "core/source/sourcedownloadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/syncplan.h"
#include "core/sync/uploadrun.h"
#include "core/target/storedcomparison.h"

#include <QTimer>

#include <utility>

namespace sp {

JobSyncSteps::JobSyncSteps(const QSqlDatabase &db, QObject *parent)
    : QObject(parent), m_db(db), m_download(new SourceDownloadJob(this)),
      m_upload(new UploadRun(UploadKind::Stock, this))
{
    m_download->setDatabase(db);
    m_upload->setDatabase(db);
    m_upload->setPlanRunning(true);
    connect(m_download, &Job::progressChanged, this, [this](const JobProgress &p) {
        if (m_plan)
            m_plan->stepProgress(m_downloadRun, p.caption);
    });
    connect(upload(), &Job::progressChanged, this, [this](const JobProgress &p) {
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
    // The write's end: its read-back, if any, is under way already.
    connect(m_upload, &UploadRun::writeEnded, this, [this](const JobEnd &end) {
        emit stepEnded(end);
        if (end.isFailure() && !end.quiet) {
            QString text = end.message;
            if (const QString skipped = upload()->skippedText(); !skipped.isEmpty())
                text += QStringLiteral("\r\n") + skipped;
            emit message(text, true);
        } else if (end.kind == JobEndKind::Completed && !end.message.isEmpty()) {
            emit message(end.message, false);
        }
        const quint64 run = std::exchange(m_uploadRun, 0);
        if (m_plan)
            m_plan->uploadEnded(run, end.kind == JobEndKind::Completed);
    });
    connect(readBack(), &Job::progressChanged, this, [this](const JobProgress &p) {
        if (m_plan)
            m_plan->stepProgress(m_readBackRun, p.caption);
    });
    // A read-back that fails says so in the plan's hint; what was written stays written.
    connect(readBack(), &Job::ended, this, [this](const JobEnd &end) { emit stepEnded(end); });
    connect(m_upload, &UploadRun::finished, this, [this](const UploadReport &report) {
        const quint64 run = std::exchange(m_readBackRun, 0);
        if (run == 0 || !report.readBackRan)
            return;
        if (report.readBackCompleted && !report.readBackDetail.isEmpty())
            emit message(report.readBackDetail, false);
        if (m_plan)
            m_plan->readBackEnded(run, report.readBackCompleted, report.readBackSummary);
    });
}

StockUploadJob *JobSyncSteps::upload() const
{
    return m_upload->stockJob();
}

ReadBackJob *JobSyncSteps::readBack() const
{
    return m_upload->readBackJob();
}

void JobSyncSteps::cancel()
{
    m_download->cancel();
    m_upload->cancel();
}

bool JobSyncSteps::busy() const
{
    return m_download->state() != JobState::Idle ||
           m_upload->stage() == UploadRun::Stage::Writing ||
           m_upload->stage() == UploadRun::Stage::ReadingBack;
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
    // The rows the rebuilt list ticks, taken by key.
    m_upload->prepare(m_rows, StoredStockUpdate(m_db));
    if (m_upload->plan().rows.isEmpty())
        return SyncUploadStart::NothingTicked;
    if (context.credentials.sessionKey.isEmpty()) {
        emit message(SyncPlan::loginText(), false);
        return SyncUploadStart::Refused;
    }
    m_uploadRun = run;
    if (m_upload->write(context, m_plan ? m_plan->uploadGuards() : GuardUse::Check))
        return SyncUploadStart::Started;
    m_uploadRun = 0;
    const UploadReport &report = m_upload->report();
    if (report.isHeld() && m_plan) {
        m_plan->uploadHeld(run, report.held);
        return SyncUploadStart::Held;
    }
    if (report.start == JobStart::NothingToDo) {
        const QString why = report.isHeld() ? report.held : report.skipped;
        emit message(why.isEmpty() ? StockUploadJob::noRowText() : why, false);
    } else {
        emit message(Job::refusalText(report.start), false);
    }
    return SyncUploadStart::Refused;
}

} // namespace sp

namespace sp {

bool JobSyncSteps::startReadBack(quint64 run, const TopContext &context)
{
    Q_UNUSED(context)
    // The upload reads back what it wrote on its own, with its own context.
    if (m_upload->stage() != UploadRun::Stage::ReadingBack)
        return false;
    m_readBackRun = run;
    return true;
}

} // namespace sp
