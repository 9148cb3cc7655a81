#include "core/db/database.h"
#include "core/source/addressgroups.h"
#include "core/source/addresslines.h"
#include "core/source/pageharvestjob.h"
#include "core/top/toptransport.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

// One shop of the world per search layout, each over three result pages, with one item pinned
// to the head of every page.
struct LayoutShop
{
    const char *host;
    int layout;
    int items;
    qint64 firstId;
};
const LayoutShop kShops[] = {
    {"market.taobao.com", 0, 50, 100001}, {"old.taobao.com", 1, 45, 200001},
    {"mall.tmall.com", 2, 50, 300001},    {"new.taobao.com", 3, 50, 400001},
    {"flag.tmall.com", 4, 65, 500001},
};

// Shops that state more items than they list (60 stated, 30 listed): a page past the end.
struct ShortShop
{
    const char *host;
    int layout;
    const char *pastEnd;
};
const ShortShop kShortShops[] = {
    {"shortempty.taobao.com", 0, "empty"},
    {"shortlast.taobao.com", 0, "last"},
    {"shortold.taobao.com", 1, "empty"},
};

WorldBuilder::ItemRow item(qint64 id, const QString &title)
{
    WorldBuilder::ItemRow r;
    r.numIid = id;
    r.title = title;
    return r;
}

const QStringList kChinese = {QStringLiteral("纯棉 短袖 T恤"), QStringLiteral("纯棉 长袖"),
                              QStringLiteral("短袖 衬衫")};

QString nickOf(const QString &host)
{
    return host.section(QLatin1Char('.'), 0, 0);
}

bool writeWorld(const QString &folder)
{
    WorldBuilder w;
    for (const LayoutShop &s : kShops) {
        const QString host = QString::fromLatin1(s.host);
        w.shop({nickOf(host), host, s.layout}).manyItems(nickOf(host), s.items, s.firstId);
        // The last item heads every page, also those where it is listed again in order.
        w.search({nickOf(host), {s.firstId + s.items - 1}, -1, QStringLiteral("empty"), false});
    }
    qint64 id = 600001;
    for (const ShortShop &s : kShortShops) {
        const QString host = QString::fromLatin1(s.host);
        w.shop({nickOf(host), host, s.layout}).manyItems(nickOf(host), 30, id);
        w.search({nickOf(host), {}, 60, QString::fromLatin1(s.pastEnd), false});
        id += 1000;
    }
    for (const auto &[host, layout, first] :
         {std::tuple{"cn.taobao.com", 0, 700000}, std::tuple{"cnold.taobao.com", 1, 710000}}) {
        QList<WorldBuilder::ItemRow> rows;
        for (int i = 0; i < kChinese.size(); ++i)
            rows << item(first + 1 + i, kChinese.at(i));
        w.shop({nickOf(QString::fromLatin1(host)), QString::fromLatin1(host), layout})
            .items(nickOf(QString::fromLatin1(host)), rows);
    }
    return w.write(folder).isEmpty();
}

// What a run did: its end, the requests it sent and the pages it got.
struct Outcome
{
    bool ended = false;
    int endings = 0;
    HarvestStep step;
    QList<QByteArray> bodies;
    QList<QByteArray> pages;
    QStringList captions;
};

class Recorder
{
public:
    explicit Recorder(PageHarvestJob &job)
    {
        m_conns = {
            QObject::connect(&job, &PageHarvestJob::ended, &job,
                             [this](const HarvestStep &s) {
                                 o.ended = true;
                                 ++o.endings;
                                 o.step = s;
                             }),
            QObject::connect(&job, &PageHarvestJob::requestSent, &job,
                             [this](const QString &, const QByteArray &b) { o.bodies.append(b); }),
            QObject::connect(&job, &PageHarvestJob::pageArrived, &job,
                             [this](const QByteArray &p) { o.pages.append(p); }),
            QObject::connect(
                &job, &PageHarvestJob::pageRead, &job,
                [this](const QStringList &, const QString &c) { o.captions.append(c); }),
        };
    }
    ~Recorder()
    {
        for (const auto &c : m_conns)
            QObject::disconnect(c);
    }
    bool waitEnd()
    {
        return QTest::qWaitFor([this] { return o.ended; }, 20000);
    }
    Outcome o;

private:
    QList<QMetaObject::Connection> m_conns;
};

