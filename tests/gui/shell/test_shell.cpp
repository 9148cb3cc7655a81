#include "core/accounts/appkeystore.h"
#include "core/base/appconfig.h"
#include "core/base/buildinfo.h"
#include "core/base/packagedinstall.h"
#include "core/base/sessionmask.h"
#include "core/codec/gbk.h"
#include "core/db/catalogue.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/shell/processstate.h"
#include "core/shell/programversion.h"
#include "core/shell/tipsfile.h"
#include "core/shell/tipsthread.h"
#include "core/top/topdebuglog.h"
#include "gui/accounts/browserpanel.h"
#include "gui/jobs/progresspanel.h"
#include "gui/shell/aboutbox.h"
#include "gui/shell/databasecommands.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/splashwindow.h"
#include "gui/shell/startup.h"
#include "gui/shell/tipsticker.h"
#include "gui/source/addresslistcommands.h"
#include "gui/source/addresslistdialog.h"
#include "gui/source/groupfilterbox.h"
#include "gui/sync/synctray.h"
#include "recordinglauncher.h"
#include "scriptedprompter.h"
#include "testhelpers.h"
#include "topsimprocess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

using namespace sp;
using sp::test::RecordingLauncher;
using sp::test::requireChild;

namespace {

QString label(QWidget *w, const char *name)
{
    auto *l = requireChild<QLabel>(w, name);
    return l ? l->text() : QStringLiteral("<missing>");
}

// Built at run time: a literal marker would give this test program a version of its own.
QByteArray marker(const char *version)
{
    return ProgramVersion::markerPrefix() + QByteArray(version) + QByteArray(1, '\0');
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records the objectNames of the top-level windows as they are shown.
class ShowRecorder final : public QObject
{
public:
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow())
            shown.append(watched->objectName());
        return false;
    }
};

QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions) {
        // What the user sees: a hidden entry is not in the menu.
        if (!a->isSeparator() && a->isVisible())
            out.append(a->text());
    }
    return out;
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void startUpOnEmptyFolderShowsMainWindow();
    void versionMarker_data();
    void versionMarker();
    void versionFromProgramFile();
    void menusAndToolbars();
    void tipsFileOneLine();
    void tipsFileSeveralLines();
    void tipsThreadLogsFailure();
    void tipsThreadFetchesFromService();
    void debugLogMasksSessions_data();
    void debugLogMasksSessions();
    void appKeyFromTable();
    void exitQuestion();
    void onlineUpdate();
    void onlineUpdatePackaged();
    void aboutBoxShowsWhatCliVersionSays();
    void trayShowsProgramIcon();
    void calculator();
    void helpAddresses();
    void browserPanelCloseAndCentre();
    void enableControl();
    void maintenanceCommands();
    void splashPlacement();
    void addressListEntries();

private:
    std::unique_ptr<MainWindow> showWindow(const QString &programFile = {});

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    StartUp m_startUp;
};

void TestShell::initTestCase()
{
    QVERIFY(m_dir.isValid());
    AppConfig c = AppConfig::defaults(m_dir.path());
    // Nothing listens here: the tips fetch fails fast and is only logged.
    c.serviceBaseUrl = QStringLiteral("http://127.0.0.1:9/");
    setAppConfig(c);
    setPrompter(&m_prompter);
}

