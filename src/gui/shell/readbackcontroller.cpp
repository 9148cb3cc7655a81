#include "gui/shell/readbackcontroller.h"

#include "core/db/database.h"
#include "core/jobs/rowjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/runhistory.h"
#include "core/sync/runrecorder.h"
#include "core/target/comparison.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/target/comparisonview.h"

#include <QLabel>
#include <QStatusBar>

#include <utility>

namespace sp {

ReadBackController::ReadBackController(MainWindow *window)
    : QObject(window), m_window(window), m_job(new ReadBackJob(this)),
      m_summary(new QLabel(window->statusBar()))
{
    m_job->setObjectName(QStringLiteral("ReadBackJob"));
    m_summary->setObjectName(QStringLiteral("_lblReadBack"));
    window->statusBar()->addWidget(m_summary);
    connect(m_job, &Job::ended, this, &ReadBackController::onEnded);
}

void ReadBackController::follow(RowJob *job, RunRecorder *recorder)
{
    connect(job, &Job::ended, this, [this, job, recorder](const JobEnd &) {
        // A run that sent nothing has no rows: setRun() says so and nothing is queued.
        if (recorder->lastRunId() != 0 && recorder->lastRunOrigin().trigger != RunTrigger::Plan)
            readRun(recorder->lastRunId(), job->context());
    });
}

bool ReadBackController::readRun(qint64 runId, const TopContext &context, Done done)
{
    m_job->setDatabase(Database::connection());
    if (m_job->isRunning()) {
        m_queue.append({runId, context, std::move(done)});
        return true;
    }
    if (!m_job->setRun(runId))
        return false;
    if (m_job->start(context) != JobStart::Started)
        return false;
    m_done = std::move(done);
    m_summary->setText(QStringLiteral("正在核对上传结果..."));
    return true;
}

void ReadBackController::startNext()
{
    while (!m_queue.isEmpty()) {
        Pending next = m_queue.takeFirst();
        if (readRun(next.runId, next.context, next.done))
            return;
        // Nothing to read: its caller goes on at once.
        if (next.done)
            next.done(false, QString());
    }
}

void ReadBackController::onEnded(const JobEnd &end)
{
    const bool completed = end.kind == JobEndKind::Completed;
    const QString summary = completed ? m_job->summary() : QString();
    if (completed) {
        m_summary->setText(summary);
        m_window->debugLog()->appendText(summary);
        if (const QString detail = m_job->detailText(); !detail.isEmpty())
            m_window->debugLog()->appendText(detail);
        tick(m_job->keysToTick());
    } else {
        const QString text = QStringLiteral("核对上传结果未完成: ") + end.message;
        m_summary->setText(text);
        m_window->debugLog()->appendText(text);
    }
    emit finished(summary);
    if (Done done = std::exchange(m_done, {}))
        done(completed, completed ? summary : end.message);
    startNext();
}

void ReadBackController::tick(const QStringList &keys)
{
    if (keys.isEmpty())
        return;
    ComparisonView *view = m_window->comparison()->view();
    // The run's end reloads the list: the ticks go on the rows it brings.
    if (view->isLoading()) {
        auto *once = new QObject(this);
        connect(view, &ComparisonView::reloaded, once, [this, keys, once] {
            once->deleteLater();
            tick(keys);
        });
        return;
    }
    ListModel *model = m_window->objectArea()->comparisonList()->listModel();
    for (const QString &key : keys) {
        const int row = model->rowOfKey(ComparisonList::kKey, key);
        if (row >= 0)
            model->setChecked(row, true);
    }
}

} // namespace sp
