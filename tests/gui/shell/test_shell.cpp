#include "core/accounts/appkeystore.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "core/shell/programversion.h"
#include "core/shell/scriptedprompter.h"
#include "core/base/sessionmask.h"
#include "core/shell/tipsfile.h"
#include "core/shell/tipsthread.h"
#include "core/top/topdebuglog.h"
#include "gui/shell/browserpanel.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/splashwindow.h"
#include "gui/shell/startup.h"
#include "gui/shell/tipsticker.h"
#include "topsimprocess.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

using namespace sp;

namespace {

QString label(QWidget *w, const char *name)
{
    auto *l = w->findChild<QLabel *>(QString::fromLatin1(name));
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

QStringList actionTexts(const QList<QAction *> &actions)
{
    QStringList out;
    for (QAction *a : actions) {
        if (!a->isSeparator())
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
    void calculatorMissing();
    void helpAddresses();
    void browserPanelCloseAndCentre();
    void enableControl();
    void maintenanceCommands();
    void splashPlacement();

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
    QVERIFY(m_startUp.begin());
    QVERIFY(QFile::exists(db));
    QVERIFY(m_startUp.splash()->isVisible());
    QCOMPARE(m_startUp.splash()->size(), QSize(467, 307));
    QTRY_VERIFY(m_startUp.mainWindow() && m_startUp.mainWindow()->isVisible());
    QVERIFY(!m_startUp.splash()->isVisible());

    MainWindow *w = m_startUp.mainWindow();
    // The test program carries no version marker.
    QCOMPARE(w->windowTitle(), QStringLiteral("青梧淘宝店铺库存同步助手 V0"));
    QCOMPARE(label(w, "_VersionStatus"), QStringLiteral("版本:0"));
    QCOMPARE(label(w, "_StatusTips"),
             QStringLiteral("注意事项:\"主商家编码+颜色+SKU(尺码)\" 作为同步的关联值,"
                            "如源与目标不一致,将不能同步到数据."));
    // First show created NM 6 and ticked the easy SKU box from it.
    QVERIFY(Settings(Database::connection()).flag(Setting::EasySku));
    QVERIFY(w->findChild<QCheckBox *>(QStringLiteral("_chkEasy"))->isChecked());
    auto *uniqid = w->findChild<QComboBox *>(QStringLiteral("_Uniqid"));
    QCOMPARE(uniqid->property("indexColour").value<QColor>(), QColor(237, 128, 128));
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("_ProcessPanel1"))->isVisible());
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("_ProcessPanel2"))->isVisible());
    QVERIFY(!w->findChild<QWidget *>(QStringLiteral("_Debug"))->isVisible());
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("_WebBrowser")));
    QVERIFY(w->findChild<QWidget *>(QStringLiteral("_WebBrowserFrame")));
    QCOMPARE(w->findChild<QLineEdit *>(QStringLiteral("_AppKey"))->text(),
             appConfig().defaultAppKey);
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
         QStringLiteral("配置淘宝授权证书(&K)..."), QStringLiteral("退出(&X)")},
        {QStringLiteral("显示源宝贝表列表(&V)")},
        {QStringLiteral("配置源下载源(&C)..."), QStringLiteral("配置目标店铺下载源"),
         QStringLiteral("下载源宝贝库存数据(&D)"), QStringLiteral("店铺帐号管理(&A)"),
         QStringLiteral("使用源店铺配置下载目标店铺宝贝列表(&I)"),
         QStringLiteral("使用目标店铺配置下载目标店铺宝贝列表"),
         QStringLiteral("上传最新库存数量到目标店铺(&U)")},
        {QStringLiteral("源与目标宝贝检查统计工具(&C)"), QStringLiteral("关联值自动检查工具(&O)"),
         QStringLiteral("计算器(&C)"), QStringLiteral("对本机数据库进行优化..."),
         QStringLiteral("安装 SQLCE 动态库(dll) ...")},
        {QStringLiteral("联机帮助(&H)"), QStringLiteral("官方网站(&K)"),
         QStringLiteral("意见反馈(&F)"), QStringLiteral("在线升级(&U)"),
         QStringLiteral("关于(&A)...")}};
    const QList<QAction *> menus = w->menuBar()->actions();
    for (int i = 0; i < items.size(); ++i)
        QCOMPARE(actionTexts(menus.at(i)->menu()->actions()), items.at(i));

    auto *objectBar = w->findChild<QToolBar *>(QStringLiteral("_ObjectToolbar"));
    QCOMPARE(actionTexts(objectBar->actions()).mid(0, 7),
             (QStringList{QStringLiteral("帐号管理"), QStringLiteral("登录"),
                          QStringLiteral("配置目标下载源(我的店铺)"),
                          QStringLiteral("下载目标店铺宝贝数据"),
                          QStringLiteral("上传最新库存到目标店铺"), QStringLiteral("刷新"),
                          QStringLiteral("其他功能")}));
    auto *other = w->findChild<QMenu *>(QStringLiteral("_PopupMenuOther"));
    QCOMPARE(actionTexts(other->actions()),
             (QStringList{QStringLiteral("执行商品下架         "), QStringLiteral("执行商品上架"),
                          QStringLiteral("获取短授权"), QStringLiteral("上传更新商品价格")}));
    auto *sourceBar = w->findChild<QToolBar *>(QStringLiteral("_SourceToolbar"));
    QCOMPARE(
        actionTexts(sourceBar->actions()),
        (QStringList{QStringLiteral("显示源宝贝列表"), QStringLiteral("配置源下载源(对方店铺)"),
                     QStringLiteral("下载源宝贝库存数据"), QStringLiteral("刷新"),
                     QStringLiteral("简易统计工具"), QStringLiteral("在线升级")}));
    QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("_Uniqid"))->count(), 9);
    QCOMPARE(w->findChild<QComboBox *>(QStringLiteral("_UpgradeStock"))->count(), 2);
    auto *objectPage = w->findChild<QTabWidget *>(QStringLiteral("_ObjectPage"));
    QCOMPARE(objectPage->count(), 5);
    QVERIFY(!objectPage->isTabVisible(1));
    QCOMPARE(w->findChild<QTabWidget *>(QStringLiteral("_SourcePage"))->count(), 3);
}

