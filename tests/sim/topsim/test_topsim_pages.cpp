#include "topcall.h"
#include "topsimprocess.h"

#include <QtTest>

using sp::test::fromGbk;
using sp::test::TopAnswer;
using sp::test::TopCall;
using sp::test::TopsimProcess;

namespace {

QString between(const QString &text, const QString &start, const QString &end)
{
    const qsizetype a = text.indexOf(start);
    if (a < 0)
        return {};
    const qsizetype b = text.indexOf(end, a + start.size());
    return b < 0 ? QString() : text.mid(a + start.size(), b - a - start.size());
}

// A browser stand-in: one manager with its cookie jar, following redirects.
struct Browser
{
    QNetworkAccessManager nam;
    QString url; // address of the last page

    QString open(const QString &address, const QByteArray *form = nullptr)
    {
        QNetworkRequest request{QUrl(address)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = nullptr;
        if (form) {
            request.setHeader(QNetworkRequest::ContentTypeHeader,
                              QByteArrayLiteral("application/x-www-form-urlencoded"));
            reply = nam.post(request, *form);
        } else {
            reply = nam.get(request);
        }
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        url = reply->url().toString();
        const QString body = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        return body;
    }
    QString submit(const QString &address, const QList<QPair<QString, QString>> &fields)
    {
        QUrlQuery q;
        for (const auto &f : fields)
            q.addQueryItem(f.first, QString::fromLatin1(QUrl::toPercentEncoding(f.second)));
        const QByteArray body = q.toString(QUrl::FullyEncoded).toUtf8();
        return open(address, &body);
    }
};

const QString frameStart = QStringLiteral(
    "<iframe frameborder=\"0\" width=400 scrolling=no allowtransparency=\"true\" src=\"");

} // namespace

class TopsimPagesTest final : public QObject
{
    Q_OBJECT

private:
    TopsimProcess m_sim;

    QString container(const QString &scope = QString()) const
    {
        return m_sim.containerUrl() + QStringLiteral("?appkey=21000001") +
               (scope.isEmpty() ? QString() : QStringLiteral("&scope=") + scope);
    }

    // Container -> login frame -> login page; returns the login page.
    QString toLoginPage(Browser &b, const QString &scope = QString()) const
    {
        const QString page = b.open(container(scope));
        const QString frame = between(page, frameStart, QStringLiteral("\"></iframe>"));
        return frame.isEmpty() ? QString() : b.open(frame);
    }

    QString login(Browser &b, const QString &loginPage, const QString &user,
                  const QString &password, const QString &code = QString())
    {
        return b.submit(m_sim.loginUrl(),
                        {{QStringLiteral("TPL_username"), user},
                         {QStringLiteral("TPL_password"), password},
                         {QStringLiteral("TPL_checkcode"), code},
                         {QStringLiteral("J_SafeLoginCheck"), QStringLiteral("on")},
                         {QStringLiteral("redirectURL"),
                          between(loginPage, QStringLiteral("name=\"redirectURL\" value=\""),
                                  QStringLiteral("\""))
                              .replace(QStringLiteral("&amp;"), QStringLiteral("&"))}});
    }

