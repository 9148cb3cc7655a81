#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/listingjob.h"
#include "core/top/topjobprofile.h"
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
#include <QTimeZone>

#include <memory>

using namespace sp;
using sp::test::RunToEnd;
using sp::test::scalar;
using sp::test::SimContext;
using sp::test::startSimOn;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("目标店");
const QString kOtherNick = QStringLiteral("别家");
const QString kSession = QStringLiteral("listing-session-key");
const QString kDelisting = QStringLiteral("taobao.item.update.delisting");
const QString kListing = QStringLiteral("taobao.item.update.listing");
const QString kUpdate = QStringLiteral("taobao.item.update");
const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kNetwork = QStringLiteral("网络通讯错误,请稍候重试.");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");

constexpr qint64 kOnSale = 5001;  // on sale, SKUs 51, 52, 53
constexpr qint64 kStored = 5002;  // in the warehouse, no SKUs
constexpr qint64 kStored2 = 5003; // in the warehouse, no SKUs
constexpr qint64 kFirstPlan = 5101;

QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kNick, QStringLiteral("target.taobao.com"), 0})
        .shop({kOtherNick, QStringLiteral("other.taobao.com"), 0});
    const QString onsale = QStringLiteral("onsale");
    const QString instock = QStringLiteral("instock");
    QList<WorldBuilder::ItemRow> items{{kOnSale, QStringLiteral("连衣裙"), QStringLiteral("20.00"),
                                        1, onsale, QStringLiteral("S1")},
                                       {kStored, QStringLiteral("帆布包"), QStringLiteral("12.00"),
                                        1, instock, QStringLiteral("P1")},
                                       {kStored2, QStringLiteral("草帽"), QStringLiteral("8.00"), 1,
                                        instock, QStringLiteral("P2")}};
    for (int i = 0; i < 5; ++i)
        items.append({kFirstPlan + i, QStringLiteral("计划 %1").arg(i + 1), QStringLiteral("10.00"),
                      1, instock, QStringLiteral("Q%1").arg(i)});
    w.items(kNick, items);
    w.skus({{kOnSale, 51, QStringLiteral("1627207:1:颜色分类:白色"), 5, QStringLiteral("S1-1")},
            {kOnSale, 52, QStringLiteral("1627207:2:颜色分类:黑色"), 7, QStringLiteral("S1-2")},
            {kOnSale, 53, QStringLiteral("1627207:3:颜色分类:红色"), 2, QStringLiteral("S1-3")}});
    w.sellers({{kNick, QStringLiteral("pw"), kSession}});
    return w.write(folder);
}

// A TB_Object row; its Uniqid.
QString addObject(const QString &account, qint64 numIid, const QString &skuId, qint64 num,
                  const QString &status)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, "
                             "approve_status, bcheck) values (?, 't', ?, ?, ?, ?, 1)"));
    q.addBindValue(account);
    q.addBindValue(QString::number(numIid));
    q.addBindValue(skuId);
    q.addBindValue(num);
    q.addBindValue(status);
    if (!q.exec())
        return QStringLiteral("<failed: %1>").arg(q.lastError().text());
    return q.lastInsertId().toString();
}

// A TB_Object_Inventory row of the account; its Uniqid.
QString addStored(const QString &account, qint64 numIid, qint64 num)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into TB_Object_Inventory (title, num_iid, num, nick, "
                             "approve_status, list_time) values ('t', ?, ?, ?, 'instock', "
                             "'2024-01-01 08:00:00')"));
    q.addBindValue(QString::number(numIid));
    q.addBindValue(num);
    q.addBindValue(account);
    if (!q.exec())
        return QStringLiteral("<failed: %1>").arg(q.lastError().text());
    return q.lastInsertId().toString();
}

// The shop's wall-clock time (GMT+8) `secs` from now, as the planned-time column holds it.
QString shopTime(qint64 secs)
{
    return QDateTime::currentDateTimeUtc()
        .toTimeZone(QTimeZone(8 * 3600))
        .addSecs(secs)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

ListingRow comparisonRow(const QString &key, qint64 numIid, const QString &account = kNick)
{
    return {account, key, QString::number(numIid), QString(), QString()};
}

ListingRow storedRow(const QString &key, qint64 numIid, const QString &planned = QString(),
                     const QString &quantity = QStringLiteral("4"), const QString &account = kNick)
{
    return {account, key, QString::number(numIid), quantity, planned};
}

} // namespace

class ListingTest final : public QObject
{
    Q_OBJECT

