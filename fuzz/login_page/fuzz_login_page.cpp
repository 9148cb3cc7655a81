// The pages of a login: the container's first answer in the frame browser (a result page of
// a login still valid, the login frame's address, an error), and the container pages the
// main browser loads (verification, confirmation, error and result pages), for a login and
// for a short authorisation; also the readers of the result page on their own.
#include "fuzzsupport.h"

#include "core/accounts/loginflow.h"
#include "core/accounts/sessionstore.h"

using namespace sp;

namespace {

// The window's side of a login, doing nothing: only the flow's own reading is under test.
class NullView final : public LoginView
{
public:
    void navigateFrame(const QUrl &) override {}
    void navigateMain(const QUrl &url) override
    {
        fuzz::check(url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"),
                    "the login followed a page to an address that is not a web address");
    }
    void endBrowserSession() override {}
    void submitLoginForm(const QString &, const QString &) override {}
    void showProgress(const QString &) override {}
    void setProgressCaption(const QString &) override {}
    void hideProgress() override {}
    void placeBrowserPanel(BrowserPanel) override {}
    void setLoginCommandsEnabled(bool) override {}
    void setUpdatePriceEnabled(bool) override {}
    void setLoggedIn(bool) override {}
    void focusAccountBox() override {}
    void clearComparisonList() override {}
    void reloadComparisonList() override {}
    void appendDebug(const QString &) override {}
    void showMessage(const QString &, PromptIcon) override {}
    bool askYesNo(const QString &) override { return false; }
};

LoginFlow::Addresses addresses()
{
    LoginFlow::Addresses a;
    a.containerUrl = QStringLiteral("http://container.test/container?appkey=21000001");
    a.containerBase = QStringLiteral("http://container.test/container");
    a.containerBase2 = QStringLiteral("http://container.test/open/container");
    a.loginUrl = QStringLiteral("http://login.test/member/login.jhtml");
    a.openPlatformUrl = QStringLiteral("http://open.test/");
    return a;
}

void checkKey(const LoginFlow &flow)
{
    // A login ends logged in only with a key, and a key is one unbroken token.
    if (!flow.loggedIn())
        return;
    const QString key = flow.sessionKey();
    fuzz::check(!key.isEmpty(), "logged in without a session key");
    for (const QChar c : key)
        fuzz::check(!c.isSpace() && c != QLatin1Char('&') && c != QLatin1Char('<'),
                    "the session key runs past its end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // First byte: which browser and which stage the page arrives in; the rest is the page.
    const int route = data[0] % 4;
    const QString page = fuzz::utf8(data + 1, size - 1);

    (void)LoginFlow::PreText(page);
    const QString key = LoginFlow::SessionFromResultPage(page);
    for (const QChar c : key)
        fuzz::check(!c.isSpace() && c != QLatin1Char('&') && c != QLatin1Char('<'),
                    "the session key runs past its end");

    // The session's expiry read from the page's top_parameters, kept in UTC when the page
    // gives one at all.
    const QDateTime expires = SessionExpiryFromResultPage(page, QDateTime::currentDateTimeUtc());
    (void)PriceRightsFromResultPage(page, QDateTime::currentDateTimeUtc());
    fuzz::check(!expires.isValid() || expires.timeSpec() == Qt::UTC,
                "the session expiry is not in UTC");

    NullView view;
    LoginFlow flow(view);
    flow.setAddresses(addresses());
    flow.setCheckAppKeyRights(route == 3);
    flow.loginCommand(QStringLiteral("测试卖家"), QString());
    const QUrl container(addresses().containerUrl);
    switch (route) {
    case 0: // the container's first answer in the frame browser
        flow.framePageLoaded(page);
        break;
    case 1: // the frame was followed; the container answers in the main browser
    case 3:
        flow.framePageLoaded(QStringLiteral(
            "<iframe frameborder=\"0\" width=400 scrolling=no allowtransparency=\"true\" "
            "src=\"/member/login.jhtml?redirectURL=x\"></iframe>"));
        flow.mainPageLoaded(route == 3 ? QUrl(QStringLiteral("http://elsewhere.test/")) : container,
                            page, page);
        break;
    case 2: // a short authorisation after a login
        flow.framePageLoaded(QStringLiteral("<PRE>top_session=6100e23&top_sign=x</PRE>"));
        fuzz::check(flow.loggedIn(), "the seed login did not log in");
        flow.shortAuthorisation();
        flow.mainPageLoaded(container, page, page);
        fuzz::check(flow.loggedIn(), "a short authorisation page logged the account out");
        break;
    }
    checkKey(flow);
    return 0;
}
