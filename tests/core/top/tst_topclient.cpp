#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "core/top/topanswerreader.h"
#include "core/top/topclient.h"
#include "core/top/topdebuglog.h"
#include "topsimprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;
using sp::test::TopsimProcess;

namespace {

const QString kFields = QStringLiteral(
    "nick,props_name,approve_status,title,num,price,property_alias,outer_id,num_iid,sku.sku_id,"
    "sku.properties_name,sku.properties,sku.quantity,sku.price,sku.outer_id,is_fenxiao");
const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kQuantityUpdate = QStringLiteral("taobao.item.quantity.update");

TopRequest sourceList(const QString &numIids)
{
    TopRequest r(kListGet);
    r.add(QStringLiteral("fields"), kFields).add(QStringLiteral("num_iids"), numIids);
    return r;
}

TopRequest quantityUpdate(const QString &numIid, int quantity)
{
    TopRequest r(kQuantityUpdate, TopRequest::Session::Seller);
    r.add(QStringLiteral("num_iid"), numIid)
        .add(QStringLiteral("quantity"), QString::number(quantity))
        .add(QStringLiteral("type"), QStringLiteral("1"));
    return r;
}

// Records everything a client reports, and resends like a job's pacing timer would.
struct Recorder
{
    explicit Recorder(TopClient &client, std::function<void()> resendAction = {})
        : answers(&client, &TopClient::answered), failures(&client, &TopClient::networkFailure),
          ticks(&client, &TopClient::countdown), gaveUp(&client, &TopClient::gaveUp)
    {
        if (resendAction)
            QObject::connect(&client, &TopClient::resend, &client, resendAction);
    }
    TopAnswer answer(int i = 0) const { return answers.at(i).first().value<TopAnswer>(); }
    bool ended() const { return !answers.isEmpty() || !gaveUp.isEmpty(); }

    QSignalSpy answers;
    QSignalSpy failures;
    QSignalSpy ticks;
    QSignalSpy gaveUp;
};

TopTransport::Failure failureAt(const Recorder &r, int i)
{
    return r.failures.at(i).at(1).value<TopTransport::Failure>();
}

} // namespace

Q_DECLARE_METATYPE(sp::TopAnswer)

