#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/sync/syncsettings.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

const int Nm[] = {Setting::SyncInterval.nm, Setting::SyncDownloadSource.nm,
                  Setting::SyncUploadStock.nm};

// Replaces row `nm` by `value`; a null text leaves the row missing.
void store(int nm, const QString &value)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("delete from _Parameter where NM=?"));
    q.addBindValue(nm);
    QVERIFY(q.exec());
    if (value.isNull())
        return;
    q.prepare(QStringLiteral("insert into _Parameter (NM, ParaValue, ParaDesc) values (?, ?, '')"));
    q.addBindValue(nm);
    q.addBindValue(value);
    QVERIFY(q.exec());
}

QString stored(int nm)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select ParaValue from _Parameter where NM=?"));
    q.addBindValue(nm);
    return q.exec() && q.next() ? q.value(0).toString() : QStringLiteral("<missing>");
}

} // namespace

class TestSyncSettings final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_case = 0;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A new file per case, so no case sees what another left.
        const auto r = Database::open(
            m_dir.filePath(QStringLiteral("%1/TBData/TBData.db")
                               .arg(QString::fromLatin1(QTest::currentTestFunction()) +
                                    QString::number(++m_case))));
        QVERIFY2(r.ok(), qPrintable(r.message));
    }
    void cleanup() { Database::close(); }

    void storedTexts_data()
    {
        QTest::addColumn<QString>("minutes"); // null: no row
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("downloadOn");
        QTest::addColumn<bool>("uploadOn");
        const auto row = [](const char *name, const QString &m, const QString &d, const QString &u,
                            int interval, bool dOn, bool uOn) {
            QTest::newRow(name) << m << d << u << interval << dOn << uOn;
        };
        const auto s = [](const char *t) { return QString::fromUtf8(t); };
        row("both on", s("15"), s("1"), s("1"), 15, true, true);
        row("both off", s("100"), s("0"), s("0"), 100, false, false);
        row("lowest kept", s("5"), s("1"), s("0"), 5, true, false);
        row("below five", s("3"), s("0"), s("1"), 5, false, true);
        row("zero", s("0"), s("1"), s("1"), 5, true, true);
        row("negative", s("-20"), s("1"), s("1"), 5, true, true);
        row("blanks around", s(" 12 "), s("1"), s("1"), 12, true, true);
        row("above the box", s("240"), s("1"), s("1"), 240, true, true);
        row("decimal", s("7.5"), s("1"), s("1"), 10, true, true);
        row("word", s("ten"), s("1"), s("1"), 10, true, true);
        row("empty", s(""), s("1"), s("1"), 10, true, true);
        row("too large", s("99999999999"), s("1"), s("1"), 10, true, true);
        row("flags not 1", s("10"), s("2"), s("true"), 10, false, false);
        row("flag with blank", s("10"), s(" 1"), s("1 "), 10, false, false);
        row("flags empty", s("10"), s(""), s(""), 10, false, false);
        row("rows missing", QString(), QString(), QString(), 10, false, false);
    }
    void storedTexts()
    {
        QFETCH(QString, minutes);
        QFETCH(QString, download);
        QFETCH(QString, upload);
        QFETCH(int, interval);
        QFETCH(bool, downloadOn);
        QFETCH(bool, uploadOn);
        store(Setting::SyncInterval.nm, minutes);
        store(Setting::SyncDownloadSource.nm, download);
        store(Setting::SyncUploadStock.nm, upload);
        const SyncSettings s = LoadSyncSettings(Database::connection());
        QCOMPARE(s.interval, interval);
        QCOMPARE(s.downloadSource, downloadOn);
        QCOMPARE(s.uploadStock, uploadOn);
        // Reading never rewrites what is stored.
        QCOMPARE(stored(Setting::SyncInterval.nm),
                 minutes.isNull() ? QStringLiteral("<missing>") : minutes);
    }

    void saveAndReadBack()
    {
        const QSqlDatabase db = Database::connection();
        const SyncSettings a{25, false, true};
        QVERIFY(SaveSyncSettings(db, a));
        QCOMPARE(stored(Setting::SyncInterval.nm), QStringLiteral("25"));
        QCOMPARE(stored(Setting::SyncDownloadSource.nm), QStringLiteral("0"));
        QCOMPARE(stored(Setting::SyncUploadStock.nm), QStringLiteral("1"));
        QCOMPARE(LoadSyncSettings(db), a);

        // Rows deleted by hand come back, with one row per number.
        for (int nm : Nm)
            store(nm, QString());
        const SyncSettings b{100, true, false};
        QVERIFY(SaveSyncSettings(db, b));
        QCOMPARE(LoadSyncSettings(db), b);
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("select count(*) from _Parameter where NM in (100, 101, 102)")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);

        // Survives closing and opening the file again.
        const QString file = db.databaseName();
        Database::close();
        QVERIFY(Database::open(file).ok());
        QCOMPARE(LoadSyncSettings(Database::connection()), b);
    }

    void refusedSaveChangesNothing()
    {
        const QSqlDatabase db = Database::connection();
        QVERIFY(SaveSyncSettings(db, SyncSettings{20, true, true}));
        // The last of the three writes is refused: the first two must not stay.
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("create trigger refuse102 before update on _Parameter "
                                  "when new.NM=102 begin select raise(abort, 'refused'); end")));
        QVERIFY(!SaveSyncSettings(db, SyncSettings{30, false, false}));
        QCOMPARE(stored(Setting::SyncInterval.nm), QStringLiteral("20"));
        QCOMPARE(stored(Setting::SyncDownloadSource.nm), QStringLiteral("1"));
        QCOMPARE(LoadSyncSettings(db), (SyncSettings{20, true, true}));
        QVERIFY(q.exec(QStringLiteral("drop trigger refuse102")));
        QVERIFY(SaveSyncSettings(db, SyncSettings{30, false, false}));
        QCOMPARE(LoadSyncSettings(db), (SyncSettings{30, false, false}));
    }
};

QTEST_GUILESS_MAIN(TestSyncSettings)
#include "test_syncsettings.moc"
