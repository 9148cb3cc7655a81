#include "core/db/maintenance.h"

#include "core/db/catalogue.h"
#include "core/db/schema.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sp {

MaintenanceResult OptimizeDatabase(const QSqlDatabase &db)
{
    MaintenanceResult result;
    // Numbers 06 to 08 are left to the start-up, which creates them.
    const QStringList names = {QStringLiteral("IX_Source_01"), QStringLiteral("IX_Source_02"),
                               QStringLiteral("IX_Source_03"), QStringLiteral("IX_Source_04"),
                               QStringLiteral("IX_Source_05"), QStringLiteral("IX_Object_01"),
                               QStringLiteral("IX_Object_02"), QStringLiteral("IX_Object_03"),
                               QStringLiteral("IX_Object_04"), QStringLiteral("IX_Object_05")};
    for (const QString &name : names) {
        if (IndexExists(db, name))
            continue;
        for (const IndexDef &index : SourceObjectIndexes()) {
            if (index.name != name)
                continue;
            QSqlQuery q(db);
            if (!q.exec(index.createSql())) {
                result.ok = false;
                result.error = q.lastError().text();
                return result;
            }
            ++result.created;
        }
    }
    return result;
}

QString CheckIntegrity(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma integrity_check(20)")))
        return q.lastError().text();
    QStringList faults;
    while (q.next())
        faults << q.value(0).toString();
    if (q.lastError().isValid())
        faults << q.lastError().text();
    if (faults == QStringList{QStringLiteral("ok")})
        return {};
    return faults.isEmpty() ? QStringLiteral("integrity_check gave no answer")
                            : faults.join(QStringLiteral("\r\n"));
}

QString RecoveredFilePath(const QString &path)
{
    return path + QStringLiteral(".recovered");
}

QString DamagedFilePath(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() +
           QStringLiteral("-damaged-") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) +
           QLatin1Char('.') + info.suffix();
}

namespace {

const QString kCopyConnection = QStringLiteral("StockPilot-recovery");

// Reads on the damaged file's connection, each statement on its own (a read that meets a
// damaged page must not hold the next one in its failed transaction), and writes into the
// new file on a connection of its own.
struct Copier
{
    QSqlDatabase from;
    QSqlDatabase to;
    RecoveryResult *result;

    // Rows in rowid order after `after`, each inserted as read; stops at the first row that
    // cannot be read. The last rowid copied (or `after` when none).
    qint64 copyFrom(const QString &table, const QString &columns, qint64 after, bool *cut)
    {
        QSqlQuery read(from);
        read.setForwardOnly(true);
        qint64 last = after;
        if (!read.exec(QStringLiteral("select rowid, %1 from \"%2\" where rowid > %3 "
                                      "order by rowid")
                           .arg(columns, table)
                           .arg(after))) {
            *cut = true;
            return last;
        }
        const int width = read.record().count() - 1;
        QStringList marks;
        for (int i = 0; i < width; ++i)
            marks << QStringLiteral("?");
        QSqlQuery write(to);
        write.prepare(QStringLiteral("insert or ignore into \"%1\" (%2) values (%3)")
                          .arg(table, columns, marks.join(u',')));
        while (read.next()) {
            last = read.value(0).toLongLong();
            for (int i = 0; i < width; ++i)
                write.bindValue(i, read.value(i + 1));
            if (write.exec())
                ++result->rows;
        }
        *cut = read.lastError().isValid();
        read.finish();
        return last;
    }

    // Past a page that cannot be read: the copy goes on from the next row that can be read,
    // looked for further and further on.
    void copyTable(const QString &table, const QString &columns)
    {
        bool cut = false;
        qint64 last = copyFrom(table, columns, 0, &cut);
        if (!cut)
            return;
        ++result->tablesCut;
        for (qint64 step = 1; step < (qint64(1) << 40);) {
            bool again = false;
            const qint64 before = result->rows;
            const qint64 reached = copyFrom(table, columns, last + step, &again);
            if (result->rows > before) {
                last = reached;
                step = 1;
            } else {
                step *= 2;
            }
            if (!again)
                return; // read to the end
        }
    }
};

// What the catalogue can still give: tables and indexes with their statements.
void readCatalogue(const QSqlDatabase &db, QList<QPair<QString, QString>> *tables,
                   QStringList *indexes)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select type, name, sql from sqlite_master where sql is not "
                               "null and name not like 'sqlite!_%' escape '!'")))
        return;
    while (q.next()) {
        if (q.value(0).toString() == QLatin1String("table"))
            tables->append({q.value(1).toString(), q.value(2).toString()});
        else if (q.value(0).toString() == QLatin1String("index"))
            *indexes << q.value(2).toString();
    }
}

RecoveryResult copyInto(const QSqlDatabase &from, QSqlDatabase to)
{
    RecoveryResult result;
    QList<QPair<QString, QString>> tables;
    QStringList indexes;
    readCatalogue(from, &tables, &indexes);
    if (tables.isEmpty()) {
        result.message = QStringLiteral("数据库的目录已无法读取, 没有可以复制的表");
        return result;
    }
    Copier copier{from, to, &result};
    to.transaction();
    QSqlQuery q(to);
    for (const auto &[name, sql] : tables) {
        if (!q.exec(sql))
            continue;
        QStringList columns;
        if (q.exec(QStringLiteral("select name from pragma_table_info('%1')").arg(name))) {
            while (q.next())
                columns << QLatin1Char('"') + q.value(0).toString() + QLatin1Char('"');
        }
        if (columns.isEmpty())
            continue;
        ++result.tables;
        copier.copyTable(name, columns.join(u','));
    }
    // Indexes as they were; one that does not build is left to the start-up's steps.
    for (const QString &sql : indexes)
        q.exec(sql);
    q.exec(QStringLiteral("pragma user_version = %1").arg(StoredSchemaVersion(from)));
    if (!to.commit()) {
        result.message = to.lastError().text();
        to.rollback();
        return result;
    }
    if (result.tables == 0)
        result.message = QStringLiteral("没有一个表可以复制");
    return result;
}

} // namespace

RecoveryResult RecoverDatabase(const QSqlDatabase &db, const QString &path)
{
    // Written under a name of its own and renamed when whole: a copy cut off by a kill never
    // takes the database's place.
    const QString target = path + QStringLiteral(".recovering");
    for (const QString &old : {target, QString(target + QStringLiteral("-journal"))})
        QFile::remove(old);
    RecoveryResult result;
    {
        QSqlDatabase to = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kCopyConnection);
        to.setDatabaseName(target);
        if (to.open())
            result = copyInto(db, to);
        else
            result.message = to.lastError().text();
        to.close();
    }
    QSqlDatabase::removeDatabase(kCopyConnection);
    if (!result.message.isEmpty()) {
        QFile::remove(target);
        return result;
    }
    QFile::remove(RecoveredFilePath(path));
    if (!QFile::rename(target, RecoveredFilePath(path))) {
        result.message = QStringLiteral("无法把复制的数据存为 ") + RecoveredFilePath(path);
        return result;
    }
    result.ok = true;
    result.newFile = RecoveredFilePath(path);
    return result;
}

} // namespace sp
