#include "core/base/appconfig.h"
#include "core/jobs/jobtypes.h"
#include "simjobs.h"
#include "testjobs.h"
#include "topsimprocess.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using namespace sp;
using sp::test::ItemsByIdJob;
using sp::test::QuantityJob;
using sp::test::SimContext;
using sp::test::TopsimProcess;

namespace {

const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kQuantityUpdate = QStringLiteral("taobao.item.quantity.update");
const QString kSession = QStringLiteral("demo-seller-session");
const QString kNetwork = QStringLiteral("网络通讯错误,请稍候重试.");

// 41 ids of two shops: three requests of 20, 20 and 1.
QStringList fortyOneIds()
{
    QStringList ids;
    for (int i = 1; i <= 35; ++i)
        ids.append(QString::number(1004000 + i));
    for (int i = 1; i <= 6; ++i)
        ids.append(QString::number(1003000 + i));
    return ids;
}

// What a job reports, in order.
struct JobRecorder
{
    explicit JobRecorder(Job &job)
        : ended(&job, &Job::ended), progress(&job, &Job::progressChanged),
          ticks(&job, &Job::countdown), late(&job, &Job::lateAnswerHandled),
          restarts(&job, &Job::planWaitRestart)
    {
    }
    JobEnd end(int i = 0) const { return ended.at(i).first().value<JobEnd>(); }
    QList<int> percents() const
    {
        QList<int> p;
        for (const auto &args : progress)
            p.append(args.first().value<JobProgress>().percent);
        return p;
    }

    QSignalSpy ended;
    QSignalSpy progress;
    QSignalSpy ticks;
    QSignalSpy late;
    QSignalSpy restarts;
};

} // namespace

class JobsTest final : public QObject
{
    Q_OBJECT

    TopContext context(const QString &session = kSession) const
    {
        return SimContext(m_sim, session, QStringLiteral("测试卖家"));
    }
    QStringList numIidsSent() const
    {
        QStringList sent;
        for (const auto &call : m_sim.gatewayCalls(kListGet))
            sent.append(call.toObject()
                            .value(QStringLiteral("params"))
                            .toObject()
                            .value(QStringLiteral("num_iids"))
                            .toString());
        return sent;
    }
    int quantityOf(qint64 numIid) const
    {
        return m_sim.item(numIid).value(QStringLiteral("num")).toInt();
    }
    bool post(const QString &path, const QByteArray &form) const
    {
        return m_sim.post(path, form) == 200;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        setAppConfig(m_sim.appConfig(m_home.path()));
    }
    void init() { QVERIFY(m_sim.reset()); }

