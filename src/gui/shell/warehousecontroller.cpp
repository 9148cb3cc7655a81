#include "gui/shell/warehousecontroller.h"

#include "core/base/prompter.h"
#include "core/jobs/jobestimate.h"
#include "core/target/warehousedownload.h"
#include "gui/jobs/estimatequestion.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/jobstarts.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/target/warehousetab.h"

#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

namespace sp {

WarehouseController::WarehouseController(MainWindow *window)
    : QObject(window), m_window(window), m_job(new WarehouseDownloadJob(this))
{
    ObjectArea *area = window->objectArea();
    WarehouseHost host;
    host.jobRunning = [window] { return window->jobRunning(); };
    host.panel = window->progressPanel2();
    host.accounts = [window] { return window->toolbars()->users()->currentText(); };
    m_tab = new WarehouseTab(area->tabLayout(ObjectArea::Warehouse), area->warehouseList(),
                             requireObject<QLabel>(area, QStringLiteral("_PanelInventory")),
                             area->nowDatetime(), area->endTime(), std::move(host), window);
    m_job->setObjectName(QStringLiteral("WarehouseDownloadJob"));
    // The messages come after the list is reloaded, so they are the controller's.
    auto *binding = new JobPanelBinding(m_job, window->progressPanel2(), nullptr, this);
    connect(m_job, &Job::started, this,
            [this] { ShowJobPanel(m_window, m_window->progressPanel2()); });
    connect(binding, &JobPanelBinding::finished, this, &WarehouseController::onFinished);
    connect(m_tab, &WarehouseTab::downloadRequested, this, &WarehouseController::inventoryClick);
    connect(area->page(), &QTabWidget::currentChanged, this, [this](int index) {
        if (index == ObjectArea::Warehouse && !m_window->jobRunning())
            m_tab->reloadWithTrimmedKeyword();
    });
}

bool WarehouseController::inventoryClick()
{
    if (m_window->jobRunning())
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
