#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/readbackrows.h"
#include "core/sync/runhistory.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/undorun.h"
#include "core/top/topanswerreader.h"
#include "dbtests.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::RunToEnd;
using sp::test::SimContext;
using sp::test::startSimOn;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("目标店");
const QString kSession = QStringLiteral("verify-session"); // with the short authorisation
const QString kListGet = QStringLiteral("taobao.items.list.get");

constexpr qint64 kPlain = 5001;   // no SKUs, 5 in stock, 12.00
constexpr qint64 kSkuItem = 5002; // SKU 51 with 5, SKU 52 with 7
constexpr qint64 kOther = 5003;   // no SKUs, 9 in stock, 30.00
constexpr qint64 kFirstMany = 5101;
constexpr int kMany = 25; // more than one request of 20

QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kNick, QStringLiteral("target.taobao.com"), 0});
    const QString onsale = QStringLiteral("onsale");
    w.items(kNick, {{kPlain, QStringLiteral("帆布包"), QStringLiteral("12.00"), 5, onsale,
                     QStringLiteral("P1")},
                    {kSkuItem, QStringLiteral("连衣裙"), QStringLiteral("20.00"), 1, onsale,
                     QStringLiteral("S1")},
                    {kOther, QStringLiteral("雨伞"), QStringLiteral("30.00"), 9, onsale,
                     QStringLiteral("U1")}})
        .skus({{kSkuItem, 51, QStringLiteral("1627207:28320:颜色分类:白色"), 5,
                QStringLiteral("S1-1")},
               {kSkuItem, 52, QStringLiteral("1627207:28321:颜色分类:黑色"), 7,
                QStringLiteral("S1-2")}});
    w.items(kNick, test::NumberedItems(kFirstMany, kMany));
    w.sellers({{kNick, QStringLiteral("pw"), kSession, QStringLiteral("item,usergrade")}});
    return w.write(folder);
}

// A TB_Object row of the account; its Uniqid.
QString addRecord(qint64 numIid, const QString &skuId, const QString &num, const QString &price)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, Price, "
                             "bcheck) values (?, 't', ?, ?, ?, ?, 1)"));
    q.addBindValue(kNick);
    q.addBindValue(QString::number(numIid));
    q.addBindValue(skuId);
    q.addBindValue(num.toLongLong());
    q.addBindValue(price);
    if (!q.exec())
        return QStringLiteral("<failed: %1>").arg(q.lastError().text());
    return q.lastInsertId().toString();
}

StockUploadRow stockRow(qint64 numIid, const QString &skuId, const QString &target,
                        const QString &source)
{
    return {kNick,
            addRecord(numIid, skuId, target, QStringLiteral("1")),
            QString::number(numIid),
            skuId,
            target,
            source};
}

PriceRow priceRow(qint64 numIid, const QString &oldPrice, const QString &price)
{
    PriceRow r;
    r.account = kNick;
    r.key = addRecord(numIid, QString(), QStringLiteral("1"), oldPrice);
    r.numIid = QString::number(numIid);
    r.oldPrice = oldPrice;
    r.price = price;
    return r;
}

QString answer(const QString &items)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><items_list_get_response>") +
           items + QStringLiteral("</items_list_get_response>");
}

ReadBackRow quantityRow(const QString &numIid, const QString &skuId, const QString &sent)
{
    ReadBackRow r;
    r.key = numIid + skuId;
    r.numIid = numIid;
    r.skuId = skuId;
    r.sent = sent;
    return r;
}

} // namespace

class ReadBackTest final : public QObject
{
    Q_OBJECT

    TopContext context() const { return SimContext(*m_sim, kSession, kNick); }