void TestShell::init()
{
    m_prompter.clear();
    // Every test but the start-up itself works on an open database, also when run alone.
    if (QByteArray(QTest::currentTestFunction()) != "startUpOnEmptyFolderShowsMainWindow" &&
        !Database::isOpen()) {
        const Database::OpenResult opened = Database::open(appConfig().databasePath());
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
}

std::unique_ptr<MainWindow> TestShell::showWindow(const QString &programFile)
{
    auto w = std::make_unique<MainWindow>(programFile);
    w->resize(1000, 700);
    w->show();
    return w;
}

void TestShell::startUpOnEmptyFolderShowsMainWindow()
{
    const QString db = appConfig().databasePath();
    QVERIFY(!QFile::exists(db));
    // At the tests' time scale the splash's second is a millisecond: the main window may
    // already replace it while begin() shows it, so the splash's showing is recorded as it
    // happens, before the main window's.
    ShowRecorder shows;
    qApp->installEventFilter(&shows);
    QVERIFY(m_startUp.begin());
    QVERIFY(QFile::exists(db));
    QCOMPARE(m_startUp.splash()->size(), QSize(467, 307));
    QTRY_VERIFY(m_startUp.mainWindow() && m_startUp.mainWindow()->isVisible());
    qApp->removeEventFilter(&shows);
    QCOMPARE(shows.shown.value(0), QStringLiteral("TfrmLoginShow"));
    QVERIFY(shows.shown.indexOf(QStringLiteral("TfrmMain")) > 0);
    QVERIFY(!m_startUp.splash()->isVisible());

    MainWindow *w = m_startUp.mainWindow();
    // The test program carries no version marker.
    QCOMPARE(w->windowTitle(), QStringLiteral("青梧淘宝店铺库存同步助手 V0"));
    QCOMPARE(label(w, "_VersionStatus"), QStringLiteral("版本:0"));
    QCOMPARE(label(w, "_StatusTips"),
             QStringLiteral("注意事项:\"主商家编码+颜色+SKU(尺码)\" 作为同步的关联值,"
                            "如源与目标不一致,将不能同步到数据."));
    // First show created Setting::EasySku and ticked the easy SKU box from it.
    QVERIFY(Settings(Database::connection()).flag(Setting::EasySku));
    auto *easy = requireChild<QCheckBox>(w, "_chkEasy");
    auto *uniqid = requireChild<QComboBox>(w, "_Uniqid");
    auto *panel1 = requireChild<QWidget>(w, "_ProcessPanel1");
    auto *panel2 = requireChild<QWidget>(w, "_ProcessPanel2");
    auto *debug = requireChild<QWidget>(w, "_Debug");
    auto *appKey = requireChild<QLineEdit>(w, "_AppKey");
    if (!easy || !uniqid || !panel1 || !panel2 || !debug || !appKey)
        return;
    QVERIFY(easy->isChecked());
    QCOMPARE(uniqid->property("indexColour").value<QColor>(), QColor(237, 128, 128));
    QVERIFY(!panel1->isVisible());
    QVERIFY(!panel2->isVisible());
    QVERIFY(!debug->isVisible());
    QVERIFY(requireChild<QWidget>(w, "_WebBrowser"));
    QVERIFY(requireChild<QWidget>(w, "_WebBrowserFrame"));
    QCOMPARE(appKey->text(), appConfig().defaultAppKey);
    QCOMPARE(processState().appKey, appConfig().defaultAppKey);
    QCOMPARE(processState().containerUrl,
             appConfig().containerUrl + QStringLiteral("?appkey=") + appConfig().defaultAppKey);
    // _TimerShow has written the update time label.
    QTRY_COMPARE(label(w, "_lblSourceUpdate"),
                 QStringLiteral("更新时间:") +
                     Settings(Database::connection()).text(Setting::LastSourceDownload));
    QVERIFY(m_prompter.entries().isEmpty());
}

void TestShell::versionMarker_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("version");
    QTest::newRow("none") << QByteArray("plain file") << "0";
    QTest::newRow("marker") << QByteArray("abc") + marker("2.5.0.1") + "x"
                            << "2.5.0.1";
    QTest::newRow("reader literal skipped") << marker("") + marker("1.2.3.4") << "1.2.3.4";
    QTest::newRow("three parts") << marker("1.2.3") << "0";
    QTest::newRow("part too big") << marker("1.2.3.70000") << "0";
    QTest::newRow("not ended") << marker("1.2.3.4").chopped(1) << "0";
    QTest::newRow("leading zeros") << marker("01.2.0.10") << "1.2.0.10";
}

void TestShell::versionMarker()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, version);
    QCOMPARE(ProgramVersion::parse(bytes), version);
}

void TestShell::versionFromProgramFile()
{
    // A marker across the 1 MiB block boundary of the reader.
    const QString file = m_dir.filePath(QStringLiteral("prog.bin"));
    QByteArray bytes((1 << 20) - 5, 'x');
    bytes += marker("2.5.0.1") + "tail";
    writeFile(file, bytes);
    QCOMPARE(ProgramVersion::read(file), QStringLiteral("2.5.0.1"));
    QCOMPARE(ProgramVersion::read(m_dir.filePath(QStringLiteral("missing"))), QStringLiteral("0"));

    auto w = showWindow(file);
    QCOMPARE(w->windowTitle(), QStringLiteral("青梧淘宝店铺库存同步助手 V2.5"));
    QCOMPARE(label(w.get(), "_VersionStatus"), QStringLiteral("版本:2.5.0.1"));
}

