#include "topcall.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QtNetwork>
#include <QtTest>

using sp::test::fromGbk;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const char *const kHost = "shop.taobao.com";
const char *const kNick = "测试店主";

// One search page of the shop, asked as the harvesting asks (both page parameter names sent;
// each layout reads its own).
QString searchPage(const TopsimProcess &sim, int page)
{
    QByteArray raw;
    const QByteArray body =
        "search=y&keyword=&searchWord=null&pageNum=" + QByteArray::number(page) +
        "&pageNo=" + QByteArray::number(page);
    if (sim.post(QStringLiteral("/shop/%1/search.htm").arg(QLatin1String(kHost)), body, &raw) !=
        200)
        return {};
    return fromGbk(raw);
}

struct Link
{
    qint64 id = 0;
    QChar after; // the character after the id's digits
};

QList<Link> links(const QString &html)
{
    static const QRegularExpression re(QStringLiteral("item\\.htm\\?id=(\\d+)(.)"));
    QList<Link> out;
    for (auto m = re.globalMatch(html); m.hasNext();) {
        const auto match = m.next();
        out.append({match.captured(1).toLongLong(), match.captured(2).at(0)});
    }
    return out;
}

QStringList words(const char *line)
{
    return QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> out;
    for (qint64 i = from; i <= to; ++i)
        out << i;
    return out;
}

} // namespace

class TestTopsimSearch : public QObject
{
    Q_OBJECT

private slots:
    // A shop of `items` items with ids 1001.., searched with its options; one page asked.
    void searchOptions_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("items");
        QTest::addColumn<QList<qint64>>("pinned");
        QTest::addColumn<int>("announced");
        QTest::addColumn<QString>("pastEnd");
        QTest::addColumn<bool>("bare");
        QTest::addColumn<int>("page");
        QTest::addColumn<QList<qint64>>("ids"); // the links of the page, in order
        QTest::addColumn<int>("count");         // the stated count (layouts 0-3)
        QTest::addColumn<QString>("pageInfo");  // page/pages (layouts 0, 2-4)

