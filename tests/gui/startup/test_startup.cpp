#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/schema.h"
#include "core/shell/singleinstance.h"
#include "core/shell/tipsfile.h"
#include "gui/lists/listview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/splashwindow.h"
#include "gui/shell/startup.h"
#include "gui/shell/tipsticker.h"
#include "scriptedprompter.h"
#include "testhelpers.h"
#include "topsimprocess.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

#include <memory>

#include <csignal>

using namespace sp;

namespace {

constexpr int kProcessWait = 30000;

// QObject::receivers is protected; a pointer to it formed in a derived class may be used on
// any object.
struct ReceiverCount : QObject
{
    static int of(const QObject *object, const char *signal)
    {
        constexpr auto receivers = &ReceiverCount::receivers;
        return (object->*receivers)(signal);
    }
    static int triggered(const QAction *action) { return of(action, SIGNAL(triggered(bool))); }
    // What a user's click or choice in a box is announced by.
    static int userSignals(const QWidget *box)
    {
        if (qobject_cast<const QComboBox *>(box))
            return of(box, SIGNAL(activated(int))) + of(box, SIGNAL(currentIndexChanged(int))) +
                   of(box, SIGNAL(textActivated(QString)));
        return of(box, SIGNAL(clicked(bool))) + of(box, SIGNAL(toggled(bool))) +
               of(box, SIGNAL(stateChanged(int)));
    }
};

// True when something beyond its menus, tool bars and group listens to the action: a probe
// put in the same places gets all their connections and nothing else.
bool hasHandler(QAction *action)
{
    QAction probe;
    for (QObject *owner : action->associatedObjects()) {
        if (qobject_cast<QMenu *>(owner) || qobject_cast<QToolBar *>(owner))
            static_cast<QWidget *>(owner)->addAction(&probe);
    }
    if (QActionGroup *group = action->actionGroup())
        group->addAction(&probe);
    const int baseline = ReceiverCount::triggered(&probe);
    if (QActionGroup *group = probe.actionGroup())
        group->removeAction(&probe);
    return ReceiverCount::triggered(action) > baseline;
}

// Every command action of the window's menus and tool bars, drop-down entries included.
void collect(const QList<QAction *> &actions, QList<QAction *> &out)
{
    for (QAction *a : actions) {
        if (a->isSeparator() || qobject_cast<QWidgetAction *>(a) || out.contains(a))
            continue;
        out.append(a);
        if (a->menu())
            collect(a->menu()->actions(), out);
    }
}

QList<QAction *> commandActions(MainWindow *w)
{
    QList<QAction *> out;
    for (QAction *top : w->menuBar()->actions())
        collect(top->menu()->actions(), out);
    for (QToolBar *bar : w->findChildren<QToolBar *>())
        collect(bar->actions(), out);
    return out;
}

// A drop-down button that opens its menu on a click has no job of its own.
bool opensMenu(MainWindow *w, QAction *a)
{
    if (!a->menu())
        return false;
    for (QToolBar *bar : w->findChildren<QToolBar *>()) {
        if (auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(a)))
            return button->popupMode() == QToolButton::InstantPopup;
    }
    return false;
}

bool reachable(const QString &dataFolder)
{
    QLocalSocket socket;
    socket.connectToServer(SingleInstance::serverName(dataFolder));
    return socket.waitForConnected(1000);
}

} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondStartBringsFirstForward();
    void shownMainWindowDeletesUpdateBackup();
    void heldButUnansweredRefuses_data();
    void heldButUnansweredRefuses();
    void killedFirstDoesNotLockOut();
    void killedFirstStartNeverLocksOut();
    void lockFileWithoutOwner();
    void differentFoldersBothRun();
    void stopSignalGivesTheFolderBack_data();
    void stopSignalGivesTheFolderBack();
    void serverNameFollowsTheFolder();
    void tipsLiveInDataFolderAndFillOnFirstFetch();
    void comparisonHeadersWhileEmpty();
    void everyCommandWorksOrSaysItIsNotBuilt();
    void pendingCommandsStayDisabled();
    void unreadableSettingsAndNewerFileAreSaid();