QSet<QString> idsOf(const QStringList &lines, const HarvestAddresses &a)
{
    QSet<QString> out;
    for (const QString &l : lines)
        out.insert(ItemIdOfLine(l, a));
    return out;
}

QSet<QString> idRange(qint64 first, int n)
{
    QSet<QString> out;
    for (int i = 0; i < n; ++i)
        out.insert(QString::number(first + i));
    return out;
}

// The page requests topsim saw for a shop.
QJsonArray pageCalls(const TopsimProcess &sim, const QString &host)
{
    QJsonArray out;
    for (const QJsonValue &v : sim.log())
        if (v.toObject()
                .value(QStringLiteral("path"))
                .toString()
                .startsWith(QStringLiteral("/shop/") + host))
            out.append(v);
    return out;
}

// A fresh database file for one test.
struct FreshDatabase
{
    QTemporaryDir dir;
    bool ok = Database::open(dir.filePath(QStringLiteral("TBData/TBData.db"))).ok();
    ~FreshDatabase() { Database::close(); }
};

qint64 group(ListKind kind)
{
    return AddressGroups(Database::connection(), kind).idOf(QStringLiteral("默认组")).value_or(-1);
}

int rowCount()
{
    QSqlQuery q(Database::connection());
    return q.exec(QStringLiteral("select count(*) from TB_URL")) && q.next() ? q.value(0).toInt()
                                                                             : -1;
}

} // namespace

class HarvestJobTest final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_world;
    TopsimProcess m_sim{m_world.path()};
    HarvestAddresses m_addr;

    QString shop(const char *host) const { return m_sim.shopUrl(QString::fromLatin1(host)); }

