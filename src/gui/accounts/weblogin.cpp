#include "gui/accounts/weblogin.h"

#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/base/timing.h"
#include "core/db/database.h"
#include "core/db/sqlhelpers.h"
#include "core/jobs/job.h"
#include "core/shell/processstate.h"
#include "gui/accounts/browserpanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace sp {

namespace {

QWebEngineView *mainBrowser(const AccountWidgets &w)
{
    return w.mainBrowser->browser();
}

QWebEngineView *frameBrowser(const AccountWidgets &w)
{
    return w.frameBrowser->browser();
}

} // namespace

QStringList WebLogin::loginDependentNames()
{
    return {
        QStringLiteral("_Download"),  QStringLiteral("NDownload"),  QStringLiteral("NUpload"),
        QStringLiteral("_Upload"),    QStringLiteral("_delisting"), QStringLiteral("_listing"),
        QStringLiteral("_UserGrade"), QStringLiteral("_inventory"), QStringLiteral("_q"),
        QStringLiteral("_page_size"), QStringLiteral("_page_no"),   QStringLiteral("_onsaleUpload"),
        QStringLiteral("_planupload")};
}

WebLogin::WebLogin(const AccountWidgets &widgets, QObject *parent)
    : QObject(parent), m_w(widgets), m_flow(*this)
{
    // The browsers themselves are made when the login first loads a page.
    connect(m_w.frameBrowser, &sp::BrowserPanel::loadFinished, this, &WebLogin::framePageFinished);
    connect(m_w.mainBrowser, &sp::BrowserPanel::loadFinished, this, &WebLogin::mainPageFinished);
    m_flow.setCheckAppKeyRights(m_w.checkLogin->isChecked());
    connect(m_w.checkLogin, &QCheckBox::toggled, this,
            [this](bool on) { m_flow.setCheckAppKeyRights(on); });
    connect(m_w.login, &QAction::triggered, this, &WebLogin::loginCommand);
    connect(m_w.progressCancel, &QPushButton::clicked, this, [this] {
        if (!m_flow.isActive())
            return;
        m_flow.cancel();
        m_w.mainBrowser->stop();
        m_w.frameBrowser->stop();
    });
    connect(m_w.userGrade, &QAction::triggered, this, &WebLogin::shortAuthorisationCommand);
    WatchRefusedSessions();
    // A job that met the shop's refusal of the session ends the login: the window says so
    // once and offers the account box and "登录" again.
    connect(&SessionRefusals::instance(), &SessionRefusals::refused, this,
            [this](const QString &, const QString &sessionKey) {
                if (!m_flow.loggedIn() || sessionKey != m_flow.sessionKey())
                    return;
                const QString account = m_flow.account();
                m_flow.sessionRefused(sessionKey);
                syncSession();
                showStatus(SessionRefusedText(account, LoginAgain::Window));
            });
}

LoginFlow::Addresses WebLogin::currentAddresses()
{
    const AppConfig &config = appConfig();
    return {processState().containerUrl, config.containerUrl, config.containerUrl2, config.loginUrl,
            config.openPlatformUrl};
}

void WebLogin::loginCommand()
{
    if (m_w.jobRunning())
        return;
    m_flow.setAddresses(currentAddresses());
    m_flow.loginCommand(processState().currentAccount, processState().currentAccountPassword);
    syncSession();
}

void WebLogin::shortAuthorisationCommand()
{
    if (m_w.jobRunning())
        return;
    m_flow.setAddresses(currentAddresses());
    m_flow.shortAuthorisation();
}

void WebLogin::syncSession()
{
    const QString key = m_flow.sessionKey();
    QString &current = processState().sessionKey;
    if (key == current)
        return;
    // A login that just completed says so for a moment (a short authorisation, which replaces
    // a key, has its own message).
    if (current.isEmpty() && !key.isEmpty() && m_flow.loggedIn())
        showStatus(QStringLiteral("登录成功.(") + Trim(m_flow.account()) + QLatin1Char(')'),
                   kLoginNoticeMs);
    current = key;
    if (!Database::isOpen())
        return;
    const QString account = m_flow.account();
    if (key.isEmpty()) {
        DeleteSession(Database::connection(), account);
        return;
    }
    const SessionWrite w = StoreSession(Database::connection(), account, key,
                                        m_flow.sessionExpiresAt(), m_flow.priceRightsUntil());
    // Until when prices may be changed, shown where the command is.
    const QString rights = PriceRightsText(LoadSession(Database::connection(), account));
    m_w.updatePrice->setToolTip(rights);
    m_w.updatePrice->setStatusTip(rights);
    // The login itself stands; only the next start will not find it.
    if (!w.ok)
        appendDebug(w.error);
}

bool WebLogin::useStoredSession()
{
    if (m_flow.loggedIn() || m_flow.isActive() || !Database::isOpen())
        return false;
    const QString account = Trim(processState().currentAccount);
    const StoredSession stored = LoadSession(Database::connection(), account);
    switch (stored.state) {
    case StoredSession::State::None:
        return false;
    case StoredSession::State::Expired: {
        const QString said = account.toLower() + QLatin1Char('\n') +
                             QString::number(stored.expiresAt.toMSecsSinceEpoch());
        if (m_expiryShown.contains(said))
            return false;
        m_expiryShown.insert(said);
        const QString text = SessionExpiredText(account, stored.expiresAt, LoginAgain::Window);
        showStatus(text);
        appendDebug(text);
        return false;
    }
    case StoredSession::State::Valid:
        break;
    }
    if (!m_flow.resumeSession(account, stored.key, stored.expiresAt))
        return false;
    // Already stored: only the process state follows.
    processState().sessionKey = m_flow.sessionKey();
    showStatus(SessionValidText(account, stored.expiresAt));
    return true;
}

