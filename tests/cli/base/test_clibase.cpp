#include "cliprocess.h"
#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "worldbuilder.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

using sp::test::CliFolder;
using sp::test::CliResult;
using sp::test::WorldBuilder;

namespace {

QString itemUrl(qint64 id)
{
    return sp::AppConfig::defaults(QDir::tempPath()).itemPageUrl + QString::number(id);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Every byte of the data folder's files, to look for a secret in the clear.
QByteArray folderBytes(const QString &folder)
{
    QByteArray all;
    QDir dir(folder);
    for (const QFileInfo &f : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (f.isDir()) {
            all += folderBytes(f.absoluteFilePath());
            continue;
        }
        QFile file(f.absoluteFilePath());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

} // namespace

class TestCliBase : public QObject
{
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void accounts();
    void statusShowsSessions();
    void addresses();
    void harvestEveryShopType_data();
    void harvestEveryShopType();
    void harvestUnreachable();
    void stopSignalCancelsHarvest();
    void customLists();
    void badImportChangesNothing();
};

void TestCliBase::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    const auto row = [](const char *name, const QStringList &a, const QString &says) {
        QTest::newRow(name) << a << says;
    };
    row("unknown command", {QStringLiteral("frobnicate")},
        QStringLiteral("未知命令 \"frobnicate\""));
    row("unknown option",
        {QStringLiteral("account"), QStringLiteral("list"), QStringLiteral("--bogus")},
        QStringLiteral("未知选项 \"--bogus\""));
    row("unknown subcommand", {QStringLiteral("account"), QStringLiteral("frob")},
        QStringLiteral("未知子命令 \"frob\""));
    row("missing subcommand", {QStringLiteral("list")}, QStringLiteral("缺少子命令"));
    row("unknown list kind",
        {QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("middle")},
        QStringLiteral("未知列表 \"middle\""));
    row("unknown custom list",
        {QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("colour")},
        QStringLiteral("未知列表 \"colour\""));
    row("option of another subcommand",
        {QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("price"),
         QStringLiteral("--append")},
        QStringLiteral("--append"));
    row("global option without value", {QStringLiteral("status"), QStringLiteral("--home")},
        QStringLiteral("--home 缺少值"));
    row("json and csv",
        {QStringLiteral("status"), QStringLiteral("--json"), QStringLiteral("--csv")},
        QStringLiteral("--json 与 --csv"));
    row("csv without rows", {QStringLiteral("status"), QStringLiteral("--csv")},
        QStringLiteral("--csv"));
    row("extra word", {QStringLiteral("status"), QStringLiteral("now")},
        QStringLiteral("多余的参数 \"now\""));
    row("shop type out of range",
        {QStringLiteral("address"), QStringLiteral("harvest"), QStringLiteral("source"),
         QStringLiteral("http://shop1.taobao.com"), QStringLiteral("--type"), QStringLiteral("5")},
        QStringLiteral("--type"));
    row("not an item address",
        {QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
         QStringLiteral("http://example.com/x")},
        QStringLiteral("http://example.com/x"));
    row("unknown account",
        {QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("ghost")},
        QStringLiteral("未知账号 \"ghost\""));
    row("unknown group",
        {QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("target"), itemUrl(5),
         QStringLiteral("--group"), QStringLiteral("没有这组")},
        QStringLiteral("未知的组 \"没有这组\""));
    row("id not in the list",
        {QStringLiteral("address"), QStringLiteral("remove"), QStringLiteral("source"),
         QStringLiteral("77")},
        QStringLiteral("列表中没有宝贝ID \"77\""));
}

void TestCliBase::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    const CliResult r = folder.run(arguments);
    QVERIFY2(!r.crashed, qPrintable(r.describe()));
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().contains(says), qPrintable(r.describe()));
    // One line naming the fault and the usage; nothing on stdout for a script to misread.
    QCOMPARE(r.errText().count(QLatin1Char('\n')), 1);
    QVERIFY2(r.errText().contains(QStringLiteral("用法")) ||
                 r.errText().contains(QStringLiteral("--help")),
             qPrintable(r.describe()));
    QVERIFY(r.out.isEmpty());