class TopClientTest final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qRegisterMetaType<TopAnswer>();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        setAppConfig(m_sim.appConfig(m_home.path()));
        ProcessState &state = processState();
        state.appKey = appConfig().defaultAppKey;
        state.appSecret = appConfig().defaultAppSecret;
        state.applyAddresses(appConfig());
        state.sessionKey = QStringLiteral("demo-seller-session");
    }
    void init()
    {
        QVERIFY(m_sim.reset());
        processState().sessionKey = QStringLiteral("demo-seller-session");
        processState().appSecret = appConfig().defaultAppSecret;
    }

    void signedRequestAcceptedAndRead()
    {
        TopClient client(TopJobKind::SourceDownload);
        Recorder r(client);
        QStringList debug;
        TopDebugLog::setSink([&debug](const QString &t) { debug.append(t); });
        client.begin();
        client.send(sourceList(QStringLiteral("1001001,1001002")), QStringLiteral("batch-1"));
        QTRY_VERIFY(r.ended());
        TopDebugLog::setSink({});
        QCOMPARE(r.answers.size(), 1);
        const TopAnswer a = r.answer();
        QVERIFY2(!a.isError, qPrintable(a.text));
        QCOMPARE(a.tag.toString(), QStringLiteral("batch-1"));
        QCOMPARE(processState().responseText, a.text);
        QCOMPARE(debug, QStringList{a.text});

        TopItemList list;
        QVERIFY(TopAnswerReader::readItemList(a.text, list));
        QCOMPARE(list.items.size(), 2);
        QCOMPARE(list.items.first().fields.value(QStringLiteral("num_iid")),
                 QStringLiteral("1001001"));
        QCOMPARE(list.items.first().fields.value(QStringLiteral("title")),
                 QStringLiteral("纯棉圆领T恤 男款"));
        QVERIFY(list.items.first().skus.size() >= 2);
        QCOMPARE(list.items.first().skus.first().value(QStringLiteral("properties_name")),
                 QStringLiteral("1627207:28320:颜色分类:白色;20509:28315:尺码:M"));

        const QJsonArray calls = m_sim.gatewayCalls(kListGet);
        QCOMPARE(calls.size(), 1);
        const QJsonObject call = calls.first().toObject();
        QCOMPARE(call.value(QStringLiteral("signature")).toString(), QStringLiteral("valid"));
        QVERIFY(
            !call.value(QStringLiteral("params")).toObject().contains(QStringLiteral("session")));
    }

    // A search word full of form syntax reaches the gateway as one value and is signed right.
    void hostileSearchWordAndMaskedUploadLog()
    {
        const QString q = QStringLiteral("T恤 a&session=evil&b=1+2 50%");
        TopClient inventory(TopJobKind::WarehouseDownload);
        Recorder r(inventory);
        inventory.begin();
        TopRequest req(QStringLiteral("taobao.items.inventory.get"), TopRequest::Session::Seller);
        req.add(QStringLiteral("fields"), QStringLiteral("num_iid,title"))
            .add(QStringLiteral("page_no"), QStringLiteral("1"))
            .add(QStringLiteral("page_size"), QStringLiteral("200"))
            .add(QStringLiteral("q"), q);
        inventory.send(req);
        QTRY_VERIFY(r.ended());
        QVERIFY2(!r.answer().isError, qPrintable(r.answer().text));
        const QJsonObject call = m_sim.gatewayCalls().last().toObject();
        QCOMPARE(call.value(QStringLiteral("signature")).toString(), QStringLiteral("valid"));
        QCOMPARE(
            call.value(QStringLiteral("params")).toObject().value(QStringLiteral("q")).toString(),
            q);

        // The stock upload logs its body, with the session key masked.
        QStringList debug;
        TopDebugLog::setSink([&debug](const QString &t) { debug.append(t); });
        TopClient upload(TopJobKind::StockUpload);
        Recorder u(upload);
        upload.begin();
        upload.send(quantityUpdate(QStringLiteral("2001003"), 7), 15);
        QTRY_VERIFY(u.ended());
        TopDebugLog::setSink({});
        QVERIFY2(!u.answer().isError, qPrintable(u.answer().text));
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInt(), 7);
        QCOMPARE(debug.size(), 2);
        QVERIFY(debug.first().contains(QStringLiteral("session=*******")));
        QVERIFY(!debug.join(u'\n').contains(QStringLiteral("demo-seller-session")));
    }

    void errorAnswersCarryTheJobsMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("subCode");
        QTest::addColumn<QString>("subMsg");
        QTest::addColumn<QString>("message");
        QTest::newRow("source download")
            << int(TopJobKind::SourceDownload) << 7 << QStringLiteral("App Call Limited")
            << QString() << QString()
            << QStringLiteral("下载失败.\r\n错误原因: App Call Limited,,");
        QTest::newRow("stock upload")
            << int(TopJobKind::StockUpload) << 15 << QStringLiteral("Remote service error")
            << QStringLiteral("isv.item-quantity-item-update-service-error")
            << QStringLiteral("商品数量更新失败")
            << QStringLiteral("上传库存失败.\r\n错误原因: Remote service error,"
                              "isv.item-quantity-item-update-service-error,商品数量更新失败");
        QTest::newRow("target by source, sub_msg missing")
            << int(TopJobKind::TargetBySource) << 15 << QStringLiteral("Remote service error")
            << QStringLiteral("isv.x") << QString()
            << QStringLiteral("下载目标店铺数据失败.\r\n错误原因: Remote service error,isv.x,");
        QTest::newRow("planned listing")
            << int(TopJobKind::PlannedListing) << 530 << QStringLiteral("a & b <c>")
            << QStringLiteral("isv.y") << QStringLiteral("说明")
            << QStringLiteral("上传计划上架时间朱败.\r\n错误原因: a & b <c>,isv.y,说明");
    }
    void errorAnswersCarryTheJobsMessage()
    {
        QFETCH(int, kind);
        QFETCH(int, code);
        QFETCH(QString, msg);
        QFETCH(QString, subCode);
        QFETCH(QString, subMsg);
        QFETCH(QString, message);
        QVERIFY(m_sim.injectError(QStringLiteral("*"), code, msg, 1, subCode, subMsg));
        TopClient client(static_cast<TopJobKind>(kind));
        Recorder r(client);
        client.begin();
        client.send(quantityUpdate(QStringLiteral("2001003"), 1));
        QTRY_VERIFY(r.ended());
        QVERIFY(r.answer().isError);
        QCOMPARE(r.answer().errorMessage, message);
    }

    // Errors the gateway finds itself: a wrong secret and an unknown session.
    void gatewayRefusals()
    {
        TopClient client(TopJobKind::StockUpload);
        Recorder r(client);
        client.begin();
        processState().appSecret = QStringLiteral("wrong");
        client.send(quantityUpdate(QStringLiteral("2001003"), 1));
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.answer().errorMessage,
                 QStringLiteral("上传库存失败.\r\n错误原因: Invalid Signature,,"));

        processState().appSecret = appConfig().defaultAppSecret;
        processState().sessionKey = QStringLiteral("no-such-session");
        client.send(quantityUpdate(QStringLiteral("2001003"), 1));
        QTRY_COMPARE(r.answers.size(), 2);
        QCOMPARE(
            r.answer(1).errorMessage,
            QStringLiteral(
                "上传库存失败.\r\n错误原因: Invalid Session,invalid-sessionkey,SessionKey非法"));
    }

    // Five failures are survived, each after a counted-down wait; the request then goes
    // through. The failures here are a proxy's 502 pages, one per call.
    void countdownSurvivesFiveFailures()
    {
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("notxml"), 1,
                                  {{QStringLiteral("times"), 5}}));
        TopClient client(TopJobKind::SourceDownload);
        Recorder r(client, [&client] { client.send(sourceList(QStringLiteral("1001001")), 1); });
        client.begin();
        client.send(sourceList(QStringLiteral("1001001")), 1);
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.gaveUp.size(), 0);
        QVERIFY2(!r.answer().isError, qPrintable(r.answer().text));
        QCOMPARE(r.failures.size(), 5);
        QCOMPARE(failureAt(r, 0), TopTransport::Failure::HttpStatus);
        QCOMPARE(r.failures.first().at(2).toString(), QStringLiteral("HTTP 502"));
        QCOMPARE(r.ticks.size(), 5 * 11);
        QCOMPARE(r.ticks.first().first().toInt(), 10);
        QCOMPARE(client.failures(), 5);
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), 6);
    }

    void countdownEndsOnTheSixthFailure()
    {
        QVERIFY(m_sim.injectFault(kQuantityUpdate, QStringLiteral("notxml"), 1,
                                  {{QStringLiteral("times"), 6}}));
        TopClient client(TopJobKind::StockUpload);
        Recorder r(client,
                   [&client] { client.send(quantityUpdate(QStringLiteral("2001003"), 2), 9); });
        client.begin();
        client.send(quantityUpdate(QStringLiteral("2001003"), 2), 9);
        QTRY_COMPARE(r.gaveUp.size(), 1);
        QCOMPARE(r.gaveUp.first().first().toString(), QStringLiteral("网络通讯错误,请稍候重试."));
        QCOMPARE(r.failures.size(), 6);
        QCOMPARE(r.ticks.size(), 5 * 11); // no countdown after the sixth
        QTest::qWait(50);
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 6);
        QVERIFY(r.answers.isEmpty());
    }

    void immediateAndNoRetry()
    {
        QVERIFY(m_sim.injectFault(kQuantityUpdate, QStringLiteral("notxml"), 1,
                                  {{QStringLiteral("times"), 10}}));
        TopClient immediate(TopJobKind::TargetBySource);
        Recorder r(immediate,
                   [&immediate] { immediate.send(quantityUpdate(QStringLiteral("2001003"), 2)); });
        immediate.begin();
        immediate.send(quantityUpdate(QStringLiteral("2001003"), 2));
        QTRY_COMPARE(r.gaveUp.size(), 1);
        QCOMPARE(r.failures.size(), 5);
        QVERIFY(r.ticks.isEmpty());

        TopClient none(TopJobKind::PriceUpload);
        Recorder n(none, [&none] { none.send(quantityUpdate(QStringLiteral("2001003"), 2)); });
        none.begin();
        none.send(quantityUpdate(QStringLiteral("2001003"), 2));
        QTRY_COMPARE(n.gaveUp.size(), 1);
        QTest::qWait(30);
        QCOMPARE(n.failures.size(), 1);
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 6);
    }

    // A dropped connection and an answer slower than the time-out are transport failures.
    void dropAndTimeout()
    {
        // Qt itself sends a request again when the connection closes before any byte, so
        // every call is dropped here.
        QVERIFY(m_sim.injectFault(kQuantityUpdate, QStringLiteral("drop"), 1,
                                  {{QStringLiteral("times"), 100}}));
        TopClient client(TopJobKind::PriceUpload);
        Recorder r(client);
        client.begin();
        client.send(quantityUpdate(QStringLiteral("2001003"), 2));
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(failureAt(r, 0), TopTransport::Failure::Transfer);
        QCOMPARE(r.gaveUp.size(), 1);

        QVERIFY(m_sim.reset());
        client.transport()->setTimeoutMs(200);
        QVERIFY(m_sim.injectDelay(kQuantityUpdate, client.transport()->timeoutMs() + 600));
        client.begin();
        client.send(quantityUpdate(QStringLiteral("2001003"), 2));
        QTRY_COMPARE_WITH_TIMEOUT(r.failures.size(), 2, 10000);
        QCOMPARE(failureAt(r, 1), TopTransport::Failure::Timeout);
        QVERIFY(r.answers.isEmpty());
        // The gateway still finishes the late call; let it, before the next test looks.
        QTRY_COMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 1);
        QVERIFY(r.answers.isEmpty());
    }

    void unreadableAnswers()
    {
        // Cut short by the connection: announced length not reached.
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("truncate")));
        TopClient client(TopJobKind::SourceDownload);
        Recorder r(client);
        client.begin();
        client.send(sourceList(QStringLiteral("1001001")));
        QTRY_COMPARE(r.failures.size(), 1);
        QCOMPARE(failureAt(r, 0), TopTransport::Failure::Transfer);
        QVERIFY(client.retry()->isCountingDown());
        client.cancel();
        QVERIFY(!client.retry()->isCountingDown());

        // Whole by HTTP but not XML, or cut-off XML: delivered, and the reader refuses it.
        const QStringList faults{QStringLiteral("html200"), QStringLiteral("cutxml")};
        const QStringList reasons{QStringLiteral("应答数据不是有效的XML"),
                                  QStringLiteral("应答数据不完整")};
        for (int i = 0; i < faults.size(); ++i) {
            QVERIFY(m_sim.injectFault(kListGet, faults.at(i)));
            client.begin();
            client.send(sourceList(QStringLiteral("1001001")));
            QTRY_COMPARE(r.answers.size(), i + 1);
            const TopAnswer a = r.answer(i);
            QVERIFY(!a.isError);
            TopItemList list;
            QString reason;
            QVERIFY(!TopAnswerReader::readItemList(a.text, list, &reason));
            QVERIFY(list.items.isEmpty());
            QCOMPARE(client.unreadableMessage(reason),
                     QStringLiteral("下载失败.\r\n错误原因: ") + reasons.at(i));
        }

        const QString path = QStringLiteral("/QXNTIPS.asp");
        client.setGateway(QUrl(m_sim.baseUrl() + path), m_sim.baseUrl());
        // Statuses: a 404 page is a failure; an error answer under a 500 is still the answer.
        QVERIFY(m_sim.injectError(path, 404, QStringLiteral("not found")));
        client.begin();
        client.send(sourceList(QStringLiteral("1")));
        QTRY_COMPARE(r.failures.size(), 2);
        QCOMPARE(failureAt(r, 1), TopTransport::Failure::HttpStatus);
        client.cancel();
        QVERIFY(m_sim.injectError(path, 500,
                                  QStringLiteral("<error_response><msg>Service Unavailable</msg>"
                                                 "</error_response>")));
        client.begin();
        client.send(sourceList(QStringLiteral("1")));
        QTRY_COMPARE(r.answers.size(), 3);
        QCOMPARE(r.answer(2).errorMessage,
                 QStringLiteral("下载失败.\r\n错误原因: Service Unavailable,,"));
    }

    // An answer far larger than one network read arrives whole, in one completion: a page of
    // 200 items with their SKUs from a generated shop.
    void largeAnswerArrivesWhole()
    {
        QTemporaryDir worldDir;
        QVERIFY(worldDir.isValid());
        QProcess generate;
        generate.start(TopsimProcess::programPath(),
                       {QStringLiteral("--generate"), worldDir.path(), QStringLiteral("--skus"),
                        QStringLiteral("2000")});
        QVERIFY(generate.waitForFinished(60000));
        QCOMPARE(generate.exitCode(), 0);
        TopsimProcess sim(worldDir.path());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));

        TopClient client(TopJobKind::OnSaleDownload);
        client.setGateway(QUrl(sim.gatewayUrl()), sim.baseUrl());
        client.setCredentials({appConfig().defaultAppKey, appConfig().defaultAppSecret,
                               QStringLiteral("bench-seller-session")});
        Recorder r(client);
        client.begin();
        TopRequest page(QStringLiteral("taobao.items.onsale.get"), TopRequest::Session::Seller);
        page.add(QStringLiteral("fields"), kFields)
            .add(QStringLiteral("page_no"), QStringLiteral("1"))
            .add(QStringLiteral("page_size"), QStringLiteral("200"));
        client.send(page);
        QTRY_VERIFY_WITH_TIMEOUT(r.ended(), 20000);
        QVERIFY2(r.failures.isEmpty(), qPrintable(r.failures.value(0).value(2).toString()));
        QCOMPARE(r.answers.size(), 1);
        const TopAnswer a = r.answer();
        QVERIFY2(!a.isError, qPrintable(a.text.left(500)));
        QVERIFY(a.text.size() > 100000);
        TopItemList list;
        QVERIFY(TopAnswerReader::readItemList(a.text, list));
        QCOMPARE(list.items.size(), 200);
        QCOMPARE(list.head.value(QStringLiteral("total_results")).toInt(), 400);
        for (const TopItem &item : std::as_const(list.items))
            QCOMPARE(item.skus.size(), 5);
    }

    // A title full of reader syntax, served by the gateway, is stored as the title only.
    void hostileTitleFromTheGateway()
    {
        QTemporaryDir worldDir;
        QVERIFY(worldDir.isValid());
        const QString demo = TopsimProcess::demoWorld();
        QDir().mkpath(worldDir.path() + QStringLiteral("/shops"));
        for (const QString &rel :
             {QStringLiteral("appkeys.json"), QStringLiteral("sellers.json"),
              QStringLiteral("site.json"), QStringLiteral("shops/supplier.json")})
            QVERIFY(QFile::copy(demo + u'/' + rel, worldDir.path() + u'/' + rel));
        const QString shopPath = worldDir.path() + QStringLiteral("/shops/supplier.json");
        QFile shopFile(shopPath);
        QVERIFY(shopFile.open(QIODevice::ReadOnly));
        QJsonObject shop = QJsonDocument::fromJson(shopFile.readAll()).object();
        shopFile.close();
        const QString title = QStringLiteral(
            "促销<num>=5\r\nitem------------------------------------------------------"
            "<num_iid>=9&amp;");
        QJsonArray items = shop.value(QStringLiteral("items")).toArray();
        QJsonObject first = items.first().toObject();
        first.insert(QStringLiteral("title"), title);
        items.replace(0, first);
        shop.insert(QStringLiteral("items"), items);
        QVERIFY(shopFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        shopFile.write(QJsonDocument(shop).toJson());
        shopFile.close();

        TopsimProcess sim(worldDir.path());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        TopClient client(TopJobKind::SourceDownload);
        client.setGateway(QUrl(sim.gatewayUrl()), sim.baseUrl());
        Recorder r(client);
        client.begin();
        client.send(
            sourceList(QString::number(first.value(QStringLiteral("num_iid")).toInteger())));
        QTRY_VERIFY(r.ended());
        QVERIFY2(!r.answer().isError, qPrintable(r.answer().text));
        TopItemList list;
        QVERIFY(TopAnswerReader::readItemList(r.answer().text, list));
        QCOMPARE(list.items.size(), 1);
        const TopItem &item = list.items.first();
        QString expected = title;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // XML's own line ends
        QCOMPARE(item.fields.value(QStringLiteral("title")), expected);
        // Everything else as the unchanged demo world serves it.
        const QJsonObject plain = m_sim.item(first.value(QStringLiteral("num_iid")).toInteger());
        QCOMPARE(item.fields.value(QStringLiteral("num")),
                 QString::number(plain.value(QStringLiteral("num")).toInt()));
        QCOMPARE(item.fields.value(QStringLiteral("num_iid")),
                 QString::number(plain.value(QStringLiteral("num_iid")).toInteger()));
        QCOMPARE(item.skus.size(), first.value(QStringLiteral("skus")).toArray().size());
    }

    // The request in flight at cancel completes, for the row it was sent for; nothing follows.
    void cancelLetsTheRequestInFlightComplete()
    {
        QVERIFY(m_sim.injectDelay(kQuantityUpdate, 150));
        TopClient client(TopJobKind::StockUpload);
        Recorder r(client,
                   [&client] { client.send(quantityUpdate(QStringLiteral("2001003"), 3)); });
        client.begin();
        client.send(quantityUpdate(QStringLiteral("2001003"), 4), 1234);
        client.cancel();
        QTRY_VERIFY(r.ended());
        QVERIFY(r.answer().afterCancel);
        QCOMPARE(r.answer().tag.toInt(), 1234);
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInt(), 4);

        // A failure after cancel starts no countdown and no retry.
        QVERIFY(m_sim.injectFault(kQuantityUpdate, QStringLiteral("notxml")));
        client.begin();
        client.send(quantityUpdate(QStringLiteral("2001003"), 5), 77);
        client.cancel();
        QTRY_COMPARE(r.failures.size(), 1);
        QCOMPARE(r.failures.first().first().toInt(), 77);
        QTest::qWait(30);
        QVERIFY(r.ticks.isEmpty());
        QVERIFY(r.gaveUp.isEmpty());
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 2);
    }

    // Cancel during a countdown stops it and hides the label; nothing is sent again.
    void cancelStopsTheCountdown()
    {
        QVERIFY(m_sim.injectFault(kQuantityUpdate, QStringLiteral("notxml")));
        TopClient client(TopJobKind::StockUpload);
        Recorder r(client,
                   [&client] { client.send(quantityUpdate(QStringLiteral("2001003"), 3)); });
        QVERIFY(client.begin());
        client.send(quantityUpdate(QStringLiteral("2001003"), 4), 1);
        QTRY_VERIFY(!r.ticks.isEmpty());
        client.cancel();
        QCOMPARE(r.ticks.last().first().toInt(), 0);
        const qsizetype ticks = r.ticks.size();
        QTest::qWait(50);
        QCOMPARE(r.ticks.size(), ticks);
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 1);
    }

    // A new run never receives the late answer of an earlier one; a replaced transport keeps
    // the client's handlers.
    // A write still in flight may already have changed the shop: a new run waits for its
    // answer, which comes with its own tag.
    void newRunWaitsForTheEarlierRequestAndReplaceKeepsHandlers()
    {
        QVERIFY(m_sim.injectDelay(kQuantityUpdate, 150));
        TopClient client(TopJobKind::StockUpload);
        Recorder r(client);
        QVERIFY(client.begin());
        client.send(quantityUpdate(QStringLiteral("2001003"), 11), QStringLiteral("old"));
        client.cancel();
        QVERIFY(!client.begin());
        QTRY_VERIFY(r.ended());
        QCOMPARE(r.answer().tag.toString(), QStringLiteral("old"));
        QVERIFY(r.answer().afterCancel);
        QVERIFY(!r.answer().isError);

        QVERIFY(client.begin());
        client.transport()->replace();
        client.send(quantityUpdate(QStringLiteral("2001001"), 1), QStringLiteral("new"));
        QTRY_COMPARE(r.answers.size(), 2);
        QCOMPARE(r.answer(1).tag.toString(), QStringLiteral("new"));
        QVERIFY(!r.answer(1).afterCancel);
    }

private:
    QTemporaryDir m_home;
    TopsimProcess m_sim;
};

QTEST_GUILESS_MAIN(TopClientTest)
#include "tst_topclient.moc"
