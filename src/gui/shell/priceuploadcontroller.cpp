#include "gui/shell/priceuploadcontroller.h"

#include "core/accounts/sessionstore.h"
#include "core/base/objectlookup.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"
#include "core/jobs/jobestimate.h"
#include "core/sync/priceuploadjob.h"
#include "core/target/comparison.h"
#include "gui/jobs/estimatequestion.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/jobstarts.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

namespace sp {

PriceUploadController::PriceUploadController(MainWindow *window)
    : QObject(window), m_window(window), m_job(new PriceUploadJob(this))
{
    m_job->setObjectName(QStringLiteral("PriceUploadJob"));
    // The messages are the controller's: the permission error has its own text.
    auto *binding = new JobPanelBinding(m_job, window->progressPanel2(), nullptr, this);
    connect(m_job, &Job::started, this,
            [this] { ShowJobPanel(m_window, m_window->progressPanel2()); });
    connect(m_job, &RowJob::rowDone, this, &PriceUploadController::onRowDone);
    connect(binding, &JobPanelBinding::finished, this, &PriceUploadController::onFinished);
    m_job->setStillTicked([this](const QString &key) {
        const int row = rowOfKey(key);
        return row >= 0 && m_window->objectArea()->comparisonList()->listModel()->row(row).checked;
    });
    connect(requireObject<QAction>(window, QStringLiteral("_updateprice")), &QAction::triggered,
            this, &PriceUploadController::UpdatePriceClick);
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
    QList<PriceRow> rows;
    for (const ListRow &row : m_window->objectArea()->comparisonList()->listModel()->rows())
        if (row.checked)
            rows.append(PriceRow::fromListRow(row));
    if (rows.isEmpty()) {
        if (!m_planActive || !m_planActive())
            prompter().warn(PriceUploadJob::noSelectionText());
        return false;
    }
    m_job->setRows(rows);
    if (!prompter().askYesNo(
            QuestionWithEstimate(PriceUploadJob::questionText(), EstimateJob(*m_job))))
        return false;
    m_newPrices.clear();
    for (const PriceRow &row : rows)
        m_newPrices.insert(row.key, Trim(row.price));
    m_job->setRunOrigin({RunTrigger::Hand, 0, false});
    m_job->setGuards(GuardUse::Check);
    JobStart result = m_job->start(SellerContext());
    if (result == JobStart::NothingToDo && m_job->guardVerdict().held()) {
        if (!prompter().ask(Prompter::tipCaption(), GuardQuestionText(m_job->guardVerdict()),
                            PromptIcon::Warning))
            return false;
        m_job->setRows(rows);
        m_job->setRunOrigin({RunTrigger::Hand, 0, true});
        m_job->setGuards(GuardUse::Override);
        result = m_job->start(SellerContext());
    }
    if (result == JobStart::NothingToDo) {
        prompter().warn(m_job->heldText().isEmpty() ? m_job->skippedText() : m_job->heldText());
        return false;
    }
    return ReportJobStart(result, QString());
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
    const QString text = m_job->endText(end);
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