private slots:
    void initTestCase()
    {
        QVERIFY(writeWorld(m_world.path()));
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        m_addr = HarvestAddresses::fromConfig(m_sim.appConfig(m_world.path()));
    }
    void init() { QVERIFY(m_sim.reset()); }

    // Each layout over all its pages: every item once, the pinned one too, then the question;
    // each page a POST that looks like a browser's, paced, with the old layout's Referer.
    void harvestsEveryLayoutAcrossPages_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kShops)); ++i)
            QTest::newRow(kShops[i].host) << i;
    }
    void harvestsEveryLayoutAcrossPages()
    {
        QFETCH(int, index);
        const LayoutShop &s = kShops[index];
        const QString host = QString::fromLatin1(s.host);
        PageHarvestJob job(m_addr);
        Recorder rec(job);
        job.start(ShopType(s.layout), m_sim.shopUrl(host) + QStringLiteral("/"), QString());
        QVERIFY(job.isRunning());
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.o.step.kind, HarvestStep::Ask);
        QCOMPARE(rec.o.step.message, HarvestAskMessage(s.items));
        QCOMPARE(rec.o.endings, 1);
        QVERIFY(!job.isRunning());
        QCOMPARE(job.lines().size(), s.items);
        QCOMPARE(idsOf(job.lines(), m_addr), idRange(s.firstId, s.items));
        const bool mall = s.layout == 2 || s.layout == 4;
        for (const QString &line : job.lines())
            QVERIFY(line.startsWith(mall ? m_addr.mallItemPageUrl : m_addr.itemPageUrl));

        QCOMPARE(rec.o.pages.size(), 3);
        const QByteArray pinned = "id=" + QByteArray::number(s.firstId + s.items - 1);
        for (const QByteArray &page : rec.o.pages)
            QVERIFY(page.contains(pinned));
        const QJsonArray calls = pageCalls(m_sim, host);
        QCOMPARE(calls.size(), 3);
        for (int page = 1; page <= 3; ++page) {
            const QJsonObject c = calls.at(page - 1).toObject();
            const HarvestRequest r =
                HarvestRequestFor(ShopType(s.layout), m_sim.shopUrl(host), QString(), page);
            QCOMPARE(rec.o.bodies.at(page - 1), r.body);
            QCOMPARE(c.value(QStringLiteral("verb")).toString(), QStringLiteral("POST"));
            QCOMPARE(c.value(QStringLiteral("accept")).toString(), QStringLiteral("*/*"));
            QCOMPARE(c.value(QStringLiteral("agent")).toString(), TopTransport::designedAgent());
            QCOMPARE(c.value(QStringLiteral("referer")).toString().toLatin1(),
                     s.layout == 1 ? r.body : QByteArray());
        }
        if (s.layout == 1)
            QVERIFY(rec.o.bodies.first().contains("searchWord=null&"));
        QCOMPARE(rec.o.captions.size(), 3);
    }

    // Spaces become plus signs, Chinese goes out byte by byte from GBK; the shop finds by it.
    void keywordWithSpacesAndChinese_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("type");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("grid") << QStringLiteral("cn.taobao.com") << 0
                              << QByteArray("&keyword=%B4%BF%C3%DE+%B6%CC%D0%E4&");
        QTest::newRow("old") << QStringLiteral("cnold.taobao.com") << 1
                             << QByteArray("&searchWord=%B4%BF%C3%DE+%B6%CC%D0%E4&");
    }
    void keywordWithSpacesAndChinese()
    {
        QFETCH(QString, host);
        QFETCH(int, type);
        QFETCH(QByteArray, sent);
        PageHarvestJob job(m_addr);
        Recorder rec(job);
        job.start(ShopType(type), m_sim.shopUrl(host), QStringLiteral(" 纯棉 短袖 "));
        QVERIFY(rec.waitEnd());
        QVERIFY2(rec.o.bodies.first().contains(sent), rec.o.bodies.first().constData());
        QCOMPARE(rec.o.step.kind, HarvestStep::Ask);
        QCOMPARE(job.lines().size(), 1);
        QCOMPARE(ItemIdOfLine(job.lines().first(), m_addr).right(1), QStringLiteral("1"));
    }

    // A page past the real end (empty or a repeat of the last) ends paging with the question
    // about the stated count.
    void pagePastTheEnd_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kShortShops)); ++i)
            QTest::newRow(kShortShops[i].host) << i;
    }
    void pagePastTheEnd()
    {
        QFETCH(int, index);
        const ShortShop &s = kShortShops[index];
        PageHarvestJob job(m_addr);
        Recorder rec(job);
        job.start(ShopType(s.layout), shop(s.host), QString());
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.o.step.kind, HarvestStep::Ask);
        QCOMPARE(rec.o.step.message, HarvestAskMessage(60));
        QCOMPARE(job.lines().size(), 30);
        QCOMPARE(rec.o.pages.size(), 3);
    }

    // The wrong shop type reads no item: the zero message of that type, never garbage lines.
    void wrongShopType_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        const QString dotted = QLatin1Char('.') + HarvestZeroMessage(ShopType::Market);
        QTest::newRow("grid read as new")
            << QStringLiteral("market.taobao.com") << 3 << int(HarvestStep::Zero) << dotted;
        QTest::newRow("grid read as old")
            << QStringLiteral("market.taobao.com") << 1 << int(HarvestStep::Zero)
            << HarvestZeroMessage(ShopType::OldMarket);
        QTest::newRow("new read as grid")
            << QStringLiteral("new.taobao.com") << 0 << int(HarvestStep::Zero) << dotted;
        QTest::newRow("mall read as flagship")
            << QStringLiteral("mall.tmall.com") << 4 << int(HarvestStep::NoPages)
            << HarvestNoPagesMessage();
    }
    void wrongShopType()
    {
        QFETCH(QString, host);
        QFETCH(int, type);
        QFETCH(int, kind);
        QFETCH(QString, message);
        PageHarvestJob job(m_addr);
        Recorder rec(job);
        job.start(ShopType(type), m_sim.shopUrl(host), QString());
        QVERIFY(rec.waitEnd());
        QCOMPARE(int(rec.o.step.kind), kind);
        QCOMPARE(rec.o.step.message, message);
        QVERIFY(job.lines().isEmpty());
        QCOMPARE(pageCalls(m_sim, host).size(), 1);
    }

    // A page that does not come whole ends the run with the network message; the lines of the
    // earlier pages stay.
    void failedPageEndsWithNetworkMessage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QVariantMap>("extra");
        QTest::addColumn<int>("linesKept");
        // Qt sends a request again itself when a connection closes before any answer.
        QTest::newRow("dropped page 2")
            << QStringLiteral("drop") << 2 << QVariantMap{{QStringLiteral("times"), 3}} << 24;
        QTest::newRow("server error on page 1")
            << QStringLiteral("error") << 1
            << QVariantMap{{QStringLiteral("code"), 503},
                           {QStringLiteral("msg"), QStringLiteral("busy")}}
            << 0;
        QTest::newRow("page 3 cut") << QStringLiteral("truncate") << 3 << QVariantMap() << 48;
    }
    void failedPageEndsWithNetworkMessage()
    {
        QFETCH(QString, fault);
        QFETCH(int, nth);
        QFETCH(QVariantMap, extra);
        QFETCH(int, linesKept);
        QVERIFY(m_sim.injectFault(QStringLiteral("/shop/market.taobao.com/search.htm"), fault, nth,
                                  extra));
        PageHarvestJob job(m_addr);
        Recorder rec(job);
        job.start(ShopType::Market, shop("market.taobao.com"), QString());
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.o.step.kind, HarvestStep::Network);
        QCOMPARE(rec.o.step.message, HarvestNetworkMessage());
        // The pinned item comes first on page 1.
        QCOMPARE(job.lines().size(), linesKept ? linesKept + 1 : 0);

        // The replaced transport serves the next run.
        Recorder again(job);
        job.start(ShopType::Market, shop("market.taobao.com"), QString());
        QVERIFY(again.waitEnd());
        QCOMPARE(again.o.step.kind, HarvestStep::Ask);
        QCOMPARE(job.lines().size(), 50);
    }

    // A page is read in the charset its answer names (here UTF-8, with no charset in the page).
    void pageReadInTheCharsetOfItsAnswer()
    {
        QString page = QStringLiteral("<html><div>展开或者收缩</div>共搜索到<span>2</span>个符合"
                                      "条件的商品<span class=\"page-info\">1/1</span>");
        for (const char *id : {"901", "902"})
            page += QStringLiteral("<a target=\"_blank\" href=\"") + m_addr.itemPageUrl +
                    QLatin1String(id) + QStringLiteral("&x=1\">纯棉</a>");
        page += QStringLiteral("<form id=\"J_Pagination\"></form></html>");
        // topsim's error fault answers with the given status and text, as UTF-8.
        QVERIFY(m_sim.injectFault(QStringLiteral("/shop/market.taobao.com/search.htm"),
                                  QStringLiteral("error"), 1,
                                  {{QStringLiteral("code"), 200}, {QStringLiteral("msg"), page}}));
        PageHarvestJob job(m_addr);
        Recorder rec(job);
        job.start(ShopType::Market, shop("market.taobao.com"), QString());
        QVERIFY(rec.waitEnd());
        QCOMPARE(rec.o.step.kind, HarvestStep::Ask);
        QCOMPARE(rec.o.step.message, HarvestAskMessage(2));
        QCOMPARE(job.lines(), (QStringList{m_addr.itemPageUrl + QStringLiteral("901"),
                                           m_addr.itemPageUrl + QStringLiteral("902")}));
    }

    // Cancel while page 2 is on its way, then a new search of another shop: the slow answer of
    // the first run never shows up in the second.
    void lateAnswerIsNotReadIntoTheNextRun()
    {
        const QString slowPath = QStringLiteral("/shop/market.taobao.com/search.htm");
        QVERIFY(m_sim.injectDelay(slowPath, 500, 2));
        PageHarvestJob job(m_addr);
        Recorder first(job);
        job.start(ShopType::Market, shop("market.taobao.com"), QString());
        QVERIFY(QTest::qWaitFor([&] { return first.o.bodies.size() == 2; }, 20000));
        QTest::qWait(100); // page 2 reaches topsim, which holds it back
        job.cancel();
        QVERIFY(!job.isRunning());
        QCOMPARE(first.o.pages.size(), 1);
        QCOMPARE(first.o.endings, 0);

        Recorder second(job);
        job.start(ShopType::NewMarket, shop("new.taobao.com"), QString());
        QVERIFY(second.waitEnd());
        // The delayed page has been answered by now (topsim logs a call once it answered).
        QVERIFY(QTest::qWaitFor(
            [&] { return pageCalls(m_sim, QStringLiteral("market")).size() == 2; }, 20000));
        QTest::qWait(50);
        QCOMPARE(second.o.endings, 1);
        QCOMPARE(second.o.pages.size(), 3);
        for (const QByteArray &page : second.o.pages)
            QVERIFY(!page.contains("market"));
        QCOMPARE(second.o.step.kind, HarvestStep::Ask);
        QCOMPARE(idsOf(job.lines(), m_addr), idRange(400001, 50));
    }

    // Cancel as a page is read (the dialog's "取消" between pages): no further request.
    void cancelBetweenPagesSendsNothingMore()
    {
        PageHarvestJob job(m_addr);
        Recorder rec(job);
        connect(&job, &PageHarvestJob::pageRead, &job, &PageHarvestJob::cancel);
        job.start(ShopType::Mall, shop("mall.tmall.com"), QString());
        QVERIFY(QTest::qWaitFor([&] { return !rec.o.captions.isEmpty(); }, 20000));
        QTest::qWait(50);
        QVERIFY(!job.isRunning());
        QCOMPARE(rec.o.endings, 0);
        QCOMPARE(pageCalls(m_sim, QStringLiteral("mall.tmall.com")).size(), 1);
        QCOMPARE(job.lines().size(), 25);
    }

    // Storing lines, typed or harvested, into a list kind's group.
    void storesNewIdsOnce_data()
    {
        QTest::addColumn<int>("heldTag"); // a row with id 11 already in this list kind (-1: none)
        QTest::addColumn<int>("added");
        QTest::addColumn<int>("left");
        QTest::newRow("empty list") << -1 << 3 << 1;
        QTest::newRow("id held by this list") << 0 << 2 << 2;
        QTest::newRow("id held by the other list") << 1 << 3 << 1;
    }
    void storesNewIdsOnce()
    {
        QFETCH(int, heldTag);
        QFETCH(int, added);
        QFETCH(int, left);
        const FreshDatabase fixture;
        QVERIFY(fixture.ok);
        QSqlDatabase db = Database::connection();
        if (heldTag >= 0) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, num_iid, detail_url) "
                                     "values (?, ?, '11', 'x')"));
            q.addBindValue(heldTag);
            q.addBindValue(group(ListKind(heldTag)));
            QVERIFY(q.exec());
        }
        const QString upper = m_addr.itemPageUrl.toUpper() + QStringLiteral("12");
        const QStringList lines = {QStringLiteral("  ") + m_addr.itemPageUrl +
                                       QStringLiteral("11 "),
                                   upper, QString(), m_addr.itemPageUrl + QStringLiteral("12"),
                                   m_addr.mallItemPageUrl + QStringLiteral("13")};
        const ListResult r =
            StoreAddressLines(db, ListKind::Source, group(ListKind::Source), lines, m_addr);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.changed, added);
        QCOMPARE(r.left, left);

        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral(
            "select num_iid, detail_url, uGroup, outer_id is null or outer_id2 is null or title is "
            "null or approve_status is null or nick is null from TB_URL where Tag = 0 and "
            "detail_url <> 'x' order by num_iid")));
        QStringList stored;
        while (q.next()) {
            stored << q.value(0).toString() + QLatin1Char(' ') + q.value(1).toString();
            QCOMPARE(q.value(2).toLongLong(), group(ListKind::Source));
            QCOMPARE(q.value(3).toInt(), 0);
        }
        QStringList expected;
        if (heldTag != 0)
            expected << QStringLiteral("11 ") + m_addr.itemPageUrl + QStringLiteral("11");
        // Stored in the normal form, whatever case it was typed in.
        expected << QStringLiteral("12 ") + m_addr.itemPageUrl + QStringLiteral("12")
                 << QStringLiteral("13 ") + m_addr.mallItemPageUrl + QStringLiteral("13");
        QCOMPARE(stored, expected);
    }

    void refusesAKeyThatIsNoGroupOfTheKind_data()
    {
        QTest::addColumn<int>("key"); // -1: the target list's group
        QTest::newRow("no group") << 0;
        QTest::newRow("missing group") << 9999;
        QTest::newRow("group of the other list") << -1;
    }
    void refusesAKeyThatIsNoGroupOfTheKind()
    {
        QFETCH(int, key);
        const FreshDatabase fixture;
        QVERIFY(fixture.ok);
        const qint64 k = key < 0 ? group(ListKind::Target) : key;
        const ListResult r = StoreAddressLines(Database::connection(), ListKind::Source, k,
                                               {m_addr.itemPageUrl + QStringLiteral("1")}, m_addr);
        QVERIFY(!r.ok);
        QCOMPARE(r.message, ChooseGroupMessage());
        QCOMPARE(rowCount(), 0);
    }
};

QTEST_GUILESS_MAIN(HarvestJobTest)

#include "test_harvestjob.moc"
