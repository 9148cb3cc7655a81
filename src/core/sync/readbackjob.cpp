#include "core/sync/readbackjob.h"

#include <QSet>

namespace sp {

ReadBackJob::ReadBackJob(QObject *parent) : BatchJob(TopJobKind::ReadBack, parent) {}

QString ReadBackJob::summaryText(int checked, int differing)
{
    return QStringLiteral("已核对 %1 项, %2 项与上传值不一致").arg(checked).arg(differing);
}

QString ReadBackJob::summary() const
{
    return summaryText(m_checked, int(m_mismatches.size()));
}

QStringList ReadBackJob::keysToTick() const
{
    QStringList out;
    QSet<QString> seen;
    for (const ReadBackMismatch &m : m_mismatches) {
        if (m.row.key.isEmpty() || seen.contains(m.row.key))
            continue;
        seen.insert(m.row.key);
        out.append(m.row.key);
    }
    return out;
}

QString ReadBackJob::detailText() const
{
    QStringList lines;
    for (const ReadBackMismatch &m : m_mismatches) {
        QString line = QStringLiteral("宝贝 ") + m.row.numIid;
        if (!m.row.skuId.isEmpty())
            line += QStringLiteral(" SKU ") + m.row.skuId;
        line += QStringLiteral(": 上传值 ") + m.row.sent + QStringLiteral(", 店铺现为 ") +
                (m.shop.isEmpty() ? ReadBackMissingText() : m.shop);
        if (!m.note.isEmpty() && m.note != ReadBackMissingText())
            line += QStringLiteral(" (") + m.note + QLatin1Char(')');
        lines.append(line);
    }
    return lines.join(QStringLiteral("\r\n"));
}

QStringList ReadBackJob::keys()
{
    m_rows = m_input;
    m_checked = 0;
    m_mismatches.clear();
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
    QList<ReadBackMismatch> found;
    if (!CompareReadBack(answer.reading, rows, &found, message))
        return Stored::Unreadable;
    m_checked += int(rows.size());
    m_mismatches.append(found);
    return Stored::Yes;
}

bool ReadBackJob::finish(QString *message)
{
    if (!m_marker)
        return true;
    for (const ReadBackMismatch &m : std::as_const(m_mismatches)) {
        if (!m_marker(m, message)) {
            *message = profile().errorPrefix + *message;
            return false;
        }
    }
    return true;
}

QString ReadBackJob::captionFor(const JobProgress &progress) const
{
    return QStringLiteral("正在核对店铺中的上传结果...(") + QString::number(progress.percent) +
           QStringLiteral("%)");
}

} // namespace sp
