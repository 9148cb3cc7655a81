#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/source/onsalejob.h"
#include "core/top/topclient.h"
#include "dbtests.h"
#include "simjobs.h"
#include "topsimprocess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::SimContext;
using sp::test::TopsimProcess;

namespace {

const QString kMethod = QStringLiteral("taobao.items.onsale.get");
const QString kSeller = QStringLiteral("测试卖家");
const QString kSession = QStringLiteral("demo-seller-session");
const QString kPrefix = QStringLiteral("下载失败.\r\n错误原因: ");
constexpr qint64 kFirstId = 3000001;
// A warehouse item of the seller, listed during a run in one test.
constexpr qint64 kWarehouseId = 3999999;

bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir src(from);
    for (const QFileInfo &fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir() ? !copyFolder(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// The demo world with the seller's shop holding `onSale` items on sale, each listed a minute
// after the one before (the shop lists the newest first), and one item in the warehouse.
bool writeWorld(const QString &folder, int onSale)
{
    if (!copyFolder(TopsimProcess::demoWorld(), folder))
        return false;
    const QString shopFile = folder + QStringLiteral("/shops/myshop.json");
    QFile in(shopFile);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QJsonObject shop = QJsonDocument::fromJson(in.readAll()).object();
    in.close();
    QJsonArray items;
    for (int i = 0; i < onSale; ++i) {
        const int minutes = 24 * 60 - i;
        items.append(QJsonObject{
            {QStringLiteral("num_iid"), kFirstId + i},
            {QStringLiteral("title"), QStringLiteral("在售宝贝 %1号 'quote'").arg(i + 1)},
            {QStringLiteral("outer_id"), QStringLiteral("S%1").arg(i + 1)},
            {QStringLiteral("price"), QStringLiteral("10.00")},
            {QStringLiteral("num"), 5},
            {QStringLiteral("approve_status"), QStringLiteral("onsale")},
            {QStringLiteral("list_time"), QStringLiteral("2024-05-01 %1:%2:00")
                                              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                                              .arg(minutes % 60, 2, 10, QLatin1Char('0'))}});
    }
    items.append(QJsonObject{{QStringLiteral("num_iid"), kWarehouseId},
                             {QStringLiteral("title"), QStringLiteral("仓库宝贝")},
                             {QStringLiteral("outer_id"), QStringLiteral("W1")},
                             {QStringLiteral("price"), QStringLiteral("10.00")},
                             {QStringLiteral("num"), 1},
                             {QStringLiteral("approve_status"), QStringLiteral("instock")}});
    shop.insert(QStringLiteral("items"), items);
    QFile out(shopFile);
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           out.write(QJsonDocument(shop).toJson()) > 0;
}

QString dumpUrls()
{
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select Uniqid, Tag, uGroup, bCheck, outer_id, outer_id2, num_iid, "
                          "title, detail_url, approve_status, nick from TB_URL order by Uniqid"));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 11; ++i)
            cells.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}

QStringList targetIds(const QString &nick = QString())
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select num_iid from TB_URL where Tag = 1") +
              (nick.isEmpty() ? QString() : QStringLiteral(" and nick = ?")) +
              QStringLiteral(" order by Uniqid"));
    if (!nick.isEmpty())
        q.addBindValue(nick);
    q.exec();
    QStringList ids;
    while (q.next())
        ids.append(q.value(0).toString());
    return ids;
}

} // namespace

class OnSaleTest final : public QObject
{
    Q_OBJECT

    // A topsim over a world whose shop has `onSale` items on sale.
    bool startShop(int onSale)
    {
        m_world = std::make_unique<QTemporaryDir>();
        const QString folder = m_world->filePath(QStringLiteral("world"));
        if (!writeWorld(folder, onSale))
            return false;
        m_sim = std::make_unique<TopsimProcess>(folder);
        if (!m_sim->start())
            return false;
        setAppConfig(m_sim->appConfig(m_home.path()));
        return true;
    }
    TopContext context(const QString &session = kSession) const
    {
        return SimContext(*m_sim, session, kSeller);
    }
    QStringList pagesAsked() const
    {
        QStringList pages;
        for (const auto &call : m_sim->gatewayCalls(kMethod)) {
            const QJsonObject p = call.toObject().value(QStringLiteral("params")).toObject();
            pages.append(p.value(QStringLiteral("page_no")).toString() + QLatin1Char('/') +
                         p.value(QStringLiteral("page_size")).toString());
        }
        return pages;
    }

