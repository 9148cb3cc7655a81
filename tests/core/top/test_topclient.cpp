#include "core/base/appconfig.h"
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
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <functional>

using namespace sp;
using sp::test::TopsimProcess;

namespace {

const QString kFields = QStringLiteral(
    "nick,props_name,approve_status,title,num,price,property_alias,outer_id,num_iid,sku.sku_id,"
    "sku.properties_name,sku.properties,sku.quantity,sku.price,sku.outer_id,is_fenxiao");
const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kQuantityUpdate = QStringLiteral("taobao.item.quantity.update");
const QString kSession = QStringLiteral("demo-seller-session");

TopRequest sourceList(const QString &numIids)
{
    TopRequest r(kListGet);
    r.add(QStringLiteral("fields"), kFields).add(QStringLiteral("num_iids"), numIids);
    return r;
}

TopRequest quantityUpdate(const QString &numIid, int quantity, int type = 1)
{
    TopRequest r(kQuantityUpdate, TopRequest::Session::Seller);
    r.add(QStringLiteral("num_iid"), numIid)
        .add(QStringLiteral("quantity"), QString::number(quantity))
        .add(QStringLiteral("type"), QString::number(type));
    return r;
}

// The demo supplier's items on sale (1001004 is in the warehouse, seen by its seller only).
const QStringList kSupplierIds{QStringLiteral("1001001"), QStringLiteral("1001002"),
                               QStringLiteral("1001003"), QStringLiteral("1001005")};

// The demo world's supplier shop alone, its items changed by `edit`.
bool writeSupplierWorld(const QString &folder, const std::function<void(QJsonObject &)> &edit)
{
    const QString demo = TopsimProcess::demoWorld();
    QDir().mkpath(folder + QStringLiteral("/shops"));
    for (const QString &rel : {QStringLiteral("appkeys.json"), QStringLiteral("sellers.json"),
                               QStringLiteral("site.json")})
        if (!QFile::copy(demo + u'/' + rel, folder + u'/' + rel))
            return false;
    QFile in(demo + QStringLiteral("/shops/supplier.json"));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QJsonObject shop = QJsonDocument::fromJson(in.readAll()).object();
    QJsonArray items = shop.value(QStringLiteral("items")).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        QJsonObject item = items.at(i).toObject();
        edit(item);
        items.replace(i, item);
    }
    shop.insert(QStringLiteral("items"), items);
    QFile out(folder + QStringLiteral("/shops/supplier.json"));
    return out.open(QIODevice::WriteOnly) && out.write(QJsonDocument(shop).toJson()) > 0;
}

// A pool of one thread that a test holds until it lets go, so an answer's decoding waits for a
// moment of the test's choosing. Let go at the latest when the test ends.
struct HeldPool
{
    HeldPool() { pool.setMaxThreadCount(1); }
    ~HeldPool()
    {
        while (held > 0)
            release();
    }
    void hold()
    {
        ++held;
        pool.start([this] { gate.acquire(); });
    }
    void release()
    {
        if (held > 0) {
            --held;
            gate.release();
        }
    }

    int held = 0;
    QSemaphore gate; // outlives the pool, which waits for its thread when destroyed
    QThreadPool pool;
};

// Records everything a client reports.
struct Recorder
{
    explicit Recorder(TopClient &client)
        : answers(&client, &TopClient::answered), failures(&client, &TopClient::failed)
    {
    }
    TopAnswer answer(int i = 0) const { return answers.at(i).first().value<TopAnswer>(); }
    TopFailure failure(int i = 0) const { return failures.at(i).first().value<TopFailure>(); }
    qsizetype reports() const { return answers.size() + failures.size(); }

    QSignalSpy answers;
    QSignalSpy failures;
};

} // namespace

Q_DECLARE_METATYPE(sp::TopAnswer)
Q_DECLARE_METATYPE(sp::TopFailure)

class TopClientTest final : public QObject
{
    Q_OBJECT

