#include "core/base/appconfig.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/source/addresslist.h"
#include "core/source/association.h"
#include "core/source/sourcedownloadjob.h"
#include "core/source/sourcerows.h"
#include "core/source/sourcestage.h"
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

#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::NoRunEnd;
using sp::test::RunToEnd;
using sp::test::scalar;
using sp::test::SimContext;
using sp::test::startSimOn;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kMethod = QStringLiteral("taobao.items.list.get");
const QString kNick = QStringLiteral("源店");
const QString kOtherNick = QStringLiteral("别家");
const QString kPrefix = QStringLiteral("下载失败.\r\n错误原因: ");
const QString kDone = QStringLiteral("完成\"下载源宝贝库存数据\",请确认.");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");

// The property cases: one item each, with one SKU unless skuName is empty.
struct PropertyCase
{
    const char *name;
    qint64 id;
    const char *propsName;
    const char *alias;
    int isFenxiao;       // -1: not in the answer
    const char *skuName; // empty: no SKUs
    const char *colour;
    const char *easySize; // with the easy-SKU option on; off it is skuName
    const char *oldcode;
};

QString u8(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

const char *const kWhiteM = "1627207:28320:颜色分类:白色;20509:28314:尺码:M";
const char *const kSizeFirst = "20509:28314:尺码:M;1627207:28320:颜色分类:白色";

const QList<PropertyCase> &propertyCases()
{
    static const QList<PropertyCase> cases = {
        {"colour from 颜色分类", 1001, "", "", -1, kWhiteM, "白色", "尺码:M", {}},
        {"colour from 颜色 only",
         1002,
         {},
         {},
         -1,
         "1627207:28321:颜色:黑色;20509:28315:尺码:L",
         "黑色",
         "尺码:L",
         {}},
        {"colour from an alias", 1003, {}, "1627207:28320:米白", -1, kWhiteM, "米白", "尺码:M", {}},
        {"alias with a colon", 1004, {}, "1627207:28320:米:白", -1, kWhiteM, "白色", "尺码:M", {}},
        {"alias with a line break, first alias wins",
         1005,
         {},
         "1627207:28320:米\n白;1627207:28320:第二",
         -1,
         kWhiteM,
         "米白",
         "尺码:M",
         {}},
        {"size first", 1006, "", "", -1, kSizeFirst, "白色", "颜色分类:白色", {}},
        {"size first with an alias",
         1007,
         {},
         "20509:28314:均码",
         -1,
         kSizeFirst,
         "均码",
         "颜色分类:白色",
         {}},
        {"no colour", 1008, "", "", -1, "20509:28314:尺码:M", "", "尺码:M", {}},
        {"#cln# names",
         1009,
         {},
         {},
         -1,
         "1627207:28320:颜色分类:白#cln#灰;20509:28314:尺#scln#码:M",
         "白#cln#灰",
         "尺#scln#码:M",
         {}},
        {"colour named exactly",
         1010,
         {},
         {},
         -1,
         "9:9:主颜色分类:红;1627207:28320:颜色:蓝",
         "蓝",
         "颜色:蓝",
         {}},
        {"no SKUs", 1011, "", "", 0, {}, "", "", {}},
        {"props_name with 货号",
         1012,
         "20000:1:品牌:X;13021751:2:货号:HH-01",
         {},
         -1,
         kWhiteM,
         "白色",
         "尺码:M",
         "HH-01"},
        {"供应商货号 before 货号",
         1013,
         "1:2:供应商货号:GYS-9;13021751:2:货号:HH-02",
         {},
         -1,
         {},
         "",
         "",
         "HH-02"},
        {"hostile alias", 1015, "", "1627207:28320:米\"白'<num>=5,item------", -1, kWhiteM,
         "米\"白'<num>=5,item------", "尺码:M", ""},
        {"is_fenxiao 1", 1014, "20000:1:品牌:X", {}, 1, {}, "", "", {}},
        // Colours that differ only in a character outside GBK stay different.
        {"colour outside GBK",
         1016,
         {},
         {},
         -1,
         "1627207:28320:颜色分类:𠀋红;20509:28314:尺码:M",
         "𠀋红",
         "尺码:M",
         {}},
        {"another colour outside GBK",
         1017,
         {},
         {},
         -1,
         "1627207:28320:颜色分类:𠀌红;20509:28314:尺码:M",
         "𠀌红",
         "尺码:M",
         {}},
    };
    return cases;
}

// Titles that must change no other field.
const QStringList &hostileTitles()
{
    static const QStringList titles = {
        QStringLiteral("它's 'quoted' 标题"),
        QStringLiteral("a,b,c"),
        QStringLiteral("行一\r\n行二\n行三"),
        QStringLiteral("<num>=5"),
        QStringLiteral("非GBK字😀and 한"),
        QStringLiteral("item------------------------------------------------------"),
    };
    return titles;
}
constexpr qint64 kFirstHostile = 1101;
constexpr qint64 kPrice125 = 1201; // no SKUs, 12.5
constexpr qint64 kPrice999 = 1202; // one SKU at 9.99
constexpr qint64 kPrice100 = 1203; // no SKUs, 100
constexpr qint64 kOtherSellers = 1301;
constexpr qint64 kWarehouse = 1302;
constexpr qint64 kFirstMany = 5001; // 60 plain items from here
constexpr int kMany = 60;

QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kNick, QStringLiteral("source.taobao.com"), 0, true})
        .shop({kOtherNick, QStringLiteral("other.taobao.com"), 0});
    QList<WorldBuilder::ItemRow> items;
    QList<WorldBuilder::SkuRow> skus;
    for (const PropertyCase &c : propertyCases()) {
        WorldBuilder::ItemRow r;
        r.numIid = c.id;
        r.title = QString::fromUtf8(c.name);
        r.outerId = QStringLiteral("M%1").arg(c.id);
        r.num = 4;
        r.price = QStringLiteral("20.00");
        r.propsName = u8(c.propsName);
        r.propertyAlias = u8(c.alias);
        r.isFenxiao = c.isFenxiao;
        items.append(r);
        if (c.skuName && *c.skuName)
            skus.append({c.id, c.id * 10, u8(c.skuName), 3, QStringLiteral("S%1").arg(c.id)});
    }
    for (int i = 0; i < hostileTitles().size(); ++i) {
        WorldBuilder::ItemRow r;
        r.numIid = kFirstHostile + i;
        r.title = hostileTitles().at(i);
        r.outerId = QStringLiteral("H%1").arg(i);
        r.num = 7;
        r.price = QStringLiteral("8.00");
        items.append(r);
    }
    items.append({kPrice125, QStringLiteral("价格一"), QStringLiteral("12.5"), 1,
                  QStringLiteral("onsale"), QString()});
    items.append({kPrice999, QStringLiteral("价格二"), QStringLiteral("50.00"), 1,
                  QStringLiteral("onsale"), QString()});
    skus.append({kPrice999, 12020, u8(kWhiteM), 2, QStringLiteral("P2"), QStringLiteral("9.99")});
    items.append({kPrice100, QStringLiteral("价格三"), QStringLiteral("100"), 1,
                  QStringLiteral("onsale"), QString()});
    items.append({kWarehouse, QStringLiteral("仓库宝贝"), QStringLiteral("1.00"), 1,
                  QStringLiteral("instock"), QString()});
    w.items(kNick, items).skus(skus).manyItems(kNick, kMany, kFirstMany);
    w.items(kOtherNick, {{kOtherSellers, QStringLiteral("别家宝贝"), QStringLiteral("3.00"), 9,
                          QStringLiteral("onsale"), QStringLiteral("O1")}});
    return w.write(folder);
}

