#include "cliprocess.h"
#include "core/accounts/sessionstore.h"
#include "core/db/database.h"
#include "core/sync/runhistory.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::CliFolder;
using sp::test::CliResult;
using sp::test::WorldBuilder;

namespace {

const QString kSeller = QStringLiteral("目标店");
const QString kSession = QStringLiteral("cli-undo-session");
const QString kUpdate = QStringLiteral("taobao.item.quantity.update");

// What a stock run left in the shop: it set the bag from 5 to 20 and the dress's white SKU
// from 3 to 8; the scarf it set from 2 to 4 has been sold down to 1 since.
constexpr qint64 kBag = 6002;
constexpr qint64 kDress = 6001; // SKU 61
constexpr qint64 kScarf = 6003;

WorldBuilder world()
{
    WorldBuilder w;
    w.shop({kSeller, QStringLiteral("seller.taobao.com"), 0});
    const QString onsale = QStringLiteral("onsale");
    w.items(kSeller, {{kDress, QStringLiteral("连衣裙"), QStringLiteral("35.00"), 0, onsale,
                       QStringLiteral("A1")},
                      {kBag, QStringLiteral("帆布包"), QStringLiteral("12.00"), 20, onsale,
                       QStringLiteral("B1")},
                      {kScarf, QStringLiteral("围巾"), QStringLiteral("9.00"), 1, onsale,
                       QStringLiteral("C1")}});
    w.skus(
        {{kDress, 61, QStringLiteral("1627207:28320:颜色分类:白色"), 8, QStringLiteral("A1-W")},
         {kDress, 62, QStringLiteral("1627207:28341:颜色分类:黑色"), 5, QStringLiteral("A1-B")}});
    w.sellers({{kSeller, QStringLiteral("pw"), kSession}});
    return w;
}

} // namespace

class CliUndoTest final : public QObject
{
    Q_OBJECT

    std::unique_ptr<CliFolder> m_folder;
    qint64 m_run = 0;  // the stock run described above
    qint64 m_held = 0; // a held run of the same account

    CliResult cli(const QStringList &arguments) const { return m_folder->run(arguments); }
    qint64 shopQuantity(qint64 numIid, qint64 skuId = 0) const
    {
        const QJsonObject item = m_folder->sim()->item(numIid);
        if (skuId == 0)
            return item.value(QStringLiteral("num")).toInteger(-1);
        for (const auto &s : item.value(QStringLiteral("skus")).toArray())
            if (s.toObject().value(QStringLiteral("sku_id")).toInteger() == skuId)
                return s.toObject().value(QStringLiteral("quantity")).toInteger(-1);
        return -1;
    }
    int writes() const { return int(m_folder->sim()->gatewayCalls(kUpdate).size()); }

