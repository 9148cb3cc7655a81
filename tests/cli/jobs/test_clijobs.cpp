#include "cliprocess.h"
#include "core/accounts/sessionstore.h"
#include "core/db/database.h"
#include "core/source/addressgroups.h"
#include "core/sync/uploadguards.h"
#include "core/target/formulasettings.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QTest>

#include <csignal>
#include <memory>

using namespace sp;
using sp::test::CliFolder;
using sp::test::CliResult;
using sp::test::WorldBuilder;

namespace {

const QString kSupplier = QStringLiteral("源店");
const QString kSeller = QStringLiteral("目标店");
const QString kSession = QStringLiteral("cli-jobs-session");
const QString kUpdate = QStringLiteral("taobao.item.quantity.update");
const QString kWinter = QStringLiteral("冬季");

// The supplier's items and the seller's copies of them, paired by code, colour and size.
constexpr qint64 kDress = 5001;   // SKUs 51 white M (8), 52 black M (0)
constexpr qint64 kBag = 5002;     // 20 in stock
constexpr qint64 kScarf = 5003;   // 6 in stock, in the group 冬季
constexpr qint64 kMyDress = 6001; // SKUs 61 white M (3), 62 black M (5)
constexpr qint64 kMyBag = 6002;   // 10: the formula's 20 x 0.5 equals it
constexpr qint64 kMyScarf = 6003; // 2

WorldBuilder world()
{
    WorldBuilder w;
    w.shop({kSupplier, QStringLiteral("supplier.taobao.com"), 0, true})
        .shop({kSeller, QStringLiteral("seller.taobao.com"), 0});
    const QString white = QStringLiteral("1627207:28320:颜色分类:白色;20509:28314:尺码:M");
    const QString black = QStringLiteral("1627207:28341:颜色分类:黑色;20509:28314:尺码:M");
    const QString onsale = QStringLiteral("onsale");
    w.items(kSupplier, {{kDress, QStringLiteral("连衣裙"), QStringLiteral("30.00"), 0, onsale,
                         QStringLiteral("A1")},
                        {kBag, QStringLiteral("帆布包"), QStringLiteral("15.50"), 20, onsale,
                         QStringLiteral("B1")},
                        {kScarf, QStringLiteral("围巾"), QStringLiteral("9.00"), 6, onsale,
                         QStringLiteral("C1")}});
    w.items(kSeller, {{kMyDress, QStringLiteral("连衣裙"), QStringLiteral("35.00"), 0, onsale,
                       QStringLiteral("A1")},
                      {kMyBag, QStringLiteral("帆布包"), QStringLiteral("12.00"), 10, onsale,
                       QStringLiteral("B1")},
                      {kMyScarf, QStringLiteral("围巾"), QStringLiteral("9.00"), 2, onsale,
                       QStringLiteral("C1")}});
    w.skus({{kDress, 51, white, 8, QStringLiteral("A1-W")},
            {kDress, 52, black, 2, QStringLiteral("A1-B")},
            {kMyDress, 61, white, 3, QStringLiteral("A1-W")},
            {kMyDress, 62, black, 5, QStringLiteral("A1-B")}});
    w.sellers({{kSeller, QStringLiteral("pw"), kSession, QStringLiteral("item,usergrade")}});
    return w;
}

QString dbPath(const CliFolder &folder)
{
    return folder.dataFolder() + QStringLiteral("TBData/TBData.db");
}

} // namespace

class CliJobsTest final : public QObject
{
    Q_OBJECT

    std::unique_ptr<CliFolder> m_folder;

    CliResult cli(const QStringList &arguments, const QByteArray &input = QByteArray()) const
    {
        return m_folder->run(arguments, input);
    }
    // The shop's quantity of an item, or of one of its SKUs.
    qint64 shopQuantity(qint64 numIid, qint64 skuId = 0) const
    {
        const QJsonObject item = m_folder->sim()->item(numIid);
        if (skuId == 0)
            return item.value(QStringLiteral("num")).toInteger(-1);
        for (const auto &s : item.value(QStringLiteral("skus")).toArray())
            if (s.toObject().value(QStringLiteral("sku_id")).toInteger() == skuId)
                return s.toObject().value(QStringLiteral("quantity")).toInteger(-1);
        return -1;
    }
    int writes() const { return int(m_folder->sim()->gatewayCalls(kUpdate).size()); }
    QString url(qint64 numIid) const
    {
        return m_folder->sim()->itemPageUrl() + QString::number(numIid);
    }
    // Works on the folder's database while no program has it open.
    template <typename F> bool withDatabase(F &&work) const
    {
        const auto opened = Database::open(dbPath(*m_folder));
        if (!opened.ok())
            return false;
        const bool ok = work(Database::connection());
        Database::close();
        return ok;
    }
    bool storeSession(const QDateTime &expiresAt) const
    {
        return withDatabase([&](const QSqlDatabase &db) {
            return StoreSession(db, kSeller, kSession, expiresAt).ok;
        });
    }