    void percentRoundsHalvesToEven_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent");
        QTest::newRow("12.5") << 1 << 8 << 12;
        QTest::newRow("37.5") << 3 << 8 << 38;
        QTest::newRow("2.5") << 1 << 40 << 2;
        QTest::newRow("7.5") << 3 << 40 << 8;
        QTest::newRow("33.3") << 1 << 3 << 33;
        QTest::newRow("66.7") << 2 << 3 << 67;
        QTest::newRow("all") << 5 << 5 << 100;
        QTest::newRow("empty") << 0 << 0 << 0;
    }
    void percentRoundsHalvesToEven()
    {
        QFETCH(int, done);
        QFETCH(int, total);
        QFETCH(int, percent);
        QCOMPARE(JobPercent(done, total), percent);
    }

    // 41 ids go out as 20, 20 and 1, with 0, 33 and 67 per cent shown before the requests.
    void batchesOfTwentyWithProgress()
    {
        ItemsByIdJob job;
        job.setIds(fortyOneIds());
        JobRecorder r(job);
        QCOMPARE(job.start(context()), JobStart::Started);
        QCOMPARE(job.start(context()), JobStart::AlreadyRunning);
        QTRY_COMPARE(r.ended.size(), 1);
        QCOMPARE(r.end().kind, JobEndKind::Completed);
        QCOMPARE(r.end().message, QStringLiteral("完成\"下载源宝贝库存数据\",请确认."));
        QCOMPARE(r.percents(), (QList<int>{0, 33, 67}));
        QCOMPARE(r.progress.first().first().value<JobProgress>().caption,
                 QStringLiteral("正在下载源宝贝库存数据...(0%)"));
        const QStringList ids = fortyOneIds();
        QCOMPARE(numIidsSent(),
                 (QStringList{ids.mid(0, 20).join(u','), ids.mid(20, 20).join(u','), ids.last()}));
        QCOMPARE(job.stored.size(), 41);
        QCOMPARE(job.stored.value(QStringLiteral("1004001")), QString::number(quantityOf(1004001)));
        QCOMPARE(job.state(), JobState::Idle);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 2);
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), 6);

        ItemsByIdJob empty;
        QCOMPARE(empty.start(context()), JobStart::NothingToDo);
        QCOMPARE(empty.state(), JobState::Idle);
    }

    // Every fault the gateway's path can show, on the second of three batches. A run that
    // does not complete leaves the last completed download as it was.
    void batchesThroughEveryFault_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("calls"); // -1: Qt's own resends make it vary
        const int completed = int(JobEndKind::Completed);
        const int unreadable = int(JobEndKind::Unreadable);
        const QString prefix = QStringLiteral("下载失败.\r\n错误原因: ");
        QTest::newRow("error answer")
            << QStringLiteral("error") << 1 << int(JobEndKind::ErrorAnswer)
            << prefix + QStringLiteral("Remote service error,isv.x,说明") << 0 << 2;
        // Qt sends a read again once by itself when the connection closes before an answer.
        QTest::newRow("drop") << QStringLiteral("drop") << 2 << completed << QString() << 1 << -1;
        QTest::newRow("delay past the time-out")
            << QStringLiteral("delay") << 1 << completed << QString() << 1 << 4;
        QTest::newRow("proxy page, not XML")
            << QStringLiteral("notxml") << 1 << completed << QString() << 1 << 4;
        QTest::newRow("cut by the connection")
            << QStringLiteral("truncate") << 1 << completed << QString() << 1 << 4;
        QTest::newRow("whole web page")
            << QStringLiteral("html200") << 1 << unreadable
            << prefix + QStringLiteral("应答数据不是有效的XML") << 0 << 2;
        QTest::newRow("XML cut half-way") << QStringLiteral("cutxml") << 1 << unreadable
                                          << prefix + QStringLiteral("应答数据不完整") << 0 << 2;
        // A read carried out and then dropped is sent again by Qt and simply read twice.
        QTest::newRow("apply then drop")
            << QStringLiteral("applydrop") << 1 << completed << QString() << 0 << 4;
        QTest::newRow("expired session")
            << QStringLiteral("expire") << 1 << int(JobEndKind::SessionInvalid)
            << prefix + QStringLiteral("Invalid Session,session-expired,") << 0 << 2;
        QTest::newRow("application's call limit")
            << QStringLiteral("applimit") << 1 << int(JobEndKind::CallLimited)
            << prefix + QStringLiteral("App Call Limited,accesscontrol.limited-by-app-access-"
                                       "count,This ban will last for")
            << 0 << 2;
        QTest::newRow("session's call limit")
            << QStringLiteral("sessionlimit") << 1 << int(JobEndKind::CallLimited)
            << prefix + QStringLiteral("Session Call Limited,,This ban will last for") << 0 << 2;
    }
    void batchesThroughEveryFault()
    {
        QFETCH(QString, fault);
        QFETCH(int, times);
        QFETCH(int, end);
        QFETCH(QString, message);
        QFETCH(int, failures);
        QFETCH(int, calls);

        ItemsByIdJob job(TopJobKind::TargetByTarget);
        job.setIds(fortyOneIds());
        job.setSeller(true);
        job.stored.insert(QStringLiteral("last"), QStringLiteral("good"));
        TopContext ctx = context(m_sim.createSession(QStringLiteral("测试卖家")));
        QVERIFY(!ctx.credentials.sessionKey.isEmpty());
        TopTransport::Profile quick;
        quick.designedTimeouts = true;
        quick.timeoutMs = 300;
        ctx.transport = quick;
        JobRecorder r(job);

        if (fault == u"error") {
            QVERIFY(m_sim.injectError(kListGet, 15, QStringLiteral("Remote service error"), 2,
                                      QStringLiteral("isv.x"), QStringLiteral("说明")));
        } else if (fault == u"delay") {
            QVERIFY(m_sim.injectDelay(kListGet, 800, 2));
        } else if (fault == u"expire") {
            // Once the first batch is in.
            connect(&job, &Job::progressChanged, this, [&](const JobProgress &p) {
                if (p.done == 1)
                    QVERIFY(post(QStringLiteral("/__sim/expire"),
                                 "session=" + ctx.credentials.sessionKey.toUtf8()));
            });
        } else if (fault.endsWith(u"limit")) {
            // One call a minute.
            const QByteArray who = fault == u"applimit"
                                       ? "app_key=" + ctx.credentials.appKey.toUtf8()
                                       : "session=" + ctx.credentials.sessionKey.toUtf8();
            QVERIFY(post(QStringLiteral("/__sim/limit"), who + "&calls=1&window_ms=60000"));
        } else {
            QVERIFY(m_sim.injectFault(kListGet, fault, 2, {{QStringLiteral("times"), times}}));
        }

        QCOMPARE(job.start(ctx), JobStart::Started);
        QTRY_COMPARE_WITH_TIMEOUT(r.ended.size(), 1, 15000);
        const JobEnd e = r.end();
        QCOMPARE(int(e.kind), end);
        QVERIFY2(e.message.startsWith(message), qPrintable(e.message));
        if (e.kind == JobEndKind::Completed) {
            QCOMPARE(job.stored.size(), 41);
            QVERIFY(!job.stored.contains(QStringLiteral("last")));
        } else {
            QVERIFY(e.isFailure());
            QCOMPARE(e.key, fortyOneIds().mid(20, 20).join(u','));
            QCOMPARE(job.stored.size(), 1);
            QCOMPARE(job.stored.value(QStringLiteral("last")), QStringLiteral("good"));
        }
        QCOMPARE(job.failures(), failures);
        QCOMPARE(r.ticks.size(), failures * 11);
        if (calls >= 0)
            QTRY_COMPARE(m_sim.gatewayCalls(kListGet).size(), calls);
        QCOMPARE(job.state(), JobState::Idle);
    }

    // The countdown survives five failures; the sixth gives up with the network message.
    void countdownGivesUpOnTheSixthFailure()
    {
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("notxml"), 1,
                                  {{QStringLiteral("times"), 6}}));
        ItemsByIdJob job;
        job.setIds(fortyOneIds());
        JobRecorder r(job);
        QSignalSpy gaveUp(&job, &Job::gaveUp);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 1);
        QCOMPARE(r.end().kind, JobEndKind::GaveUp);
        QCOMPARE(r.end().message, kNetwork);
        QVERIFY(!r.end().quiet);
        QCOMPARE(gaveUp.size(), 1);
        QCOMPARE(job.failures(), 5);
        QCOMPARE(r.ticks.size(), 5 * 11);
        QCOMPARE(r.ticks.first().first().toInt(), 10);
        QTest::qWait(20);
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), 6);
        QVERIFY(job.stored.isEmpty());
    }

    // The immediate retry sends again at once; the fifth failure ends the job. While the sync
    // plan runs, each failure restarts the plan's wait and the end shows no message.
    void immediateRetryAndThePlansException_data()
    {
        QTest::addColumn<bool>("plan");
        QTest::newRow("by the user") << false;
        QTest::newRow("in the sync plan") << true;
    }
    void immediateRetryAndThePlansException()
    {
        QFETCH(bool, plan);
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("notxml"), 1,
                                  {{QStringLiteral("times"), 5}}));
        ItemsByIdJob job(TopJobKind::TargetBySource);
        QCOMPARE(job.retryPolicy(), TopRetry::Policy::Immediate);
        job.setPlanRunning(plan);
        job.setIds({QStringLiteral("1004001")});
        JobRecorder r(job);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 1);
        QCOMPARE(r.end().kind, JobEndKind::GaveUp);
        QCOMPARE(r.end().quiet, plan);
        QCOMPARE(r.restarts.size(), plan ? 5 : 0);
        QVERIFY(r.ticks.isEmpty());
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), 5);

        // Four failures are survived.
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("notxml"), 1,
                                  {{QStringLiteral("times"), 4}}));
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 2);
        QCOMPARE(r.end(1).kind, JobEndKind::Completed);
        QCOMPARE(job.failures(), 4);
    }

    // Cancel wherever the job stands: each ends in a defined state and nothing more is sent.
    void cancelInFlightPausingAndCountingDown()
    {
        ItemsByIdJob job;
        job.setIds(fortyOneIds());
        JobRecorder r(job);

        // In flight: the run ends at once; its last answer comes back and is dropped; a start
        // meanwhile is refused, and no answer of the old run reaches the new one.
        QVERIFY(m_sim.injectDelay(kListGet, 300));
        QCOMPARE(job.start(context()), JobStart::Started);
        job.cancel();
        QCOMPARE(r.ended.size(), 1);
        QCOMPARE(r.end().kind, JobEndKind::Cancelled);
        QCOMPARE(job.state(), JobState::Finishing);
        QCOMPARE(job.start(context()), JobStart::StillFinishing);
        QTRY_COMPARE(r.late.size(), 1);
        QCOMPARE(r.late.first().at(1).toBool(), false);
        QCOMPARE(job.state(), JobState::Idle);
        QVERIFY(job.batchesStored.isEmpty());
        QCOMPARE(r.ended.size(), 1);

        // Pausing between batches.
        job.setPacingMs(60000);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(job.state(), JobState::Pausing);
        job.cancel();
        QCOMPARE(job.state(), JobState::Idle);
        QCOMPARE(r.end(1).kind, JobEndKind::Cancelled);
        QVERIFY(job.stored.isEmpty());

        // Counting down: the countdown stops and hides its label.
        job.setPacingMs(Job::kPacingMs);
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("notxml")));
        const qsizetype before = m_sim.gatewayCalls(kListGet).size();
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(job.state(), JobState::Retrying);
        job.cancel();
        QCOMPARE(job.state(), JobState::Idle);
        QCOMPARE(r.ticks.last().first().toInt(), 0);
        QCOMPARE(r.end(2).kind, JobEndKind::Cancelled);
        QTest::qWait(50);
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), before + 1);
        QCOMPARE(r.ended.size(), 3);
        job.cancel(); // when idle: nothing
        QCOMPARE(r.ended.size(), 3);

        // Before the first request: a cancel from the progress report sends nothing.
        const auto once = connect(&job, &Job::progressChanged, &job, &Job::cancel);
        QCOMPARE(job.start(context()), JobStart::Started);
        disconnect(once);
        QCOMPARE(job.state(), JobState::Idle);
        QCOMPARE(r.end(3).kind, JobEndKind::Cancelled);
        QTest::qWait(30);
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), before + 1);
    }

    // A write that the shop carried out but whose answer never came is applied once, and
    // the job's rule decides what happens next.
    void writeWhoseAnswerIsLost_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("rule");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("writes");    // calls of the write that reached the gateway
        QTest::addColumn<int>("change");    // of the shop's quantity after the run
        QTest::addColumn<bool>("recorded"); // the row recorded as written
        const int stop = int(RowJob::UnknownWrite::Stop);
        const int readBack = int(RowJob::UnknownWrite::ReadBack);
        const int resend = int(RowJob::UnknownWrite::Resend);
        const int completed = int(JobEndKind::Completed);
        QTest::newRow("applied, dropped; stop")
            << QStringLiteral("applydrop") << stop << 2 << int(JobEndKind::UnknownOutcome) << 1 << 3
            << false;
        QTest::newRow("applied, dropped; read back")
            << QStringLiteral("applydrop") << readBack << 2 << completed << 1 << 3 << true;
        QTest::newRow("not applied, dropped; read back")
            << QStringLiteral("drop") << readBack << 2 << completed << 2 << 3 << true;
        QTest::newRow("applied, proxy page; read back")
            << QStringLiteral("notxml") << readBack << 2 << completed << 1 << 3 << true;
        QTest::newRow("applied, web page; read back")
            << QStringLiteral("html200") << readBack << 2 << completed << 1 << 3 << true;
        // A full quantity may go out twice; the job says so.
        QTest::newRow("applied, dropped; full quantity resent")
            << QStringLiteral("applydrop") << resend << 1 << completed << 2 << 3 << true;
    }
    void writeWhoseAnswerIsLost()
    {
        QFETCH(QString, fault);
        QFETCH(int, rule);
        QFETCH(int, type);
        QFETCH(int, end);
        QFETCH(int, writes);
        QFETCH(int, change);
        QFETCH(bool, recorded);

        const int before = quantityOf(2001003);
        const int quantity = type == 1 ? before + change : change;
        QuantityJob job;
        job.setUnknownWrite(static_cast<RowJob::UnknownWrite>(rule));
        job.setRows({QuantityJob::row(QStringLiteral("uniqid-7"), QStringLiteral("2001003"),
                                      quantity, type, before)});
        JobRecorder r(job);
        QSignalSpy unknown(&job, &RowJob::rowUnknown);
        QVERIFY(m_sim.injectFault(kQuantityUpdate, fault));
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 1);
        QCOMPARE(int(r.end().kind), end);
        QCOMPARE(unknown.size(), 1);
        QCOMPARE(unknown.first().first().toString(), QStringLiteral("uniqid-7"));
        QCOMPARE(quantityOf(2001003), before + change);
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), writes);
        QCOMPARE(job.applied, recorded ? QStringList{QStringLiteral("uniqid-7")} : QStringList());
        if (r.end().kind == JobEndKind::UnknownOutcome) {
            QCOMPARE(r.end().message,
                     QStringLiteral("上传库存失败.\r\n错误原因: 网络中断,无法确认店铺是否已执行 "
                                    "测试卖家 的修改,请核对店铺中的数据后再试."));
            QCOMPARE(r.end().key, QStringLiteral("uniqid-7"));
        }
    }

    // Rows go out one by one by key; an error answer stops at its row. Eight rows show the
    // halves rounded to even.
    void rowsByKeyAndErrorAnswer()
    {
        QuantityJob job;
        QList<JobRow> rows;
        for (int i = 1; i <= 8; ++i)
            rows.append(
                QuantityJob::row(QStringLiteral("k%1").arg(i), QStringLiteral("2001003"), i, 1, 0));
        job.setRows(rows);
        JobRecorder r(job);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 1);
        QCOMPARE(r.end().kind, JobEndKind::Completed);
        QCOMPARE(r.percents(), (QList<int>{0, 12, 25, 38, 50, 62, 75, 88}));
        QCOMPARE(r.progress.first().first().value<JobProgress>().caption,
                 QStringLiteral("店铺:测试卖家\r\n正在上传最新库存数量到目标店铺...(0%)"));
        QCOMPARE(job.applied.size(), 8);
        QCOMPARE(quantityOf(2001003), 8);

        QVERIFY(m_sim.injectError(kQuantityUpdate, 15, QStringLiteral("Remote service error"), 3,
                                  QStringLiteral("isv.item-quantity-item-update-service-error"),
                                  QStringLiteral("商品数量更新失败")));
        job.applied.clear();
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 2);
        QCOMPARE(r.end(1).kind, JobEndKind::ErrorAnswer);
        QCOMPARE(r.end(1).message,
                 QStringLiteral("上传库存失败.\r\n错误原因: Remote service error,"
                                "isv.item-quantity-item-update-service-error,商品数量更新失败"));
        QCOMPARE(r.end(1).key, QStringLiteral("k3"));
        QCOMPARE(job.applied, (QStringList{QStringLiteral("k1"), QStringLiteral("k2")}));
    }

    // The answer to a write in flight at cancel is recorded for the row it was sent for,
    // whatever the job's rows look like by then.
    void lateAnswerGoesToItsOwnRow()
    {
        const int before = quantityOf(2001006);
        QuantityJob job;
        job.setRows({QuantityJob::row(QStringLiteral("a"), QStringLiteral("2001006"), 1, 2, before),
                     QuantityJob::row(QStringLiteral("b"), QStringLiteral("2001003"), 5, 1, 0)});
        JobRecorder r(job);
        QVERIFY(m_sim.injectDelay(kQuantityUpdate, 200));
        QCOMPARE(job.start(context()), JobStart::Started);
        job.cancel();
        job.setRows({QuantityJob::row(QStringLiteral("b"), QStringLiteral("2001003"), 5, 1, 0)});
        QCOMPARE(job.start(context()), JobStart::StillFinishing);
        QTRY_COMPARE(r.late.size(), 1);
        QCOMPARE(r.late.first().first().toString(), QStringLiteral("a"));
        QCOMPARE(r.late.first().at(1).toBool(), true);
        QCOMPARE(job.applied, QStringList{QStringLiteral("a")});
        QCOMPARE(quantityOf(2001006), before + 1);
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 1);
        QCOMPARE(r.ended.size(), 1);

        // Dropped when the job says so.
        job.setLateAnswer(LateAnswer::Drop);
        QVERIFY(m_sim.injectDelay(kQuantityUpdate, 200));
        QCOMPARE(job.start(context()), JobStart::Started);
        job.cancel();
        QTRY_COMPARE(r.late.size(), 2);
        QCOMPARE(r.late.at(1).at(1).toBool(), false);
        QCOMPARE(job.applied, QStringList{QStringLiteral("a")});

        // Carried out and dropped after the cancel: the row is flagged, not recorded.
        QSignalSpy unknown(&job, &RowJob::rowUnknown);
        const int now = quantityOf(2001006);
        job.setRows({QuantityJob::row(QStringLiteral("c"), QStringLiteral("2001006"), 3, 2, now)});
        QVERIFY(m_sim.injectFault(kQuantityUpdate, QStringLiteral("applydrop")));
        QCOMPARE(job.start(context()), JobStart::Started);
        job.cancel();
        QTRY_COMPARE(r.late.size(), 3);
        QCOMPARE(unknown.size(), 1);
        QCOMPARE(unknown.first().first().toString(), QStringLiteral("c"));
        QCOMPARE(job.applied, QStringList{QStringLiteral("a")});
        QCOMPARE(quantityOf(2001006), now + 3);
    }

    // Cancel while the answer is being decoded (off the window's thread): the run ends at once
    // but its answer is still to come, so a start is refused until it has come, and it is
    // applied to the row it was sent for and no other. The decoding is held on a pool of one
    // thread until the test lets go.
    void cancelWhileTheAnswerIsBeingDecoded()
    {
        QSemaphore gate;
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        bool held = true;
        const auto letGo = [&gate, &held] {
            if (std::exchange(held, false))
                gate.release();
        };
        const auto atEnd = qScopeGuard(letGo); // before the pool waits for its thread
        pool.start([&gate] { gate.acquire(); });

        const int before = quantityOf(2001006);
        QuantityJob job;
        job.client()->decoder()->setPool(&pool);
        job.setRows({QuantityJob::row(QStringLiteral("a"), QStringLiteral("2001006"), 1, 2, before),
                     QuantityJob::row(QStringLiteral("b"), QStringLiteral("2001003"), 5, 1, 0)});
        JobRecorder r(job);
        QSignalSpy bodies(job.client()->transport(), &TopTransport::done);
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(bodies.size(), 1);
        QCOMPARE(job.state(), JobState::Sending);
        job.cancel();
        QCOMPARE(job.state(), JobState::Finishing);
        QCOMPARE(r.ended.size(), 1);
        QCOMPARE(r.end().kind, JobEndKind::Cancelled);
        job.setRows({QuantityJob::row(QStringLiteral("b"), QStringLiteral("2001003"), 5, 1, 0)});
        QCOMPARE(job.start(context()), JobStart::StillFinishing);
        QVERIFY(r.late.isEmpty());

        letGo();
        QTRY_COMPARE(r.late.size(), 1);
        QCOMPARE(r.late.first().first().toString(), QStringLiteral("a"));
        QCOMPARE(r.late.first().at(1).toBool(), true);
        QCOMPARE(job.state(), JobState::Idle);
        QCOMPARE(job.applied, QStringList{QStringLiteral("a")});
        QCOMPARE(quantityOf(2001006), before + 1);
        QCOMPARE(m_sim.gatewayCalls(kQuantityUpdate).size(), 1);

        // Then a run goes through, each answer decoded before the next request goes out.
        QCOMPARE(job.start(context()), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 2);
        QCOMPARE(r.end(1).kind, JobEndKind::Completed);
        QCOMPARE(job.applied, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(quantityOf(2001003), 5);
        QCOMPARE(r.late.size(), 1);
    }

    // An expired session ends an upload at its row with the gateway's message.
    void expiredSessionEndsTheUpload()
    {
        const QString session = m_sim.createSession(QStringLiteral("测试卖家"));
        QVERIFY(post(QStringLiteral("/__sim/expire"), "session=" + session.toUtf8()));
        QuantityJob job;
        job.setRows({QuantityJob::row(QStringLiteral("a"), QStringLiteral("2001003"), 1, 1, 0)});
        JobRecorder r(job);
        QCOMPARE(job.start(context(session)), JobStart::Started);
        QTRY_COMPARE(r.ended.size(), 1);
        QCOMPARE(r.end().kind, JobEndKind::SessionInvalid);
        QCOMPARE(r.end().errorCode, 27);
        QVERIFY(r.end().message.startsWith(
            QStringLiteral("上传库存失败.\r\n错误原因: Invalid Session,session-expired")));
        QVERIFY(job.applied.isEmpty());
    }

private:
    QTemporaryDir m_home;
    TopsimProcess m_sim;
};

QTEST_GUILESS_MAIN(JobsTest)
#include "test_jobs.moc"