// Ticked source addresses in this order.
void addAddresses(const QList<qint64> &ids)
{
    for (const qint64 id : ids)
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 1, '%1')")
                 .arg(id));
}

QList<qint64> range(qint64 first, int n)
{
    QList<qint64> ids;
    for (int i = 0; i < n; ++i)
        ids.append(first + i);
    return ids;
}

QString dumpSource()
{
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select * from TB_Source order by Uniqid"));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}

QString dumpUrls()
{
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select * from TB_URL order by Uniqid"));
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < q.record().count(); ++i)
            cells.append(q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
        rows.append(cells.join(u'|'));
    }
    return rows.join(u'\n');
}

struct SourceRow
{
    QString title, outerId, color, sku, outerIdSku, skuId, oldcode, nick, status, price;
    int num = -1;
    int isFenxiao = -1;
    bool anyNull = false;
};

QList<SourceRow> rowsOf(qint64 id)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select title, outer_id, color, sku, outer_id_sku, sku_id, oldcode, "
                             "nick, approve_status, price, num, is_fenxiao from TB_Source "
                             "where num_iid = ? order by Uniqid"));
    q.addBindValue(QString::number(id));
    q.exec();
    QList<SourceRow> rows;
    while (q.next()) {
        SourceRow r{q.value(0).toString(),
                    q.value(1).toString(),
                    q.value(2).toString(),
                    q.value(3).toString(),
                    q.value(4).toString(),
                    q.value(5).toString(),
                    q.value(6).toString(),
                    q.value(7).toString(),
                    q.value(8).toString(),
                    q.value(9).toString(),
                    q.value(10).toInt(),
                    q.value(11).toInt(),
                    false};
        for (int i = 0; i < 12; ++i)
            r.anyNull = r.anyNull || q.value(i).isNull();
        rows.append(r);
    }
    return rows;
}

} // namespace

class SourceDownloadTest final : public QObject
{
    Q_OBJECT

