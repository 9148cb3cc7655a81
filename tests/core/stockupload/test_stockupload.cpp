#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/stockuploadjob.h"
#include "core/top/topdebuglog.h"
#include "core/top/topjobprofile.h"
#include "dbtests.h"
#include "simjobs.h"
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
using sp::test::exec;
using sp::test::RunToEnd;
using sp::test::scalar;
using sp::test::SimContext;
using sp::test::startSimOn;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("目标店");
const QString kOtherNick = QStringLiteral("别家");
const QString kSession = QStringLiteral("stock-session-key");
const QString kUpdate = QStringLiteral("taobao.item.quantity.update");
const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kSkuGet = QStringLiteral("taobao.item.sku.get");
const QString kPrefix = QStringLiteral("上传库存失败.\r\n错误原因: ");
const QString kNetwork = QStringLiteral("网络通讯错误,请稍候重试.");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");

constexpr qint64 kPlain = 3001;   // no SKUs, 5 in stock
constexpr qint64 kSkuItem = 3002; // SKU 31 with 5, SKU 32 with 7
constexpr qint64 kFirstMany = 3101;
constexpr qint64 kForeign = 3901; // 别家's, SKU 91

QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kNick, QStringLiteral("target.taobao.com"), 0})
        .shop({kOtherNick, QStringLiteral("other.taobao.com"), 0});
    const QString onsale = QStringLiteral("onsale");
    w.items(kNick, {{kPlain, QStringLiteral("帆布包"), QStringLiteral("12.00"), 5, onsale,
                     QStringLiteral("P1")},
                    {kSkuItem, QStringLiteral("连衣裙"), QStringLiteral("20.00"), 1, onsale,
                     QStringLiteral("S1")}})
        .skus({{kSkuItem, 31, QStringLiteral("1627207:28320:颜色分类:白色"), 5,
                QStringLiteral("S1-1")},
               {kSkuItem, 32, QStringLiteral("1627207:28321:颜色分类:黑色"), 7,
                QStringLiteral("S1-2")},
               {kForeign, 91, QStringLiteral("1627207:28320:颜色分类:白色"), 4,
                QStringLiteral("F1-1")}});
    QList<WorldBuilder::ItemRow> many;
    for (int i = 0; i < 8; ++i)
        many.append({kFirstMany + i, QStringLiteral("商品 %1").arg(i + 1), QStringLiteral("10.00"),
                     5, onsale, QStringLiteral("M%1").arg(i)});
    w.items(kNick, many);
    w.items(kOtherNick, {{kForeign, QStringLiteral("别家宝贝"), QStringLiteral("3.00"), 1, onsale,
                          QStringLiteral("F1")}});
    w.sellers({{kNick, QStringLiteral("pw"), kSession}});
    return w.write(folder);
}

// A TB_Object row of the account; its Uniqid.
QString addRecord(qint64 numIid, const QString &skuId, const QString &num)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, bcheck) "
                             "values (?, 't', ?, ?, ?, 1)"));
    q.addBindValue(kNick);
    q.addBindValue(QString::number(numIid));
    q.addBindValue(skuId);
    q.addBindValue(num.toLongLong());
    if (!q.exec())
        return QStringLiteral("<failed: %1>").arg(q.lastError().text());
    return q.lastInsertId().toString();
}

// A ticked comparison row for a new record: target quantity `target`, `source` to send.
StockUploadRow row(qint64 numIid, const QString &skuId, const QString &target,
                   const QString &source)
{
    return {kNick, addRecord(numIid, skuId, target), QString::number(numIid), skuId, target,
            source};
}

} // namespace

class StockUploadTest final : public QObject
{
    Q_OBJECT

