#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/source/sourcedownloadjob.h"
#include "core/target/comparison.h"
#include "core/target/skuitemids.h"
#include "core/target/targetbysourcejob.h"
#include "core/target/targetdownloadjob.h"
#include "core/top/topdebuglog.h"
#include "core/top/topretry.h"
#include "dbtests.h"
#include "simjobs.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::RunToEnd;
using sp::test::SimContext;
using sp::test::startSimOn;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("目标店");
const QString kOtherNick = QStringLiteral("别家");
const QString kSession = QStringLiteral("target-session");
const QString kOtherSession = QStringLiteral("other-session");
const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kCustomGet = QStringLiteral("taobao.items.custom.get");
const QString kSkusGet = QStringLiteral("taobao.skus.custom.get");
const QString kPrefix = QStringLiteral("下载失败.\r\n错误原因: ");
const QString kBySourcePrefix = QStringLiteral("下载目标店铺数据失败.\r\n错误原因: ");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");

constexpr qint64 kSkuItem = 1001;   // two SKUs, 货号, an alias
constexpr qint64 kPlainItem = 1002; // no SKUs
constexpr qint64 kQuoteItem = 1003; // title with an apostrophe and a comma
constexpr qint64 kSecondSku = 1004; // one SKU, code shared with kSkuItem's first SKU
constexpr qint64 kSameCode = 1005;  // main code A100 like kSkuItem
constexpr qint64 kForeign = 1301;   // 别家's item on sale
constexpr qint64 kFirstMany = 5001; // 45 plain items from here
constexpr int kMany = 45;

QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kNick, QStringLiteral("target.taobao.com"), 0})
        .shop({kOtherNick, QStringLiteral("other.taobao.com"), 0});
    QList<WorldBuilder::ItemRow> items = {
        {kSkuItem, QStringLiteral("连衣裙"), QStringLiteral("20.00"), 1, QStringLiteral("onsale"),
         QStringLiteral("A100"), QStringLiteral("20000:1:品牌:X;13021751:2:货号:HH-01"),
         QStringLiteral("1627207:28320:米白")},
        {kPlainItem, QStringLiteral("帆布包"), QStringLiteral("12.5"), 7, QStringLiteral("instock"),
         QStringLiteral("B200")},
        {kQuoteItem, QStringLiteral("Kid's 背包, 双肩"), QStringLiteral("9.99"), 3,
         QStringLiteral("onsale"), QStringLiteral("C300")},
        {kSecondSku, QStringLiteral("短袖"), QStringLiteral("30.00"), 1, QStringLiteral("onsale"),
         QStringLiteral("D400")},
        {kSameCode, QStringLiteral("连衣裙 二"), QStringLiteral("21.00"), 2,
         QStringLiteral("onsale"), QStringLiteral("A100")},
    };
    w.items(kNick, items)
        .skus({{kSkuItem, 11, QStringLiteral("1627207:28320:颜色分类:白色;20509:28314:尺码:M"), 3,
                QStringLiteral("SA-1")},
               {kSkuItem, 12, QStringLiteral("1627207:28321:颜色分类:黑色;20509:28315:尺码:L"), 4,
                QStringLiteral("SA-2"), QStringLiteral("22.50")},
               {kSecondSku, 41, QStringLiteral("1627207:28321:颜色:黑色;20509:28315:尺码:L"), 5,
                QStringLiteral("SA-1")}})
        .manyItems(kNick, kMany, kFirstMany);
    w.items(kOtherNick, {{kForeign, QStringLiteral("别家宝贝"), QStringLiteral("3.00"), 9,
                          QStringLiteral("onsale"), QStringLiteral("C300")}});
    w.sellers({{kNick, QStringLiteral("pw"), kSession},
               {kOtherNick, QStringLiteral("pw"), kOtherSession}});
    return w.write(folder);
}

QString scalar(const QString &sql)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<none>");
    return q.value(0).isNull() ? QStringLiteral("<null>") : q.value(0).toString();
}