private:
    // A fresh program folder and data folder under the test's temporary folder.
    void useFolders(const QString &name);
    void startProgram(QProcess &process, const QString &dataFolder, bool scaledTime);

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    QString m_data;
    QString m_ini;
};

void TestStartUp::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_ini = m_dir.filePath(QStringLiteral("offline.ini"));
    // Nothing listens here: the tips fetch of a started program fails fast and is only logged.
    QSettings ini(m_ini, QSettings::IniFormat);
    ini.setValue(QStringLiteral("ServiceBaseUrl"), QStringLiteral("http://127.0.0.1:9/"));
    ini.sync();
    QCOMPARE(ini.status(), QSettings::NoError);
    setPrompter(&m_prompter);
}

void TestStartUp::init()
{
    m_prompter.clear();
}

void TestStartUp::cleanup()
{
    Database::close();
}

void TestStartUp::useFolders(const QString &name)
{
    const QString root = m_dir.filePath(name);
    QVERIFY(QDir().mkpath(root + QStringLiteral("/program")));
    AppConfig c = AppConfig::load(root + QStringLiteral("/program"));
    c.applyIni(m_ini);
    c.dataFolder = root + QStringLiteral("/data/");
    setAppConfig(c);
    m_data = c.dataFolder;
}

void TestStartUp::startProgram(QProcess &process, const QString &dataFolder, bool scaledTime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STOCKPILOT_HOME"), dataFolder);
    env.insert(QStringLiteral("STOCKPILOT_INI"), m_ini);
    // A second start waits for the first one's answer in real time; the test's event loop
    // answers as it gets to it.
    if (!scaledTime)
        env.remove(QStringLiteral("STOCKPILOT_TEST_TIMESCALE"));
    process.setProcessEnvironment(env);
    // As from a terminal, whatever this test was started with (a background job ignores INT).
    process.setChildProcessModifier([] {
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            ::signal(s, SIG_DFL);
    });
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QStringLiteral(SP_STOCKPILOT_PATH), {});
    QVERIFY2(process.waitForStarted(kProcessWait), qPrintable(process.errorString()));
}

void TestStartUp::secondStartBringsFirstForward()
{
    useFolders(QStringLiteral("forward"));
    StartUp first;
    QVERIFY(first.begin());
    QTRY_VERIFY(first.mainWindow() && first.mainWindow()->isVisible());
    MainWindow *w = first.mainWindow();
    w->showMinimized();
    QTRY_VERIFY(w->isMinimized());

    QSignalSpy forward(&first, &StartUp::broughtForward);
    QProcess second;
    startProgram(second, m_data, false);
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, kProcessWait);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(forward.count(), 1);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    QTRY_COMPARE(QApplication::activeWindow(), w);
    QVERIFY(m_prompter.entries().isEmpty());
}

void TestStartUp::shownMainWindowDeletesUpdateBackup()
{
    useFolders(QStringLiteral("backup"));
    // Update kept the replaced program; the new one runs once its main window shows.
    const QString backup = appConfig().programFolder + QStringLiteral("StockPilot.bak~");
    QFile f(backup);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("the program before the update");
    f.close();
    StartUp start;
    QSignalSpy shown(&start, &StartUp::mainWindowShown);
    QVERIFY(start.begin());
    QVERIFY(QFile::exists(backup));
    QVERIFY(shown.wait(20000));
    QVERIFY(start.mainWindow()->isVisible());
    QVERIFY(!QFile::exists(backup));
}

void TestStartUp::heldButUnansweredRefuses_data()
{
    QTest::addColumn<bool>("listening");
    QTest::newRow("lock only") << false;
    QTest::newRow("holder silent") << true;
}