void TestShell::menusAndToolbars()
{
    auto w = showWindow();
    QCOMPARE(actionTexts(w->menuBar()->actions()),
             (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("视图(&V)"),
                          QStringLiteral("操作(&O)"), QStringLiteral("工具(&T)"),
                          QStringLiteral("帮助(&H)")}));
    const QList<QStringList> items = {
        {QStringLiteral("执行同步计划(&G)"), QStringLiteral("设置同步计划(&P)..."),
         QStringLiteral("安全设置(&S)..."), QStringLiteral("配置淘宝授权证书(&K)..."),
         QStringLiteral("退出(&X)")},
        {QStringLiteral("显示源宝贝表列表(&V)")},
        {QStringLiteral("配置源下载源(&C)..."), QStringLiteral("配置目标店铺下载源"),
         QStringLiteral("下载源宝贝库存数据(&D)"), QStringLiteral("店铺帐号管理(&A)"),
         QStringLiteral("使用源店铺配置下载目标店铺宝贝列表(&I)"),
         QStringLiteral("使用目标店铺配置下载目标店铺宝贝列表"),
         QStringLiteral("上传最新库存数量到目标店铺(&U)")},
        {QStringLiteral("源与目标宝贝检查统计工具(&C)"), QStringLiteral("关联值自动检查工具(&O)"),
         QStringLiteral("运行记录(&R)..."), QStringLiteral("计算器(&C)"),
         QStringLiteral("对本机数据库进行优化..."), QStringLiteral("安装 SQLCE 动态库(dll) ...")},
        {QStringLiteral("联机帮助(&H)"), QStringLiteral("官方网站(&K)"),
         QStringLiteral("意见反馈(&F)"), QStringLiteral("在线升级(&U)"),
         QStringLiteral("关于(&A)...")}};
    const QList<QAction *> menus = w->menuBar()->actions();
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(actionTexts(menus.at(i)->menu()->actions()), items.at(i));

    auto *objectBar = requireChild<QToolBar>(w.get(), "_ObjectToolbar");
    auto *other = requireChild<QMenu>(w.get(), "_PopupMenuOther");
    auto *sourceBar = requireChild<QToolBar>(w.get(), "_SourceToolbar");
    auto *uniqid = requireChild<QComboBox>(w.get(), "_Uniqid");
    auto *upgradeStock = requireChild<QComboBox>(w.get(), "_UpgradeStock");
    auto *objectPage = requireChild<QTabWidget>(w.get(), "_ObjectPage");
    auto *sourcePage = requireChild<QTabWidget>(w.get(), "_SourcePage");
    if (!objectBar || !other || !sourceBar || !uniqid || !upgradeStock || !objectPage ||
        !sourcePage)
        return;
    QCOMPARE(actionTexts(objectBar->actions()).mid(0, 7),
             (QStringList{QStringLiteral("帐号管理"), QStringLiteral("登录"),
                          QStringLiteral("配置目标下载源(我的店铺)"),
                          QStringLiteral("下载目标店铺宝贝数据"),
                          QStringLiteral("上传最新库存到目标店铺"), QStringLiteral("刷新"),
                          QStringLiteral("其他功能")}));
    QCOMPARE(actionTexts(other->actions()),
             (QStringList{QStringLiteral("执行商品下架         "), QStringLiteral("执行商品上架"),
                          QStringLiteral("获取短授权"), QStringLiteral("上传更新商品价格")}));
    QCOMPARE(
        actionTexts(sourceBar->actions()),
        (QStringList{QStringLiteral("显示源宝贝列表"), QStringLiteral("配置源下载源(对方店铺)"),
                     QStringLiteral("下载源宝贝库存数据"), QStringLiteral("刷新"),
                     QStringLiteral("简易统计工具"), QStringLiteral("在线升级")}));
    QCOMPARE(uniqid->count(), 9);
    QCOMPARE(upgradeStock->count(), 2);
    QCOMPARE(objectPage->count(), 5);
    QVERIFY(!objectPage->isTabVisible(1));
    QCOMPARE(sourcePage->count(), 3);
}

