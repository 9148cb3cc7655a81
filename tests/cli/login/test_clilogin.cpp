#include "cliprocess.h"
#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "secretaudit.h"
#include "worldbuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTest>
#include <QUrl>

using namespace sp;
using sp::test::CliFolder;
using sp::test::CliResult;
using sp::test::WorldBuilder;

namespace {

const QString kSeller = QStringLiteral("登录卖家");
const QString kPassword = QStringLiteral("login-密码-77");

// A sandbox with one seller, whose account the data folder holds already.
QString prepareSeller(CliFolder &folder)
{
    WorldBuilder world;
    world.sellers({{kSeller, kPassword, {}}});
    if (const QString error = folder.prepare(world); !error.isEmpty())
        return error;
    const CliResult r = folder.run({QStringLiteral("account"), QStringLiteral("add"), kSeller},
                                   kPassword.toUtf8() + '\n');
    return r.exitCode == 0 ? QString() : r.describe();
}

CliResult login(const CliFolder &folder, const QStringList &more = {})
{
    return folder.run(QStringList{QStringLiteral("login"), QStringLiteral("--account"), kSeller} +
                          more,
                      {}, 120000);
}

// The session the data folder keeps for the seller, read as the program reads it.
StoredSession storedSession(const CliFolder &folder)
{
    AppConfig config = AppConfig::defaults(folder.filePath(QStringLiteral("program/")));
    config.applyIni(folder.iniPath());
    setAppConfig(config);
    if (!Database::open(folder.dataFolder() + QStringLiteral("TBData/TBData.db")).ok())
        return {};
    const StoredSession s = LoadSession(Database::connection(), kSeller);
    Database::close();
    return s;
}

} // namespace

class TestCliLogin final : public QObject
{
    Q_OBJECT

private slots:
    // The login runs to the container's answer without a window and keeps the session it
    // gave, until the expiry the container said; the key shows nowhere.
    void loginStoresTheSession()
    {
        CliFolder folder;
        QCOMPARE(prepareSeller(folder), QString());
        // As from cron: no session, no runtime folder; Qt's warning about it is not shown.
        qunsetenv("XDG_RUNTIME_DIR");
        const CliResult r = login(folder);
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY2(!r.errText().contains(QStringLiteral("XDG_RUNTIME_DIR")), qPrintable(r.errText()));
        const StoredSession s = storedSession(folder);
        QCOMPARE(int(s.state), int(StoredSession::State::Valid));
        QCOMPARE(r.outText().trimmed(),
                 SessionValidText(kSeller, s.expiresAt, LoginAgain::CommandLine));
        const qint64 left = QDateTime::currentDateTimeUtc().secsTo(s.expiresAt);
        QVERIFY2(left > 86400 - 300 && left <= 86400, qPrintable(QString::number(left)));
        // It is the key the sandbox issued to this seller.
        QCOMPARE(folder.sim()->post(QStringLiteral("/__sim/expire"),
                                    "expires_in=3600&session=" + QUrl::toPercentEncoding(s.key)),
                 200);

        test::SecretAudit audit;
        audit.addSecret(QStringLiteral("session key"), s.key);
        audit.addSecret(QStringLiteral("password"), kPassword);
        audit.addFolder(folder.dataFolder());
        audit.addText(QStringLiteral("stdout"), r.out);
        audit.addText(QStringLiteral("stderr"), r.err);
        const QList<test::SecretAudit::Finding> found = audit.scan();
        QVERIFY2(found.isEmpty(), qPrintable(test::SecretAudit::describe(found)));
    }

    // account passwd takes the new password from stdin (never an argument); the next login
    // uses it.
    void passwdChangesThePassword()
    {
        CliFolder folder;
        WorldBuilder world;
        world.sellers({{kSeller, kPassword, {}}});
        QCOMPARE(folder.prepare(world), QString());
        CliResult r = folder.run({QStringLiteral("account"), QStringLiteral("add"), kSeller},
                                 "an-old-password\n");
        QCOMPARE(r.exitCode, 0);
        r = folder.run({QStringLiteral("account"), QStringLiteral("passwd"), kSeller, kPassword});
        QCOMPARE(r.exitCode, 2);
        r = folder.run(
            {QStringLiteral("account"), QStringLiteral("passwd"), QStringLiteral("无此账号")},
            kPassword.toUtf8() + '\n');
        QCOMPARE(r.exitCode, 2);
        r = folder.run({QStringLiteral("account"), QStringLiteral("passwd"), kSeller},
                       kPassword.toUtf8() + '\n');
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY(!r.out.contains(kPassword.toUtf8()));
        r = login(folder);
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    }