    // The source addresses, the seller's account with a stored session, the quantity formula
    // x 0.5 and the source downloaded; prepareDownloaded() adds the target list and its
    // download.
    void prepareSource()
    {
        CliResult r = cli({QStringLiteral("account"), QStringLiteral("add"), kSeller}, "pw\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY(withDatabase([](const QSqlDatabase &db) {
            FormulaSettings formulas;
            formulas.quantity.on = true;
            formulas.quantity.multiplier = 50;
            return AddressGroups(db, ListKind::Source).create(kWinter).ok &&
                   SaveFormulaSettings(db, formulas);
        }));
        QVERIFY(storeSession(QDateTime::currentDateTimeUtc().addDays(1)));
        r = cli({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                 url(kDress), url(kBag)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        r = cli({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                 QStringLiteral("--group"), kWinter, url(kScarf)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        r = cli({QStringLiteral("download"), QStringLiteral("source"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("items")).toInt(), 3);
        QCOMPARE(r.json().value(QStringLiteral("rows")).toInt(), 4);
    }

    void prepareDownloaded()
    {
        prepareSource();
        if (QTest::currentTestFailed())
            return;
        CliResult r = cli({QStringLiteral("address"), QStringLiteral("add"),
                           QStringLiteral("target"), url(kMyDress), url(kMyBag), url(kMyScarf)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        r = cli({QStringLiteral("download"), QStringLiteral("target"), QStringLiteral("--account"),
                 kSeller, QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("items")).toInt(), 3);
        QCOMPARE(r.json().value(QStringLiteral("rows")).toInt(), 4);
    }

    // The zero share trips from three rows on, so this small world can trip it.
    void lowerZeroShareMinimum() const
    {
        QVERIFY(withDatabase([](const QSqlDatabase &db) {
            GuardSettings guards = LoadGuardSettings(db);
            guards.zeroShareMinRows = 3;
            return SaveGuardSettings(db, guards);
        }));
    }

    CliResult uploadStock(const QStringList &extra) const
    {
        return cli(QStringList{QStringLiteral("upload"), QStringLiteral("stock"),
                               QStringLiteral("--account"), kSeller} +
                   extra);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<CliFolder>();
        const QString error = m_folder->prepare(world());
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }
    void cleanup() { m_folder.reset(); }

    // doctor reads what the live platform answers, one line per check, writing nothing: on a
    // world that gives everything every check passes.
    void doctorPassesOnAWorldThatAnswersEverything()
    {
        prepareSource();
        if (QTest::currentTestFailed())
            return;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(withDatabase([&](const QSqlDatabase &db) {
            return StoreSession(db, kSeller, kSession, now.addDays(1), now.addSecs(1800)).ok;
        }));
        const CliResult r = cli({QStringLiteral("doctor"), QStringLiteral("--account"), kSeller,
                                 QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        const QJsonArray checks = r.json().value(QStringLiteral("checks")).toArray();
        QCOMPARE(checks.size(), 8);
        for (const auto &c : checks)
            QVERIFY2(c.toObject().value(QStringLiteral("ok")).toBool(),
                     qPrintable(c.toObject().value(QStringLiteral("name")).toString()));
        QCOMPARE(writes(), 0);
        const CliResult lines =
            cli({QStringLiteral("doctor"), QStringLiteral("--account"), kSeller});
        QCOMPARE(lines.exitCode, 0);
        QCOMPARE(lines.outText().count(QStringLiteral("✔")), 8);
    }

    // A world built to fail: a supplier who does not share its codes, a warehouse list whose
    // service fails, no short authorisation. Each failure is named with the platform's words.
    void doctorNamesEachFailure()
    {
        WorldBuilder w = world();
        w.shop({QStringLiteral("二号源店"), QStringLiteral("closed.taobao.com"), 0})
            .items(QStringLiteral("二号源店"),
                   {{7001, QStringLiteral("鞋"), QStringLiteral("9.00"), 3,
                     QStringLiteral("onsale"), QStringLiteral("Z1")}});
        m_folder = std::make_unique<CliFolder>();
        QVERIFY(m_folder->prepare(w).isEmpty());
        CliResult r = cli({QStringLiteral("account"), QStringLiteral("add"), kSeller}, "pw\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY(storeSession(QDateTime::currentDateTimeUtc().addDays(1)));
        r = cli({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                 url(7001)});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY(m_folder->sim()->injectError(QStringLiteral("taobao.items.inventory.get"), 15,
                                             QStringLiteral("Remote service error"), 1,
                                             QStringLiteral("isp.remote-service-timeout"),
                                             QStringLiteral("服务超时")));
        r = cli({QStringLiteral("doctor"), QStringLiteral("--account"), kSeller,
                 QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 1);
        QStringList failed;
        QString warehouse;
        for (const auto &v : r.json().value(QStringLiteral("checks")).toArray()) {
            const QJsonObject c = v.toObject();
            if (c.value(QStringLiteral("ok")).toBool())
                continue;
            failed << c.value(QStringLiteral("name")).toString();
            if (failed.last().contains(QStringLiteral("inventory")))
                warehouse = c.value(QStringLiteral("detail")).toString();
        }
        QCOMPARE(
            failed,
            (QStringList{QStringLiteral("仓库中的宝贝列表 (taobao.items.inventory.get)"),
                         QStringLiteral("源店铺商家编码"), QStringLiteral("修改价格的短授权")}));
        QVERIFY2(warehouse.contains(QStringLiteral("isp.remote-service-timeout")),
                 qPrintable(warehouse));

        // A session the gateway does not know: the session check fails with its words.
        QVERIFY(withDatabase([](const QSqlDatabase &db) {
            return StoreSession(db, kSeller, QStringLiteral("no-such-session"),
                                QDateTime::currentDateTimeUtc().addDays(1))
                .ok;
        }));
        r = cli({QStringLiteral("doctor"), QStringLiteral("--account"), kSeller});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.outText().contains(QStringLiteral("✗ 会话: 27,Invalid Session")),
                 qPrintable(r.outText()));
    }

    // The differing rows with the values before and after the formula, as numbers and
    // decimal texts; the same row in the view of every row, unticked where nothing differs.
    void compareJson()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        const CliResult r = cli({QStringLiteral("compare"), QStringLiteral("--account"), kSeller,
                                 QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        const QJsonObject doc = r.json();
        QCOMPARE(doc.value(QStringLiteral("account")).toString(), kSeller);
        QCOMPARE(doc.value(QStringLiteral("assoc")).toInt(), 0);
        QHash<QString, QJsonObject> rows;
        for (const auto &v : doc.value(QStringLiteral("rows")).toArray()) {
            const QJsonObject o = v.toObject();
            rows.insert(o.value(QStringLiteral("num_iid")).toString() + QLatin1Char('/') +
                            o.value(QStringLiteral("sku_id")).toString(),
                        o);
        }
        QCOMPARE(rows.size(), 3);
        const QJsonObject white = rows.value(QStringLiteral("6001/61"));
        QCOMPARE(white.value(QStringLiteral("title")).toString(), QStringLiteral("连衣裙"));
        QCOMPARE(white.value(QStringLiteral("outer_id")).toString(), QStringLiteral("A1"));
        QCOMPARE(white.value(QStringLiteral("color")).toString(), QStringLiteral("白色"));
        QCOMPARE(white.value(QStringLiteral("size")).toString(), QStringLiteral("尺码:M"));
        QCOMPARE(white.value(QStringLiteral("target_quantity")), QJsonValue(3));
        QCOMPARE(white.value(QStringLiteral("source_quantity")), QJsonValue(8));
        QCOMPARE(white.value(QStringLiteral("new_quantity")), QJsonValue(4));
        QCOMPARE(white.value(QStringLiteral("target_price")), QJsonValue(QStringLiteral("35")));
        QCOMPARE(white.value(QStringLiteral("source_price")), QJsonValue(QStringLiteral("30")));
        QCOMPARE(white.value(QStringLiteral("ticked")), QJsonValue(true));
        const QJsonObject black = rows.value(QStringLiteral("6001/62"));
        QCOMPARE(black.value(QStringLiteral("target_quantity")), QJsonValue(5));
        QCOMPARE(black.value(QStringLiteral("new_quantity")), QJsonValue(1));
        const QJsonObject scarf = rows.value(QStringLiteral("6003/"));
        QCOMPARE(scarf.value(QStringLiteral("sku_id")).toString(), QString());
        QCOMPARE(scarf.value(QStringLiteral("source_quantity")), QJsonValue(6));
        QCOMPARE(scarf.value(QStringLiteral("new_quantity")), QJsonValue(3));

        const CliResult all =
            cli({QStringLiteral("compare"), QStringLiteral("--account"), kSeller,
                 QStringLiteral("--view"), QStringLiteral("all"), QStringLiteral("--json")});
        QVERIFY2(all.exitCode == 0, qPrintable(all.describe()));
        const QJsonArray allRows = all.json().value(QStringLiteral("rows")).toArray();
        QCOMPARE(allRows.size(), 4);
        bool bagSeen = false;
        for (const auto &v : allRows) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("num_iid")).toString() != QString::number(kMyBag))
                continue;
            bagSeen = true;
            QCOMPARE(o.value(QStringLiteral("new_quantity")), QJsonValue(10));
            QCOMPARE(o.value(QStringLiteral("target_price")), QJsonValue(QStringLiteral("12")));
            QCOMPARE(o.value(QStringLiteral("new_price")), QJsonValue(QStringLiteral("15.5")));
            QCOMPARE(o.value(QStringLiteral("ticked")), QJsonValue(false));
        }
        QVERIFY(bagSeen);

        // The human table and CSV carry the same rows.
        const CliResult csv = cli({QStringLiteral("compare"), QStringLiteral("--account"), kSeller,
                                   QStringLiteral("--csv")});
        QCOMPARE(csv.exitCode, 0);
        QCOMPARE(csv.outText().count(QStringLiteral("\r\n")), 4);
        QVERIFY(csv.outText().startsWith(QStringLiteral("num_iid,sku_id,title")));
    }

    // A supplier item taken off sale (the item list then leaves it out) is no vanished pair:
    // it is listed as delisted and differing with 0, ticked, and the upload sets the shop to
    // 0; back on sale, its quantity comes back.
    void delistedSourceGoesToZero()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->sim()->editItem(
            kBag, {{QStringLiteral("approve_status"), QStringLiteral("instock")}}));
        // A formula that adds pieces adds none to an item off sale.
        QVERIFY(withDatabase([](const QSqlDatabase &db) {
            FormulaSettings formulas = LoadFormulaSettings(db).settings;
            formulas.quantity.addend = 2;
            return SaveFormulaSettings(db, formulas);
        }));
        CliResult r = cli({QStringLiteral("download"), QStringLiteral("source")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY2(r.outText().contains(QStringLiteral("1 个宝贝已下架或已删除")),
                 qPrintable(r.outText()));
        const auto bagIn = [this](const QString &view) {
            const CliResult c =
                cli({QStringLiteral("compare"), QStringLiteral("--account"), kSeller,
                     QStringLiteral("--view"), view, QStringLiteral("--json")});
            for (const auto &v : c.json().value(QStringLiteral("rows")).toArray())
                if (v.toObject().value(QStringLiteral("num_iid")).toString() ==
                    QString::number(kMyBag))
                    return v.toObject();
            return QJsonObject();
        };
        for (const QString &view :
             {QStringLiteral("source-delisted"), QStringLiteral("differing")}) {
            const QJsonObject bag = bagIn(view);
            QVERIFY2(!bag.isEmpty(), qPrintable(view));
            QCOMPARE(bag.value(QStringLiteral("source_quantity")), QJsonValue(0));
            QCOMPARE(bag.value(QStringLiteral("new_quantity")), QJsonValue(0));
            QCOMPARE(bag.value(QStringLiteral("ticked")), QJsonValue(true));
        }
        r = uploadStock({QStringLiteral("--yes"), QStringLiteral("--override-guards")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(shopQuantity(kMyBag), 0);

        QVERIFY(m_folder->sim()->editItem(
            kBag, {{QStringLiteral("approve_status"), QStringLiteral("onsale")}}));
        r = cli({QStringLiteral("download"), QStringLiteral("source")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY(bagIn(QStringLiteral("source-delisted")).isEmpty());
        QCOMPARE(bagIn(QStringLiteral("differing")).value(QStringLiteral("new_quantity")),
                 QJsonValue(12));
    }

    // The plan without sending, the refusal without a terminal, then the upload: the shop
    // holds the new quantities and the list has nothing left to upload.
    void uploadStock()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        CliResult r = uploadStock({QStringLiteral("--dry-run"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("planned")).toInt(), 3);
        QCOMPARE(r.json().value(QStringLiteral("written")).toInt(), 0);
        QCOMPARE(r.json().value(QStringLiteral("mode")).toString(), QStringLiteral("full"));
        QCOMPARE(writes(), 0);
        QCOMPARE(shopQuantity(kMyDress, 61), 3);

        // No terminal to ask on: refused, nothing sent.
        r = uploadStock({});
        QCOMPARE(r.exitCode, 4);
        QVERIFY2(r.errText().contains(QStringLiteral("--yes")), qPrintable(r.describe()));
        QCOMPARE(writes(), 0);

        r = uploadStock({QStringLiteral("--yes"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("written")).toInt(), 3);
        QCOMPARE(r.json().value(QStringLiteral("result")).toString(), QStringLiteral("completed"));
        QCOMPARE(shopQuantity(kMyDress, 61), 4);
        QCOMPARE(shopQuantity(kMyDress, 62), 1);
        QCOMPARE(shopQuantity(kMyScarf), 3);
        QCOMPARE(shopQuantity(kMyBag), 10);
        QCOMPARE(writes(), 3);
        // What went out was read back and matched.
        const QJsonObject readBack = r.json().value(QStringLiteral("read_back")).toObject();
        QVERIFY2(readBack.value(QStringLiteral("completed")).toBool(), qPrintable(r.describe()));
        QCOMPARE(readBack.value(QStringLiteral("checked")).toInt(), 3);
        QCOMPARE(readBack.value(QStringLiteral("differing")).toInt(), 0);

        r = uploadStock({QStringLiteral("--yes"), QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.json().value(QStringLiteral("planned")).toInt(), 0);
        QCOMPARE(writes(), 3);
    }

    // The shop read by the source's merchant codes, and by its items on sale after they
    // filled the target address list.
    void downloadTargetByCodesAndOnSale()
    {
        prepareSource();
        if (QTest::currentTestFailed())
            return;
        CliResult r = cli({QStringLiteral("download"), QStringLiteral("target"),
                           QStringLiteral("--account"), kSeller, QStringLiteral("--by"),
                           QStringLiteral("codes"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("items")).toInt(), 3);
        QCOMPARE(r.json().value(QStringLiteral("rows")).toInt(), 4);

        r = cli({QStringLiteral("download"), QStringLiteral("target"), QStringLiteral("--account"),
                 kSeller, QStringLiteral("--by"), QStringLiteral("onsale"),
                 QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("addresses")).toInt(), 3);
        QCOMPARE(r.json().value(QStringLiteral("items")).toInt(), 3);
        r = cli({QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("target"),
                 QStringLiteral("--json")});
        QCOMPARE(r.json().value(QStringLiteral("addresses")).toArray().size(), 3);

        // With a target list, reading by codes is the window's refusal.
        r = cli({QStringLiteral("download"), QStringLiteral("target"), QStringLiteral("--account"),
                 kSeller, QStringLiteral("--by"), QStringLiteral("codes")});
        QCOMPARE(r.exitCode, 1);
    }

    // Prices: the rows whose new price differs, planned, then written.
    void uploadPrice()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        const QStringList upload = {QStringLiteral("upload"), QStringLiteral("price"),
                                    QStringLiteral("--account"), kSeller, QStringLiteral("--json")};
        CliResult r = cli(upload + QStringList{QStringLiteral("--dry-run")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("planned")).toInt(), 3);
        QCOMPARE(m_folder->sim()->item(kMyBag).value(QStringLiteral("price")).toString(),
                 QStringLiteral("12.00"));
        r = cli(upload + QStringList{QStringLiteral("--yes")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("written")).toInt(), 3);
        QCOMPARE(m_folder->sim()->item(kMyBag).value(QStringLiteral("price")).toString(),
                 QStringLiteral("15.50"));
        r = cli(upload + QStringList{QStringLiteral("--dry-run")});
        QCOMPARE(r.json().value(QStringLiteral("planned")).toInt(), 0);
    }

    // One run of the plan: the supplier's new count goes through the download and the list to
    // the seller's shop.
    void syncOnce()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->sim()->editItem(kScarf, {{QStringLiteral("num"), 10}}));
        const CliResult r = cli({QStringLiteral("sync"), QStringLiteral("--account"), kSeller,
                                 QStringLiteral("--once"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("runs")).toInt(), 1);
        QCOMPARE(r.json().value(QStringLiteral("failed_runs")).toInt(), 0);
        QCOMPARE(shopQuantity(kMyScarf), 5);
        QCOMPARE(shopQuantity(kMyDress, 61), 4);
        QCOMPARE(shopQuantity(kMyDress, 62), 1);
        // The run ends with the read-back of what it wrote.
        QVERIFY2(r.errText().contains(QStringLiteral("已核对 ")) &&
                     r.errText().contains(QStringLiteral(" 0 项与上传值不一致")),
                 qPrintable(r.describe()));
    }

    // The group filter reads the ticked addresses of the named groups only.
    void downloadSourceOfOneGroup()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        CliResult r = cli({QStringLiteral("download"), QStringLiteral("source"),
                           QStringLiteral("--group"), kWinter, QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("items")).toInt(), 1);
        r = cli({QStringLiteral("download"), QStringLiteral("source"), QStringLiteral("--group"),
                 QStringLiteral("没有这组")});
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.errText().contains(QStringLiteral("没有这组")), qPrintable(r.describe()));
    }

    // An expired or missing session: one line saying how to log in, nothing sent.
    void sessionMissingOrExpired()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(storeSession(QDateTime::currentDateTimeUtc().addSecs(-60)));
        const QString login =
            QStringLiteral("stockpilot-cli login --account \"") + kSeller + QLatin1Char('"');
        for (const QStringList &command :
             {QStringList{QStringLiteral("upload"), QStringLiteral("stock"),
                          QStringLiteral("--account"), kSeller, QStringLiteral("--yes")},
              QStringList{QStringLiteral("sync"), QStringLiteral("--account"), kSeller,
                          QStringLiteral("--once")},
              QStringList{QStringLiteral("download"), QStringLiteral("target"),
                          QStringLiteral("--account"), kSeller}}) {
            const CliResult r = cli(command);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.errText().contains(login), qPrintable(r.describe()));
            QCOMPARE(r.errText().count(QLatin1Char('\n')), 1);
        }
        QVERIFY(withDatabase([](const QSqlDatabase &db) { return DeleteSession(db, kSeller); }));
        const CliResult r = uploadStock({QStringLiteral("--yes")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(login), qPrintable(r.describe()));
        QCOMPARE(writes(), 0);
        QVERIFY(!r.errText().contains(kSession));
    }

    // A session the shop refuses is forgotten: the next command asks for a login.
    void refusedSessionIsForgotten()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->sim()->injectError(kUpdate, 27, QStringLiteral("Invalid session"), 1,
                                             QStringLiteral("invalid-sessionkey")));
        CliResult r = uploadStock({QStringLiteral("--yes")});
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
        r = uploadStock({QStringLiteral("--dry-run")});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("stockpilot-cli login")),
                 qPrintable(r.describe()));
        QCOMPARE(writes(), 1);
    }

    // A run that trips a rule is held, the rule and its numbers on stderr, nothing sent, by
    // the upload and by the plan alike; --override-guards lets the one run through.
    void guardsHoldAndOverride()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        // The supplier sells out: three of the four paired rows would go to 0.
        QVERIFY(m_folder->sim()->editItem(kDress, {{QStringLiteral("sku.51.quantity"), 0},
                                                   {QStringLiteral("sku.52.quantity"), 0}}));
        QVERIFY(m_folder->sim()->editItem(kScarf, {{QStringLiteral("num"), 0}}));
        CliResult r = cli({QStringLiteral("download"), QStringLiteral("source")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        // Three rows are below the rule's minimum of rows (10 by default): a small shop
        // whose few items sell out is not held.
        r = uploadStock({QStringLiteral("--dry-run"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("guards")).toArray().size(), 0);
        lowerZeroShareMinimum();

        r = uploadStock({QStringLiteral("--yes"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 4, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("result")).toString(), QStringLiteral("held"));
        QCOMPARE(r.json().value(QStringLiteral("guards")).toArray().size(), 1);
        QVERIFY2(r.errText().contains(QStringLiteral("库存清零检查")) &&
                     r.errText().contains(QStringLiteral(" 3 ")) &&
                     r.errText().contains(QStringLiteral(" 4 ")),
                 qPrintable(r.describe()));
        // The held run is in the history with its rule, as a held run of the window is.
        r = cli({QStringLiteral("history"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        const QJsonArray runs = r.json().value(QStringLiteral("runs")).toArray();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().toObject().value(QStringLiteral("result")).toString(),
                 QStringLiteral("held"));
        QVERIFY(runs.first()
                    .toObject()
                    .value(QStringLiteral("held_reason"))
                    .toString()
                    .contains(QStringLiteral("库存清零检查")));
        r = uploadStock({QStringLiteral("--dry-run")});
        QCOMPARE(r.exitCode, 4);
        r = cli({QStringLiteral("sync"), QStringLiteral("--account"), kSeller,
                 QStringLiteral("--once")});
        QVERIFY2(r.exitCode == 4, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QStringLiteral("库存清零检查")), qPrintable(r.describe()));
        QCOMPARE(writes(), 0);

        r = uploadStock({QStringLiteral("--yes"), QStringLiteral("--override-guards"),
                         QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("written")).toInt(), 3);
        QCOMPARE(r.json().value(QStringLiteral("overridden")).toBool(), true);
        QCOMPARE(shopQuantity(kMyScarf), 0);
        QCOMPARE(shopQuantity(kMyDress, 61), 0);
    }

    // The plan's one run let through the rules.
    void syncOverridesGuardsOnce()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->sim()->editItem(kDress, {{QStringLiteral("sku.51.quantity"), 0},
                                                   {QStringLiteral("sku.52.quantity"), 0}}));
        QVERIFY(m_folder->sim()->editItem(kScarf, {{QStringLiteral("num"), 0}}));
        lowerZeroShareMinimum();
        const CliResult r = cli({QStringLiteral("sync"), QStringLiteral("--account"), kSeller,
                                 QStringLiteral("--once"), QStringLiteral("--override-guards"),
                                 QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("held_runs")).toInt(), 0);
        QCOMPARE(writes(), 3);
        QCOMPARE(shopQuantity(kMyScarf), 0);
    }

    // The four paired rows' shop quantities, in the order of kStart.
    QList<qint64> shopQuantities() const
    {
        return {shopQuantity(kMyDress, 61), shopQuantity(kMyDress, 62), shopQuantity(kMyBag),
                shopQuantity(kMyScarf)};
    }
    CliResult uploadIncrement(const QStringList &extra = {}) const
    {
        return uploadStock(QStringList{QStringLiteral("--mode"), QStringLiteral("incremental"),
                                       QStringLiteral("--yes"), QStringLiteral("--json")} +
                           extra);
    }
    // History rows of every run whose outcome is still unknown.
    int unsettledRows() const
    {
        int n = -1;
        withDatabase([&n](const QSqlDatabase &db) {
            QSqlQuery q(db);
            n = q.exec(QStringLiteral("select count(*) from TB_RunRow where Result = 'unknown'")) &&
                        q.next()
                    ? q.value(0).toInt()
                    : -1;
            return true;
        });
        return n;
    }

    // A change whose answer never came is settled before anything more is sent: the next run
    // reads the shop, finds the change applied and never adds it again. The program killed
    // while the answer is delayed, the answer and every read-back lost, and the local save
    // failing after the shop took the change.
    void unknownChangeNeverSentTwice_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::newRow("killed while the answer is delayed") << QStringLiteral("kill");
        QTest::newRow("answer and every read-back lost") << QStringLiteral("drops");
        QTest::newRow("local save fails") << QStringLiteral("save");
    }
    void unknownChangeNeverSentTwice()
    {
        QFETCH(QString, loss);
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        // The incremental mode sends each row's new quantity as a change.
        const QList<qint64> before = shopQuantities();
        const QList<qint64> change{4, 1, 10, 3};
        QList<qint64> once;
        for (int i = 0; i < before.size(); ++i)
            once.append(before.at(i) + change.at(i));
        const auto changedRows = [&] {
            int n = 0;
            const QList<qint64> now = shopQuantities();
            for (int i = 0; i < now.size(); ++i)
                n += now.at(i) != before.at(i) ? 1 : 0;
            return n;
        };
        if (loss == u"kill") {
            QVERIFY(m_folder->sim()->injectFault(kUpdate, QStringLiteral("applylate"), 1,
                                                 {{QStringLiteral("delay_ms"), 60000}}));
            auto process =
                m_folder->start({QStringLiteral("upload"), QStringLiteral("stock"),
                                 QStringLiteral("--account"), kSeller, QStringLiteral("--mode"),
                                 QStringLiteral("incremental"), QStringLiteral("--yes")},
                                m_folder->environment());
            QVERIFY(process->waitForStarted());
            QVERIFY(test::waitUntil([&] { return changedRows() == 1; }, 30000));
            ::kill(pid_t(process->processId()), SIGKILL);
            QVERIFY(process->waitForFinished(30000));
        } else if (loss == u"drops") {
            // The first change (a SKU's) is carried out, its answer is a proxy's page, and no
            // read of a SKU ever arrives.
            QVERIFY(m_folder->sim()->injectFault(kUpdate, QStringLiteral("notxml")));
            QVERIFY(m_folder->sim()->injectFault(QStringLiteral("taobao.item.sku.get"),
                                                 QStringLiteral("drop"), 1,
                                                 {{QStringLiteral("times"), 1000}}));
            const CliResult r = uploadIncrement();
            // The shop may hold the change: never "nothing written".
            QVERIFY2(r.exitCode == 3, qPrintable(r.describe()));
            QCOMPARE(r.json().value(QStringLiteral("written")).toInt(), 0);
            QCOMPARE(r.json().value(QStringLiteral("outcome_unknown")).toBool(), true);
        } else {
            QVERIFY(withDatabase([](const QSqlDatabase &db) {
                QSqlQuery q(db);
                return q.exec(QStringLiteral("create trigger full_disk before update of num on "
                                             "TB_Object begin select raise(abort, 'database or "
                                             "disk is full'); end"));
            }));
            const CliResult r = uploadIncrement();
            QVERIFY2(r.exitCode == 3, qPrintable(r.describe()));
            QVERIFY(withDatabase([](const QSqlDatabase &db) {
                QSqlQuery q(db);
                return q.exec(QStringLiteral("drop trigger full_disk"));
            }));
        }
        QCOMPARE(changedRows(), 1);
        QCOMPARE(unsettledRows(), 1);

        const CliResult second = uploadIncrement();
        QVERIFY2(second.exitCode == 0, qPrintable(second.describe()));
        QCOMPARE(second.json().value(QStringLiteral("written")).toInt(), 3);
        QCOMPARE(shopQuantities(), once);
        QCOMPARE(unsettledRows(), 0);
        // Nothing is left to send: the settled row took the shop's quantity.
        const CliResult third = uploadIncrement();
        QVERIFY2(third.exitCode == 0, qPrintable(third.describe()));
        QCOMPARE(third.json().value(QStringLiteral("planned")).toInt(), 0);
        QCOMPARE(shopQuantities(), once);
    }

    // When the earlier write cannot be read back, the run stops naming it and sends nothing.
    void unsettledWriteThatCannotBeRead()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->sim()->injectFault(kUpdate, QStringLiteral("notxml")));
        QVERIFY(m_folder->sim()->injectFault(QStringLiteral("taobao.item.sku.get"),
                                             QStringLiteral("drop"), 1,
                                             {{QStringLiteral("times"), 200}}));
        QVERIFY(m_folder->sim()->injectFault(QStringLiteral("taobao.items.list.get"),
                                             QStringLiteral("drop"), 1,
                                             {{QStringLiteral("times"), 200}}));
        CliResult r = uploadIncrement();
        QVERIFY2(r.exitCode == 3, qPrintable(r.describe()));
        const QList<qint64> after = shopQuantities();
        const int sent = writes();
        r = uploadIncrement();
        QVERIFY2(r.exitCode == 1, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QStringLiteral("宝贝:6001 SKU:61")) ||
                     r.errText().contains(QStringLiteral("宝贝:6001 SKU:62")) ||
                     r.errText().contains(QStringLiteral("宝贝:6002")) ||
                     r.errText().contains(QStringLiteral("宝贝:6003")),
                 qPrintable(r.describe()));
        QCOMPARE(writes(), sent);
        QCOMPARE(shopQuantities(), after);
        QCOMPARE(unsettledRows(), 1);
    }

    // The demo shops' first sync goes through: the supplier's few sold-out items are below
    // the zero share's minimum of rows, so the plan is not held.
    void demoFirstSyncIsNotHeld()
    {
        m_folder = std::make_unique<CliFolder>();
        const QString error = m_folder->prepareDemo();
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const QString seller = QStringLiteral("测试卖家");
        CliResult r =
            cli({QStringLiteral("account"), QStringLiteral("add"), seller}, "seller123\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY(withDatabase([&](const QSqlDatabase &db) {
            return StoreSession(db, seller, QStringLiteral("demo-seller-session"),
                                QDateTime::currentDateTimeUtc().addDays(1))
                .ok;
        }));
        const auto urls = [this](qint64 first, int count) {
            QStringList out;
            for (int i = 0; i < count; ++i)
                out << url(first + i);
            return out;
        };
        r = cli(QStringList{QStringLiteral("address"), QStringLiteral("add"),
                            QStringLiteral("source")} +
                urls(1001001, 11));
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        r = cli(QStringList{QStringLiteral("address"), QStringLiteral("add"),
                            QStringLiteral("target")} +
                urls(2001001, 13));
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        r = cli({QStringLiteral("download"), QStringLiteral("target"), QStringLiteral("--account"),
                 seller});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        r = cli({QStringLiteral("sync"), QStringLiteral("--account"), seller,
                 QStringLiteral("--once"), QStringLiteral("--json")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(r.json().value(QStringLiteral("held_runs")).toInt(), 0);
        QVERIFY2(writes() > 0, qPrintable(r.describe()));
    }

    // Usage errors exit 2 and name what is wrong.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("named");
        QTest::newRow("unknown account")
            << QStringList{QStringLiteral("compare"), QStringLiteral("--account"),
                           QStringLiteral("无名")}
            << QStringLiteral("无名");
        QTest::newRow("unknown view")
            << QStringList{QStringLiteral("compare"), QStringLiteral("--account"), kSeller,
                           QStringLiteral("--view"), QStringLiteral("odd")}
            << QStringLiteral("odd");
        QTest::newRow("association out of range")
            << QStringList{QStringLiteral("compare"), QStringLiteral("--account"), kSeller,
                           QStringLiteral("--assoc"), QStringLiteral("9")}
            << QStringLiteral("--assoc");
        QTest::newRow("upload what")
            << QStringList{QStringLiteral("upload"), QStringLiteral("quantity"),
                           QStringLiteral("--account"), kSeller}
            << QStringLiteral("stock");
        QTest::newRow("mode") << QStringList{QStringLiteral("upload"),    QStringLiteral("stock"),
                                             QStringLiteral("--account"), kSeller,
                                             QStringLiteral("--mode"),    QStringLiteral("half")}
                              << QStringLiteral("--mode");
        QTest::newRow("every below the plan's minimum")
            << QStringList{QStringLiteral("sync"), QStringLiteral("--account"), kSeller,
                           QStringLiteral("--every"), QStringLiteral("4")}
            << QStringLiteral("--every");
        QTest::newRow("download by")
            << QStringList{QStringLiteral("download"),  QStringLiteral("target"),
                           QStringLiteral("--account"), kSeller,
                           QStringLiteral("--by"),      QStringLiteral("shop")}
            << QStringLiteral("--by");
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, named);
        const CliResult added =
            cli({QStringLiteral("account"), QStringLiteral("add"), kSeller}, "pw\n");
        QCOMPARE(added.exitCode, 0);
        const CliResult r = cli(arguments);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.errText().contains(named), qPrintable(r.describe()));
        QCOMPARE(writes(), 0);
    }

    // An error answer on the second write: the first row stays written, the run says so.
    void errorMidwayIsPartly()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->sim()->injectError(kUpdate, 15, QStringLiteral("Remote service error"), 2,
                                             QStringLiteral("isv.item-not-exist")));
        const CliResult r = uploadStock({QStringLiteral("--yes"), QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 3);
        QCOMPARE(r.json().value(QStringLiteral("written")).toInt(), 1);
        QCOMPARE(r.json().value(QStringLiteral("result")).toString(), QStringLiteral("failed"));
        QCOMPARE(writes(), 2);
        QCOMPARE(shopQuantity(kMyScarf), 2);
        // The history says what the exit code says.
        const CliResult h = m_folder->run({QStringLiteral("history"), QStringLiteral("--json")});
        QVERIFY2(h.exitCode == 0, qPrintable(h.describe()));
        const QJsonArray runs = h.json().value(QStringLiteral("runs")).toArray();
        QVERIFY(!runs.isEmpty());
        QCOMPARE(runs.first().toObject().value(QStringLiteral("result")).toString(),
                 QStringLiteral("partly"));
    }

    // Ctrl+C after the first write: nothing more goes out, and the exit says the run is partly
    // done.
    void interruptDuringUpload()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        QVERIFY(m_folder->sim()->injectDelay(kUpdate, 1500, 2));
        QProcess process;
        process.setProcessEnvironment(m_folder->environment());
        process.start(CliFolder::programPath(),
                      {QStringLiteral("upload"), QStringLiteral("stock"),
                       QStringLiteral("--account"), kSeller, QStringLiteral("--yes")});
        QVERIFY(process.waitForStarted());
        process.closeWriteChannel();
        // The first row is written; the second is held in topsim for a while.
        QVERIFY(test::waitUntil([&] { return shopQuantity(kMyDress, 61) == 4; }, 30000));
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == 3, qPrintable(err));
        QVERIFY(writes() <= 2);
        QCOMPARE(shopQuantity(kMyScarf), 2);
    }

    // A repeated plan runs again an interval after each run and stops on TERM: 0 while it
    // waits, 1 in a step that had changed nothing.
    void everyUntilStopped()
    {
        prepareDownloaded();
        if (QTest::currentTestFailed())
            return;
        const auto downloads = [&] {
            return m_folder->sim()->gatewayCalls(QStringLiteral("taobao.items.list.get")).size();
        };
        const qsizetype before = downloads();
        QProcess process;
        process.setProcessEnvironment(m_folder->environment());
        process.start(CliFolder::programPath(),
                      {QStringLiteral("sync"), QStringLiteral("--account"), kSeller,
                       QStringLiteral("--every"), QStringLiteral("5"), QStringLiteral("--json")});
        QVERIFY(process.waitForStarted());
        process.closeWriteChannel();
        // The first run uploads; the second finds the shop in line.
        QVERIFY(test::waitUntil([&] { return downloads() >= before + 2; }, 30000));
        QCOMPARE(shopQuantity(kMyScarf), 3);
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        const CliResult r{process.exitCode(), false, process.readAllStandardOutput(),
                          process.readAllStandardError()};
        const QJsonObject doc = r.json();
        QVERIFY2(doc.value(QStringLiteral("runs")).toInt() >= 1, qPrintable(r.describe()));
        QCOMPARE(doc.value(QStringLiteral("interrupted")).toBool(), true);
        QCOMPARE(doc.value(QStringLiteral("failed_runs")).toInt(), 0);
        const bool inStep = doc.value(QStringLiteral("stopped_in_step")).toBool();
        QVERIFY2(r.exitCode == (inStep ? 1 : 0), qPrintable(r.describe()));
        QCOMPARE(writes(), 3);
    }
};

QTEST_GUILESS_MAIN(CliJobsTest)
#include "test_clijobs.moc"
