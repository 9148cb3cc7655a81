#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/shell/processstate.h"
#include "core/source/sourcedownloadjob.h"
#include "core/sync/readbackjob.h"
#include "core/sync/runhistory.h"
#include "core/sync/syncplan.h"
#include "core/sync/syncsettings.h"
#include "core/sync/uploadguards.h"
#include "core/target/comparison.h"
#include "dbtests.h"
#include "gui/jobs/progresspanel.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/syncplancontroller.h"
#include "gui/sync/synctray.h"
#include "gui/target/comparisonfilterbar.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "windowtests.h"
#include "worldbuilder.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::requireChild;
using sp::test::scalar;
using sp::test::SimDataFolder;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("目标店");
const QString kSupplier = QStringLiteral("供应商");
const QString kSession = QStringLiteral("plan-session");
const QString kList = QStringLiteral("taobao.items.list.get");
const QString kUpdate = QStringLiteral("taobao.item.quantity.update");
constexpr qint64 kSourceId = 101;
constexpr qint64 kTargetId = 5001;
// The supplier holds 3, 4 and 5 of A1..A3; the seller's shop 5 of each.
const int kSourceNum[] = {3, 4, 5};

QString waiting()
{
    return QStringLiteral("同步计划状态:等待中...(间隔:5分钟)-") + kNick;
}

} // namespace

class TestSyncPlanWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimDataFolder> m_data;
    TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    SyncPlanController *controller() const { return w()->syncPlan(); }
    SyncPlan *plan() const { return controller()->plan(); }
    QAction *action(const char *name) const { return requireChild<QAction>(w(), name); }
    int calls(const QString &method) const { return int(m_sim->gatewayCalls(method).size()); }
    QList<qint64> shopQuantities() const
    {
        QList<qint64> out;
        for (int i = 0; i < 3; ++i)
            out << m_sim->item(kTargetId + i).value(QStringLiteral("num")).toInteger(-1);
        return out;
    }
    void logIn()
    {
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        for (const char *name : {"NUpload", "_Upload"})
            action(name)->setEnabled(true);
    }
    // Starts the plan from its menu entry; true when it is active.
    bool startPlan()
    {
        action("N24")->trigger();
        return plan()->isActive();
    }
    // Lets the plan go on and waits until `runs` runs have ended. At each run's end the next
    // turn is held (a progress panel shows, as during another job) until the test has looked.
    bool waitForRuns(QSignalSpy &ended, int runs)
    {
        w()->progressPanel1()->hide();
        return test::waitUntil([&] { return ended.size() >= runs; }, 30000);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        setPrompter(&m_prompter);
    }

    void init()
    {
        QList<WorldBuilder::ItemRow> source;
        QList<WorldBuilder::ItemRow> target;
        for (int i = 0; i < 3; ++i) {
            const QString code = QStringLiteral("A%1").arg(i + 1);
            source.append({kSourceId + i, QStringLiteral("源 ") + code, QStringLiteral("10.00"),
                           kSourceNum[i], QStringLiteral("onsale"), code});
            target.append({kTargetId + i, QStringLiteral("目标 ") + code, QStringLiteral("12.00"),
                           5, QStringLiteral("onsale"), code});
        }
        WorldBuilder world;
        world.shop({kSupplier, QStringLiteral("supplier.taobao.com"), 0, true})
            .items(kSupplier, source)
            .shop({kNick, QStringLiteral("target.taobao.com"), 0})
            .items(kNick, target)
            .sellers({{kNick, QStringLiteral("pw"), kSession}});
        m_data = std::make_unique<SimDataFolder>();
        const QString started = m_data->start(world);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_sim = m_data->sim();
        for (int i = 0; i < 3; ++i) {
            exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (0, 1, '%1')")
                     .arg(kSourceId + i));
            exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, "
                                "outer_id_sku, color, sku, num, price, approve_status, "
                                "sku_properties, oldcode) values ('目标店', 't', '%1', '', 'A%2', "
                                "'', '', '', 5, 12, 'onsale', '', '')")
                     .arg(kTargetId + i)
                     .arg(i + 1));
        }
        SyncSettings settings;
        settings.interval = 5;
        QVERIFY(SaveSyncSettings(Database::connection(), settings));

        processState().currentAccount.clear();
        processState().sessionKey.clear();
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        QVERIFY(test::showSettled(m_window.get()));
        QComboBox *users = w()->toolbars()->users();
        users->clear();
        users->addItem(kNick);
        users->setCurrentIndex(0);
        logIn();
        connect(plan(), &SyncPlan::runEnded, this, [this] { w()->progressPanel1()->show(); });
    }
    void cleanup()
    {
        m_window.reset();
        m_sim = nullptr;
        m_data.reset();
        processState().currentAccount.clear();
        processState().sessionKey.clear();
        QVERIFY2(m_prompter.unexpected().isEmpty(), qPrintable(m_prompter.unexpected().join(u';')));
    }

    // A refused start leaves everything as it was; a start selects the differing rows, puts
    // the window out of the way (minimised, with the plan's state in its title, where the
    // desktop has no tray) and offers the cancel entry; cancelling brings the window back.
    void startAndCancel()
    {
        exec(QStringLiteral("update TB_URL set bCheck = 0"));
        action("N24")->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{SyncPlan::noSourceText()});
        QVERIFY(!plan()->isActive());
        QVERIFY(!w()->isMinimized());
        exec(QStringLiteral("update TB_URL set bCheck = 1"));

        const QString title = w()->windowTitle();
        ComparisonFilterBar *filters = w()->comparison()->filters();
        filters->modeButton(ComparisonMode::All)->click();
        QTRY_VERIFY(!w()->jobRunning());
        controller()->setTrayAvailable(false);
        QVERIFY(startPlan());
        QVERIFY(filters->modeButton(ComparisonMode::Differing)->isChecked());
        QVERIFY(w()->isMinimized());
        QVERIFY(w()->isVisible());
        QCOMPARE(w()->windowTitle(), waiting() + QStringLiteral(" - ") + title);
        QCOMPARE(controller()->tray()->hint(), waiting());
        QVERIFY(!action("N24")->isEnabled());
        QAction *cancel = action("_FileCancelSync");
        QVERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("取消执行同步计划"));

        cancel->trigger();
        QVERIFY(!plan()->isActive());
        QVERIFY(!w()->isMinimized());
        QCOMPARE(w()->windowTitle(), title);
        QVERIFY(!cancel->isVisible());
        QVERIFY(action("N24")->isEnabled());
        QCOMPARE(calls(kList), 0);
        QCOMPARE(m_prompter.texts().size(), 1);

        // Where the desktop has a tray, the window leaves the taskbar altogether.
        controller()->setTrayAvailable(true);
        QVERIFY(startPlan());
        QVERIFY(!w()->isVisible());
        requireChild<QAction>(controller()->tray()->menu(), "N29")->trigger();
        QVERIFY(w()->isVisible() && !w()->isMinimized());
    }

    // Two runs over HTTP: the first downloads, rebuilds the differing rows without the
    // keyword the user had typed, writes them to the shop and says so in the hint; the second
    // finds nothing to write and says when it looked. No question and no message at all.
    void runsOverHttp()
    {
        w()->comparison()->filters()->keyword()->setText(QStringLiteral("A3"));
        QStringList hints;
        QList<bool> animatedDuringSteps;
        connect(plan(), &SyncPlan::hintChanged, this, [&](const QString &hint) {
            hints << hint;
            if (plan()->isActive() && plan()->state() != SyncPlan::State::Waiting)
                animatedDuringSteps << controller()->tray()->isAnimating();
        });
        QSignalSpy ended(plan(), &SyncPlan::runEnded);
        QVERIFY(startPlan());
        QVERIFY(waitForRuns(ended, 1));
        QCOMPARE(ended.first().first().toBool(), false);
        QCOMPARE(shopQuantities(), (QList<qint64>{3, 4, 5}));
        QCOMPARE(calls(kUpdate), 2);
        QCOMPARE(m_prompter.texts(), QStringList());

        const Settings settings(Database::connection());
        const QString downloaded = settings.text(Setting::LastSourceDownload);
        const QString account = QStringLiteral("(") + kNick + QStringLiteral(")");
        QVERIFY(hints.contains(QStringLiteral("同步计划状态: 执行中...") + account +
                               QStringLiteral("\r\n正在下载源宝贝库存数据...(0%)")));
        QVERIFY(hints.contains(QStringLiteral("同步计划状态:") + account +
                               QStringLiteral("\r\n完成下载:") + downloaded +
                               QStringLiteral("\r\n正在上传...")));
        QVERIFY(std::any_of(hints.begin(), hints.end(), [&](const QString &h) {
            return h.startsWith(QStringLiteral("同步计划状态:执行中...") + account +
                                QStringLiteral("\r\n")) &&
                   h.contains(QStringLiteral("正在上传最新库存"));
        }));
        // The writes are read back before the run ends; the hint says what that found.
        QCOMPARE(hints.last(), waiting() + QStringLiteral("\r\n完成下载:") + downloaded +
                                   QStringLiteral("\r\n完成上传:") +
                                   settings.text(Setting::LastTargetUpdate) +
                                   QStringLiteral("\r\n") + ReadBackJob::summaryText(2, 0));
        QVERIFY(!animatedDuringSteps.isEmpty() && !animatedDuringSteps.contains(false));
        QVERIFY(!controller()->tray()->isAnimating());
        QCOMPARE(controller()->tray()->frame(), 0);
        QCOMPARE(controller()->tray()->hint(), hints.last());

        const QString uploaded = settings.text(Setting::LastTargetUpdate);
        QVERIFY(waitForRuns(ended, 2));
        QCOMPARE(calls(kUpdate), 2);
        QCOMPARE(settings.text(Setting::LastTargetUpdate), uploaded);
        const QString prefix = waiting() + QStringLiteral("\r\n完成下载:") +
                               settings.text(Setting::LastSourceDownload) +
                               QStringLiteral("\r\n完成上传:");
        QVERIFY2(plan()->hint().startsWith(prefix) && plan()->hint().size() > prefix.size(),
                 qPrintable(plan()->hint()));
        QCOMPARE(m_prompter.texts(), QStringList());
        controller()->N29Click();
    }

    // A run that fails shows its one message, uploads nothing more, says so in the hint and
    // leaves the plan waiting; the next run does the work.
    void failedRunThenNextRun_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("updateCalls");
        QTest::newRow("download refused by the gateway") << QStringLiteral("download") << 0;
        QTest::newRow("upload refused by the gateway") << QStringLiteral("upload") << 1;
        QTest::newRow("seller logged out") << QStringLiteral("logout") << 0;
    }
    void failedRunThenNextRun()
    {
        QFETCH(QString, failure);
        QFETCH(int, updateCalls);
        if (failure == QStringLiteral("download"))
            QVERIFY(m_sim->injectError(kList, 15, QStringLiteral("Remote service error")));
        if (failure == QStringLiteral("upload"))
            QVERIFY(m_sim->injectError(kUpdate, 15, QStringLiteral("Remote service error")));
        QSignalSpy ended(plan(), &SyncPlan::runEnded);
        QVERIFY(startPlan());
        if (failure == QStringLiteral("logout")) {
            processState().sessionKey.clear();
            processState().currentAccount.clear();
        }
        QVERIFY(waitForRuns(ended, 1));
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(m_prompter.texts().size(), 1);
        if (failure == QStringLiteral("logout"))
            QCOMPARE(m_prompter.texts().first(), SyncPlan::loginText());
        else
            QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Error);
        QVERIFY(plan()->hint().startsWith(waiting() + QStringLiteral("\r\n上次同步失败:")));
        QCOMPARE(plan()->state(), SyncPlan::State::Waiting);
        QCOMPARE(calls(kUpdate), updateCalls);

        if (failure == QStringLiteral("logout"))
            logIn();
        QVERIFY(waitForRuns(ended, 2));
        QCOMPARE(ended.last().first().toBool(), false);
        QCOMPARE(shopQuantities(), (QList<qint64>{3, 4, 5}));
        QCOMPARE(m_prompter.texts().size(), 1);
        controller()->N29Click();
    }

    // A supplier that shows nothing in stock would zero the whole shop: the guards hold the
    // run. Nothing is written, no box is shown; the tray hint, the window's status and the
    // history say why, and the plan waits for its next run.
    void guardsHoldARun_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void guardsHoldARun()
    {
        QFETCH(bool, tray);
        controller()->setTrayAvailable(tray);
        // The shop's three rows are enough to trip the zero share here.
        GuardSettings guards = LoadGuardSettings(Database::connection());
        guards.zeroShareMinRows = 3;
        QVERIFY(SaveGuardSettings(Database::connection(), guards));
        for (int i = 0; i < 3; ++i)
            QVERIFY(m_sim->editItem(kSourceId + i, {{QStringLiteral("num"), 0}}));
        QSignalSpy ended(plan(), &SyncPlan::runEnded);
        QVERIFY(startPlan());
        QVERIFY(waitForRuns(ended, 1));
        QCOMPARE(ended.first().first().toBool(), false);
        QVERIFY(plan()->lastRunHeld());
        QCOMPARE(plan()->state(), SyncPlan::State::Waiting);
        QCOMPARE(calls(kUpdate), 0);
        QCOMPARE(shopQuantities(), (QList<qint64>{5, 5, 5}));
        QCOMPARE(m_prompter.texts(), QStringList());
        const QString reason = plan()->lastHeldReason();
        QVERIFY(!reason.isEmpty());
        QVERIFY2(controller()->tray()->hint().contains(QStringLiteral("上传已暂停")) &&
                     controller()->tray()->hint().contains(reason),
                 qPrintable(controller()->tray()->hint()));
        // Noticed on the desktop, naming the rule: a tray message, or the window's title.
        if (tray)
            QCOMPARE(controller()->tray()->lastNotice(), reason);
        else
            QVERIFY2(w()->windowTitle().contains(QStringLiteral("上传已暂停")) &&
                         w()->windowTitle().contains(QStringLiteral("库存清零检查")),
                     qPrintable(w()->windowTitle()));
        const QList<RunRecord> runs = RunHistory(Database::connection()).runs();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().outcome, RunOutcome::Held);
        QCOMPARE(runs.first().origin.trigger, RunTrigger::Plan);
        QVERIFY(!runs.first().heldReason.isEmpty());
        controller()->N29Click();
    }

    // A turn that comes while another job's panel shows waits for it, however long.
    void turnWaitsForAnotherJob()
    {
        QSignalSpy ended(plan(), &SyncPlan::runEnded);
        w()->progressPanel1()->show();
        QVERIFY(startPlan());
        QVERIFY(test::waitUntil([&] { return plan()->secondsWaited() == 5 * 60; }));
        test::waitUntil([] { return false; }, 100);
        QCOMPARE(plan()->state(), SyncPlan::State::Waiting);
        QCOMPARE(calls(kList), 0);
        w()->progressPanel1()->hide();
        QVERIFY(waitForRuns(ended, 1));
        QCOMPARE(shopQuantities(), (QList<qint64>{3, 4, 5}));
        controller()->N29Click();
    }

    // Cancelled in the middle of its download, the plan lets the download finish as an
    // ordinary one (with its message); a plan started again at once is not driven by that
    // download: it uploads only after a whole run of its own.
    void cancelAndRestartMidDownload()
    {
        QVERIFY(m_sim->injectDelay(kList, 400));
        QSignalSpy ended(plan(), &SyncPlan::runEnded);
        QVERIFY(startPlan());
        QVERIFY(test::waitUntil([&] { return plan()->state() == SyncPlan::State::Downloading; }));
        requireChild<QAction>(controller()->tray()->menu(), "N29")->trigger();
        QVERIFY(!plan()->isActive());
        QVERIFY(!w()->isMinimized());
        QVERIFY(startPlan());
        const QString done = QStringLiteral("完成\"") + SourceDownloadJob::commandName() +
                             QStringLiteral("\",请确认.");
        QVERIFY(test::waitUntil([&] { return m_prompter.texts().contains(done); }));
        QVERIFY(waitForRuns(ended, 1));
        QCOMPARE(shopQuantities(), (QList<qint64>{3, 4, 5}));
        QCOMPARE(m_prompter.texts(), QStringList{done});
        // The writes came after the new plan's own download, not after the old one.
        const QJsonArray lists = m_sim->gatewayCalls(kList);
        const QJsonArray updates = m_sim->gatewayCalls(kUpdate);
        QCOMPARE(lists.size(), 3); // two downloads, then the read-back of the writes
        QCOMPARE(updates.size(), 2);
        QVERIFY(lists.at(1).toObject().value(QStringLiteral("seq")).toInt() <
                updates.at(0).toObject().value(QStringLiteral("seq")).toInt());
        controller()->N29Click();
    }
};

QTEST_MAIN(TestSyncPlanWindow)
#include "test_syncplanwindow.moc"