void TestShell::tipsFileOneLine()
{
    const QString tips = appConfig().dataFolder + TipsFile::tipsFileName();
    writeFile(tips, Gbk::encode(QStringLiteral("欢迎使用新版本\r\n")));
    auto w = showWindow();
    auto *ticker = requireChild<TipsTicker>(w.get(), "_Status_QXNTips");
    auto *detail = requireChild<QToolButton>(w.get(), "_Status_QXNTips_Detail");
    if (!ticker || !detail)
        return;
    QTRY_COMPARE(ticker->caption(), QStringLiteral("欢迎使用新版本"));
    QCOMPARE(ticker->toolTip(), QString());
    detail->click();
    QVERIFY(m_prompter.entries().isEmpty());
}

void TestShell::tipsFileSeveralLines()
{
    const QString tips = appConfig().dataFolder + TipsFile::tipsFileName();
    writeFile(tips, Gbk::encode(QStringLiteral("标题\r\n1.修正<BR>\r\n2.新增<BR>3.完成\r\n")));
    auto w = showWindow();
    auto *ticker = requireChild<TipsTicker>(w.get(), "_Status_QXNTips");
    auto *detail = requireChild<QToolButton>(w.get(), "_Status_QXNTips_Detail");
    if (!ticker || !detail)
        return;
    QTRY_COMPARE(ticker->caption(), QStringLiteral("标题"));
    const QString hint = QStringLiteral("1.修正\r\n2.新增\r\n3.完成");
    QCOMPARE(ticker->toolTip(), hint);
    detail->click();
    QCOMPARE(m_prompter.entries().size(), 1);
    QCOMPARE(m_prompter.entries().at(0).caption, QStringLiteral("更新日志"));
    QCOMPARE(m_prompter.entries().at(0).text, hint);
    QFile::remove(tips);
}

void TestShell::tipsThreadLogsFailure()
{
    const QString log = appConfig().dataFolder + TipsFile::logFileName();
    QFile::remove(log);
    {
        auto w = showWindow();
        QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains(Gbk::encode(QStringLiteral("异常错误:"))),
                                 10000);
    }
    const QByteArray text = readFile(log);
    QVERIFY(text.endsWith("\r\n"));
    QCOMPARE(text.count('\n'), 1);
    // No tips file is made from a failed fetch.
    QVERIFY(!QFile::exists(appConfig().dataFolder + TipsFile::tipsFileName()));
}

void TestShell::tipsThreadFetchesFromService()
{
    test::TopsimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QTemporaryDir folder;
    const QString dir = folder.path() + QLatin1Char('/');
    TipsThread thread(sim.baseUrl() + QStringLiteral("/QXNTIPS.asp"), dir);
    thread.start();
    QVERIFY(thread.wait(20000));
    QCOMPARE(thread.outcome(), QStringLiteral("Pass"));
    const TipsFile::Content c = TipsFile::read(dir + TipsFile::tipsFileName());
    QCOMPARE(c.caption, QStringLiteral("青梧库存同步助手 3.6.4.4 已发布"));
    QCOMPARE(c.hint, QStringLiteral("新增:\r\n1.支持沙箱演示\r\n2.修正若干问题"));
    const QByteArray log = readFile(dir + TipsFile::logFileName());
    QVERIFY(log.endsWith(" Pass\r\n"));

    // A second run appends to the log.
    TipsThread again(sim.baseUrl() + QStringLiteral("/QXNTIPS.asp"), dir);
    again.start();
    QVERIFY(again.wait(20000));
    QCOMPARE(readFile(dir + TipsFile::logFileName()).count('\n'), 2);
}

void TestShell::debugLogMasksSessions_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("top_session") << "a=1&top_session=6201abc&b=2"
                                 << "a=1&top_session=*******&b=2";
    QTest::newRow("session at end") << "x session=k1"
                                    << "x session=**";
    QTest::newRow("up to line break") << "session=ab\r\nnext session=c\nz"
                                      << "session=**\r\nnext session=*\nz";
    QTest::newRow("two keys") << "session=a&top_session=bb"
                              << "session=*&top_session=**";
    QTest::newRow("other case") << "TOP_SESSION=secret"
                                << "TOP_SESSION=******";
    QTest::newRow("no key") << "sessions are fine"
                            << "sessions are fine";
}

