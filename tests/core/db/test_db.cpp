#include "core/base/appconfig.h"
#include "core/base/texthelpers.h"
#include "core/db/catalogue.h"
#include "core/db/database.h"
#include "core/db/datamodule.h"
#include "core/db/maintenance.h"
#include "core/db/parameterstore.h"
#include "core/db/schema.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

#include <unistd.h>

using namespace sp;

namespace {

QString dbPath(const QTemporaryDir &dir)
{
    return dir.filePath(QStringLiteral("TBData/TBData.db"));
}

// Schema and every row of every table, as text: two equal dumps mean nothing changed.
QString dump(const QSqlDatabase &db)
{
    QStringList out;
    QSqlQuery q(db);
    q.exec(QStringLiteral("select type, name, sql from sqlite_master "
                          "where name not like 'sqlite_%' order by type, name"));
    QStringList tables;
    while (q.next()) {
        out << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString() + QLatin1Char(' ') +
                   q.value(2).toString();
        if (q.value(0).toString() == QLatin1String("table"))
            tables << q.value(1).toString();
    }
    for (const QString &t : tables) {
        QSqlQuery rows(db);
        rows.exec(QStringLiteral("select * from \"%1\" order by 1, 2").arg(t));
        while (rows.next()) {
            QStringList cells;
            for (int i = 0; i < rows.record().count(); ++i)
                cells << rows.value(i).toString();
            out << t + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return out.join(QLatin1Char('\n'));
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QString scalar(const QString &sql)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<error: %1>").arg(q.lastError().text());
    return q.value(0).toString();
}

// The shape of a database written by the first release: base tables only.
void writeOldShapedDatabase(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        const QStringList sql = {
            QStringLiteral("create table _Parameter (NM integer primary key, ParaValue text, "
                           "ParaDesc text)"),
            QStringLiteral("insert into _Parameter values (%1, '2020/01/02 03:04:05', 'a'), "
                           "(%2, '3', 'b'), (%3, '15', 'c')")
                .arg(Setting::LastSourceDownload.nm)
                .arg(Setting::AssociationValue.nm)
                .arg(Setting::SyncInterval.nm),
            QStringLiteral("create table _AppKey (bCheck bit, appkey text, AppSecret text)"),
            QStringLiteral("insert into _AppKey values (1, 'k', 's')"),
            QStringLiteral("create table _Account (UserName text, Password text, remark text, "
                           "Uniqid integer primary key autoincrement)"),
            QStringLiteral("insert into _Account (UserName, Password) values ('shop', 'x')"),
            QStringLiteral("create table TB_URL (Uniqid integer primary key autoincrement, "
                           "uGroup integer, bCheck bit, outer_id text, outer_id2 text, "
                           "num_iid text, title text, detail_url text, approve_status text, "
                           "nick text)"),
            QStringLiteral("insert into TB_URL (uGroup, num_iid, title) values (1, '42', 'T')"),
            QStringLiteral("create table TB_Groups (Uniqid integer primary key autoincrement, "
                           "GroupName text)"),
            QStringLiteral("insert into TB_Groups (GroupName) values ('老组'), ('夏季')"),
            QStringLiteral("create table TB_Source (Uniqid integer primary key autoincrement, "
                           "bCheck bit, title text, nick text, num_iid text, sku_id text, "
                           "outer_id text, outer_id_sku text, color text, sku text, "
                           "num integer, price money, approve_status text)"),
            QStringLiteral("insert into TB_Source (title, num, price) values ('S', 5, 12.5)"),
            QStringLiteral("create table TB_Object (Uniqid integer primary key autoincrement, "
                           "bcheck bit, UserID text, title text, num_iid text, sku_id text, "
                           "outer_id text, outer_id_sku text, color text, sku text, "
                           "num integer, price money, approve_status text)"),
            QStringLiteral("insert into TB_Object (UserID, title, num) values ('shop', 'O', 7)"),
        };
        for (const QString &s : sql)
            QVERIFY2(q.exec(s), qPrintable(q.lastError().text() + s));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}

const QStringList kCompanions = {QString(), QStringLiteral("-journal"), QStringLiteral("-wal"),
                                 QStringLiteral("-shm")};

// The database file and whatever SQLite keeps beside it, copied as they are at this moment:
// exactly what a program killed at this moment leaves behind.
void copyAsKilled(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    for (const QString &suffix : kCompanions) {
        QFile::remove(to + suffix);
        if (QFile::exists(from + suffix))
            QVERIFY(QFile::copy(from + suffix, to + suffix));
    }
}

QByteArray hashAll(const QString &path)
{
    QByteArray all;
    for (const QString &suffix : kCompanions)
        all += suffix.toLatin1() + ':' + fileHash(path + suffix).toHex() + ' ';
    return all;
}

// A second program on the file, through its own connection.
struct OtherProgram
{
    QSqlDatabase db;
    explicit OtherProgram(const QString &path)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        db.open();
    }
    ~OtherProgram()
    {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }
    bool exec(const QString &sql)
    {
        QSqlQuery q(db);
        const bool ok = q.exec(sql);
        if (!ok)
            qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return ok;
    }
    // Enough rows that the page cache spills them into the file before the commit.
    bool spill(const QString &table)
    {
        return exec(QStringLiteral("pragma cache_size=1")) &&
               exec(
                   QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n "
                                  "where i<60) insert into %1 (title) select hex(randomblob(1500)) "
                                  "from n")
                       .arg(table));
    }
};

constexpr int kCommits = 60;
constexpr int kRowsPerCommit = 100;

// The child of the kill tests: opens the database as a start does, then commits numbered
// transactions and says so after each commit returns.
int runWriter(const QString &path)
{
    const Database::OpenResult r = Database::open(path);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.message));
        return 2;
    }
    std::printf("open\n");
    std::fflush(stdout);
    QSqlDatabase db = Database::connection();
    // Frequent checkpoints, so that kills also meet the copying of the log into the file.
    QSqlQuery(db).exec(QStringLiteral("pragma wal_autocheckpoint=50"));
    const QString title(300, QLatin1Char('t'));
    for (int n = 1; n <= kCommits; ++n) {
        if (!db.transaction())
            return 3;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into TB_Source (title, num, outer_id) values (?, ?, ?)"));
        for (int i = 0; i < kRowsPerCommit; ++i) {
            q.addBindValue(title);
            q.addBindValue(n);
            q.addBindValue(QString::number(i));
            if (!q.exec())
                return 4;
        }
        if (!db.commit())
            return 5;
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

class TestDb final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Database::close(); }

    void freshDatabase()
    {
        QTemporaryDir dir;
        const auto r = Database::open(dbPath(dir));
        QVERIFY2(r.ok(), qPrintable(r.message));
        const QSqlDatabase db = Database::connection();
        for (const char *t :
             {"_Parameter", "_AppKey", "_Account", "TB_URL", "TB_Groups", "TB_Source", "TB_Object",
              "TB_Source_Price", "TB_Source_Stock", "TB_Source_Stock_Tmp", "TB_Object_Inventory",
              "TB_Source_Tmp", "TB_Object_Tmp", "TB_Source_Promotion", "TB_Source_Stage"})
            QVERIFY2(TableExists(db, QString::fromLatin1(t)), t);
        for (const IndexDef &index : SourceObjectIndexes())
            QVERIFY2(IndexExists(db, index.name), qPrintable(index.name));
        QVERIFY(IndexExists(db, QStringLiteral("IX_Source_Tmp_01")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from _AppKey")), QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("select GroupName || '/' || Tag from TB_Groups "
                                       "order by Uniqid limit 1")),
                 QStringLiteral("默认组/0"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Groups where Tag=1")),
                 QStringLiteral("1"));
        const Settings settings(db);
        QCOMPARE(settings.text(Setting::TargetGroups), QStringLiteral("默认组"));
        QVERIFY(settings.exists(Setting::HideNonUniqueAssociation));
        QVERIFY(!settings.flag(Setting::HideNonUniqueAssociation));
        QVERIFY(!Database::hideNonUniqueAtOpen());
        // Every row the base tables start with exists, and every integer setting the program
        // only updates holds decimal text; the plan interval respects its minimum.
        for (const SettingInfo &info : Settings::table()) {
            if (info.origin == SettingOrigin::OnDemand)
                continue;
            QVERIFY2(ParameterExists(db, info.nm), info.name);
            if (info.kind == SettingKind::Integer)
                QVERIFY2(settings.intValue(IntSetting{info.nm}).has_value(), info.name);
        }
        QVERIFY(settings.intValue(Setting::SyncInterval, 0) >= 5);
        QCOMPARE(scalar(QStringLiteral("pragma journal_mode")), QStringLiteral("wal"));
    }

    void sqliteMapping()
    {
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral(
            "insert into TB_Source (title, outer_id, price, num) values "
            "('a', 'ABC', 12.50, 1), ('b', 'abc', 9.99, 2), ('c', 'Abc', 100.00, 3)")));
        // Text compares without regard to case; money prints without trailing zeros.
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source where outer_id='aBc'")),
                 QStringLiteral("3"));
        QCOMPARE(scalar(QStringLiteral("select group_concat(price, ' ') from "
                                       "(select price from TB_Source order by title)")),
                 QStringLiteral("12.5 9.99 100"));
        QCOMPARE(scalar(QStringLiteral("select min(Uniqid) || '..' || max(Uniqid) from "
                                       "TB_Source")),
                 QStringLiteral("1..3"));
        QCOMPARE(scalar(QStringLiteral("select oldcode || sku_properties || is_fenxiao || "
                                       "Promo_Price from TB_Source limit 1")),
                 QStringLiteral("00"));
    }

    void oldShapedDatabaseMigratesOnceAndKeepsData()
    {
        QTemporaryDir dir;
        writeOldShapedDatabase(dbPath(dir));
        QVERIFY(!QTest::currentTestFailed());
        auto r = Database::open(dbPath(dir));
        QVERIFY2(r.ok(), qPrintable(r.message));
        const QSqlDatabase db = Database::connection();
        QVERIFY(ColumnExists(db, QStringLiteral("TB_Groups"), QStringLiteral("Tag")));
        QVERIFY(ColumnExists(db, QStringLiteral("tb_url"), QStringLiteral("TAG")));
        QCOMPARE(scalar(QStringLiteral("select group_concat(GroupName || Tag, ',') from "
                                       "(select * from TB_Groups order by Uniqid)")),
                 QStringLiteral("老组0,夏季0,默认组1"));
        const Settings settings(db);
        QCOMPARE(settings.text(Setting::TargetGroups), QStringLiteral("默认组"));
        QVERIFY(settings.exists(Setting::HideNonUniqueAssociation));
        QVERIFY(!settings.flag(Setting::HideNonUniqueAssociation));
        QCOMPARE(settings.intValue(Setting::AssociationValue, -1), 3);
        QCOMPARE(scalar(QStringLiteral("select title || num || price || oldcode || "
                                       "Promo_Price from TB_Source")),
                 QStringLiteral("S512.50"));
        QCOMPARE(scalar(QStringLiteral("select UserID || num from TB_Object")),
                 QStringLiteral("shop7"));
        QCOMPARE(scalar(QStringLiteral("select appkey from _AppKey")), QStringLiteral("k"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_URL where Tag=0")),
                 QStringLiteral("1"));
        QVERIFY(IndexExists(db, QStringLiteral("IX_Object_08")));
        QVERIFY(IndexExists(db, QStringLiteral("IX_URL_01")));
        QVERIFY(TableExists(db, QStringLiteral("TB_Source_Stage")));
        for (const char *t : {"TB_Run", "TB_RunRow"})
            QVERIFY2(TableExists(db, QString::fromLatin1(t)), t);
        QVERIFY(TableExists(db, QStringLiteral("_Session")));

        const QString before = dump(db);
        Database::close();
        r = Database::open(dbPath(dir));
        QVERIFY(r.ok());
        QCOMPARE(dump(Database::connection()), before);
    }

    void hideNonUniqueIsReadAtOpen()
    {
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        QVERIFY(Settings(Database::connection()).setFlag(Setting::HideNonUniqueAssociation, true));
        Database::close();
        QVERIFY(Database::open(dbPath(dir)).ok());
        QVERIFY(Database::hideNonUniqueAtOpen());
    }

    void damagedFileIsLeftIntact_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text") << QByteArray("this is not a database\n");
        QTest::newRow("broken header")
            << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff');
    }

    void damagedFileIsLeftIntact()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("TBData")));
        {
            QFile f(dbPath(dir));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        AppConfig config = AppConfig::defaults(dir.path());
        const Database::OpenResult result = OpenDataModule(config);
        QVERIFY(result.status == Database::Status::Failed);
        QVERIFY(!result.message.isEmpty());
        QVERIFY(!Database::isOpen());
        QFile f(dbPath(dir));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
        QVERIFY(!QFile::exists(dbPath(dir) + QStringLiteral("-wal")));
    }

    void lockedFileIsLeftIntact()
    {
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        Database::close();
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(dbPath(dir));
        QVERIFY(other.open());
        QSqlQuery hold(other);
        QVERIFY(hold.exec(QStringLiteral("begin exclusive")));
        QVERIFY(hold.exec(QStringLiteral("insert into TB_Groups (GroupName) values ('x')")));

        const auto r = Database::open(dbPath(dir));
        QVERIFY(!r.ok());
        QVERIFY2(r.message.contains(QStringLiteral("locked")), qPrintable(r.message));

        QVERIFY(hold.exec(QStringLiteral("rollback")));
        hold.finish();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        QVERIFY(Database::open(dbPath(dir)).ok());
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Groups")), QStringLiteral("2"));
    }

    void readOnlyFileIsLeftIntact()
    {
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        Database::close();
        const QString path = dbPath(dir);
        const QByteArray before = fileHash(path);
        // Root ignores permission bits; the immutable attribute stops it too.
        const bool root = geteuid() == 0;
        if (root) {
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
                QSKIP("cannot make the file read-only for root here");
        } else {
            QFile::setPermissions(path, QFile::ReadOwner);
        }
        const auto r = Database::open(path);
        if (root)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        QVERIFY(!r.ok());
        QVERIFY2(r.message.contains(QStringLiteral("readonly")), qPrintable(r.message));
        QCOMPARE(fileHash(path), before);
    }

    // What a kill leaves on the disk, made here by copying the files of a transaction that is
    // still open. Each opens, keeps what was committed and loses what was not.
    void crashLeftoversAreRecovered_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("first start: first pages cut off") << QStringLiteral("first");
        QTest::newRow("first start: switch to the log") << QStringLiteral("switch");
        QTest::newRow("write cut off: hot journal") << QStringLiteral("journal");
        QTest::newRow("write cut off: log and index") << QStringLiteral("wal");
        QTest::newRow("write cut off: log without index") << QStringLiteral("wal-noshm");
    }

    void crashLeftoversAreRecovered()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString live = dir.filePath(QStringLiteral("live/TBData.db"));
        const QString path = dbPath(dir);
        QString committed;
        const bool firstStart = kind == QLatin1String("first") || kind == QLatin1String("switch");
        if (firstStart) {
            // The first transaction on a new file journals a file that had no page: a kill
            // leaves that journal beside the pages written so far.
            QDir().mkpath(QFileInfo(live).absolutePath());
            OtherProgram other(live);
            QVERIFY(other.exec(QStringLiteral("pragma journal_mode=delete")));
            QVERIFY(other.exec(QStringLiteral("begin")));
            QVERIFY(other.exec(QStringLiteral("create table TB_Half (title text)")));
            QVERIFY(other.spill(QStringLiteral("TB_Half")));
            QVERIFY(QFileInfo(live).size() > 0);
            copyAsKilled(live, path);
            QVERIFY(other.exec(QStringLiteral("rollback")));
        }
        if (kind == QLatin1String("switch")) {
            // The switch to the log is such a transaction: it writes page one, then deletes
            // the journal. Killed between the two, the file has its page one.
            const QString switched = dir.filePath(QStringLiteral("switched/TBData.db"));
            QDir().mkpath(QFileInfo(switched).absolutePath());
            {
                OtherProgram other(switched);
                QVERIFY(other.exec(QStringLiteral("pragma journal_mode=wal")));
            }
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::copy(switched, path));
            QVERIFY(QFileInfo(path).size() > 0);
        }
        if (!firstStart) {
            QVERIFY(Database::open(live).ok());
            QSqlQuery q(Database::connection());
            QVERIFY(q.exec(QStringLiteral("insert into TB_Groups (GroupName) values ('已提交')")));
            Database::close();
            OtherProgram other(live);
            const bool wal = kind.startsWith(QLatin1String("wal"));
            QVERIFY(other.exec(wal ? QStringLiteral("pragma wal_autocheckpoint=0")
                                   : QStringLiteral("pragma journal_mode=delete")));
            QVERIFY(
                other.exec(QStringLiteral("insert into TB_Source (title, num) values ('S', 3)")));
            committed = dump(other.db);
            QVERIFY(other.exec(QStringLiteral("begin")));
            QVERIFY(other.exec(QStringLiteral("update TB_Groups set GroupName='未提交'")));
            QVERIFY(other.spill(QStringLiteral("TB_Source")));
            QVERIFY(
                QFile::exists(live + (wal ? QStringLiteral("-wal") : QStringLiteral("-journal"))));
            copyAsKilled(live, path);
            QVERIFY(other.exec(QStringLiteral("rollback")));
            if (kind == QLatin1String("wal-noshm"))
                QVERIFY(QFile::remove(path + QStringLiteral("-shm")));
        }
        QVERIFY(!QTest::currentTestFailed());

        const Database::OpenResult r = Database::open(path);
        QVERIFY2(r.ok(), qPrintable(r.message));
        QVERIFY(!QFile::exists(path + QStringLiteral("-journal")));
        const QSqlDatabase db = Database::connection();
        QCOMPARE(scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        QCOMPARE(scalar(QStringLiteral("pragma journal_mode")), QStringLiteral("wal"));
        QVERIFY(TableExists(db, QStringLiteral("TB_Source_Promotion")));
        if (firstStart) {
            QVERIFY(!TableExists(db, QStringLiteral("TB_Half")));
        } else {
            QCOMPARE(dump(db), committed);
            QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Groups where "
                                           "GroupName='已提交'")),
                     QStringLiteral("1"));
        }
    }

    // A journal beside the file that opening must not play back: the file is read-only, is not
    // a database, or the journal is the live one of another program's open transaction.
    void leftoversNotOursAreLeftIntact_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("read-only file") << QStringLiteral("readonly") << QStringLiteral("不可写入");
        QTest::newRow("not a database")
            << QStringLiteral("text") << QStringLiteral("不是数据库文件");
        QTest::newRow("not a journal")
            << QStringLiteral("badjournal") << QStringLiteral("不是本程序留下的");
        QTest::newRow("another program writing")
            << QStringLiteral("locked") << QStringLiteral("locked");
    }

    void leftoversNotOursAreLeftIntact()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dbPath(dir);
        QVERIFY(Database::open(path).ok());
        Database::close();
        std::unique_ptr<OtherProgram> writer = std::make_unique<OtherProgram>(path);
        QVERIFY(writer->exec(QStringLiteral("pragma journal_mode=delete")));
        QVERIFY(writer->exec(QStringLiteral("begin")));
        QVERIFY(writer->spill(QStringLiteral("TB_Source")));
        QVERIFY(QFile::exists(path + QStringLiteral("-journal")));
        if (kind != QLatin1String("locked")) {
            const QString live = dir.filePath(QStringLiteral("live/TBData.db"));
            copyAsKilled(path, live);
            QVERIFY(writer->exec(QStringLiteral("rollback")));
            writer.reset();
            copyAsKilled(live, path);
        }
        if (kind == QLatin1String("text")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(8192, 'x'));
        }
        if (kind == QLatin1String("badjournal")) {
            QFile f(path + QStringLiteral("-journal"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write("not ours");
        }
        const bool immutable = kind == QLatin1String("readonly") && geteuid() == 0;
        if (immutable) {
            if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) != 0)
                QSKIP("cannot make the file read-only for root here");
        } else if (kind == QLatin1String("readonly")) {
            QFile::setPermissions(path, QFile::ReadOwner);
        }
        const QByteArray before = hashAll(path);

        const Database::OpenResult r = Database::open(path);
        if (immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
        QVERIFY(!r.ok());
        QVERIFY2(r.message.contains(expected), qPrintable(r.message));
        QVERIFY(!Database::isOpen());
        QCOMPARE(hashAll(path), before);
        if (writer) {
            // The other program's transaction is still its own to finish.
            QVERIFY(writer->exec(QStringLiteral("commit")));
            writer.reset();
            QVERIFY(Database::open(path).ok());
            QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source")),
                     QStringLiteral("60"));
        }
    }

    // The real opening and writing, killed at random moments: first of the first start, then of
    // numbered commits. Every following open works and keeps every commit that was reported,
    // each whole.
    void killedAtAnyMomentKeepsEveryCommit()
    {
        QTemporaryDir dir;
        const QString self = QCoreApplication::applicationFilePath();
        QElapsedTimer clock;
        // One run to the end gives the moments to aim at.
        qint64 openedUs = 0;
        {
            QProcess writer;
            clock.start();
            writer.start(self,
                         {QStringLiteral("--writer"), dir.filePath(QStringLiteral("c/TBData.db"))});
            QVERIFY(writer.waitForStarted());
            while (openedUs == 0 && writer.waitForReadyRead(30000)) {
                if (writer.canReadLine() && writer.readLine() == "open\n")
                    openedUs = clock.nsecsElapsed() / 1000;
            }
            QVERIFY(writer.waitForFinished(60000));
            QCOMPARE(writer.exitCode(), 0);
            QVERIFY(openedUs > 0);
        }
        const qint64 endUs = clock.nsecsElapsed() / 1000;

        constexpr int kRounds = 40;
        int reported = 0;
        for (int round = 0; round < kRounds; ++round) {
            const QString path = dir.filePath(QStringLiteral("r%1/TBData/TBData.db").arg(round));
            // Even rounds aim at the first start, odd ones at the writes after it.
            const qint64 from = round % 2 ? openedUs : 0;
            const qint64 to = round % 2 ? endUs : openedUs + openedUs / 4;
            const qint64 at =
                from + QRandomGenerator::global()->bounded(qMax<qint64>(1, to - from));
            QProcess writer;
            writer.start(self, {QStringLiteral("--writer"), path});
            QVERIFY(writer.waitForStarted());
            clock.start();
            while (clock.nsecsElapsed() / 1000 < at && writer.state() == QProcess::Running)
                QThread::usleep(50);
            writer.kill();
            QVERIFY(writer.waitForFinished());
            int committed = 0;
            for (const QByteArray &line : writer.readAllStandardOutput().split('\n')) {
                bool number = false;
                const int n = line.toInt(&number);
                if (number)
                    committed = n;
            }
            reported += committed;

            const Database::OpenResult r = Database::open(path);
            QVERIFY2(r.ok(), qPrintable(QStringLiteral("round %1 killed at %2 us: %3")
                                            .arg(round)
                                            .arg(at)
                                            .arg(r.message)));
            QCOMPARE(scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
            QVERIFY(TableExists(Database::connection(), QStringLiteral("TB_Source_Promotion")));
            // Commits are whole and in order; every reported one is there.
            QSqlQuery q(Database::connection());
            QVERIFY(q.exec(QStringLiteral("select num, count(*) from TB_Source group by num "
                                          "order by num")));
            int expectNum = 1;
            while (q.next()) {
                QCOMPARE(q.value(0).toInt(), expectNum++);
                QCOMPARE(q.value(1).toInt(), kRowsPerCommit);
            }
            QVERIFY2(expectNum - 1 >= committed,
                     qPrintable(QStringLiteral("round %1: %2 reported, %3 kept")
                                    .arg(round)
                                    .arg(committed)
                                    .arg(expectNum - 1)));
            Database::close();
        }
        // The rounds did reach the writes, not only the start.
        QVERIFY(reported > 0);
    }

    void parameterValuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << QStringLiteral("it's 'quoted'");
        QTest::newRow("like wildcards") << QStringLiteral("50% off_now");
        QTest::newRow("line break") << QStringLiteral("a\r\nb\nc");
        QTest::newRow("chinese") << QStringLiteral("默认组,夏季");
        QTest::newRow("empty") << QString();
    }

    void parameterValuesRoundTrip()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        const QSqlDatabase db = Database::connection();
        const Settings settings(db);
        QVERIFY(settings.setText(Setting::SourceGroups, value));
        QCOMPARE(settings.text(Setting::SourceGroups), value.isNull() ? QStringLiteral("") : value);
    }

    void typedSettingsKeepTheStoredForm()
    {
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        const Settings settings(Database::connection());
        const auto stored = [](auto key) {
            return scalar(QStringLiteral("select ParaValue from _Parameter where NM=") +
                          QString::number(key.nm));
        };
        // Numbers as decimal text, flags as "1"/"0": the form older files hold.
        QVERIFY(settings.setInt(Setting::AssociationValue, 7));
        QCOMPARE(stored(Setting::AssociationValue), QStringLiteral("7"));
        QCOMPARE(settings.intValue(Setting::AssociationValue, -1), 7);
        QVERIFY(settings.setFlag(Setting::SyncDownloadSource, false));
        QCOMPARE(stored(Setting::SyncDownloadSource), QStringLiteral("0"));
        QVERIFY(settings.setFlag(Setting::SyncDownloadSource, true));
        QCOMPARE(stored(Setting::SyncDownloadSource), QStringLiteral("1"));
        QVERIFY(settings.flag(Setting::SyncDownloadSource));
        // A number that is not one reads as missing, so a caller picks its own fallback.
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("update _Parameter set ParaValue='x1' where NM=") +
                       QString::number(Setting::SyncInterval.nm)));
        QVERIFY(!settings.intValue(Setting::SyncInterval).has_value());
        QCOMPARE(settings.intValue(Setting::SyncInterval, 30), 30);

        // The table names every number once.
        QSet<int> numbers;
        QSet<QByteArray> names;
        for (const SettingInfo &info : Settings::table()) {
            QVERIFY2(!numbers.contains(info.nm), info.name);
            QVERIFY2(!names.contains(info.name), info.name);
            numbers.insert(info.nm);
            names.insert(info.name);
        }
    }

    void missingParameterStaysMissing()
    {
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        const QSqlDatabase db = Database::connection();
        const Settings settings(db);
        QVERIFY(!settings.exists(Setting::EasySku));
        QVERIFY(settings.setFlag(Setting::EasySku, true));
        QVERIFY(!settings.exists(Setting::EasySku));
        QVERIFY(!settings.flag(Setting::EasySku));
        // Created once with the table's value and description; a second ensure keeps the row.
        QVERIFY(settings.ensure(Setting::EasySku));
        QVERIFY(settings.setFlag(Setting::EasySku, false));
        QVERIFY(settings.ensure(Setting::EasySku));
        QVERIFY(!settings.flag(Setting::EasySku));
        QCOMPARE(scalar(QStringLiteral("select ParaValue || '/' || ParaDesc from _Parameter "
                                       "where NM=") +
                        QString::number(Setting::EasySku.nm)),
                 QStringLiteral("0/使用简易sku(尺码)"));
    }

    void optimizeRecreatesOnlyTheFirstFive()
    {
        QTemporaryDir dir;
        QVERIFY(Database::open(dbPath(dir)).ok());
        const QSqlDatabase db = Database::connection();
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("drop index IX_Source_02")));
        QVERIFY(q.exec(QStringLiteral("drop index IX_Object_07")));

        const MaintenanceResult result = OptimizeDatabase(db);
        QVERIFY(result.ok);
        QCOMPARE(result.created, 1);
        QVERIFY(IndexExists(db, QStringLiteral("IX_Source_02")));
        QVERIFY(!IndexExists(db, QStringLiteral("IX_Object_07")));
        QCOMPARE(OptimizeDatabase(db).created, 0);
    }

    void isPlainNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        for (const char *yes : {"12.5", "0.5", "100", "10.25", "7", "0"})
            QTest::newRow(yes) << QString::fromLatin1(yes) << true;
        QTest::newRow("empty") << QString() << false;
        for (const char *no : {"1.2.3", ".5", "5.", "00.5", "100.5", "100.50", "1a", "-1", " 1"})
            QTest::newRow(no) << QString::fromLatin1(no) << false;
    }

    void isPlainNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, expected);
        QCOMPARE(IsPlainNumber(text), expected);
    }

    void textHelpers()
    {
        QCOMPARE(QuoteSql(QStringLiteral("it's")), QStringLiteral("it''s"));
        QCOMPARE(Trim(QStringLiteral("\t\r\n a b \x01\x1f ")), QStringLiteral("a b"));
        QCOMPARE(Trim(QString(QChar(0)) + QStringLiteral("x")), QStringLiteral("x"));
        QCOMPARE(SplitText(QStringLiteral("a,,b"), QLatin1Char(',')),
                 (QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}));
        QCOMPARE(SplitText(QString(), QLatin1Char(',')), QStringList{QString()});
        QCOMPARE(SplitText(QStringLiteral("abc"), QLatin1Char(',')),
                 QStringList{QStringLiteral("abc")});
        QCOMPARE(CountOccurrences(QStringLiteral("aa"), QStringLiteral("aaaa")), 3);
        QCOMPARE(CountOccurrences(QStringLiteral("x"), QStringLiteral("abc")), 0);
        QCOMPARE(CountOccurrences(QString(), QStringLiteral("abc")), 0);
        QCOMPARE(NthCharPosition(2, QLatin1Char(';'), QStringLiteral("a;b;c")), 4);
        QCOMPARE(NthCharPosition(3, QLatin1Char(';'), QStringLiteral("a;b;c")), 0);
        QCOMPARE(NthCharPosition(0, QLatin1Char(';'), QStringLiteral(";")), 0);
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--writer") == 0)
        return runWriter(QString::fromLocal8Bit(argv[2]));
    TestDb test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_db.moc"
