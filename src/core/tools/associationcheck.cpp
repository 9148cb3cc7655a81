#include "core/tools/associationcheck.h"

#include "core/db/sqlhelpers.h"
#include "core/source/association.h"
#include "core/tools/checkkey.h"

#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

int choiceOf(int association)
{
    return Association::isValid(association) ? association : 0;
}

} // namespace

ComparisonList::Statement AssociationCheck::statement(const ComparisonQuery &query,
                                                      ComparisonList::DuplicateSide side)
{
    const int choice = choiceOf(query.association);
    const QString key = QStringLiteral("coalesce(a.%1, '')").arg(CheckKey::column(choice));
    const QString value = Association::expressionSql(choice, QStringLiteral("a"));
    // SQLite takes the plain columns of a group from the row that min() picks: the first
    // stored row's key and value.
    ComparisonList::Statement s = ComparisonList::duplicateGroups(
        query, side, QStringLiteral("min(a.Uniqid), %1, %2, count(*)").arg(key, value));
    s.sql += QStringLiteral(" order by %1 collate nocase, %2").arg(key, value);
    return s;
}

AssociationCheck::Result AssociationCheck::run(const ComparisonQuery &query) const
{
    Result out;
    for (const auto side :
         {ComparisonList::DuplicateSide::Source, ComparisonList::DuplicateSide::Target}) {
        std::vector<ListRow> &rows =
            side == ComparisonList::DuplicateSide::Source ? out.source : out.target;
        const ComparisonList::Statement s = statement(query, side);
        QSqlQuery q(m_db);
        q.setForwardOnly(true);
        if (!ExecBound(q, s.sql, s.binds))
            return {{}, {}, q.lastError().text()};
        while (q.next()) {
            ListRow row;
            row.caption = QString::number(rows.size() + 1);
            row.subItems << q.value(1).toString() << q.value(2).toString()
                         << QString::number(q.value(3).toLongLong());
            rows.push_back(std::move(row));
        }
        if (q.lastError().isValid())
            return {{}, {}, q.lastError().text()};
    }
    return out;
}

QString AssociationCheck::associationText(int association)
{
    return Association::names().at(choiceOf(association));
}

} // namespace sp
