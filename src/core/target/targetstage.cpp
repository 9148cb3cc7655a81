#include "core/target/targetstage.h"

#include "core/base/money.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

constexpr int kTargetList = 1;

// The item columns the stage and TB_Object share, in one order.
const QString kColumns =
    QStringLiteral("title, num_iid, sku_id, outer_id, outer_id_sku, color, sku, num, price, "
                   "approve_status, sku_properties, oldcode, is_fenxiao");

bool failed(const QSqlQuery &q, StageFailure *failure)
{
    if (failure)
        *failure = {q.lastError().text(), q.lastQuery()};
    return false;
}

bool run(QSqlQuery &q, StageFailure *failure)
{
    return q.exec() || failed(q, failure);
}

bool run(QSqlQuery &q, const QString &sql, StageFailure *failure)
{
    return q.exec(sql) || failed(q, failure);
}

// Rolls back unless committed.
class Transaction final
{
public:
    explicit Transaction(QSqlDatabase db) : m_db(std::move(db)) {}
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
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

bool isNoCode(const QString &code)
{
    return code.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool TargetStage::clear(StageFailure *failure) const
{
    QSqlQuery q(m_db);
    return run(q, QStringLiteral("delete from TB_Object_Stage"), failure);
}

bool TargetStage::append(const QList<ItemRow> &rows, StageFailure *failure) const
{
    if (rows.isEmpty())
        return true;
    Transaction t(m_db);
    if (!t.begin(failure))
        return false;
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("insert into TB_Object_Stage (") + kColumns +
                   QStringLiteral(", nick, first_of_item) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                  "?, ?, ?, ?, ?)")))
        return failed(q, failure);
    const ItemRow *previous = nullptr;
    for (const ItemRow &r : rows) {
        q.bindValue(0, r.title);
        q.bindValue(1, r.numIid);
        q.bindValue(2, r.skuId);
        q.bindValue(3, r.outerId);
        q.bindValue(4, r.outerIdSku);
        q.bindValue(5, r.color);
        q.bindValue(6, r.sku);
        q.bindValue(7, r.num);
        // Decimal text: the money column keeps 12.5 as 12.5 and 100 as 100.
        q.bindValue(8, Money::text(r.priceCents));
        q.bindValue(9, r.approveStatus);
        q.bindValue(10, r.skuProperties);
        q.bindValue(11, r.oldcode);
        q.bindValue(12, r.isFenxiao);
        q.bindValue(13, r.nick);
        // The rows of an item come together; its first one speaks for the item at the swap.
        q.bindValue(14, previous == nullptr || previous->numIid != r.numIid ? 1 : 0);
        previous = &r;
        if (!q.exec())
            return failed(q, failure);
    }
    return t.commit(failure);
}

bool TargetStage::swapIn(const Options &o, Swap *result, StageFailure *failure) const
{
    Swap out;
    Transaction t(m_db);
    if (!t.begin(failure))
        return false;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);

    if (!run(q, QStringLiteral("select count(*) from TB_Object_Stage where first_of_item = 1"),
             failure))
        return false;
    out.items = q.next() ? q.value(0).toInt() : 0;

    // The account's rows, and only its rows: other accounts keep theirs.
    q.prepare(QStringLiteral("delete from TB_Object where UserID = ?"));
    q.addBindValue(o.account);
    if (!run(q, failure))
        return false;
    QStringList select;
    for (const QString &column : kColumns.split(QStringLiteral(", ")))
        select.append(column == u"outer_id" && o.noOuterId ? QStringLiteral("''")
                                                           : QStringLiteral("x.") + column);
    q.prepare(QStringLiteral("insert into TB_Object (UserID, ") + kColumns +
              QStringLiteral(") select ?, ") + select.join(QStringLiteral(", ")) +
              QStringLiteral(" from TB_Object_Stage x order by x.Uniqid"));
    q.addBindValue(o.account);
    if (!run(q, failure))
        return false;
    out.rows = qMax(0, q.numRowsAffected());

    if (o.updateAddresses) {
        // The address rows take the item's fields where they have no code yet or the item's
        // state changed; without main codes every such row does, its code emptied.
        q.prepare(QStringLiteral(
            "update TB_URL set outer_id = case when ? then '' else x.outer_id end, "
            "title = x.title, nick = x.nick, approve_status = x.approve_status "
            "from (select num_iid, outer_id, title, nick, approve_status, min(Uniqid) "
            "from TB_Object_Stage where first_of_item = 1 group by num_iid) as x "
            "where TB_URL.Tag = ? and TB_URL.num_iid = x.num_iid and (? or "
            "coalesce(TB_URL.outer_id, '') = '' or "
            "coalesce(TB_URL.approve_status, '') <> x.approve_status)"));
        q.addBindValue(o.noOuterId ? 1 : 0);
        q.addBindValue(kTargetList);
        q.addBindValue(o.noOuterId ? 1 : 0);
        if (!run(q, failure))
            return false;
        out.addressesRefreshed = qMax(0, q.numRowsAffected());
        // "null" as the custom code: the address shows no code.
        q.prepare(QStringLiteral("update TB_URL set outer_id = '' where Tag = ? and "
                                 "trim(coalesce(outer_id2, '')) = 'null' and num_iid in "
                                 "(select num_iid from TB_Object_Stage)"));
        q.addBindValue(kTargetList);
        if (!run(q, failure))
            return false;
    }

    // Custom codes of the target list, trimmed, the last row of an id winning as when they
    // were applied one by one; they go to this account's rows.
    QList<std::pair<QString, QString>> codes;
    q.prepare(QStringLiteral("select num_iid, outer_id2 from TB_URL where Tag = ? and "
                             "coalesce(outer_id2, '') <> '' order by Uniqid"));
    q.addBindValue(kTargetList);
    if (!run(q, failure))
        return false;
    while (q.next()) {
        const QString code = Trim(q.value(1).toString());
        if (!code.isEmpty())
            codes.append({Trim(q.value(0).toString()), isNoCode(code) ? QString() : code});
    }
    out.codes = int(codes.size());
    if (!codes.isEmpty()) {
        // One pass over TB_Object: its item id has no index of its own.
        if (!run(q,
                 QStringLiteral("create temp table if not exists TargetCodes "
                                "(num_iid text primary key, code text not null)"),
                 failure) ||
            !run(q, QStringLiteral("delete from temp.TargetCodes"), failure))
            return false;
        QSqlQuery ins(m_db);
        if (!ins.prepare(QStringLiteral(
                "insert or replace into temp.TargetCodes (num_iid, code) values (?, ?)")))
            return failed(ins, failure);
        for (const auto &[numIid, code] : std::as_const(codes)) {
            ins.bindValue(0, numIid);
            ins.bindValue(1, code.isNull() ? QStringLiteral("") : code);
            if (!ins.exec())
                return failed(ins, failure);
        }
        q.prepare(QStringLiteral("update TB_Object set outer_id = c.code from temp.TargetCodes c "
                                 "where TB_Object.num_iid = c.num_iid and TB_Object.UserID = ?"));
        q.addBindValue(o.account);
        if (!run(q, failure) || !run(q, QStringLiteral("delete from temp.TargetCodes"), failure))
            return false;
    }

    // Written here rather than through Settings so that a failure brings the database's text.
    q.prepare(QStringLiteral("update _Parameter set ParaValue = ? where NM = ?"));
    q.addBindValue(o.startTime);
    q.addBindValue(Setting::LastTargetUpdate.nm);
    if (!run(q, failure))
        return false;
    if (!run(q, QStringLiteral("delete from TB_Object_Stage"), failure))
        return false;
    if (!t.commit(failure))
        return false;
    if (result)
        *result = out;
    return true;
}

} // namespace sp