        const QString empty = QStringLiteral("empty");
        QTest::newRow("plain, last page") << 0 << 30 << QList<qint64>() << -1 << empty << false << 2
                                          << range(1025, 1030) << 30 << QStringLiteral("2/2");
        QTest::newRow("pinned heads every page")
            << 0 << 30 << QList<qint64>{1030} << -1 << empty << false << 2
            << (QList<qint64>{1030} + range(1025, 1030)) << 30 << QStringLiteral("2/2");
        QTest::newRow("pinned past the end")
            << 3 << 5 << QList<qint64>{1003, 1001} << -1 << empty << false << 2
            << QList<qint64>{1003, 1001} << 5 << QStringLiteral("2/1");
        QTest::newRow("pinned in the warehouse still shows")
            << 2 << 3 << QList<qint64>{9999} << -1 << empty << false << 1
            << (QList<qint64>{9999} + range(1001, 1003)) << 3 << QStringLiteral("1/1");
        QTest::newRow("announced above the links")
            << 0 << 10 << QList<qint64>() << 100 << empty << false << 1 << range(1001, 1010) << 100
            << QStringLiteral("1/5");
        QTest::newRow("announced, mall list")
            << 4 << 10 << QList<qint64>() << 100 << empty << false << 1 << range(1001, 1010) << -1
            << QStringLiteral("1/4");
        QTest::newRow("announced, old layout") << 1 << 10 << QList<qint64>() << 45 << empty << false
                                               << 1 << range(1001, 1010) << 45 << QString();
        QTest::newRow("announced page past the end is empty")
            << 0 << 10 << QList<qint64>() << 100 << empty << false << 3 << QList<qint64>() << 100
            << QStringLiteral("3/5");
        QTest::newRow("past the end repeats the last page")
            << 0 << 30 << QList<qint64>() << -1 << QStringLiteral("last") << false << 5
            << range(1025, 1030) << 30 << QStringLiteral("5/2");
        QTest::newRow("past the end shows the first page")
            << 1 << 25 << QList<qint64>() << -1 << QStringLiteral("first") << false << 4
            << range(1001, 1020) << 25 << QString();
        QTest::newRow("bare links, layout 0")
            << 0 << 3 << QList<qint64>() << -1 << empty << true << 1 << range(1001, 1003) << 3
            << QStringLiteral("1/1");
        QTest::newRow("bare links, mall")
            << 2 << 3 << QList<qint64>{1002} << -1 << empty << true << 1
            << QList<qint64>{1002, 1001, 1002, 1003} << 3 << QStringLiteral("1/1");
        QTest::newRow("bare links, mall list")
            << 4 << 3 << QList<qint64>() << -1 << empty << true << 1 << range(1001, 1003) << -1
            << QStringLiteral("1/1");
    }

    void searchOptions()
    {
        QFETCH(int, layout);
        QFETCH(int, items);
        QFETCH(QList<qint64>, pinned);
        QFETCH(int, announced);
        QFETCH(QString, pastEnd);
        QFETCH(bool, bare);
        QFETCH(int, page);
        QFETCH(QList<qint64>, ids);
        QFETCH(int, count);
        QFETCH(QString, pageInfo);

        QTemporaryDir dir;
        WorldBuilder world;
        world.shop({QLatin1String(kNick), QLatin1String(kHost), layout})
            .manyItems(QLatin1String(kNick), items, 1001)
            .items(QLatin1String(kNick),
                   {{9999, QStringLiteral("仓库里的宝贝"), QStringLiteral("5.00"), 1,
                     QStringLiteral("instock"), QString()}})
            .search({QLatin1String(kNick), pinned, announced, pastEnd, bare});
        QCOMPARE(world.write(dir.path()), QString());
        TopsimProcess sim(dir.path());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));

        const QString html = searchPage(sim, page);
        QVERIFY(!html.isEmpty());
        QList<qint64> got;
        for (const Link &l : links(html)) {
            got << l.id;
            // Layouts 0, 2 and 4 put parameters after the id unless the shop writes bare links.
            const bool ampersand = !bare && (layout == 0 || layout == 2 || layout == 4);
            QCOMPARE(l.after, ampersand ? QLatin1Char('&') : QLatin1Char('"'));
        }
        QCOMPARE(got, ids);
        if (count >= 0) {
            static const QRegularExpression stated(
                QStringLiteral("(?:共搜索到<span> |\\(共 )(\\d+) "));
            QCOMPARE(stated.match(html).captured(1).toInt(), count);
        }
        if (!pageInfo.isEmpty())
            QVERIFY2(html.contains(QStringLiteral("<span class=\"page-info\">") + pageInfo +
                                   QStringLiteral("</span>")),
                     qPrintable(html));
        if (layout == 4)
            QVERIFY(html.contains(QStringLiteral("<b class=\"ui-page-s-len\">") + pageInfo));
    }

    void badSearchOptionsAreRefused()
    {
        QTemporaryDir dir;
        WorldBuilder world;
        world.shop({QLatin1String(kNick), QLatin1String(kHost), 0})
            .search({QLatin1String(kNick), {}, -1, QStringLiteral("wrap"), false});
        QCOMPARE(world.write(dir.path()), QString());
        TopsimProcess sim(dir.path());
        QVERIFY(!sim.start());
        QVERIFY2(sim.errorString().contains(QStringLiteral("past_end")),
                 qPrintable(sim.errorString()));
    }

    // A page request's Referer, agent and Accept reach the log; gateway calls carry none.
    void pageHeadersAreLogged()
    {
        QTemporaryDir dir;
        WorldBuilder world;
        world.shop({QLatin1String(kNick), QLatin1String(kHost), 3})
            .manyItems(QLatin1String(kNick), 2, 1001)
            .sellers({{QLatin1String(kNick), QStringLiteral("pw"), QStringLiteral("s-1"),
                       QStringLiteral("item")}});
        QCOMPARE(world.write(dir.path()), QString());
        TopsimProcess sim(dir.path());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));

        QNetworkAccessManager nam;
        const QString referer = sim.shopUrl(QLatin1String(kHost)) + QStringLiteral("/search.htm");
        QNetworkRequest request{QUrl(referer + QStringLiteral("?pageNo=2"))};
        request.setRawHeader("Referer", referer.toUtf8());
        request.setRawHeader("User-Agent", "Mozilla/5.0 (Windows NT 6.1) StockPilotTest");
        request.setRawHeader("Accept", "text/html, */*");
        QNetworkReply *reply = nam.get(request);
        QSignalSpy done(reply, &QNetworkReply::finished);
        QVERIFY(done.wait(10000));
        reply->deleteLater();
        QCOMPARE(sim.get(QStringLiteral("/router/rest?method=taobao.time.get")) > 0, true);

        const QJsonArray log = sim.log();
        QCOMPARE(log.size(), 2);
        const QJsonObject page = log.at(0).toObject();
        QCOMPARE(page.value(QStringLiteral("path")).toString(),
                 QStringLiteral("/shop/%1/search.htm").arg(QLatin1String(kHost)));
        QCOMPARE(page.value(QStringLiteral("referer")).toString(), referer);
        QCOMPARE(page.value(QStringLiteral("agent")).toString(),
                 QStringLiteral("Mozilla/5.0 (Windows NT 6.1) StockPilotTest"));
        QCOMPARE(page.value(QStringLiteral("accept")).toString(), QStringLiteral("text/html, */*"));
        QCOMPARE(page.value(QStringLiteral("verb")).toString(), QStringLiteral("GET"));
        const QJsonObject gateway = log.at(1).toObject();
        QVERIFY(!gateway.contains(QStringLiteral("referer")));
        QVERIFY(!gateway.contains(QStringLiteral("agent")));
    }

    // SKU rows land under their item and make its stock.
    void builderSkusMakeTheStock()
    {
        QTemporaryDir dir;
        WorldBuilder world;
        world.shop({QLatin1String(kNick), QLatin1String(kHost), 0})
            .items(QLatin1String(kNick), {{501, QStringLiteral("T恤"), QStringLiteral("20.00"), 99,
                                           QStringLiteral("onsale"), QString()}})
            .skus({{501, 7001, QStringLiteral("1627207:28320:颜色分类:白色;20509:28314:尺码:S"), 3,
                    QStringLiteral("T-S")},
                   {501, 7002, QStringLiteral("1627207:28320:颜色分类:白色;20509:28315:尺码:M"), 4,
                    QStringLiteral("T-M")}});
        QCOMPARE(world.write(dir.path()), QString());
        TopsimProcess sim(dir.path());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const QJsonObject item = sim.item(501);
        QCOMPARE(item.value(QStringLiteral("num")).toInteger(), 7);
        const QJsonArray skus = item.value(QStringLiteral("skus")).toArray();
        QCOMPARE(skus.size(), 2);
        QCOMPARE(skus.at(1).toObject().value(QStringLiteral("properties")).toString(),
                 QStringLiteral("1627207:28320;20509:28315"));
        QCOMPARE(skus.at(1).toObject().value(QStringLiteral("outer_id")).toString(),
                 QStringLiteral("T-M"));
    }

    void generatorOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("onsale");
        QTest::addColumn<int>("warehouse");
        QTest::addColumn<int>("skusPerItem");
        QTest::addColumn<int>("layout");
        QTest::newRow("items, SKUs, layout")
            << words("--items 7 --skus-per-item 3 --layout 4") << 7 << 0 << 3 << 4;
        QTest::newRow("items with a warehouse")
            << words("--items 6 --warehouse 2") << 4 << 2 << 5 << 0;
        QTest::newRow("on sale and warehouse, no SKUs")
            << words("--onsale 3 --warehouse 1 --skus-per-item 0 --layout 1") << 3 << 1 << 0 << 1;
        QTest::newRow("many SKUs an item")
            << words("--items 2 --skus-per-item 12") << 2 << 0 << 12 << 0;
        QTest::newRow("the old SKU total") << words("--skus 20") << 4 << 0 << 5 << 0;
    }

    void generatorOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, onsale);
        QFETCH(int, warehouse);
        QFETCH(int, skusPerItem);
        QFETCH(int, layout);
        QTemporaryDir dir;
        QProcess generate;
        generate.start(TopsimProcess::programPath(),
                       QStringList{QStringLiteral("--generate"), dir.path()} + args);
        QVERIFY(generate.waitForFinished(60000));
        QCOMPARE(generate.exitCode(), 0);

        TopsimProcess sim(dir.path());
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        for (int i = 0; i < onsale + warehouse; ++i) {
            const QJsonObject item = sim.item(10000000 + i);
            QCOMPARE(item.value(QStringLiteral("approve_status")).toString(),
                     i < onsale ? QStringLiteral("onsale") : QStringLiteral("instock"));
            QCOMPARE(item.value(QStringLiteral("skus")).toArray().size(), skusPerItem);
            // The seller's shop mirrors the supplier's.
            QCOMPARE(sim.item(20000000 + i).value(QStringLiteral("approve_status")),
                     item.value(QStringLiteral("approve_status")));
        }
        QVERIFY(sim.item(10000000 + onsale + warehouse).isEmpty());
        // The search lists the items on sale, in the layout asked for.
        QByteArray raw;
        QCOMPARE(sim.post(QStringLiteral("/shop/benchsupplier.taobao.com/search.htm"),
                          "keyword=&searchWord=null", &raw),
                 200);
        const QString html = fromGbk(raw);
        QCOMPARE(links(html).size(), onsale);
        QCOMPARE(html.contains(QStringLiteral("ui-page-s-len")), layout == 4);
        QCOMPARE(html.contains(QStringLiteral("个宝贝)")), layout == 1);
    }

    void generatorRefusesBadCounts_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("not a number") << words("--items x");
        QTest::newRow("warehouse above items") << words("--items 2 --warehouse 3");
        QTest::newRow("layout out of range") << words("--layout 5");
        QTest::newRow("items disagree") << words("--items 5 --onsale 2");
    }

    void generatorRefusesBadCounts()
    {
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        QProcess generate;
        generate.start(TopsimProcess::programPath(),
                       QStringList{QStringLiteral("--generate"), dir.path()} + args);
        QVERIFY(generate.waitForFinished(60000));
        QCOMPARE(generate.exitCode(), 1);
        QVERIFY(generate.readAllStandardError().startsWith("topsim: "));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("appkeys.json"))));
    }
};

QTEST_GUILESS_MAIN(TestTopsimSearch)
#include "test_topsim_search.moc"
