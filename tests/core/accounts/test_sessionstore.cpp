#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/source/onsalejob.h"
#include "dbtests.h"
#include "secretaudit.h"
#include "simjobs.h"
#include "topsimprocess.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace sp;
using State = StoredSession::State;

namespace {

const QString kKey = QStringLiteral("6100e15c8f0a2b7d9ZZ4d1e0c3b2a17f05e2d8c61234567");

QDateTime utc(const char *text)
{
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// A result page as the container writes it, with the given top_parameters text.
QString resultPage(const QString &parameters)
{
    return QStringLiteral("<html><body><PRE>top_appkey=12345678&amp;top_parameters=") +
           QString::fromLatin1(parameters.toUtf8().toBase64()) +
           QStringLiteral("&amp;top_session=") + kKey +
           QStringLiteral("&amp;top_sign=abc=</PRE></body></html>");
}

} // namespace

class TestSessionStore final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString dbPath() const { return m_dir.filePath(QStringLiteral("TBData/TBData.db")); }
    QSqlDatabase db() const { return Database::connection(); }

private slots:
    void init()
    {
        QVERIFY(Database::open(dbPath()).ok());
        test::exec(QStringLiteral("delete from _Session"));
    }
    void cleanup() { Database::close(); }

    void storedSessionIsValidUntilItsExpiry()
    {
        const QDateTime expires = utc("2031-05-01T08:00:00");
        QVERIFY(StoreSession(db(), QStringLiteral(" shopA "), kKey, expires).ok);

        StoredSession s = LoadSession(db(), QStringLiteral("shopA"), expires.addSecs(-1));
        QCOMPARE(int(s.state), int(State::Valid));
        QCOMPARE(s.key, kKey);
        QCOMPARE(s.expiresAt, expires);
        // Account names compare as the account box does: trimmed, in any case.
        QCOMPARE(int(LoadSession(db(), QStringLiteral("SHOPA "), expires.addSecs(-1)).state),
                 int(State::Valid));
        QCOMPARE(int(LoadSession(db(), QStringLiteral("shopB"), expires.addSecs(-1)).state),
                 int(State::None));

        // At the expiry it is gone for use, and the key is not handed out any more.
        s = LoadSession(db(), QStringLiteral("shopA"), expires);
        QCOMPARE(int(s.state), int(State::Expired));
        QVERIFY(s.key.isEmpty());
        QCOMPARE(s.expiresAt, expires);

        // A new login replaces it; a logout removes it.
        const QString key2 = QStringLiteral("6200aa");
        QVERIFY(StoreSession(db(), QStringLiteral("shopA"), key2, expires.addDays(1)).ok);
        s = LoadSession(db(), QStringLiteral("shopA"), expires);
        QCOMPARE(int(s.state), int(State::Valid));
        QCOMPARE(s.key, key2);
        QCOMPARE(test::scalar(QStringLiteral("select count(*) from _Session")),
                 QStringLiteral("1"));
        QVERIFY(DeleteSession(db(), QStringLiteral("shopA")));
        QCOMPARE(int(LoadSession(db(), QStringLiteral("shopA"), expires).state), int(State::None));
        QVERIFY(DeleteSession(db(), QStringLiteral("shopA")));
    }

    void nothingIsStoredWithoutKeyOrExpiry()
    {
        QVERIFY(
            !StoreSession(db(), QStringLiteral("shopA"), QString(), utc("2031-01-01T00:00:00")).ok);
        const SessionWrite w = StoreSession(db(), QStringLiteral("shopA"), kKey, QDateTime());
        QVERIFY(!w.ok);
        QVERIFY(!w.error.isEmpty());
        QVERIFY(!w.error.contains(kKey));
        QCOMPARE(test::scalar(QStringLiteral("select count(*) from _Session")),
                 QStringLiteral("0"));
    }

    void keyIsNeverInTheFileInTheClear()
    {
        QVERIFY(StoreSession(db(), QStringLiteral("shopA"), kKey, utc("2031-01-01T00:00:00")).ok);
        QVERIFY(StoreSession(db(), QStringLiteral("店铺乙"), kKey + QStringLiteral("b"),
                             utc("2031-01-01T00:00:00"))
                    .ok);
        Database::close();
        test::SecretAudit audit;
        audit.addSecret(QStringLiteral("session key"), kKey);
        audit.addFolder(m_dir.path());
        const QList<test::SecretAudit::Finding> found = audit.scan();
        QVERIFY(audit.scannedPlaces().contains(dbPath()));
        QVERIFY2(found.isEmpty(), qPrintable(test::SecretAudit::describe(found)));
        QVERIFY(Database::open(dbPath()).ok());
        QCOMPARE(LoadSession(db(), QStringLiteral("店铺乙"), utc("2030-01-01T00:00:00")).key,
                 kKey + QStringLiteral("b"));
    }

