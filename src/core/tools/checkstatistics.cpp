#include "core/tools/checkstatistics.h"

#include "core/base/texthelpers.h"
#include "core/db/sqlhelpers.h"
#include "core/source/itempage.h"
#include "core/tools/checkkey.h"

#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace sp {

namespace {

// Keys per lookup of "复制URL链接", well below SQLite's limit on bound values.
constexpr int kKeysPerLookup = 400;

QString sourceTable(CheckSource source)
{
    return source == CheckSource::StockList ? QStringLiteral("TB_Source_Stock")
                                            : QStringLiteral("TB_Source");
}

// The key of a row as the groups compare it: NULL reads as empty, letter case aside.
QString keyOf(const QString &alias, const QString &column)
{
    return QStringLiteral("coalesce(%1.%2, '')").arg(alias, column);
}

QString countText(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

// Runs `s` and hands each row to `take`; the database's text on failure.
template <class Take>
QString runEach(const QSqlDatabase &db, const ComparisonList::Statement &s, Take take)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!ExecBound(q, s.sql, s.binds))
        return q.lastError().text();
    while (q.next())
        take(q);
    return q.lastError().isValid() ? q.lastError().text() : QString();
}

ListRow detailRow(int number, const QSqlQuery &q)
{
    ListRow row;
    row.caption = QString::number(number);
    row.subItems << q.value(0).toString() << q.value(1).toString() << q.value(2).toString();
    return row;
}

} // namespace

ComparisonList::Statement CheckStatistics::statement(const CheckStatisticsQuery &query)
{
    ComparisonList::Statement s;
    const QString key = keyOf(QStringLiteral("a"), CheckKey::column(query.association));
    // One row per key; its text is the key's first stored row's (SQLite takes the plain
    // columns of a group from the row that min() picks).
    const QString counts = QStringLiteral("select min(a.Uniqid) as first, %1 as k, count(*) as n "
                                          "from %2 a%3 group by %1 collate nocase");
    const QString source = counts.arg(key, sourceTable(query.source), QString());
    const QString target =
        counts.arg(key, QStringLiteral("TB_Object"),
                   QStringLiteral(" where ") + ComparisonList::accountCondition(
                                                   QStringLiteral("a"), query.accounts, s.binds));
    const bool bySource = query.keys == CheckKeys::Source;
    const QString lead = bySource ? QStringLiteral("s") : QStringLiteral("t");
    const QString other = bySource ? QStringLiteral("t") : QStringLiteral("s");
    s.sql = QStringLiteral("with s as (%1), t as (%2) select %3.k, s.n, t.n from %3 left join %4 "
                           "on %4.k = %3.k collate nocase%5 order by %3.k collate nocase")
                .arg(source, target, lead, other,
                     query.differingOnly ? QStringLiteral(" where s.n is not t.n") : QString());
    return s;
}

CheckStatistics::Rows CheckStatistics::rows(const CheckStatisticsQuery &query) const
{
    Rows out;
    int number = 0;
    out.error = runEach(m_db, statement(query), [&](const QSqlQuery &q) {
        ListRow row;
        row.caption = QString::number(++number);
        row.subItems << q.value(0).toString() << countText(q.value(1)) << countText(q.value(2));
        out.rows.push_back(std::move(row));
    });
    if (!out.error.isEmpty())
        out.rows.clear();
    return out;
}

bool CheckStatistics::differs(const ListRow &row)
{
    return row.cell(kSourceCount) != row.cell(kTargetCount);
}

CheckStatistics::Details CheckStatistics::details(const CheckStatisticsQuery &query,
                                                  const QString &key) const
{
    Details out;
    const QString k = CheckKey::column(query.association);

    ComparisonList::Statement target;
    target.sql = QStringLiteral("select a.%1, a.color, a.sku from TB_Object a where %2 and %3 = ? "
                                "collate nocase order by a.Uniqid")
                     .arg(k,
                          ComparisonList::accountCondition(QStringLiteral("a"), query.accounts,
                                                           target.binds),
                          keyOf(QStringLiteral("a"), k));
    target.binds << key;
    int number = 0;
    out.error = runEach(m_db, target,
                        [&](const QSqlQuery &q) { out.target.push_back(detailRow(++number, q)); });
    if (!out.error.isEmpty())
        return {};

    // A twin pairs as the comparison list's join pairs: each column on its own, so "红X" + "L"
    // is not "红" + "XL".
    ComparisonList::Statement source;
    QStringList twin;
    for (const QString &c : {k, QStringLiteral("color"), QStringLiteral("sku")})
        twin << QStringLiteral("o.%1 = %2 collate nocase").arg(c, keyOf(QStringLiteral("b"), c));
    const QString accounts =
        ComparisonList::accountCondition(QStringLiteral("o"), query.accounts, source.binds);
    source.sql = QStringLiteral("select b.%1, b.color, b.sku, not exists (select 1 from TB_Object "
                                "o where %2 and %3) from %4 b where %5 = ? collate nocase "
                                "order by b.Uniqid")
                     .arg(k, twin.join(QStringLiteral(" and ")), accounts,
                          sourceTable(query.source), keyOf(QStringLiteral("b"), k));
    source.binds << key;
    number = 0;
    out.error = runEach(m_db, source, [&](const QSqlQuery &q) {
        ListRow row = detailRow(++number, q);
        row.subItems << (q.value(3).toInt() != 0 ? QStringLiteral("1") : QStringLiteral("0"));
        out.source.push_back(std::move(row));
    });
    if (!out.error.isEmpty())
        return {{}, {}, out.error};
    return out;
}

bool CheckStatistics::lacksTwin(const ListRow &sourceDetail)
{
    return sourceDetail.cell(kNoTwin) == QLatin1String("1");
}

QStringList CheckStatistics::itemPages(int association, const QStringList &keys,
                                       QString *error) const
{
    // The source shop's own items: a custom code or an article number reaches them as well.
    const QString key = keyOf(QStringLiteral("a"), CheckKey::column(association));
    std::vector<std::pair<qint64, QString>> found;
    for (qsizetype from = 0; from < keys.size(); from += kKeysPerLookup) {
        ComparisonList::Statement s;
        QStringList marks;
        for (const QString &k : keys.mid(from, kKeysPerLookup)) {
            marks << QStringLiteral("?");
            s.binds << k;
        }
        s.sql = QStringLiteral("select a.Uniqid, a.num_iid from TB_Source a where %1 collate "
                               "nocase in (%2)")
                    .arg(key, marks.join(QStringLiteral(", ")));
        const QString failed = runEach(m_db, s, [&](const QSqlQuery &q) {
            found.emplace_back(q.value(0).toLongLong(), Trim(q.value(1).toString()));
        });
        if (!failed.isEmpty()) {
            if (error)
                *error = failed;
            return {};
        }
    }
    std::sort(found.begin(), found.end());
    QStringList pages;
    QSet<QString> seen;
    for (const auto &[uniqid, numIid] : found) {
        if (numIid.isEmpty() || seen.contains(numIid))
            continue;
        seen.insert(numIid);
        pages << ItemPageUrl(numIid);
    }
    return pages;
}

} // namespace sp
