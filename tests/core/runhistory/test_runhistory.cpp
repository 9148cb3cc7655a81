#include "core/base/appconfig.h"
#include "core/base/money.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/datamodule.h"
#include "core/db/runhistorytables.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/listingjob.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/runhistory.h"
#include "core/sync/stockuploadjob.h"
#include "dbtests.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimeZone>

#include <functional>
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

const QString kNick = QStringLiteral("目标店");
const QString kSession = QStringLiteral("history-session");
const QString kRefused = QStringLiteral("Remote service error");
const QString kChildArg = QStringLiteral("--upload-child");

constexpr qint64 kOnSale = 7001;  // 7001..7003 on sale, 5 each, price 10.00
constexpr qint64 kInStock = 7101; // 7101..7103 in the warehouse, 2 each
constexpr qint64 kMany = 7201;    // 7201..7240 on sale, 5 each, for the kill
constexpr int kManyCount = 40;

QString writeWorld(const QString &folder)
{
    WorldBuilder w;
    w.shop({kNick, QStringLiteral("target.taobao.com"), 0});
    QList<WorldBuilder::ItemRow> items;
    for (int i = 0; i < 3; ++i) {
        items.append({kOnSale + i, QStringLiteral("在售 %1").arg(i + 1), QStringLiteral("10.00"), 5,
                      QStringLiteral("onsale"), QStringLiteral("A%1").arg(i)});
        items.append({kInStock + i, QStringLiteral("仓库 %1").arg(i + 1), QStringLiteral("10.00"),
                      2, QStringLiteral("instock"), QStringLiteral("B%1").arg(i)});
    }
    for (int i = 0; i < kManyCount; ++i)
        items.append({kMany + i, QStringLiteral("批量 %1").arg(i + 1), QStringLiteral("10.00"), 5,
                      QStringLiteral("onsale"), QStringLiteral("C%1").arg(i)});
    w.items(kNick, items);
    w.sellers({{kNick, QStringLiteral("pw"), kSession, QStringLiteral("item,usergrade")}});
    return w.write(folder);
}

QString addObject(qint64 numIid, const QString &title, qint64 num, const QString &status)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, price, "
                             "approve_status, bcheck) values (?, ?, ?, '', ?, 10, ?, 1)"));
    q.addBindValue(kNick);
    q.addBindValue(title);
    q.addBindValue(QString::number(numIid));
    q.addBindValue(num);
    q.addBindValue(status);
    if (!q.exec())
        return QStringLiteral("<failed: %1>").arg(q.lastError().text());
    return q.lastInsertId().toString();
}

QString addStored(qint64 numIid, const QString &title)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("insert into TB_Object_Inventory (title, num_iid, num, nick, "
                             "approve_status, list_time) values (?, ?, 2, ?, 'instock', "
                             "'2024-01-01 08:00:00')"));
    q.addBindValue(title);
    q.addBindValue(QString::number(numIid));
    q.addBindValue(kNick);
    if (!q.exec())
        return QStringLiteral("<failed: %1>").arg(q.lastError().text());
    return q.lastInsertId().toString();
}

