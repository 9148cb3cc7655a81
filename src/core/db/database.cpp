#include "core/db/database.h"

#include "core/db/dberror.h"
#include "core/db/maintenance.h"
#include "core/db/schema.h"
#include "core/db/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QtDebug>

#include <array>

namespace sp {

namespace {

const QString kDriver = QStringLiteral("QSQLITE");
// How long a statement waits for another process's lock. Not a pacing interval: a test's
// shortened clock must not turn a brief lock held by a second program into "database is locked".
constexpr int kBusyMs = 3000;
bool g_hideNonUnique = false;
bool g_readOnly = false;

Database::OpenResult failed(const QString &message)
{
    return {Database::Status::Failed, message, {}};
}

QString probeName()
{
    return Database::connectionName() + QStringLiteral("-probe");
}

QString failureText(const QString &path, const QString &error)
{
    return error + QStringLiteral("\r\n") + QDir::toNativeSeparators(path);
}

QByteArray leadingBytes(const QString &path, int count)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(count);
}

const QByteArray kJournalMagic("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);

// A rollback journal of a file that had no page when its transaction began: playing it back
// truncates the file to nothing.
bool isJournalOfEmptyFile(const QString &path)
{
    const QByteArray h = leadingBytes(path + QStringLiteral("-journal"), 20);
    return h.size() == 20 && h.startsWith(kJournalMagic) && h.mid(16, 4) == QByteArray(4, '\0');
}

// The fixed part of the 100-byte header every database file starts with. SQLite would roll a
// hot journal back into a file before it reads the header itself, so a file that is something
// else is turned away here first. An empty file is a database that has no page yet; so is a
// first transaction cut off before its first page was written (the file begins with zeros).
bool looksLikeDatabase(const QString &path)
{
    if (QFileInfo(path).size() == 0)
        return true;
    const QByteArray h = leadingBytes(path, 100);
    if (h.size() == 100 && h.count('\0') == 100)
        return isJournalOfEmptyFile(path);
    if (h.size() < 100 || !h.startsWith(QByteArray("SQLite format 3\0", 16)))
        return false;
    const int pageSize = (uchar(h[16]) << 8) | uchar(h[17]);
    const bool pageSizeOk =
        pageSize == 1 || (pageSize >= 512 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0);
    return pageSizeOk && uchar(h[21]) == 64 && uchar(h[22]) == 32 && uchar(h[23]) == 32;
}

// A rollback journal or a write-ahead log that SQLite itself wrote: what a program killed in the
// middle of a write leaves beside the file. Its magic number says it is one; anything else of
// that name is not ours to play back.
bool hasCrashLeftover(const QString &path)
{
    static const std::array<QByteArray, 3> magics = {
        kJournalMagic, QByteArray("\x37\x7f\x06\x82", 4), // WAL, little-endian checksums
        QByteArray("\x37\x7f\x06\x83", 4)};               // WAL, big-endian checksums
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal")}) {
        const QByteArray head = leadingBytes(path + suffix, 8);
        for (const QByteArray &magic : magics) {
            if (head.startsWith(magic))
                return true;
        }
    }
    return false;
}

// SQLite's answers of a read-only connection that meets a hot journal, or a log it may not
// recover: SQLITE_READONLY_RECOVERY, _CANTINIT and _ROLLBACK.
bool needsRecovery(const QSqlError &error)
{
    const int code = error.nativeErrorCode().toInt();
    return code == 264 || code == 520 || code == 776;
}

// Recovering writes the database, its journal or log and index, and the folder (the journal
// is deleted).
bool recoveryMayWrite(const QString &path)
{
    const QFileInfo db(path);
    if (!db.isWritable() || !QFileInfo(db.absolutePath()).isWritable())
        return false;
    for (const QString &suffix :
         {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        const QFileInfo leftover(path + suffix);
        if (leftover.exists() && !leftover.isWritable())
            return false;
    }
    return true;
}

// Reads the catalogue over a read-only connection: a file that is not a database, or cannot be
// read, is found out before anything could write to it. *version gets the file's schema version.
QSqlError checkReadable(const QString &path, int *version)
{
    QSqlError error;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(kDriver, probeName());
        probe.setDatabaseName(path);
        probe.setConnectOptions(
            QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyMs));
        if (!probe.open()) {
            error = probe.lastError();
        } else {
            QSqlQuery q(probe);
            if (!q.exec(QStringLiteral("select count(*) from sqlite_master")) || !q.next())
                error = q.lastError();
            else
                *version = StoredSchemaVersion(probe);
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

QString checkIntegrity(QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("pragma quick_check")) || !q.next())
        return q.lastError().text();
    const QString answer = q.value(0).toString();
    return answer == QLatin1String("ok") ? QString() : answer;
}

QString newerFileText(const QString &path, int version)
{
    return QStringLiteral("数据库文件 %1 是较新版本的程序写入的 (数据库版本 %2, 本程序只认识到版本 "
                          "%3). 本程序较旧, 已以只读方式打开它, 不会改动这个文件; 要修改数据请使用"
                          "新版本的程序.")
        .arg(QDir::toNativeSeparators(path))
        .arg(version)
        .arg(SchemaVersion());
}

// A connection that cannot write: no lock is taken beyond a reader's, nothing is migrated.
// Empty when the file can be read as it is; otherwise why not.
QString openReadOnlyConnection(const QString &path, int *version)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, Database::connectionName());
    db.setDatabaseName(path);
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyMs));
    if (!db.open())
        return db.lastError().text();
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master")) || !q.next()) {
        // SQLITE_CANTOPEN: the log's index cannot be made beside the file, so nobody can write
        // the file either (a folder that may not be written): it is read as it stands.
        if (q.lastError().nativeErrorCode().toInt() % 256 != 14)
            return q.lastError().text();
        q = QSqlQuery();
        db.close();
        db.setDatabaseName(QUrl::fromLocalFile(path).toString() + QStringLiteral("?immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
        if (!db.open())
            return db.lastError().text();
        q = QSqlQuery(db);
        if (!q.exec(QStringLiteral("select count(*) from sqlite_master")) || !q.next())
            return q.lastError().text();
    }
    *version = StoredSchemaVersion(db);
    g_hideNonUnique = Settings(db).flag(Setting::HideNonUniqueAssociation);
    return {};
}

