#include "core/sync/runhistory.h"

#include "core/db/sqlhelpers.h"
#include "core/lists/listexport.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <array>
#include <utility>

namespace sp {

namespace {

template <typename E> struct Named
{
    E value;
    const char *code;
    const char16_t *text;
};

constexpr std::array<Named<RunJob>, 6> kJobs{{
    {RunJob::Stock, "stock", u"上传库存"},
    {RunJob::Price, "price", u"更新价格"},
    {RunJob::Delisting, "delisting", u"商品下架"},
    {RunJob::Listing, "listing", u"商品上架"},
    {RunJob::PlannedListing, "planned", u"计划上架时间"},
    {RunJob::WarehouseListing, "warehouse", u"仓库立刻上架"},
}};
constexpr std::array<Named<RunTrigger>, 3> kTriggers{{
    {RunTrigger::Hand, "hand", u"手动"},
    {RunTrigger::Plan, "plan", u"同步计划"},
    {RunTrigger::Cli, "cli", u"命令行"},
}};
constexpr std::array<Named<RunOutcome>, 6> kOutcomes{{
    {RunOutcome::Running, "running", u"未结束"},
    {RunOutcome::Completed, "completed", u"完成"},
    {RunOutcome::Partly, "partly", u"部分完成"},
    {RunOutcome::Failed, "failed", u"失败"},
    {RunOutcome::Cancelled, "cancelled", u"已取消"},
    {RunOutcome::Held, "held", u"已拦截"},
}};
constexpr std::array<Named<RowCheck>, 5> kChecks{{
    {RowCheck::NotChecked, "", u""},
    {RowCheck::Same, "same", u"一致"},
    {RowCheck::Differs, "differs", u"不一致"},
    {RowCheck::LowerSold, "sold", u"店铺数量略少,可能期间有售出"},
    {RowCheck::Unreadable, "unreadable", u"读取不到"},
}};

template <typename E, std::size_t N> QString codeOf(const std::array<Named<E>, N> &names, E value)
{
    for (const Named<E> &n : names)
        if (n.value == value)
            return QString::fromLatin1(n.code);
    return QString();
}

template <typename E, std::size_t N> QString textOf(const std::array<Named<E>, N> &names, E value)
{
    for (const Named<E> &n : names)
        if (n.value == value)
            return QString::fromUtf16(n.text);
    return QString();
}

template <typename E, std::size_t N>
std::optional<E> fromCode(const std::array<Named<E>, N> &names, const QString &code)
{
    for (const Named<E> &n : names)
        if (code.trimmed().compare(QLatin1String(n.code), Qt::CaseInsensitive) == 0)
            return n.value;
    return std::nullopt;
}

const QString kAccepted = QStringLiteral("accepted");
const QString kUnsettled = QStringLiteral("unknown");
const QString kRowColumns = QStringLiteral(
    "RowID, RunID, At, RowKey, NumIid, SkuId, SkuProperties, Title, Field, ValueBefore, "
    "ValueSent, Accepted, Result, ReadBack, ReadCheck");

const QString kRunColumns = QStringLiteral(
    "RunID, StartTime, EndTime, Account, Job, TriggerKind, UndoOf, Override, Mode, Planned, "
    "Done, Failed, Outcome, HeldReason, Message");

RunRecord runFrom(const QSqlQuery &q)
{
    RunRecord r;
    r.id = q.value(0).toLongLong();
    r.start = QDateTime::fromSecsSinceEpoch(q.value(1).toLongLong(), Qt::UTC);
    if (!q.value(2).isNull())
        r.end = QDateTime::fromSecsSinceEpoch(q.value(2).toLongLong(), Qt::UTC);
    r.account = q.value(3).toString();
    r.job = fromCode(kJobs, q.value(4).toString()).value_or(RunJob::Stock);
    r.origin.trigger = fromCode(kTriggers, q.value(5).toString()).value_or(RunTrigger::Hand);
    r.origin.undoOf = q.value(6).toLongLong();
    r.origin.overrideGuards = q.value(7).toInt() != 0;
    r.mode = q.value(8).toString();
    r.planned = q.value(9).toInt();
    r.done = q.value(10).toInt();
    r.failed = q.value(11).toInt();
    r.outcome = fromCode(kOutcomes, q.value(12).toString()).value_or(RunOutcome::Running);
    r.heldReason = q.value(13).toString();
    r.message = q.value(14).toString();
    return r;
}

// The text columns are not null: a null QString would bind as NULL.
QString text(const QString &value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

bool fail(const QSqlQuery &q, QString *error)
{
    if (error)
        *error = q.lastError().text();
    return false;
}

// The row as written, with its result ("accepted", the error, or "unknown" while unsettled).
bool insertRow(QSqlQuery &q, qint64 runId, const RunRowEntry &row, const QString &result,
               QString *error)
{
    return ExecBound(
        q,
        QStringLiteral("insert into TB_RunRow (RunID, At, RowKey, NumIid, SkuId, "
                       "SkuProperties, Title, Field, ValueBefore, ValueSent, "
                       "Accepted, Result) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {runId, nowSecs(), text(row.key), text(row.numIid), text(row.skuId),
         text(row.skuProperties), text(row.title), text(row.field), text(row.before),
         text(row.sent), row.accepted ? 1 : 0, result},
        error);
}

RunRowRecord rowFrom(const QSqlQuery &q)
{
    RunRowRecord r;
    r.id = q.value(0).toLongLong();
    r.runId = q.value(1).toLongLong();
    r.at = QDateTime::fromSecsSinceEpoch(q.value(2).toLongLong(), Qt::UTC);
    r.entry.key = q.value(3).toString();
    r.entry.numIid = q.value(4).toString();
    r.entry.skuId = q.value(5).toString();
    r.entry.skuProperties = q.value(6).toString();
    r.entry.title = q.value(7).toString();
    r.entry.field = q.value(8).toString();
    r.entry.before = q.value(9).toString();
    r.entry.sent = q.value(10).toString();
    r.entry.accepted = q.value(11).toInt() != 0;
    if (!r.entry.accepted)
        r.entry.error = q.value(12).toString();
    r.readBack = q.value(13).toString();
    r.check = fromCode(kChecks, q.value(14).toString()).value_or(RowCheck::NotChecked);
    return r;
}

} // namespace

QString RunRowRecord::result() const
{
    return entry.accepted ? kAccepted : entry.error;
}

QString RunHistory::jobCode(RunJob job)
{
    return codeOf(kJobs, job);
}

std::optional<RunJob> RunHistory::jobFromCode(const QString &code)
{
    return fromCode(kJobs, code);
}

QString RunHistory::jobText(RunJob job)
{
    return textOf(kJobs, job);
}

QString RunHistory::triggerCode(RunTrigger trigger)
{
    return codeOf(kTriggers, trigger);
}

QString RunHistory::triggerText(RunTrigger trigger)
{
    return textOf(kTriggers, trigger);
}

QString RunHistory::outcomeCode(RunOutcome outcome)
{
    return codeOf(kOutcomes, outcome);
}

QString RunHistory::outcomeText(RunOutcome outcome)
{
    return textOf(kOutcomes, outcome);
}

QString RunHistory::checkCode(RowCheck check)
{
    return codeOf(kChecks, check);
}

QString RunHistory::checkText(RowCheck check)
{
    return textOf(kChecks, check);
}

qint64 RunHistory::startRun(const RunStart &start, QString *error) const
{
    QSqlQuery q(m_db);
    if (!ExecBound(q,
                   QStringLiteral("insert into TB_Run (StartTime, Account, Job, TriggerKind, "
                                  "UndoOf, Override, Mode, Planned, Outcome) values "
                                  "(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {nowSecs(), text(start.account), jobCode(start.job),
                    triggerCode(start.origin.trigger), start.origin.undoOf,
                    start.origin.overrideGuards ? 1 : 0, text(start.mode), start.planned,
                    outcomeCode(RunOutcome::Running)},
                   error))
        return 0;
    return q.lastInsertId().toLongLong();
}

bool RunHistory::addRow(qint64 runId, const RunRowEntry &row, QString *error) const
{
    QSqlQuery q(m_db);
    if (!insertRow(q, runId, row, row.accepted ? kAccepted : text(row.error), error))
        return false;
    // The run's counts move with its rows, so a run whose program was killed still adds up.
    if (!ExecBound(q,
                   row.accepted
                       ? QStringLiteral("update TB_Run set Done = Done + 1 where RunID = ?")
                       : QStringLiteral("update TB_Run set Failed = Failed + 1 where RunID = ?"),
                   {runId}, error))
        return false;
    if (q.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("no run %1").arg(runId);
        return false;
    }
    return true;
}

bool RunHistory::endRun(qint64 runId, RunOutcome outcome, const QString &message,
                        QString *error) const
{
    QSqlQuery q(m_db);
    if (!ExecBound(q,
                   QStringLiteral("update TB_Run set EndTime = ?, Outcome = ?, Message = ? "
                                  "where RunID = ?"),
                   {nowSecs(), outcomeCode(outcome), text(message), runId}, error))
        return false;
    return q.numRowsAffected() == 1 || fail(q, error);
}

qint64 RunHistory::recordHeld(const RunStart &start, const QString &reason, QString *error) const
{
    QSqlQuery q(m_db);
    const qint64 now = nowSecs();
    if (!ExecBound(q,
                   QStringLiteral("insert into TB_Run (StartTime, EndTime, Account, Job, "
                                  "TriggerKind, UndoOf, Override, Mode, Planned, Outcome, "
                                  "HeldReason) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {now, now, text(start.account), jobCode(start.job),
                    triggerCode(start.origin.trigger), start.origin.undoOf,
                    start.origin.overrideGuards ? 1 : 0, text(start.mode), start.planned,
                    outcomeCode(RunOutcome::Held), text(reason)},
                   error))
        return 0;
    return q.lastInsertId().toLongLong();
}

QList<RunRecord> RunHistory::runs(const RunFilter &filter) const
{
    QString sql = QStringLiteral("select %1 from TB_Run").arg(kRunColumns);
    QStringList where;
    QVariantList binds;
    if (!filter.account.trimmed().isEmpty()) {
        where << QStringLiteral("Account = ? collate nocase");
        binds << filter.account.trimmed();
    }
    if (filter.job) {
        where << QStringLiteral("Job = ?");
        binds << jobCode(*filter.job);
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + where.join(QStringLiteral(" and "));
    // Runs of one second keep their order by id.
    sql += QStringLiteral(" order by StartTime desc, RunID desc");
    if (filter.limit > 0)
        sql += QStringLiteral(" limit %1").arg(filter.limit);
    QList<RunRecord> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, binds))
        return out;
    while (q.next())
        out.append(runFrom(q));
    return out;
}

std::optional<RunRecord> RunHistory::run(qint64 runId) const
{
    QSqlQuery q(m_db);
    if (!ExecBound(q, QStringLiteral("select %1 from TB_Run where RunID = ?").arg(kRunColumns),
                   {runId}) ||
        !q.next())
        return std::nullopt;
    return runFrom(q);
}

QList<RunRowRecord> RunHistory::rows(qint64 runId) const
{
    QList<RunRowRecord> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!ExecBound(q,
                   QStringLiteral("select %1 from TB_RunRow where RunID = ? order by RowID")
                       .arg(kRowColumns),
                   {runId}))
        return out;
    while (q.next())
        out.append(rowFrom(q));
    return out;
}