void TestStartUp::heldButUnansweredRefuses()
{
    QFETCH(bool, listening);
    useFolders(QStringLiteral("refuse-") + QString::number(listening));
    QVERIFY(QDir().mkpath(m_data));
    QLockFile held(m_data + SingleInstance::lockFileName());
    QVERIFY(held.tryLock(0));
    // A holder that takes the connection and never answers, like a hung program.
    QLocalServer silent;
    if (listening) {
        QLocalServer::removeServer(SingleInstance::serverName(m_data));
        QVERIFY(silent.listen(SingleInstance::serverName(m_data)));
    }

    StartUp second;
    QVERIFY(!second.begin());
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(!second.splash());
    QVERIFY(!QFile::exists(appConfig().databasePath()));
    QCOMPARE(m_prompter.entries().size(), 1);
    const ScriptedPrompter::Entry shown = m_prompter.entries().at(0);
    QCOMPARE(shown.caption, QStringLiteral("提示"));
    QCOMPARE(shown.icon, PromptIcon::Warning);
    QVERIFY2(shown.text.contains(QDir::toNativeSeparators(m_data)), qPrintable(shown.text));
    QVERIFY(shown.text.contains(QStringLiteral("无法与它联系")));
    // The lock is still the holder's.
    QVERIFY(held.isLocked());
}

void TestStartUp::killedFirstDoesNotLockOut()
{
    useFolders(QStringLiteral("killed"));
    // A database made before, so that the kill meets a start that only reads it.
    QCOMPARE(Database::open(appConfig().databasePath()).status, Database::Status::Ok);
    Database::close();
    QProcess first;
    startProgram(first, m_data, true);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(m_data), kProcessWait);
    first.kill();
    QVERIFY(first.waitForFinished(kProcessWait));
    // What a killed program leaves behind.
    QVERIFY(QFile::exists(m_data + SingleInstance::lockFileName()));

    StartUp again;
    QVERIFY2(again.begin(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))));
    QTRY_VERIFY(again.mainWindow() && again.mainWindow()->isVisible());
    QVERIFY(m_prompter.entries().isEmpty());

    // The socket the killed program left is ours now: a further start reaches this one.
    QSignalSpy forward(&again, &StartUp::broughtForward);
    QProcess third;
    startProgram(third, m_data, false);
    QTRY_COMPARE_WITH_TIMEOUT(third.state(), QProcess::NotRunning, kProcessWait);
    QCOMPARE(third.exitCode(), 0);
    QCOMPARE(forward.count(), 1);
}

// kill -9 of the real program at random moments of its first start, when it creates the
// database, switches it to the log and builds the tables. Every following start shows the
// main window without a word.
void TestStartUp::killedFirstStartNeverLocksOut()
{
    // How long a first open takes here, and when a started program creates its file.
    QElapsedTimer clock;
    useFolders(QStringLiteral("kill-calibrate"));
    clock.start();
    QCOMPARE(Database::open(appConfig().databasePath()).status, Database::Status::Ok);
    const qint64 openUs = qMax<qint64>(1000, clock.nsecsElapsed() / 1000);
    Database::close();
    qint64 appearsUs = 0;
    {
        useFolders(QStringLiteral("kill-calibrate2"));
        QProcess first;
        startProgram(first, m_data, true);
        clock.start();
        while (!QFile::exists(appConfig().databasePath()) && clock.elapsed() < kProcessWait)
            QThread::usleep(100);
        appearsUs = clock.nsecsElapsed() / 1000;
        first.kill();
        QVERIFY(first.waitForFinished(kProcessWait));
        QVERIFY(QFile::exists(appConfig().databasePath()));
    }

    constexpr int kRounds = 24;
    int journals = 0;
    int logs = 0;
    for (int round = 0; round < kRounds; ++round) {
        useFolders(QStringLiteral("kill-%1").arg(round));
        m_prompter.clear();
        const QString file = appConfig().databasePath();
        QProcess first;
        startProgram(first, m_data, true);
        clock.start();
        // A third of the rounds aims anywhere from the start, the others at the moments after
        // the file appears: its switch to the log comes first, the tables after.
        const bool afterFile = round % 3 != 0;
        if (afterFile) {
            while (!QFile::exists(file) && first.state() == QProcess::Running &&
                   clock.elapsed() < kProcessWait)
                QThread::usleep(50);
            clock.start();
        }
        const qint64 span = !afterFile       ? appearsUs + 2 * openUs
                            : round % 3 == 1 ? 2 * openUs
                                             : qMax<qint64>(500, openUs / 4);
        const qint64 at = QRandomGenerator::global()->bounded(span);
        while (clock.nsecsElapsed() / 1000 < at && first.state() == QProcess::Running)
            QThread::usleep(20);
        first.kill();
        QVERIFY(first.waitForFinished(kProcessWait));
        journals += QFileInfo(file + QStringLiteral("-journal")).size() > 0;
        logs += QFileInfo(file + QStringLiteral("-wal")).size() > 0;

        const QString where =
            QStringLiteral("round %1, killed %2 us after %3: ")
                .arg(round)
                .arg(at)
                .arg(afterFile ? QStringLiteral("the file appeared") : QStringLiteral("the start"));
        {
            StartUp again;
            QVERIFY2(again.begin(), qPrintable(where + m_prompter.texts().join(QLatin1Char('|'))));
            QTRY_VERIFY2(again.mainWindow() && again.mainWindow()->isVisible(), qPrintable(where));
            QVERIFY2(m_prompter.entries().isEmpty(), qPrintable(where));
        }
        Database::close();
    }
    qInfo("%d of %d kills left a journal, %d a log", journals, kRounds, logs);
}

