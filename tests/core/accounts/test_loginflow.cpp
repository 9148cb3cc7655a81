#include "core/accounts/accountstore.h"
#include "core/accounts/loginflow.h"
#include "core/accounts/secretstore.h"
#include "keyringsession.h"
#include "scriptedprompter.h"

#include <QTest>

using namespace sp;
using Panel = LoginView::BrowserPanel;

namespace {

// Records what the flow asks of the window, one line per call.
class RecordingView final : public LoginView
{
public:
    QStringList calls;
    QString lastName;
    QString lastPassword;
    bool commands = false;
    bool updatePrice = false;
    bool loggedIn = false;
    bool progress = false;

    void navigateFrame(const QUrl &url) override
    {
        calls << QStringLiteral("frame ") + url.toString();
    }
    void navigateMain(const QUrl &url) override
    {
        calls << QStringLiteral("main ") + url.toString();
    }
    void endBrowserSession() override { calls << QStringLiteral("end session"); }
    void submitLoginForm(const QString &name, const QString &password) override
    {
        lastName = name;
        lastPassword = password;
        calls << QStringLiteral("submit");
    }
    void showProgress(const QString &) override { progress = true; }
    void setProgressCaption(const QString &caption) override { calls << caption; }
    void hideProgress() override { progress = false; }
    void placeBrowserPanel(Panel p) override { calls << QStringLiteral("panel %1").arg(int(p)); }
    void setLoginCommandsEnabled(bool on) override { commands = on; }
    void setUpdatePriceEnabled(bool on) override { updatePrice = on; }
    void setLoggedIn(bool on) override { loggedIn = on; }
    void focusAccountBox() override { calls << QStringLiteral("focus account"); }
    void clearComparisonList() override {}
    void reloadComparisonList() override { calls << QStringLiteral("reload"); }
    void appendDebug(const QString &) override {}
    // The boxes go to the scripted prompter, which records them.
    void showMessage(const QString &text, PromptIcon icon) override
    {
        prompter->message(Prompter::tipCaption(), text, icon);
    }
    bool askYesNo(const QString &text) override { return prompter->askYesNo(text); }

    ScriptedPrompter *prompter = nullptr;
};

const QString kContainer = QStringLiteral("http://sim/container");
const QString kLogin = QStringLiteral("http://sim/member/login.jhtml");

QString framePage(const QString &src)
{
    return QStringLiteral("<html><body><iframe frameborder=\"0\" width=400 scrolling=no "
                          "allowtransparency=\"true\" src=\"") +
           src + QStringLiteral("\"></iframe></body></html>");
}

QString resultPage(const QString &params)
{
    return QStringLiteral("<html><body><PRE>") + params + QStringLiteral("</PRE></body></html>");
}

struct Fixture
{
    RecordingView view;
    ScriptedPrompter prompter;
    LoginFlow flow{view};
    QString stored;

    Fixture()
    {
        view.prompter = &prompter;
        flow.setAddresses({kContainer + QStringLiteral("?appkey=21000001"), kContainer,
                           QStringLiteral("http://sim2/container"), kLogin,
                           QStringLiteral("http://open.sim")});
        stored = EncipherPassword(QStringLiteral("pa'ss\"word"), QStringLiteral("shop")).stored;
    }

    void loginToForm()
    {
        flow.loginCommand(QStringLiteral("shop"), stored);
        flow.framePageLoaded(framePage(kLogin + QStringLiteral("?from=container&amp;x=1")));
        flow.mainPageLoaded(QUrl(kLogin + QStringLiteral("?from=container&x=1")),
                            QStringLiteral("<form></form>"), QStringLiteral("<body></body>"));
    }
};

} // namespace

class TestLoginFlow final : public QObject
{
    Q_OBJECT

    test::KeyringSession m_keyring;

private slots:
    void initTestCase() { QVERIFY2(m_keyring.start(), qPrintable(m_keyring.errorString())); }