    // Without any word: the whole usage on stderr, exit 2; --help puts it on stdout, exit 0.
    const CliResult bare = folder.run({});
    QCOMPARE(bare.exitCode, 2);
    QVERIFY(bare.errText().contains(QStringLiteral("stockpilot-cli status")));
    const CliResult help = folder.run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.outText().contains(QStringLiteral("退出码")));
}

void TestCliBase::accounts()
{
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    const QString password = QStringLiteral("Pw-密码-8472");

    // The password is no argument: a second word is refused and nothing is stored.
    CliResult r = folder.run(
        {QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("店铺A"), password});
    QCOMPARE(r.exitCode, 2);
    r = folder.run({QStringLiteral("account"), QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.json()[QStringLiteral("accounts")].toArray().size(), 0);

    // No line on stdin: no account.
    r = folder.run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("店铺A")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().contains(QStringLiteral("请输入密码")), qPrintable(r.describe()));

    r = folder.run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("店铺A"),
                    QStringLiteral("--json")},
                   password.toUtf8() + "\r\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json()[QStringLiteral("added")].toString(), QStringLiteral("店铺A"));
    r = folder.run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("b-shop")},
                   "other-secret\n");
    QCOMPARE(r.exitCode, 0);
    // A name that is taken is refused, the stored password kept.
    r = folder.run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("店铺A")},
                   "x\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.errText().contains(QStringLiteral("已存在")), qPrintable(r.describe()));

    r = folder.run({QStringLiteral("account"), QStringLiteral("list"), QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    const QJsonArray accounts = r.json()[QStringLiteral("accounts")].toArray();
    QCOMPARE(accounts.size(), 2);
    QCOMPARE(accounts.at(0)[QStringLiteral("name")].toString(), QStringLiteral("店铺A"));
    // Tests have no keyring: the password is enciphered in the database.
    QCOMPARE(accounts.at(0)[QStringLiteral("password_store")].toString(),
             QStringLiteral("database"));

    r = folder.run({QStringLiteral("status"), QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject status = r.json();
    QCOMPARE(status[QStringLiteral("accounts")].toArray().size(), 2);
    QCOMPARE(QDir(status[QStringLiteral("data_folder")].toString()), QDir(folder.dataFolder()));
    QCOMPARE(status[QStringLiteral("source_rows")].toInt(), 0);
    QCOMPARE(status[QStringLiteral("last_source_download")].toString(), QString());

    // The password is nowhere in the clear: not in any output, not in the data folder.
    const QByteArray secret = password.toUtf8();
    for (const QStringList &a :
         {QStringList{QStringLiteral("account"), QStringLiteral("list")},
          QStringList{QStringLiteral("account"), QStringLiteral("list"), QStringLiteral("--csv")},
          QStringList{QStringLiteral("status")}}) {
        r = folder.run(a);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.out.contains(secret) && !r.err.contains(secret));
    }
    QVERIFY(!folderBytes(folder.dataFolder()).contains(secret));

    r = folder.run({QStringLiteral("account"), QStringLiteral("remove"), QStringLiteral("店铺A"),
                    QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.json()[QStringLiteral("removed")].toString(), QStringLiteral("店铺A"));
    r = folder.run({QStringLiteral("account"), QStringLiteral("list"), QStringLiteral("--csv")});
    QCOMPARE(r.outText(), QStringLiteral("name,remark,password_store\r\nb-shop,,database\r\n"));

    // --csv goes through the lists' exporter: a remark a spreadsheet would run stays text.
    QCOMPARE(folder
                 .run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("c-shop"),
                       QStringLiteral("--remark"), QStringLiteral("=1+2")},
                      "pw\n")
                 .exitCode,
             0);
    r = folder.run({QStringLiteral("account"), QStringLiteral("list"), QStringLiteral("--csv")});
    QVERIFY2(r.out.contains("\r\nc-shop,\"'=1+2\",database\r\n"), r.out.constData());
}

void TestCliBase::statusShowsSessions()
{
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    for (const char *name : {"valid", "expired", "never"})
        QCOMPARE(
            folder
                .run({QStringLiteral("account"), QStringLiteral("add"), QString::fromLatin1(name)},
                     "pw\n")
                .exitCode,
            0);
    // Sessions as a login leaves them, written by this process into the folder's database.
    const QString key = QStringLiteral("6100e2f9c4b7a1d3session5k");
    const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(7200);
    const QDateTime past = QDateTime::currentDateTimeUtc().addSecs(-60);
    sp::setAppConfig(sp::AppConfig::load(QDir::tempPath()));
    QVERIFY(sp::Database::open(folder.dataFolder() + QStringLiteral("TBData/TBData.db")).ok());
    QVERIFY(sp::StoreSession(sp::Database::connection(), QStringLiteral("valid"), key, until).ok);
    QVERIFY(sp::StoreSession(sp::Database::connection(), QStringLiteral("expired"), key, past).ok);
    sp::Database::close();

    CliResult r = folder.run({QStringLiteral("status"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    const QJsonArray accounts = r.json()[QStringLiteral("accounts")].toArray();
    QCOMPARE(accounts.size(), 3);
    QHash<QString, QJsonObject> byName;
    for (const QJsonValue &a : accounts)
        byName.insert(a[QStringLiteral("name")].toString(), a.toObject());
    QCOMPARE(byName[QStringLiteral("valid")][QStringLiteral("session")].toString(),
             QStringLiteral("valid"));
    QCOMPARE(QDateTime::fromString(
                 byName[QStringLiteral("valid")][QStringLiteral("session_expires")].toString(),
                 Qt::ISODate),
             until.addMSecs(-until.time().msec()));
    QCOMPARE(byName[QStringLiteral("expired")][QStringLiteral("session")].toString(),
             QStringLiteral("expired"));
    QCOMPARE(byName[QStringLiteral("never")][QStringLiteral("session")].toString(),
             QStringLiteral("none"));
    QVERIFY(!r.outText().contains(key));
    // The human form says how to log in again for the expired one.
    r = folder.run({QStringLiteral("status")});
    QVERIFY(r.outText().contains(QStringLiteral("stockpilot-cli login --account \"expired\"")));
    QVERIFY(r.outText().contains(QStringLiteral("已登录,有效至")));
    QVERIFY(!r.outText().contains(key) && !r.errText().contains(key));
}

void TestCliBase::addresses()
{
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    CliResult r =
        folder.run({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                    itemUrl(1001), itemUrl(1002), itemUrl(1001), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json()[QStringLiteral("added")].toInt(), 2);
    QCOMPARE(r.json()[QStringLiteral("left_out")].toInt(), 1);
    QCOMPARE(r.json()[QStringLiteral("group")].toString(), QStringLiteral("默认组"));
    r = folder.run({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("target"),
                    itemUrl(2001), QStringLiteral("--group"), QStringLiteral("默认组")});
    QCOMPARE(r.exitCode, 0);

    r = folder.run({QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("source"),
                    QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    QJsonArray listed = r.json()[QStringLiteral("addresses")].toArray();
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed.at(0)[QStringLiteral("num_iid")].toString(), QStringLiteral("1001"));
    QCOMPARE(listed.at(0)[QStringLiteral("url")].toString(), itemUrl(1001));
    QCOMPARE(listed.at(0)[QStringLiteral("group")].toString(), QStringLiteral("默认组"));
    QVERIFY(listed.at(0)[QStringLiteral("ticked")].isBool());
    // The two lists stay apart.
    r = folder.run({QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("target"),
                    QStringLiteral("--csv")});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.outText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith(QStringLiteral("num_iid,ticked,group,")));
    QVERIFY(lines.at(1).startsWith(QStringLiteral("2001,")));

    // One id that is not listed removes nothing.
    r = folder.run({QStringLiteral("address"), QStringLiteral("remove"), QStringLiteral("source"),
                    QStringLiteral("1001"), QStringLiteral("2001")});
    QCOMPARE(r.exitCode, 2);
    r = folder.run({QStringLiteral("address"), QStringLiteral("remove"), QStringLiteral("source"),
                    QStringLiteral("1001"), QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.json()[QStringLiteral("removed")].toInt(), 1);
    r = folder.run({QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("source"),
                    QStringLiteral("--json")});
    listed = r.json()[QStringLiteral("addresses")].toArray();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0)[QStringLiteral("num_iid")].toString(), QStringLiteral("1002"));
}

void TestCliBase::harvestEveryShopType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("items");
    QTest::newRow("0 market") << 0 << QStringLiteral("market.taobao.com") << 50;
    QTest::newRow("1 old market") << 1 << QStringLiteral("old.taobao.com") << 45;
    QTest::newRow("2 mall") << 2 << QStringLiteral("mall.tmall.com") << 50;
    QTest::newRow("3 new market") << 3 << QStringLiteral("new.taobao.com") << 50;
    QTest::newRow("4 mall flagship") << 4 << QStringLiteral("flag.tmall.com") << 65;
}

void TestCliBase::harvestEveryShopType()
{
    QFETCH(int, type);
    QFETCH(QString, host);
    QFETCH(int, items);
    const QString nick = host.section(QLatin1Char('.'), 0, 0);
    WorldBuilder world;
    world.shop({nick, host, type}).manyItems(nick, items, 100001);
    CliFolder folder;
    QCOMPARE(folder.prepare(world), QString());
    // Two pages and more: the progress goes to stderr as lines, the result to stdout.
    CliResult r =
        folder.run({QStringLiteral("address"), QStringLiteral("harvest"), QStringLiteral("target"),
                    folder.sim()->shopUrl(host), QStringLiteral("--type"), QString::number(type),
                    QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json()[QStringLiteral("added")].toInt(), items);
    QVERIFY2(r.errText().count(QLatin1Char('\n')) >= 2, qPrintable(r.describe()));
    r = folder.run({QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("target"),
                    QStringLiteral("--json")});
    const QJsonArray listed = r.json()[QStringLiteral("addresses")].toArray();
    QCOMPARE(listed.size(), items);
    QSet<QString> ids;
    for (const QJsonValue &a : listed)
        ids.insert(a[QStringLiteral("num_iid")].toString());
    QVERIFY(ids.contains(QStringLiteral("100001")));
    QVERIFY(ids.contains(QString::number(100000 + items)));
    // --quiet: nothing on stderr.
    r = folder.run({QStringLiteral("address"), QStringLiteral("harvest"), QStringLiteral("source"),
                    folder.sim()->shopUrl(host), QStringLiteral("--type"), QString::number(type),
                    QStringLiteral("--quiet")});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.describe()));
}

void TestCliBase::harvestUnreachable()
{
    WorldBuilder world;
    world.shop({QStringLiteral("gone"), QStringLiteral("gone.taobao.com"), 0})
        .manyItems(QStringLiteral("gone"), 5, 100001);
    CliFolder folder;
    QCOMPARE(folder.prepare(world), QString());
    const QString shop = folder.sim()->shopUrl(QStringLiteral("gone.taobao.com"));
    folder.sim()->stop();
    // Nobody answers: the network message, exit 1, nothing stored.
    CliResult r =
        folder.run({QStringLiteral("address"), QStringLiteral("harvest"), QStringLiteral("source"),
                    shop, QStringLiteral("--type"), QStringLiteral("0")});
    QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
    // stdout is no terminal here: the line carries its time.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] "
                                               "stockpilot-cli address: "))
                 .match(r.errText())
                 .hasMatch(),
             qPrintable(r.errText()));
    r = folder.run({QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("source"),
                    QStringLiteral("--json")});
    QCOMPARE(r.json()[QStringLiteral("addresses")].toArray().size(), 0);
}

