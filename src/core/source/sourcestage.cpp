#include "core/source/sourcestage.h"

#include "core/base/money.h"
#include "core/base/texthelpers.h"
#include "core/db/schema.h"
#include "core/db/settings.h"
#include "core/db/transaction.h"
#include "core/source/sourcerecord.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {
// From this many new rows on, the swap builds TB_Source's indexes afresh.
constexpr qint64 kRebuildIndexesFrom = 5000;
} // namespace

namespace {

constexpr int kSourceList = 0;

// The item columns both tables share, in one order.
const QString kColumns =
    QStringLiteral("title, nick, num_iid, sku_id, outer_id, outer_id_sku, color, sku, num, price, "
                   "approve_status, sku_properties, oldcode, is_fenxiao");

// The swap's own durability: its commit is not flushed to the disk at once (the next flushed
// commit or checkpoint carries it), and the write-ahead log is not folded into the file right
// after it (the job asks for that once it has reported the new rows). A killed program loses
// nothing; a power loss may take back the swap as a whole, leaving the previous download,
// which is all a failed download ever leaves. Every other write keeps the connection's full
// durability and checkpointing, restored here.
class LazyCommit final
{
public:
    explicit LazyCommit(const QSqlDatabase &db) : m_db(db)
    {
        m_synchronous = pragma(QStringLiteral("synchronous"), m_synchronous);
        m_checkpoint = pragma(QStringLiteral("wal_autocheckpoint"), m_checkpoint);
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("pragma synchronous=NORMAL"));
        q.exec(QStringLiteral("pragma wal_autocheckpoint=0"));
    }
    ~LazyCommit()
    {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("pragma synchronous=%1").arg(m_synchronous));
        q.exec(QStringLiteral("pragma wal_autocheckpoint=%1").arg(m_checkpoint));
    }
    LazyCommit(const LazyCommit &) = delete;
    LazyCommit &operator=(const LazyCommit &) = delete;

private:
    int pragma(const QString &name, int fallback) const
    {
        QSqlQuery q(m_db);
        return q.exec(QStringLiteral("pragma ") + name) && q.next() ? q.value(0).toInt() : fallback;
    }

    QSqlDatabase m_db;
    int m_synchronous = 2; // FULL
    int m_checkpoint = 1000;
};

} // namespace

bool SourceStage::clear(StageFailure *failure) const
{
    QSqlQuery q(m_db);
    return RunStatement(q, QStringLiteral("delete from TB_Source_Stage"), failure);
}

bool AppendStageRows(const QSqlDatabase &db, const QString &table, const QList<ItemRow> &rows,
                     StageFailure *failure)
{
    if (rows.isEmpty())
        return true;
    Transaction t(db);
    if (!t.begin(failure))
        return false;
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("insert into ") + table + QStringLiteral(" (") + kColumns +
                   QStringLiteral(", first_of_item) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                                  "?, ?, ?)")))
        return StatementFailed(q, failure);
    const ItemRow *previous = nullptr;
    for (const ItemRow &r : rows) {
        // The rows of an item come together; its first one speaks for the item at the swap.
        q.bindValue(14, previous == nullptr || previous->numIid != r.numIid ? 1 : 0);
        previous = &r;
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
            return StatementFailed(q, failure);
    }
    return t.commit(failure);
}

bool CountStagedItems(const QSqlDatabase &db, const QString &table, int *items,
                      StageFailure *failure)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!RunStatement(q,
                      QStringLiteral("select count(*) from ") + table +
                          QStringLiteral(" where first_of_item = 1"),
                      failure))
        return false;
    *items = q.next() ? q.value(0).toInt() : 0;
    return true;
}

bool ReadCustomCodes(const QSqlDatabase &db, int tag, QList<std::pair<QString, QString>> *codes,
                     StageFailure *failure)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select num_iid, outer_id2 from TB_URL where Tag = ? and "
                             "coalesce(outer_id2, '') <> '' order by Uniqid"));
    q.addBindValue(tag);
    if (!RunStatement(q, failure))
        return false;
    codes->clear();
    while (q.next()) {
        const QString code = Trim(q.value(1).toString());
        if (!code.isEmpty())
            codes->append({Trim(q.value(0).toString()), code});
    }
    return true;
}