bool RunHistory::setReadBack(qint64 rowId, const QString &value, RowCheck check) const
{
    QSqlQuery q(m_db);
    return ExecBound(q,
                     QStringLiteral("update TB_RunRow set ReadBack = ?, ReadCheck = ? where "
                                    "RowID = ?"),
                     {text(value), text(checkCode(check)), rowId}) &&
           q.numRowsAffected() == 1;
}

QString RunHistory::unsettledResult()
{
    return kUnsettled;
}

qint64 RunHistory::addUnsettledRow(qint64 runId, const RunRowEntry &row, QString *error) const
{
    QSqlQuery q(m_db);
    RunRowEntry sent = row;
    sent.accepted = false;
    if (!insertRow(q, runId, sent, kUnsettled, error))
        return 0;
    return q.lastInsertId().toLongLong();
}

bool RunHistory::settleRow(qint64 rowId, const RunRowEntry &row, QString *error) const
{
    QSqlQuery q(m_db);
    if (!ExecBound(q,
                   QStringLiteral("update TB_RunRow set At = ?, Accepted = ?, Result = ? where "
                                  "RowID = ? and Accepted = 0 and Result = ?"),
                   {nowSecs(), row.accepted ? 1 : 0, row.accepted ? kAccepted : text(row.error),
                    rowId, kUnsettled},
                   error))
        return false;
    if (q.numRowsAffected() != 1) {
        if (error)
            *error = QStringLiteral("no unsettled row %1").arg(rowId);
        return false;
    }
    return ExecBound(q,
                     row.accepted
                         ? QStringLiteral("update TB_Run set Done = Done + 1 where RunID = (select "
                                          "RunID from TB_RunRow where RowID = ?)")
                         : QStringLiteral("update TB_Run set Failed = Failed + 1 where RunID = "
                                          "(select RunID from TB_RunRow where RowID = ?)"),
                     {rowId}, error);
}