    TopContext contextOf(const TopsimProcess &sim, const QString &session = kSession) const
    {
        TopContext c;
        c.gatewayUrl = QUrl(sim.gatewayUrl());
        c.gatewayReferer = sim.baseUrl();
        c.credentials = {appConfig().defaultAppKey, appConfig().defaultAppSecret, session};
        c.accountName = QStringLiteral("测试卖家");
        return c;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<TopAnswer>();
        qRegisterMetaType<TopFailure>();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        setAppConfig(m_sim.appConfig(m_home.path()));
    }
    void init() { QVERIFY(m_sim.reset()); }

    // Each client keeps the answer to its own last request; the debug log hears them all.
    void signedRequestAcceptedAndRead()
    {
        TopClient client(TopJobKind::SourceDownload);
        TopClient other(TopJobKind::TargetByTarget);
        client.setContext(contextOf(m_sim));
        other.setContext(contextOf(m_sim));
        Recorder r(client);
        Recorder o(other);
        QStringList debug;
        TopDebugLog::setSink([&debug](const QString &t) { debug.append(t); });
        client.send(sourceList(QStringLiteral("1001001,1001002")), QStringLiteral("batch-1"));
        QTRY_COMPARE(r.reports(), 1);
        other.send(sourceList(QStringLiteral("2001001")), QStringLiteral("own"));
        QTRY_COMPARE(o.reports(), 1);
        TopDebugLog::setSink({});
        QCOMPARE(r.answers.size(), 1);
        const TopAnswer a = r.answer();
        QVERIFY2(!a.isError, qPrintable(a.text));
        QCOMPARE(a.tag.toString(), QStringLiteral("batch-1"));
        QVERIFY(!a.write);
        QCOMPARE(client.answerText(), a.text);
        QCOMPARE(other.answerText(), o.answer().text);
        QVERIFY(other.answerText().contains(QStringLiteral("2001001")));
        QVERIFY(!client.answerText().contains(QStringLiteral("2001001")));
        QCOMPARE(debug, (QStringList{a.text, o.answer().text}));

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
        QCOMPARE(calls.size(), 2);
        const QJsonObject call = calls.first().toObject();
        QCOMPARE(call.value(QStringLiteral("signature")).toString(), QStringLiteral("valid"));
        QVERIFY(
            !call.value(QStringLiteral("params")).toObject().contains(QStringLiteral("session")));
    }

    // Names with capitals, digits and dots are signed in the gateway's order (their bytes):
    // the gateway accepts the request and reads it.
    void namesSignedInTheirByteOrder()
    {
        TopClient client(TopJobKind::SourceDownload);
        client.setContext(contextOf(m_sim));
        Recorder r(client);
        TopRequest request = sourceList(QStringLiteral("1001001"));
        request.add(QStringLiteral("Partner_id"), QStringLiteral("top-sdk"))
            .add(QStringLiteral("a.b"), QStringLiteral("1"))
            .add(QStringLiteral("a1"), QStringLiteral("2"));
        client.send(request);
        QTRY_COMPARE(r.reports(), 1);
        QVERIFY2(!r.answer().isError, qPrintable(r.answer().text));
        QCOMPARE(m_sim.gatewayCalls(kListGet).last().toObject().value(u"signature").toString(),
                 QStringLiteral("valid"));
    }