bool FillCodesTable(const QSqlDatabase &db, const QString &name,
                    const QList<std::pair<QString, QString>> &codes, StageFailure *failure)
{
    QSqlQuery q(db);
    if (!RunStatement(q,
                      QStringLiteral("create temp table if not exists ") + name +
                          QStringLiteral(" (num_iid text primary key, code text not null)"),
                      failure) ||
        !RunStatement(q, QStringLiteral("delete from temp.") + name, failure))
        return false;
    if (codes.isEmpty())
        return true;
    if (!q.prepare(QStringLiteral("insert or replace into temp.") + name +
                   QStringLiteral(" (num_iid, code) values (?, ?)")))
        return StatementFailed(q, failure);
    for (const auto &[numIid, code] : codes) {
        q.bindValue(0, numIid);
        q.bindValue(1, code);
        if (!q.exec())
            return StatementFailed(q, failure);
    }
    return true;
}

bool FinishSwap(const QSqlDatabase &db, int nm, const QString &time, const QString &table,
                Transaction &transaction, StageFailure *failure)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update _Parameter set ParaValue = ? where NM = ?"));
    q.addBindValue(time);
    q.addBindValue(nm);
    return RunStatement(q, failure) &&
           RunStatement(q, QStringLiteral("delete from ") + table, failure) &&
           transaction.commit(failure);
}

bool SourceStage::append(const QList<ItemRow> &rows, StageFailure *failure) const
{
    return AppendStageRows(m_db, QStringLiteral("TB_Source_Stage"), rows, failure);
}