    // The target list before a run: the seller's rows in two groups (the run replaces them),
    // another shop's row holding an id the seller's shop also lists (kept, never doubled) and
    // a source row of a shop id (another list).
    void seedLists()
    {
        exec(QStringLiteral("insert into TB_Groups (GroupName, Tag) values ('第二组', 1)"));
        exec(QStringLiteral("insert into TB_URL (Tag, uGroup, num_iid, nick, title, outer_id2) "
                            "values (1, 2, '2001001', '测试卖家', '旧行', 'X1')"));
        exec(QStringLiteral("insert into TB_URL (Tag, uGroup, num_iid, nick) "
                            "values (1, 3, '%1', '测试卖家')")
                 .arg(kFirstId + 1));
        exec(QStringLiteral("insert into TB_URL (Tag, uGroup, num_iid, nick, title) "
                            "values (1, 2, '%1', '别家', '别家的行')")
                 .arg(kFirstId));
        exec(QStringLiteral("insert into TB_URL (Tag, uGroup, num_iid, nick) "
                            "values (0, 1, '%1', '测试卖家')")
                 .arg(kFirstId + 2));
    }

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
        seedLists();
    }
    void cleanup()
    {
        m_sim.reset();
        Database::close();
        m_data.reset();
    }

    // Pages of 200 until a short one; the seller's rows are replaced in the first ticked
    // group, the other shop's row stays and its id is not stored twice.
    void enumeratesByPages_data()
    {
        QTest::addColumn<int>("onSale");
        QTest::addColumn<QStringList>("pages");
        const QString full = QStringLiteral("/200");
        QTest::newRow("none") << 0 << QStringList{QStringLiteral("1") + full};
        QTest::newRow("exactly one page")
            << 200 << QStringList{QStringLiteral("1") + full, QStringLiteral("2") + full};
        QTest::newRow("one past a page")
            << 201 << QStringList{QStringLiteral("1") + full, QStringLiteral("2") + full};
        QTest::newRow("three pages")
            << 401
            << QStringList{QStringLiteral("1") + full, QStringLiteral("2") + full,
                           QStringLiteral("3") + full};
    }
    void enumeratesByPages()
    {
        QFETCH(int, onSale);
        QFETCH(QStringList, pages);
        QVERIFY(startShop(onSale));
        const qint64 group =
            OnSaleJob::targetGroupKey(Database::connection(), QStringLiteral("第二组"));
        QCOMPARE(group, 3);
        QCOMPARE(OnSaleJob::targetGroupKey(Database::connection(), QStringLiteral("无此组")), 0);

        OnSaleJob job;
        job.setGroupKey(group);
        QSignalSpy ended(&job, &Job::ended);
        QSignalSpy captions(&job, &OnSaleJob::captionChanged);
        QSignalSpy progress(&job, &Job::progressChanged);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(ended.size(), 1);
        const JobEnd end = ended.first().first().value<JobEnd>();
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, QStringLiteral("完成\"下载当前店铺销售中列表\",请确认."));
        QCOMPARE(pagesAsked(), pages);
        for (const auto &call : m_sim->gatewayCalls(kMethod)) {
            const QJsonObject p = call.toObject().value(QStringLiteral("params")).toObject();
            QCOMPARE(p.value(QStringLiteral("fields")).toString(),
                     QStringLiteral("nick,approve_status,title,outer_id,num_iid"));
            QVERIFY(p.contains(QStringLiteral("session")));
        }
        QCOMPARE(progress.first().first().value<JobProgress>().caption,
                 QStringLiteral("正在下载当前店铺销售中列表..."));
        const QString total = QString::number(onSale);
        QCOMPARE(captions.last().first().toString(),
                 QStringLiteral("正在下载当前店铺销售中列表...(") + total + u'/' + total + u')');
        QCOMPARE(captions.size(), pages.size());

        // The seller's own rows: every item once, in the shop's order, the other shop's id
        // left to its row.
        QStringList expected;
        for (int i = 0; i < onSale; ++i)
            if (kFirstId + i != kFirstId)
                expected.append(QString::number(kFirstId + i));
        QCOMPARE(targetIds(kSeller), expected);
        QCOMPARE(targetIds(QStringLiteral("别家")), QStringList{QString::number(kFirstId)});
        QCOMPARE(job.rowsWritten(), int(expected.size()));
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("select count(*) from TB_URL where Tag = 0")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        if (onSale > 1) {
            QVERIFY(q.exec(
                QStringLiteral(
                    "select uGroup, bCheck, outer_id, outer_id2, title, detail_url, approve_status "
                    "from TB_URL where Tag = 1 and num_iid = '%1'")
                    .arg(kFirstId + 1)));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toLongLong(), group);
            QCOMPARE(q.value(1).toInt(), 1); // the column's default
            QCOMPARE(q.value(2).toString(), QStringLiteral("S2"));
            QVERIFY(q.value(3).isNull());
            QCOMPARE(q.value(4).toString(), QStringLiteral("在售宝贝 2号 'quote'"));
            QCOMPARE(q.value(5).toString(),
                     appConfig().itemPageUrl + QString::number(kFirstId + 1));
            QCOMPARE(q.value(6).toString(), QStringLiteral("onsale"));
        }
    }

    // A run that does not reach its last page leaves the list exactly as it was.
    void failureLeavesTheList_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("error answer on page 2")
            << QStringLiteral("error") << int(JobEndKind::ErrorAnswer)
            << kPrefix + QStringLiteral("Remote service error,isv.x,说明");
        // Qt sends a read again twice by itself when the connection closes before an answer.
        QTest::newRow("page 2 dropped") << QStringLiteral("drop") << int(JobEndKind::GaveUp)
                                        << QStringLiteral("网络通讯错误,请稍候重试.");
        QTest::newRow("web page for page 2")
            << QStringLiteral("html200") << int(JobEndKind::Unreadable)
            << kPrefix + QStringLiteral("应答数据不是有效的XML");
        QTest::newRow("page 2 cut half-way")
            << QStringLiteral("cutxml") << int(JobEndKind::Unreadable)
            << kPrefix + QStringLiteral("应答数据不完整");
        QTest::newRow("expired session")
            << QStringLiteral("expire") << int(JobEndKind::SessionInvalid)
            << kPrefix + QStringLiteral("Invalid Session,session-expired,");
        QTest::newRow("cancel while pausing")
            << QStringLiteral("cancel") << int(JobEndKind::Cancelled) << QString();
    }
    void failureLeavesTheList()
    {
        QFETCH(QString, fault);
        QFETCH(int, end);
        QFETCH(QString, message);
        QVERIFY(startShop(401));
        const QString before = dumpUrls();
        QString session = kSession;
        if (fault == u"error") {
            QVERIFY(m_sim->injectError(kMethod, 15, QStringLiteral("Remote service error"), 2,
                                       QStringLiteral("isv.x"), QStringLiteral("说明")));
        } else if (fault == u"expire") {
            session = m_sim->createSession(kSeller);
            QVERIFY(m_sim->post(QStringLiteral("/__sim/expire"), "session=" + session.toUtf8()) ==
                    200);
        } else if (fault != u"cancel") {
            QVERIFY(m_sim->injectFault(kMethod, fault, 2, {{QStringLiteral("times"), 3}}));
        }

        OnSaleJob job;
        job.setGroupKey(2);
        QSignalSpy ended(&job, &Job::ended);
        if (fault == u"cancel") {
            job.setPacingMs(60000);
            connect(&job, &OnSaleJob::captionChanged, &job,
                    [&job] { QTimer::singleShot(0, &job, &Job::cancel); });
        }
        QCOMPARE(job.start(context(session)), JobStart::Started);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
        const JobEnd e = ended.first().first().value<JobEnd>();
        QCOMPARE(int(e.kind), end);
        QVERIFY2(e.message.startsWith(message), qPrintable(e.message));
        QCOMPARE(dumpUrls(), before);
        QCOMPARE(job.state(), JobState::Idle);
        if (fault == u"cancel") {
            QTest::qWait(20);
            QCOMPARE(m_sim->gatewayCalls(kMethod).size(), 1);
            // The same job runs again to the end afterwards, from page 1.
            job.setPacingMs(OnSaleJob::kPausePerPageMs);
            QObject::disconnect(&job, &OnSaleJob::captionChanged, nullptr, nullptr);
            QCOMPARE(job.start(context(session)), JobStart::Started);
            QTRY_COMPARE(ended.size(), 2);
            QCOMPARE(ended.last().first().value<JobEnd>().kind, JobEndKind::Completed);
            QCOMPARE(targetIds(kSeller).size(), 400);
        }
    }

    // An item listed between two pages comes first in the shop's order and pushes the last
    // item of page 1 onto page 2: that item is met twice and stored once.
    void listingBetweenPagesStoresEachIdOnce()
    {
        QVERIFY(startShop(201));
        OnSaleJob job;
        job.setGroupKey(2);
        TopClient lister(TopJobKind::Listing);
        lister.setContext(context());
        QSignalSpy listed(&lister, &TopClient::answered);
        connect(&job, &OnSaleJob::captionChanged, &job, [&](const QString &) {
            if (job.runningTotal() == 200) {
                TopRequest r(QStringLiteral("taobao.item.update.listing"),
                             TopRequest::Session::Seller);
                r.add(QStringLiteral("num_iid"), QString::number(kWarehouseId))
                    .add(QStringLiteral("num"), QStringLiteral("1"));
                lister.send(r);
            }
        });
        // Long enough a pause for the listing to land first.
        job.setPacingMs(OnSaleJob::kPausePerPageMs * 100);
        QSignalSpy ended(&job, &Job::ended);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 15000);
        QCOMPARE(listed.size(), 1);
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Completed);
        QCOMPARE(job.runningTotal(), 202);
        const QStringList ids = targetIds(kSeller);
        QCOMPARE(ids.size(), 200); // 201 items, the other shop's id left to its row
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), 200);
        QVERIFY(!ids.contains(QString::number(kWarehouseId)));
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
};

QTEST_GUILESS_MAIN(OnSaleTest)
#include "test_onsale.moc"
