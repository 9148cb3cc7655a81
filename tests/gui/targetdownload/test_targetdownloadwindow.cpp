#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/shell/processstate.h"
#include "core/sync/syncplan.h"
#include "core/sync/syncsettings.h"
#include "core/target/targetbysourcejob.h"
#include "core/target/targetdownloadjob.h"
#include "dbtests.h"
#include "estimatetext.h"
#include "gui/jobs/progresspanel.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/syncplancontroller.h"
#include "gui/shell/targetdownloadcontroller.h"
#include "gui/sync/synctray.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "windowtests.h"
#include "worldbuilder.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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

const QString kNick = QStringLiteral("目标店");
const QString kOtherNick = QStringLiteral("别家");
const QString kSession = QStringLiteral("target-session");
const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kCustomGet = QStringLiteral("taobao.items.custom.get");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");
const QString kByTargetDone =
    QStringLiteral("完成\"使用目标店铺配置下载目标店铺宝贝列表\",请确认.");
constexpr qint64 kFirstId = 5001;
constexpr int kItems = 25; // batches of 20 and 5
constexpr qint64 kForeign = 7001;

QString objectRows()
{
    return scalar(QStringLiteral("select count(*) || ':' || coalesce(group_concat(num_iid || '=' "
                                 "|| outer_id, ','), '') from (select * from TB_Object order by "
                                 "Uniqid)"));
}

QString lastUpdate()
{
    return Settings(Database::connection()).text(Setting::LastTargetUpdate);
}

} // namespace

class TestTargetDownloadWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimDataFolder> m_data;
    TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    TargetDownloadController *controller() const { return w()->targetDownload(); }
    ProgressPanel *panel() const { return w()->progressPanel2(); }
    QString label(const char *name) const
    {
        auto *l = requireChild<QLabel>(w(), name);
        return l ? l->text() : QStringLiteral("<missing>");
    }
    QAction *action(const char *name) const { return requireChild<QAction>(w(), name); }
    void trigger(const char *name)
    {
        if (QAction *a = action(name))
            a->trigger();
    }
    int calls(const QString &method) const { return int(m_sim->gatewayCalls(method).size()); }
    static bool waitForEnd(QSignalSpy &ended) { return ended.size() > 0 || ended.wait(20000); }
    // What the login leaves: the account, its session, the commands that need it.
    void logIn()
    {
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        for (const char *name : {"NDownload", "_Download"})
            action(name)->setEnabled(true);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        setPrompter(&m_prompter);
    }

    // The seller's shop of 25 coded items and another seller's item, an earlier download's
    // row and time, 25 ticked target addresses, and the real main window on top.
    void init()
    {
        WorldBuilder world;
        const QList<WorldBuilder::ItemRow> items = NumberedItems(kFirstId, kItems);
        world.shop({kNick, QStringLiteral("target.taobao.com"), 0})
            .shop({kOtherNick, QStringLiteral("other.taobao.com"), 0})
            .items(kNick, items)
            .items(kOtherNick, {{kForeign, QStringLiteral("别家宝贝"), QStringLiteral("3.00"), 1,
                                 QStringLiteral("onsale"), QStringLiteral("F1")}})
            .sellers({{kNick, QStringLiteral("pw"), kSession}});
        m_data = std::make_unique<SimDataFolder>();
        const QString started = m_data->start(world);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_sim = m_data->sim();
        exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, outer_id, color, sku, "
                            "outer_id_sku, sku_id, num, price) values ('目标店', '上次', '999', "
                            "'OLD', '', '', '', '', 5, 1.5)"));
        QVERIFY(Settings(Database::connection()).setText(Setting::LastTargetUpdate, kOldTime));
        for (int i = 0; i < kItems; ++i)
            exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (1, 1, '%1')")
                     .arg(kFirstId + i));

        processState().currentAccount.clear();
        processState().sessionKey.clear();
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        // The login and the commands come after the first refresh and the list's first load.
        QVERIFY(test::showSettled(m_window.get()));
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

    // From each entry: the question, the panel with its captions and cancel button, and at the
    // end the account's rows, NM 2 in _lblObjectUpdate, the comparison list asked for and the
    // completion told. The entries are built: no "not built" mark.
    void byTargetCompletes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("noOuterId");
        QTest::newRow("tool button") << QStringLiteral("_DownloadGroup") << false;
        QTest::newRow("menu entry") << QStringLiteral("N68") << false;
        QTest::newRow("drop-down entry, no main codes") << QStringLiteral("N62") << true;
    }
    void byTargetCompletes()
    {
        QFETCH(QString, entry);
        QFETCH(bool, noOuterId);
        logIn();
        QAction *a = action(qPrintable(entry));
        QVERIFY(a && a->isEnabled() && !PendingCommands::isPending(a));
        QCheckBox *noOuter = requireChild<QCheckBox>(w(), "_chkNoOuter_id");
        QVERIFY(noOuter->isEnabled() && !PendingCommands::isPending(noOuter));
        noOuter->setChecked(noOuterId);
        QStringList captions;
        bool cancelShown = true;
        connect(controller()->byTargetJob(), &Job::progressChanged, this, [&] {
            captions << label("_lblCaption2");
            cancelShown = cancelShown && panel()->cancelButton()->isVisible();
        });
        QSignalSpy ended(controller()->byTargetJob(), &Job::ended);
        QSignalSpy changed(controller(), &TargetDownloadController::targetChanged);
        m_prompter.answerYes();
        a->trigger();
        QVERIFY(panel()->isVisible());
        QVERIFY(waitForEnd(ended));
        // The end reloads the comparison list, whose panel shows while it loads.
        QTRY_VERIFY(!panel()->isVisible());
        QCOMPARE(captions, (QStringList{QStringLiteral("店铺:目标店\r\n正在下载中...(0%)"),
                                        QStringLiteral("正在下载目标店铺宝贝数据...(50%)")}));
        QVERIFY(cancelShown);
        QCOMPARE(test::withoutEstimates(m_prompter.texts()),
                 (QStringList{TargetDownloadJob::questionText(), kByTargetDone}));
        QVERIFY(test::estimatedRequests(m_prompter.texts().first()) > 0);
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Information);
        QCOMPARE(calls(kListGet), 2);
        QCOMPARE(
            scalar(QStringLiteral("select count(*) from TB_Object where UserID = '目标店' "
                                  "and outer_id = %1")
                       .arg(noOuterId ? QStringLiteral("''") : QStringLiteral("'M' || num_iid"))),
            QString::number(kItems));
        QVERIFY(lastUpdate() != kOldTime);
        QCOMPARE(label("_lblObjectUpdate"), QStringLiteral("目标店铺更新时间:") + lastUpdate());
        QCOMPARE(changed.size(), 1);
    }

    // The download by codes from the menu entry the login enables: by main codes, no
    // completion box, the label shows NM 2. While a sync plan shows its tray icon, the tray's
    // hint follows the captions, and the plan's own hint comes back at the end.
    void bySourceCompletes()
    {
        QVERIFY(!action("NDownload")->isEnabled());
        QVERIFY(!PendingCommands::isPending(action("NDownload")));
        QVERIFY(!PendingCommands::isPending(action("_Download")));
        logIn();
        exec(QStringLiteral("delete from TB_URL"));
        exec(QStringLiteral("insert into TB_Source (title, num_iid, outer_id) values ('源', '1', "
                            "'M5001')"));
        exec(QStringLiteral("insert into TB_URL (Tag, bCheck, outer_id, num_iid) values "
                            "(0, 1, 'M5001', '1'), (0, 1, 'M5002', '2')"));
        SyncSettings plan;
        plan.interval = 100;
        plan.uploadStock = false;
        QVERIFY(SaveSyncSettings(Database::connection(), plan));
        SyncPlanController *sync = w()->syncPlan();
        QTRY_VERIFY(!w()->jobRunning());
        action("N24")->trigger();
        QVERIFY(sync->plan()->isActive());
        const QString waiting = sync->plan()->hint();
        QCOMPARE(sync->tray()->hint(), waiting);
        QTRY_VERIFY(!w()->jobRunning());

        QSignalSpy ended(controller()->bySourceJob(), &Job::ended);
        QSignalSpy changed(controller(), &TargetDownloadController::targetChanged);
        QStringList hints;
        connect(controller()->bySourceJob(), &Job::progressChanged, this,
                [&] { hints << sync->tray()->hint(); });
        m_prompter.answerYes();
        trigger("NDownload");
        QVERIFY(waitForEnd(ended));
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Completed);
        QCOMPARE(test::withoutEstimates(m_prompter.texts()),
                 QStringList{TargetBySourceJob::questionText()});
        QVERIFY(hints.contains(QStringLiteral(
            "同步计划状态: 执行中...()\r\n店铺:目标店\r\n正在下载目标店铺宝贝列表...(50%)")));
        QCOMPARE(sync->tray()->hint(), waiting);
        QCOMPARE(calls(kCustomGet), 2);
        QCOMPARE(objectRows(), QStringLiteral("2:5001=M5001,5002=M5002"));
        QCOMPARE(label("_lblObjectUpdate"), QStringLiteral("目标店铺更新时间:") + lastUpdate());
        QCOMPARE(changed.size(), 1);
        sync->N29Click();
    }

    // Refusals: each is a warning (or nothing at all while a panel shows); a No to the question
    // sends nothing. The earlier rows stay.
    void refusals_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QStringList>("texts");
        const QString byTargetQuestion = TargetDownloadJob::questionText();
        const QString bySourceQuestion = TargetBySourceJob::questionText();
        QTest::newRow("no account") << QStringLiteral("N68") << QStringLiteral("account")
                                    << QStringList{QStringLiteral("请选择登录帐号.")};
        QTest::newRow("no ticked target address")
            << QStringLiteral("N68") << QStringLiteral("unticked")
            << QStringList{TargetDownloadJob::noAddressText()};
        QTest::newRow("question answered No")
            << QStringLiteral("_DownloadGroup") << QStringLiteral("no")
            << QStringList{byTargetQuestion};
        QTest::newRow("source panel shows")
            << QStringLiteral("N68") << QStringLiteral("panel") << QStringList{};
        QTest::newRow("target list has rows")
            << QStringLiteral("NDownload") << QStringLiteral("targetlist")
            << QStringList{QStringLiteral(
                   "已存在配置目标下载源,请[使用目标店铺配置下载目标店铺宝贝列表]。")};
        QTest::newRow("no source data")
            << QStringLiteral("NDownload") << QStringLiteral("nosource")
            << QStringList{QStringLiteral("没有定义任何源宝贝数据,请先\"下载源宝贝库存数据\",或"
                                          "\"从文件源获取宝贝库存数据")};
        QTest::newRow("no code")
            << QStringLiteral("_Download") << QStringLiteral("nocode")
            << QStringList{bySourceQuestion,
                           QStringLiteral("\"未定义下载源\"或\"没有有商家编码的宝贝\"的下载源.")};
    }
    void refusals()
    {
        QFETCH(QString, entry);
        QFETCH(QString, why);
        QFETCH(QStringList, texts);
        if (why != u"account")
            logIn();
        if (why == u"unticked")
            exec(QStringLiteral("update TB_URL set bCheck = 0"));
        if (why == u"no")
            m_prompter.answerNo();
        if (why == u"panel")
            w()->progressPanel1()->show();
        if (why == u"nosource" || why == u"nocode")
            exec(QStringLiteral("delete from TB_URL"));
        if (why == u"nocode")
            exec(QStringLiteral("insert into TB_Source (title, num_iid) values ('源', '1')"));
        if (why == u"nocode")
            m_prompter.answerYes();
        if (why == u"targetlist")
            exec(QStringLiteral("insert into TB_Source (title, num_iid) values ('源', '1')"));
        trigger(qPrintable(entry));
        QCOMPARE(test::withoutEstimates(m_prompter.texts()), texts);
        if (!texts.isEmpty() && !texts.last().startsWith(QStringLiteral("是否")))
            QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Warning);
        QCOMPARE(controller()->byTargetJob()->state(), JobState::Idle);
        QCOMPARE(controller()->bySourceJob()->state(), JobState::Idle);
        QVERIFY(!panel()->isVisible());
        QCOMPARE(calls(kListGet) + calls(kCustomGet), 0);
        QCOMPARE(objectRows(), QStringLiteral("1:999=OLD"));
        w()->progressPanel1()->hide();
    }

    // _Cancel2 during the run: the panel goes, nothing more is sent, nothing changes, the
    // comparison list is asked for.
    void cancelChangesNothing()
    {
        logIn();
        QSignalSpy ended(controller()->byTargetJob(), &Job::ended);
        QSignalSpy changed(controller(), &TargetDownloadController::targetChanged);
        connect(controller()->byTargetJob(), &Job::progressChanged, this, [this](const auto &p) {
            if (p.done == 1)
                requireChild<QPushButton>(w(), "_Cancel2")->click();
        });
        m_prompter.answerYes();
        trigger("N68");
        QVERIFY(waitForEnd(ended));
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Cancelled);
        // The cancel reloads the comparison list, whose panel shows while it loads.
        QTRY_VERIFY(!panel()->isVisible());
        QCOMPARE(test::withoutEstimates(m_prompter.texts()),
                 QStringList{TargetDownloadJob::questionText()});
        QCOMPARE(calls(kListGet), 1);
        QCOMPARE(objectRows(), QStringLiteral("1:999=OLD"));
        QCOMPARE(lastUpdate(), kOldTime);
        QCOMPARE(changed.size(), 1);
    }

    // Another seller's item is a warning; an error answer an error box; nothing changes.
    void failuresAreTold_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("icon");
        QTest::newRow("another seller's item")
            << QStringLiteral("foreign") << TargetJobBase::foreignSellerText()
            << int(PromptIcon::Warning);
        QTest::newRow("error answer")
            << QStringLiteral("error")
            << QStringLiteral("下载失败.\r\n错误原因: Remote service error,isv.x,说明")
            << int(PromptIcon::Error);
    }
    void failuresAreTold()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(int, icon);
        logIn();
        if (fault == u"foreign")
            exec(QStringLiteral("insert into TB_URL (Tag, bCheck, num_iid) values (1, 1, '%1')")
                     .arg(kForeign));
        else
            QVERIFY(m_sim->injectError(kListGet, 15, QStringLiteral("Remote service error"), 2,
                                       QStringLiteral("isv.x"), QStringLiteral("说明")));
        QSignalSpy ended(controller()->byTargetJob(), &Job::ended);
        m_prompter.answerYes();
        trigger("_DownloadGroup");
        QVERIFY(waitForEnd(ended));
        // The end reloads the comparison list, whose panel shows while it loads.
        QTRY_VERIFY(!panel()->isVisible());
        QCOMPARE(test::withoutEstimates(m_prompter.texts()),
                 (QStringList{TargetDownloadJob::questionText(), message}));
        QCOMPARE(int(m_prompter.entries().last().icon), icon);
        QCOMPARE(objectRows(), QStringLiteral("1:999=OLD"));
        QCOMPARE(lastUpdate(), kOldTime);
    }
};

QTEST_MAIN(TestTargetDownloadWindow)
#include "test_targetdownloadwindow.moc"
