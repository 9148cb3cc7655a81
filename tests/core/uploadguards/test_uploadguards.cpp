#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobestimate.h"
#include "core/jobs/jobtypes.h"
#include "core/source/sourcedownloadjob.h"
#include "core/source/sourcerecord.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/runhistory.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/syncplan.h"
#include "core/sync/uploadguards.h"
#include "core/target/comparison.h"
#include "core/target/formulasettings.h"
#include "core/target/targetdownloadjob.h"
#include "dbtests.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::RunToEnd;
using sp::test::scalar;
using sp::test::SimContext;
using sp::test::startSimOn;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kSupplier = QStringLiteral("源店");
const QString kSeller = QStringLiteral("目标店");
const QString kSession = QStringLiteral("guard-session-key");
const QString kUpdate = QStringLiteral("taobao.item.quantity.update");
constexpr qint64 kFirstSource = 5001;
constexpr qint64 kFirstTarget = 6001;
constexpr int kItems = 10;
constexpr qint64 kTargetNum = 3;

// The supplier's items 5001.. with 10 + i in stock at 20.00; the seller's 6001.. paired with
// them by main merchant code, 3 in stock at 40.00.
QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kSupplier, QStringLiteral("supplier.taobao.com"), 0, true})
        .shop({kSeller, QStringLiteral("seller.taobao.com"), 0});
    QList<WorldBuilder::ItemRow> source = sp::test::NumberedItems(kFirstSource, kItems);
    QList<WorldBuilder::ItemRow> target = sp::test::NumberedItems(kFirstTarget, kItems);
    for (int i = 0; i < kItems; ++i) {
        source[i].num = 10 + i;
        source[i].price = QStringLiteral("20.00");
        target[i].num = kTargetNum;
        target[i].price = QStringLiteral("40.00");
        target[i].outerId = source[i].outerId;
    }
    w.items(kSupplier, source).items(kSeller, target);
    w.sellers({{kSeller, QStringLiteral("pw"), kSession}});
    return w.write(folder);
}

GuardRow stockRow(int i, const QString &before, const QString &after)
{
    return {kSeller, QString::number(kFirstTarget + i), QString(), QString(), before, after};
}

GuardRow priceRow(const QString &before, const QString &after)
{
    return {kSeller, QString::number(kFirstTarget), QString(), QStringLiteral("帆布包"), before,
            after};
}

void setCounts(const QString &last, const QString &previous, const QString &accepted,
               bool incomplete)
{
    const Settings s(Database::connection());
    for (const auto &[key, value] : {std::pair{Setting::SourceRowsLast, last},
                                     std::pair{Setting::SourceRowsPrevious, previous},
                                     std::pair{Setting::SourceRowsAccepted, accepted}}) {
        QVERIFY(s.ensure(key));
        if (!value.isEmpty())
            QVERIFY(s.setInt(key, value.toInt()));
    }
    QVERIFY(s.ensure(Setting::SourceDownloadIncomplete));
    QVERIFY(s.setFlag(Setting::SourceDownloadIncomplete, incomplete));
}

// The seller's rows as the comparison pairs them, every one of them.
std::vector<ListRow> comparisonRows(ComparisonMode mode = ComparisonMode::Differing)
{
    ComparisonQuery q;
    q.mode = mode;
    q.accounts = kSeller;
    q.formulas = LoadFormulaSettings(Database::connection()).settings;
    return ComparisonList(Database::connection()).build(q).rows;
}

// A sync plan whose steps are the jobs themselves: download, comparison, upload.
struct JobSteps final : SyncPlanSteps
{
    SyncPlan *plan = nullptr;
    SourceDownloadJob download;
    StockUploadJob upload;
    int uploadsStarted = 0;

