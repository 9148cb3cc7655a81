#include "core/sync/readbackjob.h"

#include "core/base/money.h"
#include "core/db/database.h"
#include "core/db/sqlhelpers.h"
#include "core/db/transaction.h"

#include <QSqlQuery>

#include <QSet>

namespace sp {

namespace {

bool storeShopQuantity(const QSqlDatabase &db, const QString &key, qint64 quantity)
{
    QSqlQuery q(db);
    return ExecBound(q, QStringLiteral("update TB_Object set bcheck = 0, num = ? where Uniqid = ?"),
                     {quantity, key});
}

} // namespace

ReadBackJob::ReadBackJob(QObject *parent) : BatchJob(TopJobKind::ReadBack, parent) {}

QSqlDatabase ReadBackJob::database() const
{
    return m_db.isValid() ? m_db : Database::connection();
}

bool ReadBackJob::setRun(qint64 runId, QString *message)
{
    m_runNext = runId;
    m_markNext = true;
    m_input.clear();
    QString why;
    if (ReadBackRowsOfRun(database(), runId, &m_input, &why))
        return true;
    m_input.clear();
    if (message)
        *message = why;
    return false;
}

JobStart ReadBackJob::startAfter(const RunRecorder &writer, const TopContext &context)
{
    if (state() != JobState::Idle)
        return start(context); // refused as every start during a run is
    if (writer.lastRunId() == 0 || !setRun(writer.lastRunId()))
        return JobStart::NothingToDo;
    return start(context);
}

void ReadBackJob::setRows(const QList<ReadBackRow> &rows)
{
    m_runNext = 0;
    m_markNext = false;
    m_input = rows;
}

QString ReadBackJob::summaryText(int checked, int differing)
{
    return QStringLiteral("已核对 %1 项, %2 项与上传值不一致").arg(checked).arg(differing);
}

QList<ReadBackResult> ReadBackJob::mismatches() const
{
    QList<ReadBackResult> out;
    for (const ReadBackResult &r : m_results)
        if (r.differs())
            out.append(r);
    return out;
}

QString ReadBackJob::summary() const
{
    return summaryText(checked(), int(mismatches().size()));
}

QStringList ReadBackJob::keysToTick() const
{
    QStringList out;
    QSet<QString> seen;
    for (const ReadBackResult &r : m_results) {
        if (!r.differs() || r.row.increment || r.row.key.isEmpty() || seen.contains(r.row.key))
            continue;
        seen.insert(r.row.key);
        out.append(r.row.key);
    }
    return out;
}

QString ReadBackJob::detailText() const
{
    QStringList lines;
    for (const ReadBackResult &r : m_results) {
        if (!r.differs())
            continue;
        QString line = QStringLiteral("宝贝 ") + r.row.numIid;
        if (!r.row.skuId.isEmpty())
            line += QStringLiteral(" SKU ") + r.row.skuId;
        line += QStringLiteral(": 上传值 ") + r.row.sent + QStringLiteral(", 店铺现为 ") + r.shop;
        if (!r.note.isEmpty())
            line += QStringLiteral(" (") + r.note + QLatin1Char(')');
        lines.append(line);
    }
    return lines.join(QStringLiteral("\r\n"));
}

QStringList ReadBackJob::keys()
{
    m_rows = m_input;
    m_mark = m_markNext;
    m_results.clear();
    // One id per item: its SKUs all come back with it.
    QStringList ids;
    QSet<QString> seen;
    for (const ReadBackRow &row : std::as_const(m_rows)) {
        if (row.numIid.isEmpty() || seen.contains(row.numIid))
            continue;
        seen.insert(row.numIid);
        ids.append(row.numIid);
    }
    return ids;
}

TopRequest ReadBackJob::request(const QStringList &batch)
{
    TopRequest r(ReadBackMethod(), TopRequest::Session::Seller);
    r.add(QStringLiteral("fields"), ReadBackFields())
        .add(QStringLiteral("num_iids"), batch.join(QLatin1Char(',')));
    return r;
}

BatchJob::Stored ReadBackJob::store(const QStringList &batch, const TopAnswer &answer,
                                    QString *message)
{
    const QSet<QString> ids(batch.cbegin(), batch.cend());
    QList<ReadBackRow> rows;
    for (const ReadBackRow &row : std::as_const(m_rows))
        if (ids.contains(row.numIid))
            rows.append(row);
    return CompareReadBack(answer.reading, rows, &m_results, message) ? Stored::Yes
                                                                      : Stored::Unreadable;
}

bool ReadBackJob::finish(QString *message)
{
    if (!m_mark)
        return true;
    const QSqlDatabase db = database();
    Transaction transaction(db);
    StageFailure failure;
    const RunHistory history(db);
    bool ok = transaction.begin(&failure);
    for (qsizetype i = 0; ok && i < m_results.size(); ++i) {
        const ReadBackResult &r = m_results.at(i);
        if (r.row.historyRow != 0)
            ok = history.setReadBack(r.row.historyRow, r.shop, r.check);
        // After a change the list shows what the shop holds: a sale in between is not
        // mistaken for a change still to send.
        if (ok && r.row.increment && r.differs() && ParseCount(r.shop))
            ok = storeShopQuantity(db, r.row.key, *ParseCount(r.shop));
    }
    if (ok && transaction.commit(&failure))
        return true;
    *message = profile().errorPrefix + QStringLiteral("保存核对结果失败. ") + failure.error;
    return false;
}

QString ReadBackJob::captionFor(const JobProgress &progress) const
{
    return QStringLiteral("正在核对店铺中的上传结果...(") + QString::number(progress.percent) +
           QStringLiteral("%)");
}

} // namespace sp
