#include "gui/shell/priceuploadcontroller.h"

#include "core/accounts/sessionstore.h"
#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobestimate.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/uploadrun.h"
#include "core/target/comparison.h"
#include "core/target/formulasettings.h"
#include "gui/jobs/estimatequestion.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/jobstarts.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSet>

namespace sp {

PriceUploadController::PriceUploadController(MainWindow *window)
    : QObject(window), m_window(window), m_run(new UploadRun(UploadKind::Price, this))
{
    PriceUploadJob *job = m_run->priceJob();
    job->setObjectName(QStringLiteral("PriceUploadJob"));
    // The messages are the controller's: the permission error has its own text.
    auto *binding = new JobPanelBinding(job, window->progressPanel2(), nullptr, this);
    connect(job, &Job::started, this,
            [this] { ShowJobPanel(m_window, m_window->progressPanel2()); });
    connect(job, &RowJob::rowDone, this, &PriceUploadController::onRowDone);
    connect(binding, &JobPanelBinding::finished, this, &PriceUploadController::onFinished);
    job->setStillTicked([this](const QString &key) {
        const int row = rowOfKey(key);
        return row >= 0 && m_window->objectArea()->comparisonList()->listModel()->row(row).checked;
    });
    connect(requireObject<QAction>(window, QStringLiteral("_updateprice")), &QAction::triggered,
            this, &PriceUploadController::UpdatePriceClick);
}

PriceUploadJob *PriceUploadController::job() const
{
    return m_run->priceJob();
}

int PriceUploadController::rowOfKey(const QString &key) const
{
    // By key, never by place: the list may have been sorted since the start.
    return m_window->objectArea()->comparisonList()->listModel()->rowOfKey(ComparisonList::kKey,
                                                                           key);
}

bool PriceUploadController::UpdatePriceClick()
{
    if (m_window->jobRunning())
        return false;
    // The short authorisation lapses on its own, long before the session: said before the
    // upload starts, not at its first row.
    if (const StoredSession session =
            LoadSession(Database::connection(), SellerContext().accountName);
        session.state == StoredSession::State::Valid && session.priceRightsUntil.isValid() &&
        session.priceRightsUntil <= QDateTime::currentDateTimeUtc()) {
        prompter().warn(PriceRightsText(session));
        return false;
    }
    // The ticked rows, by key, as they stand now.
    const std::vector<ListRow> &rows =
        m_window->objectArea()->comparisonList()->listModel()->rows();
    QSet<QString> ticks;
    for (const ListRow &row : rows)
        if (row.checked)
            ticks.insert(row.cell(ComparisonList::kKey));
    m_run->prepare(rows, StockUpdate::Full, ticks);
    if (m_run->plan().rows.isEmpty()) {
        if (!m_planActive || !m_planActive())
            prompter().warn(PriceUploadJob::noSelectionText());
        return false;
    }
    // Without the price formula the supplier's price itself becomes the selling price: the
    // question says so, so that nobody sells at cost by accident.
    QString question = PriceUploadJob::questionText();
    if (!LoadFormulaSettings(Database::connection()).settings.price.on)
        question += QStringLiteral("\r\n") + PriceFormulaOffText();
    if (!prompter().askYesNo(QuestionWithEstimate(question, EstimateJob(*job()))))
        return false;
    m_newPrices.clear();
    for (const UploadPlanRow &row : m_run->plan().rows)
        m_newPrices.insert(row.key, Trim(row.after));
    m_run->setTrigger(RunTrigger::Hand);
    if (m_run->write(SellerContext(), GuardUse::Check))
        return true;
    if (job()->guardVerdict().held() && m_run->report().isHeld()) {
        if (!prompter().ask(Prompter::tipCaption(), GuardQuestionText(job()->guardVerdict()),
                            PromptIcon::Warning))
            return false;
        if (m_run->write(SellerContext(), GuardUse::Override))
            return true;
    }
    if (m_run->report().start == JobStart::NothingToDo) {
        prompter().warn(job()->skippedText());
        return false;
    }
    return ReportJobStart(m_run->report().start, QString());
}

void PriceUploadController::onRowDone(const QString &key)
{
    // The answer of a request in flight at a cancel finds its own row, wherever the list put it.
    const int row = rowOfKey(key);
    if (row < 0)
        return;
    ListModel *model = m_window->objectArea()->comparisonList()->listModel();
    model->setCell(row, ComparisonList::kPrice, m_newPrices.value(key));
    model->setChecked(row, false);
}

void PriceUploadController::onFinished(const JobEnd &end)
{
    const QString text = job()->endText(end);
    if (end.kind == JobEndKind::Completed) {
        m_window->progressPanel2()->setCaptionText(PriceUploadJob::completedCaption());
        m_window->objectArea()->updateLabel()->setText(
            QStringLiteral("目标店铺更新时间:") +
            Settings(Database::connection()).text(Setting::LastTargetUpdate));
        m_window->reloadComparison(QString());
    }
    if (end.quiet || text.isEmpty())
        return;
    if (end.isFailure())
        prompter().error(text);
    else
        prompter().warn(text);
}

} // namespace sp