void TestCliBase::stopSignalCancelsHarvest()
{
    WorldBuilder world;
    world.shop({QStringLiteral("big"), QStringLiteral("big.taobao.com"), 0})
        .manyItems(QStringLiteral("big"), 120, 100001);
    CliFolder folder;
    QCOMPARE(folder.prepare(world), QString());
    // The second page is slow to come; the signal arrives while the run waits for it. Real
    // time, so that the request does not time out before.
    QVERIFY(folder.sim()->injectDelay(QStringLiteral("*"), 20000, 2));
    QProcessEnvironment env = folder.environment();
    env.remove(QStringLiteral("STOCKPILOT_TEST_TIMESCALE"));
    const auto cli = folder.start({QStringLiteral("address"), QStringLiteral("harvest"),
                                   QStringLiteral("source"),
                                   folder.sim()->shopUrl(QStringLiteral("big.taobao.com")),
                                   QStringLiteral("--type"), QStringLiteral("0")},
                                  env);
    QVERIFY(cli->waitForStarted(60000));
    QTRY_VERIFY_WITH_TIMEOUT(folder.sim()->log().size() >= 1, 60000);
    QCOMPARE(::kill(pid_t(cli->processId()), SIGINT), 0);
    QVERIFY(cli->waitForFinished(15000));
    QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
    QCOMPARE(cli->exitCode(), 1);
    QVERIFY(QString::fromUtf8(cli->readAllStandardError()).contains(QStringLiteral("已取消")));
    // Nothing of the first page was stored, and the folder is free again.
    const CliResult r = folder.run({QStringLiteral("address"), QStringLiteral("list"),
                                    QStringLiteral("source"), QStringLiteral("--json")});
    QCOMPARE(r.json()[QStringLiteral("addresses")].toArray().size(), 0);
    QVERIFY(!QFile::exists(folder.dataFolder() + QStringLiteral("StockPilot.lock")));
}