// The shop's wall-clock time (GMT+8) a day from now, as planned times are written.
QString tomorrowInShop()
{
    return QDateTime::currentDateTimeUtc()
        .toTimeZone(QTimeZone(8 * 3600))
        .addDays(1)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// A money text as cents, so "12.5" and "12.50" compare equal; other texts stay as they are.
QString normalised(const QString &field, const QString &value)
{
    if (field != u"price")
        return value;
    const auto cents = Money::parseCents(value);
    return cents ? QString::number(*cents) : value;
}

QString shopValue(const TopsimProcess &sim, const QString &numIid, const QString &field)
{
    const QJsonValue v = sim.item(numIid.toLongLong()).value(field);
    return v.isString() ? v.toString() : QString::number(v.toInteger());
}

// Reads a CSV text the way a spreadsheet does: quoted cells may hold commas, doubled quotes
// and line breaks.
QList<QStringList> parseCsv(const QString &text)
{
    QList<QStringList> lines;
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            cells << cell;
            cell.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            cells << cell;
            lines << cells;
            cells.clear();
            cell.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    return lines;
}

// The child of the kill test: uploads quantity 9 to every row of the kill items (rows made
// by the parent), one line on stdout per row written. Arguments: database, gateway, referer.
int runUploadChild(const QStringList &args)
{
    if (args.size() < 5)
        return 2;
    if (!Database::open(args.at(2)).ok())
        return 3;
    QList<StockUploadRow> rows;
    QSqlQuery q(Database::connection());
    if (!q.exec(QStringLiteral("select Uniqid, num_iid, num from TB_Object order by Uniqid")))
        return 4;
    while (q.next())
        rows.append({kNick, q.value(0).toString(), q.value(1).toString(), QString(),
                     q.value(2).toString(), QStringLiteral("9")});
    StockUploadJob job;
    job.setRows(rows);
    // Slow enough that the kill finds it between and inside rows.
    job.setPacingMs(20000);
    QTextStream out(stdout);
    QObject::connect(&job, &RowJob::rowDone,
                     [&out](const QString &key) { out << key << Qt::endl; });
    QObject::connect(&job, &Job::ended, qApp, &QCoreApplication::quit);
    TopContext context;
    context.gatewayUrl = QUrl(args.at(3));
    context.gatewayReferer = args.at(4);
    context.credentials = {QString::fromLatin1(WorldBuilder::kAppKey),
                           QString::fromLatin1(WorldBuilder::kSecret), kSession};
    context.accountName = kNick;
    if (job.start(context) != JobStart::Started)
        return 5;
    return QCoreApplication::exec();
}

} // namespace

class RunHistoryTest final : public QObject
{
    Q_OBJECT