    // A search word full of form syntax reaches the gateway as one value and is signed right.
    void hostileSearchWordAndMaskedUploadLog()
    {
        const QString q = QStringLiteral("T恤 a&session=evil&b=1+2 50%");
        TopClient inventory(TopJobKind::WarehouseDownload);
        inventory.setContext(contextOf(m_sim));
        Recorder r(inventory);
        TopRequest req(QStringLiteral("taobao.items.inventory.get"), TopRequest::Session::Seller);
        req.add(QStringLiteral("fields"), QStringLiteral("num_iid,title"))
            .add(QStringLiteral("page_no"), QStringLiteral("1"))
            .add(QStringLiteral("page_size"), QStringLiteral("200"))
            .add(QStringLiteral("q"), q);
        inventory.send(req);
        QTRY_COMPARE(r.reports(), 1);
        QVERIFY2(!r.answer().isError, qPrintable(r.answer().text));
        const QJsonObject call = m_sim.gatewayCalls().last().toObject();
        QCOMPARE(call.value(QStringLiteral("signature")).toString(), QStringLiteral("valid"));
        QCOMPARE(
            call.value(QStringLiteral("params")).toObject().value(QStringLiteral("q")).toString(),
            q);

        // The stock upload logs its body, with the session key masked and no signature.
        QStringList debug;
        TopDebugLog::setSink([&debug](const QString &t) { debug.append(t); });
        TopClient upload(TopJobKind::StockUpload);
        upload.setContext(contextOf(m_sim));
        Recorder u(upload);
        upload.send(quantityUpdate(QStringLiteral("2001003"), 7), 15);
        QTRY_COMPARE(u.reports(), 1);
        TopDebugLog::setSink({});
        QVERIFY2(!u.answer().isError, qPrintable(u.answer().text));
        QVERIFY(u.answer().write);
        QVERIFY(TopAnswerReader::isAnswerTo(u.answer().text, kQuantityUpdate,
                                            QStringLiteral("2001003")));
        QVERIFY(!TopAnswerReader::isAnswerTo(u.answer().text, kQuantityUpdate,
                                             QStringLiteral("2001004")));
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInt(), 7);
        QCOMPARE(debug.size(), 2);
        QVERIFY(debug.first().contains(QStringLiteral("session=*******")));
        QVERIFY(debug.first().endsWith(QStringLiteral("&sign=****")));
        QVERIFY(!debug.join(u'\n').contains(kSession));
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
        client.setContext(contextOf(m_sim));
        Recorder r(client);
        client.send(quantityUpdate(QStringLiteral("2001003"), 1));
        QTRY_COMPARE(r.reports(), 1);
        QVERIFY(r.answer().isError);
        QCOMPARE(r.answer().errorCode, code);
        QCOMPARE(r.answer().subCode, subCode);
        QCOMPARE(r.answer().errorMessage, message);
    }

    // Errors the gateway finds itself: a wrong secret and an unknown session. The context
    // alone decides what is signed and sent.
    void gatewayRefusals()
    {
        TopClient client(TopJobKind::StockUpload);
        TopContext context = contextOf(m_sim);
        context.credentials.appSecret = QStringLiteral("wrong");
        client.setContext(context);
        Recorder r(client);
        client.send(quantityUpdate(QStringLiteral("2001003"), 1));
        QTRY_COMPARE(r.reports(), 1);
        QCOMPARE(r.answer().errorMessage,
                 QStringLiteral("上传库存失败.\r\n错误原因: Invalid Signature,,"));

        client.setContext(contextOf(m_sim, QStringLiteral("no-such-session")));
        client.send(quantityUpdate(QStringLiteral("2001003"), 1));
        QTRY_COMPARE(r.answers.size(), 2);
        QCOMPARE(r.answer(1).errorCode, 27);
        QVERIFY(r.answer(1).errorMessage.startsWith(
            QStringLiteral("上传库存失败.\r\n错误原因: Invalid Session,")));
    }

    // Qt sends a request again by itself when the connection closes before any byte of the
    // answer. A read may go out twice; a write never does: the drop reaches the caller, and
    // a write the shop carried out before the drop is carried out once.
    void aWriteIsNeverSentTwiceByTheTransport_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("change");
        QTest::newRow("dropped before the shop acted") << QStringLiteral("drop") << 0;
        QTest::newRow("carried out, then dropped") << QStringLiteral("applydrop") << 2;
    }
    void aWriteIsNeverSentTwiceByTheTransport()
    {
        QFETCH(QString, fault);
        QFETCH(int, change);
        TopClient reader(TopJobKind::SourceDownload);
        reader.setContext(contextOf(m_sim));
        Recorder r(reader);
        QVERIFY(m_sim.injectFault(kListGet, fault));
        reader.send(sourceList(QStringLiteral("1001001")));
        QTRY_COMPARE(r.reports(), 1);
        QCOMPARE(r.answers.size(), 1);
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), 2);

        TopClient writer(TopJobKind::StockUpload);
        writer.setContext(contextOf(m_sim));
        Recorder w(writer);
        const int before = m_sim.item(2001003).value(QStringLiteral("num")).toInt();
        QVERIFY(m_sim.injectFault(kQuantityUpdate, fault));
        writer.send(quantityUpdate(QStringLiteral("2001003"), 2, 2), 9);
        QTRY_COMPARE(w.reports(), 1);
        QCOMPARE(w.failures.size(), 1);
        QCOMPARE(w.failure().failure, TopTransport::Failure::Transfer);
        QVERIFY(w.failure().write);
        QVERIFY(w.failure().mayHaveArrived());
        QCOMPARE(w.failure().tag.toInt(), 9);
        QTest::qWait(50);
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 1);
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInt(), before + change);
        QVERIFY(writer.answerText().isEmpty());

        // The next write goes through once, on a connection of its own.
        writer.send(quantityUpdate(QStringLiteral("2001003"), 2, 2), 10);
        QTRY_COMPARE(w.reports(), 2);
        QVERIFY2(!w.answer().isError, qPrintable(w.answer().text));
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 2);
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInt(), before + change + 2);
    }

    // A dropped connection and an answer slower than the time-out are transport failures.
    void dropAndTimeout()
    {
        // Qt sends a read again, up to twice, when the connection closes before any byte.
        QVERIFY(
            m_sim.injectFault(kListGet, QStringLiteral("drop"), 1, {{QStringLiteral("times"), 3}}));
        TopClient client(TopJobKind::SourceDownload);
        TopContext context = contextOf(m_sim);
        client.setContext(context);
        Recorder r(client);
        client.send(sourceList(QStringLiteral("1001001")));
        QTRY_COMPARE(r.reports(), 1);
        QCOMPARE(r.failures.size(), 1);
        QCOMPARE(r.failure().failure, TopTransport::Failure::Transfer);
        QVERIFY(!r.failure().write);

        QVERIFY(m_sim.reset()); // drops Qt did not use
        TopTransport::Profile quick;
        quick.timeoutMs = 200;
        context.transport = quick;
        client.setContext(context);
        QCOMPARE(client.transport()->timeoutMs(), 200);
        QVERIFY(m_sim.injectDelay(kListGet, 800));
        client.send(sourceList(QStringLiteral("1001001")));
        QTRY_COMPARE_WITH_TIMEOUT(r.failures.size(), 2, 10000);
        QCOMPARE(r.failure(1).failure, TopTransport::Failure::Timeout);
        QVERIFY(r.answers.isEmpty());
        // The gateway still finishes the late call; let it, before the next test looks.
        QTRY_COMPARE(m_sim.gatewayCalls(kListGet).size(), 1);
        QVERIFY(r.answers.isEmpty());
    }

    void unreadableAnswers()
    {
        // Cut short by the connection: announced length not reached.
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("truncate")));
        TopClient client(TopJobKind::SourceDownload);
        TopContext context = contextOf(m_sim);
        client.setContext(context);
        Recorder r(client);
        client.send(sourceList(QStringLiteral("1001001")));
        QTRY_COMPARE(r.failures.size(), 1);
        QCOMPARE(r.failure().failure, TopTransport::Failure::Transfer);

        // Whole by HTTP but not XML, or cut-off XML: delivered, and the reader refuses it.
        const QStringList faults{QStringLiteral("html200"), QStringLiteral("cutxml")};
        const QStringList reasons{QStringLiteral("应答数据不是有效的XML"),
                                  QStringLiteral("应答数据不完整")};
        for (int i = 0; i < faults.size(); ++i) {
            QVERIFY(m_sim.injectFault(kListGet, faults.at(i)));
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
        context.gatewayUrl = QUrl(m_sim.baseUrl() + path);
        client.setContext(context);
        // Statuses: a 404 page is a failure; an error answer under a 500 is still the answer,
        // and so is one wrapped in a web page.
        QVERIFY(m_sim.injectError(path, 404, QStringLiteral("not found")));
        client.send(sourceList(QStringLiteral("1")));
        QTRY_COMPARE(r.failures.size(), 2);
        QCOMPARE(r.failure(1).failure, TopTransport::Failure::HttpStatus);
        QVERIFY(m_sim.injectError(path, 500,
                                  QStringLiteral("<error_response><msg>Service Unavailable</msg>"
                                                 "</error_response>")));
        client.send(sourceList(QStringLiteral("1")));
        QTRY_COMPARE(r.answers.size(), 3);
        QCOMPARE(r.answer(2).errorMessage,
                 QStringLiteral("下载失败.\r\n错误原因: Service Unavailable,,"));
    }

    // An answer far larger than one network read arrives whole, in one completion: a page of
    // 200 items of a generated shop, with every field the method's closed list offers.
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
        TopContext context = contextOf(sim);
        context.credentials.sessionKey = QStringLiteral("bench-seller-session");
        client.setContext(context);
        Recorder r(client);
        TopRequest page(QStringLiteral("taobao.items.onsale.get"), TopRequest::Session::Seller);
        page.add(QStringLiteral("fields"),
                 QStringLiteral("approve_status,num_iid,title,nick,type,cid,pic_url,num,props,"
                                "valid_thru,list_time,price,has_discount,has_invoice,has_warranty,"
                                "has_showcase,modified,delist_time,postage_id,seller_cids,outer_id,"
                                "sold_quantity"))
            .add(QStringLiteral("page_no"), QStringLiteral("1"))
            .add(QStringLiteral("page_size"), QStringLiteral("200"));
        client.send(page);
        QTRY_VERIFY_WITH_TIMEOUT(r.reports() > 0, 20000);
        QVERIFY2(r.failures.isEmpty(), r.failures.isEmpty() ? "" : qPrintable(r.failure().detail));
        QCOMPARE(r.answers.size(), 1);
        const TopAnswer a = r.answer();
        QVERIFY2(!a.isError, qPrintable(a.text.left(500)));
        QVERIFY2(a.text.size() > 50000, qPrintable(QString::number(a.text.size())));
        TopItemList list;
        QVERIFY(TopAnswerReader::readItemList(a.text, list));
        QCOMPARE(list.items.size(), 200);
        QCOMPARE(list.head.value(QStringLiteral("total_results")).toInt(), 400);
        for (const TopItem &item : std::as_const(list.items))
            QVERIFY(!item.fields.value(QStringLiteral("list_time")).isEmpty());
    }

    // A large answer full of emoji is decoded and read on a pool thread, never on the window's:
    // the window's timer keeps firing between the body's arrival and the answer, the client is
    // busy all that time, and the answer comes whole. The pool's only thread is held until the
    // window has ticked three times after the body, so the order is certain.
    void largeAnswerDecodedOffTheWindowThread()
    {
        constexpr int kEmoji = 250000; // per title; four titles make a 4 MB answer
        const QString fire = QStringLiteral("🔥");
        QTemporaryDir worldDir;
        QVERIFY(worldDir.isValid());
        QVERIFY(writeSupplierWorld(worldDir.path(), [&fire](QJsonObject &item) {
            item.insert(
                QStringLiteral("title"),
                QString(QStringLiteral("爆款") + fire.repeated(kEmoji) + QStringLiteral("纯棉")));
        }));
        TopsimProcess sim(worldDir.path());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));

        TopClient client(TopJobKind::SourceDownload);
        client.setContext(contextOf(sim));
        HeldPool held;
        client.decoder()->setPool(&held.pool);
        held.hold();
        Recorder r(client);
        QStringList events;
        bool busyThroughout = true;
        connect(client.transport(), &TopTransport::done, &client,
                [&events] { events.append(QStringLiteral("body")); });
        connect(&client, &TopClient::answered, &client,
                [&events] { events.append(QStringLiteral("answer")); });
        QTimer window;
        window.setInterval(0);
        connect(&window, &QTimer::timeout, &client, [&] {
            if (!events.contains(QStringLiteral("body")) ||
                events.contains(QStringLiteral("answer")))
                return;
            events.append(QStringLiteral("tick"));
            busyThroughout = busyThroughout && client.isBusy();
            if (events.count(QStringLiteral("tick")) == 3)
                held.release();
        });
        window.start();
        client.send(sourceList(kSupplierIds.join(u',')), QStringLiteral("big"));
        QTRY_VERIFY_WITH_TIMEOUT(r.reports() > 0, 60000);
        window.stop();

        QVERIFY(r.failures.isEmpty());
        QCOMPARE(events.first(), QStringLiteral("body"));
        QCOMPARE(events.last(), QStringLiteral("answer"));
        QVERIFY(events.count(QStringLiteral("tick")) >= 3);
        QCOMPARE(events.count(QStringLiteral("answer")), 1);
        QVERIFY(busyThroughout);
        QVERIFY(!client.isBusy());

        const TopAnswer a = r.answer();
        QVERIFY2(!a.isError, qPrintable(a.text.left(500)));
        QCOMPARE(a.tag.toString(), QStringLiteral("big"));
        QVERIFY(a.text.size() > 4 * kEmoji);
        QCOMPARE(client.answerText(), a.text);
        // Every character is kept: GBK holds no emoji, the answer text does.
        QVERIFY(a.text.contains(fire));
        QVERIFY2(a.reading.ok(), qPrintable(a.reading.failure));
        QCOMPARE(a.reading.list.items.size(), kSupplierIds.size());
        const QString title =
            QStringLiteral("爆款") + fire.repeated(kEmoji) + QStringLiteral("纯棉");
        for (const TopItem &item : std::as_const(a.reading.list.items)) {
            QVERIFY(kSupplierIds.contains(item.fields.value(QStringLiteral("num_iid"))));
            QCOMPARE(item.fields.value(QStringLiteral("title")), title);
        }
    }

    // An answer still being decoded when the next request goes out is never reported: the
    // client reports the new request's answer, with its token, once. A client gone before its
    // decoding ends hears nothing, and nothing breaks.
    void answerBeingDecodedIsOvertakenOrOrphaned()
    {
        HeldPool held;
        TopClient client(TopJobKind::SourceDownload);
        client.setContext(contextOf(m_sim));
        client.decoder()->setPool(&held.pool);
        Recorder r(client);
        QSignalSpy bodies(client.transport(), &TopTransport::done);
        held.hold();
        client.send(sourceList(QStringLiteral("1001001")), QStringLiteral("first"));
        QTRY_COMPARE(bodies.size(), 1);
        QVERIFY(client.isBusy());
        const quint64 second =
            client.send(sourceList(QStringLiteral("1001002")), QStringLiteral("second"));
        QTRY_COMPARE(bodies.size(), 2);
        QVERIFY(r.answers.isEmpty());
        held.release();
        QTRY_COMPARE(r.answers.size(), 1);
        held.pool.waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(r.reports(), 1);
        QCOMPARE(r.answer().token, second);
        QCOMPARE(r.answer().tag.toString(), QStringLiteral("second"));
        QVERIFY(r.answer().text.contains(QStringLiteral("1001002")));
        QVERIFY(!r.answer().text.contains(QStringLiteral("1001001")));

        auto *gone = new TopClient(TopJobKind::SourceDownload);
        gone->setContext(contextOf(m_sim));
        gone->decoder()->setPool(&held.pool);
        QSignalSpy goneBodies(gone->transport(), &TopTransport::done);
        held.hold();
        gone->send(sourceList(QStringLiteral("1001003")));
        QTRY_COMPARE(goneBodies.size(), 1);
        delete gone;
        held.release();
        held.pool.waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(r.reports(), 1);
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
        client.setContext(contextOf(sim));
        Recorder r(client);
        client.send(
            sourceList(QString::number(first.value(QStringLiteral("num_iid")).toInteger())));
        QTRY_COMPARE(r.answers.size(), 1);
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

private:
    QTemporaryDir m_home;
    TopsimProcess m_sim;
};

QTEST_GUILESS_MAIN(TopClientTest)
#include "test_topclient.moc"