    JobSteps()
    {
        QObject::connect(&download, &Job::ended, [this](const JobEnd &end) {
            plan->downloadEnded(plan->run(), end.kind == JobEndKind::Completed);
        });
        QObject::connect(&upload, &Job::ended, [this](const JobEnd &end) {
            plan->uploadEnded(plan->run(), end.kind == JobEndKind::Completed);
        });
    }
    bool busy() const override { return download.isRunning() || upload.isRunning(); }
    bool startDownload(quint64 run) override
    {
        Q_UNUSED(run)
        return download.start(SimContext(*sim)) == JobStart::Started;
    }
    void rebuildList(quint64 run) override
    {
        upload.setRows(StockUploadRows(comparisonRows()));
        QTimer::singleShot(0, plan, [this, run] { plan->listRebuilt(run, true); });
    }
    SyncUploadStart startUpload(quint64 run, const TopContext &context) override
    {
        ++uploadsStarted;
        upload.setGuards(plan->uploadGuards());
        upload.setPlanRunning(true);
        switch (upload.start(context)) {
        case JobStart::Started:
            return SyncUploadStart::Started;
        case JobStart::NothingToDo:
            if (!upload.heldText().isEmpty()) {
                plan->uploadHeld(run, upload.heldText());
                return SyncUploadStart::Held;
            }
            return SyncUploadStart::NothingTicked;
        default:
            return SyncUploadStart::Refused;
        }
    }
    const TopsimProcess *sim = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(sp::GuardPlan)

class UploadGuardsTest final : public QObject
{
    Q_OBJECT

    TopContext sellerContext() const { return SimContext(*m_sim, kSession, kSeller); }
    qint64 shopNum(qint64 numIid) const
    {
        return m_sim->item(numIid).value(QStringLiteral("num")).toInteger(-1);
    }
    QString shopPrice(qint64 numIid) const
    {
        return m_sim->item(numIid).value(QStringLiteral("price")).toString();
    }

