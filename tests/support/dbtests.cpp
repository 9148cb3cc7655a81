#include "dbtests.h"

#include "core/db/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace sp::test {

void exec(const QString &sql)
{
    QSqlQuery q(sp::Database::connection());
    QVERIFY2(q.exec(sql), qPrintable(sql + QLatin1Char(' ') + q.lastError().text()));
}

QString scalar(const QString &sql)
{
    QSqlQuery q(sp::Database::connection());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<none>");
    return q.value(0).toString();
}

} // namespace sp::test
