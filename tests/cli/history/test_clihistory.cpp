#include "cliprocess.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/sync/runhistory.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

using namespace sp;
using sp::test::CliFolder;
using sp::test::CliResult;

namespace {

const QString kTitle = QStringLiteral("连衣裙, \"特价\"\n新款");

struct Seeded
{
    qint64 stock = 0;
    qint64 held = 0;
    qint64 price = 0;
};

// Three runs in the folder's database: a stock run by the plan with an accepted and a refused
// row, a held stock run, and a price run of another account by the command line.
Seeded seed(const CliFolder &folder, QString *error)
{
    const auto opened = Database::open(folder.dataFolder() + QStringLiteral("TBData/TBData.db"));
    if (!opened.ok()) {
        *error = opened.message;
        return {};
    }
    const RunHistory h(Database::connection());
    Seeded s;
    s.stock = h.startRun({QStringLiteral("目标店"),
                          RunJob::Stock,
                          {RunTrigger::Plan, 0, false},
                          QStringLiteral("full"),
                          2});
    h.addRow(s.stock, {QStringLiteral("1"),
                       QStringLiteral("7001"),
                       QStringLiteral("31"),
                       {},
                       kTitle,
                       QStringLiteral("num"),
                       QStringLiteral("5"),
                       QStringLiteral("8"),
                       true,
                       {}});
    h.addRow(s.stock, {QStringLiteral("2"),
                       QStringLiteral("7002"),
                       {},
                       {},
                       QStringLiteral("草帽"),
                       QStringLiteral("num"),
                       QStringLiteral("4"),
                       QStringLiteral("0"),
                       false,
                       QStringLiteral("上传库存失败. 错误原因: 15,Remote service error")});
    h.endRun(s.stock, RunOutcome::Failed, QStringLiteral("上传库存失败."));
    s.held = h.recordHeld({QStringLiteral("目标店"),
                           RunJob::Stock,
                           {RunTrigger::Plan, 0, false},
                           QStringLiteral("full"),
                           40},
                          QStringLiteral("源店铺宝贝只有上次的 50%"));
    s.price =
        h.startRun({QStringLiteral("别家"), RunJob::Price, {RunTrigger::Cli, 0, true}, {}, 1});
    h.endRun(s.price, RunOutcome::Completed, {});
    Database::close();
    if (!s.stock || !s.held || !s.price)
        *error = QStringLiteral("runs not stored");
    return s;
}

QList<qint64> ids(const QJsonObject &json)
{
    QList<qint64> out;
    for (const auto &v : json.value(QStringLiteral("runs")).toArray())
        out.append(v.toObject().value(QStringLiteral("id")).toInteger());
    return out;
}

} // namespace

