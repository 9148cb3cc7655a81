#include "core/codec/gbk.h"
#include "core/source/harvestpage.h"
#include "topsimprocess.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

using namespace sp;
using sp::test::TopsimProcess;

namespace {

const HarvestAddresses kAddr{QStringLiteral("http://shop.test/item.htm?id="),
                             QStringLiteral("http://shop.test/mall/item.htm?id="),
                             QStringLiteral("taobao.com"), QStringLiteral("tmall.com")};

const QString kWindowOpen = QStringLiteral("<div>展开或者收缩</div>");
const QString kWindowEnd = QStringLiteral("<form id=\"J_Pagination\"></form>");

QString link(const QString &id, const QString &tail = QStringLiteral("&ref=1\">x</a>"))
{
    return QStringLiteral("<a target=\"_blank\" href=\"") + kAddr.itemPageUrl + id + tail;
}

// A layout-0 result page with the announced count and page info.
QString commonPage(const QString &count, const QString &info, const QString &links)
{
    return QStringLiteral("<html>") + kWindowOpen + QStringLiteral("共搜索到<span>") + count +
           QStringLiteral("</span>个符合条件的商品<span class=\"page-info\">") + info +
           QStringLiteral("</span>") + links + kWindowEnd + QStringLiteral("</html>");
}

// POSTs one request as the harvest sends it; the raw body and the content type, or empty.
struct Fetched
{
    QByteArray body;
    QByteArray contentType;
    bool ok = false;
};

Fetched fetch(QNetworkAccessManager &nam, const HarvestRequest &r)
{
    QNetworkRequest request{QUrl(r.url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!r.referer.isEmpty())
        request.setRawHeader("Referer", r.referer);
    QNetworkReply *reply = nam.post(request, r.body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    Fetched f;
    f.ok = reply->error() == QNetworkReply::NoError;
    f.body = reply->readAll();
    f.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return f;
}

} // namespace

class HarvestTest final : public QObject
{
    Q_OBJECT

    TopsimProcess m_sim;

    HarvestAddresses simAddresses() const
    {
        return {m_sim.itemPageUrl(), m_sim.mallItemPageUrl(), QStringLiteral("taobao.com"),
                QStringLiteral("tmall.com")};
    }

private slots:
    void initTestCase() { QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString())); }
    void init() { QVERIFY(m_sim.reset()); }