QString dump(const QString &table)
{
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select * from %1 order by Uniqid").arg(table));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}

// Ticked target addresses, with an optional custom code each.
void addTargets(const QList<qint64> &ids, const QHash<qint64, QString> &codes = {})
{
    for (const qint64 id : ids) {
        QSqlQuery q(Database::connection());
        q.prepare(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid, outer_id2) "
                                 "values (1, 1, ?, ?)"));
        q.addBindValue(QString::number(id));
        q.addBindValue(codes.value(id, QStringLiteral("")));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

QList<qint64> range(qint64 first, int n)
{
    QList<qint64> ids;
    for (int i = 0; i < n; ++i)
        ids.append(first + i);
    return ids;
}

// The account's rows of an item: "outer_id|color|sku|outer_id_sku|sku_id|oldcode|num|price|
// approve_status|is_fenxiao|title", NULL shown as <null>.
QStringList rowsOf(qint64 id, const QString &account = kNick)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select outer_id, color, sku, outer_id_sku, sku_id, oldcode, num, "
                             "price, approve_status, is_fenxiao, title from TB_Object "
                             "where num_iid = ? and UserID = ? order by Uniqid"));
    q.addBindValue(QString::number(id));
    q.addBindValue(account);
    q.exec();
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 11; ++i)
            cells.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

} // namespace

class TargetDownloadTest final : public QObject
{
    Q_OBJECT