class TestCliHistory : public QObject
{
    Q_OBJECT

private slots:
    // The runs newest first, with their trigger, result and held reason; filtered by account
    // and job.
    void listsRuns()
    {
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        QString error;
        const Seeded s = seed(folder, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        CliResult r = folder.run({QStringLiteral("history"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QJsonObject json = r.json(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(ids(json), (QList<qint64>{s.price, s.held, s.stock}));
        const QJsonArray runs = json.value(QStringLiteral("runs")).toArray();
        const QJsonObject held = runs.at(1).toObject();
        QCOMPARE(held.value(QStringLiteral("result")).toString(), QStringLiteral("held"));
        QCOMPARE(held.value(QStringLiteral("trigger")).toString(), QStringLiteral("plan"));
        QCOMPARE(held.value(QStringLiteral("held_reason")).toString(),
                 QStringLiteral("源店铺宝贝只有上次的 50%"));
        const QJsonObject stock = runs.at(2).toObject();
        QCOMPARE(stock.value(QStringLiteral("job")).toString(), QStringLiteral("stock"));
        QCOMPARE(stock.value(QStringLiteral("done")).toInt(), 1);
        QCOMPARE(stock.value(QStringLiteral("failed")).toInt(), 1);
        QCOMPARE(stock.value(QStringLiteral("result")).toString(), QStringLiteral("failed"));
        QVERIFY(runs.at(0).toObject().value(QStringLiteral("overridden")).toBool());

        r = folder.run({QStringLiteral("history"), QStringLiteral("--json"),
                        QStringLiteral("--account"), QStringLiteral("目标店"),
                        QStringLiteral("--job"), QStringLiteral("stock")});
        QCOMPARE(ids(r.json()), (QList<qint64>{s.held, s.stock}));
        r = folder.run({QStringLiteral("history"), QStringLiteral("--json"),
                        QStringLiteral("--job"), QStringLiteral("price")});
        QCOMPARE(ids(r.json()), (QList<qint64>{s.price}));

        // The human table names the held run's reason on its line, with Chinese values under
        // its Chinese headers (the codes are for --csv and --json).
        r = folder.run({QStringLiteral("history")});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.outText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QVERIFY2(!lines.at(2).contains(QStringLiteral("held")) &&
                     lines.at(2).contains(QStringLiteral("已拦截")) &&
                     lines.at(2).contains(QStringLiteral("源店铺宝贝只有上次的 50%")),
                 qPrintable(r.outText()));
    }

    // The rows of a run as JSON, as CSV (the window's export, a title with a comma, quotes and
    // a line break kept) and exported to a GBK file.
    void showsAndExportsRows()
    {
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        QString error;
        const Seeded s = seed(folder, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString run = QString::number(s.stock);

        CliResult r = folder.run(
            {QStringLiteral("history"), QStringLiteral("show"), run, QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        const QJsonObject json = r.json(&error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(
            json.value(QStringLiteral("run")).toObject().value(QStringLiteral("id")).toInteger(),
            s.stock);
        const QJsonArray rows = json.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 2);
        const QJsonObject first = rows.at(0).toObject();
        QCOMPARE(first.value(QStringLiteral("num_iid")).toString(), QStringLiteral("7001"));
        QCOMPARE(first.value(QStringLiteral("sku_id")).toString(), QStringLiteral("31"));
        QCOMPARE(first.value(QStringLiteral("before")).toString(), QStringLiteral("5"));
        QCOMPARE(first.value(QStringLiteral("sent")).toString(), QStringLiteral("8"));
        QCOMPARE(first.value(QStringLiteral("result")).toString(), QStringLiteral("accepted"));
        QCOMPARE(first.value(QStringLiteral("title")).toString(), kTitle);
        QVERIFY(rows.at(1)
                    .toObject()
                    .value(QStringLiteral("result"))
                    .toString()
                    .contains(QStringLiteral("Remote service error")));

        r = folder.run(
            {QStringLiteral("history"), QStringLiteral("show"), run, QStringLiteral("--csv")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.outText(), RunCsvTextFor(folder, s.stock));
        QVERIFY(r.outText().contains(QStringLiteral("\"连衣裙, \"\"特价\"\"\n新款\"")));

        const QString file = folder.filePath(QStringLiteral("run.csv"));
        r = folder.run({QStringLiteral("history"), QStringLiteral("export"), run, file});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(Gbk::decode(f.readAll()), RunCsvTextFor(folder, s.stock));
    }

    // Wrong words exit 2 with one line; a run that does not exist exits 1.
    // A history table lost to damage is built again at the next start, and the user is told;
    // the command still does its work.
    void damagedHistoryIsRecreatedAndSaid()
    {
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        QString error;
        seed(folder, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        {
            const auto opened =
                Database::open(folder.dataFolder() + QStringLiteral("TBData/TBData.db"));
            QVERIFY2(opened.ok(), qPrintable(opened.message));
            QSqlQuery q(Database::connection());
            QVERIFY(q.exec(QStringLiteral("drop table TB_RunRow")));
        }
        Database::close();
        // A command that writes puts the table back and says so; the runs are all kept.
        CliResult r =
            folder.run({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                        QStringLiteral("http://item.taobao.com/item.htm?id=77")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QStringLiteral("已重新建立")), qPrintable(r.describe()));
        r = folder.run({QStringLiteral("history"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(ids(r.json()).size(), 3);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        const QString h = QStringLiteral("history");
        QTest::newRow("unknown job") << QStringList{h, QStringLiteral("--job"), QStringLiteral("x")}
                                     << 2 << QStringLiteral("未知任务 \"x\"");
        QTest::newRow("unknown subcommand")
            << QStringList{h, QStringLiteral("redo")} << 2 << QStringLiteral("未知子命令 \"redo\"");
        QTest::newRow("show without run")
            << QStringList{h, QStringLiteral("show")} << 2 << QStringLiteral("缺少运行编号");
        QTest::newRow("run not a number")
            << QStringList{h, QStringLiteral("show"), QStringLiteral("abc")} << 2
            << QStringLiteral("运行编号应为正整数");
        QTest::newRow("filter on show")
            << QStringList{h, QStringLiteral("show"), QStringLiteral("1"), QStringLiteral("--job"),
                           QStringLiteral("stock")}
            << 2 << QStringLiteral("--job");
        // A run that does not exist is a usage error wherever it is named.
        QTest::newRow("no such run")
            << QStringList{h, QStringLiteral("show"), QStringLiteral("999")} << 2
            << QStringLiteral("没有编号为 999 的运行记录");
        QTest::newRow("no such run to export")
            << QStringList{h, QStringLiteral("export"), QStringLiteral("999"),
                           QStringLiteral("out.csv")}
            << 2 << QStringLiteral("没有编号为 999 的运行记录");
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, says);
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        const CliResult r = folder.run(arguments);
        QVERIFY2(!r.crashed, qPrintable(r.describe()));
        QCOMPARE(r.exitCode, code);
        QVERIFY2(r.errText().contains(says), qPrintable(r.describe()));
        QCOMPARE(r.out, QByteArray());
    }

private:
    static QString RunCsvTextFor(const CliFolder &folder, qint64 run)
    {
        if (!Database::open(folder.dataFolder() + QStringLiteral("TBData/TBData.db")).ok())
            return QStringLiteral("<no database>");
        const QString text = RunCsvText(Database::connection(), run);
        Database::close();
        return text;
    }
};

QTEST_GUILESS_MAIN(TestCliHistory)
#include "test_clihistory.moc"
