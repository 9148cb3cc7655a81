#include "gui/shell/stockuploadcontroller.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/jobs/jobestimate.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/uploadrun.h"
#include "core/target/comparison.h"
#include "core/target/storedcomparison.h"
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
#include "gui/shell/targetdownloadcontroller.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>

namespace sp {

StockUploadController::StockUploadController(MainWindow *window)
    : QObject(window), m_window(window), m_run(new UploadRun(UploadKind::Stock, this))
{
    StockUploadJob *job = m_run->stockJob();
    job->setObjectName(QStringLiteral("StockUploadJob"));
    auto *binding = new JobPanelBinding(job, window->progressPanel2(), nullptr, this);
    connect(job, &Job::started, this,
            [this] { ShowJobPanel(m_window, m_window->progressPanel2()); });
    connect(job, &StockUploadJob::quantityWritten, this, &StockUploadController::onWritten);
    // A row unticked before its turn, or no longer listed, is passed over.
    job->setStillTicked([this](const QString &key) {
        const int row = rowOf(key);
        return row >= 0 && m_window->objectArea()->comparisonList()->listModel()->row(row).checked;
    });
    connect(binding, &JobPanelBinding::cancelled, m_window,
            &MainWindow::reloadComparisonWithTrimmedKeyword);
    connect(binding, &JobPanelBinding::finished, this, &StockUploadController::onFinished);
    for (const QString &name : {QStringLiteral("NUpload"), QStringLiteral("_Upload")})
        connect(requireObject<QAction>(window, name), &QAction::triggered, this,
                [this] { UploadClick(); });
}

StockUploadJob *StockUploadController::job() const
{
    return m_run->stockJob();
}

int StockUploadController::rowOf(const QString &key) const
{
    // By key, never by place: the list may have been sorted since the start.
    return m_window->objectArea()->comparisonList()->listModel()->rowOfKey(ComparisonList::kKey,
                                                                           key);
}

bool StockUploadController::UploadClick()
{
    return start(false, SellerContext(), GuardUse::Check) == SyncUploadStart::Started;
}

SyncUploadStart StockUploadController::PlanUpload(const TopContext &context, GuardUse guards)
{
    return start(true, context, guards);
}

SyncUploadStart StockUploadController::start(bool plan, const TopContext &context, GuardUse guards)
{
    if (m_window->jobRunning())
        return SyncUploadStart::Refused;
    // The ticked rows, taken by key as they stand now; the mode in force is the stored one
    // (the box may show another while it was refused).
    m_run->prepare(m_window->objectArea()->comparisonList()->listModel()->rows(),
                   StoredStockUpdate(Database::connection()));
    if (m_run->plan().rows.isEmpty()) {
        if (!plan)
            prompter().warn(StockUploadJob::noRowText());
        emit nothingTicked();
        return SyncUploadStart::NothingTicked;
    }
    if (!plan && !prompter().askYesNo(
                     QuestionWithEstimate(StockUploadJob::questionText(), EstimateJob(*job()))))
        return SyncUploadStart::Refused;
    m_run->setTrigger(plan ? RunTrigger::Plan : RunTrigger::Hand);
    if (m_run->write(context, guards))
        return SyncUploadStart::Started;
    if (job()->guardVerdict().held() && m_run->report().isHeld()) {
        // Unattended, a held run waits for the plan's next interval; by hand the user decides.
        if (plan)
            return SyncUploadStart::Held;
        if (!prompter().ask(Prompter::tipCaption(), GuardQuestionText(job()->guardVerdict()),
                            PromptIcon::Warning))
            return SyncUploadStart::Refused;
        if (m_run->write(context, GuardUse::Override))
            return SyncUploadStart::Started;
    }
    const UploadReport &report = m_run->report();
    if (report.start == JobStart::NothingToDo) {
        const QString why = report.isHeld() ? report.held : report.skipped;
        prompter().warn(why.isEmpty() ? StockUploadJob::noRowText() : why);
        return SyncUploadStart::Refused;
    }
    return ReportJobStart(report.start, StockUploadJob::noRowText()) ? SyncUploadStart::Started
                                                                     : SyncUploadStart::Refused;
}

void StockUploadController::onWritten(const QString &key, const QString &shown)
{
    const int row = rowOf(key);
    if (row < 0)
        return;
    ListModel *model = m_window->objectArea()->comparisonList()->listModel();
    model->setCell(row, ComparisonList::kNum, shown);
    model->setChecked(row, false);
}

void StockUploadController::onFinished(const JobEnd &end)
{
    if (end.kind == JobEndKind::Completed) {
        m_window->progressPanel2()->setCaptionText(StockUploadJob::doneCaption());
        m_window->targetDownload()->refreshUpdateLabel();
        m_window->reloadComparison(QString());
        if (!end.message.isEmpty())
            prompter().warn(end.message);
    } else if (end.isFailure() && !end.quiet) {
        QString text = end.message;
        if (const QString skipped = job()->skippedText(); !skipped.isEmpty())
            text += QStringLiteral("\r\n") + skipped;
        prompter().error(text);
    }
    emit finished(end);
}

} // namespace sp