// A kill between creating the lock file and writing its owner leaves an empty file: no start
// may take that for a live holder. A live holder's file is still its own, written or not.
void TestStartUp::lockFileWithoutOwner()
{
    useFolders(QStringLiteral("emptylock"));
    QVERIFY(QDir().mkpath(m_data));
    const QString lockFile = m_data + SingleInstance::lockFileName();
    {
        QFile empty(lockFile);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    {
        SingleInstance first(m_data);
        QCOMPARE(first.acquire(), SingleInstance::Outcome::First);
    }
    QVERIFY(!QFile::exists(lockFile));

    QLockFile held(lockFile);
    QVERIFY(held.tryLock(0));
    QVERIFY(QFile::resize(lockFile, 0));
    SingleInstance second(m_data);
    QCOMPARE(second.acquire(), SingleInstance::Outcome::Refused);
    QVERIFY(QFile::exists(lockFile));
    QVERIFY(held.isLocked());
}

void TestStartUp::differentFoldersBothRun()
{
    useFolders(QStringLiteral("one"));
    StartUp first;
    QVERIFY(first.begin());
    QSignalSpy forward(&first, &StartUp::broughtForward);

    const QString other = m_dir.filePath(QStringLiteral("other/data/"));
    QProcess second;
    startProgram(second, other, true);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(other), kProcessWait);
    QVERIFY(QFile::exists(other + SingleInstance::lockFileName()));
    QCOMPARE(second.state(), QProcess::Running);
    QCOMPARE(forward.count(), 0);
    second.terminate();
    QVERIFY(second.waitForFinished(kProcessWait));
    QCOMPARE(second.exitCode(), 0);
    QTRY_VERIFY(first.mainWindow() && first.mainWindow()->isVisible());
    QCOMPARE(forward.count(), 0);
}

void TestStartUp::stopSignalGivesTheFolderBack_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("INT") << int(SIGINT);
    QTest::newRow("TERM") << int(SIGTERM);
    QTest::newRow("HUP") << int(SIGHUP);
}

void TestStartUp::stopSignalGivesTheFolderBack()
{
    QFETCH(int, signalNumber);
    useFolders(QStringLiteral("signal-") + QString::number(signalNumber));
    QProcess program;
    startProgram(program, m_data, true);
    QTRY_VERIFY_WITH_TIMEOUT(reachable(m_data), kProcessWait);
    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, kProcessWait);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Nothing is left for the next start to clear.
    QVERIFY(!QFile::exists(m_data + SingleInstance::lockFileName()));
    QVERIFY(
        !QFile::exists(QDir::tempPath() + QLatin1Char('/') + SingleInstance::serverName(m_data)));
}