void TestShell::debugLogMasksSessions()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(MaskSessionKeys(in), out);

    auto w = showWindow();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    DebugLog *log = w->debugLog();
    log->appendText(in); // hidden: not appended
    QCOMPARE(log->toPlainText(), QStringLiteral("Debug"));
    QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(log->isVisible());
    // Gateway traffic reaches the shown log through the client's sink.
    QVERIFY(TopDebugLog::isActive());
    TopDebugLog::append(in);
    QCOMPARE(log->toPlainText(),
             QStringLiteral("Debug\n") +
                 QString(out).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QTest::keyClick(w.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    QVERIFY(!log->isVisible());
    QVERIFY(!TopDebugLog::isActive());
}

void TestShell::appKeyFromTable()
{
    const QSqlDatabase db = Database::connection();
    QVERIFY(SaveAppKey(db, false, QStringLiteral(" 123 "), QStringLiteral("s")).ok);
    {
        auto w = showWindow();
    }
    QCOMPARE(processState().appKey, appConfig().defaultAppKey);
    QCOMPARE(processState().appSecret, appConfig().defaultAppSecret);
    QVERIFY(SaveAppKey(db, true, QStringLiteral(" 123 "), QStringLiteral("\tsecret\r\n")).ok);
    {
        auto w = showWindow();
    }
    QCOMPARE(processState().appKey, QStringLiteral("123"));
    QCOMPARE(processState().appSecret, QStringLiteral("secret"));
    QVERIFY(processState().containerUrl.endsWith(QStringLiteral("?appkey=123")));
    QVERIFY(SaveAppKey(db, false, QString(), QString()).ok);
}

void TestShell::exitQuestion()
{
    auto w = showWindow();
    QSignalSpy closed(w.get(), &MainWindow::closed);
    auto *exitAction = requireChild<QAction>(w.get(), "actExit");
    if (!exitAction)
        return;
    m_prompter.answerNo();
    exitAction->trigger();
    QCOMPARE(m_prompter.entries().at(0).text, QStringLiteral("是否要退出软件?"));
    QCOMPARE(m_prompter.entries().at(0).caption, QStringLiteral("提示"));
    QVERIFY(w->isVisible());
    QCOMPARE(closed.count(), 0);
    m_prompter.answerYes();
    exitAction->trigger();
    QVERIFY(!w->isVisible());
    QCOMPARE(closed.count(), 1);
}

void TestShell::onlineUpdate()
{
    RecordingLauncher launcher;
    const QString update = appConfig().programFolder + QStringLiteral("Update");
    QFile::remove(update);
    auto w = showWindow();
    auto *menuEntry = requireChild<QAction>(w.get(), "actOnlineUpdate");
    auto *button = requireChild<QAction>(w.get(), "_OnlineUpdate");
    if (!menuEntry || !button)
        return;
    m_prompter.answerYes();
    menuEntry->trigger();
    QCOMPARE(m_prompter.entries().at(0).caption, QStringLiteral("在线升级"));
    QCOMPARE(m_prompter.entries().at(0).text, QStringLiteral("是否要执行在线升级?"));
    QCOMPARE(m_prompter.entries().size(), 2);
    QVERIFY(m_prompter.entries().at(1).text.contains(update));
    QVERIFY(w->isVisible());
    QVERIFY(launcher.starts.isEmpty());

    // With Update present it is started in the program folder, without arguments, and this
    // program ends; a start that fails says so and keeps the program running.
    writeFile(update, "#!/bin/sh\n");
    QFile::setPermissions(update, QFile::permissions(update) | QFile::ExeOwner);
    launcher.result = false;
    m_prompter.clear();
    m_prompter.answerYes();
    button->trigger();
    QVERIFY(w->isVisible());
    QCOMPARE(m_prompter.entries().size(), 2);
    QVERIFY(m_prompter.entries().at(1).text.startsWith(QStringLiteral("无法启动升级程序")));

    launcher.result = true;
    launcher.starts.clear();
    m_prompter.clear();
    m_prompter.answerYes();
    button->trigger();
    QVERIFY(!w->isVisible());
    QCOMPARE(m_prompter.entries().size(), 1);
    QCOMPARE(launcher.starts.size(), 1);
    QCOMPARE(launcher.starts.at(0).program, update);
    QVERIFY(launcher.starts.at(0).arguments.isEmpty());
    QCOMPARE(launcher.starts.at(0).workingDirectory, appConfig().programFolder);
    QFile::remove(update);
}

void TestShell::onlineUpdatePackaged()
{
    // A folder the package manager looks after: "在线升级" names its command, asks nothing,
    // starts no Update and keeps the program running.
    RecordingLauncher launcher;
    const QString update = appConfig().programFolder + QStringLiteral("Update");
    writeFile(update, "#!/bin/sh\n");
    QFile::setPermissions(update, QFile::permissions(update) | QFile::ExeOwner);
    const QString marker = appConfig().programFolder + PackagedInstall::markerName();
    writeFile(marker, "sudo apt update && sudo apt install --only-upgrade stockpilot\n");
    auto w = showWindow();
    auto *menuEntry = requireChild<QAction>(w.get(), "actOnlineUpdate");
    if (menuEntry) {
        m_prompter.answerYes();
        menuEntry->trigger();
        QCOMPARE(m_prompter.entries().size(), 1);
        QCOMPARE(m_prompter.entries().at(0).caption, QStringLiteral("在线升级"));
        QVERIFY(m_prompter.entries().at(0).text.contains(QStringLiteral(
            "请运行: sudo apt update && sudo apt install --only-upgrade stockpilot")));
        QVERIFY(w->isVisible());
        QVERIFY(launcher.starts.isEmpty());
    }
    QFile::remove(marker);
    QFile::remove(update);
}

void TestShell::aboutBoxShowsWhatCliVersionSays()
{
    // stockpilot-cli --version and the about box of the StockPilot built beside it name the
    // same version, commit and date.
    QProcess cli;
    cli.start(QStringLiteral(SP_CLI_PATH), {QStringLiteral("--version")});
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    const QString line = QString::fromUtf8(cli.readAllStandardOutput()).trimmed();
    const QRegularExpression shape(
        QStringLiteral("^stockpilot-cli \\d+\\.\\d+\\.\\d+\\.\\d+ \\(commit [0-9a-z-]+, "
                       "\\d{4}-\\d\\d-\\d\\d\\)$"));
    QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    QVERIFY(line.contains(BuildInfo::commit()));
    AboutBox about(ProgramVersion::read(QStringLiteral(SP_PROGRAM_PATH)), nullptr);
    auto *version = requireChild<QLabel>(&about, "lblVersion");
    if (!version)
        return;
    QCOMPARE(version->text(),
             QStringLiteral("版本：") + line.mid(QStringLiteral("stockpilot-cli ").size()));
}

void TestShell::trayShowsProgramIcon()
{
    // The tray shows the program's icon at rest and turns its arrows while a run goes.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(red));
    const QImage programImage = red.toImage();
    SyncTray tray;
    auto *icon = requireChild<QSystemTrayIcon>(&tray, "_RzTrayIcon");
    if (icon) {
        auto shown = [icon] { return icon->icon().pixmap(16, 16).toImage(); };
        QCOMPARE(shown(), programImage);
        tray.setAnimating(true);
        QTRY_VERIFY(shown() != programImage);
        tray.setAnimating(false);
        QCOMPARE(shown(), programImage);
    }
    QApplication::setWindowIcon(QIcon());
}

void TestShell::calculator()
{
    RecordingLauncher launcher;
    auto w = showWindow();
    auto *calc = requireChild<QAction>(w.get(), "actCalculator");
    if (!calc)
        return;
    // No calculator on PATH: nothing is started and the user is told.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir.path().toLocal8Bit());
    calc->trigger();
    QCOMPARE(m_prompter.entries().size(), 1);
    QCOMPARE(m_prompter.entries().at(0).icon, PromptIcon::Warning);
    QVERIFY(m_prompter.entries().at(0).text.contains(QStringLiteral("计算器")));
    QVERIFY(launcher.starts.isEmpty());

    // One on PATH is started; a start that fails is reported the same way.
    const QString fake = m_dir.filePath(QStringLiteral("gnome-calculator"));
    writeFile(fake, "#!/bin/sh\n");
    QFile::setPermissions(fake, QFile::permissions(fake) | QFile::ExeOwner);
    m_prompter.clear();
    calc->trigger();
    QVERIFY(m_prompter.entries().isEmpty());
    QCOMPARE(launcher.starts.size(), 1);
    QCOMPARE(launcher.starts.at(0).program, fake);
    launcher.result = false;
    calc->trigger();
    qputenv("PATH", path);
    QCOMPARE(m_prompter.entries().size(), 1);
    QFile::remove(fake);
}

void TestShell::helpAddresses()
{
    auto w = showWindow();
    QList<QAction *> entries;
    for (const char *name : {"actHelp", "actWebSite", "actFeedback"}) {
        entries << requireChild<QAction>(w.get(), name);
        if (!entries.last())
            return;
    }
    for (QAction *entry : entries)
        entry->trigger();
    QCOMPARE(m_prompter.openedUrls(), (QStringList{appConfig().helpUrl, appConfig().webSiteUrl,
                                                   appConfig().feedbackAddress}));
    QVERIFY(m_prompter.entries().size() == 3);

    // An address that nothing can open is reported, naming it.
    m_prompter.openUrlResult = false;
    m_prompter.clear();
    entries.at(0)->trigger();
    m_prompter.openUrlResult = true;
    QCOMPARE(m_prompter.entries().size(), 2);
    QCOMPARE(m_prompter.entries().at(1).icon, PromptIcon::Warning);
    QVERIFY(m_prompter.entries().at(1).text.contains(appConfig().helpUrl));
}

void TestShell::browserPanelCloseAndCentre()
{
    auto w = showWindow();
    BrowserPanel *panel = w->browserPanel1();
    QVERIFY(!panel->isVisible());
    panel->bringToFront();
    panel->setHeights(613, 569); // as the authorisation confirmation leaves it
    QSignalSpy reload(w.get(), &MainWindow::comparisonReloadRequested);
    QTest::mouseClick(panel->closeLabel(), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(panel->height(), 313);
    QCOMPARE(panel->browser()->height(), 269);
    QCOMPARE(reload.count(), 1);

    panel->resize(641, 313);
    panel->centreIn(QSize(1001, 700));
    // 500.5 - 320.5 = 180; 350 - 156.5 = 193.5, halves to even: 194
    QCOMPARE(panel->pos(), QPoint(180, 194));
}

void TestShell::enableControl()
{
    auto w = showWindow();
    QList<QWidget *> areas;
    for (const char *name : {"_ObjectPage", "_SourcePage", "_ObjectToolbar", "_SourceToolbar"}) {
        areas << requireChild<QWidget>(w.get(), name);
        if (!areas.last())
            return;
    }
    w->EnableControl(false);
    for (QWidget *area : areas)
        QVERIFY2(!area->isEnabled(), qPrintable(area->objectName()));
    w->EnableControl(true);
    for (QWidget *area : areas)
        QVERIFY2(area->isEnabled(), qPrintable(area->objectName()));
}

void TestShell::maintenanceCommands()
{
    auto w = showWindow();
    const QSqlDatabase db = Database::connection();
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("drop index IX_Source_02")));
    auto *optimize = requireChild<QAction>(w.get(), "actOptimizeDatabase");
    auto *driver = requireChild<QAction>(w.get(), "actInstallDriver");
    if (!optimize || !driver)
        return;
    m_prompter.answerNo();
    optimize->trigger();
    QVERIFY(!IndexExists(db, QStringLiteral("IX_Source_02")));
    m_prompter.clear();
    m_prompter.answerYes();
    optimize->trigger();
    QCOMPARE(m_prompter.texts(), (QStringList{QStringLiteral("是否对本机数据库进行优化?"),
                                              QStringLiteral("完成对本机数据库优化")}));
    QVERIFY(IndexExists(db, QStringLiteral("IX_Source_02")));

    // The driver command says what is true here: the tests run on the SQLite driver.
    m_prompter.clear();
    driver->trigger();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral(
                                     "成功安装 SQL CE 驱动,请重新运行青梧淘宝店铺库存同步助手.")});
    m_prompter.clear();
    ReportDriver(false, m_prompter, QStringLiteral("Prog"));
    QCOMPARE(m_prompter.entries().size(), 1);
    QVERIFY(m_prompter.entries().at(0).icon == PromptIcon::Error);
    QVERIFY(m_prompter.texts().at(0).contains(QStringLiteral("没有找到 SQLite 数据库驱动")));
}

