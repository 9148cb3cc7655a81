#include "core/base/appconfig.h"
#include "core/db/catalogue.h"
#include "core/db/database.h"
#include "core/db/datamodule.h"
#include "core/db/maintenance.h"
#include "core/db/parameterstore.h"
#include "core/db/schema.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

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
              "TB_Source_Tmp", "TB_Object_Tmp", "TB_Source_Promotion"})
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

QTEST_GUILESS_MAIN(TestDb)
#include "test_db.moc"
