#include "gui/shell/listingcontroller.h"

#include "core/base/objectlookup.h"
#include "core/base/prompter.h"
#include "core/sync/syncplan.h"
#include "core/target/comparison.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/jobstarts.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/syncplancontroller.h"
#include "gui/shell/targetdownloadcontroller.h"

#include <QAction>

namespace sp {

ListingController::ListingController(MainWindow *window, ListingKind kind)
    : QObject(window), m_window(window), m_job(new ListingJob(kind, this))
{
    const bool delisting = kind == ListingKind::Delisting;
    m_job->setObjectName(delisting ? QStringLiteral("DelistingJob") : QStringLiteral("ListingJob"));
    auto *binding = new JobPanelBinding(m_job, window->progressPanel2(), nullptr, this);
    connect(m_job, &Job::started, this,
            [this] { ShowJobPanel(m_window, m_window->progressPanel2()); });
    connect(m_job, &ListingJob::listingApplied, this,
            [this](const QStringList &keys) { onApplied(keys); });
    // A row unticked before its turn, or no longer listed, is passed over.
    m_job->setStillTicked([this](const QString &key) {
        const int row = rowOf(key);
        return row >= 0 && m_window->objectArea()->comparisonList()->listModel()->row(row).checked;
    });
    connect(binding, &JobPanelBinding::cancelled, m_window,
            &MainWindow::reloadComparisonWithTrimmedKeyword);
    connect(binding, &JobPanelBinding::finished, this, &ListingController::onFinished);
    connect(requireObject<QAction>(window, delisting ? QStringLiteral("_delisting")
                                                     : QStringLiteral("_listing")),
            &QAction::triggered, this, [this] { Click(); });
}

int ListingController::rowOf(const QString &key) const
{
    // By key, never by place: the list may have been sorted or rebuilt since the start.
    const std::vector<ListRow> &rows =
        m_window->objectArea()->comparisonList()->listModel()->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].cell(ComparisonList::kKey) == key)
            return int(i);
    return -1;
}

bool ListingController::Click()
{
    if (m_window->jobRunning())
        return false;
    // Inside the sync plan the user is not asked.
    const bool plan = m_window->syncPlan() && m_window->syncPlan()->plan()->isActive();
    const QList<ListingRow> rows =
        ComparisonListingRows(m_window->objectArea()->comparisonList()->listModel()->rows());
    if (rows.isEmpty()) {
        if (!plan)
            prompter().warn(m_job->texts().warning);
        return false;
    }
    if (!plan && !prompter().askYesNo(m_job->texts().question))
        return false;
    m_job->setRows(rows);
    const JobStart result = m_job->start(SellerContext());
    if (result == JobStart::NothingToDo) {
        const QString why = m_job->skippedText();
        prompter().warn(why.isEmpty() ? m_job->texts().warning : why);
        return false;
    }
    return ReportJobStart(result, m_job->texts().warning);
}

void ListingController::onApplied(const QStringList &keys)
{
    const QString status = m_job->kind() == ListingKind::Delisting ? QStringLiteral("已下架")
                                                                   : QStringLiteral("销售中");
    ListModel *model = m_window->objectArea()->comparisonList()->listModel();
    for (const QString &key : keys) {
        const int row = rowOf(key);
        if (row < 0)
            continue;
        model->setCell(row, ComparisonList::kStatus, status);
        model->setChecked(row, false);
    }
}

void ListingController::onFinished(const JobEnd &end)
{
    if (end.kind == JobEndKind::Completed) {
        m_window->progressPanel2()->setCaptionText(m_job->texts().done);
        m_window->targetDownload()->refreshUpdateLabel();
        m_window->reloadComparison(QString());
        if (!end.message.isEmpty())
            prompter().warn(end.message);
    } else if (end.isFailure() && !end.quiet) {
        QString text = end.message;
        if (const QString skipped = m_job->skippedText(); !skipped.isEmpty())
            text += QStringLiteral("\r\n") + skipped;
        prompter().error(text);
    }
    emit finished(end);
}

} // namespace sp
