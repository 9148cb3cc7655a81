#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/source/sourcedownloadjob.h"
#include "core/top/topretry.h"
#include "dbtests.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/sourcearea.h"
#include "gui/shell/sourcedownloadcontroller.h"
#include "gui/source/sourcelistcontroller.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::NumberedItems;
using sp::test::requireChild;
using sp::test::scalar;
using sp::test::SimDataFolder;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kMethod = QStringLiteral("taobao.items.list.get");
const QString kNick = QStringLiteral("源店");
const QString kDone = QStringLiteral("完成\"下载源宝贝库存数据\",请确认.");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");
constexpr qint64 kFirstId = 5001;
constexpr int kItems = 41; // batches of 20, 20 and 1

QString sourceRows()
{
    return scalar(QStringLiteral("select count(*) || ':' || group_concat(num_iid || '=' || "
                                 "outer_id, ',') from (select * from TB_Source order by Uniqid)"));
}

QString lastDownload()
{
    return Settings(Database::connection()).text(Setting::LastSourceDownload);
}

} // namespace

class TestSourceDownloadWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimDataFolder> m_data;
    TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    SourceDownloadJob *job() const { return w()->sourceDownload()->job(); }
    ProgressPanel *panel() const { return w()->progressPanel1(); }
    QString label(const char *name) const
    {
        auto *l = requireChild<QLabel>(w(), name);
        return l ? l->text() : QStringLiteral("<missing>");
    }
    void trigger(const char *name)
    {
        if (auto *a = requireChild<QAction>(w(), name))
            a->trigger();
    }
    void showList()
    {
        if (!w()->sourceListController()->isListShown())
            trigger("_ShowSource");
        QVERIFY(w()->sourceListController()->isListShown());
    }
    int listRows() const
    {
        auto *list = requireChild<ListView>(w(), "_RzListView");
        return list ? list->listModel()->rowCount() : -1;
    }
    int calls() const { return int(m_sim->gatewayCalls(kMethod).size()); }
    // Runs until the job has ended.
    bool waitForEnd(QSignalSpy &ended) { return ended.size() > 0 || ended.wait(20000); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        setPrompter(&m_prompter);
    }

    // A source shop of 41 coded items, the last good download's row in TB_Source, 41 ticked
    // addresses, and the real main window on top.
    void init()
    {
        WorldBuilder world;
        const QList<WorldBuilder::ItemRow> items = NumberedItems(kFirstId, kItems);
        world.shop({kNick, QStringLiteral("source.taobao.com"), 0, true}).items(kNick, items);
        m_data = std::make_unique<SimDataFolder>();
        const QString started = m_data->start(world);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_sim = m_data->sim();

        exec(QStringLiteral("insert into TB_Source (title, num_iid, outer_id, color, sku, num, "
                            "price, approve_status) values ('上次的数据', '999', 'OLD', '', '', 5, "
                            "1.5, 'onsale')"));
        QVERIFY(Settings(Database::connection()).setText(Setting::LastSourceDownload, kOldTime));
        for (int i = 0; i < kItems; ++i)
            exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 1, '%1')")
                     .arg(kFirstId + i));

        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1100, 800);
        m_window->show();
        QTRY_COMPARE(label("_lblSourceUpdate"), QStringLiteral("更新时间:") + kOldTime);
        // _TimerShow has also started the comparison list, whose panel refuses commands.
        QTRY_VERIFY(!m_window->jobRunning());
    }
    void cleanup()
    {
        m_window.reset();
        m_sim = nullptr;
        m_data.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(), qPrintable(m_prompter.unexpected().join(u';')));
    }

    // From either entry, with the list shown or hidden: the panel sits where it belongs with
    // its cancel button and follows the run; at the end TB_Source, NM 1, the list or its
    // totals and the update label are the new ones, the comparison list is asked for, and
    // the completion is told.
    void completedDownload_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("listShown");
        QTest::newRow("tool button, list shown") << QStringLiteral("_DownloadSource") << true;
        QTest::newRow("menu entry, list hidden") << QStringLiteral("actDownloadSource") << false;
    }
    void completedDownload()
    {
        QFETCH(QString, entry);
        QFETCH(bool, listShown);
        if (listShown) {
            showList();
            QCOMPARE(listRows(), 1);
        }
        auto *action = requireChild<QAction>(w(), qPrintable(entry));
        QVERIFY(action && action->isEnabled() && !PendingCommands::isPending(action));

        QStringList captions;
        QList<QRect> places;
        bool cancelShown = true;
        connect(job(), &Job::progressChanged, this, [&] {
            captions << label("_lblCaption1");
            places << panel()->geometry();
            cancelShown = cancelShown && panel()->cancelButton()->isVisible();
        });
        connect(job(), &SourceDownloadJob::stageChanged, this, [&](SourceDownloadStage stage) {
            if (stage == SourceDownloadStage::Saving)
                captions << label("_lblCaption1");
        });
        QSignalSpy ended(job(), &Job::ended);
        QSignalSpy comparison(w(), &MainWindow::comparisonReloadRequested);
        action->trigger();
        QVERIFY(panel()->isVisible());
        QVERIFY(waitForEnd(ended));
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Completed);

        QCOMPARE(captions, (QStringList{QStringLiteral("正在下载源宝贝库存数据...(0%)"),
                                        QStringLiteral("正在下载源宝贝库存数据...(33%)"),
                                        QStringLiteral("正在下载源宝贝库存数据...(67%)"),
                                        QStringLiteral("下载完毕,正在刷新并保存数据...(41 个宝贝, "
                                                       "41 条记录)")}));
        QVERIFY(cancelShown);
        // Over the source area, top at half its height; else in the middle of the window.
        const QRect place = places.first();
        if (listShown) {
            const QRect area = w()->sourceArea()->geometry();
            QVERIFY2(qAbs(place.center().x() - area.center().x()) <= 1, qPrintable(entry));
            QVERIFY(qAbs(place.top() - (area.top() + area.height() / 2)) <= 1);
        } else {
            QWidget *parent = panel()->parentWidget();
            const QRect window(parent->mapFrom(w(), QPoint(0, 0)), w()->size());
            QVERIFY(qAbs(place.center().x() - window.center().x()) <= 1);
            QVERIFY(qAbs(place.center().y() - window.center().y()) <= 1);
        }

        QVERIFY(!panel()->isVisible());
        QCOMPARE(m_prompter.texts(), QStringList{kDone});
        QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Information);
        QCOMPARE(calls(), 3);
        QCOMPARE(scalar(QStringLiteral("select count(*) || '/' || sum(outer_id = 'M' || num_iid) "
                                       "from TB_Source")),
                 QStringLiteral("41/41"));
        const QString nm1 = lastDownload();
        QVERIFY(nm1 != kOldTime);
        QCOMPARE(nm1, job()->summary().startTime);
        if (listShown) {
            QCOMPARE(listRows(), kItems);
            QCOMPARE(label("_lblSourceUpdate"), QStringLiteral("源宝贝库存更新时间:") + nm1);
        } else {
            QCOMPARE(label("_PanelSource_Total"),
                     QStringLiteral(" 共 41 项,其中有商家编码 41 项,无商家编码 0 项"));
            QCOMPARE(label("_lblSourceUpdate"), QStringLiteral("更新时间:") + nm1);
        }
        QCOMPARE(comparison.size(), 1);
    }

    // No ticked address: the warning. While either panel shows: nothing at all.
    void refusals_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("no ticked address") << QStringLiteral("none");
        QTest::newRow("source panel shows") << QStringLiteral("_ProcessPanel1");
        QTest::newRow("target panel shows") << QStringLiteral("_ProcessPanel2");
    }
    void refusals()
    {
        QFETCH(QString, why);
        QWidget *shown = nullptr;
        if (why == u"none") {
            exec(QStringLiteral("update TB_URL set bCheck = 0"));
        } else {
            shown = requireChild<ProgressPanel>(w(), qPrintable(why));
            QVERIFY(shown);
            shown->show();
        }
        trigger("_DownloadSource");
        trigger("actDownloadSource");
        QCOMPARE(job()->state(), JobState::Idle);
        QCOMPARE(calls(), 0);
        QCOMPARE(sourceRows(), QStringLiteral("1:999=OLD"));
        if (shown) {
            QVERIFY(m_prompter.texts().isEmpty());
            shown->hide();
            return;
        }
        QVERIFY(!panel()->isVisible());
        const QString warning = SourceDownloadJob::noAddressText();
        QCOMPARE(warning, QStringLiteral("没有配置源下载源,请进入<配置源下载源>进行配置勾选"));
        QCOMPARE(m_prompter.texts(), (QStringList{warning, warning}));
        QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Warning);
    }

    // An error answer at batch 2 or a sixth dropped connection: the error box, the panel gone,
    // the previous rows, list and time as they were.
    void failedRunKeepsLastData_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("error answer at batch 2")
            << QStringLiteral("error")
            << QStringLiteral("下载失败.\r\n错误原因: Remote service error,isv.x,说明");
        QTest::newRow("sixth failure gives up")
            << QStringLiteral("notxml") << TopRetry::networkErrorMessage();
    }
    void failedRunKeepsLastData()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        showList();
        if (fault == u"error")
            QVERIFY(m_sim->injectError(kMethod, 15, QStringLiteral("Remote service error"), 2,
                                       QStringLiteral("isv.x"), QStringLiteral("说明")));
        else
            QVERIFY(m_sim->injectFault(kMethod, fault, 2, {{QStringLiteral("times"), 6}}));
        QSignalSpy ended(job(), &Job::ended);
        QSignalSpy failed(job(), &SourceDownloadJob::failed);
        trigger("_DownloadSource");
        QVERIFY(waitForEnd(ended));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!panel()->isVisible());
        QVERIFY(!requireChild<QLabel>(w(), "lblTry")->isVisible());
        QCOMPARE(m_prompter.texts(), QStringList{message});
        QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Error);
        QCOMPARE(sourceRows(), QStringLiteral("1:999=OLD"));
        QCOMPARE(lastDownload(), kOldTime);
        QCOMPARE(listRows(), 1);
        QCOMPARE(label("_lblSourceUpdate"), QStringLiteral("源宝贝库存更新时间:") + kOldTime);
    }

    // A dropped connection (a proxy's 502 page) shows the countdown in the panel; the retry
    // completes the run.
    void countdownInRetryLabel()
    {
        QVERIFY(m_sim->injectFault(kMethod, QStringLiteral("notxml"), 2));
        auto *retry = requireChild<QLabel>(w(), "lblTry");
        if (!retry)
            return;
        QStringList seen;
        connect(job(), &Job::countdown, this, [&](int left) {
            if (retry->isVisible() && panel()->isVisible())
                seen << retry->text();
            else if (left > 0)
                seen << QStringLiteral("<hidden>");
        });
        QSignalSpy ended(job(), &Job::ended);
        trigger("_DownloadSource");
        QVERIFY(waitForEnd(ended));
        QCOMPARE(seen.first(), QStringLiteral("重试 = 10"));
        QVERIFY(!seen.contains(QStringLiteral("<hidden>")));
        QCOMPARE(seen.size(), TopRetry::kCountdownSeconds);
        QVERIFY(!retry->isVisible());
        QCOMPARE(m_prompter.texts(), QStringList{kDone});
        QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Source")), QString::number(kItems));
    }

    // "取消" between two batches: the panel goes, the list shows the previous rows again, no
    // further request, nothing said; the command can run again at once.
    void cancelMidRun()
    {
        showList();
        job()->setPacingMs(10'000'000); // the run waits before batch 2 until the cancel
        QSignalSpy ended(job(), &Job::ended);
        QSignalSpy comparison(w(), &MainWindow::comparisonReloadRequested);
        trigger("_DownloadSource");
        QTRY_COMPARE_WITH_TIMEOUT(job()->state(), JobState::Pausing, 20000);
        QVERIFY(panel()->isVisible());
        auto *cancel = requireChild<QPushButton>(w(), "_Cancel1");
        if (!cancel)
            return;
        cancel->click();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Cancelled);
        QVERIFY(!panel()->isVisible());
        QCOMPARE(listRows(), 1);
        QCOMPARE(sourceRows(), QStringLiteral("1:999=OLD"));
        QCOMPARE(lastDownload(), kOldTime);
        QCOMPARE(comparison.size(), 1);
        QTest::qWait(50);
        QCOMPARE(calls(), 1);
        QVERIFY(m_prompter.texts().isEmpty());

        job()->setPacingMs(Job::kPacingMs);
        trigger("_DownloadSource");
        QVERIFY(panel()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 2, 20000);
        QCOMPARE(m_prompter.texts(), QStringList{kDone});
        QCOMPARE(listRows(), kItems);
    }

    // "取消" while the last batch is on its way: a second start is refused until its answer is
    // in; the answer completes the run, which the window then shows and tells.
    void cancelWithLastBatchOnItsWay()
    {
        showList();
        QVERIFY(m_sim->injectDelay(kMethod, 300, 3));
        connect(job(), &Job::progressChanged, this, [this](const JobProgress &p) {
            if (p.done == 2)
                QTimer::singleShot(100, this, [this] {
                    if (auto *cancel = requireChild<QPushButton>(w(), "_Cancel1"))
                        cancel->click();
                });
        });
        QSignalSpy replaced(job(), &SourceDownloadJob::sourceReplaced);
        trigger("_DownloadSource");
        QTRY_COMPARE_WITH_TIMEOUT(job()->state(), JobState::Finishing, 20000);
        QVERIFY(!panel()->isVisible());
        QCOMPARE(listRows(), 1);
        // The cancel reloads the comparison list; its panel refuses every start meanwhile.
        QTRY_VERIFY(!w()->jobRunning());
        trigger("_DownloadSource");
        QCOMPARE(m_prompter.texts(),
                 QStringList{QStringLiteral("上一次任务的请求尚未完成,请稍候再试.")});
        QVERIFY(replaced.wait(20000));
        QCOMPARE(m_prompter.texts().last(), kDone);
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Information);
        QVERIFY(!panel()->isVisible());
        QCOMPARE(listRows(), kItems);
        QCOMPARE(calls(), 3);
        QVERIFY(lastDownload() != kOldTime);
    }
};

QTEST_MAIN(TestSourceDownloadWindow)
#include "test_sourcedownloadwindow.moc"
