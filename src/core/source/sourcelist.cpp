#include "core/source/sourcelist.h"

#include "core/base/itemstatus.h"
#include "core/db/sqlhelpers.h"
#include "core/lists/interner.h"
#include "core/source/association.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <iterator>

namespace sp {

namespace {

// The column each item of the field box searches.
const char *const kFieldColumns[] = {"title",        "outer_id", "color",  "sku",
                                     "outer_id_sku", "num_iid",  "oldcode"};
constexpr int kFieldCount = int(std::size(kFieldColumns));

// A text column of the row `alias` with NULL read as empty.
QString col(const QString &alias, const char *name)
{
    return QStringLiteral("coalesce(%1.%2, '')").arg(alias, QLatin1String(name));
}

QString col(const char *name)
{
    return col(QStringLiteral("s"), name);
}

} // namespace

QStringList SourceList::searchFields()
{
    return {QStringLiteral("宝贝名称"),    QStringLiteral("主商家编码"),
            QStringLiteral("颜色"),        QStringLiteral("SKU(尺码)"),
            QStringLiteral("SKU商家编码"), QStringLiteral("商品数字ID"),
            QStringLiteral("货号")};
}

QString SourceList::keywordSql(const QString &alias, bool searchOnly, int field,
                               const QString &keyword, QVariantList *binds)
{
    if (searchOnly) {
        const int f = field >= 0 && field < kFieldCount ? field : kDefaultField;
        // A null keyword (an empty box) would bind as NULL, which matches nothing.
        *binds << (keyword.isNull() ? QStringLiteral("") : keyword);
        return QStringLiteral(" and %1 like ?").arg(col(alias, kFieldColumns[f]));
    }
    if (keyword.isEmpty())
        return {};
    QStringList parts;
    for (const char *c : {"title", "outer_id", "color", "sku", "num_iid", "oldcode", "sku_id"}) {
        parts << QStringLiteral("%1 like ? escape '\\'").arg(col(alias, c));
        *binds << ContainsPattern(keyword);
    }
    return QStringLiteral(" and (%1)").arg(parts.join(QStringLiteral(" or ")));
}

std::vector<ListRow> SourceList::rows(const SourceQuery &query, QString *error) const
{
    QString sql = QStringLiteral(
        "select s.Uniqid, s.title, s.outer_id, s.color, s.sku, cast(s.num as text), "
        "cast(s.price as text), s.outer_id_sku, s.num_iid, s.sku_id, s.approve_status, s.nick, "
        "s.sku_properties, s.oldcode, s.is_fenxiao from TB_Source s where 1 = 1");
    QVariantList binds;
    switch (query.filter) {
    case SourceFilter::All:
        break;
    case SourceFilter::WithCode:
        sql += QStringLiteral(" and %1 <> ''").arg(col("outer_id"));
        break;
    case SourceFilter::WithoutCode:
        sql += QStringLiteral(" and %1 = ''").arg(col("outer_id"));
        break;
    case SourceFilter::MissingInTarget:
        // No target row pairs with it as the comparison list pairs them: a row without its
        // code pairs with none and so is listed.
        sql += QStringLiteral(" and not exists (select 1 from TB_Object o where %1)")
                   .arg(Association::pairsSql(query.association, QStringLiteral("o"),
                                              QStringLiteral("s")));
        break;
    }
    sql += keywordSql(QStringLiteral("s"), query.searchOnly, query.field, query.keyword, &binds);
    // The plain columns, so the index on them gives the order without a sort of the whole
    // table (a NULL left in an old file comes before the empty text).
    sql += QStringLiteral(" order by s.outer_id, s.color, s.sku, s.Uniqid");

    std::vector<ListRow> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, binds, error))
        return out;
    Interner shared;
    while (q.next()) {
        ListRow r;
        r.caption = shared(q.value(1));
        r.subItems = {
            shared(q.value(2)),  shared(q.value(3)),    shared(q.value(4)),
            shared(q.value(5)),  shared(q.value(6)),    q.value(7).toString(),
            shared(q.value(8)),  q.value(9).toString(), ApproveStatusText(q.value(10).toString()),
            shared(q.value(11)), shared(q.value(12)),   shared(q.value(13)),
            QString(),           q.value(0).toString()};
        r.imageIndex = q.value(14).toInt() == 1 ? 1 : 0;
        out.push_back(std::move(r));
    }
    return out;
}

SourceTotals SourceList::totals(QString *error) const
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select count(*), coalesce(sum(case when coalesce(outer_id, '') "
                               "<> '' then 1 else 0 end), 0) from TB_Source")) ||
        !q.next()) {
        if (error)
            *error = q.lastError().text();
        return {};
    }
    return {q.value(0).toInt(), q.value(1).toInt()};
}

ListResult SourceList::deleteRows(const QList<qint64> &ids) const
{
    if (ids.isEmpty())
        return {false, QStringLiteral("请选择要删除的项")};
    ListResult r;
    r.ok = ExecForIds(m_db, QStringLiteral("delete from TB_Source where Uniqid in %ids"), ids, {},
                      &r.changed, &r.message);
    return r;
}

ListResult SourceList::clear() const
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("delete from TB_Source")))
        return {false, q.lastError().text()};
    return {true, QStringLiteral("完成清空源店铺所有已下载数据，请确认."), q.numRowsAffected()};
}

QString SourceList::totalsText(const SourceTotals &t)
{
    return QStringLiteral(" 共 %1 项,其中有商家编码 %2 项,无商家编码 %3 项")
        .arg(t.all)
        .arg(t.withCode)
        .arg(t.all - t.withCode);
}

QString SourceList::shownText(int count)
{
    return QStringLiteral(" 当前显示共 %1 项").arg(count);
}

QString SourceList::deleteQuestion(int count, const ListRow &named)
{
    if (count == 1)
        return QStringLiteral("是否要删除:") + named.cell(kOuterId) + QLatin1Char('.') +
               named.caption;
    return QStringLiteral("是否要删除选中的 %1 条记录").arg(count);
}

} // namespace sp
