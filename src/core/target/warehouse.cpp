#include "core/target/warehouse.h"

#include "core/base/itemstatus.h"
#include "core/base/texthelpers.h"
#include "core/db/sqlhelpers.h"
#include "core/db/transaction.h"
#include "core/source/association.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

// How many partner rows the join finds for the warehouse row a: the row is listed that many
// times. Counted by index per row, so the statement reads each warehouse row once. Only a real
// code pairs: an empty or blank code pairs with nothing, as in the comparison list, and "null"
// in an address's outer_id2 means that the address has no code of its own.
QString partnersSql(const WarehouseQuery &query)
{
    const QString real = Association::hasCodeSql(QStringLiteral("a.outer_id"));
    switch (query.join) {
    case WarehouseJoin::All:
        return QStringLiteral("1");
    case WarehouseJoin::PriceList:
        return QStringLiteral("(select count(*) from TB_Source_Price b where b.outer_id = "
                              "a.outer_id and %1)")
            .arg(real);
    case WarehouseJoin::StockList:
        return QStringLiteral("(select count(*) from TB_Source_Stock b where b.outer_id = "
                              "a.outer_id and %1)")
            .arg(real);
    case WarehouseJoin::SourceUrls:
        // +b.Tag: the kind must not pick the index, or each row scans every kind 0 address.
        return QStringLiteral("(select count(*) from TB_URL b where (b.outer_id = a.outer_id or "
                              "(b.outer_id2 = a.outer_id and a.outer_id <> 'null')) and "
                              "+b.Tag = 0 and %1")
                   .arg(real) +
               (query.onlyOnSale ? QStringLiteral(" and b.approve_status = 'onsale')")
                                 : QStringLiteral(")"));
    }
    return QStringLiteral("1");
}

int digitsAt(QStringView t, qsizetype from, qsizetype count)
{
    int n = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// "yyyy-MM-dd HH:mm:ss" read by hand: the list reads two per row, and Qt's format parser
// costs more than the rest of a row. Other forms go through the ISO reader. Wall-clock
// times, kept in UTC so that no daylight-saving rule moves them.
QDateTime readTime(const QString &text)
{
    const QStringView t = QStringView(text).trimmed();
    if (t.isEmpty())
        return {};
    if (t.size() == 19 && t[4] == u'-' && t[7] == u'-' && (t[10] == u' ' || t[10] == u'T') &&
        t[13] == u':' && t[16] == u':') {
        const QDate date(digitsAt(t, 0, 4), digitsAt(t, 5, 2), digitsAt(t, 8, 2));
        const QTime time(digitsAt(t, 11, 2), digitsAt(t, 14, 2), digitsAt(t, 17, 2));
        if (!date.isValid() || !time.isValid())
            return {};
        return QDateTime(date, time, Qt::UTC);
    }
    QDateTime d = QDateTime::fromString(t.toString(), Qt::ISODate);
    if (!d.isValid())
        return {};
    return QDateTime(d.date(), d.time(), Qt::UTC);
}

// The stored date-time in the list's form; a text that is no date-time is shown as stored.
QString timeText(const QString &stored, const QDateTime &read)
{
    if (!read.isValid())
        return stored;
    if (stored.size() == 19 && stored.at(10) == u' ')
        return stored;
    return read.toString(WarehouseList::kTimeFormat);
}

QString remaining(const QDateTime &delist, const QDateTime &now)
{
    if (!delist.isValid())
        return QString();
    const qint64 secs = qAbs(now.secsTo(delist));
    const qint64 d = secs / 86400;
    const qint64 h = secs / 3600 - 24 * d;
    const qint64 m = secs / 60 - 60 * h - 1440 * d;
    return QString::number(d) + QStringLiteral("天") + QString::number(h) + QStringLiteral("小时") +
           QString::number(m) + QStringLiteral("分钟");
}

} // namespace

