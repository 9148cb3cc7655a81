#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/sync/syncplan.h"
#include "core/sync/syncsettings.h"
#include "testhelpers.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

const QString kAccount = QStringLiteral("目标店");
const QString kDownloaded = QStringLiteral("2026/12/17 08:00:00");
const QString kUploaded = QStringLiteral("2026/12/17 08:01:00");

void exec(const QString &sql)
{
    QSqlQuery q(Database::connection());
    QVERIFY2(q.exec(sql), qPrintable(sql));
}

// The window's side, scripted: it records what the plan asks for and answers as told. The
// test hands the steps' ends back itself.
struct ScriptedSteps final : SyncPlanSteps
{
    bool isBusy = false;
    bool downloadStarts = true;
    SyncUploadStart uploadStart = SyncUploadStart::Started;
    QStringList calls;
    quint64 lastRun = 0;
    TopContext lastContext;

    bool busy() const override { return isBusy; }
    bool startDownload(quint64 run) override
    {
        calls << QStringLiteral("download");
        lastRun = run;
        return downloadStarts;
    }
    void rebuildList(quint64 run) override
    {
        calls << QStringLiteral("rebuild");
        lastRun = run;
    }
    SyncUploadStart startUpload(quint64 run, const TopContext &context) override
    {
        calls << QStringLiteral("upload");
        lastRun = run;
        lastContext = context;
        return uploadStart;
    }
    // Off: a front end that reads nothing back (the interface's default).
    bool readsBack = false;
    bool startReadBack(quint64 run, const TopContext &context) override
    {
        if (!readsBack)
            return SyncPlanSteps::startReadBack(run, context);
        calls << QStringLiteral("readback");
        lastRun = run;
        lastContext = context;
        return true;
    }
};

SyncSettings plan(int interval, bool download, bool upload)
{
    SyncSettings s;
    s.interval = interval;
    s.downloadSource = download;
    s.uploadStock = upload;
    return s;
}

TopContext sellerContext()
{
    TopContext c;
    c.accountName = kAccount;
    c.credentials.sessionKey = QStringLiteral("plan-session");
    return c;
}

QString waiting(int minutes)
{
    return QStringLiteral("同步计划状态:等待中...(间隔:%1分钟)-").arg(minutes) + kAccount;
}

} // namespace