    // Every layout across all its pages over real HTTP: each item once, then the question.
    void harvestsEveryLayoutAcrossPages_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("pages");
        QTest::newRow("普通C店") << QStringLiteral("supplier.taobao.com") << 0 << 10 << 1;
        QTest::newRow("旧版C店") << QStringLiteral("oldshop.taobao.com") << 1 << 23 << 2;
        QTest::newRow("天猫商城") << QStringLiteral("qingwu.tmall.com") << 2 << 30 << 0;
        QTest::newRow("新版旺铺") << QStringLiteral("myshop.taobao.com") << 3 << 11 << 0;
        QTest::newRow("天猫商城(旺铺)")
            << QStringLiteral("qingwuflagship.tmall.com") << 4 << 35 << 0;
    }
    void harvestsEveryLayoutAcrossPages()
    {
        QFETCH(QString, host);
        QFETCH(int, type);
        QFETCH(int, items);
        QFETCH(int, pages);
        const HarvestAddresses a = simAddresses();
        const ShopType shop = ShopType(type);
        const QString address = m_sim.shopUrl(host) + QStringLiteral("//");
        QCOMPARE(CheckShopAddress(shop, address, a), QString());
        QNetworkAccessManager nam;
        HarvestRun run(shop, a);
        int page = 1;
        HarvestStep step;
        for (int guard = 0; guard < 20; ++guard) {
            const Fetched f = fetch(nam, HarvestRequestFor(shop, address, QString(), page));
            QVERIFY(f.ok);
            step = run.read(f.body, f.contentType);
            QVERIFY2(!step.caption.isEmpty(), qPrintable(step.message));
            if (step.kind != HarvestStep::NextPage)
                break;
            QCOMPARE(step.nextPage, page + 1);
            page = step.nextPage;
        }
        QCOMPARE(step.kind, HarvestStep::Ask);
        QCOMPARE(run.lines().size(), items);
        QCOMPARE(step.message, HarvestAskMessage(items));
        if (pages > 0)
            QCOMPARE(page, pages);
        const QString prefix = type == 2 || type == 4 ? a.mallItemPageUrl : a.itemPageUrl;
        for (const QString &line : run.lines())
            QVERIFY2(!ItemIdOfLine(line, a).isEmpty() && line.startsWith(prefix), qPrintable(line));
    }

    void chineseKeywordWithSpacesIsSentAsGbk()
    {
        const HarvestRequest r = HarvestRequestFor(
            ShopType::Market, m_sim.shopUrl(QStringLiteral("supplier.taobao.com")),
            QStringLiteral(" 纯棉 "), 1);
        QVERIFY(r.body.contains("keyword=%B4%BF%C3%DE&"));
        QNetworkAccessManager nam;
        const Fetched f = fetch(nam, r);
        QVERIFY(f.ok);
        HarvestRun run(ShopType::Market, simAddresses());
        const HarvestStep step = run.read(f.body, f.contentType);
        QCOMPARE(step.kind, HarvestStep::Ask);
        QCOMPARE(run.lines(), QStringList{m_sim.itemPageUrl() + QStringLiteral("1001001")});
    }

    void requestsOfEachType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("referer");
        const QString shop = QStringLiteral("http://a.taobao.com");
        QTest::newRow("old, empty keyword is null")
            << 1 << QString() << 1 << shop + QStringLiteral("/?")
            << QByteArray("pageNum=1&catId=null&categoryName=null&encodeCategoriesName=y&price1=&"
                          "price2=&searchWord=null&order=null&queryType=all&browseType=list")
            << true;
        QTest::newRow("old, page 3")
            << 1 << QStringLiteral("a b") << 3 << shop + QStringLiteral("/?")
            << QByteArray("pageNum=3&catId=null&categoryName=null&"
                          "encodeCategoriesName=y&price1=&price2=&"
                          "searchWord=a+b&order=null&queryType=all&"
                          "browseType=list")
            << true;
        QTest::newRow("flagship first")
            << 4 << QStringLiteral("x") << 1 << shop + QStringLiteral("/search.htm")
            << QByteArray("orderType=hotsell_desc&viewType=list&keyword=x&lowPrice=&highPrice=")
            << false;
        QTest::newRow("flagship page 2")
            << 4 << QStringLiteral("x") << 2 << shop + QStringLiteral("/search.htm")
            << QByteArray("search=y&orderType=hotsell_desc&viewType=list&keyword=x&pageNo=2&"
                          "tsearch=y#anchor")
            << false;
        QTest::newRow("market first")
            << 0 << QString() << 1 << shop + QStringLiteral("/search.htm")
            << QByteArray("orderType=_hotsell&viewType=grid&baobei_type=&keyword=&price1=&price2=")
            << false;
        QTest::newRow("mall page 2")
            << 2 << QString() << 2 << shop + QStringLiteral("/search.htm")
            << QByteArray("search=y&keyword=&viewType=grid&orderType=_hotsell&pageNum=2") << false;
        QTest::newRow("new market page 2")
            << 3 << QStringLiteral("100%") << 2 << shop + QStringLiteral("/search.htm")
            << QByteArray("search=y&keyword=100%25&viewType=grid&orderType=_hotsell&pageNo=2")
            << false;
    }
    void requestsOfEachType()
    {
        QFETCH(int, type);
        QFETCH(QString, keyword);
        QFETCH(int, page);
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        QFETCH(bool, referer);
        const HarvestRequest r =
            HarvestRequestFor(ShopType(type), QStringLiteral("a.taobao.com///"), keyword, page);
        QCOMPARE(r.url, url);
        QCOMPARE(r.body, body);
        QCOMPARE(r.referer, referer ? body : QByteArray());
    }

    void shopAddressChecks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("ok");
        QTest::newRow("market") << 0 << QStringLiteral(" HTTP://Shop.TAOBAO.com/ ") << true;
        QTest::newRow("no scheme") << 3 << QStringLiteral("shop.taobao.com") << true;
        QTest::newRow("mall for market type") << 1 << QStringLiteral("x.tmall.com") << false;
        QTest::newRow("market for mall type") << 2 << QStringLiteral("x.taobao.com") << false;
        QTest::newRow("mall") << 4 << QStringLiteral("https://x.tmall.com") << true;
        QTest::newRow("empty") << 0 << QString() << false;
        QTest::newRow("other scheme") << 2 << QStringLiteral("file://x.tmall.com") << false;
    }
    void shopAddressChecks()
    {
        QFETCH(int, type);
        QFETCH(QString, address);
        QFETCH(bool, ok);
        const QString warning = CheckShopAddress(ShopType(type), address, kAddr);
        QCOMPARE(warning.isEmpty(), ok);
        if (!ok)
            QCOMPARE(warning, type == 2 || type == 4
                                  ? QStringLiteral(
                                        "请输入正确的天猫商城店铺地址.(格式 http://xxxx.tmall.com)")
                                  : QStringLiteral("请输入正确的淘宝C店店铺地址."));
        QCOMPARE(NormaliseShopAddress(QStringLiteral(" a.taobao.com// ")),
                 QStringLiteral("http://a.taobao.com"));
    }

    // Lines as typed and as pasted from the browser: the id and the normal form stored.
    void typedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("normal");
        const QString item = kAddr.itemPageUrl;
        const QString mall = kAddr.mallItemPageUrl;
        QTest::newRow("plain") << item + QStringLiteral("123") << QStringLiteral("123")
                               << item + QStringLiteral("123");
        QTest::newRow("upper case") << QStringLiteral("HTTP://SHOP.TEST/ITEM.HTM?ID=42")
                                    << QStringLiteral("42") << item + QStringLiteral("42");
        QTest::newRow("upper-case mall") << QStringLiteral("HTTP://SHOP.TEST/MALL/ITEM.HTM?ID=7")
                                         << QStringLiteral("7") << mall + QStringLiteral("7");
        QTest::newRow("decimal") << item + QStringLiteral("12.5") << QString() << QString();
        QTest::newRow("no id") << item << QString() << QString();
        QTest::newRow("other host")
            << QStringLiteral("http://x/item.htm?id=1") << QString() << QString();
        QTest::newRow("other path")
            << QStringLiteral("https://item.taobao.com/shop.htm?id=1") << QString() << QString();
        QTest::newRow("two ids, first counts")
            << QStringLiteral("https://item.taobao.com/item.htm?id=5&id=6") << QStringLiteral("5")
            << item + QStringLiteral("5");
        QTest::newRow("id not digits")
            << QStringLiteral("https://item.taobao.com/item.htm?id=5a") << QString() << QString();
        // As copied from the browser.
        QTest::newRow("parameter after the id")
            << item + QStringLiteral("1&x=2") << QStringLiteral("1") << item + QStringLiteral("1");
        QTest::newRow("https, spm first, fragment")
            << QStringLiteral("https://item.taobao.com/item.htm?spm=a1z10.1-c.w4004.3.7f2&id="
                              "612345678901&ns=1#detail")
            << QStringLiteral("612345678901") << item + QStringLiteral("612345678901");
        QTest::newRow("no scheme") << QStringLiteral("item.taobao.com/item.htm?id=88&spm=x")
                                   << QStringLiteral("88") << item + QStringLiteral("88");
        QTest::newRow("tmall")
            << QStringLiteral(" https://detail.tmall.com/item.htm?ali_refid=a:b&id=77&skuId=3 ")
            << QStringLiteral("77") << mall + QStringLiteral("77");
        QTest::newRow("the prefix's own host over https")
            << QStringLiteral("https://shop.test/mall/item.htm?spm=1&id=9#x") << QStringLiteral("9")
            << mall + QStringLiteral("9");
    }
    void typedLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, id);
        QFETCH(QString, normal);
        QCOMPARE(ItemIdOfLine(line, kAddr), id);
        QCOMPARE(NormalItemAddress(line, kAddr), normal);
    }

    void addressLineWarnings()
    {
        QVERIFY(CheckAddressLines(QStringLiteral(" \n "), kAddr)
                    .startsWith(QStringLiteral("请输入淘宝的宝贝链接地址.格式如:")));
        QCOMPARE(CheckAddressLines(kAddr.itemPageUrl + QStringLiteral("1\n\n") +
                                       kAddr.mallItemPageUrl + QStringLiteral("2"),
                                   kAddr),
                 QString());
        QCOMPARE(CheckAddressLines(kAddr.itemPageUrl + QStringLiteral("1\nbad\n") +
                                       kAddr.itemPageUrl + QStringLiteral("2.5\r\n"),
                                   kAddr),
                 QStringLiteral("以下淘宝宝贝链接地址格式不正确,请重新输入.格式如: ") +
                     kAddr.itemPageUrl + QStringLiteral("数字\n或 ") + kAddr.mallItemPageUrl +
                     QStringLiteral("数字\n\n第 2 行:bad\n\n第 3 行:") + kAddr.itemPageUrl +
                     QStringLiteral("2.5\n\n"));
    }

    // Hand-made pages that are not what a shop search answers: never a line of garbage.
    void hostilePages_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("ids");
        const QString zero = HarvestZeroMessage(ShopType::Market);
        QTest::newRow("verification page")
            << 0 << QStringLiteral("<html>请输入验证码 <form id=\"J_Pagination\"></html>")
            << int(HarvestStep::Zero) << zero << QStringList();
        QTest::newRow("cut page") << 0
                                  << commonPage(QStringLiteral("3"), QStringLiteral("1/1"),
                                                link(QStringLiteral("11")))
                                         .left(120)
                                  << int(HarvestStep::Zero) << zero << QStringList();
        QTest::newRow("decimal count")
            << 0
            << commonPage(QStringLiteral("2.5"), QStringLiteral("1/1"), link(QStringLiteral("11")))
            << int(HarvestStep::Zero) << zero << QStringList();
        QTest::newRow("count in words")
            << 0
            << commonPage(QStringLiteral("many"), QStringLiteral("1/1"), link(QStringLiteral("11")))
            << int(HarvestStep::Zero) << zero << QStringList();
        QTest::newRow("page count in words")
            << 0
            << commonPage(QStringLiteral("1"), QStringLiteral("1/x"), link(QStringLiteral("11")))
            << int(HarvestStep::Zero) << zero << QStringList();
        QTest::newRow("count but no links")
            << 0 << commonPage(QStringLiteral(" 4 "), QStringLiteral("1/1"), QString())
            << int(HarvestStep::Zero) << QLatin1Char('.') + zero << QStringList();
        QTest::newRow("link without ampersand, then non-digits")
            << 0
            << commonPage(QStringLiteral("3"), QStringLiteral("1/1"),
                          link(QStringLiteral("55"), QStringLiteral("\">a</a>")) +
                              link(QStringLiteral("abc")) + link(QStringLiteral("55")) +
                              link(QStringLiteral("66"), QString()))
            << int(HarvestStep::Ask) << HarvestAskMessage(3)
            << QStringList{QStringLiteral("55"), QStringLiteral("66")};
        QTest::newRow("flagship zero pages")
            << 4 << kWindowOpen + QStringLiteral("<b class=\"ui-page-s-len\">1/0</b>") + kWindowEnd
            << int(HarvestStep::NoPages) << HarvestNoPagesMessage() << QStringList();
        QTest::newRow("flagship page count in words")
            << 4
            << kWindowOpen + QStringLiteral("<b class=\"ui-page-s-len\">1/1.5</b>") + kWindowEnd
            << int(HarvestStep::NoPages) << HarvestNoPagesMessage() << QStringList();
        QTest::newRow("old layout, decimal count")
            << 1
            << QStringLiteral("<span>显示：</span>(共 2.0 个宝贝)") + link(QStringLiteral("9")) +
                   QStringLiteral("<div class=\"page-bottom\">")
            << int(HarvestStep::Zero) << HarvestZeroMessage(ShopType::OldMarket) << QStringList();
    }
    void hostilePages()
    {
        QFETCH(int, type);
        QFETCH(QString, page);
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(QStringList, ids);
        HarvestRun run(ShopType(type), kAddr);
        const HarvestStep step = run.read(Gbk::encode(page));
        QCOMPARE(int(step.kind), kind);
        QCOMPARE(step.message, message);
        QStringList got;
        for (const QString &line : run.lines())
            got << ItemIdOfLine(line, kAddr);
        QCOMPARE(got, ids);
    }

    void hugePageIsATransportFailure()
    {
        HarvestRun run(ShopType::Market, kAddr);
        QByteArray huge = Gbk::encode(
            commonPage(QStringLiteral("1"), QStringLiteral("1/1"), link(QStringLiteral("1"))));
        huge.append(QByteArray(MaxHarvestPageBytes, ' '));
        const HarvestStep step = run.read(huge);
        QCOMPARE(step.kind, HarvestStep::Network);
        QCOMPARE(step.message, QStringLiteral("网络通讯错误,请稍候重试."));
        QVERIFY(run.lines().isEmpty());
    }

    // Page 1 sets the count; a later page without links ends the run with what was found,
    // and repeated links add nothing.
    void pagingStopsAtTheCountOrAnEmptyPage()
    {
        HarvestRun run(ShopType::Market, kAddr);
        HarvestStep step = run.readText(
            commonPage(QStringLiteral("9"), QStringLiteral("1/3"), link(QStringLiteral("1"))));
        QCOMPARE(step.kind, HarvestStep::NextPage);
        QCOMPARE(step.nextPage, 2);
        QCOMPARE(step.caption, QStringLiteral("正在搜索中...(1/9) 页:1/3"));
        step = run.readText(
            commonPage(QStringLiteral("9"), QStringLiteral("2/3"), link(QStringLiteral("1"))));
        QCOMPARE(step.kind, HarvestStep::NextPage);
        QCOMPARE(step.newLines, 0);
        step = run.readText(commonPage(QStringLiteral("9"), QStringLiteral("3/3"), QString()));
        QCOMPARE(step.kind, HarvestStep::Ask);
        QCOMPARE(step.message, HarvestAskMessage(9));
        QCOMPARE(run.lines().size(), 1);

        // At the page count the run asks, never one page past it.
        HarvestRun last(ShopType::Mall, kAddr);
        const QString mallLink = QStringLiteral("<a target=\"_blank\" href=\"") +
                                 kAddr.mallItemPageUrl + QStringLiteral("8&");
        step = last.readText(commonPage(QStringLiteral("5"), QStringLiteral("1/1"), mallLink));
        QCOMPARE(step.kind, HarvestStep::Ask);
        QCOMPARE(last.lines(), QStringList{kAddr.mallItemPageUrl + QStringLiteral("8")});
    }

    void declaredCharsetIsHonoured()
    {
        const QString page = QStringLiteral("<meta charset=\"utf-8\">纯棉");
        QCOMPARE(DecodeHarvestPage(page.toUtf8()), page);
        QCOMPARE(DecodeHarvestPage(page.toUtf8(), "text/html; charset=UTF-8"), page);
        const QString gbk = QStringLiteral("<p>纯棉</p>");
        QCOMPARE(DecodeHarvestPage(Gbk::encode(gbk)), gbk);
        QCOMPARE(DecodeHarvestPage(Gbk::encode(gbk), "text/html; charset=gb2312"), gbk);
    }
};

QTEST_MAIN(HarvestTest)
#include "test_harvest.moc"