QString WarehouseList::statement(const WarehouseQuery &query, QVariantList *binds)
{
    QString sql = QStringLiteral("select a.title, a.outer_id, a.list_time, "
                                 "a.delist_time, a.has_showcase, a.valid_thru, a.num, a.Price, "
                                 "a.num_iid, a.sku_id, a.approve_status, a.nick, a.Uniqid, ") +
                  partnersSql(query) +
                  QStringLiteral(" as partners from TB_Object_Inventory a where a.nick = ?");
    *binds = {query.nick};
    if (!query.keyword.isEmpty()) {
        QStringList any;
        for (const char *column : {"title", "outer_id", "color", "sku", "num_iid", "sku_id"}) {
            any << QStringLiteral("a.%1 like ? escape '\\'").arg(QLatin1String(column));
            *binds << ContainsPattern(query.keyword);
        }
        sql += QStringLiteral(" and (") + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    return sql + QStringLiteral(" order by a.Uniqid");
}

WarehouseList::Result WarehouseList::load(QSqlDatabase &db, const WarehouseQuery &query,
                                          const QDateTime &now)
{
    Result result;
    QVariantList binds;
    const QString sql = statement(query, &binds);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, binds, &result.error))
        return result;
    const QDateTime wallNow(now.date(), now.time(), Qt::UTC);
    while (q.next()) {
        // Rows the join finds nothing for are read and dropped here: a condition on the count
        // would count a second time.
        const qint64 partners = q.value(13).toLongLong();
        if (partners <= 0)
            continue;
        ListRow row;
        row.caption = q.value(0).toString();
        const QString listed = q.value(2).toString();
        const QString delist = q.value(3).toString();
        const QDateTime delistRead = readTime(delist);
        row.subItems = {q.value(1).toString(),
                        timeText(listed, readTime(listed)),
                        timeText(delist, delistRead),
                        remaining(delistRead, wallNow),
                        QString(),
                        Trim(q.value(4).toString()) == u"true" ? QStringLiteral("已推荐")
                                                               : QStringLiteral("未推荐"),
                        q.value(5).toString(),
                        q.value(6).toString(),
                        q.value(7).toString(),
                        q.value(8).toString(),
                        q.value(9).toString(),
                        ApproveStatusText(q.value(10).toString()),
                        q.value(11).toString(),
                        q.value(12).toString()};
        row.imageIndex = 0;
        // The copies share their cells.
        for (qint64 i = 1; i < partners; ++i)
            result.rows.push_back(row);
        result.rows.push_back(std::move(row));
    }
    if (q.lastError().isValid()) {
        result.error = q.lastError().text();
        result.rows.clear();
        return result;
    }
    result.ok = true;
    return result;
}

QString RemainingTime(const QString &delistTime, const QDateTime &now)
{
    return remaining(readTime(delistTime), QDateTime(now.date(), now.time(), Qt::UTC));
}

std::vector<QDateTime> PlanTimes(const PlanSchedule &schedule, int count)
{
    std::vector<QDateTime> out;
    if (count <= 0 || !schedule.start.isValid())
        return out;
    out.reserve(size_t(count));
    // Wall-clock arithmetic: a daylight-saving change never shifts a planned time.
    const QTime startOfDay = schedule.start.time();
    const QTime end = schedule.end.isValid() ? schedule.end : QTime(0, 0);
    QDateTime t(schedule.start.date(), startOfDay, Qt::UTC);
    const int step = qBound(1, schedule.intervalMinutes, 59) * 60;
    for (int i = 0; i < count; ++i) {
        out.push_back(t);
        // The end test is made on the time just given.
        if (t < QDateTime(t.date(), end, Qt::UTC))
            t = t.addSecs(step);
        else
            t = QDateTime(t.date().addDays(1), startOfDay, Qt::UTC);
    }
    return out;
}

bool DeleteWarehouseRows(QSqlDatabase &db, const QList<qint64> &keys, QString *error)
{
    StageFailure failure;
    Transaction t(db);
    if (!t.begin(&failure)) {
        if (error)
            *error = failure.error;
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from TB_Object_Inventory where Uniqid = ?"));
    for (qint64 key : keys) {
        q.bindValue(0, key);
        if (!RunStatement(q, &failure)) {
            if (error)
                *error = failure.error;
            return false;
        }
    }
    if (!t.commit(&failure)) {
        if (error)
            *error = failure.error;
        return false;
    }
    return true;
}

} // namespace sp