bool SourceStage::swapIn(const QString &startTime, Swap *result, StageFailure *failure) const
{
    Swap out;
    const LazyCommit lazy(m_db);
    Transaction t(m_db);
    if (!t.begin(failure))
        return false;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);

    if (!CountStagedItems(m_db, QStringLiteral("TB_Source_Stage"), &out.items, failure))
        return false;
    // The address rows take the item fields as sent (the item's own code, not the custom one):
    // one statement over the staged items, the first row of an id giving the values.
    // IX_URL_01 finds the address rows by list kind and item id.
    if (!RunStatement(
            q,
            QStringLiteral(
                "update TB_URL set outer_id = x.outer_id, title = x.title, nick = x.nick, "
                "approve_status = x.approve_status from (select num_iid, outer_id, title, nick, "
                "approve_status, min(Uniqid) from TB_Source_Stage where first_of_item = 1 "
                "group by num_iid) as x where TB_URL.Tag = %1 and TB_URL.num_iid = x.num_iid "
                "and (coalesce(TB_URL.outer_id, '') = '' or "
                "coalesce(TB_URL.approve_status, '') <> x.approve_status)")
                .arg(kSourceList),
            failure))
        return false;
    out.addressesRefreshed = qMax(0, q.numRowsAffected());

    // Custom codes, trimmed, the last row of an id winning as when they were copied one by
    // one; "null" (no code) is copied like any other code.
    QList<std::pair<QString, QString>> codes;
    if (!ReadCustomCodes(m_db, kSourceList, &codes, failure) ||
        !FillCodesTable(m_db, QStringLiteral("SourceCodes"), codes, failure))
        return false;
    out.codes = int(codes.size());

    // TB_Source becomes the staged rows. Its nine indexes make a rewrite of every row costly,
    // and from one run to the next most rows only change their quantity: a row that keeps its
    // item, SKU and indexed texts (compared exactly, case included) is updated in place, the
    // others are deleted or inserted.
    if (!RunStatement(q,
                      QStringLiteral("create temp table if not exists SourceMatch "
                                     "(sid integer primary key, tid integer not null unique)"),
                      failure) ||
        !RunStatement(q, QStringLiteral("delete from temp.SourceMatch"), failure))
        return false;
    if (!RunStatement(
            q,
            QStringLiteral(
                "insert or ignore into temp.SourceMatch (sid, tid) select x.Uniqid, t.Uniqid "
                "from TB_Source t join TB_Source_Stage x on x.num_iid = t.num_iid and "
                "x.sku_id = t.sku_id left join temp.SourceCodes c on c.num_iid = x.num_iid "
                "where coalesce(c.code, x.outer_id) = t.outer_id collate binary and "
                "x.color = t.color collate binary and x.sku = t.sku collate binary and "
                "x.outer_id_sku = t.outer_id_sku collate binary and "
                "x.oldcode = t.oldcode collate binary order by t.Uniqid, x.Uniqid"),
            failure))
        return false;
    // The other columns as a fresh row has them: bCheck and Promo_Price at their defaults.
    if (!RunStatement(
            q,
            QStringLiteral(
                "update TB_Source set title = x.title, nick = x.nick, num_iid = x.num_iid, "
                "sku_id = x.sku_id, num = x.num, price = x.price, "
                "approve_status = x.approve_status, sku_properties = x.sku_properties, "
                "is_fenxiao = x.is_fenxiao, bCheck = 0, Promo_Price = 0 "
                "from temp.SourceMatch m join TB_Source_Stage x on x.Uniqid = m.sid "
                "where TB_Source.Uniqid = m.tid and (TB_Source.title is not x.title collate "
                "binary or TB_Source.nick is not x.nick collate binary or TB_Source.num_iid "
                "is not x.num_iid collate binary or TB_Source.sku_id is not x.sku_id collate "
                "binary or TB_Source.num is not x.num or TB_Source.price is not x.price or "
                "TB_Source.approve_status is not x.approve_status collate binary or "
                "TB_Source.sku_properties is not x.sku_properties collate binary or "
                "TB_Source.is_fenxiao is not x.is_fenxiao or TB_Source.bCheck is not 0 or "
                "TB_Source.Promo_Price is not 0)"),
            failure))
        return false;
    if (!RunStatement(q,
                      QStringLiteral("delete from TB_Source where Uniqid not in "
                                     "(select tid from temp.SourceMatch)"),
                      failure))
        return false;
    // Most rows new (a first download, a changed shop): the indexes are built once over the
    // inserted rows, sorted, instead of taking each row in turn, which costs several times more.
    if (!RunStatement(q,
                      QStringLiteral("select (select count(*) from TB_Source_Stage) - "
                                     "(select count(*) from temp.SourceMatch)"),
                      failure))
        return false;
    const qint64 inserting = q.next() ? q.value(0).toLongLong() : 0;
    std::vector<IndexDef> rebuilt;
    if (inserting >= kRebuildIndexesFrom) {
        for (const IndexDef &index : SourceObjectIndexes()) {
            if (index.table != u"TB_Source")
                continue;
            if (!RunStatement(q, QStringLiteral("drop index if exists ") + index.name, failure))
                return false;
            rebuilt.push_back(index);
        }
    }
    QStringList select;
    for (const QString &column : kColumns.split(QStringLiteral(", ")))
        select.append(column == u"outer_id" ? QStringLiteral("coalesce(c.code, x.outer_id)")
                                            : QStringLiteral("x.") + column);
    if (!RunStatement(q,
                      QStringLiteral("insert into TB_Source (") + kColumns +
                          QStringLiteral(") select ") + select.join(QStringLiteral(", ")) +
                          QStringLiteral(" from TB_Source_Stage x left join temp.SourceCodes c on "
                                         "c.num_iid = x.num_iid where x.Uniqid not in "
                                         "(select sid from temp.SourceMatch) order by x.Uniqid"),
                      failure))
        return false;
    for (const IndexDef &index : rebuilt) {
        if (!RunStatement(q, index.createSql(), failure))
            return false;
    }
    if (!RunStatement(q, QStringLiteral("delete from temp.SourceMatch"), failure) ||
        !RunStatement(q, QStringLiteral("delete from temp.SourceCodes"), failure))
        return false;
    if (!RunStatement(q, QStringLiteral("select count(*) from TB_Source_Stage"), failure))
        return false;
    out.rows = q.next() ? q.value(0).toInt() : 0;

    q.finish(); // no statement of it left open at the commit
    // The count the checks before an upload compare with, in the same transaction as the rows.
    if (!RecordCompleteSourceCount(m_db, out.rows)) {
        if (failure)
            *failure = {m_db.lastError().text(), QStringLiteral("update _Parameter")};
        return false;
    }
    if (!FinishSwap(m_db, Setting::LastSourceDownload.nm, startTime,
                    QStringLiteral("TB_Source_Stage"), t, failure))
        return false;
    if (result)
        *result = out;
    return true;
}

} // namespace sp