    TopContext context() const { return SimContext(*m_sim, kSession, kNick); }
    // The shop's quantity of an item, or of one of its SKUs.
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
    QList<QJsonObject> writes() const
    {
        QList<QJsonObject> out;
        for (const auto &call : m_sim->gatewayCalls(kUpdate))
            out.append(call.toObject().value(QStringLiteral("params")).toObject());
        return out;
    }
    static QString record(const QString &key, const QString &column)
    {
        return scalar(
            QStringLiteral("select %1 from TB_Object where Uniqid = %2").arg(column, key));
    }
    static QString lastUpload()
    {
        return Settings(Database::connection()).text(Setting::LastTargetUpdate);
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
        QVERIFY(Settings(Database::connection()).setText(Setting::LastTargetUpdate, kOldTime));
        m_log.clear();
        TopDebugLog::setSink([this](const QString &text) { m_log.append(text); });
    }
    void cleanup()
    {
        TopDebugLog::setSink({});
        m_sim.reset();
        Database::close();
        m_data.reset();
    }

    // Each mode with and without SKUs: what goes out, what the shop holds afterwards, the
    // record and what the row shows; the end stores the start time.
    void modesWithAndWithoutSkus_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("source");
        QTest::addColumn<qint64>("expected");
        QTest::addColumn<QString>("bcheck");
        const int full = int(StockUpdate::Full);
        const int incremental = int(StockUpdate::Incremental);
        QTest::newRow("full, no SKU")
            << full << QString() << QStringLiteral("3") << qint64(3) << QStringLiteral("1");
        QTest::newRow("full, SKU") << full << QStringLiteral("31") << QStringLiteral("3")
                                   << qint64(3) << QStringLiteral("1");
        QTest::newRow("incremental, no SKU")
            << incremental << QString() << QStringLiteral("3") << qint64(8) << QStringLiteral("0");
        QTest::newRow("incremental, SKU")
            << incremental << QStringLiteral("31") << QStringLiteral("3") << qint64(8)
            << QStringLiteral("0");
        QTest::newRow("incremental, lower")
            << incremental << QStringLiteral("31") << QStringLiteral("-2") << qint64(3)
            << QStringLiteral("0");
    }
    void modesWithAndWithoutSkus()
    {
        QFETCH(int, mode);
        QFETCH(QString, sku);
        QFETCH(QString, source);
        QFETCH(qint64, expected);
        QFETCH(QString, bcheck);
        const qint64 item = sku.isEmpty() ? kPlain : kSkuItem;
        const StockUploadRow r = row(item, sku, QStringLiteral("5"), source);
        StockUploadJob job;
        job.setMode(StockUpdate(mode));
        job.setRows({r});
        QSignalSpy written(&job, &StockUploadJob::quantityWritten);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, QString());

        const QList<QJsonObject> sent = writes();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("type")).toString(), QString::number(mode + 1));
        QCOMPARE(sent.first().value(QStringLiteral("quantity")).toString(), source);
        QCOMPARE(sent.first().contains(QStringLiteral("sku_id")), !sku.isEmpty());
        QCOMPARE(sent.first().value(QStringLiteral("sku_id")).toString(), sku);
        QCOMPARE(shopQuantity(item, sku), expected);
        if (!sku.isEmpty())
            QCOMPARE(shopQuantity(item, QStringLiteral("32")), 7);
        QCOMPARE(record(r.key, QStringLiteral("num")), QString::number(expected));
        QCOMPARE(record(r.key, QStringLiteral("bcheck")), bcheck);
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().at(0).toString(), r.key);
        QCOMPARE(written.first().at(1).toString(), QString::number(expected));
        QCOMPARE(lastUpload(), job.startTime());
        QVERIFY(job.startTime() != kOldTime);

        // The request body goes to the debug log, never the session key.
        const QString body =
            m_log.filter(QStringLiteral("method=taobao.item.quantity.update")).value(0);
        QVERIFY2(body.contains(QStringLiteral("num_iid=%1").arg(item)), qPrintable(body));
        QVERIFY(!m_log.join(u'\n').contains(kSession));
    }

    // The rows come from the ticked list rows, with the cells the upload reads.
    void rowsFromTheList()
    {
        std::vector<ListRow> list(3);
        for (int i = 0; i < 3; ++i) {
            list[i].caption = QStringLiteral("帐号%1").arg(i);
            list[i].subItems = QStringList(16, QString());
            list[i].setCell(ComparisonList::kNum, QStringLiteral("5"));
            list[i].setCell(ComparisonList::kSourceNum, QString::number(i));
            list[i].setCell(ComparisonList::kNumIid, QStringLiteral(" 100%1 ").arg(i));
            list[i].setCell(ComparisonList::kSkuId, QStringLiteral("7%1").arg(i));
            list[i].setCell(ComparisonList::kKey, QString::number(40 + i));
            list[i].checked = i != 1;
        }
        const QList<StockUploadRow> rows = StockUploadRows(list);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).account, QStringLiteral("帐号2"));
        QCOMPARE(rows.at(1).key, QStringLiteral("42"));
        QCOMPARE(rows.at(1).numIid, QStringLiteral("1002"));
        QCOMPARE(rows.at(1).skuId, QStringLiteral("72"));
        QCOMPARE(rows.at(1).target, QStringLiteral("5"));
        QCOMPARE(rows.at(1).source, QStringLiteral("2"));
    }

    // Eight rows: the captions before each request, halves to the even neighbour.
    void captionsOfEightRows()
    {
        QList<StockUploadRow> rows;
        for (int i = 0; i < 8; ++i)
            rows.append(row(kFirstMany + i, QString(), QStringLiteral("5"), QString::number(i)));
        StockUploadJob job;
        job.setRows(rows);
        QStringList captions;
        connect(&job, &Job::progressChanged, &job,
                [&captions](const JobProgress &p) { captions.append(p.caption); });
        QCOMPARE(RunToEnd(job, context()).kind, JobEndKind::Completed);
        QStringList expected{QStringLiteral("店铺:目标店\r\n正在上传最新库存...(0%)")};
        for (const int p : {12, 25, 38, 50, 62, 75, 88})
            expected.append(QStringLiteral("正在上传最新库存数量到目标店铺...(%1%)").arg(p));
        QCOMPARE(captions, expected);
        for (int i = 0; i < 8; ++i)
            QCOMPARE(shopQuantity(kFirstMany + i), i);
    }

    // An error answer on the third of five rows: the first two are written, the rest are not
    // and NM 2 keeps its old value.
    void errorOnRowThreeOfFive()
    {
        QList<StockUploadRow> rows;
        for (int i = 0; i < 5; ++i)
            rows.append(row(kFirstMany + i, QString(), QStringLiteral("5"), QStringLiteral("2")));
        QVERIFY(m_sim->injectError(kUpdate, 15, QStringLiteral("Remote service error"), 3,
                                   QStringLiteral("isv.item-quantity-item-update-service-error"),
                                   QStringLiteral("商品数量更新失败")));
        StockUploadJob job;
        job.setRows(rows);
        QSignalSpy written(&job, &StockUploadJob::quantityWritten);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::ErrorAnswer);
        QCOMPARE(end.message,
                 kPrefix + QStringLiteral("Remote service error,isv.item-quantity-"
                                          "item-update-service-error,商品数量更新失败"));
        QCOMPARE(end.key, rows.at(2).key);
        QCOMPARE(written.size(), 2);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(shopQuantity(kFirstMany + i), i < 2 ? 2 : 5);
            QCOMPARE(record(rows.at(i).key, QStringLiteral("num")),
                     i < 2 ? QStringLiteral("2") : QStringLiteral("5"));
        }
        QCOMPARE(lastUpload(), kOldTime);
    }

    // Five transport failures in one job are survived through the countdown; a sixth, on
    // another row, ends the job with the network message.
    void fiveFailuresSurvivedTheSixthEnds()
    {
        QList<StockUploadRow> rows;
        for (int i = 0; i < 3; ++i)
            rows.append(row(kFirstMany + i, QString(), QStringLiteral("5"), QStringLiteral("1")));
        // A proxy's 502 page after each call: a full quantity is sent again.
        QVERIFY(m_sim->injectFault(kUpdate, QStringLiteral("notxml"), 2,
                                   {{QStringLiteral("times"), 5}}));
        StockUploadJob job;
        job.setRows(rows);
        QSignalSpy ticks(&job, &Job::countdown);
        JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(job.failures(), 5);
        QVERIFY(ticks.contains(QVariantList{10}));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(shopQuantity(kFirstMany + i), 1);
        QCOMPARE(writes().size(), 8);
        const QString firstRun = lastUpload();
        QCOMPARE(firstRun, job.startTime());

        // A new run starts counting afresh: three failures on one row, the sixth on the next.
        QVERIFY(m_sim->reset());
        QList<StockUploadRow> again;
        for (int i = 3; i < 6; ++i)
            again.append(row(kFirstMany + i, QString(), QStringLiteral("5"), QStringLiteral("4")));
        QVERIFY(m_sim->injectFault(kUpdate, QStringLiteral("portal"), 1,
                                   {{QStringLiteral("times"), 3}}));
        QVERIFY(m_sim->injectFault(kUpdate, QStringLiteral("portal"), 5,
                                   {{QStringLiteral("times"), 3}}));
        job.setRows(again);
        end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::GaveUp);
        QCOMPARE(end.message, kNetwork);
        QCOMPARE(end.key, again.at(1).key);
        QCOMPARE(shopQuantity(kFirstMany + 3), 4);
        QCOMPARE(record(again.at(0).key, QStringLiteral("num")), QStringLiteral("4"));
        QCOMPARE(shopQuantity(kFirstMany + 4), 5);
        QCOMPARE(record(again.at(1).key, QStringLiteral("num")), QStringLiteral("5"));
        QCOMPARE(writes().size(), 7);
        QCOMPARE(lastUpload(), firstRun);
    }

    // Every answer that is not the write's own, in both modes, on a SKU row or an item
    // without SKUs: the change reaches the shop exactly once and the row is done. Incremental
    // reads a SKU back through taobao.item.sku.get, an item through its num.
    void unknownOutcomeAppliedOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("onSku");
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("reads");
        const int full = int(StockUpdate::Full);
        const int inc = int(StockUpdate::Incremental);
        const QString applyDrop = QStringLiteral("applydrop");
        const QString late = QStringLiteral("applylate");
        const QString portal = QStringLiteral("portal");
        const QString cut = QStringLiteral("cutxml");
        QTest::newRow("apply then drop, full") << applyDrop << full << true << 2 << 0;
        QTest::newRow("apply then drop, incremental") << applyDrop << inc << true << 1 << 1;
        QTest::newRow("late answer, full") << late << full << true << 2 << 0;
        QTest::newRow("late answer, incremental") << late << inc << true << 1 << 1;
        QTest::newRow("portal page, full") << portal << full << true << 2 << 0;
        QTest::newRow("portal page, incremental") << portal << inc << true << 2 << 1;
        QTest::newRow("cut answer, full") << cut << full << true << 2 << 0;
        QTest::newRow("cut answer, incremental") << cut << inc << true << 1 << 1;
        QTest::newRow("web page after the call, incremental")
            << QStringLiteral("html200") << inc << true << 1 << 1;
        QTest::newRow("late answer, incremental, no SKU") << late << inc << false << 1 << 1;
        QTest::newRow("portal page, incremental, no SKU") << portal << inc << false << 2 << 1;
        QTest::newRow("cut answer, incremental, no SKU") << cut << inc << false << 1 << 1;
        // The service behind the gateway timed out after making the change (isp.*).
        const QString remote = QStringLiteral("applyerror");
        QTest::newRow("remote service time-out, full") << remote << full << true << 2 << 0;
        QTest::newRow("remote service time-out, incremental") << remote << inc << true << 1 << 1;
        QTest::newRow("remote service time-out, incremental, no SKU")
            << remote << inc << false << 1 << 1;
        // The method's own answer, but naming another SKU of the item or another item.
        const QString other = QStringLiteral("answer");
        QTest::newRow("another SKU's answer, incremental") << other << inc << true << 1 << 1;
        QTest::newRow("another SKU's answer, full") << other << full << true << 2 << 0;
        QTest::newRow("another item's answer, incremental, no SKU")
            << other << inc << false << 1 << 1;
    }
    void unknownOutcomeAppliedOnce()
    {
        QFETCH(QString, fault);
        QFETCH(int, mode);
        QFETCH(bool, onSku);
        QFETCH(int, sends);
        QFETCH(int, reads);
        const StockUploadRow first =
            row(kSkuItem, QStringLiteral("31"), QStringLiteral("5"), QStringLiteral("3"));
        const StockUploadRow second =
            row(kPlain, QString(), QStringLiteral("5"), QStringLiteral("2"));
        // An answer of the method naming SKU 32 of the item, or another item.
        const QString otherAnswer =
            onSku
                ? QStringLiteral("<item_quantity_update_response><item><num>12</num><skus><sku>"
                                 "<sku_id>32</sku_id><quantity>7</quantity></sku></skus>"
                                 "<num_iid>3002</num_iid></item></item_quantity_update_response>")
                : QStringLiteral("<item_quantity_update_response><item><num>7</num>"
                                 "<num_iid>3101</num_iid></item></item_quantity_update_response>");
        QVERIFY(m_sim->injectFault(
            kUpdate, fault, onSku ? 1 : 2,
            {{QStringLiteral("delay_ms"), 3000},
             {QStringLiteral("code"), 15},
             {QStringLiteral("msg"), QStringLiteral("Remote service error")},
             {QStringLiteral("sub_code"), QStringLiteral("isp.remote-service-timeout")},
             {QStringLiteral("body"), otherAnswer}}));
        TopContext c = context();
        if (fault == u"applylate") {
            // The answer comes well after the client has given up on it.
            TopTransport::Profile transport = topJobProfile(TopJobKind::StockUpload).transport;
            transport.timeoutMs = 1000;
            c.transport = transport;
        }
        StockUploadJob job;
        job.setMode(StockUpdate(mode));
        job.setRows({first, second});
        const JobEnd end = RunToEnd(job, c);
        QCOMPARE(end.kind, JobEndKind::Completed);
        const bool full = mode == int(StockUpdate::Full);
        QCOMPARE(shopQuantity(kSkuItem, QStringLiteral("31")), full ? 3 : 8);
        QCOMPARE(shopQuantity(kPlain), full ? 2 : 7);
        QCOMPARE(record(first.key, QStringLiteral("num")),
                 full ? QStringLiteral("3") : QStringLiteral("8"));
        QCOMPARE(record(second.key, QStringLiteral("num")),
                 full ? QStringLiteral("2") : QStringLiteral("7"));
        // The late call shows in the log only once its answer has gone.
        QTRY_COMPARE(writes().size(), sends + 1);
        const QJsonArray skuReads = m_sim->gatewayCalls(kSkuGet);
        QCOMPARE(skuReads.size(), onSku ? reads : 0);
        QCOMPARE(m_sim->gatewayCalls(kListGet).size(), onSku ? 0 : reads);
        for (const auto &call : skuReads) {
            const QJsonObject params = call.toObject().value(QStringLiteral("params")).toObject();
            QCOMPARE(params.value(QStringLiteral("sku_id")).toString(), QStringLiteral("31"));
            QCOMPARE(params.value(QStringLiteral("num_iid")).toString(), QString::number(kSkuItem));
        }
        QCOMPARE(job.failures(), 1);
        QCOMPARE(lastUpload(), job.startTime());
    }

    // Incremental, when the shop holds neither the old quantity nor the old one plus the
    // change, or when the read-back cannot be read: the job stops, names the row and both
    // values, and sends nothing more.
    void incrementalReadBackThatCannotTell_data()
    {
        QTest::addColumn<QString>("sku");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("readFault");
        QTest::addColumn<QString>("told");
        const QString tail = QStringLiteral(".请核对店铺中的数据后再试.");
        // The list says 4; the shop holds 5 (sold or restocked since the download).
        QTest::newRow("item, another quantity")
            << QString() << QStringLiteral("4") << QString()
            << QStringLiteral("宝贝:3001 的库存增量 3:上传前库存 4,店铺现有库存 5") + tail;
        QTest::newRow("SKU, another quantity")
            << QStringLiteral("31") << QStringLiteral("4") << QString()
            << QStringLiteral("宝贝:3002 SKU:31 的库存增量 3:上传前库存 4,店铺现有库存 5") + tail;
        QTest::newRow("SKU, read-back cut short")
            << QStringLiteral("31") << QStringLiteral("5") << QStringLiteral("cutxml")
            << QStringLiteral("宝贝:3002 SKU:31 的库存增量 3:上传前库存 5,店铺现有库存 读取不到") +
                   tail;
        QTest::newRow("SKU, read-back a portal page")
            << QStringLiteral("31") << QStringLiteral("5") << QStringLiteral("portal")
            << QStringLiteral("宝贝:3002 SKU:31 的库存增量 3:上传前库存 5,店铺现有库存 读取不到") +
                   tail;
    }
    void incrementalReadBackThatCannotTell()
    {
        QFETCH(QString, sku);
        QFETCH(QString, target);
        QFETCH(QString, readFault);
        QFETCH(QString, told);
        const qint64 item = sku.isEmpty() ? kPlain : kSkuItem;
        const StockUploadRow first = row(item, sku, target, QStringLiteral("3"));
        const StockUploadRow second =
            row(kFirstMany, QString(), QStringLiteral("5"), QStringLiteral("1"));
        QVERIFY(m_sim->injectFault(kUpdate, QStringLiteral("portal")));
        const QString read = sku.isEmpty() ? kListGet : kSkuGet;
        if (!readFault.isEmpty())
            QVERIFY(m_sim->injectFault(read, readFault));
        StockUploadJob job;
        job.setMode(StockUpdate::Incremental);
        job.setRows({first, second});
        QSignalSpy written(&job, &StockUploadJob::quantityWritten);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::UnknownOutcome);
        QCOMPARE(end.key, first.key);
        QCOMPARE(end.message,
                 kPrefix + QStringLiteral("网络中断,无法确认店铺是否已执行 店铺:目标店 ") + told);
        QCOMPARE(m_sim->gatewayCalls(read).size(), 1);
        QCOMPARE(m_sim->gatewayCalls(sku.isEmpty() ? kSkuGet : kListGet).size(), 0);
        QCOMPARE(writes().size(), 1);
        QCOMPARE(shopQuantity(item, sku), 5);
        QCOMPARE(shopQuantity(kFirstMany), 5);
        QVERIFY(written.isEmpty());
        QCOMPARE(record(first.key, QStringLiteral("bcheck")), QStringLiteral("1"));
        QCOMPARE(record(first.key, QStringLiteral("num")), target);
        QCOMPARE(lastUpload(), kOldTime);
    }

    // Only taobao.item.sku.get's own answer naming the item and the SKU asked for gives a
    // quantity; the SKU the shop did not find, another SKU or item, another method's answer,
    // an item list and a quantity that is no count give none.
    void skuReadBackAnswers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("quantity"); // -1: none
        const auto answer = [](const QString &body) {
            return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                                  "<item_sku_get_response>%1<request_id>x1</request_id>"
                                  "</item_sku_get_response>")
                .arg(body);
        };
        const auto sku = [](const QString &skuId, const QString &numIid, const QString &q) {
            return QStringLiteral("<sku><sku_id>%1</sku_id><num_iid>%2</num_iid>"
                                  "<quantity>%3</quantity></sku>")
                .arg(skuId, numIid, q);
        };
        const QString own = sku(QStringLiteral("31"), QStringLiteral("3002"), QStringLiteral("8"));
        QTest::newRow("documented") << answer(own) << qint64(8);
        QTest::newRow("fields in another order")
            << answer(QStringLiteral("<sku><quantity> 0 </quantity><num_iid>3002</num_iid>"
                                     "<sku_id>31</sku_id></sku>"))
            << qint64(0);
        QTest::newRow("SKU not found") << answer(QString()) << qint64(-1);
        QTest::newRow("another SKU")
            << answer(sku(QStringLiteral("32"), QStringLiteral("3002"), QStringLiteral("8")))
            << qint64(-1);
        QTest::newRow("another item")
            << answer(sku(QStringLiteral("31"), QStringLiteral("3001"), QStringLiteral("8")))
            << qint64(-1);
        QTest::newRow("no item named")
            << answer(QStringLiteral("<sku><sku_id>31</sku_id><quantity>8</quantity></sku>"))
            << qint64(-1);
        QTest::newRow("another method's answer")
            << QStringLiteral("<item_quantity_update_response><item>%1</item>"
                              "</item_quantity_update_response>")
                   .arg(own)
            << qint64(-1);
        QTest::newRow("an item list")
            << answer(QStringLiteral("<item><num_iid>3002</num_iid><num>9</num>%1</item>").arg(own))
            << qint64(-1);
        QTest::newRow("quantity below zero")
            << answer(sku(QStringLiteral("31"), QStringLiteral("3002"), QStringLiteral("-1")))
            << qint64(-1);
        QTest::newRow("quantity not whole")
            << answer(sku(QStringLiteral("31"), QStringLiteral("3002"), QStringLiteral("8.0")))
            << qint64(-1);
        QTest::newRow("error answer")
            << QStringLiteral("<error_response><code>27</code><msg>Invalid session</msg>"
                              "</error_response>")
            << qint64(-1);
        QTest::newRow("cut short") << answer(own).left(60) << qint64(-1);
    }
    void skuReadBackAnswers()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, quantity);
        const std::optional<qint64> read =
            ReadSkuQuantity(answer, QString::number(kSkuItem), QStringLiteral("31"));
        QCOMPARE(read.value_or(-1), quantity);
    }

    // Cancel with an answer in flight: the answer goes to the record it was sent for, nothing
    // more is sent and NM 2 stays.
    void cancelWithAnAnswerInFlight()
    {
        const StockUploadRow first =
            row(kPlain, QString(), QStringLiteral("5"), QStringLiteral("3"));
        const StockUploadRow second =
            row(kFirstMany, QString(), QStringLiteral("5"), QStringLiteral("1"));
        QVERIFY(m_sim->injectDelay(kUpdate, 200));
        StockUploadJob job;
        job.setMode(StockUpdate::Incremental);
        job.setRows({first, second});
        QSignalSpy written(&job, &StockUploadJob::quantityWritten);
        QSignalSpy late(&job, &Job::lateAnswerHandled);
        QCOMPARE(job.start(context()), JobStart::Started);
        job.cancel();
        QTRY_COMPARE(late.size(), 1);
        QCOMPARE(late.first().at(1).toBool(), true);
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().at(0).toString(), first.key);
        QCOMPARE(written.first().at(1).toString(), QStringLiteral("8"));
        QCOMPARE(record(first.key, QStringLiteral("num")), QStringLiteral("8"));
        QCOMPARE(record(first.key, QStringLiteral("bcheck")), QStringLiteral("0"));
        QCOMPARE(record(second.key, QStringLiteral("num")), QStringLiteral("5"));
        QCOMPARE(writes().size(), 1);
        QCOMPARE(shopQuantity(kFirstMany), 5);
        QCOMPARE(lastUpload(), kOldTime);
    }

    // Values that cannot be sent, a second row for the same SKU, a row unticked before its
    // turn and a row whose record is gone: none is sent, the end counts the invalid ones and
    // names the first.
    void rowsThatAreNotSent()
    {
        const QList<StockUploadRow> rows{
            row(kFirstMany, QString(), QStringLiteral("5"), QStringLiteral("3.5")),
            row(kFirstMany + 1, QString(), QStringLiteral("5"), QStringLiteral("-1")),
            row(kFirstMany + 2, QString(), QStringLiteral("5"), QString()),
            row(kFirstMany + 3, QString(), QStringLiteral("5"), QStringLiteral("1e3")),
            row(kSkuItem, QStringLiteral("31"), QStringLiteral("5"), QStringLiteral("6")),
            row(kSkuItem, QStringLiteral("31"), QStringLiteral("5"), QStringLiteral("9")),
            row(kSkuItem, QStringLiteral("32"), QStringLiteral("7"), QStringLiteral("1")),
            row(kFirstMany + 4, QString(), QStringLiteral("5"), QStringLiteral("2")),
            row(kFirstMany + 5, QString(), QStringLiteral("5"), QStringLiteral(" 4 ")),
        };
        exec(QStringLiteral("delete from TB_Object where Uniqid = %1").arg(rows.at(7).key));
        StockUploadJob job;
        job.setRows(rows);
        job.setStillTicked([&rows](const QString &key) { return key != rows.at(6).key; });
        QSignalSpy skipped(&job, &RowJob::rowSkipped);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(job.invalidRows(), 4);
        QCOMPARE(job.duplicateRows(), 1);
        QCOMPARE(end.message,
                 QStringLiteral("有 4 行的库存数量无效,没有上传(第一行 店铺:目标店 宝贝:3101 "
                                "数量:\"3.5\").\r\n有 1 行与前面的行是同一个SKU,没有重复上传."));
        QCOMPARE(skipped.size(), 2);
        const QList<QJsonObject> sent = writes();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).value(QStringLiteral("sku_id")).toString(), QStringLiteral("31"));
        QCOMPARE(sent.at(1).value(QStringLiteral("quantity")).toString(), QStringLiteral("4"));
        QCOMPARE(shopQuantity(kSkuItem, QStringLiteral("31")), 6);
        QCOMPARE(shopQuantity(kSkuItem, QStringLiteral("32")), 7);
        QCOMPARE(shopQuantity(kFirstMany + 5), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(shopQuantity(kFirstMany + i), 5);

        // Nothing left to send: nothing starts, and the counts say why.
        job.setRows({rows.at(0)});
        QCOMPARE(job.start(context()), JobStart::NothingToDo);
        QCOMPARE(job.invalidRows(), 1);
        QCOMPARE(writes().size(), 2);
    }

    // A hold before the first request sends nothing.
    void holdBeforeTheFirstRequest()
    {
        StockUploadJob job;
        job.setRows({row(kPlain, QString(), QStringLiteral("5"), QStringLiteral("3"))});
        job.setHold([] { return QStringLiteral("帐号已退出"); });
        QCOMPARE(job.start(context()), JobStart::NothingToDo);
        QCOMPARE(job.heldText(), QStringLiteral("帐号已退出"));
        QVERIFY(writes().isEmpty());
        job.setHold({});
        QCOMPARE(RunToEnd(job, context()).kind, JobEndKind::Completed);
        QCOMPARE(job.heldText(), QString());
        QCOMPARE(shopQuantity(kPlain), 3);
    }

    // The shop's own refusals stop the job at that row with its texts.
    void shopRefusals_data()
    {
        QTest::addColumn<qint64>("item");
        QTest::addColumn<QString>("sku");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("subCode");
        const int full = int(StockUpdate::Full);
        QTest::newRow("deleted item") << kPlain << QString() << full << QStringLiteral("3") << true
                                      << QStringLiteral("isv.item-not-exist:invalid-numIid");
        QTest::newRow("another seller's item")
            << kForeign << QString() << full << QStringLiteral("3") << false
            << QStringLiteral("isv.item-not-exist:invalid-numIid");
        QTest::newRow("another item's SKU")
            << kSkuItem << QStringLiteral("91") << full << QStringLiteral("3") << false
            << QStringLiteral("isv.item-sku-not-exist:invalid-skuId");
        QTest::newRow("below zero")
            << kSkuItem << QStringLiteral("31") << int(StockUpdate::Incremental)
            << QStringLiteral("-6") << false
            << QStringLiteral("isv.item-quantity-update-error:negative");
    }
    void shopRefusals()
    {
        QFETCH(qint64, item);
        QFETCH(QString, sku);
        QFETCH(int, mode);
        QFETCH(QString, source);
        QFETCH(bool, remove);
        QFETCH(QString, subCode);
        const StockUploadRow r = row(item, sku, QStringLiteral("5"), source);
        if (remove)
            QVERIFY(m_sim->removeItem(item));
        StockUploadJob job;
        job.setMode(StockUpdate(mode));
        job.setRows({r});
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::ErrorAnswer);
        QVERIFY2(
            end.message.startsWith(kPrefix + QStringLiteral("Remote service error,") + subCode),
            qPrintable(end.message));
        QCOMPARE(record(r.key, QStringLiteral("num")), QStringLiteral("5"));
        if (item == kSkuItem)
            QCOMPARE(shopQuantity(kSkuItem, QStringLiteral("31")), 5);
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
    std::unique_ptr<QTemporaryDir> m_data;
    QStringList m_log;
};

QTEST_GUILESS_MAIN(StockUploadTest)
#include "test_stockupload.moc"