// A copy that the maintenance command recovered from a damaged file takes its place: the
// damaged file (and its log) is kept under a new name beside it.
QString takeRecoveredCopy(const QString &path)
{
    const QString copy = RecoveredFilePath(path);
    if (!QFileInfo(copy).isFile())
        return {};
    const QString kept = DamagedFilePath(path);
    if (QFileInfo::exists(path) && !QFile::rename(path, kept))
        return QStringLiteral("无法把损坏的数据库改名为 ") + QDir::toNativeSeparators(kept);
    for (const QString &suffix :
         {QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, kept + suffix);
    }
    if (!QFile::rename(copy, path))
        return QStringLiteral("无法启用恢复的数据库 ") + QDir::toNativeSeparators(copy);
    qWarning().noquote() << QStringLiteral("已启用恢复的数据库, 损坏的文件保留为 ") +
                                QDir::toNativeSeparators(kept);
    return {};
}

} // namespace

Database::OpenResult Database::open(const QString &path, Access access)
{
    close();
    if (!QSqlDatabase::isDriverAvailable(kDriver))
        return {Status::DriverMissing, QStringLiteral("Driver not loaded: %1").arg(kDriver), {}};

    if (access == Access::ReadWrite) {
        if (const QString error = takeRecoveredCopy(path); !error.isEmpty())
            return failed(failureText(path, error));
    }
    const QFileInfo file(path);
    // A reader takes the file as it is; one that must first be created, recovered or migrated
    // is opened as a writer would.
    if (access == Access::Read && file.isFile() && looksLikeDatabase(path)) {
        int version = 0;
        if (openReadOnlyConnection(path, &version).isEmpty() && version >= SchemaVersion()) {
            g_readOnly = true;
            return {Status::Ok,
                    {},
                    version > SchemaVersion() ? newerFileText(path, version) : QString()};
        }
        close();
    }

    if (!QDir().mkpath(file.absolutePath()))
        return failed(failureText(path, QStringLiteral("无法创建数据库文件夹")));
    bool recovering = false;
    if (file.exists()) {
        if (!file.isFile() || !looksLikeDatabase(path))
            return failed(failureText(path, QStringLiteral("不是数据库文件")));
        int version = 0;
        if (const QSqlError probe = checkReadable(path, &version); probe.isValid()) {
            // A start or a write cut off by a kill leaves a hot journal (or a log) that only a
            // writer may play back: the file is sound once it is. Anyone else's lock, a file
            // that may not be written and a stranger's journal still stop here.
            if (!needsRecovery(probe))
                return failed(failureText(path, probe.text()));
            if (!hasCrashLeftover(path))
                return failed(failureText(path, QStringLiteral("数据库旁的日志文件不是本程序留下的,"
                                                               "请移走它后再试.\r\n") +
                                                    probe.text()));
            if (!recoveryMayWrite(path))
                return failed(failureText(path, QStringLiteral("上次中断的写入需要恢复,但数据库文件"
                                                               "不可写入.\r\n") +
                                                    probe.text()));
            recovering = true;
        } else if (version > SchemaVersion()) {
            // Written by a newer program: never migrated down nor partly rebuilt.
            const QString error = openReadOnlyConnection(path, &version);
            if (!error.isEmpty()) {
                close();
                return failed(failureText(path, error));
            }
            g_readOnly = true;
            return {Status::Ok, {}, newerFileText(path, version)};
        }
    }

    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(kDriver, connectionName());
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyMs));
        if (!db.open()) {
            error = db.lastError().text();
        } else if (error = checkWritable(db); error.isEmpty()) {
            // The write probe took the lock and played the journal back; a file that is still
            // not sound is not migrated.
            if (recovering)
                error = checkIntegrity(db);
        }
        if (error.isEmpty()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("pragma journal_mode=WAL"));
            q.exec(QStringLiteral("pragma foreign_keys=OFF"));
            SchemaResult r = CreateBaseTables(db);
            if (r.ok)
                r = MigrateSchema(db, &g_hideNonUnique);
            // A damaged page stops the migration, not the program: the maintenance command,
            // the way out, needs the file open. Every later statement that meets the page
            // says the same.
            if (!r.ok && NamesDamage(r.error))
                return {Status::Ok, {}, DamagedDatabaseText(path, r.error)};
            if (!r.ok)
                error = r.error;
        }
    }
    if (!error.isEmpty()) {
        close();
        return failed(failureText(path, error));
    }
    return {Status::Ok, {}, {}};
}

void Database::close()
{
    g_readOnly = false;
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

bool Database::isReadOnly()
{
    return g_readOnly && isOpen();
}

bool Database::hideNonUniqueAtOpen()
{
    return g_hideNonUnique;
}

} // namespace sp
