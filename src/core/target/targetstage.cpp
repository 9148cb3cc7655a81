#include "core/target/targetstage.h"

#include "core/db/settings.h"
#include "core/db/transaction.h"

#include <QSqlQuery>

namespace sp {

namespace {

constexpr int kTargetList = 1;

// The item columns the stage and TB_Object share (the stage also has nick), in one order.
const QString kColumns =
    QStringLiteral("title, num_iid, sku_id, outer_id, outer_id_sku, color, sku, num, price, "
                   "approve_status, sku_properties, oldcode, is_fenxiao");

bool isNoCode(const QString &code)
{
    return code.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool TargetStage::clear(StageFailure *failure) const
{
    QSqlQuery q(m_db);
    return RunStatement(q, QStringLiteral("delete from TB_Object_Stage"), failure);
}

bool TargetStage::append(const QList<ItemRow> &rows, StageFailure *failure) const
{
    return AppendStageRows(m_db, QStringLiteral("TB_Object_Stage"), rows, failure);
}

bool TargetStage::swapIn(const Options &o, Swap *result, StageFailure *failure) const
{
    Swap out;
    Transaction t(m_db);
    if (!t.begin(failure))
        return false;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);

    if (!CountStagedItems(m_db, QStringLiteral("TB_Object_Stage"), &out.items, failure))
        return false;

    // The account's rows, and only its rows: other accounts keep theirs.
    q.prepare(QStringLiteral("delete from TB_Object where UserID = ?"));
    q.addBindValue(o.account);
    if (!RunStatement(q, failure))
        return false;
    QStringList select;
    for (const QString &column : kColumns.split(QStringLiteral(", ")))
        select.append(column == u"outer_id" && o.noOuterId ? QStringLiteral("''")
                                                           : QStringLiteral("x.") + column);
    q.prepare(QStringLiteral("insert into TB_Object (UserID, ") + kColumns +
              QStringLiteral(") select ?, ") + select.join(QStringLiteral(", ")) +
              QStringLiteral(" from TB_Object_Stage x order by x.Uniqid"));
    q.addBindValue(o.account);
    if (!RunStatement(q, failure))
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
        if (!RunStatement(q, failure))
            return false;
        out.addressesRefreshed = qMax(0, q.numRowsAffected());
        // "null" as the custom code: the address shows no code.
        q.prepare(QStringLiteral("update TB_URL set outer_id = '' where Tag = ? and "
                                 "trim(coalesce(outer_id2, '')) = 'null' and num_iid in "
                                 "(select num_iid from TB_Object_Stage)"));
        q.addBindValue(kTargetList);
        if (!RunStatement(q, failure))
            return false;
    }

    // Custom codes of the target list, trimmed, the last row of an id winning as when they
    // were applied one by one; they go to this account's rows.
    QList<std::pair<QString, QString>> codes;
    if (!ReadCustomCodes(m_db, kTargetList, &codes, failure))
        return false;
    for (auto &entry : codes) {
        if (isNoCode(entry.second))
            entry.second = QStringLiteral("");
    }
    out.codes = int(codes.size());
    if (!codes.isEmpty()) {
        // One pass over TB_Object: its item id has no index of its own.
        if (!FillCodesTable(m_db, QStringLiteral("TargetCodes"), codes, failure))
            return false;
        q.prepare(QStringLiteral("update TB_Object set outer_id = c.code from temp.TargetCodes c "
                                 "where TB_Object.num_iid = c.num_iid and TB_Object.UserID = ?"));
        q.addBindValue(o.account);
        if (!RunStatement(q, failure) ||
            !RunStatement(q, QStringLiteral("delete from temp.TargetCodes"), failure))
            return false;
    }

    q.finish(); // no statement of it left open at the commit
    if (!FinishSwap(m_db, Setting::LastTargetUpdate.nm, o.startTime,
                    QStringLiteral("TB_Object_Stage"), t, failure))
        return false;
    if (result)
        *result = out;
    return true;
}

} // namespace sp
