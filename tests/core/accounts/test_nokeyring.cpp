#include "core/accounts/accountstore.h"
#include "core/accounts/appkeystore.h"
#include "core/accounts/secretstore.h"
#include "core/db/database.h"
#include "core/top/topdebuglog.h"
#include "keyringsession.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

// Where no keyring exists (no D-Bus session at all, or a bus on which nothing offers the
// Secret Service; SP_TEST_NO_KEYRING names which) secrets stay enciphered in the database, as
// before, and the debug log says so once.
class TestNoKeyring final : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::KeyringSession> m_session;
    QTemporaryDir m_dir;
    QStringList m_debug;

    QSqlDatabase db() const { return Database::connection(); }
    QByteArray databaseBytes() const
    {
        QSqlQuery(db()).exec(QStringLiteral("pragma wal_checkpoint(TRUNCATE)"));
        QFile f(m_dir.filePath(QStringLiteral("TBData/TBData.db")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        const bool bus = qgetenv("SP_TEST_NO_KEYRING") == "bus";
        m_session = std::make_unique<test::KeyringSession>(
            bus ? test::KeyringSession::Kind::BusWithoutKeyring
                : test::KeyringSession::Kind::NoBus);
        QVERIFY2(m_session->start(), qPrintable(m_session->errorString()));
        QVERIFY(Database::open(m_dir.filePath(QStringLiteral("TBData/TBData.db"))).ok());
    }
    void cleanupTestCase()
    {
        TopDebugLog::setSink({});
        Database::close();
    }

    void secretsStayEncipheredAndTheLogSaysSoOnce()
    {
        const QString password = QStringLiteral("无钥匙环pw1");
        const QString secret = QStringLiteral("0123456789abcdef0123456789abcdef");
        // The log is closed at first: the line waits for it.
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("first"), QStringLiteral("f1"), {}, {}}).ok);
        TopDebugLog::setSink([this](const QString &line) { m_debug.append(line); });
        const AccountSaveResult r =
            SaveAccount(db(), {0, QStringLiteral("店铺"), password, {}, {}});
        QVERIFY(r.ok);
        QCOMPARE(r.notice, QString()); // no keyring is no news for the user
        const AppKeySaveResult k = SaveAppKey(db(), true, QStringLiteral("12345678"), secret);
        QVERIFY(k.ok);
        QCOMPARE(k.notice, QString());
        QVERIFY(SaveAccount(db(), {0, QStringLiteral("third"), QStringLiteral("t3"), {}, {}}).ok);

        QCOMPARE(m_debug.size(), 1);
        QVERIFY2(m_debug.first().startsWith(QStringLiteral("系统钥匙环不可用(")),
                 qPrintable(m_debug.first()));
        for (const QString &s : {password, secret, QStringLiteral("f1"), QStringLiteral("t3")})
            QVERIFY(!m_debug.first().contains(s));

        for (const Account &a : LoadAccounts(db())) {
            QVERIFY2(!SecretStore::isReference(a.storedPassword), qPrintable(a.userName));
            QCOMPARE(a.storedPassword,
                     EncipherPassword(ReadStoredPassword(a.storedPassword, a.userName).password,
                                      a.userName)
                         .stored);
        }
        QCOMPARE(ReadStoredPassword(LoadAccounts(db()).at(1).storedPassword, QStringLiteral("店铺"))
                     .password,
                 password);
        QCOMPARE(LoadAppKeyRow(db()).appSecret, secret);
        const QByteArray bytes = databaseBytes();
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(!bytes.contains(secret.toLatin1()));

        // A delete needs no keyring either.
        const AccountDeleteResult d = DeleteAccounts(db(), {LoadAccounts(db()).first().uniqid});
        QVERIFY(d.ok);
        QCOMPARE(d.notice, QString());
        QCOMPARE(LoadAccounts(db()).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestNoKeyring)
#include "test_nokeyring.moc"
