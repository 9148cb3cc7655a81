#include "core/accounts/accountstore.h"
#include "core/accounts/secretstore.h"
#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/base/timing.h"
#include "core/db/database.h"
#include "core/shell/processstate.h"
#include "core/source/onsalejob.h"
#include "gui/accounts/accountscontroller.h"
#include "gui/accounts/browserpanel.h"
#include "gui/accounts/weblogin.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/progresspanel.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "keyringsession.h"
#include "scriptedprompter.h"
#include "secretaudit.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkCookie>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineView>

using namespace sp;

namespace {

// As the program's main does before its application exists: the browsers' GL context is only
// made when the first login makes its browser, so every login here runs that way.
void deferGraphicsAsTheProgramDoes()
{
    deferBrowserGraphics();
}
Q_CONSTRUCTOR_FUNCTION(deferGraphicsAsTheProgramDoes)

constexpr int kWait = 30000; // a whole login in the real engine, generously

const QString kQuotedPassword = QStringLiteral("p'a\"s\\s</script><b>");

// The demo world with one more seller whose password holds quotes, a backslash and markup.
bool copyWorld(const QString &from, const QString &to)
{
    QDir().mkpath(to + QStringLiteral("/shops"));
    for (const QString &name : QDir(from).entryList(QDir::Files))
        QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name);
    for (const QString &name : QDir(from + QStringLiteral("/shops")).entryList(QDir::Files))
        QFile::copy(from + QStringLiteral("/shops/") + name, to + QStringLiteral("/shops/") + name);
    QFile sellers(to + QStringLiteral("/sellers.json"));
    if (!sellers.open(QIODevice::ReadOnly))
        return false;
    QJsonArray list = QJsonDocument::fromJson(sellers.readAll()).array();
    sellers.close();
    list.append(QJsonObject{{QStringLiteral("nick"), QStringLiteral("引号卖家")},
                            {QStringLiteral("password"), kQuotedPassword}});
    if (!sellers.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    sellers.write(QJsonDocument(list).toJson());
    return true;
}

// Every message of the run (Qt's and the program's own) also goes to a log file, which the
// secret audit reads like any other file the run wrote.
QFile *g_runLog = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void teeMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (g_runLog && g_runLog->isOpen()) {
        g_runLog->write(text.toUtf8() + '\n');
        g_runLog->flush();
    }
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

} // namespace

class TestWebLogin final : public QObject
{
    Q_OBJECT

    test::KeyringSession m_keyring;
    QTemporaryDir m_dir;
    test::TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
    // The commands the tests drive, found once per window.
    QAction *m_login = nullptr;
    QAction *m_userGrade = nullptr;
    QAction *m_updatePrice = nullptr;
    QAction *m_upload = nullptr;
    // What the secret audit reads besides the files: the sandbox's request log of each case
    // (a reset clears it), the debug log and the texts shown, and the session keys handed out.
    test::SecretAudit m_audit;
    QFile m_runLog;
    QString m_programFolder;
    QString m_ini;
    QStringList m_sessionKeys;

    QString worldFolder() const { return m_dir.filePath(QStringLiteral("world")); }

    void noteSessionKey()
    {
        const QString key = processState().sessionKey;
        if (!key.isEmpty() && !m_sessionKeys.contains(key))
            m_sessionKeys.append(key);
    }

    // A window with one account, chosen in the account box, and no login kept from before.
    void openWindowFor(const QString &account, const QString &password)
    {
        QSqlQuery(Database::connection()).exec(QStringLiteral("delete from _Account"));
        QSqlQuery(Database::connection()).exec(QStringLiteral("delete from _Session"));
        QVERIFY(SaveAccount(Database::connection(), {0, account, password, {}, {}}).ok);
        // The password went to the keyring; the login fetches it from there.
        QVERIFY(
            SecretStore::isReference(LoadAccounts(Database::connection()).first().storedPassword));
        openWindow(account);
    }

