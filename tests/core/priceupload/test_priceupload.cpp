#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/priceuploadjob.h"
#include "core/top/topdebuglog.h"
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
const QString kPriceSession = QStringLiteral("price-session"); // with the short authorisation
const QString kPlainSession = QStringLiteral("plain-session"); // without it
const QString kSkuMethod = QStringLiteral("taobao.item.sku.price.update");
const QString kItemMethod = QStringLiteral("taobao.item.price.update");
const QString kPrefix = QStringLiteral("商品更新价格失败.\r\n错误原因: ");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");

constexpr qint64 kOneStocked = 3001; // SKUs 31 (5 in stock) and 32 (none), all at 50
constexpr qint64 kThree = 3002;      // SKUs 21, 22, 23 in stock at 50, 50 and 60
constexpr qint64 kPlain = 3003;      // no SKUs, 20

QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kNick, QStringLiteral("target.taobao.com"), 0});
    const QString onSale = QStringLiteral("onsale");
    w.items(kNick, {{kOneStocked, QStringLiteral("连衣裙"), QStringLiteral("50.00"), 1, onSale,
                     QStringLiteral("A")},
                    {kThree, QStringLiteral("短袖"), QStringLiteral("50.00"), 1, onSale,
                     QStringLiteral("B")},
                    {kPlain, QStringLiteral("帆布包"), QStringLiteral("20.00"), 4, onSale,
                     QStringLiteral("C")}});
    w.skus({{kOneStocked, 31, QStringLiteral("1627207:1:颜色:白色;20509:1:尺码:M"), 5,
             QStringLiteral("A-1")},
            {kOneStocked, 32, QStringLiteral("1627207:2:颜色:黑色;20509:1:尺码:M"), 0,
             QStringLiteral("A-2")},
            {kThree, 21, QStringLiteral("1627207:1:颜色:白色;20509:2:尺码:L"), 3,
             QStringLiteral("B-1"), QStringLiteral("50.00")},
            {kThree, 22, QStringLiteral("1627207:2:颜色:黑色;20509:2:尺码:L"), 3,
             QStringLiteral("B-2"), QStringLiteral("50.00")},
            {kThree, 23, QStringLiteral("1627207:3:颜色:红色;20509:2:尺码:L"), 3,
             QStringLiteral("B-3"), QStringLiteral("60.00")}});
    w.sellers({{kNick, QStringLiteral("pw"), kPriceSession, QStringLiteral("item,usergrade")},
               {QStringLiteral("另一个"), QStringLiteral("pw"), kPlainSession}});
    return w.write(folder);
}

// The account's rows as the target download left them; returns the Uniqid of each by
// "num_iid/sku_id".
QHash<QString, QString> seedTarget()
{
    struct Row
    {
        qint64 numIid;
        QString skuId;
        int num;
        QString price;
        QString properties;
    };
    const QList<Row> rows = {
        {kOneStocked, QStringLiteral("31"), 5, QStringLiteral("50"),
         QStringLiteral("1627207:1;20509:1")},
        {kOneStocked, QStringLiteral("32"), 0, QStringLiteral("50"),
         QStringLiteral("1627207:2;20509:1")},
        {kThree, QStringLiteral("21"), 3, QStringLiteral("50"),
         QStringLiteral("1627207:1;20509:2")},
        {kThree, QStringLiteral("22"), 3, QStringLiteral("50.00"),
         QStringLiteral("1627207:2;20509:2")},
        {kThree, QStringLiteral("23"), 3, QStringLiteral("60"),
         QStringLiteral("1627207:3;20509:2")},
        {kPlain, QStringLiteral(""), 4, QStringLiteral("20"), QStringLiteral("")},
    };
    QHash<QString, QString> keys;
    for (const Row &r : rows) {
        QSqlQuery q(Database::connection());
        q.prepare(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, "
                                 "price, sku_properties, outer_id, color, sku, outer_id_sku) "
                                 "values (?, 't', ?, ?, ?, ?, ?, '', '', '', '')"));
        q.addBindValue(kNick);
        q.addBindValue(QString::number(r.numIid));
        q.addBindValue(r.skuId);
        q.addBindValue(r.num);
        q.addBindValue(r.price);
        q.addBindValue(r.properties);
        if (!q.exec())
            qFatal("seed failed: %s", qPrintable(q.lastError().text()));
        keys.insert(QString::number(r.numIid) + u'/' + r.skuId, q.lastInsertId().toString());
    }
    return keys;
}

