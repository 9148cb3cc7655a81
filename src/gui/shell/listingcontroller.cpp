#include "gui/shell/listingcontroller.h"

#include "core/base/itemstatus.h"
#include "core/base/prompter.h"
#include "core/jobs/jobestimate.h"
#include "core/sync/syncplan.h"
#include "core/target/comparison.h"
#include "core/target/warehouse.h"
#include "gui/jobs/estimatequestion.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/jobstarts.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/syncplancontroller.h"
#include "gui/shell/targetdownloadcontroller.h"
#include "gui/target/warehousetab.h"

#include <QAction>
#include <QPushButton>

namespace sp {

ListingController::ListingController(MainWindow *window, ListingKind kind)
    : QObject(window), m_window(window), m_job(new ListingJob(kind, this))
{
    static const QString names[] = {QStringLiteral("DelistingJob"), QStringLiteral("ListingJob"),
                                    QStringLiteral("PlannedListingJob"),
                                    QStringLiteral("ImmediateListingJob")};
    m_job->setObjectName(names[int(kind)]);
    if (fromWarehouse())
        m_warehouse = requireObject<WarehouseTab>(window, WarehouseTab::kObjectName);
    auto *binding = new JobPanelBinding(m_job, window->progressPanel2(), nullptr, this);
    connect(m_job, &Job::started, this,
            [this] { ShowJobPanel(m_window, m_window->progressPanel2()); });
    connect(m_job, &ListingJob::listingApplied, this, &ListingController::onApplied);
    // A row unticked before its turn, or no longer listed, is passed over.
    m_job->setStillTicked([this](const QString &key) {
        const int row = rowOf(key);
        return row >= 0 && model()->row(row).checked;
    });
    if (m_warehouse) {
        connect(binding, &JobPanelBinding::cancelled, m_warehouse,
                [this] { m_warehouse->reloadWithTrimmedKeyword(); });
        connect(requireObject<QPushButton>(window, kind == ListingKind::Planned
                                                       ? QStringLiteral("_planupload")
                                                       : QStringLiteral("_onsaleUpload")),
                &QPushButton::clicked, this, [this] { Click(); });
    } else {
        connect(binding, &JobPanelBinding::cancelled, m_window,
                &MainWindow::reloadComparisonWithTrimmedKeyword);
        connect(requireObject<QAction>(window, kind == ListingKind::Delisting
                                                   ? QStringLiteral("_delisting")
                                                   : QStringLiteral("_listing")),
                &QAction::triggered, this, [this] { Click(); });
    }
    connect(binding, &JobPanelBinding::finished, this, &ListingController::onFinished);
}

bool ListingController::fromWarehouse() const
{
    return m_job->kind() == ListingKind::Planned || m_job->kind() == ListingKind::Immediate;
}

ListModel *ListingController::model() const
{
    return m_warehouse ? m_warehouse->list()->listModel()
                       : m_window->objectArea()->comparisonList()->listModel();
}

int ListingController::rowOf(const QString &key) const
{
    // By key, never by place: the list may have been sorted or rebuilt since the start.
    return model()->rowOfKey(m_warehouse ? WarehouseList::kKey : ComparisonList::kKey, key);
}

bool ListingController::Click()
{
    if (m_window->jobRunning())
        return false;
    // Inside the sync plan the user is not asked, except before planned listing.
    const bool plan = m_window->syncPlan() && m_window->syncPlan()->plan()->isActive() &&
                      m_job->kind() != ListingKind::Planned;
    if (m_job->kind() == ListingKind::Planned) {
        // A row without a planned time has nothing to send: it loses its tick.
        ListModel *list = model();
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->row(i).checked && list->row(i).cell(WarehouseList::kPlanTime).isEmpty())
                list->setChecked(i, false);
    }
    const QList<ListingRow> rows = m_warehouse ? WarehouseListingRows(model()->rows())
                                               : ComparisonListingRows(model()->rows());
    if (rows.isEmpty()) {
        if (!plan)
            prompter().warn(m_job->texts().warning);
        return false;
    }
    m_job->setRows(rows);
    if (!plan &&
        !prompter().askYesNo(QuestionWithEstimate(m_job->texts().question, EstimateJob(*m_job))))
        return false;
    const JobStart result = m_job->start(SellerContext());
    if (result == JobStart::NothingToDo) {
        const QString why = m_job->skippedText();
        prompter().warn(why.isEmpty() ? m_job->texts().warning : why);
        return false;
    }
    return ReportJobStart(result, m_job->texts().warning);
}

void ListingController::onApplied(const QStringList &keys, const QString &plannedTime)
{
    ListModel *list = model();
    std::vector<int> listed;
    for (const QString &key : keys) {
        const int row = rowOf(key);
        if (row < 0)
            continue;
        switch (m_job->kind()) {
        case ListingKind::Delisting:
        case ListingKind::Listing:
            list->setCell(row, ComparisonList::kStatus,
                          OnSaleText(m_job->kind() == ListingKind::Listing));
            break;
        case ListingKind::Planned:
            // Listed at that time now: the plan's cell is done with.
            list->setCell(row, WarehouseList::kListTime, plannedTime);
            list->setCell(row, WarehouseList::kPlanTime, QString());
            break;
        case ListingKind::Immediate:
            // On sale now: no longer in the warehouse.
            listed.push_back(row);
            break;
        }
        list->setChecked(row, false);
    }
    if (!listed.empty())
        list->removeRowIndices(listed);
}

void ListingController::onFinished(const JobEnd &end)
{
    if (end.kind == JobEndKind::Completed) {
        m_window->progressPanel2()->setCaptionText(m_job->texts().done);
        switch (m_job->kind()) {
        case ListingKind::Delisting:
        case ListingKind::Listing:
            m_window->targetDownload()->refreshUpdateLabel();
            m_window->reloadComparison(QString());
            break;
        case ListingKind::Planned:
            prompter().info(m_job->texts().finished);
            break;
        case ListingKind::Immediate:
            m_warehouse->reload(QString());
            // The items' target rows are on sale now.
            m_window->reloadComparison(QString());
            break;
        }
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