void TestCliBase::customLists()
{
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    const QString prices = folder.filePath(QStringLiteral("prices.csv"));
    QVERIFY(writeFile(prices,
                      QStringLiteral("主商家编码,价格\r\nA-1,12.50\r\n连衣裙B,9.99\r\n").toUtf8()));
    CliResult r = folder.run({QStringLiteral("list"), QStringLiteral("import"),
                              QStringLiteral("price"), prices, QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json()[QStringLiteral("imported")].toInt(), 2);

    r = folder.run({QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("price"),
                    QStringLiteral("--json")});
    QJsonArray rows = r.json()[QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0)[QStringLiteral("outer_id")].toString(), QStringLiteral("A-1"));
    // A price is a decimal string, as the list shows it.
    QVERIFY(rows.at(0)[QStringLiteral("price")].isString());
    QCOMPARE(rows.at(0)[QStringLiteral("price")].toString(), QStringLiteral("12.5"));

    // The human table lines its columns up by terminal cells: a CJK character takes two.
    r = folder.run({QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("price")});
    const QStringList table = r.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(table.size(), 3);
    const auto cellsBefore = [](const QString &line, const QString &last) {
        const QString head = line.left(line.size() - last.size());
        int cells = 0;
        for (const QChar c : head)
            cells += c.unicode() >= 0x2E80 ? 2 : 1;
        return cells;
    };
    QCOMPARE(cellsBefore(table.at(1), QStringLiteral("12.5")),
             cellsBefore(table.at(0), QStringLiteral("价格")));
    QCOMPARE(cellsBefore(table.at(2), QStringLiteral("9.99")),
             cellsBefore(table.at(0), QStringLiteral("价格")));

    // Stock: quantities are integers; a field with a quote or comma is quoted in CSV.
    const QString stock = folder.filePath(QStringLiteral("stock.csv"));
    QVERIFY(
        writeFile(stock, QStringLiteral("A-1,红\"色,XL,A-1-R,H01,7\nA-1,蓝,L,,H01,-2\n").toUtf8()));
    r = folder.run(
        {QStringLiteral("list"), QStringLiteral("import"), QStringLiteral("stock"), stock});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    r = folder.run({QStringLiteral("list"), QStringLiteral("import"), QStringLiteral("stock"),
                    stock, QStringLiteral("--append"), QStringLiteral("--json")});
    QCOMPARE(r.json()[QStringLiteral("imported")].toInt(), 2);
    r = folder.run({QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("stock"),
                    QStringLiteral("--json")});
    rows = r.json()[QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 4);
    const QJsonObject first = rows.at(0).toObject();
    QCOMPARE(first.keys(), (QStringList{QStringLiteral("color"), QStringLiteral("oldcode"),
                                        QStringLiteral("outer_id"), QStringLiteral("outer_id_sku"),
                                        QStringLiteral("quantity"), QStringLiteral("size")}));
    QCOMPARE(first[QStringLiteral("color")].toString(), QStringLiteral("红\"色"));
    QVERIFY(first[QStringLiteral("quantity")].isDouble());
    QCOMPARE(first[QStringLiteral("quantity")].toInt(), 7);
    QCOMPARE(rows.at(1)[QStringLiteral("quantity")].toInt(), -2);
    r = folder.run({QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("stock"),
                    QStringLiteral("--csv")});
    QCOMPARE(r.outText().section(QStringLiteral("\r\n"), 0, 1),
             QStringLiteral("outer_id,color,size,outer_id_sku,oldcode,quantity\r\n"
                            "A-1,\"红\"\"色\",XL,A-1-R,H01,7"));

    r = folder.run({QStringLiteral("list"), QStringLiteral("clear"), QStringLiteral("stock"),
                    QStringLiteral("--json")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.json()[QStringLiteral("removed")].toInt(), 4);
    r = folder.run({QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("stock"),
                    QStringLiteral("--json")});
    QCOMPARE(r.json()[QStringLiteral("rows")].toArray().size(), 0);
    // The price list is another list.
    r = folder.run({QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("price"),
                    QStringLiteral("--json")});
    QCOMPARE(r.json()[QStringLiteral("rows")].toArray().size(), 2);
}

void TestCliBase::badImportChangesNothing()
{
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    const QString good = folder.filePath(QStringLiteral("good.csv"));
    QVERIFY(writeFile(good, "A-1,10\nB-2,20\n"));
    QCOMPARE(
        folder
            .run({QStringLiteral("list"), QStringLiteral("import"), QStringLiteral("price"), good})
            .exitCode,
        0);
    // The second line is bad: the whole file is refused, the list stays as it was.
    const QString bad = folder.filePath(QStringLiteral("bad.csv"));
    QVERIFY(writeFile(bad, "C-3,30\nD-4,abc\nE-5,50\n"));
    CliResult r = folder.run(
        {QStringLiteral("list"), QStringLiteral("import"), QStringLiteral("price"), bad});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.errText().contains(QStringLiteral("第 2 行")), qPrintable(r.describe()));
    r = folder.run({QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("price"),
                    QStringLiteral("--json")});
    const QJsonArray rows = r.json()[QStringLiteral("rows")].toArray();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(1)[QStringLiteral("outer_id")].toString(), QStringLiteral("B-2"));
    // A file that is not there.
    r = folder.run({QStringLiteral("list"), QStringLiteral("import"), QStringLiteral("price"),
                    folder.filePath(QStringLiteral("missing.csv"))});
    QCOMPARE(r.exitCode, 1);
}

QTEST_GUILESS_MAIN(TestCliBase)
#include "test_clibase.moc"