class TestSyncPlan final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_case = 0;

    // Waits until the plan asks for its next step.
    static bool waitForStep(ScriptedSteps &steps, int calls)
    {
        return test::waitUntil([&] { return steps.calls.size() >= calls; });
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        const auto r = Database::open(
            m_dir.filePath(QStringLiteral("%1/TBData/TBData.db").arg(QString::number(++m_case))));
        QVERIFY2(r.ok(), qPrintable(r.message));
        const Settings settings(Database::connection());
        QVERIFY(settings.setText(Setting::LastSourceDownload, kDownloaded));
        QVERIFY(settings.setText(Setting::LastTargetUpdate, kUploaded));
    }
    void cleanup() { Database::close(); }

    // The start checks in their order, each with its warning; a plan that only downloads
    // needs no login and no target list.
    void startChecks_data()
    {
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("upload");
        QTest::addColumn<bool>("sourceTicked");
        QTest::addColumn<bool>("targetTicked");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("targetRows");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("no step") << false << false << true << false << true << true
                                 << SyncPlan::noStepText();
        QTest::newRow("no source address")
            << true << true << false << false << true << true << SyncPlan::noSourceText();
        QTest::newRow("a target address is no source")
            << true << true << false << true << true << true << SyncPlan::noSourceText();
        QTest::newRow("not logged in")
            << true << true << true << false << false << false << SyncPlan::loginText();
        QTest::newRow("no target rows")
            << false << true << true << false << true << false << SyncPlan::noTargetText();
        QTest::newRow("download only, logged out")
            << true << false << true << false << false << false << QString();
        QTest::newRow("all there") << true << true << true << false << true << true << QString();
    }
    void startChecks()
    {
        QFETCH(bool, download);
        QFETCH(bool, upload);
        QFETCH(bool, sourceTicked);
        QFETCH(bool, targetTicked);
        QFETCH(bool, loggedIn);
        QFETCH(bool, targetRows);
        QFETCH(QString, refusal);
        exec(QStringLiteral("insert into TB_URL (Tag, bcheck, num_iid) values (0, %1, '101')")
                 .arg(sourceTicked ? 1 : 0));
        exec(QStringLiteral("insert into TB_URL (Tag, bcheck, num_iid) values (1, %1, '102')")
                 .arg(targetTicked ? 1 : 0));
        exec(QStringLiteral("insert into TB_URL (Tag, bcheck, num_iid) values (0, 1, '  ')"));
        if (targetRows)
            exec(QStringLiteral("insert into TB_Object (UserID, num_iid) values ('a', '1')"));
        QCOMPARE(
            SyncPlan::startRefusal(Database::connection(), plan(10, download, upload), loggedIn),
            refusal);
    }

    // A whole run: the first turn comes a full interval (at least 5 minutes) after the start,
    // the hints follow every step, the upload uses the plan's own seller, and the next run is
    // an interval after this one ended.
    void fullRun()
    {
        ScriptedSteps steps;
        SyncPlan p(&steps);
        p.setDatabase(Database::connection());
        QStringList hints;
        connect(&p, &SyncPlan::hintChanged, this, [&](const QString &h) { hints << h; });
        QList<bool> animation;
        connect(&p, &SyncPlan::animatingChanged, this, [&](bool on) { animation << on; });

        SyncSettings stored = plan(3, true, true);
        QVERIFY(SaveSyncSettings(Database::connection(), stored));
        QVERIFY(p.start(LoadSyncSettings(Database::connection()), kAccount, sellerContext()));
        QVERIFY(!p.start(plan(7, true, true), kAccount, sellerContext()));
        // Three minutes stored: the plan waits five.
        QCOMPARE(p.settings().interval, 5);
        QCOMPARE(p.hint(), waiting(5));
        QCOMPARE(p.state(), SyncPlan::State::Waiting);
        QVERIFY(waitForStep(steps, 1));
        QCOMPARE(steps.calls, QStringList{QStringLiteral("download")});
        const quint64 run = steps.lastRun;
        p.stepProgress(run, QStringLiteral("正在下载源宝贝库存数据...(50%)"));
        p.downloadEnded(run, true);
        QCOMPARE(steps.calls.last(), QStringLiteral("rebuild"));
        p.listRebuilt(run, true);
        QCOMPARE(steps.calls.last(), QStringLiteral("upload"));
        QCOMPARE(steps.lastContext.credentials.sessionKey, QStringLiteral("plan-session"));
        p.stepProgress(run, QStringLiteral("正在上传最新库存数量到目标店铺...(50%)"));
        p.uploadEnded(run, true);

        const QString executing = QStringLiteral("(") + kAccount + QStringLiteral(")");
        QCOMPARE(hints,
                 (QStringList{waiting(5), QStringLiteral("同步计划状态: 执行中...") + executing,
                              QStringLiteral("同步计划状态: 执行中...") + executing +
                                  QStringLiteral("\r\n正在下载源宝贝库存数据...(50%)"),
                              QStringLiteral("同步计划状态:") + executing +
                                  QStringLiteral("\r\n完成下载:") + kDownloaded +
                                  QStringLiteral("\r\n正在上传..."),
                              QStringLiteral("同步计划状态:执行中...") + executing +
                                  QStringLiteral("\r\n正在上传最新库存数量到目标店铺...(50%)"),
                              waiting(5) + QStringLiteral("\r\n完成下载:") + kDownloaded +
                                  QStringLiteral("\r\n完成上传:") + kUploaded}));
        QCOMPARE(animation, (QList<bool>{true, false}));
        QCOMPARE(p.state(), SyncPlan::State::Waiting);
        QCOMPARE(p.runsEnded(), 1);
        QVERIFY(!p.lastRunFailed());
        // The next run, an interval later.
        QVERIFY(waitForStep(steps, 4));
        QCOMPARE(steps.calls.last(), QStringLiteral("download"));
        QVERIFY(steps.lastRun != run);
    }

    // After the upload (completed or not) the read-back runs with the plan's context; the run
    // ends when it does, as its upload ended, with the read-back's line in the hint.
    void readBackAfterUpload_data()
    {
        QTest::addColumn<bool>("uploaded");
        QTest::addColumn<bool>("readBackDone");
        QTest::newRow("completed upload") << true << true;
        QTest::newRow("failed upload") << false << true;
        QTest::newRow("read-back failed") << true << false;
    }
    void readBackAfterUpload()
    {
        QFETCH(bool, uploaded);
        QFETCH(bool, readBackDone);
        ScriptedSteps steps;
        steps.readsBack = true;
        SyncPlan p(&steps);
        p.setDatabase(Database::connection());
        QSignalSpy ended(&p, &SyncPlan::runEnded);
        QVERIFY(p.start(plan(5, true, true), kAccount, sellerContext()));
        QVERIFY(waitForStep(steps, 1));
        const quint64 run = steps.lastRun;
        p.downloadEnded(run, true);
        p.listRebuilt(run, true);
        p.uploadEnded(run, uploaded);
        QCOMPARE(steps.calls.last(), QStringLiteral("readback"));
        QCOMPARE(steps.lastContext.credentials.sessionKey, QStringLiteral("plan-session"));
        QCOMPARE(p.state(), SyncPlan::State::ReadingBack);
        QCOMPARE(ended.size(), 0);
        // Another run's word, and the upload's again, change nothing.
        p.readBackEnded(run + 1, true, QStringLiteral("x"));
        p.uploadEnded(run, true);
        QCOMPARE(p.state(), SyncPlan::State::ReadingBack);

        const QString summary = QStringLiteral("已核对 3 项, 1 项与上传值不一致");
        p.readBackEnded(run, readBackDone, readBackDone ? summary : QStringLiteral("网络中断"));
        QCOMPARE(ended.size(), 1);
        QCOMPARE(p.lastRunFailed(), !uploaded);
        QCOMPARE(p.state(), SyncPlan::State::Waiting);
        const QString line = readBackDone ? summary : QStringLiteral("核对上传结果失败: 网络中断");
        QCOMPARE(p.lastReadBack(), line);
        QVERIFY2(p.hint().endsWith(QStringLiteral("\r\n") + line), qPrintable(p.hint()));
        QCOMPARE(p.hint().contains(QStringLiteral("上次同步失败:")), !uploaded);
    }

    // How the waiting is counted: a turn waits out the whole interval, and one that finds
    // another job running waits for it to end; nothing happens before.
    void turnWaitsForTheIntervalAndForOtherJobs()
    {
        ScriptedSteps steps;
        SyncPlan p(&steps);
        p.setDatabase(Database::connection());
        int most = 0;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] { most = std::max(most, p.secondsWaited()); });
        watch.start(0);
        steps.isBusy = true;
        QVERIFY(p.start(plan(5, true, true), kAccount, sellerContext()));
        QVERIFY(test::waitUntil([&] { return p.secondsWaited() == 5 * 60; }));
        test::waitUntil([] { return false; }, 50);
        QVERIFY(steps.calls.isEmpty());
        QCOMPARE(p.state(), SyncPlan::State::Waiting);
        steps.isBusy = false;
        QVERIFY(waitForStep(steps, 1));
        QCOMPARE(most, 5 * 60);
    }

    // A run asked for now starts at once, and the next one waits the whole interval from
    // its end; refused while a step or another job runs, and when the plan is off.
    void runNowThenTheInterval()
    {
        ScriptedSteps steps;
        SyncPlan p(&steps);
        p.setDatabase(Database::connection());
        QVERIFY(!p.runNow());
        QVERIFY(p.start(plan(60, true, true), kAccount, sellerContext()));
        steps.isBusy = true;
        QVERIFY(!p.runNow());
        QVERIFY(steps.calls.isEmpty());
        steps.isBusy = false;
        QVERIFY(p.runNow());
        QCOMPARE(steps.calls, QStringList{QStringLiteral("download")});
        QCOMPARE(p.state(), SyncPlan::State::Downloading);
        QVERIFY(!p.runNow());
        p.downloadEnded(steps.lastRun, true);
        p.listRebuilt(steps.lastRun, true);
        p.uploadEnded(steps.lastRun, true);
        QCOMPARE(p.state(), SyncPlan::State::Waiting);
        QCOMPARE(p.runsEnded(), 1);
        QVERIFY(test::waitUntil([&] { return p.secondsWaited() >= 30; }));
        QCOMPARE(steps.calls.size(), 3);
    }

    // A run that fails at any step leaves the plan waiting for its next run with the time of
    // the failure in the hint; nothing after the failed step is asked for.
    void failedStepWaitsForNextRun_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("download refused") << 0 << QStringList{QStringLiteral("download")};
        QTest::newRow("download failed") << 1 << QStringList{QStringLiteral("download")};
        QTest::newRow("list not rebuilt")
            << 2 << QStringList{QStringLiteral("download"), QStringLiteral("rebuild")};
        QTest::newRow("upload refused")
            << 3
            << QStringList{QStringLiteral("download"), QStringLiteral("rebuild"),
                           QStringLiteral("upload")};
        QTest::newRow("upload failed")
            << 4
            << QStringList{QStringLiteral("download"), QStringLiteral("rebuild"),
                           QStringLiteral("upload")};
    }
    void failedStepWaitsForNextRun()
    {
        QFETCH(int, failAt);
        QFETCH(QStringList, calls);
        ScriptedSteps steps;
        steps.downloadStarts = failAt != 0;
        if (failAt == 3)
            steps.uploadStart = SyncUploadStart::Refused;
        SyncPlan p(&steps);
        p.setDatabase(Database::connection());
        QSignalSpy ended(&p, &SyncPlan::runEnded);
        QVERIFY(p.start(plan(5, true, true), kAccount, sellerContext()));
        QVERIFY(waitForStep(steps, 1));
        const quint64 run = steps.lastRun;
        if (failAt >= 1)
            p.downloadEnded(run, failAt != 1);
        if (failAt >= 2)
            p.listRebuilt(run, failAt != 2);
        if (failAt == 4)
            p.uploadEnded(run, false);
        QCOMPARE(steps.calls, calls);
        QCOMPARE(ended.size(), 1);
        QVERIFY(p.lastRunFailed());
        QCOMPARE(p.state(), SyncPlan::State::Waiting);
        QVERIFY(!p.animating());
        QVERIFY(p.hint().startsWith(waiting(5) + QStringLiteral("\r\n上次同步失败:")));
        // A late word from the failed step changes nothing.
        p.uploadEnded(run, true);
        p.downloadEnded(run, true);
        QCOMPARE(steps.calls, calls);
        QVERIFY(waitForStep(steps, calls.size() + 1));
        QCOMPARE(steps.calls.last(), QStringLiteral("download"));
    }

    // The steps a plan of one step runs, and the hint each leaves; an upload with no row
    // ticked is a run that ends well, with the time it ended.
    void oneStepPlans()
    {
        ScriptedSteps steps;
        SyncPlan p(&steps);
        p.setDatabase(Database::connection());
        QVERIFY(p.start(plan(5, true, false), kAccount, sellerContext()));
        QVERIFY(waitForStep(steps, 1));
        p.downloadEnded(steps.lastRun, true);
        QCOMPARE(steps.calls, QStringList{QStringLiteral("download")});
        QCOMPARE(p.hint(), waiting(5) + QStringLiteral("\r\n完成下载:") + kDownloaded);
        p.cancel();

        ScriptedSteps uploadOnly;
        SyncPlan q(&uploadOnly);
        q.setDatabase(Database::connection());
        QVERIFY(q.start(plan(5, false, true), kAccount, sellerContext()));
        QVERIFY(waitForStep(uploadOnly, 1));
        // Even without a download the upload reads a freshly built list.
        QCOMPARE(uploadOnly.calls, QStringList{QStringLiteral("rebuild")});
        uploadOnly.uploadStart = SyncUploadStart::NothingTicked;
        q.listRebuilt(uploadOnly.lastRun, true);
        QVERIFY(!q.lastRunFailed());
        const QString prefix = waiting(5) + QStringLiteral("\r\n完成下载:") + kDownloaded +
                               QStringLiteral("\r\n完成上传:");
        QVERIFY2(q.hint().startsWith(prefix) && q.hint() != prefix + kUploaded,
                 qPrintable(q.hint()));
        q.cancel();
    }

    // Cancel stops the counting at once; a step of the cancelled plan that ends after a new
    // start never drives the new plan, which waits a whole interval of its own.
    void cancelAndRestartMidStep()
    {
        ScriptedSteps steps;
        SyncPlan p(&steps);
        p.setDatabase(Database::connection());
        QVERIFY(p.start(plan(5, true, true), kAccount, sellerContext()));
        p.cancel();
        QCOMPARE(p.state(), SyncPlan::State::Off);
        test::waitUntil([] { return false; }, 600);
        QVERIFY(steps.calls.isEmpty());

        QVERIFY(p.start(plan(5, true, true), kAccount, sellerContext()));
        QVERIFY(waitForStep(steps, 1));
        const quint64 old = steps.lastRun;
        p.cancel();
        QVERIFY(!p.animating());
        QVERIFY(p.start(plan(5, true, true), kAccount, sellerContext()));
        p.downloadEnded(old, true);
        QCOMPARE(steps.calls, QStringList{QStringLiteral("download")});
        QCOMPARE(p.state(), SyncPlan::State::Waiting);
        QCOMPARE(p.hint(), waiting(5));
        QVERIFY(waitForStep(steps, 2));
        QVERIFY(steps.lastRun != old);
    }
};

QTEST_GUILESS_MAIN(TestSyncPlan)
#include "test_syncplan.moc"