    bool startSim()
    {
        m_sim = startSimOn(m_world, writeWorld, m_home.path());
        return m_sim != nullptr;
    }
    TopContext context(const QString &session = kSession, const QString &account = kNick) const
    {
        return SimContext(*m_sim, session, account);
    }
    QStringList params(const QString &method, const QString &name) const
    {
        QStringList out;
        for (const auto &call : m_sim->gatewayCalls(method))
            out.append(
                call.toObject().value(QStringLiteral("params")).toObject().value(name).toString());
        return out;
    }
    static JobEnd run(Job &job, const TopContext &c) { return RunToEnd(job, c); }
    // Rows an earlier download left for the account and for another one, and its time.
    void seedPrevious()
    {
        exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, outer_id, color, "
                            "sku, outer_id_sku, sku_id, num, price) values ('目标店', '上次', "
                            "'999', 'OLD', '', '', '', '', 5, 1.5), ('另一帐号', '别的', '998', "
                            "'X', '', '', '', '', 1, 1)"));
        QVERIFY(Settings(Database::connection()).setText(Setting::LastTargetUpdate, kOldTime));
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
        m_log.clear();
        TopDebugLog::setSink([this](const QString &text) { m_log.append(text); });
    }
    void cleanup()
    {
        TopDebugLog::setSink({});
        m_sim.reset();
        Database::close();
        m_data.reset();
    }

    // 45 ticked target addresses: requests of 20, 20 and 5 trimmed ids with the session, the
    // captions 0 %, 33 %, 67 % before them; the account's rows are replaced, another
    // account's stay; NM 2 is the start time.
    void batchesPercentagesAndReplace()
    {
        QVERIFY(startSim());
        seedPrevious();
        addTargets(range(kFirstMany, kMany));
        exec(QStringLiteral("update TB_URL set num_iid = ' ' || num_iid || ' ' where num_iid = "
                            "'%1'")
                 .arg(kFirstMany));
        addTargets({kFirstMany + 1}); // named twice: asked for once
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (1, 0, '%1'), "
                            "(0, 1, '%2')")
                 .arg(kSkuItem)
                 .arg(kPlainItem));
        TargetDownloadJob job;
        QStringList captions;
        connect(&job, &Job::progressChanged, &job,
                [&](const JobProgress &p) { captions.append(p.caption); });
        const JobEnd end = run(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message,
                 QStringLiteral("完成\"使用目标店铺配置下载目标店铺宝贝列表\",请确认."));
        QCOMPARE(captions, QStringList({QStringLiteral("店铺:目标店\r\n正在下载中...(0%)"),
                                        QStringLiteral("正在下载目标店铺宝贝数据...(33%)"),
                                        QStringLiteral("正在下载目标店铺宝贝数据...(67%)")}));
        const QStringList batches = params(kListGet, QStringLiteral("num_iids"));
        QCOMPARE(batches.size(), 3);
        QCOMPARE(batches.at(0).split(u',').size(), 20);
        QCOMPARE(batches.at(0).split(u',').first(), QString::number(kFirstMany));
        QCOMPARE(batches.at(1).split(u',').size(), 20);
        QCOMPARE(batches.at(2).split(u',').size(), 5);
        QVERIFY(!params(kListGet, QStringLiteral("session")).first().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where UserID = '目标店'")),
                 QString::number(kMany));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where UserID = '另一帐号'")),
                 QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where num_iid = '999'")),
                 QStringLiteral("0"));
        QCOMPARE(Settings(Database::connection()).text(Setting::LastTargetUpdate),
                 job.summary().startTime);
        QVERIFY(job.summary().startTime != kOldTime);
        QCOMPARE(job.summary().rows, kMany);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object_Stage")),
                 QStringLiteral("0"));
    }

    // The rows of an item with SKUs, one without (empty texts, never NULL), a title with an
    // apostrophe and a comma; the address rows learn the items' fields; custom codes go to the
    // account's rows, "null" giving no code; without main codes every row loses its own.
    void rowsAddressesAndCustomCodes_data()
    {
        QTest::addColumn<bool>("noOuterId");
        QTest::newRow("main codes kept") << false;
        QTest::newRow("no main codes") << true;
    }
    void rowsAddressesAndCustomCodes()
    {
        QFETCH(bool, noOuterId);
        QVERIFY(startSim());
        addTargets({kSkuItem, kPlainItem, kQuoteItem}, {{kPlainItem, QStringLiteral(" 自定义 ")},
                                                        {kQuoteItem, QStringLiteral("null")}});
        // An address that already knows its item and its state keeps its code.
        exec(QStringLiteral("update TB_URL set outer_id = 'KEEP', approve_status = 'onsale' "
                            "where num_iid = '%1'")
                 .arg(kSkuItem));
        TargetDownloadJob job;
        job.setNoOuterId(noOuterId);
        QCOMPARE(run(job, context()).kind, JobEndKind::Completed);
        const QString a100 = noOuterId ? QString() : QStringLiteral("A100");
        QCOMPARE(
            rowsOf(kSkuItem),
            QStringList({a100 + QStringLiteral("|米白|尺码:M|SA-1|11|HH-01|3|20|onsale|0|连衣裙"),
                         a100 + QStringLiteral("|黑色|尺码:L|SA-2|12|HH-01|4|22.5|onsale|0|"
                                               "连衣裙")}));
        QCOMPARE(rowsOf(kPlainItem),
                 QStringList({QStringLiteral("自定义||||||7|12.5|instock|0|帆布包")}));
        QCOMPARE(rowsOf(kQuoteItem),
                 QStringList({QStringLiteral("||||||3|9.99|onsale|0|Kid's 背包, 双肩")}));
        QCOMPARE(job.summary().codes, 2);

        const auto address = [](qint64 id) {
            return scalar(QStringLiteral("select coalesce(outer_id, '') || '|' || "
                                         "coalesce(title, '') || '|' || coalesce(nick, '') || "
                                         "'|' || approve_status from TB_URL where num_iid = '%1'")
                              .arg(id));
        };
        QCOMPARE(address(kSkuItem), noOuterId ? QStringLiteral("|连衣裙|目标店|onsale")
                                              : QStringLiteral("KEEP|||onsale"));
        QCOMPARE(address(kPlainItem), (noOuterId ? QString() : QStringLiteral("B200")) +
                                          QStringLiteral("|帆布包|目标店|instock"));
        QCOMPARE(address(kQuoteItem), QStringLiteral("|Kid's 背包, 双肩|目标店|onsale"));
    }

    // A run that ends any other way changes nothing: rows, address list, NM 2, the stage.
    void endsThatChangeNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("error answer")
            << QStringLiteral("error") << int(JobEndKind::ErrorAnswer)
            << kPrefix + QStringLiteral("Remote service error,isv.x,说明");
        QTest::newRow("not XML") << QStringLiteral("html200") << int(JobEndKind::Unreadable)
                                 << kPrefix + QStringLiteral("应答数据不是有效的XML");
        QTest::newRow("cut short") << QStringLiteral("cutxml") << int(JobEndKind::Unreadable)
                                   << kPrefix + QStringLiteral("应答数据不完整");
        QTest::newRow("price not a number")
            << QStringLiteral("price") << int(JobEndKind::Unreadable)
            << kPrefix + QStringLiteral("宝贝 %1 的价格缺失或不是数字").arg(kFirstMany + 30);
        QTest::newRow("another seller's item")
            << QStringLiteral("foreign") << int(JobEndKind::StoreFailed)
            << TargetJobBase::foreignSellerText();
        QTest::newRow("dropped connections past the retries")
            << QStringLiteral("drop") << int(JobEndKind::GaveUp) << TopRetry::networkErrorMessage();
        QTest::newRow("storing fails") << QStringLiteral("swap") << int(JobEndKind::StoreFailed)
                                       << kPrefix + QStringLiteral("磁盘已满");
        QTest::newRow("cancel") << QStringLiteral("cancel") << int(JobEndKind::Cancelled)
                                << QString();
        QTest::newRow("cancel with the last batch on its way")
            << QStringLiteral("cancel late") << int(JobEndKind::Cancelled) << QString();
    }
    void endsThatChangeNothing()
    {
        QFETCH(QString, fault);
        QFETCH(int, end);
        QFETCH(QString, message);
        QVERIFY(startSim());
        seedPrevious();
        QList<qint64> ids = range(kFirstMany, kMany);
        if (fault == u"foreign")
            ids.insert(30, kForeign);
        addTargets(ids, {{kFirstMany, QStringLiteral("CODE")}});
        const QString objectsBefore = dump(QStringLiteral("TB_Object"));
        const QString urlsBefore = dump(QStringLiteral("TB_URL"));
        if (fault == u"error")
            QVERIFY(m_sim->injectError(kListGet, 15, QStringLiteral("Remote service error"), 2,
                                       QStringLiteral("isv.x"), QStringLiteral("说明")));
        else if (fault == u"html200" || fault == u"cutxml")
            QVERIFY(m_sim->injectFault(kListGet, fault, 2));
        else if (fault == u"price")
            QVERIFY(m_sim->editItem(kFirstMany + 30,
                                    {{QStringLiteral("price"), QStringLiteral("1e3")}}));
        else if (fault == u"drop")
            QVERIFY(m_sim->injectFault(kListGet, QStringLiteral("notxml"), 2,
                                       {{QStringLiteral("times"), 6}}));
        else if (fault == u"swap")
            exec(QStringLiteral("create trigger SwapFails before insert on TB_Object when "
                                "new.num_iid = '%1' begin select raise(abort, '磁盘已满'); end")
                     .arg(kFirstMany + 44));

        TargetDownloadJob job;
        QSignalSpy late(&job, &Job::lateAnswerHandled);
        if (fault == u"cancel") {
            connect(&job, &Job::progressChanged, &job, [&job](const JobProgress &p) {
                if (p.done == 2)
                    job.cancel();
            });
        } else if (fault == u"cancel late") {
            QVERIFY(m_sim->injectDelay(kListGet, 300, 3));
            connect(&job, &Job::progressChanged, &job, [&job](const JobProgress &p) {
                if (p.done == 2)
                    QTimer::singleShot(30, &job, [&job] { job.cancel(); });
            });
        }
        const JobEnd e = run(job, context());
        if (fault == u"cancel late") {
            QCOMPARE(job.state(), JobState::Finishing);
            QVERIFY(late.wait(5000));
            QCOMPARE(late.first().at(1).toBool(), false);
            QCOMPARE(m_sim->gatewayCalls(kListGet).size(), 3);
        }
        QCOMPARE(int(e.kind), end);
        QVERIFY2(e.message.startsWith(message), qPrintable(e.message));
        QCOMPARE(job.endedOnForeignSeller(), fault == u"foreign");
        if (fault == u"drop")
            QCOMPARE(job.failures(), TopRetry::kCountdownRetries);
        if (fault == u"swap")
            QVERIFY(m_log.join(u'\n').contains(QStringLiteral("insert into TB_Object (")));
        QCOMPARE(dump(QStringLiteral("TB_Object")), objectsBefore);
        QCOMPARE(dump(QStringLiteral("TB_URL")), urlsBefore);
        QCOMPARE(Settings(Database::connection()).text(Setting::LastTargetUpdate), kOldTime);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object_Stage")),
                 QStringLiteral("0"));
    }

    // By main merchant codes: one items.custom.get per distinct trimmed code of the ticked
    // source addresses (duplicates asked once), only the item's own code matches, each item
    // stored once, as the job's account, is_fenxiao 0.
    void bySourceMainCodes()
    {
        QVERIFY(startSim());
        seedPrevious();
        exec(QStringLiteral("insert into TB_Source (title, num_iid, outer_id, outer_id_sku) "
                            "values ('源', '1', 'A100', 'SA-1')"));
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, outer_id) values (0, 1, 'A100'), "
                            "(0, 1, ' A100 '), (0, 1, 'SA-2'), (0, 0, 'B200'), (0, 1, 'C300'), "
                            "(0, 1, '')"));
        QCOMPARE(TargetBySourceJob::refusalText(Database::connection()), QString());
        TargetBySourceJob job;
        job.setAssociation(0);
        QStringList captions;
        connect(&job, &Job::progressChanged, &job,
                [&](const JobProgress &p) { captions.append(p.caption); });
        const JobEnd end = run(job, context());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(
            params(kCustomGet, QStringLiteral("outer_id")),
            QStringList({QStringLiteral("A100"), QStringLiteral("SA-2"), QStringLiteral("C300")}));
        QVERIFY(params(kCustomGet, QStringLiteral("fields")).first().startsWith(u"nick,"));
        QCOMPARE(captions.first(), QStringLiteral("店铺:目标店\r\n正在下载中...(0%)"));
        QCOMPARE(captions.last(),
                 QStringLiteral("店铺:目标店\r\n正在下载目标店铺宝贝列表...(67%)"));
        QCOMPARE(rowsOf(kSkuItem).size(), 2);
        QCOMPARE(rowsOf(kSameCode).size(), 1);
        QCOMPARE(rowsOf(kQuoteItem).size(), 1); // 别家's C300 is not this seller's
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where UserID = '目标店'")),
                 QStringLiteral("4"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where UserID = '另一帐号'")),
                 QStringLiteral("1"));
        QCOMPARE(Settings(Database::connection()).text(Setting::LastTargetUpdate),
                 job.summary().startTime);
    }

    // By SKU merchant codes (association choice 1): one skus.custom.get per distinct code of
    // TB_Source, then the items they name, 20 ids a request; an item named by two codes is
    // stored once. A code the own shop lacks (the method's ITEM_NOT_FOUND error) is passed
    // over, first or last.
    void bySourceSkuCodes()
    {
        QVERIFY(startSim());
        exec(QStringLiteral("insert into TB_Source (title, num_iid, outer_id, outer_id_sku) "
                            "values ('源', '0', 'Z', 'MISSING'), "
                            "('源', '1', 'A100', 'SA-1'), ('源', '1', 'A100', 'SA-2'), "
                            "('源', '2', 'X', 'SA-1'), ('源', '3', 'D400', ''), "
                            "('源', '4', 'Q', 'NOSUCH')"));
        TargetBySourceJob job;
        job.setAssociation(TargetBySourceJob::kSkuCodeAssociation);
        QCOMPARE(run(job, context()).kind, JobEndKind::Completed);
        QVERIFY(job.bySkuCodes());
        QCOMPARE(params(kSkusGet, QStringLiteral("outer_id")),
                 QStringList({QStringLiteral("MISSING"), QStringLiteral("SA-1"),
                              QStringLiteral("SA-2"), QStringLiteral("NOSUCH")}));
        const QJsonArray lookUps = m_sim->gatewayCalls(kSkusGet);
        QCOMPARE(lookUps.first().toObject().value(QStringLiteral("error_code")).toInt(), 15);
        QCOMPARE(params(kListGet, QStringLiteral("num_iids")),
                 QStringList({QStringLiteral("%1,%2").arg(kSkuItem).arg(kSecondSku)}));
        QCOMPARE(m_sim->gatewayCalls(kCustomGet).size(), 0);
        QCOMPARE(rowsOf(kSkuItem).size(), 2);
        QCOMPARE(rowsOf(kSecondSku),
                 QStringList({QStringLiteral("D400|黑色|尺码:L|SA-1|41||5|30|onsale|0|短袖")}));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object")), QStringLiteral("3"));
    }

    // The three refusals and the empty queue of each mode.
    void bySourceRefusals()
    {
        const QSqlDatabase db = Database::connection();
        QCOMPARE(TargetBySourceJob::refusalText(db),
                 QStringLiteral("没有定义任何源宝贝数据,请先\"下载源宝贝库存数据\",或\"从文件源获取"
                                "宝贝库存数据"));
        exec(QStringLiteral("insert into TB_Source (title, num_iid, outer_id, outer_id_sku) "
                            "values ('源', '1', '', '')"));
        QCOMPARE(TargetBySourceJob::refusalText(db), QString());
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (1, 0, '')"));
        QCOMPARE(TargetBySourceJob::refusalText(db),
                 QStringLiteral("已存在配置目标下载源,请[使用目标店铺配置下载目标店铺宝贝列表]。"));
        exec(QStringLiteral("delete from TB_URL"));
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, outer_id) values (0, 0, 'A')"));
        TopContext c;
        c.accountName = kNick;
        TargetBySourceJob job;
        QCOMPARE(job.start(c), JobStart::NothingToDo);
        QCOMPARE(job.nothingToDoText(),
                 QStringLiteral("\"未定义下载源\"或\"没有有商家编码的宝贝\"的下载源."));
        job.setAssociation(TargetBySourceJob::kSkuCodeAssociation);
        QCOMPARE(job.start(c), JobStart::NothingToDo);
        QCOMPARE(job.nothingToDoText(),
                 QStringLiteral("\"未定义下载源\"或\"没有有SKU商家编码的宝贝\"的下载源."));
    }

    // Ends of the download by codes that change nothing, and its immediate retries: four are
    // survived, the fifth failure ends the run (quietly while the sync plan runs it).
    void bySourceEnds_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("error answer")
            << QStringLiteral("error") << int(JobEndKind::ErrorAnswer)
            << kBySourcePrefix + QStringLiteral("Remote service error,isv.x,说明");
        QTest::newRow("another seller's session")
            << QStringLiteral("foreign") << int(JobEndKind::StoreFailed)
            << TargetJobBase::foreignSellerText();
        QTest::newRow("SKU answer cut short")
            << QStringLiteral("skucut") << int(JobEndKind::Unreadable)
            << kBySourcePrefix + QStringLiteral("应答数据不完整");
        QTest::newRow("four failures survived")
            << QStringLiteral("retry4") << int(JobEndKind::Completed) << QString();
        QTest::newRow("fifth failure ends") << QStringLiteral("retry5") << int(JobEndKind::GaveUp)
                                            << TopRetry::networkErrorMessage();
        QTest::newRow("fifth failure ends quietly in the plan")
            << QStringLiteral("plan") << int(JobEndKind::GaveUp) << TopRetry::networkErrorMessage();
    }
    void bySourceEnds()
    {
        QFETCH(QString, fault);
        QFETCH(int, end);
        QFETCH(QString, message);
        QVERIFY(startSim());
        seedPrevious();
        exec(QStringLiteral("insert into TB_Source (title, num_iid, outer_id, outer_id_sku) "
                            "values ('源', '1', 'A100', 'SA-1'), ('源', '2', 'C300', 'SA-2')"));
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, outer_id) values (0, 1, 'A100'), "
                            "(0, 1, 'C300')"));
        const QString objectsBefore = dump(QStringLiteral("TB_Object"));
        TargetBySourceJob job;
        TopContext c = context();
        if (fault == u"error")
            QVERIFY(m_sim->injectError(kCustomGet, 15, QStringLiteral("Remote service error"), 2,
                                       QStringLiteral("isv.x"), QStringLiteral("说明")));
        else if (fault == u"foreign")
            c = context(kOtherSession, kNick); // 别家's session, this account's box
        else if (fault == u"skucut") {
            job.setAssociation(TargetBySourceJob::kSkuCodeAssociation);
            QVERIFY(m_sim->injectFault(kSkusGet, QStringLiteral("cutxml"), 2));
        } else {
            QVERIFY(m_sim->injectFault(kCustomGet, QStringLiteral("notxml"), 2,
                                       {{QStringLiteral("times"), fault == u"retry4" ? 4 : 5}}));
        }
        job.setPlanRunning(fault == u"plan");
        QSignalSpy restarts(&job, &Job::planWaitRestart);
        const JobEnd e = run(job, c);
        QCOMPARE(int(e.kind), end);
        QVERIFY2(e.message.startsWith(message), qPrintable(e.message));
        QCOMPARE(e.quiet, fault == u"plan");
        if (fault == u"plan")
            QCOMPARE(restarts.size(), 5);
        if (fault == u"retry4") {
            QCOMPARE(m_sim->gatewayCalls(kCustomGet).size(), 2 + 4);
            QCOMPARE(rowsOf(kQuoteItem).size(), 1);
            return;
        }
        if (fault.startsWith(u"retry"))
            QCOMPARE(m_sim->gatewayCalls(kCustomGet).size(), 1 + 5);
        QCOMPARE(dump(QStringLiteral("TB_Object")), objectsBefore);
        QCOMPARE(Settings(Database::connection()).text(Setting::LastTargetUpdate), kOldTime);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object_Stage")),
                 QStringLiteral("0"));
    }

    // The demo world end to end: the supplier's download, then the seller's shop by its
    // address list, by the supplier's main codes and by its SKU codes.
    void demoShops()
    {
        m_sim = std::make_unique<TopsimProcess>();
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        setAppConfig(m_sim->appConfig(m_home.path()));
        const QString seller = QStringLiteral("测试卖家");
        const TopContext c = context(QStringLiteral("demo-seller-session"), seller);
        for (qint64 id = 1001001; id <= 1001011; ++id)
            exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 1, '%1')")
                     .arg(id));
        SourceDownloadJob source;
        TopContext sourceContext = c;
        sourceContext.credentials.sessionKey.clear();
        QCOMPARE(run(source, sourceContext).kind, JobEndKind::Completed);
        // The warehouse item of the supplier is not sent without its session.
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source")), QStringLiteral("18"));

        // By main codes: T100 J200 B300 K500 W800 D900 (named twice) G1000 SUP-M1100.
        TargetBySourceJob byCodes;
        QCOMPARE(run(byCodes, c).kind, JobEndKind::Completed);
        QCOMPARE(m_sim->gatewayCalls(kCustomGet).size(), 8);
        QCOMPARE(scalar(QStringLiteral("select count(*) || '/' || count(distinct num_iid) from "
                                       "TB_Object where UserID = '测试卖家'")),
                 QStringLiteral("16/8"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where outer_id = 'D900'")),
                 QStringLiteral("2"));

        // By SKU codes: the SKUs of T100, J200, K500 and the two W800 SKUs both shops have.
        TargetBySourceJob bySkus;
        bySkus.setAssociation(TargetBySourceJob::kSkuCodeAssociation);
        QCOMPARE(run(bySkus, c).kind, JobEndKind::Completed);
        QCOMPARE(params(kListGet, QStringLiteral("num_iids")).last(),
                 QStringLiteral("2001001,2001002,2001005,2001008"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object")), QStringLiteral("12"));

        // By the address list: every item of the shop, the warehouse ones included.
        exec(QStringLiteral("delete from TB_URL"));
        addTargets(range(2001001, 13));
        TargetDownloadJob byList;
        QCOMPARE(run(byList, c).kind, JobEndKind::Completed);
        QCOMPARE(scalar(QStringLiteral("select count(*) || '/' || count(distinct num_iid) from "
                                       "TB_Object where UserID = '测试卖家'")),
                 QStringLiteral("21/13"));
        QCOMPARE(rowsOf(2001011, seller),
                 QStringList(
                     {QStringLiteral("|灰色|尺码:M||4001111||5|15|onsale|0|无编码 杂物收纳盒")}));
        QCOMPARE(rowsOf(2001012, seller).first().section(u'|', -1),
                 QStringLiteral("Kid's 背包, 双肩 小号"));

        // What the comparison list makes of the two downloads.
        const auto codesShown = [&seller](int association) {
            ComparisonQuery query;
            query.association = association;
            query.mode = ComparisonMode::All;
            query.accounts = seller;
            const ComparisonList::Result r = ComparisonList(Database::connection()).build(query);
            QStringList codes;
            for (const ListRow &row : r.rows)
                codes << row.cell(ComparisonList::kOuterId) + QLatin1Char('/') +
                             row.cell(ComparisonList::kOuterIdSku);
            codes.removeDuplicates();
            return codes;
        };
        const QStringList byMainCode = codesShown(0);
        QVERIFY2(byMainCode.contains(QStringLiteral("G1000/")), qPrintable(byMainCode.join(u' ')));
        QVERIFY(byMainCode.filter(QStringLiteral("M1100")).isEmpty());
        // The pair that only its article number joins.
        QVERIFY(!codesShown(6).filter(QStringLiteral("M1100")).isEmpty());
        // Rows without any code never pair, whatever the choice.
        for (int choice = 0; choice < 9; ++choice)
            QVERIFY2(!codesShown(choice).contains(QStringLiteral("/")),
                     qPrintable(QString::number(choice)));
    }

    // The skus.custom.get reader: ids in order and once; anything unreadable yields none.
    void skuItemIds_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("ids");
        const QString head = QStringLiteral("<?xml version=\"1.0\"?><skus_custom_get_response>");
        const QString tail = QStringLiteral("</skus_custom_get_response>");
        QTest::newRow("two SKUs of one item and one of another")
            << head +
                   QStringLiteral("<skus><sku><num_iid> 7 </num_iid></sku><sku><num_iid>7"
                                  "</num_iid></sku><sku><num_iid>9</num_iid></sku></skus>") +
                   tail
            << true << QStringList({QStringLiteral("7"), QStringLiteral("9")});
        QTest::newRow("nothing found") << head + tail << true << QStringList();
        QTest::newRow("id not a number")
            << head + QStringLiteral("<skus><sku><num_iid>7x</num_iid></sku></skus>") + tail
            << false << QStringList();
        QTest::newRow("cut short")
            << head + QStringLiteral("<skus><sku><num_iid>7") << false << QStringList();
        QTest::newRow("a value that looks like an element")
            << head +
                   QStringLiteral("<skus><sku><outer_id>&lt;num_iid&gt;=5</outer_id></sku>"
                                  "</skus>") +
                   tail
            << true << QStringList();
    }
    void skuItemIds()
    {
        QFETCH(QString, answer);
        QFETCH(bool, ok);
        QFETCH(QStringList, ids);
        QStringList got = {QStringLiteral("stale")};
        QString reason;
        QCOMPARE(ReadSkuItemIds(answer, &got, &reason), ok);
        QCOMPARE(got, ids);
        QCOMPARE(reason.isEmpty(), ok);
    }

    // Rows stored before with NULL codes (items without SKUs) are mended by the migration.
    void migrationMendsNullCodes()
    {
        exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid) values ('a', 't', "
                            "'1')"));
        QCOMPARE(scalar(QStringLiteral("select sku_id from TB_Object")), QStringLiteral("<null>"));
        QVERIFY(MigrateSchema(Database::connection(), nullptr).ok);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object where color = '' and "
                                       "sku = '' and outer_id_sku = '' and sku_id = ''")),
                 QStringLiteral("1"));
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
    QStringList m_log;
};

QTEST_GUILESS_MAIN(TargetDownloadTest)
#include "test_targetdownload.moc"
