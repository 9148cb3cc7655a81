#include "core/target/targetviewer.h"

#include "core/base/itemstatus.h"
#include "core/base/texthelpers.h"
#include "core/db/sqlhelpers.h"
#include "core/source/sourcelist.h"

#include <QSqlQuery>
#include <QVariant>

namespace sp {

QStringList TargetViewer::searchFields()
{
    return SourceList::searchFields();
}

std::vector<ListRow> TargetViewer::rows(const TargetViewerQuery &query, QString *error) const
{
    QString sql = QStringLiteral(
        "select o.Uniqid, o.UserID, o.title, o.outer_id, o.color, o.sku, cast(o.num as text), "
        "cast(o.price as text), o.outer_id_sku, o.num_iid, o.sku_id, o.approve_status, "
        "o.sku_properties, o.oldcode, o.is_fenxiao from TB_Object o where o.UserID in (");
    QVariantList binds;
    const QStringList names = SplitText(query.accounts, QLatin1Char(','));
    for (qsizetype i = 0; i < names.size(); ++i) {
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        binds << names.at(i);
    }
    sql += QLatin1Char(')');
    sql += SourceList::keywordSql(QStringLiteral("o"), query.searchOnly, query.field, query.keyword,
                                  &binds);
    sql += QStringLiteral(" order by o.outer_id, o.color, o.sku, o.Uniqid");
    if (query.firstRowsOnly) {
        sql += QStringLiteral(" limit ?");
        binds << kRowLimit;
    }

    std::vector<ListRow> out;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (!ExecBound(q, sql, binds, error))
        return out;
    while (q.next()) {
        ListRow r;
        r.caption = q.value(1).toString();
        r.subItems = {q.value(2).toString(),  q.value(3).toString(),
                      q.value(4).toString(),  q.value(5).toString(),
                      q.value(6).toString(),  q.value(7).toString(),
                      q.value(8).toString(),  q.value(9).toString(),
                      q.value(10).toString(), ApproveStatusText(q.value(11).toString()),
                      q.value(12).toString(), q.value(13).toString(),
                      q.value(0).toString()};
        r.imageIndex = q.value(14).toInt() == 1 ? 1 : 0;
        out.push_back(std::move(r));
    }
    return out;
}

qint64 TargetViewer::total() const
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select count(*) from TB_Object")) || !q.next())
        return -1;
    return q.value(0).toLongLong();
}

QString TargetViewer::shownText(int count)
{
    return QStringLiteral(" 当前显示共 %1 项").arg(count);
}

} // namespace sp