    // A new window on the accounts and sessions the database holds now, as at a start.
    void openWindow(const QString &account)
    {
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1100, 800);
        QSignalSpy timerShow(m_window.get(), &MainWindow::timerShowFired);
        m_window->show();
        // The comparison list loads after _TimerShow; its panel refuses commands meanwhile.
        QVERIFY(timerShow.wait());
        QTRY_VERIFY(!m_window->jobRunning());
        m_login = test::requireChild<QAction>(m_window.get(), "_Login");
        m_userGrade = test::requireChild<QAction>(m_window.get(), "_UserGrade");
        m_updatePrice = test::requireChild<QAction>(m_window.get(), "_updateprice");
        m_upload = test::requireChild<QAction>(m_window.get(), "NUpload");
        if (!m_login || !m_userGrade || !m_updatePrice || !m_upload)
            return;
        m_window->accounts()->GetUserList();
        QComboBox *users = m_window->toolbars()->users();
        QCOMPARE(users->count(), 1);
        users->setCurrentIndex(0);
        emit users->activated(0);
        QCOMPARE(processState().currentAccount, account);
        QTRY_VERIFY(!m_window->jobRunning());
    }

    void login() { m_login->trigger(); }

    bool loggedIn()
    {
        noteSessionKey();
        return !processState().sessionKey.isEmpty() &&
               m_login->text() == QStringLiteral("注销登录");
    }

    bool browserPanelForward() const { return m_window->browserPanel1()->isVisible(); }

    // Closes the window as the user would, leaving no cookie that could sign the next one in.
    void closeWindow()
    {
        QTRY_VERIFY(!m_window->jobRunning());
        m_window->browserPanel1()->browser()->page()->profile()->cookieStore()->deleteAllCookies();
        m_window.reset();
        processState().sessionKey.clear();
    }

    // Paths of the sandbox's pages and calls asked since the log had `from` entries.
    QStringList pathsSince(qsizetype from) const
    {
        QStringList paths;
        const QJsonArray log = m_sim->log();
        for (qsizetype i = from; i < log.size(); ++i)
            paths << log.at(i).toObject().value(QStringLiteral("path")).toString();
        return paths;
    }

    // Runs a job of the logged-in seller against the gateway with the window's session.
    JobEndKind runSellerJob(const QString &account)
    {
        OnSaleJob job;
        return test::RunToEnd(job, test::SimContext(*m_sim, processState().sessionKey, account))
            .kind;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_keyring.start(), qPrintable(m_keyring.errorString()));
        m_runLog.setFileName(m_dir.filePath(QStringLiteral("run.log")));
        QVERIFY(m_runLog.open(QIODevice::WriteOnly));
        g_runLog = &m_runLog;
        g_previousHandler = qInstallMessageHandler(teeMessage);
        QVERIFY(copyWorld(test::TopsimProcess::demoWorld(), worldFolder()));
        m_sim = new test::TopsimProcess(worldFolder());
        QVERIFY2(m_sim->start(), qPrintable(m_sim->errorString()));
        // The addresses come from an INI file, as for a started program.
        m_ini = m_dir.filePath(QStringLiteral("StockPilot.ini"));
        QVERIFY(m_sim->writeIni(m_ini));
        m_programFolder = m_dir.filePath(QStringLiteral("program/"));
        QVERIFY(QDir().mkpath(m_programFolder));
        AppConfig config = AppConfig::defaults(m_programFolder);
        config.applyIni(m_ini);
        QCOMPARE(config.gatewayUrl, m_sim->gatewayUrl());
        setAppConfig(config);
        setPrompter(&m_prompter);
        QVERIFY(Database::open(config.databasePath()).ok());
    }

    // Everything the run wrote, scanned for the world's passwords, secrets and session keys.
    void cleanupTestCase()
    {
        m_window.reset();
        Database::close();
        delete m_sim;
        m_sim = nullptr;
        qInstallMessageHandler(g_previousHandler);
        g_runLog = nullptr;
        m_runLog.close();

        QString error;
        QVERIFY2(m_audit.addWorld(worldFolder(), &error), qPrintable(error));
        for (const QString &key : m_sessionKeys)
            m_audit.addSecret(QStringLiteral("session key handed out in this run"), key);
        m_audit.addFolder(appConfig().dataFolder);
        if (QDir(appConfig().dataFolder) != QDir(m_programFolder))
            m_audit.addFolder(m_programFolder);
        m_audit.addFile(m_ini);
        m_audit.addFile(m_runLog.fileName());
        const QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
        if (!profile->isOffTheRecord()) {
            m_audit.addFolder(profile->persistentStoragePath());
            m_audit.addFolder(profile->cachePath());
        }
        const QList<test::SecretAudit::Finding> findings = m_audit.scan();
        QVERIFY2(findings.isEmpty(), qPrintable(test::SecretAudit::describe(findings)));
        // The audit saw what the run wrote and knew what to look for.
        const QString places = m_audit.scannedPlaces().join(QLatin1Char('\n'));
        for (const QString &name :
             {QStringLiteral("TBData.db"), QStringLiteral("sandbox request log"),
              QStringLiteral("StockPilot.ini"), QStringLiteral("run.log")})
            QVERIFY2(places.contains(name), qPrintable(name));

        // One secret planted in a log is one finding, naming the file and whose secret it is.
        const QString errorLog = appConfig().dataFolder + QStringLiteral("Error.log");
        QFile planted(errorLog);
        QVERIFY(planted.open(QIODevice::Append));
        planted.write("login failed: " + QUrl::toPercentEncoding(kQuotedPassword) + '\n');
        planted.close();
        const QList<test::SecretAudit::Finding> caught = m_audit.scan();
        QCOMPARE(caught.size(), 1);
        QCOMPARE(caught.first().where, QDir::toNativeSeparators(errorLog));
        QCOMPARE(caught.first().label, QStringLiteral("password of 引号卖家"));
    }

    void init()
    {
        m_prompter.clear();
        m_sim->reset();
        processState().sessionKey.clear();
    }

    void cleanup()
    {
        const QString testName = QString::fromLatin1(QTest::currentTestFunction());
        m_audit.addText(QStringLiteral("sandbox request log of ") + testName,
                        QJsonDocument(m_sim->log()).toJson());
        m_audit.addText(QStringLiteral("texts shown in ") + testName,
                        m_prompter.texts().join(QLatin1Char('\n')).toUtf8());
        noteSessionKey();
        if (m_window) {
            m_audit.addText(QStringLiteral("debug log of ") + testName,
                            m_window->debugLog()->toPlainText().toUtf8());
            // Forget every cookie so one case's sign-in never carries into the next.
            m_window->browserPanel1()
                ->browser()
                ->page()
                ->profile()
                ->cookieStore()
                ->deleteAllCookies();
            m_window.reset();
        }
    }

    void cleanLoginShortAuthorisationAndLogout()
    {
        openWindowFor(QStringLiteral("测试卖家"), QStringLiteral("seller123"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!m_upload->isEnabled());
        m_window->debugLog()->toggle(); // what Ctrl+Alt+I does
        QVERIFY(m_window->debugLog()->isVisible());
        QStringList statusLines;
        connect(m_window->statusBar(), &QStatusBar::messageChanged, this,
                [&statusLines](const QString &text) { statusLines << text; });
        login();
        QTRY_VERIFY2_WITH_TIMEOUT(loggedIn(), qPrintable(m_prompter.texts().join(QLatin1Char('|'))),
                                  kWait);
        QVERIFY(m_prompter.texts().isEmpty());
        // The success is said in the status line for a moment, which then frees the line.
        QVERIFY2(statusLines.contains(QStringLiteral("登录成功.(测试卖家)")),
                 qPrintable(statusLines.join(u'|')));
        QTRY_COMPARE(m_window->statusBar()->currentMessage(), QString());
        disconnect(m_window->statusBar(), &QStatusBar::messageChanged, this, nullptr);
        QVERIFY(m_userGrade->isEnabled());
        // The login enables the stock upload; the price upload is not built yet.
        QVERIFY(m_upload->isEnabled());
        QVERIFY(!m_updatePrice->isEnabled());
        QVERIFY(!m_window->toolbars()->users()->isEnabled());
        // The login reloads the comparison list, whose panel shows while it loads.
        QTRY_VERIFY(!m_window->progressPanel2()->isVisible());
        QVERIFY(!browserPanelForward());

        // The key the page gave is one the gateway accepts for this seller, without price rights.
        const QString firstKey = processState().sessionKey;
        // The short authorisation asks the container in force now, not the one of the login.
        processState().containerUrl = appConfig().containerUrl + QStringLiteral("?appkey=21000002");
        m_userGrade->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(
            m_prompter.texts(),
            QStringList{QStringLiteral("成功获取短授权,你将拥有更新商品价格的权限,请确认.")},
            kWait);
        // The short authorisation alone makes the price upload usable; the logout ends it.
        QVERIFY(m_updatePrice->isEnabled());
        const QString secondKey = processState().sessionKey;
        noteSessionKey();
        QVERIFY(secondKey != firstKey);
        bool askedInForce = false;
        for (const QJsonValue &entry : m_sim->log()) {
            const QJsonObject params = entry.toObject().value(QStringLiteral("params")).toObject();
            askedInForce = askedInForce || (params.value(QStringLiteral("appkey")).toString() ==
                                                QStringLiteral("21000002") &&
                                            params.value(QStringLiteral("scope")).toString() ==
                                                QStringLiteral("item,usergrade"));
        }
        QVERIFY(askedInForce);

        m_prompter.answerYes();
        login();
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("是否要注销登录?"));
        QVERIFY(processState().sessionKey.isEmpty());
        QVERIFY(!m_updatePrice->isEnabled());
        QVERIFY(!m_upload->isEnabled());
        QCOMPARE(m_login->text(), QStringLiteral("登录"));
        QVERIFY(m_window->toolbars()->users()->isEnabled());

        // The debug log saw the pages of the login, with the session keys masked and never the
        // password.
        const QString debug = m_window->debugLog()->toPlainText();
        QVERIFY(debug.contains(QStringLiteral("top_session=*")));
        QVERIFY(!debug.contains(firstKey));
        QVERIFY(!debug.contains(secondKey));
        QVERIFY(!debug.contains(QStringLiteral("seller123")));
    }

    void passwordWithQuotesLogsIn()
    {
        openWindowFor(QStringLiteral("引号卖家"), kQuotedPassword);
        if (QTest::currentTestFailed())
            return;
        login();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(), kWait);
    }

    void wrongPasswordStaysWithTheUser()
    {
        openWindowFor(QStringLiteral("测试卖家"), QStringLiteral("wrong"));
        if (QTest::currentTestFailed())
            return;
        login();
        QTRY_VERIFY_WITH_TIMEOUT(browserPanelForward() && !m_window->progressPanel2()->isVisible(),
                                 kWait);
        QTest::qWait(300);
        QVERIFY(processState().sessionKey.isEmpty());
        QCOMPARE(m_login->text(), QStringLiteral("登录"));
        const QString html = GetBrowserHtml(m_window->browserPanel1()->browser());
        QVERIFY(html.contains(QStringLiteral("TPL_password")));
    }

    void pagesThatNeedTheUser_data()
    {
        QTest::addColumn<QVariantMap>("flags");
        QTest::addColumn<int>("panelHeight"); // 0: any
        QTest::newRow("verification code") << QVariantMap{{QStringLiteral("captcha"), true}} << 0;
        QTest::newRow("second verification")
            << QVariantMap{{QStringLiteral("second_verify"), true}} << 313;
        QTest::newRow("confirmation") << QVariantMap{{QStringLiteral("confirm"), true}} << 613;
    }

    void pagesThatNeedTheUser()
    {
        QFETCH(QVariantMap, flags);
        QFETCH(int, panelHeight);
        QVariantMap all{{QStringLiteral("captcha"), false},
                        {QStringLiteral("second_verify"), false},
                        {QStringLiteral("confirm"), false}};
        all.insert(flags);
        QVERIFY(m_sim->setSellerLogin(QStringLiteral("验证卖家"), all));
        openWindowFor(QStringLiteral("验证卖家"), QStringLiteral("verify123"));
        if (QTest::currentTestFailed())
            return;
        login();
        QTRY_VERIFY_WITH_TIMEOUT(browserPanelForward() && !m_window->progressPanel2()->isVisible(),
                                 kWait);
        if (panelHeight)
            QTRY_COMPARE_WITH_TIMEOUT(m_window->browserPanel1()->height(), panelHeight, kWait);
        QVERIFY(processState().sessionKey.isEmpty());
        QVERIFY(m_prompter.texts().isEmpty());
    }

    void refusedApplicationShowsItsMessage()
    {
        openWindowFor(QStringLiteral("受限卖家"), QStringLiteral("denied123"));
        if (QTest::currentTestFailed())
            return;
        login();
        QTRY_VERIFY_WITH_TIMEOUT(!m_prompter.texts().isEmpty(), kWait);
        const QStringList lines = m_prompter.texts().first().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.at(0), QStringLiteral("\"受限卖家\" 登录失败."));
        QCOMPARE(lines.at(1), QStringLiteral("原因:此应用不允许当前用户访问,请检查淘宝是否授权."));
        QVERIFY(!m_window->progressPanel2()->isVisible());
        QVERIFY(processState().sessionKey.isEmpty());
    }

    // Still signed in by a lasting cookie: the container answers at once, and the login only
    // counts with the key of that answer.
    void alreadySignedInReadsTheKey()
    {
        openWindowFor(QStringLiteral("测试卖家"), QStringLiteral("seller123"));
        if (QTest::currentTestFailed())
            return;
        QWebEngineCookieStore *store =
            m_window->browserPanel1()->browser()->page()->profile()->cookieStore();
        QList<QNetworkCookie> cookies;
        // The store is the profile's and outlives this case: the connection ends with it.
        QObject scope;
        connect(store, &QWebEngineCookieStore::cookieAdded, &scope,
                [&cookies](const QNetworkCookie &c) { cookies.append(c); });
        login();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(), kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!cookies.isEmpty(), kWait);
        QTRY_VERIFY(!m_window->jobRunning()); // the comparison list reloaded after the login
        for (QNetworkCookie c : cookies) {
            c.setExpirationDate(QDateTime::currentDateTime().addDays(1));
            store->setCookie(c, QUrl(m_sim->baseUrl()));
        }
        m_prompter.answerYes();
        login();
        QVERIFY(processState().sessionKey.isEmpty());
        QTRY_VERIFY(!m_window->jobRunning());

        const int submitsBefore = int(m_sim->log().size());
        login();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(), kWait);
        QVERIFY(m_userGrade->isEnabled());
        // No login form was posted this time.
        const QJsonArray log = m_sim->log();
        for (int i = submitsBefore; i < log.size(); ++i)
            QVERIFY(!log.at(i)
                         .toObject()
                         .value(QStringLiteral("path"))
                         .toString()
                         .contains(QStringLiteral("login")));
    }

    // A login keeps its session with the expiry the container gave; the next window starts
    // logged in with it, without the browsers, and the logout forgets it.
    void sessionOutlivesTheWindow()
    {
        // The status line's notices stay their real time here, so they can be read.
        const double scale = Timing::scale();
        Timing::setScale(1);
        const auto restore = qScopeGuard([scale] { Timing::setScale(scale); });
        const QString account = QStringLiteral("测试卖家");
        openWindowFor(account, QStringLiteral("seller123"));
        if (QTest::currentTestFailed())
            return;
        login();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(), kWait);
        const QString key = processState().sessionKey;
        const StoredSession stored = LoadSession(Database::connection(), account);
        QCOMPARE(int(stored.state), int(StoredSession::State::Valid));
        QCOMPARE(stored.key, key);
        // The sandbox's container gives a day.
        const qint64 left = QDateTime::currentDateTimeUtc().secsTo(stored.expiresAt);
        QVERIFY2(left > 86400 - 300 && left <= 86400, qPrintable(QString::number(left)));
        closeWindow();

        const qsizetype before = m_sim->log().size();
        openWindow(account);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(loggedIn());
        QCOMPARE(processState().sessionKey, key);
        QVERIFY(m_upload->isEnabled());
        QVERIFY(!m_window->toolbars()->users()->isEnabled());
        QCOMPARE(m_window->statusBar()->currentMessage(),
                 SessionValidText(account, stored.expiresAt));
        for (const QString &path : pathsSince(before))
            QVERIFY2(!path.contains(QStringLiteral("container")) &&
                         !path.contains(QStringLiteral("login")),
                     qPrintable(path));
        QCOMPARE(runSellerJob(account), JobEndKind::Completed);

        m_prompter.answerYes();
        login();
        QVERIFY(processState().sessionKey.isEmpty());
        QCOMPARE(int(LoadSession(Database::connection(), account).state),
                 int(StoredSession::State::None));
        closeWindow();
        openWindow(account);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!loggedIn());
        QCOMPARE(m_login->text(), QStringLiteral("登录"));
    }

    // A stored session past its expiry is said once in the status line and the user logs in as
    // before; one the gateway refuses is forgotten.
    void expiredOrRefusedSession()
    {
        // The status line's notices stay their real time here, so they can be read.
        const double scale = Timing::scale();
        Timing::setScale(1);
        const auto restore = qScopeGuard([scale] { Timing::setScale(scale); });
        const QString account = QStringLiteral("测试卖家");
        QCOMPARE(m_sim->post(QStringLiteral("/__sim/container"), "expires_in=0"), 200);
        openWindowFor(account, QStringLiteral("seller123"));
        if (QTest::currentTestFailed())
            return;
        login();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(), kWait);
        const StoredSession expired = LoadSession(Database::connection(), account);
        QCOMPARE(int(expired.state), int(StoredSession::State::Expired));
        closeWindow();

        openWindow(account);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!loggedIn());
        QVERIFY(m_window->toolbars()->users()->isEnabled());
        const QString said = SessionExpiredText(account, expired.expiresAt, LoginAgain::Window);
        QCOMPARE(m_window->statusBar()->currentMessage(), said);
        m_window->statusBar()->clearMessage();
        emit m_window->toolbars()->users()->activated(0);
        m_window->accounts()->GetUserList();
        QCOMPARE(m_window->statusBar()->currentMessage(), QString());

        QCOMPARE(m_sim->post(QStringLiteral("/__sim/container"), "expires_in=3600"), 200);
        login();
        QTRY_VERIFY_WITH_TIMEOUT(loggedIn(), kWait);
        const StoredSession renewed = LoadSession(Database::connection(), account);
        QCOMPARE(int(renewed.state), int(StoredSession::State::Valid));
        QCOMPARE(renewed.key, processState().sessionKey);

        QCOMPARE(m_sim->post(QStringLiteral("/__sim/expire"),
                             "session=" + QUrl::toPercentEncoding(renewed.key)),
                 200);
        // A job meeting the refusal ends the login: logged out, the account box open, one
        // line that says what to press, in the status bar and in the job's message box.
        const QString refusedKey = processState().sessionKey;
        QCOMPARE(runSellerJob(account), JobEndKind::SessionInvalid);
        QCOMPARE(int(LoadSession(Database::connection(), account).state),
                 int(StoredSession::State::None));
        const QString refused = SessionRefusedText(account, LoginAgain::Window);
        QVERIFY(!loggedIn());
        QCOMPARE(m_login->text(), QStringLiteral("登录"));
        QVERIFY(m_window->toolbars()->users()->isEnabled());
        QVERIFY(!m_upload->isEnabled());
        QCOMPARE(m_window->statusBar()->currentMessage(), refused);
        OnSaleJob bound;
        JobPanelBinding binding(&bound, m_window->progressPanel2(), &m_prompter);
        test::RunToEnd(bound, test::SimContext(*m_sim, refusedKey, account));
        QCOMPARE(m_prompter.texts().last(), refused);
        QVERIFY(!refused.contains(QStringLiteral("session")));
    }

    void noAccountChosen()
    {
        openWindowFor(QStringLiteral("测试卖家"), QStringLiteral("seller123"));
        if (QTest::currentTestFailed())
            return;
        m_window->toolbars()->users()->setCurrentIndex(-1);
        processState().currentAccount.clear();
        login();
        QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("请选择登录目标店铺的帐号.")});
        QVERIFY(!m_window->progressPanel2()->isVisible());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestWebLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_weblogin.moc"
