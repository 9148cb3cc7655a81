#include "core/db/database.h"

#include "core/base/timing.h"
#include "core/db/schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace sp {

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
bool g_hideNonUnique = false;

QString probeName()
{
    return Database::connectionName() + QStringLiteral("-probe");
}

QString failureText(const QString &path, const QString &error)
{
    return error + QStringLiteral("\r\n") + QDir::toNativeSeparators(path);
}

// Reads the catalogue over a read-only connection: a file that is not a database, or cannot be
// read, is found out before anything could write to it.
QString checkReadable(const QString &path)
{
    QString error;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(kDriver, probeName());
        probe.setDatabaseName(path);
        probe.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(Timing::ms(3000)));
        if (!probe.open()) {
            error = probe.lastError().text();
        } else {
            QSqlQuery q(probe);
            if (!q.exec(QStringLiteral("select count(*) from sqlite_master")) || !q.next())
                error = q.lastError().text();
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(probeName());
    return error;
}

// A write that is rolled back: finds a read-only or locked file without changing it.
QString checkWritable(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("begin immediate")))
        return q.lastError().text();
    QString error;
    if (!q.exec(QStringLiteral("create table main.sp_write_probe (x integer)")))
        error = q.lastError().text();
    q.exec(QStringLiteral("rollback"));
    return error;
}

} // namespace

Database::OpenResult Database::open(const QString &path)
{
    close();
    if (!QSqlDatabase::isDriverAvailable(kDriver))
        return {Status::DriverMissing, QStringLiteral("Driver not loaded: %1").arg(kDriver)};

    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath()))
        return {Status::Failed, failureText(path, QStringLiteral("无法创建数据库文件夹"))};
    if (file.exists()) {
        if (!file.isFile())
            return {Status::Failed, failureText(path, QStringLiteral("不是数据库文件"))};
        if (const QString error = checkReadable(path); !error.isEmpty())
            return {Status::Failed, failureText(path, error)};
    }

    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, connectionName());
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(Timing::ms(3000)));
        if (!db.open()) {
            error = db.lastError().text();
        } else if (error = checkWritable(db); error.isEmpty()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("pragma journal_mode=WAL"));
            q.exec(QStringLiteral("pragma foreign_keys=OFF"));
            SchemaResult r = CreateBaseTables(db);
            if (r.ok)
                r = MigrateSchema(db, &g_hideNonUnique);
            if (!r.ok)
                error = r.error;
        }
    }
    if (!error.isEmpty()) {
        close();
        return {Status::Failed, failureText(path, error)};
    }
    return {Status::Ok, {}};
}

void Database::close()
{
    if (!QSqlDatabase::contains(connectionName()))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
}

bool Database::isOpen()
{
    return QSqlDatabase::contains(connectionName()) &&
           QSqlDatabase::database(connectionName(), false).isOpen();
}

QSqlDatabase Database::connection()
{
    return QSqlDatabase::database(connectionName(), false);
}

bool Database::hideNonUniqueAtOpen()
{
    return g_hideNonUnique;
}

} // namespace sp