    // A password in the keyring is fetched when the login starts; one the keyring does not
    // give stops the login with a message before any page is opened.
    void passwordFromTheKeyring()
    {
        Fixture f;
        f.stored = SecretStore::newReference();
        QVERIFY(secretStore().put(f.stored, QStringLiteral("钥匙环pw")).ok());
        f.loginToForm();
        QCOMPARE(f.view.lastPassword, QStringLiteral("钥匙环pw"));

        Fixture missing;
        missing.stored = SecretStore::newReference();
        missing.flow.loginCommand(QStringLiteral("shop"), missing.stored);
        QCOMPARE(missing.prompter.texts(),
                 QStringList{QStringLiteral(
                     "系统钥匙环中没有帐号 \"shop\" 的密码,请在店铺帐号管理中重新输入密码.")});
        QVERIFY(missing.view.calls.isEmpty());
        QVERIFY(!missing.view.progress);
    }

    void cleanLogin()
    {
        Fixture f;
        f.loginToForm();
        QVERIFY(f.view.calls.contains(QStringLiteral("end session")));
        QVERIFY(f.view.calls.contains(QStringLiteral("frame ") + kContainer +
                                      QStringLiteral("?appkey=21000001")));
        QVERIFY(f.view.calls.contains(QStringLiteral("main ") + kLogin +
                                      QStringLiteral("?from=container&x=1")));
        QCOMPARE(f.view.lastName, QStringLiteral("shop"));
        QCOMPARE(f.view.lastPassword, QStringLiteral("pa'ss\"word"));
        const QString page = resultPage(QStringLiteral("top_appkey=1&top_session=6102abc&x=1"));
        f.flow.mainPageLoaded(QUrl(kContainer + QStringLiteral("?code=1")), page, page);
        QCOMPARE(f.flow.sessionKey(), QStringLiteral("6102abc"));
        QVERIFY(f.flow.loggedIn());
        QVERIFY(f.view.commands && f.view.loggedIn && !f.view.updatePrice && !f.view.progress);
        QVERIFY(f.view.calls.contains(QStringLiteral("登录成功.(shop)")));
        QVERIFY(f.view.calls.contains(QStringLiteral("reload")));
        QVERIFY(f.prompter.entries().isEmpty());

        // Logout asks, clears the key and disables everything, the price command included.
        f.prompter.answerYes();
        f.flow.loginCommand(QStringLiteral("shop"), f.stored);
        QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("是否要注销登录?")});
        QVERIFY(f.flow.sessionKey().isEmpty() && !f.flow.loggedIn());
        QVERIFY(!f.view.commands && !f.view.loggedIn && !f.view.updatePrice);
    }

    // The browser serialises the container page with every attribute quoted.
    void loginFrameInEitherForm_data()
    {
        QTest::addColumn<QString>("html");
        QTest::newRow("page source") << framePage(kLogin + QStringLiteral("?a=1"));
        QTest::newRow("serialised")
            << QStringLiteral("<html><body><iframe id=\"x\" src=\"http://sim/ad\"></iframe>"
                              "<iframe frameborder=\"0\" width=\"400\" scrolling=\"no\" "
                              "allowtransparency=\"true\" src=\"") +
                   kLogin + QStringLiteral("?a=1\"></iframe></body></html>");
    }

    void loginFrameInEitherForm()
    {
        QFETCH(QString, html);
        Fixture f;
        f.flow.loginCommand(QStringLiteral("shop"), f.stored);
        f.flow.framePageLoaded(html);
        QCOMPARE(f.view.calls.last(), QStringLiteral("main ") + kLogin + QStringLiteral("?a=1"));
    }

    void sessionKeyFromResultPage_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("key");
        QTest::newRow("middle") << resultPage(QStringLiteral("a=1&top_session=K1&b=2"))
                                << QStringLiteral("K1");
        QTest::newRow("last parameter")
            << resultPage(QStringLiteral("a=1&top_session=K2")) << QStringLiteral("K2");
        QTest::newRow("line break after")
            << resultPage(QStringLiteral("top_session=K3\n")) << QStringLiteral("K3");
        QTest::newRow("none") << resultPage(QStringLiteral("a=1")) << QString();
    }

    void sessionKeyFromResultPage()
    {
        QFETCH(QString, page);
        QFETCH(QString, key);
        QCOMPARE(LoginFlow::SessionFromResultPage(page), key);
    }

    // A refused sign-in brings the login page back: the form is not sent a second time.
    void loginPageAgainIsLeftToTheUser()
    {
        Fixture f;
        f.loginToForm();
        QCOMPARE(f.view.calls.count(QStringLiteral("submit")), 1);
        QVERIFY(f.view.progress);
        f.flow.mainPageLoaded(QUrl(kLogin + QStringLiteral("?err=1")),
                              QStringLiteral("<form>密码错误</form>"), QString());
        QCOMPARE(f.view.calls.count(QStringLiteral("submit")), 1);
        QCOMPARE(f.view.calls.last(), QStringLiteral("panel %1").arg(int(Panel::FrontCentred)));
        QVERIFY(!f.view.progress);
    }

    void cancelStopsTheLogin()
    {
        Fixture f;
        f.loginToForm();
        f.flow.cancel();
        QVERIFY(!f.view.progress);
        const QString page = resultPage(QStringLiteral("top_session=LATE&x"));
        f.flow.mainPageLoaded(QUrl(kContainer), page, page);
        QVERIFY(!f.flow.loggedIn());
        QVERIFY(f.flow.sessionKey().isEmpty());
    }

    void noAccountChosen()
    {
        Fixture f;
        f.flow.loginCommand(QStringLiteral("  "), {});
        QCOMPARE(f.prompter.texts(), QStringList{QStringLiteral("请选择登录目标店铺的帐号.")});
        QCOMPARE(f.view.calls, QStringList{QStringLiteral("focus account")});
    }

    // Pages that need the user bring the panel forward and leave the login waiting.
    void pagesForTheUser_data()
    {
        QTest::addColumn<bool>("onLoginPage");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("panel");
        QTest::newRow("verification code")
            << true << QStringLiteral("为了您的账号安全，请输入验证码") << int(Panel::FrontCentred);
        QTest::newRow("second verification")
            << false << QStringLiteral("请完成手机有效性二次验证 安全验证")
            << int(Panel::FrontCentred);
        QTest::newRow("confirmation")
            << false << QStringLiteral("您授权后，此应用可以读取") << int(Panel::FrontCentredTall);
    }

    void pagesForTheUser()
    {
        QFETCH(bool, onLoginPage);
        QFETCH(QString, body);
        QFETCH(int, panel);
        Fixture f;
        f.flow.loginCommand(QStringLiteral("shop"), f.stored);
        f.flow.framePageLoaded(framePage(kLogin));
        const QUrl url(onLoginPage ? kLogin : kContainer + QStringLiteral("?x=1"));
        f.flow.mainPageLoaded(url, body, body);
        QCOMPARE(f.view.calls.last(), QStringLiteral("panel %1").arg(panel));
        QVERIFY(!f.view.progress);
        QVERIFY(!f.flow.loggedIn());
        QVERIFY(!f.view.calls.contains(QStringLiteral("submit")));
        // The user goes on; the result page still completes the login.
        const QString page = resultPage(QStringLiteral("top_session=K&x=1"));
        f.flow.mainPageLoaded(QUrl(kContainer), page, page);
        QVERIFY(f.flow.loggedIn());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("frameHtml");
        QTest::addColumn<QString>("mainUrl");
        QTest::addColumn<QString>("mainBody");
        QTest::addColumn<bool>("checkRights");
        QTest::addColumn<QString>("message");
        QTest::newRow("unreachable frame")
            << QStringLiteral("您可以尝试以下操作:") << QString() << QString() << false
            << QStringLiteral("无法正常访问互联网,请检查网络是否正常.");
        QTest::newRow("no login frame")
            << QStringLiteral("<html>no frame</html>") << QString() << QString() << false
            << QStringLiteral("登录失败,请检查淘宝授权应用证书配置是否正确.");
        QTest::newRow("script frame address")
            << framePage(QStringLiteral("javascript:alert(1)")) << QString() << QString() << false
            << QStringLiteral("登录失败,请检查淘宝授权应用证书配置是否正确.");
        QTest::newRow("refused application")
            << framePage(kLogin) << kContainer
            << QStringLiteral("error_description=此应用不允许当前用户访问") << false
            << QStringLiteral(
                   "\"shop\" 登录失败.\r\n原因:此应用不允许当前用户访问,请检查淘宝是否授权."
                   "\r\n解决方法:\r\n     1.登录 http://open.sim 授权此用户允许访问.\r\n"
                   "     2.配置允许访问的淘宝授权应用证书 App Key 及 App Sercet");
        QTest::newRow("container error")
            << framePage(kLogin) << kContainer << QStringLiteral("error_description=invalid")
            << false << QStringLiteral("登录失败.\r\n原因:error_description=invalid");
        QTest::newRow("rights check, second host")
            << framePage(kLogin) << QStringLiteral("http://sim2/container?x") << QString() << true
            << QStringLiteral(
                   "淘宝授权失败，你使用的淘宝授权证书无法管理店铺,\r\n请向淘宝申请应用服务："
                   "\"商家后台系统标签”,\r\n地址为：http://open.sim");
        QTest::newRow("signed in, reason in lower-case pre with entities")
            << QStringLiteral("<html><body><pre>error=no_right&amp;reason=&lt;app&gt; &#20013;"
                              "</pre></body></html>")
            << QString() << QString() << false
            << QStringLiteral("登录失败.\r\n原因:error=no_right&reason=<app> 中");
        QTest::newRow("result without key")
            << framePage(kLogin) << kContainer << QStringLiteral("<PRE>top_appkey=1</PRE>") << false
            << QStringLiteral("登录失败.\r\n原因:<PRE>top_appkey=1</PRE>");
    }

    void failures()
    {
        QFETCH(QString, frameHtml);
        QFETCH(QString, mainUrl);
        QFETCH(QString, mainBody);
        QFETCH(bool, checkRights);
        QFETCH(QString, message);
        Fixture f;
        f.flow.setCheckAppKeyRights(checkRights);
        f.flow.loginCommand(QStringLiteral("shop"), f.stored);
        f.flow.framePageLoaded(frameHtml);
        if (!mainUrl.isEmpty())
            f.flow.mainPageLoaded(QUrl(mainUrl), mainBody, mainBody);
        QCOMPARE(f.prompter.texts(), QStringList{message});
        QVERIFY(!f.flow.loggedIn());
        QVERIFY(f.flow.sessionKey().isEmpty());
        QVERIFY(!f.view.commands && !f.view.progress);
        QCOMPARE(f.flow.state(),
                 checkRights ? LoginFlow::State::Stopped : LoginFlow::State::LoggedOut);
        QVERIFY(!f.flow.isActive());
        // Later pages of the stopped login change nothing.
        const QString page = resultPage(QStringLiteral("top_session=LATE&x"));
        f.flow.mainPageLoaded(QUrl(kContainer), page, page);
        QVERIFY(!f.flow.loggedIn());
    }

    void alreadySignedInReadsTheKey()
    {
        Fixture f;
        f.flow.loginCommand(QStringLiteral("shop"), f.stored);
        f.flow.framePageLoaded(resultPage(QStringLiteral("top_session=COOKIE1&a=b")));
        QCOMPARE(f.flow.sessionKey(), QStringLiteral("COOKIE1"));
        QVERIFY(f.flow.loggedIn() && f.view.commands && f.view.loggedIn);
    }

    void shortAuthorisationEnablesPriceUpload()
    {
        Fixture f;
        f.loginToForm();
        QString page = resultPage(QStringLiteral("top_session=NORMAL&x"));
        f.flow.mainPageLoaded(QUrl(kContainer), page, page);
        QVERIFY(!f.view.updatePrice);
        QCOMPARE(f.flow.state(), LoginFlow::State::LoggedIn);
        // The container in force now, not the one of the login, is asked for the wider scope.
        f.flow.setAddresses({kContainer + QStringLiteral("?appkey=21000002"), kContainer,
                             QStringLiteral("http://sim2/container"), kLogin,
                             QStringLiteral("http://open.sim")});
        f.flow.shortAuthorisation();
        QCOMPARE(f.flow.state(), LoginFlow::State::ShortAuthorisation);
        QVERIFY(f.flow.loggedIn());
        QCOMPARE(f.view.calls.last(), QStringLiteral("main ") + kContainer +
                                          QStringLiteral("?appkey=21000002&scope=item,usergrade"));
        page = resultPage(QStringLiteral("top_session=WIDER&x"));
        f.flow.mainPageLoaded(QUrl(kContainer + QStringLiteral("?scope=item,usergrade")), page,
                              page);
        QCOMPARE(f.flow.sessionKey(), QStringLiteral("WIDER"));
        QVERIFY(f.view.updatePrice);
        QCOMPARE(f.flow.state(), LoginFlow::State::LoggedIn);
        QCOMPARE(f.prompter.texts(),
                 QStringList{QStringLiteral("成功获取短授权,你将拥有更新商品价格的权限,请确认.")});
    }

    // A stored session logs in as a completed login does, without any page; the expiry of a
    // page's session is the one its parameters announce.
    void resumedSessionAndExpiry()
    {
        Fixture f;
        const QDateTime until = QDateTime::currentDateTimeUtc().addSecs(3600);
        QVERIFY(!f.flow.resumeSession(QStringLiteral(" "), QStringLiteral("K"), until));
        QVERIFY(!f.flow.resumeSession(QStringLiteral("shop"), QString(), until));
        QVERIFY(f.flow.resumeSession(QStringLiteral("shop"), QStringLiteral("KEPT"), until));
        QVERIFY(f.flow.loggedIn() && f.view.commands && f.view.loggedIn && !f.view.progress);
        QVERIFY(f.view.calls.contains(QStringLiteral("reload")));
        QVERIFY(!f.view.calls.contains(QStringLiteral("end session")));
        QCOMPARE(f.flow.sessionKey(), QStringLiteral("KEPT"));
        QCOMPARE(f.flow.sessionExpiresAt(), until);
        QCOMPARE(f.flow.account(), QStringLiteral("shop"));
        // Logged in already: a second session is not taken.
        QVERIFY(!f.flow.resumeSession(QStringLiteral("other"), QStringLiteral("K2"), until));
        QCOMPARE(f.flow.sessionKey(), QStringLiteral("KEPT"));
        f.prompter.answerYes();
        f.flow.loginCommand(QStringLiteral("shop"), f.stored);
        QVERIFY(f.flow.sessionKey().isEmpty() && !f.flow.sessionExpiresAt().isValid());

        // Under way: the login in progress is not replaced either.
        f.loginToForm();
        QVERIFY(!f.flow.resumeSession(QStringLiteral("shop"), QStringLiteral("K3"), until));
        const qint64 ts = QDateTime::currentMSecsSinceEpoch();
        const QString parameters = QString::fromLatin1(
            QStringLiteral("expires_in=7200&ts=%1").arg(ts).toLatin1().toBase64());
        const QString page = resultPage(QStringLiteral("top_appkey=1&top_parameters=") +
                                        parameters + QStringLiteral("&top_session=FRESH&x=1"));
        f.flow.mainPageLoaded(QUrl(kContainer), page, page);
        QCOMPARE(f.flow.sessionKey(), QStringLiteral("FRESH"));
        QCOMPARE(f.flow.sessionExpiresAt(), QDateTime::fromMSecsSinceEpoch(ts + 7200000, Qt::UTC));
    }

    void shortAuthorisationNeedsALogin()
    {
        Fixture f;
        f.flow.shortAuthorisation();
        QCOMPARE(f.flow.state(), LoginFlow::State::LoggedOut);
        QVERIFY(f.view.calls.isEmpty() && !f.view.progress);
    }

    void failedShortAuthorisationKeepsTheLogin()
    {
        Fixture f;
        f.loginToForm();
        QString page = resultPage(QStringLiteral("top_session=NORMAL&x"));
        f.flow.mainPageLoaded(QUrl(kContainer), page, page);
        f.flow.shortAuthorisation();
        page = QStringLiteral("error_description=denied");
        f.flow.mainPageLoaded(QUrl(kContainer), page, page);
        QCOMPARE(f.prompter.texts(),
                 QStringList{QStringLiteral("获取短授权失败.\r\n原因:error_description=denied")});
        QCOMPARE(f.flow.state(), LoginFlow::State::LoggedIn);
        QCOMPARE(f.flow.sessionKey(), QStringLiteral("NORMAL"));
        QVERIFY(!f.view.updatePrice);
    }
};

QTEST_GUILESS_MAIN(TestLoginFlow)
#include "test_loginflow.moc"