    // The account with its stored session, its records in the target list and the runs.
    bool seed()
    {
        if (m_folder->run({QStringLiteral("account"), QStringLiteral("add"), kSeller}, "pw\n")
                .exitCode != 0)
            return false;
        const auto opened =
            Database::open(m_folder->dataFolder() + QStringLiteral("TBData/TBData.db"));
        if (!opened.ok())
            return false;
        const QSqlDatabase db = Database::connection();
        bool ok =
            StoreSession(db, kSeller, kSession, QDateTime::currentDateTimeUtc().addDays(1)).ok;
        const RunHistory h(db);
        m_run = h.startRun(
            {kSeller, RunJob::Stock, {RunTrigger::Plan, 0, false}, QStringLiteral("full"), 3});
        struct Row
        {
            qint64 numIid;
            QString skuId;
            QString before;
            QString sent;
            QString now;
        };
        const QList<Row> rows{
            {kBag, QString(), QStringLiteral("5"), QStringLiteral("20"), QStringLiteral("20")},
            {kDress, QStringLiteral("61"), QStringLiteral("3"), QStringLiteral("8"),
             QStringLiteral("8")},
            {kScarf, QString(), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("1")}};
        for (const Row &r : rows) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num) "
                                     "values (?, 't', ?, ?, ?)"));
            q.addBindValue(kSeller);
            q.addBindValue(QString::number(r.numIid));
            q.addBindValue(r.skuId);
            q.addBindValue(r.now.toLongLong());
            ok = ok && q.exec();
            ok = ok && h.addRow(m_run, {q.lastInsertId().toString(), QString::number(r.numIid),
                                        r.skuId, QString(), QStringLiteral("t"),
                                        QStringLiteral("num"), r.before, r.sent, true, QString()});
        }
        ok = ok && h.endRun(m_run, RunOutcome::Completed, QString());
        m_held = h.recordHeld(
            {kSeller, RunJob::Stock, {RunTrigger::Plan, 0, false}, QStringLiteral("full"), 3},
            QStringLiteral("已暂停"));
        Database::close();
        return ok && m_run != 0 && m_held != 0;
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<CliFolder>();
        QCOMPARE(m_folder->prepare(world()), QString());
        QVERIFY(seed());
    }
    void cleanup() { m_folder.reset(); }

    // With --yes: the rows the shop still holds as the run left them go back, the one sold
    // since is listed and kept; the undo is a run of its own and is read back.
    void undoWithYes()
    {
        const CliResult r =
            cli({QStringLiteral("history"), QStringLiteral("undo"), QString::number(m_run),
                 QStringLiteral("--yes"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(shopQuantity(kBag), 5);
        QCOMPARE(shopQuantity(kDress, 61), 3);
        QCOMPARE(shopQuantity(kDress, 62), 5);
        QCOMPARE(shopQuantity(kScarf), 1);
        QCOMPARE(writes(), 2);

        const QJsonObject doc = r.json();
        QCOMPARE(doc.value(QStringLiteral("run")).toInteger(), m_run);
        QVERIFY(doc.value(QStringLiteral("completed")).toBool());
        QCOMPARE(doc.value(QStringLiteral("written")).toArray().size(), 2);
        const QJsonArray skipped = doc.value(QStringLiteral("skipped")).toArray();
        QCOMPARE(skipped.size(), 1);
        QCOMPARE(skipped.first().toObject().value(QStringLiteral("num_iid")).toString(),
                 QString::number(kScarf));
        QCOMPARE(skipped.first().toObject().value(QStringLiteral("shop")).toString(),
                 QStringLiteral("1"));
        QCOMPARE(doc.value(QStringLiteral("read_back")).toString(),
                 QStringLiteral("已核对 2 项, 0 项与上传值不一致"));

        // The history lists the undo as a run of the command line that undoes the first.
        const qint64 undo = doc.value(QStringLiteral("undo_run")).toInteger();
        QVERIFY(undo > m_held);
        const CliResult list = cli({QStringLiteral("history"), QStringLiteral("--json")});
        const QJsonObject newest =
            list.json().value(QStringLiteral("runs")).toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("id")).toInteger(), undo);
        QCOMPARE(newest.value(QStringLiteral("undo_of")).toInteger(), m_run);
        QCOMPARE(newest.value(QStringLiteral("trigger")).toString(), QStringLiteral("cli"));
    }

    // The undo is checked by the safety rules like an upload: held with 4 and nothing
    // written; --override-guards lets it through, recorded as overridden.
    void undoThroughTheGuards()
    {
        {
            QFile ini(m_folder->iniPath());
            QVERIFY(ini.open(QIODevice::Append));
            ini.write("\n[Guards]\nRowLimitOn=true\nRowLimit=1\n");
        }
        const QStringList undo{QStringLiteral("history"), QStringLiteral("undo"),
                               QString::number(m_run), QStringLiteral("--yes")};
        CliResult r = cli(undo);
        QVERIFY2(r.exitCode == 4, qPrintable(r.describe()));
        QCOMPARE(writes(), 0);
        QCOMPARE(shopQuantity(kBag), 20);
        r = cli(undo + QStringList{QStringLiteral("--override-guards")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(shopQuantity(kBag), 5);
        const CliResult list = cli({QStringLiteral("history"), QStringLiteral("--json")});
        const QJsonObject newest =
            list.json().value(QStringLiteral("runs")).toArray().first().toObject();
        QCOMPARE(newest.value(QStringLiteral("undo_of")).toInteger(), m_run);
        QVERIFY(newest.value(QStringLiteral("overridden")).toBool());
    }

    // Without --yes and no terminal to ask on, or for a run that cannot be undone, nothing is
    // read or written; a run id that is none is a usage error.
    void refusals_data()
    {
        QTest::addColumn<QString>("run");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("why");
        QTest::newRow("no terminal")
            << QStringLiteral("run") << false << 4 << QStringLiteral("--yes");
        QTest::newRow("held run") << QStringLiteral("held") << true << 4
                                  << QStringLiteral("被暂停");
        // An unknown run is a usage error, said before anything else (the missing --yes too).
        QTest::newRow("unknown run")
            << QStringLiteral("999") << true << 2 << QStringLiteral("没有编号为 999 的运行记录");
        QTest::newRow("unknown run, no terminal")
            << QStringLiteral("999") << false << 2 << QStringLiteral("没有编号为 999 的运行记录");
        QTest::newRow("no number")
            << QStringLiteral("abc") << true << 2 << QStringLiteral("运行编号无效");
    }
    void refusals()
    {
        QFETCH(QString, run);
        QFETCH(bool, yes);
        QFETCH(int, exit);
        QFETCH(QString, why);
        if (run == u"run")
            run = QString::number(m_run);
        else if (run == u"held")
            run = QString::number(m_held);
        QStringList args{QStringLiteral("history"), QStringLiteral("undo"), run};
        if (yes)
            args << QStringLiteral("--yes");
        const CliResult r = cli(args);
        QVERIFY2(r.exitCode == exit, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(why), qPrintable(r.describe()));
        QVERIFY(m_folder->sim()->gatewayCalls().isEmpty());
        QCOMPARE(shopQuantity(kBag), 20);
    }
};

QTEST_GUILESS_MAIN(CliUndoTest)
#include "test_cliundo.moc"
