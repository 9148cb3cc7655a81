#include "core/sync/runrecorder.h"

#include "core/db/runhistorytables.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

#include <utility>

namespace sp {

namespace {

std::optional<RunTrigger> &programTrigger()
{
    static std::optional<RunTrigger> trigger;
    return trigger;
}

void debugLine(const QString &text)
{
    qWarning().noquote() << text;
}

} // namespace

void RunRecorder::setProgramTrigger(std::optional<RunTrigger> trigger)
{
    programTrigger() = trigger;
}

RunOrigin RunRecorder::takeOrigin(bool planRunning)
{
    m_origin = std::exchange(m_nextOrigin, RunOrigin());
    if (!std::exchange(m_triggerSet, false))
        m_origin.trigger =
            programTrigger().value_or(planRunning ? RunTrigger::Plan : RunTrigger::Hand);
    return m_origin;
}

void RunRecorder::beginRun(const QSqlDatabase &db, RunStart start, bool planRunning)
{
    // The job itself says when it went on past its guards.
    const bool overridden = start.origin.overrideGuards;
    start.origin = takeOrigin(planRunning);
    start.origin.overrideGuards = m_origin.overrideGuards = overridden || m_origin.overrideGuards;
    m_recorded.clear();
    m_unsettled.clear();
    m_accepted = 0;
    m_open = false;
    m_runId = 0;
    // A damaged or missing history is put right here, before anything is sent.
    if (const QString repaired = EnsureRunHistoryTables(db); !repaired.isEmpty())
        debugLine(repaired);
    QString error;
    m_runId = RunHistory(db).startRun(start, &error);
    if (m_runId == 0) {
        debugLine(QStringLiteral("运行记录无法保存,本次运行不记录: ") + error);
        return;
    }
    m_open = true;
}

void RunRecorder::holdRun(const QSqlDatabase &db, RunStart start, const QString &reason,
                          bool planRunning)
{
    start.origin = takeOrigin(planRunning);
    m_recorded.clear();
    m_unsettled.clear();
    m_accepted = 0;
    m_open = false;
    if (const QString repaired = EnsureRunHistoryTables(db); !repaired.isEmpty())
        debugLine(repaired);
    QString error;
    m_runId = RunHistory(db).recordHeld(start, reason, &error);
    if (m_runId == 0)
        debugLine(QStringLiteral("运行记录无法保存: ") + error);
}

bool RunRecorder::recordRow(const QSqlDatabase &db, RunRowEntry row)
{
    // A run not stored has no rows either; a row is recorded once (an end naming a row that
    // was already written adds nothing).
    if (m_runId == 0 || m_recorded.contains(row.key))
        return true;
    QString error;
    const RunHistory history(db);
    if (const auto sent = m_unsettled.constFind(row.key);
        sent != m_unsettled.cend() ? !history.settleRow(*sent, row, &error)
                                   : !history.addRow(m_runId, row, &error)) {
        debugLine(QStringLiteral("运行记录无法保存 %1: %2").arg(row.key, error));
        return false;
    }
    m_recorded.insert(row.key);
    if (row.accepted)
        ++m_accepted;
    return true;
}

QString RunRecorder::readColumn(const QSqlDatabase &db, const QString &table, const QString &column,
                                const QString &key)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select %1 from %2 where Uniqid = ?").arg(column, table));
    q.addBindValue(key);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

bool RunRecorder::recordUnsettled(const QSqlDatabase &db, const RunRowEntry &row, QString *message)
{
    if (m_runId == 0 || !m_open || m_unsettled.contains(row.key))
        return true;
    QSqlDatabase conn = db;
    QString error;
    qint64 rowId = 0;
    if (conn.transaction()) {
        rowId = RunHistory(conn).addUnsettledRow(m_runId, row, &error);
        if (rowId == 0 || !conn.commit()) {
            if (error.isEmpty())
                error = conn.lastError().text();
            conn.rollback();
            rowId = 0;
        }
    } else {
        error = conn.lastError().text();
    }
    if (rowId == 0) {
        *message =
            QStringLiteral("运行记录无法保存, 为免重复上传未发送 %1: %2").arg(row.key, error);
        return false;
    }
    m_unsettled.insert(row.key, rowId);
    return true;
}

bool RunRecorder::rowRecorded(const QString &key) const
{
    return m_recorded.contains(key);
}

void RunRecorder::endRun(const QSqlDatabase &db, const JobEnd &end, int wanted)
{
    if (!runOpen())
        return;
    m_open = false;
    RunOutcome outcome = RunOutcome::Failed;
    switch (end.kind) {
    case JobEndKind::Completed:
        outcome = m_accepted < wanted ? RunOutcome::Partly : RunOutcome::Completed;
        break;
    case JobEndKind::Cancelled:
        outcome = RunOutcome::Cancelled;
        break;
    default:
        break;
    }
    QString error;
    if (!RunHistory(db).endRun(m_runId, outcome, end.message, &error))
        debugLine(QStringLiteral("运行记录无法保存: ") + error);
}

} // namespace sp