void TestShell::tipsFileOneLine()
{
    const QString tips = appConfig().dataFolder + TipsFile::tipsFileName();
    writeFile(tips, Gbk::encode(QStringLiteral("欢迎使用新版本\r\n")));
    auto w = showWindow();
    auto *ticker = w->findChild<TipsTicker *>(QStringLiteral("_Status_QXNTips"));
    QTRY_COMPARE(ticker->caption(), QStringLiteral("欢迎使用新版本"));
    QCOMPARE(ticker->toolTip(), QString());
    w->findChild<QToolButton *>(QStringLiteral("_Status_QXNTips_Detail"))->click();
    QVERIFY(m_prompter.entries().isEmpty());
}

void TestShell::tipsFileSeveralLines()
{
    const QString tips = appConfig().dataFolder + TipsFile::tipsFileName();
    writeFile(tips, Gbk::encode(QStringLiteral("标题\r\n1.修正<BR>\r\n2.新增<BR>3.完成\r\n")));
    auto w = showWindow();
    auto *ticker = w->findChild<TipsTicker *>(QStringLiteral("_Status_QXNTips"));
    QTRY_COMPARE(ticker->caption(), QStringLiteral("标题"));
    const QString hint = QStringLiteral("1.修正\r\n2.新增\r\n3.完成");
    QCOMPARE(ticker->toolTip(), hint);
    w->findChild<QToolButton *>(QStringLiteral("_Status_QXNTips_Detail"))->click();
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
    m_prompter.answerNo();
    w->findChild<QAction *>(QStringLiteral("actExit"))->trigger();
    QCOMPARE(m_prompter.entries().at(0).text, QStringLiteral("是否要退出软件?"));
    QCOMPARE(m_prompter.entries().at(0).caption, QStringLiteral("提示"));
    QVERIFY(w->isVisible());
    QCOMPARE(closed.count(), 0);
    m_prompter.answerYes();
    w->findChild<QAction *>(QStringLiteral("actExit"))->trigger();
    QVERIFY(!w->isVisible());
    QCOMPARE(closed.count(), 1);
}