// taobao.item.sku.price.update's answer naming an item and, unless 0, a SKU.
QString skuAnswer(qint64 numIid, qint64 skuId)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\" ?>"
                          "<item_sku_price_update_response><sku>") +
           (skuId ? QStringLiteral("<sku_id>%1</sku_id>").arg(skuId) : QString()) +
           QStringLiteral("<modified>2024-01-01 00:00:00</modified><num_iid>%1</num_iid></sku>"
                          "</item_sku_price_update_response>")
               .arg(numIid);
}

} // namespace

class PriceUploadTest final : public QObject
{
    Q_OBJECT

    bool startSim()
    {
        m_sim = startSimOn(m_world, writeWorld, m_home.path());
        return m_sim != nullptr;
    }
    TopContext context(const QString &session = kPriceSession) const
    {
        return SimContext(*m_sim, session, kNick);
    }
    // A comparison row as the list shows it: the target's price, the new price.
    PriceRow row(const QString &item, const QString &oldPrice, const QString &price) const
    {
        PriceRow r;
        r.account = kNick;
        r.key = m_keys.value(item);
        r.numIid = item.section(u'/', 0, 0);
        r.skuId = item.section(u'/', 1);
        r.skuProperties = scalar(
            QStringLiteral("select sku_properties from TB_Object where Uniqid = %1").arg(r.key));
        r.oldPrice = oldPrice;
        r.price = price;
        return r;
    }
    // The parameters of each call of a method, "name=value" joined by "&" in the given order.
    QStringList calls(const QString &method, const QStringList &names) const
    {
        QStringList out;
        for (const auto &call : m_sim->gatewayCalls(method)) {
            const QJsonObject p = call.toObject().value(QStringLiteral("params")).toObject();
            QStringList parts;
            for (const QString &n : names)
                if (p.contains(n))
                    parts << n + u'=' + p.value(n).toString();
            out << parts.join(u'&');
        }
        return out;
    }
    // The item in topsim: its price, then each SKU's.
    QString simPrices(qint64 numIid) const
    {
        const QJsonObject item = m_sim->item(numIid);
        QStringList out{item.value(QStringLiteral("price")).toString()};
        for (const auto &sku : item.value(QStringLiteral("skus")).toArray())
            out << sku.toObject().value(QStringLiteral("price")).toString();
        return out.join(u' ');
    }
    QString localPrice(const QString &item) const
    {
        return scalar(QStringLiteral("select price from TB_Object where Uniqid = %1")
                          .arg(m_keys.value(item)));
    }
    QString nm2() const { return Settings(Database::connection()).text(Setting::LastTargetUpdate); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
    }
    void init()
    {
        m_data = std::make_unique<QTemporaryDir>();
        const auto opened = Database::open(m_data->filePath(QStringLiteral("TBData/TBData.db")));
        QVERIFY2(opened.ok(), qPrintable(opened.message));
        m_keys = seedTarget();
        QVERIFY(Settings(Database::connection()).setText(Setting::LastTargetUpdate, kOldTime));
    }
    void cleanup()
    {
        m_sim.reset();
        Database::close();
        m_data.reset();
    }

