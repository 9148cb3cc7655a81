#include "core/source/sourcestage.h"

#include "core/base/money.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

constexpr int kSourceList = 0;

// The item columns both tables share, in one order.
const QString kColumns =
    QStringLiteral("title, nick, num_iid, sku_id, outer_id, outer_id_sku, color, sku, num, price, "
                   "approve_status, sku_properties, oldcode, is_fenxiao");

bool failed(const QSqlQuery &q, StageFailure *failure)
{
    if (failure)
        *failure = {q.lastError().text(), q.lastQuery()};
    return false;
}

// Runs one statement; fills failure on error.
bool run(QSqlQuery &q, const QString &sql, StageFailure *failure)
{
    return q.exec(sql) || failed(q, failure);
}

class Transaction final
{
public:
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)) {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    bool begin(StageFailure *failure)
    {
        m_open = m_db.transaction();
        if (!m_open && failure)
            *failure = {m_db.lastError().text(), QStringLiteral("begin transaction")};
        return m_open;
    }
    bool commit(StageFailure *failure)
    {
        if (m_db.commit()) {
            m_open = false;
            return true;
        }
        if (failure)
            *failure = {m_db.lastError().text(), QStringLiteral("commit")};
        return false;
    }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

} // namespace

bool SourceStage::clear(StageFailure *failure) const
{
    QSqlQuery q(m_db);
    return run(q, QStringLiteral("delete from TB_Source_Stage"), failure);
}

bool SourceStage::append(const QList<ItemRow> &rows, StageFailure *failure) const
{
    if (rows.isEmpty())
        return true;
    Transaction t(m_db);
    if (!t.begin(failure))
        return false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("insert into TB_Source_Stage (") + kColumns +
                   QStringLiteral(") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        return failed(q, failure);
    for (const ItemRow &r : rows) {
        q.bindValue(0, r.title);
        q.bindValue(1, r.nick);
        q.bindValue(2, r.numIid);
        q.bindValue(3, r.skuId);
        q.bindValue(4, r.outerId);
        q.bindValue(5, r.outerIdSku);
        q.bindValue(6, r.color);
        q.bindValue(7, r.sku);
        q.bindValue(8, r.num);
        // Decimal text: the money column keeps 12.5 as 12.5 and 100 as 100.
        q.bindValue(9, Money::text(r.priceCents));
        q.bindValue(10, r.approveStatus);
        q.bindValue(11, r.skuProperties);
        q.bindValue(12, r.oldcode);
        q.bindValue(13, r.isFenxiao);
        if (!q.exec())
            return failed(q, failure);
    }
    return t.commit(failure);
}

int SourceStage::refreshAddresses(const QList<ItemRow> &rows, StageFailure *failure) const
{
    QSqlQuery q(m_db);
    // IX_URL_01 finds the rows by list kind and item id.
    if (!q.prepare(QStringLiteral(
            "update TB_URL set outer_id = ?, title = ?, nick = ?, approve_status = ? "
            "where Tag = ? and num_iid = ? and "
            "(coalesce(outer_id, '') = '' or coalesce(approve_status, '') <> ?)"))) {
        failed(q, failure);
        return -1;
    }
    QSet<QString> seen;
    int changed = 0;
    for (const ItemRow &r : rows) {
        if (seen.contains(r.numIid))
            continue;
        seen.insert(r.numIid);
        q.bindValue(0, r.outerId);
        q.bindValue(1, r.title);
        q.bindValue(2, r.nick);
        q.bindValue(3, r.approveStatus);
        q.bindValue(4, kSourceList);
        q.bindValue(5, r.numIid);
        q.bindValue(6, r.approveStatus);
        if (!q.exec()) {
            failed(q, failure);
            return -1;
        }
        changed += qMax(0, q.numRowsAffected());
    }
    return changed;
}

bool SourceStage::swapIn(const QString &startTime, Swap *result, StageFailure *failure) const
{
    Swap out;
    Transaction t(m_db);
    if (!t.begin(failure))
        return false;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!run(q, QStringLiteral("delete from TB_Source"), failure))
        return false;
    if (!run(q,
             QStringLiteral("insert into TB_Source (") + kColumns + QStringLiteral(") select ") +
                 kColumns + QStringLiteral(" from TB_Source_Stage order by Uniqid"),
             failure))
        return false;
    out.rows = q.numRowsAffected();

    // The item fields, from the first row of each item.
    QList<ItemRow> items;
    if (!run(q,
             QStringLiteral("select num_iid, outer_id, title, nick, approve_status "
                            "from TB_Source_Stage where Uniqid in "
                            "(select min(Uniqid) from TB_Source_Stage group by num_iid) "
                            "order by Uniqid"),
             failure))
        return false;
    while (q.next()) {
        ItemRow r;
        r.numIid = q.value(0).toString();
        r.outerId = q.value(1).toString();
        r.title = q.value(2).toString();
        r.nick = q.value(3).toString();
        r.approveStatus = q.value(4).toString();
        items.append(r);
    }
    out.items = int(items.size());
    const int refreshed = refreshAddresses(items, failure);
    if (refreshed < 0)
        return false;
    out.addressesRefreshed = refreshed;

    // Custom codes, trimmed, the last row of an id winning as when they were copied one by
    // one; "null" (no code) is copied like any other code.
    if (!run(q,
             QStringLiteral("create temp table if not exists SourceCodes "
                            "(num_iid text primary key, code text not null)"),
             failure) ||
        !run(q, QStringLiteral("delete from temp.SourceCodes"), failure))
        return false;
    QList<std::pair<QString, QString>> codes;
    if (!run(q,
             QStringLiteral("select num_iid, outer_id2 from TB_URL where Tag = %1 and "
                            "coalesce(outer_id2, '') <> '' order by Uniqid")
                 .arg(kSourceList),
             failure))
        return false;
    while (q.next()) {
        const QString code = Trim(q.value(1).toString());
        if (!code.isEmpty())
            codes.append({Trim(q.value(0).toString()), code});
    }
    out.codes = int(codes.size());
    if (!codes.isEmpty()) {
        QSqlQuery ins(m_db);
        if (!ins.prepare(QStringLiteral(
                "insert or replace into temp.SourceCodes (num_iid, code) values (?, ?)")))
            return failed(ins, failure);
        for (const auto &[numIid, code] : std::as_const(codes)) {
            ins.bindValue(0, numIid);
            ins.bindValue(1, code);
            if (!ins.exec())
                return failed(ins, failure);
        }
        if (!run(q,
                 QStringLiteral("update TB_Source set outer_id = c.code from temp.SourceCodes c "
                                "where TB_Source.num_iid = c.num_iid"),
                 failure) ||
            !run(q, QStringLiteral("delete from temp.SourceCodes"), failure))
            return false;
    }

    // Written here rather than through Settings so that a failure brings the database's text.
    QSqlQuery nm(m_db);
    nm.prepare(QStringLiteral("update _Parameter set ParaValue = ? where NM = ?"));
    nm.addBindValue(startTime);
    nm.addBindValue(Setting::LastSourceDownload.nm);
    if (!nm.exec())
        return failed(nm, failure);
    if (!run(q, QStringLiteral("delete from TB_Source_Stage"), failure))
        return false;
    if (!t.commit(failure))
        return false;
    if (result)
        *result = out;
    return true;
}

} // namespace sp