void TestShell::onlineUpdate()
{
    const QString update = appConfig().programFolder + QStringLiteral("Update");
    QFile::remove(update);
    auto w = showWindow();
    m_prompter.answerYes();
    w->findChild<QAction *>(QStringLiteral("actOnlineUpdate"))->trigger();
    QCOMPARE(m_prompter.entries().at(0).caption, QStringLiteral("在线升级"));
    QCOMPARE(m_prompter.entries().at(0).text, QStringLiteral("是否要执行在线升级?"));
    QCOMPARE(m_prompter.entries().size(), 2);
    QVERIFY(m_prompter.entries().at(1).text.contains(update));
    QVERIFY(w->isVisible());

    // With Update present it is started in the program folder and this program ends.
    const QString started = appConfig().programFolder + QStringLiteral("update-started");
    writeFile(update, "#!/bin/sh\ntouch update-started\n");
    QFile::setPermissions(update, QFile::permissions(update) | QFile::ExeOwner);
    m_prompter.clear();
    m_prompter.answerYes();
    w->findChild<QAction *>(QStringLiteral("_OnlineUpdate"))->trigger();
    QVERIFY(!w->isVisible());
    QTRY_VERIFY(QFile::exists(started));
    QCOMPARE(m_prompter.entries().size(), 1);
}

void TestShell::calculatorMissing()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", m_dir.path().toLocal8Bit());
    auto w = showWindow();
    w->findChild<QAction *>(QStringLiteral("actCalculator"))->trigger();
    qputenv("PATH", path);
    QCOMPARE(m_prompter.entries().size(), 1);
    QCOMPARE(m_prompter.entries().at(0).icon, PromptIcon::Warning);
    QVERIFY(m_prompter.entries().at(0).text.contains(QStringLiteral("计算器")));
}

void TestShell::helpAddresses()
{
    auto w = showWindow();
    for (const char *name : {"actHelp", "actWebSite", "actFeedback"})
        w->findChild<QAction *>(QString::fromLatin1(name))->trigger();
    QCOMPARE(m_prompter.openedUrls(), (QStringList{appConfig().helpUrl, appConfig().webSiteUrl,
                                                   appConfig().feedbackAddress}));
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
    const QStringList names = {QStringLiteral("_ObjectPage"), QStringLiteral("_SourcePage"),
                               QStringLiteral("_ObjectToolbar"), QStringLiteral("_SourceToolbar")};
    w->EnableControl(false);
    for (const QString &n : names)
        QVERIFY2(!w->findChild<QWidget *>(n)->isEnabled(), qPrintable(n));
    w->EnableControl(true);
    for (const QString &n : names)
        QVERIFY2(w->findChild<QWidget *>(n)->isEnabled(), qPrintable(n));
}

void TestShell::maintenanceCommands()
{
    auto w = showWindow();
    m_prompter.answerYes();
    w->findChild<QAction *>(QStringLiteral("actOptimizeDatabase"))->trigger();
    QCOMPARE(m_prompter.texts(), (QStringList{QStringLiteral("是否对本机数据库进行优化?"),
                                              QStringLiteral("完成对本机数据库优化")}));
    m_prompter.clear();
    w->findChild<QAction *>(QStringLiteral("actInstallDriver"))->trigger();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral(
                                     "成功安装 SQL CE 驱动,请重新运行青梧淘宝店铺库存同步助手.")});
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

QTEST_MAIN(TestShell)
#include "test_shell.moc"