    bool startSim()
    {
        m_sim = startSimOn(m_world, writeWorld, m_home.path());
        return m_sim != nullptr;
    }
    TopContext context() const { return SimContext(*m_sim); }
    // The num_iids of each request, in order.
    QList<QStringList> batchesSent() const
    {
        QList<QStringList> out;
        for (const auto &call : m_sim->gatewayCalls(kMethod)) {
            const QJsonObject p = call.toObject().value(QStringLiteral("params")).toObject();
            out.append(p.value(QStringLiteral("num_iids")).toString().split(u','));
        }
        return out;
    }
    static int countdownsStarted(const QSignalSpy &spy)
    {
        return int(std::count_if(spy.begin(), spy.end(), [](const QList<QVariant> &a) {
            return a.first().toInt() == TopRetry::kCountdownSeconds;
        }));
    }
    // Runs the job to its end; returns the end.
    JobEnd run(SourceDownloadJob &job, int timeoutMs = 20000)
    {
        const JobEnd end = RunToEnd(job, context(), timeoutMs);
        // However the run ended, later writes are flushed at their commit again.
        for (const auto &[pragma, value] :
             {std::pair{"synchronous", "2"}, std::pair{"wal_autocheckpoint", "1000"}}) {
            const QString now = scalar(QStringLiteral("pragma ") + QString::fromLatin1(pragma));
            if (now != QLatin1String(value))
                return NoRunEnd(QString::fromLatin1(pragma) + QStringLiteral(" left at ") + now);
        }
        return end;
    }
    // Rows the last good download left, and its time.
    void seedPreviousDownload()
    {
        exec(QStringLiteral("insert into TB_Source (title, num_iid, outer_id, color, sku, num, "
                            "price, approve_status) values ('上次的数据', '999', 'OLD', '', '', 5, "
                            "1.5, 'onsale')"));
        QVERIFY(Settings(Database::connection()).setText(Setting::LastSourceDownload, kOldTime));
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        qRegisterMetaType<SourceDownloadSummary>();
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

    // A swap of many new rows builds TB_Source's indexes afresh inside its transaction: they
    // are all there afterwards, and a swap that fails takes the whole of it back.
    void largeSwapKeepsTheIndexes()
    {
        const auto indexes = [] {
            return scalar(QStringLiteral("select group_concat(name) from (select name from "
                                         "sqlite_master where type = 'index' and tbl_name = "
                                         "'TB_Source' order by name)"));
        };
        const QString before = indexes();
        QCOMPARE(before.count(u',') + 1, 9);
        const auto stageRows = [](int first, int count) {
            QList<ItemRow> rows;
            for (int i = first; i < first + count; ++i) {
                ItemRow r;
                // As the answer reader gives them: no text is null.
                r.oldcode = r.nick = r.approveStatus = r.skuProperties = r.outerIdSku =
                    QStringLiteral("");
                r.numIid = QString::number(100000 + i);
                r.skuId = QString::number(900000 + i);
                r.title = QStringLiteral("宝贝 %1").arg(i);
                r.outerId = QStringLiteral("C%1").arg(i % 977);
                r.color = QStringLiteral("红");
                r.sku = QStringLiteral("尺码:M");
                r.num = i % 7;
                r.priceCents = 1250;
                rows.append(r);
            }
            return rows;
        };
        const SourceStage stage(Database::connection());
        QVERIFY(stage.append(stageRows(0, 6000)));
        SourceStage::Swap swap;
        QVERIFY(stage.swapIn(QStringLiteral("2024/05/01 10:00:00"), {}, &swap));
        QCOMPARE(swap.rows, 6000);
        QCOMPARE(indexes(), before);
        QCOMPARE(scalar(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source indexed by IX_Source_01 "
                                       "where outer_id = 'c5' and color = '红'")),
                 QString::number(6000 / 977 + 1));

        // The next swap fails on its last inserted row: the old rows and indexes stay.
        QVERIFY(stage.append(stageRows(6000, 6000)));
        exec(QStringLiteral("create trigger SwapFails before insert on TB_Source when "
                            "new.num_iid = '111999' begin select raise(abort, '磁盘已满'); end"));
        QVERIFY(!stage.swapIn(QStringLiteral("2024/05/01 11:00:00"), {}, &swap));
        QCOMPARE(indexes(), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source")), QStringLiteral("6000"));
        QCOMPARE(scalar(QStringLiteral("select min(num_iid) from TB_Source")),
                 QStringLiteral("100000"));
    }

    // Every property case, with the easy-SKU option on and off as read at the start: a click
    // during the run (here after the first batch) changes nothing of it.
    void propertyCases_data()
    {
        QTest::addColumn<bool>("easy");
        QTest::newRow("easy SKU on") << true;
        QTest::newRow("easy SKU off") << false;
    }
    void propertyCases()
    {
        QFETCH(bool, easy);
        QVERIFY(startSim());
        const Settings settings(Database::connection());
        QVERIFY(settings.ensure(Setting::EasySku));
        QVERIFY(settings.setFlag(Setting::EasySku, easy));
        // Twenty plain items first, so the cases come in the second batch.
        QList<qint64> ids = range(kFirstMany, 20);
        for (const PropertyCase &c : ::propertyCases())
            ids.append(c.id);
        addAddresses(ids);

        SourceDownloadJob job;
        connect(&job, &Job::progressChanged, &job, [&](const JobProgress &p) {
            if (p.done == 1)
                settings.setFlag(Setting::EasySku, !easy);
        });
        const JobEnd end = run(job);
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, kDone);
        QCOMPARE(batchesSent().size(), 2);
        QCOMPARE(job.easySku(), easy);

        for (const PropertyCase &c : ::propertyCases()) {
            const QList<SourceRow> rows = rowsOf(c.id);
            QVERIFY2(rows.size() == 1, c.name);
            const SourceRow &r = rows.first();
            const bool hasSku = c.skuName && *c.skuName;
            QVERIFY2(!r.anyNull, c.name);
            QCOMPARE(r.color, u8(c.colour));
            QCOMPARE(r.sku, u8(easy ? c.easySize : c.skuName));
            QCOMPARE(r.oldcode, u8(c.oldcode));
            QCOMPARE(r.isFenxiao, qMax(0, c.isFenxiao));
            QCOMPARE(r.outerId, QStringLiteral("M%1").arg(c.id));
            QCOMPARE(r.num, hasSku ? 3 : 4);
            QCOMPARE(r.outerIdSku, hasSku ? QStringLiteral("S%1").arg(c.id) : QString());
            QCOMPARE(r.skuId, hasSku ? QString::number(c.id * 10) : QString());
            QCOMPARE(r.title, QString::fromUtf8(c.name));
            QCOMPARE(r.nick, kNick);
        }
    }

