#include "core/db/catalogue.h"

#include <QSqlQuery>
#include <QVariant>

namespace sp {

namespace {

bool anyRow(const QSqlDatabase &db, const QString &sql, const QVariantList &values)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    return q.exec() && q.next();
}

} // namespace

bool TableExists(const QSqlDatabase &db, const QString &table)
{
    return anyRow(db,
                  QStringLiteral("select 1 from sqlite_master where type='table' and "
                                 "name=? collate nocase"),
                  {table});
}

bool ColumnExists(const QSqlDatabase &db, const QString &table, const QString &column)
{
    return anyRow(db,
                  QStringLiteral("select 1 from pragma_table_info(?) where name=? collate nocase"),
                  {table, column});
}

bool IndexExists(const QSqlDatabase &db, const QString &index)
{
    return anyRow(db,
                  QStringLiteral("select 1 from sqlite_master where type='index' and "
                                 "name=? collate nocase"),
                  {index});
}

} // namespace sp