    // One stocked SKU goes without item_price; of three stocked SKUs at 50, 50 and 60 the
    // first 50 -> 55 keeps the item at 50 and 60 -> 65 takes it to 65; an item without SKUs
    // gets taobao.item.price.update alone. Each row is done on its answer, its record takes
    // the new price, NM 2 the start time; the shop holds the prices afterwards.
    void pricesByTheItemRule()
    {
        QVERIFY(startSim());
        PriceRow reordered =
            row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("55"));
        reordered.skuProperties = QStringLiteral("20509:1;1627207:1"); // any order is one SKU
        PriceUploadJob job;
        job.setRows({reordered,
                     row(QStringLiteral("3002/21"), QStringLiteral("50"), QStringLiteral("55")),
                     row(QStringLiteral("3002/23"), QStringLiteral("60"), QStringLiteral("65")),
                     row(QStringLiteral("3003/"), QStringLiteral("20"), QStringLiteral("25.5"))});
        QSignalSpy done(&job, &RowJob::rowDone);
        QStringList captions;
        connect(&job, &Job::progressChanged, &job,
                [&](const JobProgress &p) { captions.append(p.caption); });
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(job.endText(end), QString());
        QCOMPARE(captions,
                 QStringList({QStringLiteral("店铺:目标店\r\n正在执行商品更新价格...(0%)"),
                              QStringLiteral("正在执行商品更新价格...(25%)"),
                              QStringLiteral("正在执行商品更新价格...(50%)"),
                              QStringLiteral("正在执行商品更新价格...(75%)")}));
        QCOMPARE(done.size(), 4);
        QCOMPARE(calls(kSkuMethod, {QStringLiteral("num_iid"), QStringLiteral("properties"),
                                    QStringLiteral("price"), QStringLiteral("item_price")}),
                 QStringList({QStringLiteral("num_iid=3001&properties=20509:1;1627207:1&price=55"),
                              QStringLiteral("num_iid=3002&properties=1627207:1;20509:2&price=55&"
                                             "item_price=50"),
                              QStringLiteral("num_iid=3002&properties=1627207:3;20509:2&price=65&"
                                             "item_price=65")}));
        QCOMPARE(calls(kItemMethod, {QStringLiteral("num_iid"), QStringLiteral("properties"),
                                     QStringLiteral("price"), QStringLiteral("item_price")}),
                 QStringList({QStringLiteral("num_iid=3003&price=25.5")}));
        QCOMPARE(simPrices(kOneStocked), QStringLiteral("50.00 55.00 50.00"));
        QCOMPARE(simPrices(kThree), QStringLiteral("65.00 55.00 50.00 65.00"));
        QCOMPARE(simPrices(kPlain), QStringLiteral("25.50"));
        QCOMPARE(localPrice(QStringLiteral("3001/31")), QStringLiteral("55"));
        QCOMPARE(localPrice(QStringLiteral("3002/23")), QStringLiteral("65"));
        QCOMPARE(localPrice(QStringLiteral("3003/")), QStringLiteral("25.5"));
        QCOMPARE(localPrice(QStringLiteral("3002/22")), QStringLiteral("50"));
        QCOMPARE(nm2(), job.startTime());
        QVERIFY(nm2() != kOldTime);
    }

    // The count of stocked rows sharing the old price reads the item's rows through an index.
    void itemCountsAreIndexed()
    {
        const auto counts = PriceUploadJob::countItem(
            Database::connection(), kNick, QStringLiteral("3002"), QStringLiteral("50.0"));
        QCOMPARE(counts.withStock, 3);
        QCOMPARE(counts.samePrice, 2);
        QCOMPARE(PriceUploadJob::countItem(Database::connection(), kNick, QStringLiteral("3001"),
                                           QStringLiteral("50"))
                     .withStock,
                 1);
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("explain query plan select count(*) from TB_Object where "
                                      "num_iid = '3002' and UserID = 'x' and num <> 0")));
        QString plan;
        while (q.next())
            plan += q.value(3).toString();
        QVERIFY2(plan.contains(QStringLiteral("USING INDEX")), qPrintable(plan));
    }

    void errorAnswerStopsAtItsRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("rowsDone");
        const QString permission = PriceUploadJob::permissionPrefix() +
                                   QStringLiteral("Insufficient session permissions,"
                                                  "isv.permission-session-insufficient,"
                                                  "需要短授权才能调用此接口");
        QTest::newRow("no short authorisation") << QStringLiteral("plain") << permission << 0;
        QTest::newRow("rights ended") << QStringLiteral("ended") << permission << 0;
        QTest::newRow("other error on row 2")
            << QStringLiteral("error")
            << kPrefix + QStringLiteral("Remote service error,isv.x,不行") << 1;
    }
    // The permission message when the answer lacks the short authorisation, the general prefix
    // for any other refusal; rows before stay done, the refused one and those after untouched
    // (still ticked), NM 2 as it was.
    void errorAnswerStopsAtItsRow()
    {
        QFETCH(QString, how);
        QFETCH(QString, message);
        QFETCH(int, rowsDone);
        QVERIFY(startSim());
        QString session = kPriceSession;
        if (how == u"plain")
            session = m_sim->createSession(kNick);
        if (how == u"ended")
            QCOMPARE(m_sim->post(QStringLiteral("/__sim/pricerights"),
                                 "session=" + kPriceSession.toUtf8()),
                     200);
        if (how == u"error")
            QVERIFY(m_sim->injectError(kItemMethod, 15, QStringLiteral("Remote service error"), 1,
                                       QStringLiteral("isv.x"), QStringLiteral("不行")));
        PriceUploadJob job;
        job.setRows({row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("55")),
                     row(QStringLiteral("3003/"), QStringLiteral("20"), QStringLiteral("25")),
                     row(QStringLiteral("3002/23"), QStringLiteral("60"), QStringLiteral("65"))});
        QSignalSpy done(&job, &RowJob::rowDone);
        const JobEnd end = RunToEnd(job, context(session));
        QVERIFY(end.isFailure());
        QCOMPARE(job.endText(end), message);
        QCOMPARE(done.size(), rowsDone);
        QCOMPARE(simPrices(kOneStocked), rowsDone ? QStringLiteral("50.00 55.00 50.00")
                                                  : QStringLiteral("50.00 50.00 50.00"));
        QCOMPARE(simPrices(kPlain), QStringLiteral("20.00"));
        QCOMPARE(localPrice(QStringLiteral("3003/")), QStringLiteral("20"));
        QCOMPARE(m_sim->gatewayCalls(kSkuMethod).size(), 1);
        QCOMPARE(nm2(), kOldTime);
    }

    // Empty, 0, negative, not a number, over two decimals: never sent, counted, the first one
    // named; a second row of one SKU is not sent twice. The valid row goes alone.
    void invalidAndRepeatedRowsAreNotSent()
    {
        QVERIFY(startSim());
        QList<PriceRow> rows;
        for (const QString &bad :
             {QString(), QStringLiteral("0"), QStringLiteral("-3"), QStringLiteral("abc"),
              QStringLiteral("25.125"), QStringLiteral("25.500")})
            rows << row(QStringLiteral("3003/"), QStringLiteral("20"), bad);
        rows << row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("55"))
             << row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("56"));
        PriceUploadJob job;
        job.setRows(rows);
        QSignalSpy done(&job, &RowJob::rowDone);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(done.size(), 1);
        QCOMPARE(job.endText(end),
                 QStringLiteral("有 6 个宝贝的价格无效(空、0、负数、非数字或超过两位小数),未上传,"
                                "仍保持勾选,第一个是 宝贝 3003 的价格 \"\".\r\n"
                                "有 1 行与前面的行是同一个SKU,未重复上传,仍保持勾选,第一个是 宝贝 "
                                "3001 (SKU 31)."));
        QCOMPARE(m_sim->gatewayCalls(kItemMethod).size(), 0);
        QCOMPARE(calls(kSkuMethod, {QStringLiteral("price")}),
                 QStringList({QStringLiteral("price=55")}));
        QCOMPARE(simPrices(kPlain), QStringLiteral("20.00"));

        // Nothing valid at all: nothing starts, and the window can say why.
        PriceUploadJob none;
        none.setRows({row(QStringLiteral("3003/"), QStringLiteral("20"), QStringLiteral("0"))});
        QCOMPARE(none.start(context()), JobStart::NothingToDo);
        QVERIFY(none.skippedText().startsWith(QStringLiteral("有 1 个宝贝的价格无效")));
    }

    // A row unticked before its turn, or whose record is gone, is skipped unsent.
    void rowsGoneBeforeTheirTurnAreSkipped()
    {
        QVERIFY(startSim());
        PriceUploadJob job;
        job.setRows({row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("55")),
                     row(QStringLiteral("3002/23"), QStringLiteral("60"), QStringLiteral("65")),
                     row(QStringLiteral("3003/"), QStringLiteral("20"), QStringLiteral("25"))});
        const QString unticked = m_keys.value(QStringLiteral("3002/23"));
        job.setStillTicked([&](const QString &key) { return key != unticked; });
        connect(&job, &RowJob::rowDone, &job,
                [&] { exec(QStringLiteral("delete from TB_Object where num_iid = '3003'")); });
        QSignalSpy skipped(&job, &RowJob::rowSkipped);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(skipped.size(), 2);
        QCOMPARE(m_sim->gatewayCalls(kSkuMethod).size(), 1);
        QCOMPARE(m_sim->gatewayCalls(kItemMethod).size(), 0);
        QCOMPARE(simPrices(kThree), QStringLiteral("50.00 50.00 50.00 60.00"));
    }

    void unknownOutcomeEndsTheJob_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QVariantMap>("extra");
        QTest::newRow("web page") << QStringLiteral("html200") << QVariantMap();
        QTest::newRow("cut answer") << QStringLiteral("cutxml") << QVariantMap();
        QTest::newRow("proxy page") << QStringLiteral("notxml") << QVariantMap();
        QTest::newRow("transfer cut") << QStringLiteral("truncate") << QVariantMap();
        // The method's answer, but for another SKU of the item, or for another item.
        QTest::newRow("another SKU's answer")
            << QStringLiteral("answer")
            << QVariantMap{{QStringLiteral("body"), skuAnswer(3001, 32)}};
        QTest::newRow("another item's answer")
            << QStringLiteral("answer")
            << QVariantMap{{QStringLiteral("body"), skuAnswer(3002, 0)}};
        // The service behind the gateway timed out after the change: no refusal, an unknown.
        QTest::newRow("remote service time-out")
            << QStringLiteral("applyerror")
            << QVariantMap{
                   {QStringLiteral("code"), 15},
                   {QStringLiteral("msg"), QStringLiteral("Remote service error")},
                   {QStringLiteral("sub_code"), QStringLiteral("isp.remote-service-timeout")},
                   {QStringLiteral("sub_msg"), QStringLiteral("服务超时")}};
    }
    // Anything but the method's own answer after the request went out: the job ends with the
    // row still to do (ticked), nothing is sent again, NM 2 stays.
    void unknownOutcomeEndsTheJob()
    {
        QFETCH(QString, fault);
        QFETCH(QVariantMap, extra);
        QVERIFY(startSim());
        QVERIFY(m_sim->injectFault(kSkuMethod, fault, 1, extra));
        PriceUploadJob job;
        job.setRows({row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("55")),
                     row(QStringLiteral("3003/"), QStringLiteral("20"), QStringLiteral("25"))});
        QSignalSpy done(&job, &RowJob::rowDone);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::UnknownOutcome);
        QCOMPARE(end.key, m_keys.value(QStringLiteral("3001/31")));
        QVERIFY(job.endText(end).startsWith(kPrefix));
        QVERIFY(job.endText(end).contains(QStringLiteral("宝贝 3001 (SKU 31)")));
        // The platform's own words, when it answered with them.
        QCOMPARE(job.endText(end).contains(QStringLiteral("isp.remote-service-timeout")),
                 fault == u"applyerror");
        QCOMPARE(done.size(), 0);
        QCOMPARE(m_sim->gatewayCalls(kSkuMethod).size(), 1);
        QCOMPARE(m_sim->gatewayCalls(kItemMethod).size(), 0);
        QCOMPARE(localPrice(QStringLiteral("3001/31")), QStringLiteral("50"));
        QCOMPARE(nm2(), kOldTime);

        // The next run reads the unknown write back before it sends anything: a price the shop
        // took is recorded and not sent again, one it did not take is sent.
        const bool applied = simPrices(kOneStocked).contains(QStringLiteral("55.00"));
        PriceUploadJob next;
        next.setRows({row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("55")),
                      row(QStringLiteral("3003/"), QStringLiteral("20"), QStringLiteral("25"))});
        QCOMPARE(RunToEnd(next, context()).kind, JobEndKind::Completed);
        QCOMPARE(next.settledApplied(), applied ? 1 : 0);
        QCOMPARE(m_sim->gatewayCalls(kSkuMethod).size(), applied ? 1 : 2);
        QCOMPARE(m_sim->gatewayCalls(kItemMethod).size(), 1);
        QCOMPARE(localPrice(QStringLiteral("3001/31")), QStringLiteral("55"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_RunRow where Result = 'unknown'")),
                 QStringLiteral("0"));
    }

    // The method's own answer that names the SKU sent counts: the row is done.
    void answerNamingTheSkuSentConfirms()
    {
        QVERIFY(startSim());
        QVERIFY(m_sim->injectFault(kSkuMethod, QStringLiteral("answer"), 1,
                                   {{QStringLiteral("body"), skuAnswer(3001, 31)}}));
        PriceUploadJob job;
        job.setRows({row(QStringLiteral("3001/31"), QStringLiteral("50"), QStringLiteral("55"))});
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(localPrice(QStringLiteral("3001/31")), QStringLiteral("55"));
    }

    // Cancel while the first answer is on its way: it is applied to the record it was sent
    // for, nothing more is sent, NM 2 stays.
    void cancelWithAnAnswerInFlight()
    {
        QVERIFY(startSim());
        QVERIFY(m_sim->injectDelay(kSkuMethod, 300));
        PriceUploadJob job;
        job.setRows({row(QStringLiteral("3002/23"), QStringLiteral("60"), QStringLiteral("65")),
                     row(QStringLiteral("3003/"), QStringLiteral("20"), QStringLiteral("25"))});
        QSignalSpy ended(&job, &Job::ended);
        QSignalSpy late(&job, &Job::lateAnswerHandled);
        QSignalSpy done(&job, &RowJob::rowDone);
        QCOMPARE(job.start(context()), JobStart::Started);
        job.cancel();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Cancelled);
        QTRY_COMPARE(late.size(), 1);
        QVERIFY(late.first().at(1).toBool());
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().toString(), m_keys.value(QStringLiteral("3002/23")));
        QCOMPARE(localPrice(QStringLiteral("3002/23")), QStringLiteral("65"));
        QCOMPARE(localPrice(QStringLiteral("3003/")), QStringLiteral("20"));
        QCOMPARE(simPrices(kThree), QStringLiteral("65.00 50.00 50.00 65.00"));
        QCOMPARE(m_sim->gatewayCalls(kItemMethod).size(), 0);
        QCOMPARE(nm2(), kOldTime);
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<TopsimProcess> m_sim;
    QHash<QString, QString> m_keys;
};

QTEST_GUILESS_MAIN(PriceUploadTest)
#include "test_priceupload.moc"