void TestStartUp::serverNameFollowsTheFolder()
{
    const QString a = m_dir.filePath(QStringLiteral("names/a"));
    const QString b = m_dir.filePath(QStringLiteral("names/b"));
    QVERIFY(QDir().mkpath(a));
    QVERIFY(QDir().mkpath(b));
    QVERIFY(QFile::link(a, m_dir.filePath(QStringLiteral("names/link"))));
    const QString name = SingleInstance::serverName(a);
    QCOMPARE(SingleInstance::serverName(a + QStringLiteral("/")), name);
    QCOMPARE(SingleInstance::serverName(m_dir.filePath(QStringLiteral("names/b/../a"))), name);
    QCOMPARE(SingleInstance::serverName(m_dir.filePath(QStringLiteral("names/link"))), name);
    QVERIFY(SingleInstance::serverName(b) != name);

    // Two folders are held at once; one folder only once.
    SingleInstance first(a + QStringLiteral("/"));
    SingleInstance other(b + QStringLiteral("/"));
    QCOMPARE(first.acquire(), SingleInstance::Outcome::First);
    QCOMPARE(other.acquire(), SingleInstance::Outcome::First);
    SingleInstance again(m_dir.filePath(QStringLiteral("names/link/")));
    // The holder answers from the event loop, which this thread is not running: refused.
    QCOMPARE(again.acquire(), SingleInstance::Outcome::Refused);
}

void TestStartUp::tipsLiveInDataFolderAndFillOnFirstFetch()
{
    test::TopsimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    useFolders(QStringLiteral("tips"));
    AppConfig c = appConfig();
    c.serviceBaseUrl = sim.baseUrl() + QStringLiteral("/");
    setAppConfig(c);
    QCOMPARE(Database::open(c.databasePath()).status, Database::Status::Ok);

    // A first start: no tips file of an earlier run.
    MainWindow w;
    w.resize(1000, 700);
    w.show();
    auto *ticker = test::requireChild<TipsTicker>(&w, "_Status_QXNTips");
    if (!ticker)
        return;
    QCOMPARE(ticker->caption(), QString());
    QTRY_COMPARE_WITH_TIMEOUT(ticker->caption(), QStringLiteral("青梧库存同步助手 3.6.4.4 已发布"),
                              20000);
    QCOMPARE(ticker->toolTip(), QStringLiteral("新增:\r\n1.支持沙箱演示\r\n2.修正若干问题"));

    // Both files in the data folder, none beside the program, and no temporary file left.
    QTRY_VERIFY(QFile::exists(c.dataFolder + TipsFile::logFileName()));
    QVERIFY(QFile::exists(c.dataFolder + TipsFile::tipsFileName()));
    QVERIFY(!QFile::exists(c.programFolder + TipsFile::tipsFileName()));
    QVERIFY(!QFile::exists(c.programFolder + TipsFile::logFileName()));
    const QStringList files = QDir(c.dataFolder).entryList(QDir::Files);
    for (const QString &f : files)
        QVERIFY2(!f.startsWith(TipsFile::tipsFileName()) || f == TipsFile::tipsFileName(),
                 qPrintable(f));
}

