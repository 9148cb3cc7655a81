#include "core/target/warehouse.h"

#include "core/db/sqlhelpers.h"
#include "core/db/transaction.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

QString joinSql(const WarehouseQuery &query)
{
    switch (query.join) {
    case WarehouseJoin::All:
        return QString();
    case WarehouseJoin::PriceList:
        return QStringLiteral(" inner join TB_Source_Price b on a.outer_id = b.outer_id");
    case WarehouseJoin::StockList:
        return QStringLiteral(" inner join TB_Source_Stock b on a.outer_id = b.outer_id");
    case WarehouseJoin::SourceUrls:
        return QStringLiteral(" inner join TB_URL b on (a.outer_id = b.outer_id or "
                              "a.outer_id = b.outer_id2) and b.Tag = 0") +
               (query.onlyOnSale ? QStringLiteral(" and b.approve_status = 'onsale'") : QString());
    }
    return QString();
}

QDateTime readTime(const QString &text)
{
    const QString t = Trim(text);
    if (t.isEmpty())
        return {};
    QDateTime d = QDateTime::fromString(t, WarehouseList::kTimeFormat);
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    return d;
}

// The stored date-time in the list's form; a text that is no date-time is shown as stored.
QString timeText(const QString &stored)
{
    const QDateTime d = readTime(stored);
    return d.isValid() ? d.toString(WarehouseList::kTimeFormat) : stored;
}

} // namespace

QList<QPair<QString, int>> WarehouseList::columns()
{
    return {{QStringLiteral("宝贝名称"), 400}, {QStringLiteral("商家编码"), 90},
            {QStringLiteral("上架时间"), 130}, {QStringLiteral("下架时间"), 130},
            {QStringLiteral("剩余时间"), 120}, {QStringLiteral("计划上架时间"), 130},
            {QStringLiteral("橱窗推荐"), 60},  {QStringLiteral("有效天数"), 60},
            {QStringLiteral("数量"), 40},      {QStringLiteral("价格"), 50},
            {QStringLiteral("商品数字ID"), 1}, {QStringLiteral("SKUID"), 1},
            {QStringLiteral("状态"), 55},      {QStringLiteral("卖家昵称"), 42}};
}

WarehouseList::Result WarehouseList::load(QSqlDatabase &db, const WarehouseQuery &query,
                                          const QDateTime &now)
{
    Result result;
    QString sql = QStringLiteral("select a.title, a.outer_id, a.list_time, a.delist_time, "
                                 "a.has_showcase, a.valid_thru, a.num, a.Price, a.num_iid, "
                                 "a.sku_id, a.approve_status, a.nick, a.Uniqid "
                                 "from TB_Object_Inventory a") +
                  joinSql(query) + QStringLiteral(" where a.nick = ?");
    QVariantList binds{query.nick};
    if (!query.keyword.isEmpty()) {
        QStringList any;
        for (const char *column : {"title", "outer_id", "color", "sku", "num_iid", "sku_id"}) {
            any << QStringLiteral("a.%1 like ? escape '\\'").arg(QLatin1String(column));
            binds << ContainsPattern(query.keyword);
        }
        sql += QStringLiteral(" and (") + any.join(QStringLiteral(" or ")) + QLatin1Char(')');
    }
    sql += QStringLiteral(" order by a.Uniqid");
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, binds, &result.error))
        return result;
    while (q.next()) {
        ListRow row;
        row.caption = q.value(0).toString();
        const QString delist = q.value(3).toString();
        row.subItems = {q.value(1).toString(),
                        timeText(q.value(2).toString()),
                        timeText(delist),
                        RemainingTime(delist, now),
                        QString(),
                        Trim(q.value(4).toString()) == u"true" ? QStringLiteral("已推荐")
                                                               : QStringLiteral("未推荐"),
                        q.value(5).toString(),
                        q.value(6).toString(),
                        q.value(7).toString(),
                        q.value(8).toString(),
                        q.value(9).toString(),
                        Trim(q.value(10).toString()) == u"onsale" ? kOnSale : kOffSale,
                        q.value(11).toString(),
                        q.value(12).toString()};
        row.imageIndex = 0;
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
    QDateTime delist = readTime(delistTime);
    if (!delist.isValid())
        return QString();
    // Both are the shop's wall-clock times.
    delist.setTimeSpec(Qt::UTC);
    const QDateTime from(now.date(), now.time(), Qt::UTC);
    const qint64 secs = qAbs(from.secsTo(delist));
    const qint64 d = secs / 86400;
    const qint64 h = secs / 3600 - 24 * d;
    const qint64 m = secs / 60 - 60 * h - 1440 * d;
    return QString::number(d) + QStringLiteral("天") + QString::number(h) + QStringLiteral("小时") +
           QString::number(m) + QStringLiteral("分钟");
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