    // Titles with quotes, commas, line breaks, element-like text, characters GBK lacks and the
    // reader's own item separator change no other field; prices read back as sent; another
    // seller's item on sale is stored, a warehouse item is not sent by the platform.
    void titlesPricesAndSellers()
    {
        QVERIFY(startSim());
        QList<qint64> ids = range(kFirstHostile, int(hostileTitles().size()));
        ids << kPrice125 << kPrice999 << kPrice100 << kOtherSellers << kWarehouse;
        addAddresses(ids);
        const QString urlsBefore =
            scalar(QStringLiteral("select group_concat(coalesce(title, '-')) from TB_URL "
                                  "where num_iid = '%1'")
                       .arg(kWarehouse));
        SourceDownloadJob job;
        QCOMPARE(run(job).kind, JobEndKind::Completed);

        for (int i = 0; i < hostileTitles().size(); ++i) {
            const QList<SourceRow> rows = rowsOf(kFirstHostile + i);
            QCOMPARE(rows.size(), 1);
            const SourceRow &r = rows.first();
            // XML delivers a line break as LF; every character is kept, GBK or not.
            QCOMPARE(r.title, QString(hostileTitles().at(i))
                                  .replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            QCOMPARE(r.outerId, QStringLiteral("H%1").arg(i));
            QCOMPARE(r.num, 7);
            QCOMPARE(r.price, QStringLiteral("8"));
            QCOMPARE(r.color, QString());
            QCOMPARE(r.nick, kNick);
            QCOMPARE(r.status, QStringLiteral("onsale"));
        }
        QCOMPARE(rowsOf(kPrice125).first().price, QStringLiteral("12.5"));
        QCOMPARE(rowsOf(kPrice999).first().price, QStringLiteral("9.99"));
        QCOMPARE(rowsOf(kPrice100).first().price, QStringLiteral("100"));
        QCOMPARE(scalar(QStringLiteral("select sum(cast(round(price * 100) as integer)) from "
                                       "TB_Source where num_iid in ('%1', '%2', '%3')")
                            .arg(kPrice125)
                            .arg(kPrice999)
                            .arg(kPrice100)),
                 QStringLiteral("12249"));
        QCOMPARE(rowsOf(kOtherSellers).first().nick, kOtherNick);
        QVERIFY(rowsOf(kWarehouse).isEmpty());
        QCOMPARE(scalar(QStringLiteral("select group_concat(coalesce(title, '-')) from TB_URL "
                                       "where num_iid = '%1'")
                            .arg(kWarehouse)),
                 urlsBefore);
    }

    // 41 ticked addresses in address order give requests of 20, 20 and 1 ids with captions of
    // 0 %, 33 % and 67 % before them; ids are trimmed and sent once, ids that are not all
    // digits are not sent but counted and named, unticked and empty ones are not read.
    void batchesInAddressOrder()
    {
        QVERIFY(startSim());
        QList<qint64> ids = range(kFirstMany, 41);
        std::reverse(ids.begin() + 10, ids.begin() + 30); // address order, not id order
        addAddresses(ids);
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values "
                            "(0, 1, 'abc'), (0, 1, ' %1 '), (0, 1, '12x'), (0, 1, '  '), "
                            "(0, 1, NULL), (0, 0, '%2'), (1, 1, '%3')")
                 .arg(ids.first())
                 .arg(kFirstMany + 50)
                 .arg(kFirstMany + 51));
        SourceDownloadJob job;
        QSignalSpy progress(&job, &Job::progressChanged);
        QSignalSpy stages(&job, &SourceDownloadJob::stageChanged);
        QSignalSpy replaced(&job, &SourceDownloadJob::sourceReplaced);
        const JobEnd end = run(job);
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, kDone + QStringLiteral("\r\n跳过 2 个源地址: 商品数字ID不是数字."));

        QList<QStringList> expected;
        QStringList all;
        for (const qint64 id : ids)
            all.append(QString::number(id));
        expected << all.mid(0, 20) << all.mid(20, 20) << all.mid(40);
        QCOMPARE(batchesSent(), expected);
        for (const auto &call : m_sim->gatewayCalls(kMethod)) {
            const QJsonObject p = call.toObject().value(QStringLiteral("params")).toObject();
            QCOMPARE(p.value(QStringLiteral("fields")).toString(), SourceDownloadJob::fields());
            QVERIFY(!p.contains(QStringLiteral("session")));
            QCOMPARE(call.toObject().value(QStringLiteral("signature")).toString(),
                     QStringLiteral("valid"));
        }
        QStringList captions;
        for (const auto &args : progress)
            captions.append(args.first().value<JobProgress>().caption);
        QCOMPARE(captions, (QStringList{QStringLiteral("正在下载源宝贝库存数据...(0%)"),
                                        QStringLiteral("正在下载源宝贝库存数据...(33%)"),
                                        QStringLiteral("正在下载源宝贝库存数据...(67%)")}));
        QCOMPARE(stages.size(), 2);
        QCOMPARE(stages.last().at(0).value<SourceDownloadStage>(), SourceDownloadStage::Saving);
        QCOMPARE(stages.last().at(1).toString(),
                 QStringLiteral("下载完毕,正在刷新并保存数据...(41 个宝贝, 41 条记录)"));
        QCOMPARE(job.skippedIds(), (QStringList{QStringLiteral("abc"), QStringLiteral("12x")}));
        QVERIFY(m_log.join(u'\n').contains(QStringLiteral("未下载: abc, 12x")));
        QCOMPARE(replaced.size(), 1);
        const auto summary = replaced.first().first().value<SourceDownloadSummary>();
        QCOMPARE(summary.rows, 41);
        QCOMPARE(summary.skippedAddresses, 2);
        QVERIFY(!summary.afterCancel);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source")), QStringLiteral("41"));
    }

    // Completion replaces the rows (nothing of an earlier killed run's stage with them),
    // refreshes the address rows that lack a code or have another state (NULL as empty),
    // copies the trimmed custom codes ("null" as text) and writes NM 1.
    void completionReplacesRefreshesAndCopiesCodes()
    {
        QVERIFY(startSim());
        seedPreviousDownload();
        exec(QStringLiteral(
            "insert into TB_Source_Stage (title, num_iid) values ('被杀死的运行', '1')"));
        exec(QStringLiteral(
            "insert into TB_URL (Tag, bCheck, num_iid, outer_id, outer_id2, title, approve_status) "
            "values (0, 1, '1001', '', '  C-1 ', NULL, NULL), "
            "(0, 1, '1011', 'A', 'null', '旧', 'onsale'), "
            "(0, 1, '1012', 'KEEP', '', '旧标题', 'onsale'), "
            "(0, 1, '1013', 'KEEP', NULL, '旧标题', NULL), "
            "(0, 0, '1014', NULL, 'UNTICKED', '旧', 'instock')"));
        SourceDownloadJob job;
        QSignalSpy replaced(&job, &SourceDownloadJob::sourceReplaced);
        const QString before =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
        QCOMPARE(run(job).kind, JobEndKind::Completed);

        QCOMPARE(
            scalar(QStringLiteral("select count(*) from TB_Source where num_iid in ('999', '1')")),
            QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source_Stage")),
                 QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("select group_concat(num_iid || '=' || outer_id, ' ') from "
                                       "(select * from TB_Source order by Uniqid)")),
                 QStringLiteral("1001=C-1 1011=null 1012=M1012 1013=M1013"));
        auto url = [](const char *id) {
            return scalar(QStringLiteral("select coalesce(outer_id, '<null>') || '|' || "
                                         "coalesce(title, '<null>') || '|' || coalesce(nick, "
                                         "'<null>') || '|' || coalesce(approve_status, '<null>') "
                                         "from TB_URL where num_iid = '%1'")
                              .arg(QLatin1String(id)));
        };
        QCOMPARE(url("1001"), QStringLiteral("M1001|colour from 颜色分类|源店|onsale"));
        QCOMPARE(url("1011"), QStringLiteral("A|旧|<null>|onsale"));
        QCOMPARE(url("1012"), QStringLiteral("KEEP|旧标题|<null>|onsale"));
        QCOMPARE(url("1013"), QStringLiteral("M1013|供应商货号 before 货号|源店|onsale"));
        QCOMPARE(url("1014"), QStringLiteral("<null>|旧|<null>|instock"));

        const QString nm1 = Settings(Database::connection()).text(Setting::LastSourceDownload);
        QVERIFY2(nm1 >= before && nm1 != kOldTime, qPrintable(nm1));
        QVERIFY(QDateTime::fromString(nm1, QStringLiteral("yyyy/MM/dd hh:mm:ss")).isValid());
        const auto summary = replaced.first().first().value<SourceDownloadSummary>();
        QCOMPARE(summary.startTime, nm1);
        QCOMPARE(summary.codesCopied, 3);
        QCOMPARE(summary.items, 4);
    }

    // A second run leaves a row whose item, SKU and indexed texts are unchanged in place with
    // its new quantity; a row whose texts changed (case included) or whose custom code changed
    // is replaced, a vanished item's rows go, and ticks and promotion prices start afresh.
    void secondRunReplacesOnlyWhatChanged()
    {
        QVERIFY(startSim());
        addAddresses({1001, 1003, 1004, 1011, 1012});
        exec(QStringLiteral("update TB_URL set outer_id2 = 'C-1' where num_iid = '1011'"));
        SourceDownloadJob job;
        QCOMPARE(run(job).kind, JobEndKind::Completed);
        auto uniqid = [](qint64 id) {
            return scalar(QStringLiteral("select group_concat(Uniqid) from TB_Source where "
                                         "num_iid = '%1'")
                              .arg(id));
        };
        const QString kept = uniqid(1001);
        const QString recoded = uniqid(1011);
        const QString recoloured = uniqid(1003);
        const QString recased = uniqid(1004);
        exec(QStringLiteral("update TB_Source set bCheck = 1, Promo_Price = 5"));
        exec(QStringLiteral("update TB_URL set outer_id2 = 'C-2' where num_iid = '1011'"));
        QVERIFY(m_sim->editItem(1001, {{QStringLiteral("sku.10010.quantity"), 8}}));
        QVERIFY(m_sim->editItem(
            1003, {{QStringLiteral("property_alias"), QStringLiteral("1627207:28320:米黄")}}));
        QVERIFY(m_sim->editItem(1004, {{QStringLiteral("outer_id"), QStringLiteral("m1004")}}));
        QVERIFY(m_sim->removeItem(1012));

        QCOMPARE(run(job).kind, JobEndKind::Completed);
        QCOMPARE(uniqid(1001), kept);
        QCOMPARE(rowsOf(1001).first().num, 8);
        QVERIFY(uniqid(1011) != recoded);
        QCOMPARE(rowsOf(1011).first().outerId, QStringLiteral("C-2"));
        QVERIFY(uniqid(1003) != recoloured);
        QCOMPARE(rowsOf(1003).first().color, QStringLiteral("米黄"));
        QVERIFY(uniqid(1004) != recased);
        QCOMPARE(rowsOf(1004).first().outerId, QStringLiteral("m1004"));
        // The deleted item keeps its row, at 0 and off sale (see unansweredItemsGoToZero).
        QCOMPARE(rowsOf(1012).size(), 1);
        QCOMPARE(rowsOf(1012).first().num, 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) || '/' || sum(bCheck) || '/' || "
                                       "sum(Promo_Price) from TB_Source")),
                 QStringLiteral("5/0/0"));
        QCOMPARE(job.summary().rows, 5);
    }

    // A run that does not complete leaves the previous rows, the address list and NM 1 as they
    // were; five dropped connections are survived, the sixth gives up.
    void endsOtherThanCompletion_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::newRow("error answer at batch 2")
            << QStringLiteral("error") << int(JobEndKind::ErrorAnswer)
            << kPrefix + QStringLiteral("Remote service error,isv.x,说明");
        QTest::newRow("web page for batch 2")
            << QStringLiteral("html200") << int(JobEndKind::Unreadable)
            << kPrefix + QStringLiteral("应答数据不是有效的XML");
        QTest::newRow("batch 2 cut half-way")
            << QStringLiteral("cutxml") << int(JobEndKind::Unreadable)
            << kPrefix + QStringLiteral("应答数据不完整");
        QTest::newRow("five failures survived")
            << QStringLiteral("retry5") << int(JobEndKind::Completed) << kDone;
        QTest::newRow("sixth failure gives up")
            << QStringLiteral("retry6") << int(JobEndKind::GaveUp)
            << TopRetry::networkErrorMessage();
        QTest::newRow("storing batch 2 fails")
            << QStringLiteral("stage") << int(JobEndKind::StoreFailed)
            << kPrefix + QStringLiteral("磁盘已满");
        QTest::newRow("storing at completion fails")
            << QStringLiteral("swap") << int(JobEndKind::StoreFailed)
            << kPrefix + QStringLiteral("磁盘已满");
        QTest::newRow("cancel while pausing")
            << QStringLiteral("cancel") << int(JobEndKind::Cancelled) << QString();
        QTest::newRow("cancel in a countdown")
            << QStringLiteral("cancel countdown") << int(JobEndKind::Cancelled) << QString();
    }
    void endsOtherThanCompletion()
    {
        QFETCH(QString, fault);
        QFETCH(int, end);
        QFETCH(QString, message);
        QVERIFY(startSim());
        seedPreviousDownload();
        addAddresses(range(kFirstMany, 41));
        const QString sourceBefore = dumpSource();
        const QString urlsBefore = dumpUrls();
        // A proxy's 502 page is a transport failure the gateway sees exactly once (a closed
        // connection is sent again by Qt itself a varying number of times).
        if (fault == u"error")
            QVERIFY(m_sim->injectError(kMethod, 15, QStringLiteral("Remote service error"), 2,
                                       QStringLiteral("isv.x"), QStringLiteral("说明")));
        else if (fault == u"html200" || fault == u"cutxml")
            QVERIFY(m_sim->injectFault(kMethod, fault, 2));
        else if (fault == u"retry5" || fault == u"retry6" || fault == u"cancel countdown")
            QVERIFY(m_sim->injectFault(kMethod, QStringLiteral("notxml"), 2,
                                       {{QStringLiteral("times"), fault == u"retry5"   ? 5
                                                                  : fault == u"retry6" ? 6
                                                                                       : 1}}));
        else if (fault == u"stage")
            exec(
                QStringLiteral("create trigger StageFails before insert on TB_Source_Stage "
                               "when new.num_iid = '%1' begin select raise(abort, '磁盘已满'); end")
                    .arg(kFirstMany + 20));
        else if (fault == u"swap")
            exec(
                QStringLiteral("create trigger SwapFails before insert on TB_Source "
                               "when new.num_iid = '%1' begin select raise(abort, '磁盘已满'); end")
                    .arg(kFirstMany + 40));

        SourceDownloadJob job;
        QSignalSpy countdowns(&job, &Job::countdown);
        QSignalSpy failed(&job, &SourceDownloadJob::failed);
        QSignalSpy replaced(&job, &SourceDownloadJob::sourceReplaced);
        QTimer pauseWatch;
        if (fault == u"cancel") {
            // Long enough, even at the tests' time scale, that a loaded machine cannot reach
            // the end of the pause before the cancel.
            job.setPacingMs(10'000'000);
            // The answer to batch 1 is stored and the job pauses before batch 2: cancel there.
            pauseWatch.setInterval(1);
            connect(&pauseWatch, &QTimer::timeout, &job, [&job, &pauseWatch] {
                if (job.state() != JobState::Pausing)
                    return;
                pauseWatch.stop();
                job.cancel();
            });
            pauseWatch.start();
        } else if (fault == u"cancel countdown") {
            connect(&job, &Job::countdown, &job, [&job](int left) {
                if (left == TopRetry::kCountdownSeconds - 1)
                    job.cancel();
            });
        }
        const JobEnd e = run(job);
        QCOMPARE(int(e.kind), end);
        QVERIFY2(e.message.startsWith(message), qPrintable(e.message));
        if (fault == u"retry5") {
            QCOMPARE(job.failures(), 5);
            QCOMPARE(countdownsStarted(countdowns), 5);
            QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source")),
                     QStringLiteral("41"));
            QCOMPARE(replaced.size(), 1);
            return;
        }
        if (fault == u"retry6") {
            // The retries were five; the sixth failure ended the run without a countdown.
            QCOMPARE(job.failures(), 5);
            QCOMPARE(m_sim->gatewayCalls(kMethod).size(), 1 + 6);
            QCOMPARE(countdownsStarted(countdowns), 5);
        }
        if (fault == u"stage" || fault == u"swap") {
            const QString log = m_log.join(u'\n');
            QVERIFY2(log.contains(fault == u"stage" ? QStringLiteral("insert into TB_Source_Stage")
                                                    : QStringLiteral("insert into TB_Source (")),
                     qPrintable(log.right(400)));
        }
        QCOMPARE(failed.size(), e.isFailure() ? 1 : 0);
        QCOMPARE(replaced.size(), 0);
        QCOMPARE(dumpSource(), sourceBefore);
        QCOMPARE(dumpUrls(), urlsBefore);
        QCOMPARE(Settings(Database::connection()).text(Setting::LastSourceDownload), kOldTime);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source_Stage")),
                 QStringLiteral("0"));
        if (fault.startsWith(QStringLiteral("cancel"))) {
            const qsizetype calls = m_sim->gatewayCalls(kMethod).size();
            QTest::qWait(50);
            QCOMPARE(m_sim->gatewayCalls(kMethod).size(), calls);
            QCOMPARE(job.state(), JobState::Idle);
        }
    }

    // Cancelled while a batch is on its way: the last batch still completes the run; any
    // earlier one changes nothing.
    void cancelWithABatchOnItsWay_data()
    {
        QTest::addColumn<int>("batch");
        QTest::addColumn<bool>("completes");
        QTest::newRow("last batch") << 3 << true;
        QTest::newRow("batch 2 of 3") << 2 << false;
    }
    void cancelWithABatchOnItsWay()
    {
        QFETCH(int, batch);
        QFETCH(bool, completes);
        QVERIFY(startSim());
        seedPreviousDownload();
        addAddresses(range(kFirstMany, 41));
        const QString sourceBefore = dumpSource();
        QVERIFY(m_sim->injectDelay(kMethod, 300, batch));
        SourceDownloadJob job;
        QSignalSpy ended(&job, &Job::ended);
        QSignalSpy late(&job, &Job::lateAnswerHandled);
        QSignalSpy replaced(&job, &SourceDownloadJob::sourceReplaced);
        connect(&job, &Job::progressChanged, &job, [&](const JobProgress &p) {
            if (p.done == batch - 1)
                QTimer::singleShot(100, &job, &Job::cancel);
        });
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Cancelled);
        QCOMPARE(job.state(), JobState::Finishing);
        QCOMPARE(job.start(context()), JobStart::StillFinishing);
        QTRY_COMPARE(late.size(), 1);
        QCOMPARE(late.first().at(1).toBool(), completes);
        QCOMPARE(replaced.size(), completes ? 1 : 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source_Stage")),
                 QStringLiteral("0"));
        const QString nm1 = Settings(Database::connection()).text(Setting::LastSourceDownload);
        if (completes) {
            const auto summary = replaced.first().first().value<SourceDownloadSummary>();
            QVERIFY(summary.afterCancel);
            QCOMPARE(summary.message, kDone);
            QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source")),
                     QStringLiteral("41"));
            QCOMPARE(nm1, summary.startTime);
        } else {
            QCOMPARE(dumpSource(), sourceBefore);
            QCOMPARE(nm1, kOldTime);
        }
        QCOMPARE(m_sim->gatewayCalls(kMethod).size(), batch);
    }

    // Items whose count or price the platform sent malformed are not stored; the message says
    // how many and why.
    // The platform leaves another seller's merchant codes out unless that shop shares them:
    // a download whose items all come without codes says so and names what still pairs, and
    // the association values that cannot pair with the rows at hand are known.
    void supplierCodesNotVisible()
    {
        QVERIFY(startSim());
        addAddresses({kOtherSellers});
        SourceDownloadJob hidden;
        QCOMPARE(run(hidden).kind, JobEndKind::Completed);
        QVERIFY(hidden.summary().noMerchantCodes);
        QVERIFY2(hidden.summary().message.contains(SourceDownloadJob::noMerchantCodesText()),
                 qPrintable(hidden.summary().message));
        QCOMPARE(scalar(QStringLiteral("select outer_id from TB_Source")), QString());
        QCOMPARE(Association::choicesWithoutData(Database::connection()),
                 (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

        // With one item of a shop that shares its codes (a SKU code only) the download is
        // plain, and the values built on the SKU code pair.
        addAddresses({kPrice999});
        SourceDownloadJob shared;
        QCOMPARE(run(shared).kind, JobEndKind::Completed);
        QVERIFY(!shared.summary().noMerchantCodes);
        QVERIFY(!shared.summary().message.contains(SourceDownloadJob::noMerchantCodesText()));
        QCOMPARE(Association::choicesWithoutData(Database::connection()),
                 (QList<int>{0, 5, 6, 7, 8}));
    }

    void malformedItemsAreSkippedAndCounted()
    {
        QVERIFY(startSim());
        addAddresses({1001, 1011, 1012, kPrice999});
        QVERIFY(m_sim->editItem(1011, {{QStringLiteral("price"), QStringLiteral("面议")}}));
        QVERIFY(
            m_sim->editItem(kPrice999, {{QStringLiteral("sku.12020.price"), QStringLiteral("")}}));
        QVERIFY(m_sim->removeItem(1012));
        SourceDownloadJob job;
        const JobEnd end = run(job);
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message,
                 kDone +
                     QStringLiteral("\r\n1 个宝贝无法获取(已下架、已删除或ID有误),没有它们的数据."
                                    "\r\n跳过 2 个宝贝(2 个价格缺失或不是数字),"
                                    "它们的目标宝贝不会上传."));
        QCOMPARE(scalar(QStringLiteral("select group_concat(num_iid) from TB_Source")),
                 QStringLiteral("1001"));
        QCOMPARE(job.summary().badPrice, 2);
        QVERIFY(m_log.join(u'\n').contains(QStringLiteral("宝贝未保存(价格缺失或不是数字): 1011")));
    }

    // The item list leaves out items off sale and deleted ones. An item the last complete
    // download had keeps its rows at quantity 0, off sale (so its target items go to 0 too),
    // and its address says 已下架; an item never answered has no rows and says 无法获取; an
    // item back on sale comes back with its quantities. The completion message counts them.
    void unansweredItemsGoToZero()
    {
        QVERIFY(startSim());
        constexpr qint64 kNever = 77777;
        addAddresses({1001, 1011, 1012, kNever});
        auto status = [](qint64 id) {
            return scalar(
                QStringLiteral("select approve_status from TB_URL where num_iid = '%1'").arg(id));
        };
        auto nums = [](qint64 id) {
            QStringList out;
            for (const SourceRow &r : rowsOf(id))
                out << QString::number(r.num) + u':' + r.status;
            return out.join(u' ');
        };
        const QString never =
            QStringLiteral("\r\n1 个宝贝无法获取(已下架、已删除或ID有误),没有它们的数据.");
        SourceDownloadJob job;
        JobEnd end = run(job);
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, kDone + never);
        QVERIFY(rowsOf(kNever).isEmpty());
        QCOMPARE(status(kNever), QStringLiteral("unavailable"));
        QCOMPARE(AddressStatusText(status(kNever)), QStringLiteral("无法获取"));
        QCOMPARE(job.summary().unavailableItems, 1);
        const QString sold = nums(1001);
        QVERIFY(!sold.contains(QStringLiteral("0:")));

        // Delisted by the supplier, and deleted.
        QVERIFY(
            m_sim->editItem(1001, {{QStringLiteral("approve_status"), QStringLiteral("instock")}}));
        QVERIFY(m_sim->removeItem(1012));
        end = run(job);
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(end.message, kDone +
                                  QStringLiteral("\r\n2 个宝贝已下架或已删除: 数量按 0 保留,"
                                                 "目标店铺对应的宝贝将上传为 0.") +
                                  never);
        QCOMPARE(job.summary().delistedItems, 2);
        QCOMPARE(nums(1001), QStringLiteral("0:instock"));
        QCOMPARE(nums(1012), QStringLiteral("0:instock"));
        QCOMPARE(status(1001), QStringLiteral("instock"));
        QCOMPARE(status(1012), QStringLiteral("instock"));
        QCOMPARE(rowsOf(1001).first().outerId, QStringLiteral("M1001"));
        // Still gone at the next run: the rows stay.
        QCOMPARE(run(job).kind, JobEndKind::Completed);
        QCOMPARE(nums(1012), QStringLiteral("0:instock"));

        // Back on sale.
        QVERIFY(
            m_sim->editItem(1001, {{QStringLiteral("approve_status"), QStringLiteral("onsale")}}));
        QCOMPARE(run(job).kind, JobEndKind::Completed);
        QCOMPARE(nums(1001), sold);
        QCOMPARE(status(1001), QStringLiteral("onsale"));
        QCOMPARE(job.summary().delistedItems, 1);
    }

    void nothingToDownload()
    {
        QVERIFY(startSim());
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 0, '1001'), "
                            "(1, 1, '1002'), (0, 1, '')"));
        SourceDownloadJob job;
        QCOMPARE(job.start(context()), JobStart::NothingToDo);
        QCOMPARE(job.nothingToDoText(),
                 QStringLiteral("没有配置源下载源,请进入<配置源下载源>进行配置勾选"));
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 1, '1a')"));
        QCOMPARE(job.start(context()), JobStart::NothingToDo);
        QCOMPARE(job.nothingToDoText(),
                 SourceDownloadJob::noAddressText() +
                     QStringLiteral("\r\n(1 个源地址的商品数字ID不是数字,未下载)"));
        QCOMPARE(m_sim->gatewayCalls(kMethod).size(), 0);
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_data;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
    QStringList m_log;
};

QTEST_GUILESS_MAIN(SourceDownloadTest)
#include "test_sourcedownload.moc"