void TestStartUp::comparisonHeadersWhileEmpty()
{
    useFolders(QStringLiteral("headers"));
    QCOMPARE(Database::open(appConfig().databasePath()).status, Database::Status::Ok);
    MainWindow w;
    w.resize(1200, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *list = test::requireChild<ListView>(&w, "_RzListViewTo");
    if (!list)
        return;
    QCOMPARE(list->model()->rowCount(), 0);
    QVERIFY(list->header()->isVisible());
    QCOMPARE(list->listModel()->columnCaptions(),
             (QStringList{
                 QStringLiteral("淘宝会员号"), QStringLiteral("宝贝名称"),
                 QStringLiteral("主商家编码"), QStringLiteral("颜色"), QStringLiteral("SKU(尺码)"),
                 QStringLiteral("数量"), QStringLiteral("源数量"), QStringLiteral("价格"),
                 QStringLiteral("源价格"), QStringLiteral("SKU商家编码"),
                 QStringLiteral("商品数字ID"), QStringLiteral("SKUID"), QStringLiteral("状态"),
                 QStringLiteral("SKU属性值"), QStringLiteral("货号"), QString()}));
    for (int i = 0; i < list->model()->columnCount(); ++i) {
        QCOMPARE(list->model()->headerData(i, Qt::Horizontal).toString(),
                 list->listModel()->columnCaptions().at(i));
    }
    QCOMPARE(list->columnWidth(0), 100);
    QCOMPARE(list->columnWidth(1), 340);
    QVERIFY(list->isColumnHidden(13));
    QVERIFY(list->isColumnHidden(15));
    QVERIFY(!list->isColumnHidden(14));
}

void TestStartUp::everyCommandWorksOrSaysItIsNotBuilt()
{
    useFolders(QStringLiteral("commands"));
    QCOMPARE(Database::open(appConfig().databasePath()).status, Database::Status::Ok);
    MainWindow w;
    w.show();

    // The check itself can tell a bare entry from a connected one.
    QAction bare(QStringLiteral("bare"));
    w.menuBar()->actions().first()->menu()->addAction(&bare);
    QVERIFY(!hasHandler(&bare));
    QAction *exit = test::requireChild<QAction>(&w, "actExit");
    if (!exit)
        return;
    QVERIFY(hasHandler(exit));
    w.menuBar()->actions().first()->menu()->removeAction(&bare);

    const QList<QAction *> actions = commandActions(&w);
    QVERIFY(actions.size() > 30);
    int pending = 0;
    for (QAction *a : actions) {
        const QString what = a->objectName() + QLatin1Char(' ') + a->text();
        if (PendingCommands::isPending(a)) {
            ++pending;
            QVERIFY2(!a->isEnabled(), qPrintable(what));
            QCOMPARE(a->toolTip(), PendingCommands::notBuiltText());
            QCOMPARE(a->statusTip(), PendingCommands::notBuiltText());
            // The window's menus show it (a tool bar's overflow menu is Qt's own).
            for (QObject *owner : a->associatedObjects()) {
                auto *menu = qobject_cast<QMenu *>(owner);
                if (menu && !menu->objectName().isEmpty())
                    QVERIFY2(menu->toolTipsVisible(), qPrintable(what));
            }
        } else {
            QVERIFY2(hasHandler(a) || opensMenu(&w, a),
                     qPrintable(what + QStringLiteral(": does nothing")));
        }
    }
    // Marked entries exactly while some command is still to be built.
    QCOMPARE(pending > 0, !PendingCommands::names().isEmpty());

    // The boxes of the window: each is pending or something listens to it. A fresh box of the
    // same kind gives what Qt itself connects.
    const QCheckBox freshCheck;
    const QComboBox freshCombo;
    int boxes = 0;
    for (QWidget *box : w.findChildren<QWidget *>()) {
        const bool combo = qobject_cast<QComboBox *>(box) != nullptr;
        if ((!combo && !qobject_cast<QCheckBox *>(box)) || box->objectName().isEmpty())
            continue;
        ++boxes;
        if (PendingCommands::isPending(box))
            continue;
        const int baseline = ReceiverCount::userSignals(
            combo ? static_cast<const QWidget *>(&freshCombo) : &freshCheck);
        QVERIFY2(ReceiverCount::userSignals(box) > baseline,
                 qPrintable(box->objectName() + QStringLiteral(": does nothing")));
    }
    QVERIFY(boxes >= 8);
    // A drop-down with only pending entries is pending itself; one with a built entry is not.
    {
        QWidget bare;
        auto *bar = new QToolBar(&bare);
        QAction *button = bar->addAction(QStringLiteral("tools"));
        auto *menu = new QMenu(&bare);
        menu->addAction(QStringLiteral("check"))->setObjectName(QStringLiteral("_notBuiltYet"));
        button->setMenu(menu);
        QCOMPARE(PendingCommands::apply(&bare, {QStringLiteral("_notBuiltYet")}), QStringList());
        QVERIFY(PendingCommands::isPending(button));
        // A pending action stays disabled whatever enables it.
        QAction *entry = menu->actions().first();
        entry->setEnabled(true);
        QVERIFY(!entry->isEnabled());
    }
    // "简易统计工具" holds the target data viewer and the check tools, all built.
    QAction *tools = test::requireChild<QAction>(&w, "_SimpleTools");
    QVERIFY(tools && !PendingCommands::isPending(tools));
    QVERIFY(!PendingCommands::isPending(test::requireChild<QAction>(&w, "actToolCheckStatistics")));
    QAction *other = test::requireChild<QAction>(&w, "_OtherFunction");
    QVERIFY(other && !PendingCommands::isPending(other));

    // Every listed name is in the window, and every listed box is disabled and says why.
    QCOMPARE(PendingCommands::apply(&w), QStringList());
    for (const QString &name : PendingCommands::names()) {
        QObject *o = w.findChild<QObject *>(name);
        QVERIFY2(PendingCommands::isPending(o), qPrintable(name));
        if (auto *widget = qobject_cast<QWidget *>(o)) {
            QVERIFY2(!widget->isEnabled(), qPrintable(name));
            QCOMPARE(widget->toolTip(), PendingCommands::notBuiltText());
        }
    }
}

void TestStartUp::pendingCommandsStayDisabled()
{
    // Delisting and listing are built: a login's enabling reaches them after a list reload's
    // bars, and no group of pending entries holds them.
    useFolders(QStringLiteral("stay"));
    QCOMPARE(Database::open(appConfig().databasePath()).status, Database::Status::Ok);
    MainWindow w;
    w.show();
    QList<QAction *> guarded;
    for (const char *name : {"_delisting", "_listing"}) {
        QAction *a = test::requireChild<QAction>(&w, name);
        if (!a)
            return;
        guarded << a;
    }
    w.EnableControl(false);
    w.EnableControl(true);
    for (QAction *a : guarded) {
        QVERIFY2(!PendingCommands::isPending(a), qPrintable(a->objectName()));
        a->setEnabled(true);
        QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
    }
    auto *login = test::requireChild<QAction>(&w, "_Login");
    QVERIFY(login && login->isEnabled());
}

// The window says what the settings files could not give, and that a database of a newer
// program is only read; both before the main window shows.
void TestStartUp::unreadableSettingsAndNewerFileAreSaid()
{
    useFolders(QStringLiteral("unreadable"));
    const QString utf16 = m_dir.filePath(QStringLiteral("utf16.ini"));
    QFile f(utf16);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xff\xfeG\0=\0h\0", 8));
    f.close();
    AppConfig c = appConfig();
    c.applyIni(utf16);
    setAppConfig(c);
    QVERIFY(Database::open(c.databasePath()).ok());
    QSqlQuery q(Database::connection());
    QVERIFY(q.exec(QStringLiteral("pragma user_version = %1").arg(SchemaVersion() + 2)));
    q.finish();
    Database::close();

    StartUp start;
    QVERIFY(start.begin());
    const QStringList said = m_prompter.texts();
    QCOMPARE(said.size(), 2);
    QVERIFY2(said.at(0).contains(QStringLiteral("UTF-16")) && said.at(0).contains(utf16),
             qPrintable(said.at(0)));
    QVERIFY2(said.at(1).contains(QStringLiteral("只读")), qPrintable(said.at(1)));
    QVERIFY(Database::isReadOnly());
}

QTEST_MAIN(TestStartUp)
#include "test_startup.moc"