    TopContext context() const { return SimContext(*m_sim, kSession, kNick); }
    static RunHistory history() { return RunHistory(Database::connection()); }
    static qint64 lastRun()
    {
        const QList<RunRecord> runs = history().runs({{}, {}, 1});
        return runs.isEmpty() ? 0 : runs.first().id;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
    }
    void init()
    {
        m_sim = startSimOn(m_world, writeWorld, m_home.path());
        QVERIFY(m_sim);
        m_data = std::make_unique<QTemporaryDir>();
        m_dbPath = m_data->filePath(QStringLiteral("TBData/TBData.db"));
        const auto opened = Database::open(m_dbPath);
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void cleanup()
    {
        m_sim.reset();
        Database::close();
        m_data.reset();
    }

    // Every job that writes to a shop, with the shop refusing its second write: the first row
    // is recorded as accepted and the second with the refusal, both as TB_Object (or the
    // warehouse table) and the shop hold them, and the run's counts and end say the same.
    void eachJobRecordsItsRowsLikeTheShopAndTheRecords_data()
    {
        QTest::addColumn<int>("job");
        QTest::newRow("stock") << int(RunJob::Stock);
        QTest::newRow("price") << int(RunJob::Price);
        QTest::newRow("delisting") << int(RunJob::Delisting);
        QTest::newRow("listing") << int(RunJob::Listing);
        QTest::newRow("planned listing") << int(RunJob::PlannedListing);
        QTest::newRow("warehouse listing") << int(RunJob::WarehouseListing);
    }
    void eachJobRecordsItsRowsLikeTheShopAndTheRecords()
    {
        QFETCH(int, job);
        const RunJob kind = RunJob(job);
        std::unique_ptr<RowJob> writer;
        QString method;
        QString field;
        QString sent;
        QStringList keys;
        // What the local record of a key holds now for the field.
        std::function<QString(const QString &)> local;
        auto column = [](const QString &table, const QString &col) {
            return [table, col](const QString &key) {
                return scalar(
                    QStringLiteral("select %1 from %2 where Uniqid = %3").arg(col, table, key));
            };
        };
        const bool warehouse = kind == RunJob::PlannedListing || kind == RunJob::WarehouseListing;
        const qint64 first = kind == RunJob::Listing || warehouse ? kInStock : kOnSale;
        for (int i = 0; i < 3; ++i) {
            const QString title = QStringLiteral("标题 %1").arg(i + 1);
            keys << (warehouse ? addStored(first + i, title)
                               : addObject(first + i, title, kind == RunJob::Listing ? 2 : 5,
                                           first == kOnSale ? QStringLiteral("onsale")
                                                            : QStringLiteral("instock")));
        }
        switch (kind) {
        case RunJob::Stock: {
            auto *j = new StockUploadJob;
            QList<StockUploadRow> rows;
            for (int i = 0; i < 3; ++i)
                rows.append({kNick, keys.at(i), QString::number(first + i), QString(),
                             QStringLiteral("5"), QStringLiteral("8")});
            j->setRows(rows);
            writer.reset(j);
            method = QStringLiteral("taobao.item.quantity.update");
            field = QStringLiteral("num");
            sent = QStringLiteral("8");
            local = column(QStringLiteral("TB_Object"), QStringLiteral("num"));
            break;
        }
        case RunJob::Price: {
            auto *j = new PriceUploadJob;
            QList<PriceRow> rows;
            for (int i = 0; i < 3; ++i)
                rows.append({kNick, keys.at(i), QString::number(first + i), QString(), QString(),
                             QStringLiteral("10.00"), QStringLiteral("12.50")});
            j->setRows(rows);
            writer.reset(j);
            method = QStringLiteral("taobao.item.price.update");
            field = QStringLiteral("price");
            sent = QStringLiteral("12.50");
            local = column(QStringLiteral("TB_Object"), QStringLiteral("price"));
            break;
        }
        default: {
            static const QHash<int, ListingKind> kinds = {
                {int(RunJob::Delisting), ListingKind::Delisting},
                {int(RunJob::Listing), ListingKind::Listing},
                {int(RunJob::PlannedListing), ListingKind::Planned},
                {int(RunJob::WarehouseListing), ListingKind::Immediate}};
            auto *j = new ListingJob(kinds.value(job));
            const QString planned = tomorrowInShop();
            QList<ListingRow> rows;
            for (int i = 0; i < 3; ++i)
                rows.append({kNick, keys.at(i), QString::number(first + i), QStringLiteral("2"),
                             kind == RunJob::PlannedListing ? planned : QString()});
            j->setRows(rows);
            method = j->methodName();
            writer.reset(j);
            if (kind == RunJob::PlannedListing) {
                field = QStringLiteral("list_time");
                sent = planned;
                local = column(QStringLiteral("TB_Object_Inventory"), field);
            } else {
                field = QStringLiteral("approve_status");
                sent = kind == RunJob::Delisting ? QStringLiteral("instock")
                                                 : QStringLiteral("onsale");
                // A listed warehouse row leaves its table.
                local = kind == RunJob::WarehouseListing
                            ? std::function<QString(const QString &)>([](const QString &key) {
                                  const QString s =
                                      scalar(QStringLiteral("select approve_status from "
                                                            "TB_Object_Inventory where Uniqid = %1")
                                                 .arg(key));
                                  return s == u"<none>" ? QStringLiteral("onsale") : s;
                              })
                            : column(QStringLiteral("TB_Object"), field);
            }
            break;
        }
        }
        QVERIFY(m_sim->injectError(method, 15, kRefused, 2));
        const JobEnd end = RunToEnd(*writer, context());
        QCOMPARE(end.kind, JobEndKind::ErrorAnswer);

        const qint64 runId = dynamic_cast<RunRecorder &>(*writer).lastRunId();
        QVERIFY(runId > 0);
        const std::optional<RunRecord> run = history().run(runId);
        QVERIFY(run);
        QCOMPARE(run->job, kind);
        QCOMPARE(run->account, kNick);
        QCOMPARE(run->origin.trigger, RunTrigger::Hand);
        QCOMPARE(run->planned, 3);
        QCOMPARE(run->done, 1);
        QCOMPARE(run->failed, 1);
        // One write went through before the error: the shop has changed.
        QCOMPARE(run->outcome, RunOutcome::Partly);
        QCOMPARE(run->message, end.message);
        QVERIFY(run->end.isValid() && run->end >= run->start);

        const QList<RunRowRecord> rows = history().rows(runId);
        QCOMPARE(rows.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const RunRowEntry &e = rows.at(i).entry;
            const bool accepted = i == 0;
            QCOMPARE(e.key, keys.at(i));
            QCOMPARE(e.numIid, QString::number(first + i));
            QCOMPARE(e.title, QStringLiteral("标题 %1").arg(i + 1));
            QCOMPARE(e.field, field);
            QCOMPARE(e.sent, sent);
            QCOMPARE(e.accepted, accepted);
            QCOMPARE(rows.at(i).result(), accepted ? QStringLiteral("accepted") : end.message);
            QVERIFY2(rows.at(i).result().contains(kRefused) != accepted,
                     qPrintable(rows.at(i).result()));
            // History, record and shop tell one story.
            const QString now = normalised(field, local(e.key));
            const QString shop = normalised(field, shopValue(*m_sim, e.numIid, field));
            if (accepted) {
                QCOMPARE(now, normalised(field, sent));
                QCOMPARE(shop, normalised(field, sent));
            } else {
                QCOMPARE(now, normalised(field, e.before));
                QVERIFY2(shop != normalised(field, sent), qPrintable(shop));
            }
        }
        // The third row was never sent and is not in the history.
        QVERIFY(normalised(field, local(keys.at(2))) != normalised(field, sent));
    }

    // The trigger is the plan's when the plan runs the job, the one set otherwise, and holds
    // for one run only; undo-of and override are stored. A held run sends nothing and is
    // recorded with its reason. A run that completes with a row never sent is partly done.
    void triggersHeldAndPartlyRuns()
    {
        const QString a = addObject(kOnSale, QStringLiteral("甲"), 5, QStringLiteral("onsale"));
        const QString b = addObject(kOnSale + 1, QStringLiteral("乙"), 5, QStringLiteral("onsale"));
        const QList<StockUploadRow> rows = {{kNick, a, QString::number(kOnSale), QString(),
                                             QStringLiteral("5"), QStringLiteral("6")},
                                            {kNick, b, QString::number(kOnSale + 1), QString(),
                                             QStringLiteral("5"), QStringLiteral("x")}};
        StockUploadJob job;
        job.setRows(rows);

        job.setPlanRunning(true);
        QCOMPARE(RunToEnd(job, context()).kind, JobEndKind::Completed);
        std::optional<RunRecord> run = history().run(job.lastRunId());
        QVERIFY(run);
        QCOMPARE(run->origin.trigger, RunTrigger::Plan);
        // The row whose value cannot be sent was ticked and not written.
        QCOMPARE(run->outcome, RunOutcome::Partly);
        QCOMPARE(run->done, 1);
        QCOMPARE(run->mode, QStringLiteral("full"));

        job.setPlanRunning(false);
        job.setRunOrigin({RunTrigger::Cli, run->id, true});
        QCOMPARE(RunToEnd(job, context()).kind, JobEndKind::Completed);
        run = history().run(job.lastRunId());
        QCOMPARE(run->origin.trigger, RunTrigger::Cli);
        QCOMPARE(run->origin.undoOf, history().runs().last().id);
        QVERIFY(run->origin.overrideGuards);
        // The command line's trigger covers its plan runs too.
        RunRecorder::setProgramTrigger(RunTrigger::Cli);
        job.setPlanRunning(true);
        const JobEnd cliEnd = RunToEnd(job, context());
        RunRecorder::setProgramTrigger(std::nullopt);
        job.setPlanRunning(false);
        QCOMPARE(cliEnd.kind, JobEndKind::Completed);
        QCOMPARE(history().run(job.lastRunId())->origin.trigger, RunTrigger::Cli);
        QVERIFY(!history().run(job.lastRunId())->origin.overrideGuards);

        const int writes =
            int(m_sim->gatewayCalls(QStringLiteral("taobao.item.quantity.update")).size());
        job.setHold([] { return QStringLiteral("源店铺宝贝数量不足上次的 70%"); });
        QCOMPARE(job.start(context()), JobStart::NothingToDo);
        run = history().run(job.lastRunId());
        QVERIFY(run);
        QCOMPARE(run->origin.trigger, RunTrigger::Hand);
        QCOMPARE(run->outcome, RunOutcome::Held);
        QCOMPARE(run->heldReason, QStringLiteral("源店铺宝贝数量不足上次的 70%"));
        QCOMPARE(run->planned, 1);
        QCOMPARE(history().rows(run->id).size(), 0);
        QCOMPARE(m_sim->gatewayCalls(QStringLiteral("taobao.item.quantity.update")).size(), writes);

        // Newest first, filtered by job and account.
        QCOMPARE(history().runs().size(), 4);
        QCOMPARE(history().runs().first().id, run->id);
        QCOMPARE(history().runs({QStringLiteral("目标店"), RunJob::Stock, 0}).size(), 4);
        QCOMPARE(history().runs({QStringLiteral("别家"), {}, 0}).size(), 0);
        QCOMPARE(history().runs({{}, RunJob::Price, 0}).size(), 0);
    }

    // A killed upload leaves the history and the records in agreement: every record that
    // took the new quantity has its accepted history row and no other has one, the run counts
    // them and has no end, and the shop holds what the history says was accepted.
    void killedUploadLeavesHistoryAndRecordsInAgreement()
    {
        for (int i = 0; i < kManyCount; ++i)
            QVERIFY(!addObject(kMany + i, QStringLiteral("批量"), 5, QStringLiteral("onsale"))
                         .startsWith(u'<'));
        Database::close();
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {kChildArg, m_dbPath, m_sim->gatewayUrl(), m_sim->baseUrl()});
        QVERIFY(child.waitForStarted());
        int written = 0;
        QVERIFY(sp::test::waitUntil(
            [&] {
                written += int(child.readAllStandardOutput().count('\n'));
                return written >= 5 || child.state() == QProcess::NotRunning;
            },
            20000));
        QCOMPARE(child.state(), QProcess::Running);
        child.kill();
        QVERIFY(child.waitForFinished());
        QVERIFY(Database::open(m_dbPath).ok());

        const qint64 runId = lastRun();
        const std::optional<RunRecord> run = history().run(runId);
        QVERIFY(run);
        QCOMPARE(run->outcome, RunOutcome::Running);
        QVERIFY(!run->end.isValid());
        QSet<QString> accepted;
        for (const RunRowRecord &r : history().rows(runId)) {
            QVERIFY(r.entry.accepted);
            accepted.insert(r.entry.key);
            QCOMPARE(shopValue(*m_sim, r.entry.numIid, QStringLiteral("num")), r.entry.sent);
        }
        QVERIFY(accepted.size() >= 5 && accepted.size() < kManyCount);
        QCOMPARE(run->done, int(accepted.size()));
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(QStringLiteral("select Uniqid, num, num_iid from TB_Object")));
        int shopAhead = 0;
        while (q.next()) {
            const QString key = q.value(0).toString();
            QCOMPARE(q.value(1).toString(),
                     accepted.contains(key) ? QStringLiteral("9") : QStringLiteral("5"));
            // Only the write in flight at the kill may have reached the shop unrecorded.
            if (!accepted.contains(key) &&
                shopValue(*m_sim, q.value(2).toString(), QStringLiteral("num")) == u"9")
                ++shopAhead;
        }
        QVERIFY(shopAhead <= 1);
    }

    // Runs older than the days kept go with their rows at start; the INI key wins over the
    // stored setting, which wins over 180 days; 0 keeps everything.
    void startPrunesOldRuns_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("kept"); // ages in days
        QTest::newRow("default 180") << QString() << QString() << QList<int>{1, 20, 100};
        QTest::newRow("setting 30") << QString() << QStringLiteral("30") << QList<int>{1, 20};
        QTest::newRow("INI 10 over setting 30")
            << QStringLiteral("10") << QStringLiteral("30") << QList<int>{1};
        QTest::newRow("INI not a count")
            << QStringLiteral("abc") << QStringLiteral("30") << QList<int>{1, 20};
        QTest::newRow("0 keeps all")
            << QStringLiteral("0") << QString() << QList<int>{1, 20, 100, 200};
    }
    void startPrunesOldRuns()
    {
        QFETCH(QString, ini);
        QFETCH(QString, stored);
        QFETCH(QList<int>, kept);
        const RunHistory h = history();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QHash<qint64, int> ageOf;
        for (int age : {1, 20, 100, 200}) {
            const qint64 id = h.startRun({kNick, RunJob::Stock, {}, QString(), 1});
            QVERIFY(id > 0);
            QVERIFY(h.addRow(id, {QStringLiteral("1"),
                                  QStringLiteral("1"),
                                  {},
                                  {},
                                  {},
                                  QStringLiteral("num"),
                                  QStringLiteral("1"),
                                  QStringLiteral("2"),
                                  true,
                                  {}}));
            exec(QStringLiteral("update TB_Run set StartTime = %1 where RunID = %2")
                     .arg(now - qint64(age) * 86400 + 60)
                     .arg(id));
            ageOf.insert(id, age);
        }
        if (!stored.isEmpty()) {
            QVERIFY(Settings(Database::connection()).ensure(Setting::HistoryKeepDays));
            QVERIFY(
                Settings(Database::connection()).setInt(Setting::HistoryKeepDays, stored.toInt()));
        }
        AppConfig config = appConfig();
        config.historyKeepDays = ini;
        QCOMPARE(StartRunHistory(Database::connection(), config), QString());
        QList<int> ages;
        for (const RunRecord &r : h.runs())
            ages.append(ageOf.value(r.id));
        QCOMPARE(ages, kept);
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_RunRow")),
                 QString::number(kept.size()));
    }

    // A history table missing or of the wrong shape is recreated with a message, at start and
    // when an upload begins; the upload goes on and is recorded.
    void damagedHistoryIsRecreated_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("rows table missing") << QStringLiteral("drop table TB_RunRow");
        QTest::newRow("runs table of another shape")
            << QStringLiteral("drop table TB_Run; create table TB_Run (RunID integer, x text)");
        QTest::newRow("runs table is a view")
            << QStringLiteral("drop table TB_Run; create view TB_Run as select 1 as RunID");
    }
    void damagedHistoryIsRecreated()
    {
        QFETCH(QString, damage);
        auto spoil = [&damage] {
            for (const QString &sql : damage.split(QStringLiteral("; ")))
                exec(sql);
        };
        spoil();
        const QString message = StartRunHistory(Database::connection(), appConfig());
        QVERIFY2(message.contains(QStringLiteral("已重新建立")), qPrintable(message));
        QCOMPARE(EnsureRunHistoryTables(Database::connection()), QString());

        spoil();
        const QString key = addObject(kOnSale, QStringLiteral("甲"), 5, QStringLiteral("onsale"));
        StockUploadJob job;
        job.setRows({{kNick, key, QString::number(kOnSale), QString(), QStringLiteral("5"),
                      QStringLiteral("3")}});
        QCOMPARE(RunToEnd(job, context()).kind, JobEndKind::Completed);
        QCOMPARE(shopValue(*m_sim, QString::number(kOnSale), QStringLiteral("num")),
                 QStringLiteral("3"));
        const std::optional<RunRecord> run = history().run(job.lastRunId());
        QVERIFY(run);
        QCOMPARE(run->outcome, RunOutcome::Completed);
        QCOMPARE(history().rows(run->id).size(), 1);
    }

    // The export of a run is GBK CSV a spreadsheet reads back cell for cell, titles with
    // commas, quotes and line breaks included; the read-back result is part of it.
    void exportsRunAsGbkCsv()
    {
        const RunHistory h = history();
        QString err;
        const qint64 id = h.startRun({kNick, RunJob::Price, {}, QString(), 2}, &err);
        QVERIFY2(id > 0, qPrintable(err));
        const QString title = QStringLiteral("连衣裙, \"特价\"\r\n新款");
        QVERIFY(h.addRow(id, {QStringLiteral("11"),
                              QStringLiteral("7001"),
                              QStringLiteral("31"),
                              QStringLiteral("1627207:1"),
                              title,
                              QStringLiteral("price"),
                              QStringLiteral("10.00"),
                              QStringLiteral("12.50"),
                              true,
                              {}}));
        QVERIFY(
            h.addRow(id, {QStringLiteral("12"), QStringLiteral("7002"), QString(), QString(),
                          QStringLiteral("帆布包"), QStringLiteral("price"), QStringLiteral("8"),
                          QStringLiteral("9"), false, QStringLiteral("错误: a,b")}));
        const qint64 firstRow = h.rows(id).first().id;
        QVERIFY(h.setReadBack(firstRow, QStringLiteral("12.00"), RowCheck::Differs));

        const QString path = m_data->filePath(QStringLiteral("run.csv"));
        QVERIFY(ExportRunCsv(Database::connection(), id, path).ok);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QStringList> lines = parseCsv(Gbk::decode(f.readAll()));
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), RunCsvHeader());
        QCOMPARE(lines.at(1).mid(0, 9),
                 (QStringList{QStringLiteral("7001"), QStringLiteral("31"), title,
                              QStringLiteral("price"), QStringLiteral("10.00"),
                              QStringLiteral("12.50"), QStringLiteral("accepted"),
                              QStringLiteral("12.00"), RunHistory::checkText(RowCheck::Differs)}));
        QCOMPARE(lines.at(2).at(6), QStringLiteral("错误: a,b"));

        // A title a spreadsheet would run is written as text; a negative number stays one.
        QVERIFY(h.addRow(id, {QStringLiteral("13"),
                              QStringLiteral("7003"),
                              QString(),
                              QString(),
                              QStringLiteral("=cmd|'/C calc'!A0"),
                              QStringLiteral("num"),
                              QStringLiteral("-2"),
                              QStringLiteral("0"),
                              true,
                              {}}));
        QVERIFY(ExportRunCsv(Database::connection(), id, path).ok);
        QFile g(path);
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QByteArray bytes = g.readAll();
        QVERIFY2(bytes.contains(",\"'=cmd|'/C calc'!A0\",num,-2,0,"), bytes.constData());

        const RunExportResult missing = ExportRunCsv(Database::connection(), id + 1, path);
        QVERIFY(!missing.ok);
        QVERIFY(!missing.message.isEmpty());
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<QTemporaryDir> m_world;
    std::unique_ptr<TopsimProcess> m_sim;
    std::unique_ptr<QTemporaryDir> m_data;
    QString m_dbPath;
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args.at(1) == kChildArg)
        return runUploadChild(args);
    RunHistoryTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_runhistory.moc"