    // --price-rights goes on from the login to the short authorisation, as the window's
    // "获取短授权" does, and keeps the key that carries the price rights.
    void priceRightsFromTheCommandLine()
    {
        CliFolder folder;
        QCOMPARE(prepareSeller(folder), QString());
        const CliResult r = login(folder, {QStringLiteral("--price-rights")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY2(r.outText().contains(QStringLiteral("已获取短授权,可以更新价格.")),
                 qPrintable(r.outText()));
        const StoredSession s = storedSession(folder);
        QCOMPARE(int(s.state), int(StoredSession::State::Valid));
        int containers = 0;
        bool wide = false;
        for (const QJsonValue &entry : folder.sim()->log()) {
            const QJsonObject e = entry.toObject();
            if (!e.value(QStringLiteral("path")).toString().endsWith(QStringLiteral("/container")))
                continue;
            ++containers;
            wide = wide || e.value(QStringLiteral("params"))
                               .toObject()
                               .value(QStringLiteral("scope"))
                               .toString()
                               .contains(QStringLiteral("usergrade"));
        }
        QVERIFY2(containers >= 2 && wide, qPrintable(QString::number(containers)));
        // The stored key is the one the container gave with the wider scope: the sandbox
        // answers its price rights as still in force.
        QByteArray body;
        QCOMPARE(folder.sim()->post(QStringLiteral("/__sim/pricerights"),
                                    "expires_in=60&session=" + QUrl::toPercentEncoding(s.key),
                                    &body),
                 200);
    }

    // Whatever the shop puts before the user ends the run with the way to go on; nothing is
    // stored.
    void shopAsksTheUser_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("verification code")
            << QStringLiteral("captcha") << kPassword << QStringLiteral("店铺要求输入验证码");
        QTest::newRow("second verification")
            << QStringLiteral("second_verify") << kPassword << QStringLiteral("店铺要求二次验证");
        QTest::newRow("confirmation")
            << QStringLiteral("confirm") << kPassword << QStringLiteral("店铺要求确认授权");
        QTest::newRow("wrong password")
            << QString() << QStringLiteral("not-the-password")
            << QStringLiteral("店铺拒绝了登录: 您输入的密码和账户名不匹配，请重新输入");
    }

    void shopAsksTheUser()
    {
        QFETCH(QString, flag);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        CliFolder folder;
        WorldBuilder world;
        world.sellers({{kSeller, kPassword, {}}});
        QCOMPARE(folder.prepare(world), QString());
        CliResult r = folder.run({QStringLiteral("account"), QStringLiteral("add"), kSeller},
                                 password.toUtf8() + '\n');
        QCOMPARE(r.exitCode, 0);
        if (!flag.isEmpty())
            QVERIFY(folder.sim()->setSellerLogin(kSeller, {{flag, true}}));
        r = login(folder, {QStringLiteral("--quiet")});
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
        QVERIFY(r.out.isEmpty());
        // The whole message is the last line.
        const QString err = r.errText().trimmed().split(QLatin1Char('\n')).last();
        QVERIFY2(err.contains(QStringLiteral("\"") + kSeller + QStringLiteral("\" 登录未完成: ") +
                              reason + QStringLiteral(". 请在 StockPilot 中点击\"登录\"登录一次")),
                 qPrintable(err));
        QCOMPARE(int(storedSession(folder).state), int(StoredSession::State::None));
    }

    // A container that cannot be reached fails at once; one that never answers runs into the
    // time-out.
    void unreachableAndSilentContainer()
    {
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        CliResult r = folder.run({QStringLiteral("account"), QStringLiteral("add"), kSeller},
                                 kPassword.toUtf8() + '\n');
        QCOMPARE(r.exitCode, 0);
        r = login(folder);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("登录失败: 无法正常访问互联网")),
                 qPrintable(r.describe()));

        // Connections are taken (the kernel's backlog) and never answered.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        AppConfig config = AppConfig::defaults(folder.filePath(QStringLiteral("program/")));
        config.applyIni(folder.iniPath());
        config.containerUrl =
            QStringLiteral("http://127.0.0.1:%1/container").arg(silent.serverPort());
        QVERIFY(config.writeAddressIni(folder.iniPath()));
        r = login(folder, {QStringLiteral("--timeout"), QStringLiteral("0.5")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("登录超时: 0.5 秒内没有完成.")),
                 qPrintable(r.describe()));
        QCOMPARE(int(storedSession(folder).state), int(StoredSession::State::None));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("no account")
            << QStringList{QStringLiteral("login")} << QStringLiteral("--account");
        QTest::newRow("unknown account")
            << QStringList{QStringLiteral("login"), QStringLiteral("--account"),
                           QStringLiteral("无此账号")}
            << QStringLiteral("无此账号");
        QTest::newRow("bad time-out")
            << QStringList{QStringLiteral("login"), QStringLiteral("--account"), kSeller,
                           QStringLiteral("--timeout"), QStringLiteral("-1")}
            << QStringLiteral("--timeout");
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        const CliResult r = folder.run(arguments);
        QVERIFY2(r.exitCode == 2, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(says), qPrintable(r.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCliLogin)
#include "test_clilogin.moc"