    // topsim with both shops; the source list holds the supplier's items, the target list the
    // seller's, and both have been downloaded once.
    void startShops()
    {
        m_sim = startSimOn(m_world, writeWorld, m_home.path());
        QVERIFY(m_sim);
        for (int i = 0; i < kItems; ++i)
            exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 1, '%1'), "
                                "(1, 1, '%2')")
                     .arg(kFirstSource + i)
                     .arg(kFirstTarget + i));
        TargetDownloadJob target;
        QCOMPARE(RunToEnd(target, sellerContext()).kind, JobEndKind::Completed);
        downloadSource(JobEndKind::Completed);
    }
    void downloadSource(JobEndKind expected)
    {
        SourceDownloadJob source;
        QCOMPARE(RunToEnd(source, SimContext(*m_sim)).kind, expected);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
    }
    void init()
    {
        m_config = appConfig();
        m_data = std::make_unique<QTemporaryDir>();
        const auto opened = Database::open(m_data->filePath(QStringLiteral("TBData/TBData.db")));
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void cleanup()
    {
        m_sim.reset();
        Database::close();
        m_data.reset();
        setAppConfig(m_config);
    }

    // Each rule at its limit, just inside it and past it, with the text naming the numbers;
    // a rule switched off never trips.
    void rulesAtTheirLimits_data()
    {
        QTest::addColumn<GuardPlan>("plan");
        QTest::addColumn<QStringList>("counts"); // last, previous, accepted, incomplete
        QTest::addColumn<bool>("switchedOff");
        QTest::addColumn<int>("rule"); // -1: none trips
        QTest::addColumn<QString>("text");

        const QStringList noCounts{QString(), QString(), QString(), QStringLiteral("0")};
        auto zeros = [](int zeroing, int alreadyZero) {
            GuardPlan p;
            p.pairedRows = 10;
            for (int i = 0; i < zeroing; ++i)
                p.rows.append(stockRow(i, QStringLiteral("5"), QStringLiteral("0")));
            for (int i = 0; i < alreadyZero; ++i)
                p.rows.append(stockRow(10 + i, QStringLiteral("0"), QStringLiteral("0")));
            p.rows.append(stockRow(20, QStringLiteral("5"), QStringLiteral("8")));
            return p;
        };
        const int zero = int(GuardRule::ZeroShare);
        QTest::newRow("zero share at 20%") << zeros(2, 0) << noCounts << false << -1 << QString();
        QTest::newRow("zero share below") << zeros(1, 0) << noCounts << false << -1 << QString();
        QTest::newRow("zero share above")
            << zeros(3, 0) << noCounts << false << zero
            << QStringLiteral(
                   "库存清零检查: 将有 3 个已配对宝贝的库存改为 0, 占全部 10 个已配对宝贝"
                   "的 30%, 超过上限 20%.");
        QTest::newRow("rows at 0 already do not count")
            << zeros(2, 2) << noCounts << false << -1 << QString();
        QTest::newRow("zero share off") << zeros(9, 0) << noCounts << true << -1 << QString();
        {
            // Fewer paired rows stated than rows going out: the rows themselves count.
            GuardPlan p = zeros(3, 0);
            p.pairedRows = 0;
            QTest::newRow("paired count below the plan")
                << p << noCounts << false << zero
                << QStringLiteral("库存清零检查: 将有 3 个已配对宝贝的库存改为 0, 占全部 4 个"
                                  "已配对宝贝的 75%, 超过上限 20%.");
        }

        GuardPlan one;
        one.rows.append(stockRow(0, QStringLiteral("5"), QStringLiteral("6")));
        one.pairedRows = 10;
        const int source = int(GuardRule::SourceShrink);
        auto counts = [](const char *last, const char *previous, const char *accepted,
                         bool incomplete) {
            return QStringList{QString::fromLatin1(last), QString::fromLatin1(previous),
                               QString::fromLatin1(accepted),
                               incomplete ? QStringLiteral("1") : QStringLiteral("0")};
        };
        QTest::newRow("source at 70%")
            << one << counts("70", "100", "", false) << false << -1 << QString();
        QTest::newRow("source above the share")
            << one << counts("71", "100", "", false) << false << -1 << QString();
        QTest::newRow("source under the share")
            << one << counts("69", "100", "", false) << false << source
            << QStringLiteral("源宝贝数量检查: 源宝贝现有 69 行, 只有之前完整下载时 100 行的 "
                              "69%, 低于下限 70%.");
        // A shrunken source that was downloaded twice is still measured against the count the
        // last run that went out (or was held) left.
        QTest::newRow("source measured against the kept count")
            << one << counts("50", "50", "100", false) << false << source
            << QStringLiteral("源宝贝数量检查: 源宝贝现有 50 行, 只有之前完整下载时 100 行的 "
                              "50%, 低于下限 70%.");
        QTest::newRow("source grown since the last upload")
            << one << counts("90", "10", "100", false) << false << -1 << QString();
        QTest::newRow("first download: nothing to compare")
            << one << counts("5", "", "", false) << false << -1 << QString();
        QTest::newRow("download did not complete")
            << one << counts("100", "100", "", true) << false << source
            << QStringLiteral(
                   "源宝贝数量检查: 上次下载源宝贝库存数据没有完成, 源宝贝数据可能不全.");
        QTest::newRow("source off")
            << one << counts("1", "100", "", true) << true << -1 << QString();

        auto price = [](const char *before, const char *after) {
            GuardPlan p;
            p.kind = GuardPlan::Kind::Price;
            p.rows.append(priceRow(QString::fromLatin1(before), QString::fromLatin1(after)));
            return p;
        };
        const int drop = int(GuardRule::PriceDrop);
        QTest::newRow("price falls by 50%")
            << price("100", "50.00") << noCounts << false << -1 << QString();
        QTest::newRow("price falls by less")
            << price("100", "60") << noCounts << false << -1 << QString();
        QTest::newRow("price falls by a cent more")
            << price("100.00", "49.99") << noCounts << false << drop
            << QStringLiteral("降价检查: 有 1 个宝贝的价格将下降超过 50% 或降为 0, 第一个是 宝贝 "
                              "6001 (帆布包): 100 → 49.99, 下降 50%.");
        QTest::newRow("price falls by more")
            << price("100.00", "49") << noCounts << false << drop
            << QStringLiteral("降价检查: 有 1 个宝贝的价格将下降超过 50% 或降为 0, 第一个是 宝贝 "
                              "6001 (帆布包): 100 → 49, 下降 51%.");
        QTest::newRow("price to 0")
            << price("3", "0") << noCounts << false << drop
            << QStringLiteral("降价检查: 有 1 个宝贝的价格将下降超过 50% 或降为 0, 第一个是 宝贝 "
                              "6001 (帆布包): 3 → 0.");
        QTest::newRow("price rises") << price("10", "90") << noCounts << false << -1 << QString();
        QTest::newRow("price off") << price("100", "0") << noCounts << true << -1 << QString();

        auto many = [](int n) {
            GuardPlan p;
            p.pairedRows = 100;
            for (int i = 0; i < n; ++i)
                p.rows.append(stockRow(i, QStringLiteral("5"), QStringLiteral("6")));
            return p;
        };
        const int rows = int(GuardRule::RowCount);
        QTest::newRow("rows at the limit") << many(5) << noCounts << false << -1 << QString();
        QTest::newRow("rows under the limit") << many(4) << noCounts << false << -1 << QString();
        QTest::newRow("rows past the limit")
            << many(6) << noCounts << false << rows
            << QStringLiteral("修改行数检查: 本次将修改 6 行, 超过上限 5 行.");
        QTest::newRow("rows off") << many(60) << noCounts << true << -1 << QString();
    }
    void rulesAtTheirLimits()
    {
        QFETCH(GuardPlan, plan);
        QFETCH(QStringList, counts);
        QFETCH(bool, switchedOff);
        QFETCH(int, rule);
        QFETCH(QString, text);
        setCounts(counts.at(0), counts.at(1), counts.at(2), counts.at(3) == u"1");
        GuardSettings settings;
        settings.rowLimitOn = true;
        settings.rowLimit = 5;
        settings.zeroShareMinRows = 1; // the shares alone; the minimum has its own test
        if (switchedOff)
            settings = GuardSettings{false, 20, false, 70, false, 50, false, 5};
        const GuardVerdict v = EvaluateGuards(plan, Database::connection(), settings);
        if (rule < 0) {
            QVERIFY2(!v.held(), qPrintable(v.text()));
            return;
        }
        QCOMPARE(v.trips.size(), 1);
        QVERIFY(v.tripped(GuardRule(rule)));
        QCOMPARE(v.text(), text);
        QVERIFY(GuardHeldText(v).endsWith(text));
    }

    // The zero share trips only from its minimum of rows on, whatever the share: a small
    // shop whose few items sell out is not held.
    void zeroShareNeedsItsMinimumOfRows_data()
    {
        QTest::addColumn<int>("zeroing");
        QTest::addColumn<int>("paired");
        QTest::addColumn<int>("minRows");
        QTest::addColumn<bool>("trips");
        const int byDefault = GuardSettings::kDefaultZeroShareMinRows;
        QTest::newRow("3 of 4, default minimum") << 3 << 4 << byDefault << false;
        QTest::newRow("3 of 4, minimum 3") << 3 << 4 << 3 << true;
        QTest::newRow("9 of 30, default minimum") << 9 << 30 << byDefault << false;
        QTest::newRow("10 of 40, default minimum") << 10 << 40 << byDefault << true;
        QTest::newRow("10 of 60, under the share") << 10 << 60 << byDefault << false;
    }
    void zeroShareNeedsItsMinimumOfRows()
    {
        QFETCH(int, zeroing);
        QFETCH(int, paired);
        QFETCH(int, minRows);
        QFETCH(bool, trips);
        QCOMPARE(GuardSettings{}.zeroShareMinRows, 10);
        GuardPlan plan;
        plan.pairedRows = paired;
        for (int i = 0; i < zeroing; ++i)
            plan.rows.append(stockRow(i, QStringLiteral("5"), QStringLiteral("0")));
        GuardSettings settings;
        settings.zeroShareMinRows = minRows;
        QCOMPARE(
            EvaluateGuards(plan, Database::connection(), settings).tripped(GuardRule::ZeroShare),
            trips);
    }

    // Stored limits, their defaults, the INI over the database, and entries refused with a
    // message.
    void settingsStoredAndFixedByIni()
    {
        const QSqlDatabase db = Database::connection();
        QCOMPARE(LoadGuardSettings(db), GuardSettings{});
        GuardSettings mine{false, 35, true, 60, true, 0, true, 250};
        mine.zeroShareMinRows = 4;
        QVERIFY(SaveGuardSettings(db, mine));
        QCOMPARE(LoadGuardSettings(db), mine);
        QVERIFY(!GuardIniPinned().any());

        // A value out of range is never stored.
        GuardSettings bad = mine;
        bad.priceDropPercent = 101;
        QVERIFY(!ValidateGuardSettings(bad).isEmpty());
        QVERIFY(!SaveGuardSettings(db, bad));
        QCOMPARE(LoadGuardSettings(db), mine);

        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("StockPilot.ini"));
        {
            QFile f(ini);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Guards]\nZeroShareOn=true\nZeroSharePercent=10\nRowLimit=abc\n"
                    "PriceDropPercent=150\n");
        }
        AppConfig config = appConfig();
        config.applyIni(ini);
        setAppConfig(config);
        GuardSettings expected = mine;
        expected.zeroShareOn = true;
        expected.zeroSharePercent = 10; // unreadable INI values leave the database's
        QCOMPARE(LoadGuardSettings(db), expected);
        const GuardIniPins pins = GuardIniPinned();
        QVERIFY(pins.zeroShare);
        QVERIFY(!pins.rowLimit);
        QVERIFY(!pins.priceDrop);
    }

    void entriesChecked_data()
    {
        QTest::addColumn<bool>("percent");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("value"); // -1: refused
        QTest::addColumn<QString>("message");
        QTest::newRow("plain") << true << QStringLiteral("20") << 20 << QString();
        QTest::newRow("with % and blanks") << true << QStringLiteral(" 35 % ") << 35 << QString();
        QTest::newRow("100") << true << QStringLiteral("100") << 100 << QString();
        QTest::newRow("text") << true << QStringLiteral("二十") << -1
                              << QStringLiteral("\"二十\" 不是整数, 请输入 0 到 100 之间的百分比.");
        QTest::newRow("decimal") << true << QStringLiteral("20.5") << -1
                                 << QStringLiteral(
                                        "\"20.5\" 不是整数, 请输入 0 到 100 之间的百分比.");
        QTest::newRow("negative") << true << QStringLiteral("-5") << -1
                                  << QStringLiteral("百分比不能是负数, 请输入 0 到 100 之间的数.");
        QTest::newRow("above 100")
            << true << QStringLiteral("101") << -1
            << QStringLiteral("百分比不能超过 100, 请输入 0 到 100 之间的数.");
        QTest::newRow("empty") << true << QString() << -1
                               << QStringLiteral("\"\" 不是整数, 请输入 0 到 100 之间的百分比.");
        QTest::newRow("rows") << false << QStringLiteral("1000") << 1000 << QString();
        QTest::newRow("rows 0") << false << QStringLiteral("0") << -1
                                << QStringLiteral("行数上限必须大于 0.");
        QTest::newRow("rows negative")
            << false << QStringLiteral("-3") << -1 << QStringLiteral("行数上限必须大于 0.");
        QTest::newRow("rows past int") << false << QStringLiteral("99999999999") << -1
                                       << QStringLiteral("\"99999999999\" 不是整数, 请输入大于 0 "
                                                         "的行数.");
    }
    void entriesChecked()
    {
        QFETCH(bool, percent);
        QFETCH(QString, entry);
        QFETCH(int, value);
        QFETCH(QString, message);
        QString said;
        const std::optional<int> got =
            percent ? ParseGuardPercent(entry, &said) : ParseGuardRowLimit(entry, &said);
        QCOMPARE(got.value_or(-1), value);
        QCOMPARE(said, message);
    }

    // The counts a source download leaves: a complete run records its rows and hands the last
    // count on; a run that does not complete leaves the mark and the counts; the next complete
    // one clears it.
    void sourceCountsAcrossDownloads()
    {
        startShops();
        SourceCountRecord r = ReadSourceCountRecord(Database::connection());
        QCOMPARE(r.lastRows, std::optional<int>(kItems));
        QCOMPARE(r.previousRows, std::optional<int>());
        QVERIFY(!r.incomplete);

        QVERIFY(m_sim->injectError(QStringLiteral("taobao.items.list.get"), 7,
                                   QStringLiteral("App Call Limited")));
        downloadSource(JobEndKind::CallLimited);
        r = ReadSourceCountRecord(Database::connection());
        QVERIFY(r.incomplete);
        QCOMPARE(r.lastRows, std::optional<int>(kItems));
        GuardPlan plan;
        plan.rows.append(stockRow(0, QStringLiteral("3"), QStringLiteral("10")));
        QVERIFY(EvaluateGuards(plan, Database::connection()).tripped(GuardRule::SourceShrink));

        // The supplier's shop answers with half its items.
        for (int i = kItems / 2; i < kItems; ++i)
            QVERIFY(m_sim->removeItem(kFirstSource + i));
        downloadSource(JobEndKind::Completed);
        r = ReadSourceCountRecord(Database::connection());
        QVERIFY(!r.incomplete);
        QCOMPARE(r.lastRows, std::optional<int>(kItems / 2));
        QCOMPARE(r.previousRows, std::optional<int>(kItems));
        const GuardVerdict v = EvaluateGuards(plan, Database::connection());
        QVERIFY(v.tripped(GuardRule::SourceShrink));
        QVERIFY2(v.text().contains(QStringLiteral("源宝贝现有 5 行, 只有之前完整下载时 10 行")),
                 qPrintable(v.text()));
    }

    // A supplier shop that answers with half its items holds the plan's run: nothing reaches
    // the seller's shop, the plan says why and waits for its next run, and a run let through
    // goes out and is the new measure.
    void halfSourceHoldsPlanRun()
    {
        startShops();
        for (int i = kItems / 2; i < kItems; ++i)
            QVERIFY(m_sim->removeItem(kFirstSource + i));
        JobSteps steps;
        steps.sim = m_sim.get();
        SyncPlan plan(&steps);
        steps.plan = &plan;
        plan.setDatabase(Database::connection());
        SyncSettings settings;
        settings.interval = SyncSettings::kMinimumInterval;
        QVERIFY(plan.start(settings, kSeller, sellerContext()));
        QVERIFY(sp::test::waitUntil([&] { return plan.runsEnded() >= 1; }, 60000));

        QVERIFY(plan.lastRunHeld());
        QVERIFY(!plan.lastRunFailed());
        QCOMPARE(plan.state(), SyncPlan::State::Waiting);
        QCOMPARE(steps.uploadsStarted, 1);
        QVERIFY(plan.lastHeldReason().contains(QStringLiteral("源宝贝现有 5 行")));
        QVERIFY2(plan.hint().contains(QStringLiteral("上传已暂停")) &&
                     plan.hint().contains(plan.lastHeldReason()),
                 qPrintable(plan.hint()));
        QVERIFY(m_sim->gatewayCalls(kUpdate).isEmpty());
        for (int i = 0; i < kItems; ++i)
            QCOMPARE(shopNum(kFirstTarget + i), kTargetNum);
        QVERIFY(steps.upload.guardVerdict().tripped(GuardRule::SourceShrink));
        // The history holds the run as held, with the reason.
        QList<RunRecord> runs = RunHistory(Database::connection()).runs();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().outcome, RunOutcome::Held);
        QCOMPARE(runs.first().origin.trigger, RunTrigger::Plan);
        QCOMPARE(runs.first().heldReason, plan.lastHeldReason());
        // The items the shop left out are not forgotten: their pairs would go to 0 with the
        // rest.
        QCOMPARE(runs.first().planned, kItems);
        // The full shop stays the measure, whatever the next downloads bring.
        QCOMPARE(ReadSourceCountRecord(Database::connection()).acceptedRows,
                 std::optional<int>(kItems));

        // The next run finds the same half shop, measured against the full one still; let it
        // through: the paired rows go out, those of the missing half as 0.
        plan.overrideGuardsOnce();
        QVERIFY(sp::test::waitUntil([&] { return plan.runsEnded() >= 2; }, 60000));
        QVERIFY2(!plan.lastRunHeld() && !plan.lastRunFailed(), qPrintable(plan.hint()));
        QVERIFY(steps.upload.overridden());
        runs = RunHistory(Database::connection()).runs();
        QCOMPARE(runs.size(), 2);
        QCOMPARE(runs.first().outcome, RunOutcome::Completed);
        QVERIFY(runs.first().origin.overrideGuards);
        QCOMPARE(RunHistory(Database::connection()).rows(runs.first().id).size(), kItems);
        QCOMPARE(m_sim->gatewayCalls(kUpdate).size(), kItems);
        QCOMPARE(shopNum(kFirstTarget), 10);
        QCOMPARE(shopNum(kFirstTarget + kItems - 1), 0);
        // What went out is the measure now: the same half shop passes.
        QCOMPARE(ReadSourceCountRecord(Database::connection()).acceptedRows,
                 std::optional<int>(kItems / 2));
        QCOMPARE(plan.uploadGuards(), GuardUse::Check);
        plan.cancel();
    }

    // Items the supplier shows with no stock go to 0 on more than a fifth of the paired rows:
    // the stock upload holds by itself (the paired rows counted in the database), and lets the
    // run through when told.
    void zeroedSupplierHoldsStockUpload()
    {
        startShops();
        // Ten paired rows: the minimum of rows is lowered so that three can trip the share.
        GuardSettings guards = LoadGuardSettings(Database::connection());
        guards.zeroShareMinRows = 3;
        QVERIFY(SaveGuardSettings(Database::connection(), guards));
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_sim->editItem(kFirstSource + i, {{QStringLiteral("num"), 0}}));
        downloadSource(JobEndKind::Completed);
        const QList<StockUploadRow> rows = StockUploadRows(comparisonRows());
        QCOMPARE(rows.size(), kItems);

        StockUploadJob job;
        job.setRows(rows);
        const GuardVerdict asked = job.checkGuards();
        QVERIFY(asked.tripped(GuardRule::ZeroShare));
        QVERIFY2(asked.text().contains(QStringLiteral("将有 3 个已配对宝贝的库存改为 0, 占全部 "
                                                      "10 个已配对宝贝的 30%")),
                 qPrintable(asked.text()));
        QVERIFY(GuardQuestionText(asked).contains(asked.text()));
        QCOMPARE(job.start(sellerContext()), JobStart::NothingToDo);
        QCOMPARE(job.heldText(), GuardHeldText(asked));
        QVERIFY(m_sim->gatewayCalls(kUpdate).isEmpty());

        job.setGuards(GuardUse::Override);
        const JobEnd end = RunToEnd(job, sellerContext());
        QCOMPARE(end.kind, JobEndKind::Completed);
        QVERIFY(job.overridden());
        QVERIFY(job.lastRunOrigin().overrideGuards);
        QCOMPARE(shopNum(kFirstTarget), 0);
        QCOMPARE(shopNum(kFirstTarget + 3), 13);
    }

    // A formula that halves the supplier's price trips the price rule on a price upload.
    void halvingPriceFormulaHoldsPriceUpload()
    {
        startShops();
        FormulaSettings formulas;
        formulas.price.on = true;
        formulas.price.multiplier = 50;
        QVERIFY(SaveFormulaSettings(Database::connection(), formulas));
        QList<PriceRow> rows;
        for (const ListRow &r : comparisonRows(ComparisonMode::All))
            rows.append(PriceRow::fromListRow(r));
        QCOMPARE(rows.size(), kItems);
        QCOMPARE(rows.first().price, QStringLiteral("10"));

        const QString pricedBefore = shopPrice(kFirstTarget);
        PriceUploadJob job;
        job.setRows(rows);
        QCOMPARE(job.start(sellerContext()), JobStart::NothingToDo);
        QVERIFY(job.guardVerdict().tripped(GuardRule::PriceDrop));
        QVERIFY2(job.heldText().contains(QStringLiteral("有 10 个宝贝的价格将下降超过 50%")),
                 qPrintable(job.heldText()));
        QCOMPARE(job.skippedText(), job.heldText());
        QCOMPARE(shopPrice(kFirstTarget), pricedBefore);
        QVERIFY(m_sim->gatewayCalls(QStringLiteral("taobao.item.price.update")).isEmpty());

        // A formula that takes off less passes.
        formulas.price.multiplier = 150;
        QVERIFY(SaveFormulaSettings(Database::connection(), formulas));
        rows.clear();
        for (const ListRow &r : comparisonRows(ComparisonMode::All))
            rows.append(PriceRow::fromListRow(r));
        job.setRows(rows);
        QCOMPARE(job.checkGuards().held(), false);
    }

    // The estimate counts the requests a run then sends.
    void estimateMatchesRequestsSent()
    {
        startShops();
        // 45 source ids: three batches of 20.
        for (int i = 0; i < 35; ++i)
            exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 1, '%1')")
                     .arg(9000 + i));
        SourceDownloadJob source;
        const JobEstimate sourceEstimate = EstimateJob(source);
        QCOMPARE(sourceEstimate.requests, 3);
        const qsizetype before = m_sim->gatewayCalls().size();
        QCOMPARE(RunToEnd(source, SimContext(*m_sim)).kind, JobEndKind::Completed);
        QCOMPARE(m_sim->gatewayCalls().size() - before, sourceEstimate.requests);

        // Rows the upload would not send (a repeated SKU, a value that is no count) are not
        // counted.
        QList<StockUploadRow> rows = StockUploadRows(comparisonRows());
        QCOMPARE(rows.size(), kItems);
        rows.append(rows.first());
        rows[1].source = QStringLiteral("x");
        StockUploadJob upload;
        upload.setRows(rows);
        const JobEstimate uploadEstimate = EstimateJob(upload);
        QCOMPARE(uploadEstimate.requests, kItems - 1);
        QCOMPARE(uploadEstimate.pacingMs, upload.pacingMs());
        QCOMPARE(RunToEnd(upload, sellerContext()).kind, JobEndKind::Completed);
        QCOMPARE(m_sim->gatewayCalls(kUpdate).size(), uploadEstimate.requests);

        QCOMPARE(uploadEstimate.text(), QStringLiteral("约 9 个请求, 预计不到 1 分钟"));
        QCOMPARE((JobEstimate{400, 200}).text(), QStringLiteral("约 400 个请求, 预计 4 分钟"));
        // Under a minute is said so, not rounded up to one.
        QCOMPARE((JobEstimate{119, 200}).text(), QStringLiteral("约 119 个请求, 预计不到 1 分钟"));
        QCOMPARE((JobEstimate{120, 200}).text(), QStringLiteral("约 120 个请求, 预计 1 分钟"));
        QCOMPARE((JobEstimate{0, 200}).text(), QStringLiteral("约 0 个请求, 预计 0 分钟"));
    }

private:
    AppConfig m_config;
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
    std::unique_ptr<QTemporaryDir> m_data;
};

QTEST_GUILESS_MAIN(UploadGuardsTest)
#include "test_uploadguards.moc"
