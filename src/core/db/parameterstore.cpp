#include "core/db/parameterstore.h"

#include <QSqlQuery>
#include <QVariant>

namespace sp {

namespace {

QSqlQuery selectRow(const QSqlDatabase &db, int nm)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select ParaValue from _Parameter where NM=?"));
    q.addBindValue(nm);
    q.exec();
    return q;
}

} // namespace

QString GetParameter(const QSqlDatabase &db, int nm)
{
    QSqlQuery q = selectRow(db, nm);
    return q.next() ? q.value(0).toString() : QString();
}

bool ParameterExists(const QSqlDatabase &db, int nm)
{
    return selectRow(db, nm).next();
}

bool SetParameter(const QSqlDatabase &db, int nm, const QString &value)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update _Parameter set ParaValue=? where NM=?"));
    q.addBindValue(value);
    q.addBindValue(nm);
    return q.exec();
}

bool EnsureParameter(const QSqlDatabase &db, int nm, const QString &value,
                     const QString &description)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into _Parameter (NM, ParaValue, ParaDesc) "
                             "select ?, ?, ? where not exists "
                             "(select 1 from _Parameter where NM=?)"));
    q.addBindValue(nm);
    q.addBindValue(value);
    q.addBindValue(description);
    q.addBindValue(nm);
    return q.exec();
}

} // namespace sp