QList<UnsettledWrite> RunHistory::unsettledWrites(const QString &account, RunJob job) const
{
    QList<UnsettledWrite> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QStringList columns = kRowColumns.split(QStringLiteral(", "));
    for (QString &c : columns)
        c.prepend(QStringLiteral("w."));
    if (!ExecBound(q,
                   QStringLiteral("select %1, r.Mode from TB_RunRow w join TB_Run r on r.RunID = "
                                  "w.RunID where w.Accepted = 0 and w.Result = ? and r.Job = ? "
                                  "and r.Account = ? collate nocase order by w.RowID")
                       .arg(columns.join(QStringLiteral(", "))),
                   {kUnsettled, jobCode(job), account.trimmed()}))
        return out;
    while (q.next())
        out.append({rowFrom(q), q.value(15).toString().trimmed()});
    return out;
}

QStringList RunCsvHeader()
{
    return {QStringLiteral("num_iid"), QStringLiteral("sku_id"), QStringLiteral("标题"),
            QStringLiteral("项目"),    QStringLiteral("上传前"), QStringLiteral("上传值"),
            QStringLiteral("结果"),    QStringLiteral("核对值"), QStringLiteral("核对"),
            QStringLiteral("时间")};
}

namespace {

std::vector<ListRow> csvRows(const QSqlDatabase &db, qint64 runId)
{
    std::vector<ListRow> out;
    for (const RunRowRecord &r : RunHistory(db).rows(runId)) {
        ListRow row;
        row.caption = r.entry.numIid;
        row.subItems = {r.entry.skuId,
                        r.entry.title,
                        r.entry.field,
                        r.entry.before,
                        r.entry.sent,
                        r.result(),
                        r.readBack,
                        RunHistory::checkText(r.check),
                        r.at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))};
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<const ListRow *> pointers(const std::vector<ListRow> &rows)
{
    std::vector<const ListRow *> out;
    out.reserve(rows.size());
    for (const ListRow &r : rows)
        out.push_back(&r);
    return out;
}

} // namespace

QString RunCsvText(const QSqlDatabase &db, qint64 runId)
{
    const std::vector<ListRow> rows = csvRows(db, runId);
    return ListExport::csvText(pointers(rows), int(RunCsvHeader().size()) - 2, RunCsvHeader(),
                               true);
}

RunExportResult ExportRunCsv(const QSqlDatabase &db, qint64 runId, const QString &path)
{
    if (!RunHistory(db).run(runId))
        return {false, QStringLiteral("没有编号为 %1 的运行记录.").arg(runId)};
    const std::vector<ListRow> rows = csvRows(db, runId);
    const ListExport::Result r = ListExport::saveCsv(
        path, pointers(rows), int(RunCsvHeader().size()) - 2, RunCsvHeader(), true);
    return {r.ok, r.message};
}

} // namespace sp
