#include "gui/target/warehousecontroller.h"

#include "core/base/prompter.h"
#include "core/jobs/jobestimate.h"
#include "core/target/warehousedownload.h"
#include "gui/jobs/estimatequestion.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/jobstarts.h"
#include "gui/jobs/progresspanel.h"
#include "gui/target/warehousetab.h"

namespace sp {

WarehouseController::WarehouseController(WarehouseTab *tab, WarehouseDownloadHost host,
                                         QObject *parent)
    : QObject(parent), m_tab(tab), m_host(std::move(host)), m_job(new WarehouseDownloadJob(this))
{
    m_job->setObjectName(QStringLiteral("WarehouseDownloadJob"));
    // The messages come after the list is reloaded, so they are the controller's.
    auto *binding = new JobPanelBinding(m_job, m_host.panel, nullptr, this);
    connect(m_job, &Job::started, this, [this] { ShowJobPanel(m_host.window, m_host.panel); });
    connect(binding, &JobPanelBinding::finished, this, &WarehouseController::onFinished);
    connect(m_tab, &WarehouseTab::downloadRequested, this, &WarehouseController::downloadPage);
}

void WarehouseController::tabShown()
{
    if (!m_host.jobRunning())
        m_tab->reloadWithTrimmedKeyword();
}

bool WarehouseController::downloadPage()
{
    if (m_host.jobRunning())
        return false;
    m_job->setPage(m_tab->titleFilter(), m_tab->pageNo(), m_tab->pageSize());
    if (!prompter().askYesNo(
            QuestionWithEstimate(WarehouseDownloadJob::questionText(), EstimateJob(*m_job))))
        return false;
    return ReportJobStart(m_job->start(SellerContext()), QString());
}

void WarehouseController::onFinished(const JobEnd &end)
{
    // The panel is hidden by now; only a completed run replaced the table.
    if (end.kind == JobEndKind::Completed) {
        m_tab->reload(QString());
        prompter().info(WarehouseDownloadJob::completionText());
        return;
    }
    if (end.isFailure() && !end.quiet && !end.message.isEmpty())
        prompter().error(end.message);
}

} // namespace sp