    qint64 shopQuantity(qint64 numIid, const QString &skuId = QString()) const
    {
        const QJsonObject item = m_sim->item(numIid);
        if (skuId.isEmpty())
            return item.value(QStringLiteral("num")).toInteger(-1);
        for (const auto &s : item.value(QStringLiteral("skus")).toArray())
            if (QString::number(s.toObject().value(QStringLiteral("sku_id")).toInteger()) == skuId)
                return s.toObject().value(QStringLiteral("quantity")).toInteger(-1);
        return -1;
    }
    QString shopPrice(qint64 numIid) const
    {
        return m_sim->item(numIid).value(QStringLiteral("price")).toString();
    }

    // A completed full stock run of the rows (its job kept in m_stock); its run id.
    qint64 stockRun(const QList<StockUploadRow> &rows)
    {
        m_stock = std::make_unique<StockUploadJob>();
        m_stock->setRows(rows);
        const JobEnd end = RunToEnd(*m_stock, context());
        if (end.kind != JobEndKind::Completed || m_stock->lastRunId() == 0) {
            qWarning() << "stock run:" << int(end.kind) << end.message;
            return 0;
        }
        return m_stock->lastRunId();
    }

    static QHash<QString, RunRowRecord> rowsByItem(qint64 runId)
    {
        QHash<QString, RunRowRecord> out;
        for (const RunRowRecord &r : RunHistory(Database::connection()).rows(runId))
            out.insert(r.entry.numIid + QLatin1Char('/') + r.entry.skuId, r);
        return out;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
    }
    void init()
    {
        m_sim = startSimOn(m_world, writeWorld, m_home.path());
        QVERIFY(m_sim);
        m_data = std::make_unique<QTemporaryDir>();
        const auto opened = Database::open(m_data->filePath(QStringLiteral("TBData/TBData.db")));
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void cleanup()
    {
        m_sim.reset();
        Database::close();
        m_data.reset();
    }

    // What one answer says about the rows of its batch: the same, differing, a little lower
    // (sold meanwhile), not there; values compared as numbers, prices to the cent.
    void compareRows_data()
    {
        QTest::addColumn<QString>("items");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("skuId");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("check");
        QTest::addColumn<QString>("shop");
        const int quantity = int(ReadBackField::Quantity);
        const int price = int(ReadBackField::Price);
        const QString plain =
            answer(QStringLiteral("<items><item><num_iid>7</num_iid><num>40</num><price>12.50"
                                  "</price></item></items>"));
        const QString skus = answer(QStringLiteral(
            "<items><item><num_iid>7</num_iid><num>12</num><skus><sku><sku_id>71</sku_id>"
            "<quantity> 3 </quantity><price>9.9</price></sku><sku><sku_id>72</sku_id>"
            "<quantity>9</quantity></sku></skus></item></items>"));
        const int same = int(RowCheck::Same);
        const int differs = int(RowCheck::Differs);
        const int sold = int(RowCheck::LowerSold);
        QTest::newRow("same") << plain << quantity << QString() << QStringLiteral("40") << same
                              << QStringLiteral("40");
        QTest::newRow("higher") << plain << quantity << QString() << QStringLiteral("38") << differs
                                << QStringLiteral("40");
        QTest::newRow("a few lower: sold") << plain << quantity << QString() << QStringLiteral("43")
                                           << sold << QStringLiteral("40");
        QTest::newRow("far lower") << plain << quantity << QString() << QStringLiteral("100")
                                   << differs << QStringLiteral("40");
        QTest::newRow("sku, not the item's num")
            << skus << quantity << QStringLiteral("71") << QStringLiteral("3") << same
            << QStringLiteral("3");
        QTest::newRow("sku not there") << skus << quantity << QStringLiteral("73")
                                       << QStringLiteral("3") << differs << ReadBackMissingText();
        QTest::newRow("item not there") << answer(QString()) << quantity << QString()
                                        << QStringLiteral("3") << differs << ReadBackMissingText();
        QTest::newRow("price to the cent") << plain << price << QString() << QStringLiteral("12.5")
                                           << same << QStringLiteral("12.50");
        QTest::newRow("price differs") << plain << price << QString() << QStringLiteral("12.49")
                                       << differs << QStringLiteral("12.50");
        QTest::newRow("sku price") << skus << price << QStringLiteral("71")
                                   << QStringLiteral("9.90") << same << QStringLiteral("9.9");
    }
    void compareRows()
    {
        QFETCH(QString, items);
        QFETCH(int, field);
        QFETCH(QString, skuId);
        QFETCH(QString, sent);
        QFETCH(int, check);
        QFETCH(QString, shop);
        ReadBackRow row = quantityRow(QStringLiteral("7"), skuId, sent);
        row.field = ReadBackField(field);
        QList<ReadBackResult> results;
        QString reason;
        QVERIFY2(CompareReadBack(TopAnswerReader::read(items), {row}, &results, &reason),
                 qPrintable(reason));
        QCOMPARE(results.size(), 1);
        QCOMPARE(int(results.first().check), check);
        QCOMPARE(results.first().shop, shop);
        QCOMPARE(results.first().note.isEmpty(), check != int(RowCheck::LowerSold));
    }

    // An answer that is not the item read's, or gives a value that is no count or no price,
    // is refused whole: nothing is taken from it, and the reason names the row.
    void malformedAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not xml") << QStringLiteral("<html>busy") << QString();
        QTest::newRow("another method's answer")
            << QStringLiteral("<item_get_response><item><num_iid>7</num_iid><num>4</num></item>"
                              "</item_get_response>")
            << QStringLiteral("应答不是宝贝列表");
        QTest::newRow("quantity no count")
            << answer(QStringLiteral("<items><item><num_iid>7</num_iid><num>4x</num></item>"
                                     "<item><num_iid>8</num_iid><num>4</num></item></items>"))
            << QStringLiteral("宝贝 7 的库存不是数字: \"4x\"");
        QTest::newRow("negative quantity")
            << answer(QStringLiteral("<items><item><num_iid>7</num_iid><num>-1</num></item>"
                                     "</items>"))
            << QStringLiteral("宝贝 7 的库存不是数字: \"-1\"");
    }
    void malformedAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QList<ReadBackResult> results;
        QString why;
        QVERIFY(!CompareReadBack(TopAnswerReader::read(text),
                                 {quantityRow(QStringLiteral("7"), QString(), QStringLiteral("4")),
                                  quantityRow(QStringLiteral("8"), QString(), QStringLiteral("4"))},
                                 &results, &why));
        QVERIFY(results.isEmpty());
        QVERIFY(!why.isEmpty());
        if (!reason.isEmpty())
            QCOMPARE(why, reason);
    }

    // A stock run over more items than one request reads: a clean read-back finds nothing;
    // after topsim's quantities were changed behind the program's back it finds them, marks
    // the history rows with both values (a little lower as sold) and hands back their keys.
    void readBackFindsChangesBehindTheProgramsBack()
    {
        QList<StockUploadRow> rows{
            stockRow(kPlain, QString(), QStringLiteral("5"), QStringLiteral("20")),
            stockRow(kSkuItem, QStringLiteral("51"), QStringLiteral("5"), QStringLiteral("8"))};
        for (int i = 0; i < kMany; ++i)
            rows.append(
                stockRow(kFirstMany + i, QString(), QStringLiteral("1"), QStringLiteral("3")));
        const qint64 run = stockRun(rows);
        QVERIFY(run != 0);
        const int checked = kMany + 2;

        ReadBackJob clean;
        const qsizetype reads = m_sim->gatewayCalls(kListGet).size();
        QCOMPARE(clean.startAfter(*m_stock, context()), JobStart::Started);
        QVERIFY(test::waitUntil([&] { return clean.state() == JobState::Idle; }, 20000));
        QCOMPARE(clean.summary(), ReadBackJob::summaryText(checked, 0));
        QCOMPARE(clean.summary(), QStringLiteral("已核对 27 项, 0 项与上传值不一致"));
        QVERIFY(clean.keysToTick().isEmpty());
        // 27 items, 20 a request.
        QCOMPARE(m_sim->gatewayCalls(kListGet).size() - reads, 2);
        for (const RunRowRecord &r : RunHistory(Database::connection()).rows(run))
            QCOMPARE(r.check, RowCheck::Same);

        // Behind the program's back: a sale of two, and a seller's edit.
        QVERIFY(m_sim->editItem(kPlain, {{QStringLiteral("num"), 18}}));
        QVERIFY(m_sim->editItem(kSkuItem, {{QStringLiteral("sku.51.quantity"), 30}}));
        ReadBackJob job;
        QVERIFY(job.setRun(run));
        QSignalSpy ended(&job, &Job::ended);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, QStringLiteral("已核对 27 项, 2 项与上传值不一致"));
        QCOMPARE(job.keysToTick(), (QStringList{rows.at(0).key, rows.at(1).key}));
        QVERIFY2(job.detailText().contains(QStringLiteral("可能是期间有买家下单")),
                 qPrintable(job.detailText()));

        const auto history = rowsByItem(run);
        const RunRowRecord plain = history.value(QString::number(kPlain) + QStringLiteral("/"));
        QCOMPARE(plain.entry.sent, QStringLiteral("20"));
        QCOMPARE(plain.readBack, QStringLiteral("18"));
        QCOMPARE(plain.check, RowCheck::LowerSold);
        const RunRowRecord sku = history.value(QString::number(kSkuItem) + QStringLiteral("/51"));
        QCOMPARE(sku.readBack, QStringLiteral("30"));
        QCOMPARE(sku.check, RowCheck::Differs);
        QCOMPARE(history.value(QString::number(kFirstMany) + QStringLiteral("/")).check,
                 RowCheck::Same);
    }

    // After a change (incremental) a sale in between makes the shop differ from "before plus
    // change": the difference is recorded, but the row is never ticked again (a second upload
    // would add the change once more), and the list's target quantity becomes the shop's.
    // A full run's row that differs is ticked again.
    void changeReadBackNeverTicksAgain()
    {
        const StockUploadRow row =
            stockRow(kPlain, QString(), QStringLiteral("5"), QStringLiteral("3"));
        StockUploadJob upload;
        upload.setMode(StockUpdate::Incremental);
        upload.setRows({row});
        QCOMPARE(RunToEnd(upload, context()).kind, JobEndKind::Completed);
        QCOMPARE(shopQuantity(kPlain), 8);
        QVERIFY(m_sim->editItem(kPlain, {{QStringLiteral("num"), 7}})); // one sold

        ReadBackJob job;
        QCOMPARE(job.startAfter(upload, context()), JobStart::Started);
        QVERIFY(test::waitUntil([&] { return job.state() == JobState::Idle; }, 20000));
        QCOMPARE(job.summary(), ReadBackJob::summaryText(1, 1));
        QVERIFY(job.keysToTick().isEmpty());
        const RunRowRecord written =
            RunHistory(Database::connection()).rows(upload.lastRunId()).first();
        QCOMPARE(written.readBack, QStringLiteral("7"));
        QVERIFY(written.check != RowCheck::Same);
        QCOMPARE(
            test::scalar(QStringLiteral("select num from TB_Object where Uniqid = ") + row.key),
            QStringLiteral("7"));
        QCOMPARE(
            test::scalar(QStringLiteral("select bcheck from TB_Object where Uniqid = ") + row.key),
            QStringLiteral("0"));

        // The same sale after a full run: the row is ticked again, its value left as sent.
        const StockUploadRow full =
            stockRow(kOther, QString(), QStringLiteral("9"), QStringLiteral("4"));
        const qint64 run = stockRun({full});
        QVERIFY(run != 0);
        QVERIFY(m_sim->editItem(kOther, {{QStringLiteral("num"), 3}}));
        ReadBackJob again;
        QVERIFY(again.setRun(run));
        QCOMPARE(RunToEnd(again, context()).kind, JobEndKind::Completed);
        QCOMPARE(again.keysToTick(), QStringList{full.key});
        QCOMPARE(
            test::scalar(QStringLiteral("select num from TB_Object where Uniqid = ") + full.key),
            QStringLiteral("4"));
    }

    // A malformed value in the shop's answer ends the read-back with the row named; the
    // history keeps what it had.
    void malformedShopValueMarksNothing()
    {
        PriceUploadJob upload;
        upload.setDatabase(Database::connection());
        upload.setRows({priceRow(kPlain, QStringLiteral("12.00"), QStringLiteral("13"))});
        QCOMPARE(RunToEnd(upload, context()).kind, JobEndKind::Completed);
        QVERIFY(m_sim->editItem(kPlain, {{QStringLiteral("price"), QStringLiteral("十三元")}}));
        ReadBackJob job;
        QSignalSpy ended(&job, &Job::ended);
        QCOMPARE(job.startAfter(upload, context()), JobStart::Started);
        QVERIFY(test::waitUntil([&] { return !ended.isEmpty(); }, 20000));
        const JobEnd end = ended.first().first().value<JobEnd>();
        QCOMPARE(end.kind, JobEndKind::Unreadable);
        QVERIFY2(end.message.startsWith(QStringLiteral("核对上传结果失败.")),
                 qPrintable(end.message));
        QVERIFY2(end.message.contains(QStringLiteral("宝贝 %1 的价格无效").arg(kPlain)),
                 qPrintable(end.message));
        QCOMPARE(RunHistory(Database::connection()).rows(upload.lastRunId()).first().check,
                 RowCheck::NotChecked);
    }

    // Undo puts back the before values the shop still holds as the run left them; the row
    // changed since is skipped, listed, and left as it is. The undo is a run of its own,
    // recorded with the undone run's id and read back.
    void undoRestoresAllButTheChangedRow()
    {
        const QList<StockUploadRow> rows{
            stockRow(kPlain, QString(), QStringLiteral("5"), QStringLiteral("20")),
            stockRow(kSkuItem, QStringLiteral("51"), QStringLiteral("5"), QStringLiteral("8")),
            stockRow(kOther, QString(), QStringLiteral("9"), QStringLiteral("2"))};
        const qint64 run = stockRun(rows);
        QVERIFY(run != 0);
        QCOMPARE(shopQuantity(kPlain), 20);
        QVERIFY(m_sim->editItem(kSkuItem, {{QStringLiteral("sku.51.quantity"), 6}}));

        UndoRun undo;
        QSignalSpy prepared(&undo, &UndoRun::prepared);
        QSignalSpy finished(&undo, &UndoRun::finished);
        QSignalSpy failed(&undo, &UndoRun::failed);
        QString message;
        QVERIFY2(undo.prepare(run, context(), &message), qPrintable(message));
        QVERIFY(test::waitUntil([&] { return !prepared.isEmpty() || !failed.isEmpty(); }, 20000));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        // Nothing is written before write().
        QCOMPARE(shopQuantity(kPlain), 20);
        QCOMPARE(undo.plan().write.size(), 2);
        QCOMPARE(undo.plan().skipped.size(), 1);
        QCOMPARE(undo.plan().skipped.first().original.entry.skuId, QStringLiteral("51"));
        QVERIFY2(undo.planText().contains(QStringLiteral("店铺现为 6")),
                 qPrintable(undo.planText()));

        QVERIFY2(undo.write(&message), qPrintable(message));
        QVERIFY(test::waitUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 20000));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QCOMPARE(shopQuantity(kPlain), 5);
        QCOMPARE(shopQuantity(kOther), 9);
        QCOMPARE(shopQuantity(kSkuItem, QStringLiteral("51")), 6);
        QCOMPARE(shopQuantity(kSkuItem, QStringLiteral("52")), 7);

        const RunHistory history(Database::connection());
        const std::optional<RunRecord> undone = history.run(undo.undoRunId());
        QVERIFY(undone);
        QVERIFY(undo.undoRunId() != run);
        QCOMPARE(undone->origin.undoOf, run);
        QCOMPARE(undone->done, 2);
        for (const RunRowRecord &r : history.rows(undo.undoRunId()))
            QCOMPARE(r.check, RowCheck::Same);
        const QString report = finished.first().first().toString();
        QVERIFY2(report.contains(QStringLiteral("跳过 1 项")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("SKU 51")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("已核对 2 项, 0 项与上传值不一致")),
                 qPrintable(report));
    }

    // A price run goes back to its old prices the same way.
    void undoPriceRun()
    {
        PriceUploadJob job;
        job.setDatabase(Database::connection());
        job.setRows({priceRow(kPlain, QStringLiteral("12.00"), QStringLiteral("15.5")),
                     priceRow(kOther, QStringLiteral("30.00"), QStringLiteral("28"))});
        QCOMPARE(RunToEnd(job, context()).kind, JobEndKind::Completed);
        QCOMPARE(shopPrice(kPlain), QStringLiteral("15.50"));
        const qint64 run = job.lastRunId();
        QVERIFY(m_sim->editItem(kOther, {{QStringLiteral("price"), QStringLiteral("29.00")}}));

        UndoRun undo;
        QSignalSpy prepared(&undo, &UndoRun::prepared);
        QSignalSpy finished(&undo, &UndoRun::finished);
        QString message;
        QVERIFY2(undo.prepare(run, context(), &message), qPrintable(message));
        QVERIFY(test::waitUntil([&] { return !prepared.isEmpty(); }, 20000));
        QCOMPARE(undo.plan().write.size(), 1);
        QVERIFY2(undo.write(&message), qPrintable(message));
        QVERIFY(test::waitUntil([&] { return !finished.isEmpty(); }, 20000));
        QCOMPARE(shopPrice(kPlain), QStringLiteral("12.00"));
        QCOMPARE(shopPrice(kOther), QStringLiteral("29.00"));
    }

    // Only a stock or price run that has ended and wrote something can be undone; nothing is
    // read or written for any other.
    void undoRefusals()
    {
        const QSqlDatabase db = Database::connection();
        const RunHistory history(db);
        RunStart start;
        start.account = kNick;
        start.job = RunJob::Stock;
        const qint64 running = history.startRun(start);
        QVERIFY(running != 0);
        QVERIFY(
            history.addRow(running, {QStringLiteral("1"), QString::number(kPlain), QString(),
                                     QString(), QStringLiteral("t"), QStringLiteral("num"),
                                     QStringLiteral("5"), QStringLiteral("6"), true, QString()}));
        start.job = RunJob::Listing;
        const qint64 listing = history.startRun(start);
        QVERIFY(history.endRun(listing, RunOutcome::Completed, QString()));
        start.job = RunJob::Price;
        const qint64 held = history.recordHeld(start, QStringLiteral("已暂停"));
        const qint64 empty = history.startRun(start);
        QVERIFY(history.endRun(empty, RunOutcome::Failed, QStringLiteral("x")));

        const QList<std::pair<qint64, QString>> cases{
            {running, QStringLiteral("还没有结束")},
            {listing, QStringLiteral("只能撤销库存或价格上传")},
            {held, QStringLiteral("被暂停")},
            {empty, QStringLiteral("没有写入店铺的行")},
            {999999, QStringLiteral("没有编号为 999999 的运行记录")}};
        for (const auto &[run, why] : cases) {
            UndoRun undo;
            QString message;
            QVERIFY(!undo.prepare(run, context(), &message));
            QVERIFY2(message.contains(why), qPrintable(message));
            QCOMPARE(undo.stage(), UndoRun::Stage::Idle);
        }
        QVERIFY(m_sim->gatewayCalls().isEmpty());
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<StockUploadJob> m_stock;
};

QTEST_MAIN(ReadBackTest)
#include "test_readback.moc"