    TopContext context() const { return SimContext(*m_sim, kSession, kNick); }
    QString shop(qint64 numIid, const char *field) const
    {
        const QJsonValue v = m_sim->item(numIid).value(QLatin1String(field));
        return v.isString() ? v.toString() : QString::number(v.toInteger());
    }
    QList<QJsonObject> calls(const QString &method) const
    {
        QList<QJsonObject> out;
        for (const auto &call : m_sim->gatewayCalls(method))
            out.append(call.toObject().value(QStringLiteral("params")).toObject());
        return out;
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
    }
    void cleanup()
    {
        m_sim.reset();
        Database::close();
        m_data.reset();
    }

    // Three ticked SKU rows of one item: one request; all three rows done and counted in the
    // progress; every record of the item, whatever its account, instock; the shop too.
    void delistingSendsOncePerItem()
    {
        const QString a =
            addObject(kNick, kOnSale, QStringLiteral("51"), 5, QStringLiteral("onsale"));
        const QString b =
            addObject(kNick, kOnSale, QStringLiteral("52"), 7, QStringLiteral("onsale"));
        const QString c =
            addObject(kNick, kOnSale, QStringLiteral("53"), 2, QStringLiteral("onsale"));
        addObject(kOtherNick, kOnSale, QStringLiteral("51"), 1, QStringLiteral("onsale"));
        ListingJob job(ListingKind::Delisting);
        job.setRows(
            {comparisonRow(a, kOnSale), comparisonRow(b, kOnSale), comparisonRow(c, kOnSale)});
        QSignalSpy applied(&job, &ListingJob::listingApplied);
        QSignalSpy progress(&job, &Job::progressChanged);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, QString());
        QCOMPARE(calls(kDelisting).size(), 1);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(0).toStringList(), (QStringList{a, b, c}));
        QCOMPARE(job.progress().total, 3);
        QCOMPARE(progress.at(0).at(0).value<JobProgress>().caption,
                 QStringLiteral("店铺:目标店\r\n正在执行商品下架...(0%)"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where approve_status <> "
                                       "'instock'")),
                 QStringLiteral("0"));
        QCOMPARE(shop(kOnSale, "approve_status"), QStringLiteral("instock"));
        QCOMPARE(lastUpload(), job.startTime());
    }

    // num is the item's quantity over the rows of the row's account only (another account's
    // row of the same item is left out). An item without local rows sends no num: the shop
    // refuses it, the job stops at that row with the prefix, the first row stays done.
    void listingSendsTheAccountsQuantity()
    {
        const QString a = addObject(kNick, kStored, QString(), 2, QStringLiteral("instock"));
        addObject(kNick, kStored, QString(), 3, QStringLiteral("instock"));
        addObject(kOtherNick, kStored, QString(), 10, QStringLiteral("instock"));
        ListingJob job(ListingKind::Listing);
        job.setRows({comparisonRow(a, kStored), comparisonRow(QStringLiteral("999"), kStored2)});
        QSignalSpy applied(&job, &ListingJob::listingApplied);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::ErrorAnswer);
        QVERIFY2(end.message.startsWith(QStringLiteral("商品上架失败.\r\n错误原因: ")),
                 qPrintable(end.message));
        QVERIFY2(end.message.contains(QStringLiteral("num")), qPrintable(end.message));
        const QList<QJsonObject> sent = calls(kListing);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent.at(0).value(QStringLiteral("num")).toString(), QStringLiteral("5"));
        QVERIFY(!sent.at(1).contains(QStringLiteral("num")));
        QCOMPARE(applied.size(), 1);
        QCOMPARE(shop(kStored, "approve_status"), QStringLiteral("onsale"));
        QCOMPARE(shop(kStored, "num"), QStringLiteral("5"));
        QCOMPARE(shop(kStored2, "approve_status"), QStringLiteral("instock"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where num_iid = '%1' and "
                                       "approve_status = 'onsale'")
                            .arg(kStored)),
                 QStringLiteral("3"));
        QCOMPARE(lastUpload(), kOldTime); // not complete
    }

    // Four planned rows, one without a time, one item twice (its first row's time), a time
    // already past and another account's row: three requests; the rest stays and is named.
    // The shop holds the time and puts the item on sale once its clock passes it.
    void plannedListing()
    {
        const QString soon = shopTime(3600);
        const QString later = shopTime(7200);
        const QString r1 = addStored(kNick, kFirstPlan, 1);
        const QString r2 = addStored(kNick, kFirstPlan + 1, 1);
        const QString r3 = addStored(kNick, kFirstPlan + 2, 1);
        const QString none = addStored(kNick, kFirstPlan + 3, 1);
        const QString twice = addStored(kNick, kFirstPlan, 1);
        const QString past = addStored(kNick, kFirstPlan + 4, 1);
        const QString foreign = addStored(kOtherNick, kFirstPlan + 4, 1);
        ListingJob job(ListingKind::Planned);
        job.setRows({storedRow(r1, kFirstPlan, soon), storedRow(r2, kFirstPlan + 1, later),
                     storedRow(r3, kFirstPlan + 2, later), storedRow(none, kFirstPlan + 3),
                     storedRow(twice, kFirstPlan, later),
                     storedRow(past, kFirstPlan + 4, shopTime(-60)),
                     storedRow(foreign, kFirstPlan + 4, later, QStringLiteral("4"), kOtherNick)});
        QSignalSpy applied(&job, &ListingJob::listingApplied);
        QSignalSpy progress(&job, &Job::progressChanged);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QVERIFY2(end.message.contains(QStringLiteral("有 1 行的计划上架时间已过")),
                 qPrintable(end.message));
        QVERIFY2(end.message.contains(kOtherNick), qPrintable(end.message));
        const QList<QJsonObject> sent = calls(kUpdate);
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent.at(0).value(QStringLiteral("list_time")).toString(), soon);
        QCOMPARE(applied.size(), 3);
        QCOMPARE(applied.at(0).at(0).toStringList(), (QStringList{r1, twice}));
        QCOMPARE(progress.last().at(0).value<JobProgress>().caption,
                 QStringLiteral("店铺:目标店\r\n正在执行上传计划上架时间...(75%)"));
        QCOMPARE(
            scalar(QStringLiteral("select list_time from TB_Object_Inventory where Uniqid = %1")
                       .arg(twice)),
            soon);
        QCOMPARE(
            scalar(QStringLiteral("select list_time from TB_Object_Inventory where Uniqid = %1")
                       .arg(past)),
            QStringLiteral("2024-01-01 08:00:00"));
        QCOMPARE(shop(kFirstPlan, "list_time"), soon);
        QCOMPARE(shop(kFirstPlan, "approve_status"), QStringLiteral("instock"));
        QCOMPARE(shop(kFirstPlan + 4, "list_time"), QStringLiteral("2024-01-01 08:00:00"));
        // The shop's clock passes the first time only.
        QCOMPARE(m_sim->post(QStringLiteral("/__sim/clock"), "advance_secs=3660"), 200);
        QCOMPARE(shop(kFirstPlan, "approve_status"), QStringLiteral("onsale"));
        QCOMPARE(shop(kFirstPlan + 1, "approve_status"), QStringLiteral("instock"));
        QCOMPARE(lastUpload(), kOldTime);
    }

    // Each planned row is read before its write: an item on sale is not taken off sale for a
    // planned time, and a time that passed while earlier rows went out is not sent (the
    // platform would list the item at once). Both stay ticked and are named at the end.
    void plannedListingChecksEachRowWhenItsTurnComes()
    {
        const QString onSale = addStored(kNick, kOnSale, 1);
        const QString lapsing = addStored(kNick, kFirstPlan, 1);
        const QString fine = addStored(kNick, kFirstPlan + 1, 1);
        // The first check answers late: the second row's time has passed by its turn.
        QVERIFY(m_sim->injectDelay(kListGet, 2500, 1));
        ListingJob job(ListingKind::Planned);
        job.setRows({storedRow(onSale, kOnSale, shopTime(7200)),
                     storedRow(lapsing, kFirstPlan, shopTime(2)),
                     storedRow(fine, kFirstPlan + 1, shopTime(7200))});
        QSignalSpy applied(&job, &ListingJob::listingApplied);
        QSignalSpy skipped(&job, &RowJob::rowSkipped);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        const QList<QJsonObject> sent = calls(kUpdate);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("num_iid")).toString(),
                 QString::number(kFirstPlan + 1));
        QCOMPARE(calls(kListGet).size(), 3);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(skipped.size(), 2);
        QCOMPARE(shop(kOnSale, "approve_status"), QStringLiteral("onsale"));
        QCOMPARE(shop(kFirstPlan, "list_time"), QStringLiteral("2024-01-01 08:00:00"));
        QCOMPARE(shop(kFirstPlan, "approve_status"), QStringLiteral("instock"));
        QVERIFY2(end.message.contains(QString::number(kOnSale)), qPrintable(end.message));
        QVERIFY2(end.message.contains(QStringLiteral("在上传前已过")) &&
                     end.message.contains(QString::number(kFirstPlan)),
                 qPrintable(end.message));
    }

    // The item listed three times in the warehouse list goes out once with its first row's
    // quantity; every row of it leaves the table and its TB_Object rows are on sale.
    void immediateListingOncePerItem()
    {
        const QString a = addStored(kNick, kStored, 4);
        const QString b = addStored(kNick, kStored, 4);
        const QString c = addStored(kNick, kStored, 4);
        addObject(kNick, kStored, QString(), 4, QStringLiteral("instock"));
        ListingJob job(ListingKind::Immediate);
        job.setRows({storedRow(a, kStored, QString(), QStringLiteral("6")), storedRow(b, kStored),
                     storedRow(c, kStored)});
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        const QList<QJsonObject> sent = calls(kListing);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).value(QStringLiteral("num")).toString(), QStringLiteral("6"));
        QCOMPARE(shop(kStored, "approve_status"), QStringLiteral("onsale"));
        QCOMPARE(shop(kStored, "num"), QStringLiteral("6"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object_Inventory")),
                 QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("select approve_status from TB_Object")),
                 QStringLiteral("onsale"));
        QCOMPARE(lastUpload(), kOldTime);
    }

    // After a write whose outcome is unknown the item is read back once: a write that took
    // effect is recorded; either way the job ends with the network message and never resends.
    void unknownOutcomeReadBackOnce_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("applied");
        QTest::newRow("apply then drop") << QStringLiteral("applydrop") << true;
        QTest::newRow("portal page") << QStringLiteral("portal") << false;
        QTest::newRow("connection dropped") << QStringLiteral("drop") << false;
        // Carried out, then the remote service's own error (isp.*): not a refusal.
        QTest::newRow("remote service error") << QStringLiteral("applyerror") << true;
        // Carried out, and the method's answer names another item.
        QTest::newRow("another item's answer") << QStringLiteral("answer") << true;
    }
    void unknownOutcomeReadBackOnce()
    {
        QFETCH(QString, fault);
        QFETCH(bool, applied);
        const QString a =
            addObject(kNick, kOnSale, QStringLiteral("51"), 5, QStringLiteral("onsale"));
        const QString other = addObject(kNick, kStored, QString(), 1, QStringLiteral("instock"));
        QVERIFY(m_sim->injectFault(
            kDelisting, fault, 1,
            {{QStringLiteral("times"), 3},
             {QStringLiteral("code"), 15},
             {QStringLiteral("msg"), QStringLiteral("Remote service error")},
             {QStringLiteral("sub_code"), QStringLiteral("isp.remote-service-error")},
             {QStringLiteral("body"),
              QStringLiteral("<item_update_delisting_response><item><modified>2024-01-01 "
                             "00:00:00</modified><num_iid>5002</num_iid></item>"
                             "</item_update_delisting_response>")}}));
        ListingJob job(ListingKind::Delisting);
        job.setRows({comparisonRow(a, kOnSale), comparisonRow(other, kStored)});
        QSignalSpy done(&job, &ListingJob::listingApplied);
        const JobEnd end = RunToEnd(job, context());
        QCOMPARE(end.kind, JobEndKind::GaveUp);
        QCOMPARE(end.message, kNetwork);
        QCOMPARE(calls(kListGet).size(), 1);
        QCOMPARE(done.size(), applied ? 1 : 0);
        QCOMPARE(shop(kOnSale, "approve_status"),
                 applied ? QStringLiteral("instock") : QStringLiteral("onsale"));
        QCOMPARE(
            scalar(QStringLiteral("select approve_status from TB_Object where Uniqid = %1").arg(a)),
            applied ? QStringLiteral("instock") : QStringLiteral("onsale"));
        QTRY_VERIFY(calls(kDelisting).size() <= 3); // Qt's own resends of a dropped connection
        QVERIFY(calls(kDelisting).size() >= 1);
        QCOMPARE(lastUpload(), kOldTime);
    }

    // A cancel while a write is in flight: its late answer goes to the row it was sent for.
    void cancelAppliesLateAnswerToItsRow()
    {
        const QString a = addStored(kNick, kStored, 4);
        const QString b = addStored(kNick, kStored2, 4);
        QVERIFY(m_sim->injectDelay(kListing, 600));
        ListingJob job(ListingKind::Immediate);
        job.setRows({storedRow(a, kStored), storedRow(b, kStored2)});
        QSignalSpy applied(&job, &ListingJob::listingApplied);
        QSignalSpy late(&job, &Job::lateAnswerHandled);
        QCOMPARE(job.start(context()), JobStart::Started);
        job.cancel();
        QVERIFY(sp::test::waitUntil([&] { return late.size() == 1; }));
        QCOMPARE(late.at(0).at(0).toString(), a);
        QCOMPARE(late.at(0).at(1).toBool(), true);
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied.at(0).at(0).toStringList(), QStringList{a});
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object_Inventory where Uniqid = %1")
                            .arg(a)),
                 QStringLiteral("0"));
        QCOMPARE(calls(kListing).size(), 1);
        QCOMPARE(shop(kStored2, "approve_status"), QStringLiteral("instock"));
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
    std::unique_ptr<QTemporaryDir> m_data;
};

QTEST_GUILESS_MAIN(ListingTest)
#include "test_listing.moc"
