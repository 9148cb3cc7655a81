#include "core/db/backgroundreader.h"
#include "core/db/database.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>

using namespace sp;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Counts its copies: a result must travel from the reading thread to the receiver by moves.
struct Counted
{
    static inline std::atomic<int> copies{0};
    QStringList texts;
    Counted() = default;
    Counted(const Counted &other) : texts(other.texts) { ++copies; }
    Counted(Counted &&) = default;
    Counted &operator=(const Counted &other)
    {
        texts = other.texts;
        ++copies;
        return *this;
    }
    Counted &operator=(Counted &&) = default;
};

// The texts of `sql`, or the statement's error as the one text.
Counted readTexts(const QSqlDatabase &db, const QString &sql)
{
    Counted c;
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        c.texts << u("error: ") + q.lastError().text();
        return c;
    }
    while (q.next())
        c.texts << q.value(0).toString();
    return c;
}

} // namespace

class TestBackgroundReader final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(u("TBData/TBData.db")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const Database::OpenResult opened = Database::open(path());
        QVERIFY2(opened.ok(), qPrintable(opened.message));
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(u("create table T (v text)")));
        QVERIFY(q.exec(u("insert into T values ('a'), ('b')")));
    }
    void cleanupTestCase() { Database::close(); }

    // A read held on the reading thread is superseded by a later one: only the later result
    // arrives, on the caller's thread, moved all the way; the reading ran on another thread.
    void onlyTheNewestReadLandsOnTheCallersThread()
    {
        BackgroundReader reader(path(), u("test"));
        QSemaphore started;
        QSemaphore release;
        std::atomic<QThread *> readingThread{nullptr};
        QList<QPair<quint64, QStringList>> landed;
        QThread *deliveredOn = nullptr;
        const auto done = [&](quint64 ticket, Counted &&c) {
            deliveredOn = QThread::currentThread();
            landed.append({ticket, c.texts});
        };
        Counted::copies = 0;
        const quint64 first = reader.read(
            [&](const QSqlDatabase &db) {
                readingThread = QThread::currentThread();
                started.release();
                release.acquire();
                return readTexts(db, u("select v from T order by v"));
            },
            done);
        QVERIFY(started.tryAcquire(1, 10000));
        // The first read is running; a second and a third queue behind it, the third wins.
        reader.read([](const QSqlDatabase &db) { return readTexts(db, u("select 'second'")); },
                    done);
        const quint64 third = reader.read(
            [](const QSqlDatabase &db) {
                return readTexts(db, u("select v from T where v = 'b'"));
            },
            done);
        QVERIFY(third > first);
        QVERIFY(reader.isReading());
        release.release();
        QTRY_VERIFY_WITH_TIMEOUT(!reader.isReading(), 10000);
        QCOMPARE(landed.size(), 1);
        QCOMPARE(landed.at(0).first, third);
        QCOMPARE(landed.at(0).second, QStringList{u("b")});
        QCOMPARE(deliveredOn, QThread::currentThread());
        QVERIFY(readingThread.load() != nullptr);
        QVERIFY(readingThread.load() != QThread::currentThread());
        QCOMPARE(Counted::copies.load(), 0);

        // Nothing of the earlier reads follows, and the reader goes on reading afterwards.
        QCoreApplication::processEvents();
        QCOMPARE(landed.size(), 1);
        reader.read(
            [](const QSqlDatabase &db) { return readTexts(db, u("select count(*) from T")); },
            done);
        QTRY_COMPARE_WITH_TIMEOUT(landed.size(), 2, 10000);
        QCOMPARE(landed.at(1).second, QStringList{u("2")});
    }

    // The reader sees the last commit while the program's connection holds a write open, and
    // it cannot write itself.
    void readsBesideAnOpenWriteAndNeverWrites()
    {
        BackgroundReader reader(path(), u("test"));
        std::optional<Counted> result;
        const auto done = [&](quint64, Counted &&c) { result = std::move(c); };
        QSqlDatabase db = Database::connection();
        QVERIFY(db.transaction());
        QSqlQuery(db).exec(u("insert into T values ('c')"));
        reader.read([](const QSqlDatabase &d) { return readTexts(d, u("select count(*) from T")); },
                    done);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY(db.rollback());
        QCOMPARE(result->texts, QStringList{u("2")});

        result.reset();
        reader.read([](const QSqlDatabase &d) { return readTexts(d, u("delete from T")); }, done);
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QVERIFY2(result->texts.value(0).startsWith(u("error: ")),
                 qPrintable(result->texts.join(u(";"))));
        QSqlQuery count(db);
        QVERIFY(count.exec(u("select count(*) from T")) && count.next());
        QCOMPARE(count.value(0).toInt(), 2);
    }

    // A failing statement hands its error to the receiver; a file that cannot be opened is
    // reported through failed() with the ticket of the read.
    void errorsAreReported()
    {
        {
            BackgroundReader reader(path(), u("test"));
            std::optional<Counted> result;
            reader.read([](const QSqlDatabase &d) { return readTexts(d, u("select v from Nope")); },
                        [&](quint64, Counted &&c) { result = std::move(c); });
            QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
            QCOMPARE(result->texts.size(), 1);
            QVERIFY2(result->texts.at(0).contains(u("Nope")), qPrintable(result->texts.at(0)));
        }
        BackgroundReader reader(m_dir.filePath(u("missing/none.db")), u("test"));
        QSignalSpy failed(&reader, &BackgroundReader::failed);
        bool landed = false;
        const quint64 ticket =
            reader.read([](const QSqlDatabase &d) { return readTexts(d, u("select 1")); },
                        [&](quint64, Counted &&) { landed = true; });
        QVERIFY(failed.wait(10000));
        QCOMPARE(failed.at(0).at(0).value<quint64>(), ticket);
        QVERIFY(!failed.at(0).at(1).toString().isEmpty());
        QVERIFY(!landed);
        QVERIFY(!reader.isReading());
    }
};

QTEST_MAIN(TestBackgroundReader)
#include "test_backgroundreader.moc"