    // A value that does not decipher to what was stored for this account is no session.
    void damagedOrForeignValueIsNoSession_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("one character changed")
            << QStringLiteral("update _Session set SessionKey = substr(SessionKey, 1, 5) || "
                              "case substr(SessionKey, 6, 1) when 'A' then 'B' else 'A' end || "
                              "substr(SessionKey, 7) where UserName='shopA'");
        QTest::newRow("cut short") << QStringLiteral(
            "update _Session set SessionKey = substr(SessionKey, 1, 12) where UserName='shopA'");
        QTest::newRow("empty") << QStringLiteral(
            "update _Session set SessionKey = '' where UserName='shopA'");
        QTest::newRow("not the encoding")
            << QStringLiteral("update _Session set SessionKey = '%%%\x01 ' where UserName='shopA'");
        QTest::newRow("another account's value")
            << QStringLiteral("update _Session set SessionKey = (select SessionKey from _Session "
                              "where UserName='shopB') where UserName='shopA'");
        QTest::newRow("expiry moved")
            << QStringLiteral("update _Session set ExpiresAt = ExpiresAt + 86400000 "
                              "where UserName='shopA'");
        QTest::newRow("expiry not a number")
            << QStringLiteral("update _Session set ExpiresAt = 'soon' where UserName='shopA'");
    }

    void damagedOrForeignValueIsNoSession()
    {
        QFETCH(QString, sql);
        const QDateTime expires = utc("2031-01-01T00:00:00");
        QVERIFY(StoreSession(db(), QStringLiteral("shopA"), kKey, expires).ok);
        QVERIFY(StoreSession(db(), QStringLiteral("shopB"), kKey, expires).ok);
        for (const QString &statement : sql.split(QStringLiteral("; ")))
            test::exec(statement);
        const StoredSession s = LoadSession(db(), QStringLiteral("shopA"), expires.addDays(-1));
        QCOMPARE(int(s.state), int(State::None));
        QVERIFY(s.key.isEmpty());
        // The other account's session is untouched by it.
        QCOMPARE(LoadSession(db(), QStringLiteral("shopB"), expires.addDays(-1)).key, kKey);
    }

    void expiryComesFromTheResultPage_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime now = utc("2026-12-17T10:00:00");
        const qint64 ts = utc("2026-12-17T09:59:58").toMSecsSinceEpoch();
        QTest::newRow("ts and expires_in")
            << resultPage(QStringLiteral("expires_in=86400&re_expires_in=0&r1_expires_in=1800&"
                                         "ts=%1&visitor_nick=店铺")
                              .arg(ts))
            << utc("2026-12-18T09:59:58");
        QTest::newRow("without ts: from now")
            << resultPage(QStringLiteral("re_expires_in=0&expires_in=3600")) << now.addSecs(3600);
        QTest::newRow("expires_in zero") << resultPage(QStringLiteral("expires_in=0&ts=%1").arg(ts))
                                         << utc("2026-12-17T09:59:58");
        QTest::newRow("percent-encoded")
            << QStringLiteral("<PRE>top_parameters=") +
                   QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(
                       QStringLiteral("expires_in=60&ts=%1&x=1").arg(ts).toLatin1().toBase64()))) +
                   QStringLiteral("&top_session=x</PRE>")
            << utc("2026-12-17T10:00:58");
        QTest::newRow("without expires_in")
            << resultPage(QStringLiteral("re_expires_in=0&ts=%1").arg(ts)) << QDateTime();
        QTest::newRow("negative") << resultPage(QStringLiteral("expires_in=-5")) << QDateTime();
        QTest::newRow("not a number")
            << resultPage(QStringLiteral("expires_in=long")) << QDateTime();
        QTest::newRow("not base64")
            << QStringLiteral("<PRE>top_parameters=%%%&top_session=x</PRE>") << QDateTime();
        QTest::newRow("no parameters")
            << QStringLiteral("<PRE>top_appkey=1&top_session=x</PRE>") << QDateTime();
        QTest::newRow("no page") << QString() << QDateTime();
    }

    void expiryComesFromTheResultPage()
    {
        QFETCH(QString, html);
        QFETCH(QDateTime, expected);
        const QDateTime got = SessionExpiryFromResultPage(html, utc("2026-12-17T10:00:00"));
        QCOMPARE(got.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(got, expected);
    }

    // The short authorisation has its own lifetime (w2_expires_in, apart from the session's):
    // it is read from the page, stored with the session and said in one line.
    void priceRightsHaveTheirOwnLifetime()
    {
        const QDateTime now = utc("2026-12-17T10:00:00");
        const qint64 ts = now.toMSecsSinceEpoch();
        const QString wide = resultPage(
            QStringLiteral("expires_in=86400&w1_expires_in=86400&w2_expires_in=1800&ts=%1")
                .arg(ts));
        QCOMPARE(PriceRightsFromResultPage(wide, now), now.addSecs(1800));
        QCOMPARE(SessionExpiryFromResultPage(wide, now), now.addSecs(86400));
        const QString plain =
            resultPage(QStringLiteral("expires_in=86400&w2_expires_in=0&ts=%1").arg(ts));
        QCOMPARE(PriceRightsFromResultPage(plain, now), now);
        QVERIFY(
            !PriceRightsFromResultPage(resultPage(QStringLiteral("expires_in=60")), now).isValid());

        QVERIFY(
            StoreSession(db(), QStringLiteral("shopA"), kKey, now.addSecs(86400), now.addSecs(1800))
                .ok);
        QVERIFY(StoreSession(db(), QStringLiteral("shopB"), kKey, now.addSecs(86400)).ok);
        const StoredSession a = LoadSession(db(), QStringLiteral("shopA"), now);
        QCOMPARE(a.priceRightsUntil, now.addSecs(1800));
        QVERIFY(PriceRightsText(a, now).contains(SessionTimeText(now.addSecs(1800))));
        QVERIFY(PriceRightsText(a, now.addSecs(1801)).contains(QStringLiteral("获取短授权")));
        const StoredSession b = LoadSession(db(), QStringLiteral("shopB"), now);
        QVERIFY(!b.priceRightsUntil.isValid());
        QVERIFY(PriceRightsText(b, now).contains(QStringLiteral("获取短授权")));
    }

    // A job that meets the gateway's "session expired" forgets the stored session of that key;
    // a newer login's session of the account, and other accounts' sessions, stay.
    void gatewayRefusalForgetsThatSession()
    {
        test::TopsimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        setAppConfig(sim.appConfig(m_dir.filePath(QStringLiteral("program/"))));
        const QString seller = QStringLiteral("测试卖家");
        const QString refused = sim.createSession(seller);
        const QString newer = sim.createSession(seller);
        QVERIFY(!refused.isEmpty() && !newer.isEmpty());
        QCOMPARE(sim.post(QStringLiteral("/__sim/expire"),
                          QByteArray("session=") + QUrl::toPercentEncoding(refused)),
                 200);
        const QDateTime later = QDateTime::currentDateTimeUtc().addDays(1);
        WatchRefusedSessions();
        WatchRefusedSessions(); // a second call must not forget twice or differently

        const auto run = [&] {
            OnSaleJob job;
            return test::RunToEnd(job, test::SimContext(sim, refused, seller)).kind;
        };
        QVERIFY(StoreSession(db(), seller, newer, later).ok);
        QVERIFY(StoreSession(db(), QStringLiteral("shopB"), refused, later).ok);
        QCOMPARE(run(), JobEndKind::SessionInvalid);
        QCOMPARE(LoadSession(db(), seller).key, newer);
        QCOMPARE(LoadSession(db(), QStringLiteral("shopB")).key, refused);

        QVERIFY(StoreSession(db(), seller, refused, later).ok);
        QCOMPARE(run(), JobEndKind::SessionInvalid);
        QCOMPARE(int(LoadSession(db(), seller).state), int(State::None));
        QCOMPARE(LoadSession(db(), QStringLiteral("shopB")).key, refused);
    }

    void textsNameAccountTimeAndTheWayBack()
    {
        const QDateTime at = utc("2026-12-17T09:30:00");
        const QString time = SessionTimeText(at);
        QCOMPARE(time, at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        const QString window = SessionExpiredText(QStringLiteral("shopA"), at, LoginAgain::Window);
        const QString cli =
            SessionExpiredText(QStringLiteral("shopA"), at, LoginAgain::CommandLine);
        for (const QString &text : {window, cli}) {
            QVERIFY2(text.contains(QStringLiteral("\"shopA\"")) && text.contains(time) &&
                         text.contains(QStringLiteral("过期")) && !text.contains(QLatin1Char('\n')),
                     qPrintable(text));
        }
        QVERIFY(window.contains(QStringLiteral("\"登录\"")));
        QVERIFY(cli.contains(QStringLiteral("stockpilot-cli login --account \"shopA\"")));
        QVERIFY(SessionValidText(QStringLiteral("shopA"), at).contains(time));
        // Each place its own spelling: the window's 帐号, the command line's 账号.
        QVERIFY(window.startsWith(QStringLiteral("帐号 ")));
        QVERIFY(cli.startsWith(QStringLiteral("账号 ")));
        QVERIFY(SessionValidText(QStringLiteral("shopA"), at, LoginAgain::CommandLine)
                    .startsWith(QStringLiteral("账号 ")));
        QVERIFY(SessionRefusedText(QStringLiteral("shopA"), LoginAgain::CommandLine)
                    .startsWith(QStringLiteral("账号 ")));
    }
};

QTEST_GUILESS_MAIN(TestSessionStore)
#include "test_sessionstore.moc"
