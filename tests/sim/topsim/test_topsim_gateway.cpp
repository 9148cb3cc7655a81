#include "topcall.h"
#include "topsimprocess.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

using sp::test::TopAnswer;
using sp::test::TopCall;
using sp::test::TopsimProcess;

namespace {

const QString listFields = QStringLiteral(
    "nick,props_name,approve_status,title,num,price,property_alias,outer_id,num_iid,sku.sku_id,"
    "sku.properties_name,sku.properties,sku.quantity,sku.price,sku.outer_id,is_fenxiao");

TopCall listCall(const QString &ids, const QString &session = QString())
{
    TopCall c(QStringLiteral("taobao.items.list.get"),
              {{QStringLiteral("fields"), listFields}, {QStringLiteral("num_iids"), ids}});
    if (!session.isEmpty())
        c.params.insert(QStringLiteral("session"), session);
    return c;
}

// Quantity of one SKU in an items.list.get answer.
QString skuQuantity(const TopAnswer &a, const QString &skuId)
{
    const QString t = a.text();
    const qsizetype at =
        t.indexOf(QStringLiteral("<sku_id>") + skuId + QStringLiteral("</sku_id>"));
    if (at < 0)
        return {};
    const qsizetype end = t.indexOf(QStringLiteral("</sku>"), at);
    const QString sku = t.mid(at, end - at);
    const qsizetype q = sku.indexOf(QStringLiteral("<quantity>"));
    return sku.mid(q + 10, sku.indexOf(QStringLiteral("</quantity>")) - q - 10);
}

} // namespace

