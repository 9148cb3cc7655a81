#include "gui/sync/undocontroller.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/sync/runhistory.h"
#include "core/sync/undorun.h"
#include "gui/jobs/jobstarts.h"

namespace sp {

UndoController::UndoController(UndoHost host, QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_undo(new UndoRun(this))
{
    m_undo->setObjectName(QStringLiteral("UndoRun"));
    connect(m_undo, &UndoRun::prepared, this, &UndoController::onPrepared);
    connect(m_undo, &UndoRun::finished, this, &UndoController::onFinished);
    connect(m_undo, &UndoRun::failed, this, &UndoController::onFailed);
}

bool UndoController::isBusy() const
{
    return m_active;
}

QString UndoController::questionText(const QString &planText)
{
    return planText + QStringLiteral("\r\n是否把以上宝贝的原值写回店铺?");
}

QString UndoController::start(qint64 runId)
{
    if (m_active || m_host.jobRunning())
        return busyText();
    m_undo->setDatabase(Database::connection());
    if (const QString refusal = UndoRun::refusal(Database::connection(), runId); !refusal.isEmpty())
        return refusal;
    // The run's own shop, never whichever account happens to be logged in.
    const TopContext context = SellerContext();
    const std::optional<RunRecord> run = RunHistory(Database::connection()).run(runId);
    if (!run || context.credentials.sessionKey.isEmpty() ||
        Trim(context.accountName).compare(Trim(run->account), Qt::CaseInsensitive) != 0)
        return QStringLiteral("请先登录帐号 %1 再撤销这次运行.")
            .arg(run ? run->account : QString());
    m_undo->setTrigger(RunTrigger::Hand);
    QString message;
    if (!m_undo->prepare(runId, context, &message))
        return message;
    m_active = true;
    return {};
}

void UndoController::onPrepared()
{
    if (m_undo->plan().write.isEmpty()) {
        m_active = false;
        prompter().warn(m_undo->planText() + QStringLiteral("\r\n") + UndoRun::noRowText());
        emit ended();
        return;
    }
    if (!prompter().ask(Prompter::tipCaption(), questionText(m_undo->planText()),
                        PromptIcon::Warning)) {
        m_active = false;
        emit ended();
        return;
    }
    QString message;
    if (!m_undo->write(&message)) {
        m_active = false;
        prompter().warn(message);
        emit ended();
    }
}

void UndoController::onFinished(const QString &report)
{
    m_active = false;
    m_host.reloadComparison();
    prompter().info(report);
    emit ended();
}

void UndoController::onFailed(const QString &message)
{
    m_active = false;
    m_host.reloadComparison();
    prompter().error(message);
    emit ended();
}

} // namespace sp
