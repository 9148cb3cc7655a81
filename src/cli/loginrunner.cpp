#include "cli/loginrunner.h"

#include "core/base/texthelpers.h"

#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace sp {

LoginRunner::LoginRunner(QObject *parent)
    : QObject(parent),
      // A profile of its own that keeps nothing on the disk: no cookie of this run outlives it.
      m_profile(new QWebEngineProfile(this)), m_frame(new QWebEnginePage(m_profile, this)),
      m_main(new QWebEnginePage(m_profile, this)), m_flow(*this)
{
    connect(m_frame, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        readPage(m_frame, ok, [this](QWebEnginePage *, const QString &html) {
            m_flow.framePageLoaded(html);
            settle();
        });
    });
    connect(m_main, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        readPage(m_main, ok, [this](QWebEnginePage *page, const QString &html) {
            const QUrl url = page->url();
            QPointer<QWebEnginePage> guard(page);
            page->runJavaScript(QStringLiteral("document.body ? document.body.outerHTML : ''"),
                                [this, guard, url, html](const QVariant &body) {
                                    if (!guard || guard->url() != url || m_done)
                                        return;
                                    m_lastMainHtml = html;
                                    m_flow.mainPageLoaded(url, html, body.toString());
                                    settle();
                                });
        });
    });
}

LoginRunner::~LoginRunner()
{
    // The pages go before their profile.
    delete m_main;
    delete m_frame;
}

LoginRunner::Outcome LoginRunner::run(const QString &account, const QString &storedPassword,
                                      const LoginFlow::Addresses &addresses, int timeoutMs,
                                      bool priceRights)
{
    m_done = false;
    m_wantPriceRights = priceRights;
    m_askedPriceRights = m_gotPriceRights = false;
    m_outcome = {};
    m_lastMessage.clear();
    m_lastMainHtml.clear();
    m_flow.setAddresses(addresses);
    QEventLoop loop;
    m_loop = &loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, this, [this, timeoutMs] {
        m_frame->triggerAction(QWebEnginePage::Stop);
        m_main->triggerAction(QWebEnginePage::Stop);
        Outcome o;
        o.kind = Outcome::Kind::TimedOut;
        o.reason = QStringLiteral("登录超时: %1 秒内没有完成.").arg(double(timeoutMs) / 1000.0);
        finish(o);
    });
    m_flow.loginCommand(account, storedPassword);
    settle();
    if (!m_done) {
        timeout.start(timeoutMs);
        loop.exec();
    }
    m_loop = nullptr;
    return m_outcome;
}

void LoginRunner::cancel()
{
    m_frame->triggerAction(QWebEnginePage::Stop);
    m_main->triggerAction(QWebEnginePage::Stop);
    Outcome o;
    o.reason = QStringLiteral("登录已取消.");
    finish(o);
}

// The page's source comes from the engine asynchronously; a page that was replaced meanwhile
// is dropped, so an answer never lands on the page after it.
void LoginRunner::readPage(QWebEnginePage *page, bool ok,
                           const std::function<void(QWebEnginePage *, const QString &)> &use)
{
    if (m_done)
        return;
    if (!ok) {
        m_flow.pageLoadFailed();
        settle();
        return;
    }
    const QUrl url = page->url();
    QPointer<QWebEnginePage> guard(page);
    page->toHtml([this, guard, url, use](const QString &html) {
        if (guard && guard->url() == url && !m_done)
            use(guard, html.left(html.indexOf(QChar(0))));
    });
}

void LoginRunner::settle()
{
    if (m_done)
        return;
    Outcome o;
    if (m_flow.inShortAuthorisation() && m_progressShown)
        return;
    if (m_flow.loggedIn() && m_wantPriceRights && !m_gotPriceRights) {
        if (!m_askedPriceRights) {
            // Logged in: now the wider scope, in the same browser session.
            m_askedPriceRights = true;
            m_lastMessage.clear();
            m_flow.shortAuthorisation();
            settle();
            return;
        }
        o.kind = m_progressShown || m_lastMessage.isEmpty() ? Outcome::Kind::NeedsUser
                                                            : Outcome::Kind::Failed;
        o.reason = m_lastMessage.isEmpty() ? needsUserReason() : m_lastMessage;
    } else if (m_flow.loggedIn()) {
        o.kind = Outcome::Kind::LoggedIn;
        o.sessionKey = m_flow.sessionKey();
        o.expiresAt = m_flow.sessionExpiresAt();
        o.priceRightsUntil = m_flow.priceRightsUntil();
    } else if (!m_flow.isActive()) {
        o.kind = Outcome::Kind::Failed;
        o.reason = m_lastMessage.isEmpty() ? QStringLiteral("登录未完成.") : m_lastMessage;
    } else if (!m_progressShown) {
        // The flow stopped its progress and left a page in front: it waits for the user.
        o.kind = Outcome::Kind::NeedsUser;
        o.reason = needsUserReason();
    } else {
        return;
    }
    finish(o);
}

void LoginRunner::finish(const Outcome &outcome)
{
    if (m_done)
        return;
    m_done = true;
    m_outcome = outcome;
    m_flow.cancel();
    if (m_loop)
        m_loop->quit();
}

QString LoginRunner::needsUserReason() const
{
    const QString &html = m_lastMainHtml;
    if (m_placement == BrowserPanel::FrontCentredTall)
        return QStringLiteral("店铺要求确认授权");
    if (html.contains(QStringLiteral("二次验证")))
        return QStringLiteral("店铺要求二次验证");
    // The login page's own message, when it refused the sign-in.
    static const QRegularExpression message(QStringLiteral("id=\"J_Message\"[^>]*>([^<]+)<"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = message.match(html); m.hasMatch())
        return QStringLiteral("店铺拒绝了登录: ") + Trim(m.captured(1));
    if (html.contains(QStringLiteral("验证码")))
        return QStringLiteral("店铺要求输入验证码");
    return QStringLiteral("店铺要求在登录页面上操作");
}

void LoginRunner::navigateFrame(const QUrl &url)
{
    m_frame->load(url);
}

void LoginRunner::navigateMain(const QUrl &url)
{
    m_main->load(url);
}

void LoginRunner::endBrowserSession()
{
    m_profile->cookieStore()->deleteSessionCookies();
}

void LoginRunner::submitLoginForm(const QString &name, const QString &password)
{
    m_main->runJavaScript(LoginFlow::LoginFormScript(name, password));
}

void LoginRunner::showProgress(const QString &)
{
    m_progressShown = true;
}

void LoginRunner::setProgressCaption(const QString &) {}

void LoginRunner::hideProgress()
{
    m_progressShown = false;
}

void LoginRunner::placeBrowserPanel(BrowserPanel placement)
{
    m_placement = placement;
}

void LoginRunner::showMessage(const QString &text, PromptIcon)
{
    m_lastMessage = text;
}

} // namespace sp