void TestShell::splashPlacement()
{
    // round(768/2) - round(307/1.4) = 384 - 219
    QCOMPARE(SplashWindow::topFor(768, 307), 165);
    // 1080/2 = 540, 300/1.4 = 214.28..
    QCOMPARE(SplashWindow::topFor(1080, 300), 326);
    // 7/2 = 3.5 halves to 4; 7/1.4 = 5
    QCOMPARE(SplashWindow::topFor(7, 7), -1);
}

// The four entries open the one address list dialog in their list kind, never while a job's
// panel shows.
void TestShell::addressListEntries()
{
    auto w = showWindow();
    struct Opened
    {
        AddressListDialog *dialog = nullptr;
        ListKind kind = ListKind::Source;
        QString caption;
        bool searchAddEnabled = true;
        QString searchAddTip;
        bool onSaleEnabled = true;
    };
    QList<Opened> opened;
    const auto trigger = [&](const QString &name) {
        QAction *entry = w->findChild<QAction *>(name);
        QVERIFY2(entry, qPrintable(name));
        QVERIFY(entry->isEnabled());
        QVERIFY(!PendingCommands::isPending(entry));
        // The dialog is modal: note what it shows once it is up, then close it.
        QTimer poll;
        poll.setInterval(1);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<AddressListDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            poll.stop();
            auto *add = d->findChild<QAction *>(QStringLiteral("_SearchAdd"));
            auto *onSale = d->findChild<QAction *>(QStringLiteral("_DownloadOnSale"));
            opened.append({d, d->listKind(), d->windowTitle(), add && add->isEnabled(),
                           add ? add->toolTip() : QString(), onSale && onSale->isEnabled()});
            d->reject();
        });
        poll.start();
        entry->trigger();
        poll.stop();
    };
    const QList<std::pair<QString, ListKind>> entries = {
        {QStringLiteral("_FromDownload"), ListKind::Source},
        {QStringLiteral("actSourceConfig"), ListKind::Source},
        {QStringLiteral("_ObjectConfig"), ListKind::Target},
        {QStringLiteral("N17"), ListKind::Target}};
    for (const auto &[name, kind] : entries) {
        trigger(name);
        QCOMPARE(opened.size(), 1);
        const Opened o = opened.takeFirst();
        QCOMPARE(o.dialog, w->addressLists()->dialog());
        QCOMPARE(o.dialog->objectName(), QStringLiteral("TfrmFromDownload"));
        QCOMPARE(o.kind, kind);
        QCOMPARE(o.caption, kind == ListKind::Source ? QStringLiteral("配置源下载源(对方店铺)")
                                                     : QStringLiteral("配置目标下载源(我的店铺)"));
        // The harvesting dialog is plugged in; nobody is logged in.
        QVERIFY(o.searchAddEnabled);
        QVERIFY(o.searchAddTip != PendingCommands::notBuiltText());
        QVERIFY(!o.onSaleEnabled);
    }
    QVERIFY(!w->addressLists()->sellerContext());

    // "搜索添加宝贝链接" opens the harvesting dialog for the first ticked group, over the list.
    AddressListDialog *list = w->addressLists()->dialog();
    list->setListKind(ListKind::Source);
    list->show();
    list->groupBox()->setTicked(QStringLiteral("默认组"), true);
    QString harvestCaption;
    QTimer poll;
    poll.setInterval(1);
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != QStringLiteral("TfrmFormAddURL"))
            return;
        poll.stop();
        harvestCaption = modal->windowTitle();
        static_cast<QDialog *>(modal)->reject();
    });
    poll.start();
    list->findChild<QAction *>(QStringLiteral("_SearchAdd"))->trigger();
    poll.stop();
    QCOMPARE(harvestCaption, QStringLiteral("搜索添加宝贝链接(URL)-默认组"));
    list->hide();

    for (ProgressPanel *panel : {w->progressPanel1(), w->progressPanel2()}) {
        panel->show();
        trigger(QStringLiteral("_FromDownload"));
        trigger(QStringLiteral("_ObjectConfig"));
        panel->hide();
        QVERIFY(opened.isEmpty());
    }
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