void WebLogin::showStatus(const QString &text, int nominalMs)
{
    // For a while only: the version, the tips line and its button come back afterwards.
    if (auto *window = qobject_cast<QMainWindow *>(m_w.window))
        window->statusBar()->showMessage(text, Timing::ms(nominalMs));
}

// The page's source comes from the engine asynchronously; a page that was replaced meanwhile
// is dropped, so an answer never lands on the page after it.
void WebLogin::readPage(QWebEnginePage *page, bool ok,
                        const std::function<void(QWebEnginePage *, const QString &)> &use)
{
    if (!ok) {
        m_flow.pageLoadFailed();
        syncSession();
        return;
    }
    const QUrl url = page->url();
    QPointer<QWebEnginePage> guard(page);
    page->toHtml([this, guard, url, use](const QString &html) {
        if (guard && guard->url() == url)
            use(guard, html.left(html.indexOf(QChar(0))));
    });
}

void WebLogin::framePageFinished(bool ok)
{
    readPage(frameBrowser(m_w)->page(), ok, [this](QWebEnginePage *, const QString &html) {
        m_flow.framePageLoaded(html);
        syncSession();
    });
}

void WebLogin::mainPageFinished(bool ok)
{
    readPage(mainBrowser(m_w)->page(), ok, [this](QWebEnginePage *page, const QString &html) {
        const QUrl url = page->url();
        QPointer<QWebEnginePage> guard(page);
        page->runJavaScript(QStringLiteral("document.body ? document.body.outerHTML : ''"),
                            [this, guard, url, html](const QVariant &body) {
                                if (!guard || guard->url() != url)
                                    return;
                                m_flow.mainPageLoaded(url, html, body.toString());
                                syncSession();
                            });
    });
}

void WebLogin::navigateFrame(const QUrl &url)
{
    frameBrowser(m_w)->load(url);
}

void WebLogin::navigateMain(const QUrl &url)
{
    mainBrowser(m_w)->load(url);
}

void WebLogin::endBrowserSession()
{
    // Both browsers share one profile; its session cookies are those of earlier logins.
    mainBrowser(m_w)->page()->profile()->cookieStore()->deleteSessionCookies();
    frameBrowser(m_w)->page()->profile()->cookieStore()->deleteSessionCookies();
}

void WebLogin::submitLoginForm(const QString &name, const QString &password)
{
    mainBrowser(m_w)->page()->runJavaScript(LoginFlow::LoginFormScript(name, password));
}

void WebLogin::showProgress(const QString &caption)
{
    if (!caption.isNull())
        m_w.progressCaption->setText(caption);
    m_w.progressPanel->show();
    m_w.progressPanel->raise();
}

void WebLogin::setProgressCaption(const QString &caption)
{
    m_w.progressCaption->setText(caption);
}

void WebLogin::hideProgress()
{
    m_w.progressPanel->hide();
}

void WebLogin::placeBrowserPanel(BrowserPanel placement)
{
    sp::BrowserPanel *panel = m_w.mainBrowser;
    const QSize area = m_w.window->size();
    switch (placement) {
    case BrowserPanel::Behind:
        panel->sendToBack();
        break;
    case BrowserPanel::FrontCentred:
        panel->centreIn(area);
        panel->bringToFront();
        break;
    case BrowserPanel::FrontCentredTall:
        panel->setHeights(613, 569);
        panel->centreIn(area);
        panel->bringToFront();
        break;
    case BrowserPanel::BehindNormal:
        panel->setHeights(313, 269);
        panel->centreIn(area);
        panel->sendToBack();
        break;
    }
}

void WebLogin::setLoginCommandsEnabled(bool enabled)
{
    for (QAction *action : std::as_const(m_w.loginActions))
        action->setEnabled(enabled);
    for (QWidget *widget : std::as_const(m_w.loginWidgets))
        widget->setEnabled(enabled);
}

void WebLogin::setUpdatePriceEnabled(bool enabled)
{
    m_w.updatePrice->setEnabled(enabled);
}

void WebLogin::setLoggedIn(bool loggedIn)
{
    m_w.users->setEnabled(!loggedIn);
    m_w.login->setText(loggedIn ? QStringLiteral("注销登录") : QStringLiteral("登录"));
}

void WebLogin::focusAccountBox()
{
    m_w.users->setFocus();
}

void WebLogin::clearComparisonList()
{
    m_w.comparisonList->listModel()->clear();
}

void WebLogin::reloadComparisonList()
{
    emit comparisonReloadRequested();
}

void WebLogin::appendDebug(const QString &text)
{
    m_w.appendDebug(text);
}

void WebLogin::showMessage(const QString &text, PromptIcon icon)
{
    prompter().message(Prompter::tipCaption(), text, icon);
}

bool WebLogin::askYesNo(const QString &text)
{
    return prompter().ask(Prompter::tipCaption(), text, PromptIcon::Question);
}

} // namespace sp