    int priceCall(const QString &session)
    {
        TopCall c(QStringLiteral("taobao.item.price.update"),
                  {{QStringLiteral("num_iid"), QStringLiteral("2001003")},
                   {QStringLiteral("price"), QStringLiteral("70")},
                   {QStringLiteral("session"), session}});
        return sp::test::send(m_sim, c).errorCode();
    }

private slots:
    void initTestCase() { QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString())); }
    void init() { QVERIFY(m_sim.reset()); }

    void loginGivesASessionAndTheCookieSignsInAgain()
    {
        Browser b;
        const QString loginPage = toLoginPage(b);
        QVERIFY(b.url.startsWith(m_sim.loginUrl()));
        for (const char *id : {"name=\"TPL_username\"", "name=\"TPL_password\"",
                               "id=\"J_SafeLoginCheck\"", "id=\"J_SubmitStatic\""})
            QVERIFY2(loginPage.contains(QLatin1String(id)), id);

        const QString result =
            login(b, loginPage, QStringLiteral("测试卖家"), QStringLiteral("seller123"));
        QVERIFY(b.url.startsWith(m_sim.containerUrl()));
        const QString pre = between(result, QStringLiteral("<PRE>"), QStringLiteral("</PRE>"));
        QVERIFY(pre.startsWith(QStringLiteral("top_appkey=21000001&")));
        const QString session = between(pre, QStringLiteral("top_session="), QStringLiteral("&"));
        QVERIFY(!session.isEmpty());
        QVERIFY(pre.contains(QStringLiteral("&top_sign=")));

        TopCall onsale(QStringLiteral("taobao.items.onsale.get"),
                       {{QStringLiteral("fields"), QStringLiteral("num_iid")},
                        {QStringLiteral("session"), session}});
        QCOMPARE(sp::test::send(m_sim, onsale).element(QStringLiteral("total_results")),
                 QStringLiteral("11"));
        QCOMPARE(priceCall(session), 42);

        // Signed in by cookie: the container answers at once; the wider scope brings price rights.
        const QString again = b.open(container(QStringLiteral("item,usergrade")));
        const QString wide = between(again, QStringLiteral("top_session="), QStringLiteral("&"));
        QVERIFY(!wide.isEmpty());
        QVERIFY(wide != session);
        QCOMPARE(priceCall(wide), 0);

        // A browser without the cookie meets the login frame again.
        Browser fresh;
        QVERIFY(fresh.open(container()).contains(frameStart));
        // Passwords never reach the log.
        for (const QJsonValue &v : m_sim.log()) {
            const QJsonObject params = v.toObject().value(QStringLiteral("params")).toObject();
            if (params.contains(QStringLiteral("TPL_password")))
                QCOMPARE(params.value(QStringLiteral("TPL_password")).toString(),
                         QStringLiteral("******"));
        }
    }

    void containerSessionsCarryTheirLifetime()
    {
        auto onsale = [this](const QString &session) {
            return sp::test::send(m_sim,
                                  TopCall(QStringLiteral("taobao.items.onsale.get"),
                                          {{QStringLiteral("fields"), QStringLiteral("num_iid")},
                                           {QStringLiteral("session"), session}}));
        };
        auto parameters = [](const QString &page) {
            const QString encoded =
                between(page, QStringLiteral("&top_parameters="), QStringLiteral("&"));
            return QUrlQuery(QString::fromUtf8(QByteArray::fromBase64(encoded.toLatin1())));
        };
        Browser b;
        const QString result =
            login(b, toLoginPage(b), QStringLiteral("测试卖家"), QStringLiteral("seller123"));
        QCOMPARE(parameters(result).queryItemValue(QStringLiteral("expires_in")),
                 QStringLiteral("86400"));
        // Price writes are the w2 level: none without the scope item,usergrade.
        QCOMPARE(parameters(result).queryItemValue(QStringLiteral("w2_expires_in")),
                 QStringLiteral("0"));
        const QString wide = b.open(container(QStringLiteral("item,usergrade")));
        QCOMPARE(parameters(wide).queryItemValue(QStringLiteral("w2_expires_in")),
                 QStringLiteral("1800"));
        QCOMPARE(priceCall(between(wide, QStringLiteral("top_session="), QStringLiteral("&"))), 0);
        QCOMPARE(
            parameters(result).queryItemValue(QStringLiteral("visitor_nick"), QUrl::FullyDecoded),
            QStringLiteral("测试卖家"));
        const QString session =
            between(result, QStringLiteral("top_session="), QStringLiteral("&"));
        QCOMPARE(onsale(session).errorCode(), 0);

        // Sessions issued from now on live no time at all; the one issued before keeps its day.
        int status = 0;
        sp::test::control(m_sim, QStringLiteral("/__sim/container"),
                          {{QStringLiteral("expires_in"), QStringLiteral("0")}}, &status);
        QCOMPARE(status, 200);
        const QString again = b.open(container());
        QCOMPARE(parameters(again).queryItemValue(QStringLiteral("expires_in")),
                 QStringLiteral("0"));
        const TopAnswer expired =
            onsale(between(again, QStringLiteral("top_session="), QStringLiteral("&")));
        QCOMPARE(expired.errorCode(), 27);
        QCOMPARE(expired.element(QStringLiteral("sub_code")), QStringLiteral("session-expired"));
        QCOMPARE(onsale(session).errorCode(), 0);
    }

    void wrongPasswordAsksForAVerificationCode()
    {
        Browser b;
        const QString loginPage = toLoginPage(b);
        const QString refused =
            login(b, loginPage, QStringLiteral("测试卖家"), QStringLiteral("wrong"));
        QVERIFY(b.url.startsWith(m_sim.loginUrl()));
        QVERIFY(refused.contains(QStringLiteral("为了您的账号安全，请输入验证码")));
        const QString code = between(refused, QStringLiteral("<span id=\"J_CheckCodeText\">"),
                                     QStringLiteral("</span>"));
        QCOMPARE(code.size(), 4);
        QVERIFY(login(b, refused, QStringLiteral("测试卖家"), QStringLiteral("seller123"),
                      QStringLiteral("0000") + code)
                    .contains(QStringLiteral("为了您的账号安全，请输入验证码")));
        const QString result =
            login(b, refused, QStringLiteral("测试卖家"), QStringLiteral("seller123"), code);
        QVERIFY(result.contains(QStringLiteral("top_session=")));
    }

    void pagesForTheUser()
    {
        // The seller of these flags meets the code, the second verification and the confirmation.
        Browser b;
        const QString loginPage = toLoginPage(b);
        const QString codePage =
            login(b, loginPage, QStringLiteral("验证卖家"), QStringLiteral("verify123"));
        QVERIFY(codePage.contains(QStringLiteral("为了您的账号安全，请输入验证码")));
        const QString code = between(codePage, QStringLiteral("<span id=\"J_CheckCodeText\">"),
                                     QStringLiteral("</span>"));
        const QString second =
            login(b, codePage, QStringLiteral("验证卖家"), QStringLiteral("verify123"), code);
        for (const QString &t :
             {QStringLiteral("手机有效性"), QStringLiteral("二次验证"), QStringLiteral("安全验证")})
            QVERIFY2(second.contains(t), qPrintable(t));
        const QString confirm =
            b.submit(m_sim.baseUrl() + QStringLiteral("/container/verify"),
                     {{QStringLiteral("appkey"), QStringLiteral("21000001")},
                      {QStringLiteral("J_MobileCode"), QStringLiteral("123456")}});
        QVERIFY(confirm.contains(QStringLiteral("您授权后，此应用可以")));
        const QString result = b.submit(m_sim.baseUrl() + QStringLiteral("/container/authorize"),
                                        {{QStringLiteral("appkey"), QStringLiteral("21000001")}});
        QVERIFY(result.contains(QStringLiteral("<PRE>top_appkey=")));
    }

    void errorPages()
    {
        Browser b;
        const QString loginPage = toLoginPage(b);
        const QString denied =
            login(b, loginPage, QStringLiteral("受限卖家"), QStringLiteral("denied123"));
        QVERIFY(denied.contains(QStringLiteral("error_description")));
        QVERIFY(denied.contains(QStringLiteral("此应用不允许当前用户访问")));
        QVERIFY(!denied.contains(QStringLiteral("top_session")));

        Browser other;
        const QString unknown = other.open(m_sim.containerUrl() + QStringLiteral("?appkey=123"));
        QVERIFY(unknown.contains(QStringLiteral("error_description")));
        QVERIFY(!unknown.contains(frameStart));

        // A redirect outside the container is not followed.
        Browser c;
        const QString page = toLoginPage(c);
        c.submit(m_sim.loginUrl(),
                 {{QStringLiteral("TPL_username"), QStringLiteral("测试卖家")},
                  {QStringLiteral("TPL_password"), QStringLiteral("seller123")},
                  {QStringLiteral("redirectURL"), QStringLiteral("http://example.com/")}});
        QVERIFY(c.url.startsWith(m_sim.containerUrl()));
    }

    void shopSearchLayouts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("items");
        QTest::newRow("普通C店") << QStringLiteral("supplier.taobao.com") << 0 << 10;
        QTest::newRow("旧版C店") << QStringLiteral("oldshop.taobao.com") << 1 << 23;
        QTest::newRow("天猫商城") << QStringLiteral("qingwu.tmall.com") << 2 << 30;
        QTest::newRow("新版旺铺") << QStringLiteral("myshop.taobao.com") << 3 << 11;
        QTest::newRow("天猫商城(旺铺)") << QStringLiteral("qingwuflagship.tmall.com") << 4 << 35;
    }

    void shopSearchLayouts()
    {
        QFETCH(QString, host);
        QFETCH(int, layout);
        QFETCH(int, items);
        const QString a = m_sim.shopUrl(host);
        const QString item = m_sim.itemPageUrl();
        const QString mall = m_sim.mallItemPageUrl();
        const QString starts[] = {QStringLiteral("<a target=\"_blank\" href=\"") + item,
                                  QStringLiteral("<a target=\"_blank\" href=\"") + item,
                                  QStringLiteral("<a target=\"_blank\" href=\"") + mall,
                                  QStringLiteral("<a class=\"item-name\" href=\"") + item,
                                  QStringLiteral("href=\"") + mall};
        const QString ends[] = {QStringLiteral("&"), QStringLiteral("\""), QStringLiteral("&"),
                                QStringLiteral("\""), QStringLiteral("&")};
        auto request = [&](int page) {
            QString address = a + QStringLiteral("/search.htm");
            QByteArray body;
            if (layout == 1) {
                address = a + QStringLiteral("/?");
                body = "pageNum=" + QByteArray::number(page) +
                       "&catId=null&categoryName=null&encodeCategoriesName=y&price1=&price2=&"
                       "searchWord=null"
                       "&order=null&queryType=all&browseType=list";
            } else if (page == 1) {
                body =
                    layout == 4
                        ? "orderType=hotsell_desc&viewType=list&keyword=&lowPrice=&highPrice="
                        : "orderType=_hotsell&viewType=grid&baobei_type=&keyword=&price1=&price2=";
            } else if (layout == 3) {
                body = "search=y&keyword=&viewType=grid&orderType=_hotsell&pageNo=" +
                       QByteArray::number(page);
            } else if (layout == 4) {
                body = "search=y&orderType=hotsell_desc&viewType=list&keyword=&pageNo=" +
                       QByteArray::number(page) + "&tsearch=y#anchor";
            } else {
                body = "search=y&keyword=&viewType=grid&orderType=_hotsell&pageNum=" +
                       QByteArray::number(page);
            }
            QByteArray raw;
            const int status = m_sim.post(address.mid(m_sim.baseUrl().size()), body, &raw);
            return status == 200 ? fromGbk(raw) : QString();
        };

        QSet<QString> ids;
        int pages = 0;
        for (int page = 1; page <= 10; ++page) {
            const QString html = request(page);
            QVERIFY(!html.isEmpty());
            QString window;
            if (layout == 1) {
                window = between(html, QStringLiteral("<span>显示：</span>"),
                                 QStringLiteral("<div class=\"page-bottom\">"));
                if (page == 1) {
                    QCOMPARE(
                        between(window, QStringLiteral("(共 "), QStringLiteral(" 个宝贝)")).toInt(),
                        items);
                    pages = (items + 19) / 20;
                }
            } else {
                for (const QString &end : {QStringLiteral("<form id=\"J_Pagination\""),
                                           QStringLiteral("class=\"J_SearchAsync next\""),
                                           QStringLiteral("<a class=\"disable\">下一页</a>")}) {
                    window = between(html, QStringLiteral("展开或者收缩"), end);
                    if (!window.isEmpty())
                        break;
                }
                const QString info = between(window, QStringLiteral("<span class=\"page-info\">"),
                                             QStringLiteral("</span>"));
                QCOMPARE(info.section(QLatin1Char('/'), 0, 0).toInt(), page);
                if (page == 1 && layout == 4) {
                    const QString len = between(
                        window, QStringLiteral("<b class=\"ui-page-s-len\">"), QStringLiteral(">"));
                    pages = between(len, QStringLiteral("/"), QStringLiteral("</b")).toInt();
                } else if (page == 1) {
                    QCOMPARE(between(window, QStringLiteral("共搜索到<span>"),
                                     QStringLiteral("</span>个符合条件的商品"))
                                 .trimmed()
                                 .toInt(),
                             items);
                    pages = info.section(QLatin1Char('/'), 1).toInt();
                }
            }
            QVERIFY(!window.isEmpty());
            int found = 0;
            for (qsizetype at = window.indexOf(starts[layout]); at >= 0;
                 at = window.indexOf(starts[layout], at + 1)) {
                const qsizetype from = at + starts[layout].size();
                const qsizetype end = window.indexOf(ends[layout], from);
                QVERIFY(end > from);
                ids.insert(window.mid(from, end - from));
                ++found;
            }
            QVERIFY(found > 0);
            if (page >= pages)
                break;
        }
        QVERIFY(pages >= 1);
        QCOMPARE(ids.size(), items);
        for (const QString &id : std::as_const(ids))
            QVERIFY2(id.toLongLong() > 0, qPrintable(id));
    }

    void keywordIsReadAsGbk()
    {
        // "纯棉" percent-encoded in GBK, as the harvesting sends it.
        QByteArray raw;
        QCOMPARE(m_sim.post(QStringLiteral("/shop/supplier.taobao.com/search.htm"),
                            "orderType=_hotsell&viewType=grid&baobei_type=&keyword=%B4%BF%C3%DE&"
                            "price1=&price2=",
                            &raw),
                 200);
        const QString html = fromGbk(raw);
        QVERIFY(html.contains(QStringLiteral("共搜索到<span> 1 </span>个符合条件的商品")));
        QVERIFY(html.contains(m_sim.itemPageUrl() + QStringLiteral("1001001&")));
    }

    // The pages the sandbox settings point at answer a real page each.
    void sitePagesOfTheSettings_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("link");
        QTest::newRow("help") << QStringLiteral("help") << QStringLiteral("StockPilot 使用帮助")
                              << QStringLiteral("上传最新库存到目标店铺");
        QTest::newRow("web site") << QStringLiteral("site")
                                  << QStringLiteral("StockPilot 淘宝店铺库存同步工具")
                                  << QStringLiteral("<a href=\"") +
                                         TopsimProcess::programFilePath() + QStringLiteral("\">");
        QTest::newRow("open platform") << QStringLiteral("open") << QStringLiteral("淘宝开放平台")
                                       << QStringLiteral("<a href=\"/container?appkey=21000001\">");
    }
    void sitePagesOfTheSettings()
    {
        QFETCH(QString, which);
        QFETCH(QString, title);
        QFETCH(QString, link);
        const sp::AppConfig c = m_sim.appConfig(QString());
        const QString url = which == u"help"   ? c.helpUrl
                            : which == u"site" ? c.webSiteUrl
                                               : c.openPlatformUrl;
        QVERIFY(url.startsWith(m_sim.baseUrl()));
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith(QStringLiteral("text/html")));
        const QString html = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        QVERIFY(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY2(html.contains(QStringLiteral("<title>") + title + QStringLiteral("</title>")),
                 qPrintable(html));
        QVERIFY2(html.contains(link), qPrintable(html));
        // No secret of the applications is shown.
        QVERIFY(!html.contains(QStringLiteral("5f3c9a1e7b2d4c6e8a0f1b3d5c7e9a2b")));
    }

    void itemPages()
    {
        QByteArray raw;
        QCOMPARE(m_sim.get(QStringLiteral("/item.htm?id=1001001"), &raw), 200);
        QVERIFY(fromGbk(raw).contains(QStringLiteral("纯棉圆领T恤 男款")));
        QCOMPARE(m_sim.get(QStringLiteral("/mall/item.htm?id=1003001"), &raw), 200);
        QCOMPARE(m_sim.get(QStringLiteral("/item.htm?id=5"), &raw), 404);
    }
};

QTEST_GUILESS_MAIN(TopsimPagesTest)
#include "test_topsim_pages.moc"