class TopsimGatewayTest final : public QObject
{
    Q_OBJECT

private:
    TopsimProcess m_sim;
    const QString m_session = QStringLiteral("demo-seller-session");
    const QString m_priceSession = QStringLiteral("demo-seller-price-session");

private slots:
    void initTestCase() { QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString())); }
    void init() { QVERIFY(m_sim.reset()); }

    void signedRequestIsAnswered()
    {
        TopCall c(QStringLiteral("taobao.items.list.get"),
                  {{QStringLiteral("fields"), QStringLiteral("num_iid,title,sku.quantity")},
                   {QStringLiteral("num_iids"), QStringLiteral("1001001")}});
        c.params.insert(QStringLiteral("session"), m_session);
        const TopAnswer a = sp::test::send(m_sim, c);
        QCOMPARE(a.status, 200);
        QVERIFY(a.body.startsWith("<?xml"));
        QVERIFY(a.text().contains(QStringLiteral("<items_list_get_response><items><item>")));
        QCOMPARE(a.element(QStringLiteral("title")), QStringLiteral("纯棉圆领T恤 男款"));
        // Only the fields asked for, SKU sub-fields included.
        QCOMPARE(a.count(QStringLiteral("quantity")), 4);
        QCOMPARE(a.count(QStringLiteral("sku_id")), 0);
        QCOMPARE(a.count(QStringLiteral("price")), 0);

        const QJsonArray calls = m_sim.gatewayCalls(QStringLiteral("taobao.items.list.get"));
        QCOMPARE(calls.size(), 1);
        const QJsonObject entry = calls.first().toObject();
        QCOMPARE(entry.value(QStringLiteral("signature")).toString(), QStringLiteral("valid"));
        const QJsonObject params = entry.value(QStringLiteral("params")).toObject();
        QCOMPARE(params.value(QStringLiteral("session")).toString(), QStringLiteral("******"));
        QCOMPARE(params.value(QStringLiteral("sign")).toString(), QStringLiteral("******"));
        QCOMPARE(params.value(QStringLiteral("num_iids")).toString(), QStringLiteral("1001001"));
    }

    void chineseValuesAreSignedAsUtf8()
    {
        TopCall c(QStringLiteral("taobao.items.onsale.get"),
                  {{QStringLiteral("fields"), QStringLiteral("num_iid")},
                   {QStringLiteral("q"), QStringLiteral("帆布 包")},
                   {QStringLiteral("session"), m_session}});
        const TopAnswer a = sp::test::send(m_sim, c);
        QCOMPARE(a.errorCode(), 0);
        QCOMPARE(a.element(QStringLiteral("total_results")), QStringLiteral("1"));
        QCOMPARE(a.element(QStringLiteral("num_iid")), QStringLiteral("2001003"));
    }

    void checks_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("set");    // name=value pairs joined by |
        QTest::addColumn<QString>("remove"); // names joined by ,
        QTest::addColumn<QString>("secret");
        QTest::addColumn<int>("code");
        const QString list = QStringLiteral("taobao.items.list.get");
        const QString onsale = QStringLiteral("taobao.items.onsale.get");
        const QString secret = QStringLiteral("5f3c9a1e7b2d4c6e8a0f1b3d5c7e9a2b");
        QTest::newRow("accepted") << list << QString() << QString() << secret << 0;
        QTest::newRow("app key missing")
            << list << QString() << QStringLiteral("app_key") << secret << 28;
        QTest::newRow("app key unknown")
            << list << QStringLiteral("app_key=99999999") << QString() << secret << 29;
        QTest::newRow("app key checked before method")
            << QStringLiteral("taobao.no.such") << QStringLiteral("app_key=9") << QString()
            << secret << 29;
        QTest::newRow("method missing")
            << list << QString() << QStringLiteral("method") << secret << 21;
        QTest::newRow("method unknown")
            << QStringLiteral("taobao.no.such") << QString() << QString() << secret << 22;
        QTest::newRow("method checked before timestamp")
            << QStringLiteral("taobao.no.such") << QString() << QStringLiteral("timestamp")
            << secret << 22;
        QTest::newRow("timestamp missing")
            << list << QString() << QStringLiteral("timestamp") << secret << 30;
        QTest::newRow("timestamp malformed")
            << list << QStringLiteral("timestamp=2024/01/01 10:00:00") << QString() << secret << 31;
        QTest::newRow("timestamp 11 minutes behind")
            << list << QStringLiteral("timestamp=") + TopCall::nowGmt8(-660) << QString() << secret
            << 31;
        QTest::newRow("timestamp 11 minutes ahead")
            << list << QStringLiteral("timestamp=") + TopCall::nowGmt8(660) << QString() << secret
            << 31;
        QTest::newRow("timestamp 9 minutes behind")
            << list << QStringLiteral("timestamp=") + TopCall::nowGmt8(-540) << QString() << secret
            << 0;
        QTest::newRow("timestamp in UTC is stale")
            << list
            << QStringLiteral("timestamp=") +
                   QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
            << QString() << secret << 31;
        QTest::newRow("timestamp checked before signature")
            << list << QStringLiteral("timestamp=2000-01-01 00:00:00") << QString()
            << QStringLiteral("wrong") << 31;
        QTest::newRow("signature missing")
            << list << QString() << QStringLiteral("sign") << secret << 24;
        QTest::newRow("signature with another secret")
            << list << QString() << QString() << QStringLiteral("wrong") << 25;
        QTest::newRow("signature tampered")
            << list << QStringLiteral("sign=0123456789ABCDEF0123456789ABCDEF") << QString()
            << secret << 25;
        QTest::newRow("signed by hmac")
            << list << QStringLiteral("sign_method=hmac") << QString() << secret << 0;
        QTest::newRow("signed by hmac-sha256")
            << list << QStringLiteral("sign_method=hmac-sha256") << QString() << secret << 0;
        QTest::newRow("sign method missing")
            << list << QString() << QStringLiteral("sign_method") << secret << 25;
        QTest::newRow("sign method unknown")
            << list << QStringLiteral("sign_method=sha1") << QString() << secret << 25;
        QTest::newRow("version missing")
            << list << QString() << QStringLiteral("v") << secret << 32;
        QTest::newRow("version not a number")
            << list << QStringLiteral("v=two") << QString() << secret << 33;
        QTest::newRow("version 1.0")
            << list << QStringLiteral("v=1.0") << QString() << secret << 34;
        QTest::newRow("version checked before timestamp")
            << list << QStringLiteral("v=3.0") << QStringLiteral("timestamp") << secret << 34;
        QTest::newRow("format json")
            << list << QStringLiteral("format=json") << QString() << secret << 23;
        QTest::newRow("format in capitals")
            << list << QStringLiteral("format=XML") << QString() << secret << 23;
        QTest::newRow("format left out")
            << list << QString() << QStringLiteral("format") << secret << 0;
        QTest::newRow("session missing")
            << onsale << QString() << QStringLiteral("session") << secret << 26;
        QTest::newRow("session empty")
            << onsale << QStringLiteral("session=") << QString() << secret << 26;
        QTest::newRow("session unknown")
            << onsale << QStringLiteral("session=6nosuchsession") << QString() << secret << 27;
        QTest::newRow("second app key with its secret")
            << list << QStringLiteral("app_key=21000002") << QStringLiteral("session")
            << QStringLiteral("9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b") << 0;
        QTest::newRow("session of another app key")
            << list << QStringLiteral("app_key=21000002|session=demo-seller-session") << QString()
            << QStringLiteral("9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b") << 27;
        QTest::newRow("signature checked before session")
            << onsale << QString() << QStringLiteral("session") << QStringLiteral("wrong") << 25;
        QTest::newRow("fields missing")
            << list << QString() << QStringLiteral("fields") << secret << 40;
        QTest::newRow("num_iids missing")
            << list << QString() << QStringLiteral("num_iids") << secret << 40;
        QTest::newRow("21 num_iids")
            << list
            << QStringLiteral("num_iids=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21")
            << QString() << secret << 41;
        QTest::newRow("num_iids not numbers")
            << list << QStringLiteral("num_iids=abc") << QString() << secret << 41;
        QTest::newRow("page_size 201")
            << onsale << QStringLiteral("page_size=201") << QString() << secret << 41;
        QTest::newRow("page_no 0")
            << onsale << QStringLiteral("page_no=0") << QString() << secret << 41;
    }

    void checks()
    {
        QFETCH(QString, method);
        QFETCH(QString, set);
        QFETCH(QString, remove);
        QFETCH(QString, secret);
        QFETCH(int, code);
        TopCall c(method, {{QStringLiteral("fields"), QStringLiteral("num_iid,title")},
                           {QStringLiteral("num_iids"), QStringLiteral("1001001")},
                           {QStringLiteral("session"), m_session}});
        c.secret = secret;
        for (const QString &pair : set.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            c.params.insert(pair.section(QLatin1Char('='), 0, 0),
                            pair.section(QLatin1Char('='), 1));
        const QStringList removed = remove.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &name : removed)
            c.params.remove(name);
        if (removed.contains(QStringLiteral("sign")))
            c.sign = false;
        const TopAnswer a = sp::test::send(m_sim, c);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.errorCode(), code);
        if (code != 0) {
            // The error answer's shape: prolog, the elements, the node comment after the root.
            QVERIFY(a.body.startsWith(
                "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>"));
            QVERIFY(!a.element(QStringLiteral("msg")).isEmpty());
            QVERIFY(!a.element(QStringLiteral("request_id")).isEmpty());
            QVERIFY(a.body.contains("</error_response><!--"));
        }
    }

    // The platform's signing rule: a parameter with a blank value is neither signed nor read.
    void blankValuesAreNoValues()
    {
        TopCall c(QStringLiteral("taobao.items.inventory.get"),
                  {{QStringLiteral("fields"), QStringLiteral("num_iid")},
                   {QStringLiteral("session"), m_session},
                   {QStringLiteral("q"), QString()},
                   {QStringLiteral("page_no"), QStringLiteral(" ")}});
        const QByteArray body = c.body();
        QVERIFY(!body.contains("q=") && !body.contains("page_no="));
        QCOMPARE(sp::test::send(m_sim, c).element(QStringLiteral("total_results")),
                 QStringLiteral("1"));

        // Sent all the same, unsigned: read as not sent (page_no " " is no bad page number).
        const TopAnswer sentBlank = sp::test::post(m_sim.gatewayUrl(), body + "&q=&page_no=%20");
        QCOMPARE(sentBlank.errorCode(), 0);
        QCOMPARE(sentBlank.element(QStringLiteral("total_results")), QStringLiteral("1"));

        // Signed as bare names, the way the gateway must not read them: refused.
        QByteArray text = c.secret.toUtf8();
        QByteArray bare;
        for (auto it = c.params.cbegin(); it != c.params.cend(); ++it) {
            text += it.key().toUtf8() + it.value().toUtf8();
            bare += it.key().toUtf8() + '=' + QUrl::toPercentEncoding(it.value()) + '&';
        }
        text += c.secret.toUtf8();
        bare += "sign=" + QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex().toUpper();
        QCOMPARE(sp::test::post(m_sim.gatewayUrl(), bare).errorCode(), 25);

        // A required parameter sent blank is missing.
        TopCall listing(QStringLiteral("taobao.item.update.listing"),
                        {{QStringLiteral("num_iid"), QStringLiteral("2001006")},
                         {QStringLiteral("session"), m_session}});
        const TopAnswer missing =
            sp::test::post(m_sim.gatewayUrl(), listing.body() + "&num=%20%20");
        QCOMPARE(missing.errorCode(), 40);
        QCOMPARE(missing.element(QStringLiteral("sub_code")),
                 QStringLiteral("isv.missing-parameter:num"));
    }

    void signatureOnlyInUpperCaseHex()
    {
        TopCall c = listCall(QStringLiteral("1001001"));
        const QString upper = TopCall::signOf(c.params, c.secret);
        c.params.insert(QStringLiteral("sign"), upper.toLower());
        QCOMPARE(sp::test::send(m_sim, c).errorCode(), 25);
        QCOMPARE(
            m_sim.gatewayCalls().last().toObject().value(QStringLiteral("signature")).toString(),
            QStringLiteral("invalid"));
        c.params.insert(QStringLiteral("sign"), upper);
        QCOMPARE(sp::test::send(m_sim, c).errorCode(), 0);
    }

    // Parameters in a body are read only from a form; the query string is read always.
    void formBodyNeedsItsContentType_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("code");
        QTest::newRow("form") << QByteArray("application/x-www-form-urlencoded") << 0;
        QTest::newRow("form with charset")
            << QByteArray("application/x-www-form-urlencoded; charset=UTF-8") << 0;
        QTest::newRow("form in capitals")
            << QByteArray("Application/X-WWW-Form-Urlencoded;charset=utf-8") << 0;
        QTest::newRow("plain text") << QByteArray("text/plain") << 28;
        QTest::newRow("json") << QByteArray("application/json") << 28;
        QTest::newRow("octet stream") << QByteArray("application/octet-stream") << 28;
    }
    void formBodyNeedsItsContentType()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(int, code);
        const QByteArray body = listCall(QStringLiteral("1001001")).body();
        const TopAnswer a = sp::test::post(m_sim.gatewayUrl(), body, 10000, contentType);
        QCOMPARE(a.status, 200);
        QCOMPARE(a.errorCode(), code);

        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(
            QUrl(m_sim.gatewayUrl() + QLatin1Char('?') + QString::fromLatin1(body))));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(reply->readAll().contains("<items_list_get_response>"));
        reply->deleteLater();
    }

    void unknownAndHiddenItemsAreLeftOut()
    {
        // 1001004 is in the supplier's warehouse: hidden from others, shown to its own seller.
        const TopAnswer anon =
            sp::test::send(m_sim, listCall(QStringLiteral("1001001,1001004,42,1001003")));
        QCOMPARE(anon.errorCode(), 0);
        QCOMPARE(anon.count(QStringLiteral("item")), 2);
        QVERIFY(!anon.text().contains(QStringLiteral("<num_iid>1001004</num_iid>")));

        const QString supplier = m_sim.createSession(QStringLiteral("源头供货商"));
        const TopAnswer own = sp::test::send(m_sim, listCall(QStringLiteral("1001004"), supplier));
        QCOMPARE(own.count(QStringLiteral("item")), 1);
        QCOMPARE(own.element(QStringLiteral("approve_status")), QStringLiteral("instock"));

        const TopAnswer none = sp::test::send(m_sim, listCall(QStringLiteral("42")));
        QCOMPARE(none.errorCode(), 0);
        QCOMPARE(none.count(QStringLiteral("item")), 0);
    }

    // Merchant codes are the seller's own: an answer to another seller, or to no session,
    // leaves both the item's and the SKUs' outer_id out, unless the shop shares them (the demo
    // supplier does, its second supplier does not).
    void merchantCodesOnlyWithTheSellersWord_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("session"); // "", "seller" or "supplier"
        QTest::addColumn<bool>("codes");
        QTest::newRow("sharing supplier, no session")
            << QStringLiteral("1001001") << QString() << true;
        QTest::newRow("second supplier, no session")
            << QStringLiteral("1002001") << QString() << false;
        QTest::newRow("second supplier, another seller")
            << QStringLiteral("1002001") << QStringLiteral("seller") << false;
        QTest::newRow("own item, own session")
            << QStringLiteral("2001001") << QStringLiteral("seller") << true;
        QTest::newRow("seller's item, no session")
            << QStringLiteral("2001001") << QString() << false;
        QTest::newRow("seller's item, the supplier's session")
            << QStringLiteral("2001001") << QStringLiteral("supplier") << false;
    }
    void merchantCodesOnlyWithTheSellersWord()
    {
        QFETCH(QString, id);
        QFETCH(QString, session);
        QFETCH(bool, codes);
        const QString key = session == u"seller" ? m_session
                            : session == u"supplier"
                                ? m_sim.createSession(QStringLiteral("源头供货商"))
                                : QString();
        const TopAnswer a = sp::test::send(m_sim, listCall(id, key));
        QCOMPARE(a.errorCode(), 0);
        QCOMPARE(a.count(QStringLiteral("item")), 1);
        QCOMPARE(a.count(QStringLiteral("outer_id")) > 0, codes);
        // The rest of the item is there either way.
        QVERIFY(!a.element(QStringLiteral("props_name")).isEmpty());

        TopCall sku(QStringLiteral("taobao.item.sku.get"),
                    {{QStringLiteral("fields"), QStringLiteral("sku_id,num_iid,outer_id")},
                     {QStringLiteral("sku_id"), QStringLiteral("4001001")}});
        if (id == u"2001001") {
            if (!key.isEmpty())
                sku.params.insert(QStringLiteral("session"), key);
            const TopAnswer s = sp::test::send(m_sim, sku);
            QCOMPARE(s.element(QStringLiteral("sku_id")), QStringLiteral("4001001"));
            QCOMPARE(s.count(QStringLiteral("outer_id")) > 0, codes);
        }
    }

    // The closed field list and the reach of the pages, as the two list methods' pages state.
    void listMethodLimits_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("pageNo");
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<int>("code");
        const QString onsale = QStringLiteral("taobao.items.onsale.get");
        const QString inventory = QStringLiteral("taobao.items.inventory.get");
        const QString plain = QStringLiteral("num_iid,title,outer_id,sold_quantity");
        QTest::newRow("listed fields")
            << onsale << plain << QString() << QString() << QString() << 0;
        QTest::newRow("a field not on the list") << onsale << QStringLiteral("num_iid,props_name")
                                                 << QString() << QString() << QString() << 41;
        QTest::newRow("SKU fields") << inventory << QStringLiteral("num_iid,sku") << QString()
                                    << QString() << QString() << 41;
        QTest::newRow("last page in reach")
            << onsale << plain << QStringLiteral("100") << QStringLiteral("200") << QString() << 0;
        QTest::newRow("past the reach")
            << onsale << plain << QStringLiteral("101") << QStringLiteral("200") << QString() << 41;
        QTest::newRow("far page of small pages") << inventory << plain << QStringLiteral("400")
                                                 << QStringLiteral("50") << QString() << 0;
        QTest::newRow("page size above 200")
            << onsale << plain << QString() << QStringLiteral("201") << QString() << 41;
        QTest::newRow("by sales") << onsale << plain << QString() << QString()
                                  << QStringLiteral("sold_quantity:desc") << 0;
    }
    void listMethodLimits()
    {
        QFETCH(QString, method);
        QFETCH(QString, fields);
        QFETCH(QString, pageNo);
        QFETCH(QString, pageSize);
        QFETCH(QString, orderBy);
        QFETCH(int, code);
        TopCall c(method,
                  {{QStringLiteral("fields"), fields}, {QStringLiteral("session"), m_session}});
        if (!pageNo.isEmpty())
            c.params.insert(QStringLiteral("page_no"), pageNo);
        if (!pageSize.isEmpty())
            c.params.insert(QStringLiteral("page_size"), pageSize);
        if (!orderBy.isEmpty())
            c.params.insert(QStringLiteral("order_by"), orderBy);
        const TopAnswer a = sp::test::send(m_sim, c);
        QCOMPARE(a.errorCode(), code);
    }

    void paging_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("pageNo");
        QTest::addColumn<QString>("pageSize");
        QTest::addColumn<QString>("q");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("total");
        const QString onsale = QStringLiteral("taobao.items.onsale.get");
        const QString inventory = QStringLiteral("taobao.items.inventory.get");
        QTest::newRow("default page") << onsale << QString() << QString() << QString() << 11 << 11;
        QTest::newRow("page 1 of 2s")
            << onsale << QStringLiteral("1") << QStringLiteral("2") << QString() << 2 << 11;
        QTest::newRow("last page")
            << onsale << QStringLiteral("6") << QStringLiteral("2") << QString() << 1 << 11;
        QTest::newRow("past the end")
            << onsale << QStringLiteral("7") << QStringLiteral("2") << QString() << 0 << 11;
        QTest::newRow("title filter")
            << onsale << QString() << QString() << QStringLiteral("牛仔") << 1 << 1;
        // The warehouse's default banner leaves the sold-out hat out.
        QTest::newRow("warehouse")
            << inventory << QStringLiteral("1") << QStringLiteral("200") << QString() << 1 << 1;
        QTest::newRow("warehouse filter")
            << inventory << QString() << QString() << QStringLiteral("围巾") << 1 << 1;
        QTest::newRow("empty filter")
            << inventory << QString() << QString() << QStringLiteral(" ") << 1 << 1;
    }

    void paging()
    {
        QFETCH(QString, method);
        QFETCH(QString, pageNo);
        QFETCH(QString, pageSize);
        QFETCH(QString, q);
        QFETCH(int, items);
        QFETCH(int, total);
        TopCall c(method, {{QStringLiteral("fields"), QStringLiteral("num_iid,title,list_time")},
                           {QStringLiteral("session"), m_session}});
        if (!pageNo.isEmpty())
            c.params.insert(QStringLiteral("page_no"), pageNo);
        if (!pageSize.isEmpty())
            c.params.insert(QStringLiteral("page_size"), pageSize);
        if (!q.isEmpty())
            c.params.insert(QStringLiteral("q"), q);
        const TopAnswer a = sp::test::send(m_sim, c);
        QCOMPARE(a.errorCode(), 0);
        QCOMPARE(a.count(QStringLiteral("item")), items);
        QCOMPARE(a.element(QStringLiteral("total_results")), QString::number(total));
        // Only the session seller's items.
        QVERIFY(!a.text().contains(QStringLiteral("<num_iid>100")));
    }

    // The warehouse's banner and the lists' order_by, as documented: the scarf is delisted by
    // the seller (off_shelf), the hat sold out.
    void warehouseBanner_data()
    {
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("ids"); // in answer order; "error" for a refusal
        QTest::newRow("default for_shelved") << QString() << QString() << QStringLiteral("2001004");
        QTest::newRow("off_shelf")
            << QStringLiteral("off_shelf") << QString() << QStringLiteral("2001004");
        QTest::newRow("sold_out") << QStringLiteral("sold_out") << QString()
                                  << QStringLiteral("2001007");
        QTest::newRow("two banners, num ascending")
            << QStringLiteral("for_shelved,sold_out") << QStringLiteral("num:asc")
            << QStringLiteral("2001007,2001004");
        QTest::newRow("num descending")
            << QStringLiteral("for_shelved,sold_out") << QStringLiteral("num:desc")
            << QStringLiteral("2001004,2001007");
        QTest::newRow("violation: none")
            << QStringLiteral("violation_off_shelf") << QString() << QString();
        QTest::newRow("never_on_shelf: none")
            << QStringLiteral("never_on_shelf") << QString() << QString();
        QTest::newRow("unknown banner")
            << QStringLiteral("all") << QString() << QStringLiteral("error");
        QTest::newRow("bad order_by")
            << QString() << QStringLiteral("price:asc") << QStringLiteral("error");
    }
    void warehouseBanner()
    {
        QFETCH(QString, banner);
        QFETCH(QString, orderBy);
        QFETCH(QString, ids);
        TopCall c(QStringLiteral("taobao.items.inventory.get"),
                  {{QStringLiteral("fields"), QStringLiteral("num_iid,num")},
                   {QStringLiteral("session"), m_session}});
        if (!banner.isEmpty())
            c.params.insert(QStringLiteral("banner"), banner);
        if (!orderBy.isEmpty())
            c.params.insert(QStringLiteral("order_by"), orderBy);
        const TopAnswer a = sp::test::send(m_sim, c);
        if (ids == u"error") {
            QCOMPARE(a.errorCode(), 41);
            return;
        }
        QCOMPARE(a.errorCode(), 0);
        QStringList got;
        const QString t = a.text();
        for (qsizetype at = t.indexOf(QStringLiteral("<num_iid>")); at >= 0;
             at = t.indexOf(QStringLiteral("<num_iid>"), at + 1))
            got << t.mid(at + 9, 7);
        QCOMPARE(got.join(u','), ids);
    }

    void pagesDoNotOverlap()
    {
        QStringList seen;
        for (int page = 1; page <= 3; ++page) {
            TopCall c(QStringLiteral("taobao.items.onsale.get"),
                      {{QStringLiteral("fields"), QStringLiteral("num_iid")},
                       {QStringLiteral("page_no"), QString::number(page)},
                       {QStringLiteral("page_size"), QStringLiteral("2")},
                       {QStringLiteral("session"), m_session}});
            const QString t = sp::test::send(m_sim, c).text();
            for (qsizetype at = t.indexOf(QStringLiteral("<num_iid>")); at >= 0;
                 at = t.indexOf(QStringLiteral("<num_iid>"), at + 1))
                seen << t.mid(at + 9, 7);
        }
        seen.removeDuplicates();
        QCOMPARE(seen.size(), 6); // three pages of two, none twice
    }

    void customGetFindsOwnItemsByMerchantCode()
    {
        TopCall c(QStringLiteral("taobao.items.custom.get"),
                  {{QStringLiteral("fields"), QStringLiteral("num_iid,outer_id,sku.outer_id")},
                   {QStringLiteral("outer_id"), QStringLiteral("J200")},
                   {QStringLiteral("session"), m_session}});
        TopAnswer a = sp::test::send(m_sim, c);
        QCOMPARE(a.errorCode(), 0);
        QCOMPARE(a.count(QStringLiteral("item")), 1);
        QCOMPARE(a.element(QStringLiteral("num_iid")), QStringLiteral("2001002"));
        // The item's own code only: a SKU's code finds nothing with this method.
        c.params.insert(QStringLiteral("outer_id"), QStringLiteral("T100-BK-L"));
        a = sp::test::send(m_sim, c);
        QCOMPARE(a.errorCode(), 0);
        QCOMPARE(a.count(QStringLiteral("item")), 0);
        // Another seller's code finds nothing either.
        c.params.insert(QStringLiteral("outer_id"), QStringLiteral("J200,NOSUCH"));
        c.params.insert(QStringLiteral("fields"), QStringLiteral("num_iid,nick"));
        a = sp::test::send(m_sim, c);
        QCOMPARE(a.count(QStringLiteral("item")), 1);
        QCOMPARE(a.element(QStringLiteral("nick")), QStringLiteral("测试卖家"));
    }

    void skusCustomGetNamesTheItemsOfASkuCode()
    {
        TopCall c(QStringLiteral("taobao.skus.custom.get"),
                  {{QStringLiteral("fields"), QStringLiteral("sku_id,num_iid,outer_id")},
                   {QStringLiteral("outer_id"), QStringLiteral("T100-BK-L")},
                   {QStringLiteral("session"), m_session}});
        TopAnswer a = sp::test::send(m_sim, c);
        QCOMPARE(a.errorCode(), 0);
        QCOMPARE(a.count(QStringLiteral("sku")), 1);
        QCOMPARE(a.element(QStringLiteral("num_iid")), QStringLiteral("2001001"));
        QCOMPARE(a.element(QStringLiteral("sku_id")), QStringLiteral("4001004"));
        // A main code is no SKU code: the method's error table answers ITEM_NOT_FOUND.
        c.params.insert(QStringLiteral("outer_id"), QStringLiteral("J200"));
        a = sp::test::send(m_sim, c);
        QCOMPARE(a.errorCode(), 15);
        QCOMPARE(a.element(QStringLiteral("sub_code")),
                 QStringLiteral("isv.item-skus-custom-get-service-error:ITEM_NOT_FOUND"));
        QCOMPARE(a.element(QStringLiteral("sub_msg")), QStringLiteral("没有找到宝贝"));
        QCOMPARE(a.count(QStringLiteral("sku")), 0);
        // Without a session the call is refused.
        c.params.remove(QStringLiteral("session"));
        QVERIFY(sp::test::send(m_sim, c).errorCode() != 0);
    }

    void quantityUpdateShowsInNextDownload()
    {
        auto update = [this](const QString &iid, const QString &sku, const QString &qty,
                             const QString &type) {
            TopCall c(QStringLiteral("taobao.item.quantity.update"),
                      {{QStringLiteral("num_iid"), iid},
                       {QStringLiteral("quantity"), qty},
                       {QStringLiteral("type"), type},
                       {QStringLiteral("session"), m_session}});
            if (!sku.isEmpty())
                c.params.insert(QStringLiteral("sku_id"), sku);
            return sp::test::send(m_sim, c);
        };
        QCOMPARE(update(QStringLiteral("2001001"), QStringLiteral("4001001"), QStringLiteral("9"),
                        QStringLiteral("1"))
                     .errorCode(),
                 0);
        const TopAnswer inc = update(QStringLiteral("2001001"), QStringLiteral("4001002"),
                                     QStringLiteral("-2"), QStringLiteral("2"));
        QCOMPARE(inc.errorCode(), 0);
        QCOMPARE(inc.element(QStringLiteral("num")),
                 QStringLiteral("16")); // the item's num is the SKU sum
        // The answer names the SKU written and its quantity now.
        QCOMPARE(inc.element(QStringLiteral("num_iid")), QStringLiteral("2001001"));
        QCOMPARE(inc.element(QStringLiteral("sku_id")), QStringLiteral("4001002"));
        QCOMPARE(inc.element(QStringLiteral("quantity")), QStringLiteral("1"));
        QVERIFY(!inc.element(QStringLiteral("modified")).isEmpty());
        const TopAnswer plain =
            update(QStringLiteral("2001003"), QString(), QStringLiteral("7"), QStringLiteral("1"));
        QCOMPARE(plain.errorCode(), 0);
        QCOMPARE(plain.element(QStringLiteral("num")), QStringLiteral("7"));
        QCOMPARE(plain.count(QStringLiteral("skus")), 0);

        const TopAnswer a =
            sp::test::send(m_sim, listCall(QStringLiteral("2001001,2001003"), m_session));
        QCOMPARE(skuQuantity(a, QStringLiteral("4001001")), QStringLiteral("9"));
        QCOMPARE(skuQuantity(a, QStringLiteral("4001002")), QStringLiteral("1"));
        QCOMPARE(a.element(QStringLiteral("num")), QStringLiteral("16")); // 9 + 1 + 3 + 3
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInteger(), 7);

        // One SKU's quantity read back by its id, and nothing for an id of another item.
        auto skuGet = [this](const QString &sku, const QString &iid) {
            return sp::test::send(m_sim, TopCall(QStringLiteral("taobao.item.sku.get"),
                                                 {{QStringLiteral("fields"),
                                                   QStringLiteral("sku_id,num_iid,quantity")},
                                                  {QStringLiteral("sku_id"), sku},
                                                  {QStringLiteral("num_iid"), iid},
                                                  {QStringLiteral("session"), m_session}}));
        };
        const TopAnswer one = skuGet(QStringLiteral("4001002"), QStringLiteral("2001001"));
        QCOMPARE(one.errorCode(), 0);
        QCOMPARE(one.element(QStringLiteral("quantity")), QStringLiteral("1"));
        QCOMPARE(one.element(QStringLiteral("num_iid")), QStringLiteral("2001001"));
        const TopAnswer other = skuGet(QStringLiteral("4001002"), QStringLiteral("2001003"));
        QCOMPARE(other.errorCode(), 0);
        QCOMPARE(other.count(QStringLiteral("sku")), 0);

        // Refused: another seller's item, an unknown SKU, a stock below zero, a bad type.
        QCOMPARE(
            update(QStringLiteral("1001003"), QString(), QStringLiteral("1"), QStringLiteral("1"))
                .errorCode(),
            15);
        QCOMPARE(update(QStringLiteral("2001001"), QStringLiteral("1"), QStringLiteral("1"),
                        QStringLiteral("1"))
                     .errorCode(),
                 15);
        QCOMPARE(
            update(QStringLiteral("2001003"), QString(), QStringLiteral("-8"), QStringLiteral("2"))
                .errorCode(),
            15);
        QCOMPARE(
            update(QStringLiteral("2001003"), QString(), QStringLiteral("1"), QStringLiteral("3"))
                .errorCode(),
            41);
        QCOMPARE(m_sim.item(1001003).value(QStringLiteral("num")).toInteger(), 25);
    }

    void priceUpdatesNeedTheWiderScope()
    {
        TopCall sku(QStringLiteral("taobao.item.sku.price.update"),
                    {{QStringLiteral("num_iid"), QStringLiteral("2001001")},
                     {QStringLiteral("properties"), QStringLiteral("1627207:28320;20509:28315")},
                     {QStringLiteral("price"), QStringLiteral("45.5")},
                     {QStringLiteral("session"), m_session}});
        TopAnswer a = sp::test::send(m_sim, sku);
        QVERIFY(a.errorCode() != 0);
        QVERIFY(a.text().contains(QStringLiteral("Insufficient session permissions")));

        sku.params.insert(QStringLiteral("session"), m_priceSession);
        a = sp::test::send(m_sim, sku);
        QCOMPARE(a.errorCode(), 0);
        const QJsonObject item = m_sim.item(2001001);
        QCOMPARE(item.value(QStringLiteral("skus"))
                     .toArray()
                     .first()
                     .toObject()
                     .value(QStringLiteral("price"))
                     .toString(),
                 QStringLiteral("45.50"));

        TopCall plain(QStringLiteral("taobao.item.price.update"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                       {QStringLiteral("price"), QStringLiteral("66")},
                       {QStringLiteral("session"), m_session}});
        QVERIFY(sp::test::send(m_sim, plain)
                    .text()
                    .contains(QStringLiteral("Insufficient session permissions")));
        // A login with scope item,usergrade brings the rights too.
        plain.params.insert(
            QStringLiteral("session"),
            m_sim.createSession(QStringLiteral("测试卖家"), QStringLiteral("item,usergrade")));
        QCOMPARE(sp::test::send(m_sim, plain).errorCode(), 0);
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("price")).toString(),
                 QStringLiteral("66.00"));
    }

    // The documented price rules: the SKU named by its properties in any order, two decimals
    // at most and above zero, the item's price inside its SKUs' range (item_price moves it so
    // the SKU's change passes), and price rights that lapse while the session lives on.
    void priceRulesAndLapsingRights()
    {
        const QString props = QStringLiteral("1627207:28320;20509:28316"); // SKU 4001002
        auto skuCall = [this](const QString &properties, const QString &price,
                              const QString &itemPrice = QString()) {
            TopCall c(QStringLiteral("taobao.item.sku.price.update"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001001")},
                       {QStringLiteral("properties"), properties},
                       {QStringLiteral("price"), price},
                       {QStringLiteral("session"), m_priceSession}});
            if (!itemPrice.isEmpty())
                c.params.insert(QStringLiteral("item_price"), itemPrice);
            return sp::test::send(m_sim, c);
        };
        auto prices = [this] {
            const QJsonObject item = m_sim.item(2001001);
            QStringList out{item.value(QStringLiteral("price")).toString()};
            for (const auto &sku : item.value(QStringLiteral("skus")).toArray())
                out << sku.toObject().value(QStringLiteral("price")).toString();
            return out.join(u' ');
        };
        TopAnswer a = skuCall(QStringLiteral("20509:28316;1627207:28320"), QStringLiteral("48.5"));
        QCOMPARE(a.errorCode(), 0);
        QVERIFY(a.text().contains(QStringLiteral("<item_sku_price_update_response><sku>")));
        QCOMPARE(a.element(QStringLiteral("num_iid")), QStringLiteral("2001001"));
        QCOMPARE(prices(), QStringLiteral("49.00 49.00 48.50 49.00 49.00"));

        for (const QString &bad :
             {QStringLiteral("48.555"), QStringLiteral("0"), QStringLiteral("-1"),
              QStringLiteral("1e2"), QStringLiteral("4x")})
            QCOMPARE(skuCall(props, bad).errorCode(), 41);
        QCOMPARE(skuCall(props, QStringLiteral("47"), QStringLiteral("49.001")).errorCode(), 41);
        // Item 49 with every other SKU at 49: a SKU at 50 leaves it inside, and item_price 60
        // would take it outside.
        QCOMPARE(skuCall(props, QStringLiteral("50"), QStringLiteral("60")).errorCode(), 15);
        QCOMPARE(prices(), QStringLiteral("49.00 49.00 48.50 49.00 49.00"));
        QCOMPARE(skuCall(props, QStringLiteral("50"), QStringLiteral("49.5")).errorCode(), 0);
        QCOMPARE(prices(), QStringLiteral("49.50 49.00 50.00 49.00 49.00"));

        int status = 0;
        sp::test::control(m_sim, QStringLiteral("/__sim/pricerights"),
                          {{QStringLiteral("session"), m_priceSession}}, &status);
        QCOMPARE(status, 200);
        a = skuCall(props, QStringLiteral("51"));
        QCOMPARE(a.errorCode(), 42);
        QVERIFY(a.text().contains(QStringLiteral("Insufficient session permissions")));
        TopCall plain(QStringLiteral("taobao.item.price.update"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                       {QStringLiteral("price"), QStringLiteral("66")},
                       {QStringLiteral("session"), m_priceSession}});
        QCOMPARE(sp::test::send(m_sim, plain).errorCode(), 42);
        QCOMPARE(prices(), QStringLiteral("49.50 49.00 50.00 49.00 49.00"));
        // The session itself still works.
        TopCall quantity(QStringLiteral("taobao.item.quantity.update"),
                         {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                          {QStringLiteral("quantity"), QStringLiteral("5")},
                          {QStringLiteral("session"), m_priceSession}});
        QCOMPARE(sp::test::send(m_sim, quantity).errorCode(), 0);
    }

    void listingAndDelisting()
    {
        auto call = [this](const QString &method, const QMap<QString, QString> &own) {
            TopCall c(method, own);
            c.params.insert(QStringLiteral("session"), m_session);
            return sp::test::send(m_sim, c);
        };
        QCOMPARE(call(QStringLiteral("taobao.item.update.delisting"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001006")}})
                     .errorCode(),
                 0);
        QCOMPARE(m_sim.item(2001006).value(QStringLiteral("approve_status")).toString(),
                 QStringLiteral("instock"));

        // Listing needs num above zero; an item without SKUs takes it as its quantity.
        QCOMPARE(call(QStringLiteral("taobao.item.update.listing"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001006")},
                       {QStringLiteral("num"), QString()}})
                     .errorCode(),
                 40);
        QCOMPARE(call(QStringLiteral("taobao.item.update.listing"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001006")},
                       {QStringLiteral("num"), QStringLiteral("0")}})
                     .errorCode(),
                 41);
        QCOMPARE(call(QStringLiteral("taobao.item.update.listing"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001006")},
                       {QStringLiteral("num"), QStringLiteral("4")}})
                     .errorCode(),
                 0);
        QJsonObject item = m_sim.item(2001006);
        QCOMPARE(item.value(QStringLiteral("approve_status")).toString(), QStringLiteral("onsale"));
        QCOMPARE(item.value(QStringLiteral("num")).toInteger(), 4);

        // Listing an item on sale, or delisting one in the warehouse, is refused.
        const QMap<QString, QString> item6{{QStringLiteral("num_iid"), QStringLiteral("2001006")}};
        QMap<QString, QString> listAgain = item6;
        listAgain.insert(QStringLiteral("num"), QStringLiteral("4"));
        QCOMPARE(call(QStringLiteral("taobao.item.update.listing"), listAgain).errorCode(), 15);
        QCOMPARE(call(QStringLiteral("taobao.item.update.delisting"), item6).errorCode(), 0);
        QCOMPARE(call(QStringLiteral("taobao.item.update.delisting"), item6).errorCode(), 15);

        // list_time as the method page of taobao.item.update states it, in the shop's wall
        // clock (GMT+8): a later time plans the listing (an item on sale is taken off sale for
        // it), an earlier one lists the item at once. No limit on how far ahead.
        auto shopTime = [](qint64 secs) {
            return QDateTime::currentDateTimeUtc()
                .toTimeZone(QTimeZone(8 * 3600))
                .addSecs(secs)
                .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        };
        auto plan = [&](const QString &time) {
            QMap<QString, QString> own = item6;
            own.insert(QStringLiteral("list_time"), time);
            return call(QStringLiteral("taobao.item.update"), own).errorCode();
        };
        auto status = [this] {
            return m_sim.item(2001006).value(QStringLiteral("approve_status")).toString();
        };
        QCOMPARE(plan(QStringLiteral("tomorrow")), 41);
        const QString planned = shopTime(86400);
        QCOMPARE(plan(planned), 0);
        item = m_sim.item(2001006);
        QCOMPARE(item.value(QStringLiteral("list_time")).toString(), planned);
        QCOMPARE(status(), QStringLiteral("instock"));
        QCOMPARE(m_sim.post(QStringLiteral("/__sim/clock"), "advance_secs=86460"), 200);
        QCOMPARE(status(), QStringLiteral("onsale"));
        // On sale: a later time takes it off sale into the planned listing.
        const QString later = shopTime(3 * 86400);
        QCOMPARE(plan(later), 0);
        QCOMPARE(status(), QStringLiteral("instock"));
        QCOMPARE(m_sim.item(2001006).value(QStringLiteral("list_time")).toString(), later);
        // A time already past lists it at once.
        QCOMPARE(plan(shopTime(-60)), 0);
        QCOMPARE(status(), QStringLiteral("onsale"));
        QCOMPARE(plan(shopTime(40 * 86400)), 0);
        QCOMPARE(status(), QStringLiteral("instock"));
        // A violation item cannot be listed.
        QVERIFY(
            m_sim.editItem(2001007, {{QStringLiteral("approve_status"), QStringLiteral("instock")},
                                     {QStringLiteral("violation"), QStringLiteral("1")}}));
        QCOMPARE(call(QStringLiteral("taobao.item.update.listing"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001007")},
                       {QStringLiteral("num"), QStringLiteral("4")}})
                     .errorCode(),
                 15);
    }

    void sessionsExpire()
    {
        auto onsale = [this](const QString &session) {
            return sp::test::send(m_sim,
                                  TopCall(QStringLiteral("taobao.items.onsale.get"),
                                          {{QStringLiteral("fields"), QStringLiteral("num_iid")},
                                           {QStringLiteral("session"), session}}));
        };
        auto expectExpired = [](const TopAnswer &a) {
            QCOMPARE(a.errorCode(), 27);
            QCOMPARE(a.element(QStringLiteral("msg")), QStringLiteral("Invalid Session"));
            QCOMPARE(a.element(QStringLiteral("sub_code")), QStringLiteral("session-expired"));
        };
        const QString nick = QStringLiteral("测试卖家");
        const QJsonObject made = sp::test::control(m_sim, QStringLiteral("/__sim/session"),
                                                   {{QStringLiteral("nick"), nick}});
        const QString session = made.value(QStringLiteral("session")).toString();
        QCOMPARE(made.value(QStringLiteral("expires_in")).toInteger(), 86400);
        QCOMPARE(onsale(session).errorCode(), 0);

        // Expired now through the control endpoint, then given an hour again.
        int status = 0;
        sp::test::control(m_sim, QStringLiteral("/__sim/expire"),
                          {{QStringLiteral("session"), session}}, &status);
        QCOMPARE(status, 200);
        expectExpired(onsale(session));
        sp::test::control(m_sim, QStringLiteral("/__sim/expire"),
                          {{QStringLiteral("session"), session},
                           {QStringLiteral("expires_in"), QStringLiteral("3600")}});
        QCOMPARE(onsale(session).errorCode(), 0);

        // Made with no life left; a method without session needs still refuses it.
        const QString dead =
            sp::test::control(m_sim, QStringLiteral("/__sim/session"),
                              {{QStringLiteral("nick"), nick},
                               {QStringLiteral("expires_in"), QStringLiteral("0")}})
                .value(QStringLiteral("session"))
                .toString();
        expectExpired(onsale(dead));
        expectExpired(sp::test::send(m_sim, listCall(QStringLiteral("2001001"), dead)));

        // Every session of a seller, the fixed ones too, until the world is reset.
        sp::test::control(m_sim, QStringLiteral("/__sim/expire"), {{QStringLiteral("nick"), nick}},
                          &status);
        QCOMPARE(status, 200);
        expectExpired(onsale(m_session));
        QVERIFY(m_sim.reset());
        QCOMPARE(onsale(m_session).errorCode(), 0);

        // An unknown key is invalid, not expired.
        const TopAnswer unknown = onsale(QStringLiteral("6nosuchsession"));
        QCOMPARE(unknown.errorCode(), 27);
        QCOMPARE(unknown.element(QStringLiteral("sub_code")), QStringLiteral("invalid-sessionkey"));
        sp::test::control(m_sim, QStringLiteral("/__sim/expire"),
                          {{QStringLiteral("session"), QStringLiteral("6nosuch")}}, &status);
        QCOMPARE(status, 404);
    }

    void callLimits()
    {
        auto list = [this](const QString &appKey, const QString &secret,
                           const QString &session = QString()) {
            TopCall c = listCall(QStringLiteral("2001001"), session);
            c.params.insert(QStringLiteral("app_key"), appKey);
            c.secret = secret;
            return sp::test::send(m_sim, c);
        };
        const QString app = QStringLiteral("21000001");
        const QString secret = QStringLiteral("5f3c9a1e7b2d4c6e8a0f1b3d5c7e9a2b");
        const QString otherApp = QStringLiteral("21000002");
        const QString otherSecret = QStringLiteral("9e8d7c6b5a4f3e2d1c0b9a8f7e6d5c4b");
        QCOMPARE(list(app, secret).errorCode(), 0); // off by default
        int status = 0;
        sp::test::control(m_sim, QStringLiteral("/__sim/limit"),
                          {{QStringLiteral("app_key"), app},
                           {QStringLiteral("calls"), QStringLiteral("2")},
                           {QStringLiteral("window_ms"), QStringLiteral("60000")}},
                          &status);
        QCOMPARE(status, 200);

        // A badly signed call is not counted.
        TopCall forged = listCall(QStringLiteral("2001001"));
        forged.secret = QStringLiteral("wrong");
        QCOMPARE(sp::test::send(m_sim, forged).errorCode(), 25);
        QCOMPARE(list(app, secret).errorCode(), 0);
        QCOMPARE(list(app, secret).errorCode(), 0);
        const TopAnswer limited = list(app, secret);
        QCOMPARE(limited.errorCode(), 7);
        QCOMPARE(limited.element(QStringLiteral("msg")), QStringLiteral("App Call Limited"));
        QCOMPARE(limited.element(QStringLiteral("sub_code")),
                 QStringLiteral("accesscontrol.limited-by-app-access-count"));
        const QRegularExpressionMatch ban =
            QRegularExpression(QStringLiteral("^This ban will last for (\\d+) more seconds$"))
                .match(limited.element(QStringLiteral("sub_msg")));
        QVERIFY2(ban.hasMatch(), qPrintable(limited.text()));
        QVERIFY(ban.captured(1).toInt() >= 59 && ban.captured(1).toInt() <= 60);
        // Other applications keep their own count.
        QCOMPARE(list(otherApp, otherSecret).errorCode(), 0);

        // A short window: the ban lifts when it ends.
        sp::test::control(m_sim, QStringLiteral("/__sim/limit"),
                          {{QStringLiteral("app_key"), QStringLiteral("*")},
                           {QStringLiteral("calls"), QStringLiteral("1")},
                           {QStringLiteral("window_ms"), QStringLiteral("300")}});
        sp::test::control(
            m_sim, QStringLiteral("/__sim/limit"),
            {{QStringLiteral("app_key"), app}, {QStringLiteral("calls"), QStringLiteral("0")}});
        QCOMPARE(list(otherApp, otherSecret).errorCode(), 0);
        QCOMPARE(list(otherApp, otherSecret).errorCode(), 7);
        int code = 7;
        for (QDeadlineTimer deadline(5000); code == 7 && !deadline.hasExpired();) {
            QTest::qWait(20);
            code = list(otherApp, otherSecret).errorCode();
        }
        QCOMPARE(code, 0);
        QCOMPARE(list(app, secret).errorCode(), 0); // its own rule, 0, turns it off
        QCOMPARE(list(app, secret).errorCode(), 0);

        // Sessions: each counted on its own; a call without session is not a session's call.
        QVERIFY(m_sim.reset());
        sp::test::control(m_sim, QStringLiteral("/__sim/limit"),
                          {{QStringLiteral("session"), QStringLiteral("*")},
                           {QStringLiteral("calls"), QStringLiteral("1")},
                           {QStringLiteral("window_ms"), QStringLiteral("60000")}});
        QCOMPARE(list(app, secret, m_session).errorCode(), 0);
        const TopAnswer sessionLimited = list(app, secret, m_session);
        QCOMPARE(sessionLimited.errorCode(), 5);
        QCOMPARE(sessionLimited.element(QStringLiteral("msg")),
                 QStringLiteral("Session Call Limited"));
        QVERIFY(sessionLimited.element(QStringLiteral("sub_msg"))
                    .startsWith(QStringLiteral("This ban will last for ")));
        QCOMPARE(list(app, secret, m_priceSession).errorCode(), 0);
        QCOMPARE(list(app, secret).errorCode(), 0);
        QCOMPARE(list(app, secret).errorCode(), 0);

        // Refused settings, and the reset that turns every limit off.
        sp::test::control(m_sim, QStringLiteral("/__sim/limit"),
                          {{QStringLiteral("calls"), QStringLiteral("1")}}, &status);
        QCOMPARE(status, 400);
        QVERIFY(m_sim.reset());
        QCOMPARE(list(app, secret, m_session).errorCode(), 0);
    }

    void resetRestoresTheWorld()
    {
        TopCall c(QStringLiteral("taobao.item.quantity.update"),
                  {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                   {QStringLiteral("quantity"), QStringLiteral("1")},
                   {QStringLiteral("session"), m_session}});
        QCOMPARE(sp::test::send(m_sim, c).errorCode(), 0);
        QVERIFY(m_sim.reset());
        QCOMPARE(m_sim.item(2001003).value(QStringLiteral("num")).toInteger(), 20);
        QCOMPARE(m_sim.log().size(), 0);
    }

    // With --state the sandbox keeps what happened from run to run, as a real platform does:
    // an issued session (and its end), a write, a removed item, the shop clock. A reset goes
    // back to the world and is kept too; a state that cannot be read starts from the world.
    void stateSurvivesARestart()
    {
        QTemporaryDir state;
        const QStringList args{QStringLiteral("--state"), state.path()};
        auto list = [](TopsimProcess &sim, const QString &session) {
            return sp::test::send(sim, listCall(QStringLiteral("2001003,2001001"), session));
        };
        QString session;
        QString expired;
        QString clock;
        {
            TopsimProcess sim;
            QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
            session = sim.createSession(QStringLiteral("测试卖家"));
            expired = sim.createSession(QStringLiteral("测试卖家"));
            QVERIFY(!session.isEmpty());
            QCOMPARE(sim.post(QStringLiteral("/__sim/expire"),
                              "session=" + expired.toLatin1() + "&expires_in=0"),
                     200);
            TopCall c(QStringLiteral("taobao.item.quantity.update"),
                      {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                       {QStringLiteral("quantity"), QStringLiteral("3")},
                       {QStringLiteral("session"), session}});
            QCOMPARE(sp::test::send(sim, c).errorCode(), 0);
            QVERIFY(sim.removeItem(2001001));
            QByteArray body;
            QCOMPARE(sim.post(QStringLiteral("/__sim/clock"), "advance_secs=3600", &body), 200);
            clock = QJsonDocument::fromJson(body).object().value(QStringLiteral("now")).toString();
        }
        {
            TopsimProcess sim;
            QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
            const TopAnswer a = list(sim, session);
            QCOMPARE(a.errorCode(), 0);
            QCOMPARE(a.count(QStringLiteral("item")), 1);
            QCOMPARE(sim.item(2001003).value(QStringLiteral("num")).toInteger(), 3);
            QCOMPARE(list(sim, expired).errorCode(), 27);
            QByteArray body;
            QCOMPARE(sim.post(QStringLiteral("/__sim/clock"), "advance_secs=0", &body), 200);
            const QString now =
                QJsonDocument::fromJson(body).object().value(QStringLiteral("now")).toString();
            QVERIFY2(now >= clock, qPrintable(now + u' ' + clock));
            QVERIFY(sim.reset());
        }
        {
            TopsimProcess sim;
            QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
            QCOMPARE(sim.item(2001003).value(QStringLiteral("num")).toInteger(), 20);
            QCOMPARE(sim.item(2001001).value(QStringLiteral("num_iid")).toInteger(), 2001001);
        }
        QFile broken(state.filePath(QStringLiteral("sellers.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{not json");
        broken.close();
        TopsimProcess sim;
        QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
        QCOMPARE(sim.item(2001003).value(QStringLiteral("num")).toInteger(), 20);
    }
};

QTEST_GUILESS_MAIN(TopsimGatewayTest)
#include "test_topsim_gateway.moc"
