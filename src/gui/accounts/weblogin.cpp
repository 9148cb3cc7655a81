#include "gui/accounts/weblogin.h"

#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "core/base/prompter.h"
#include "gui/lists/listview.h"
#include "gui/shell/browserpanel.h"
#include "gui/shell/debuglog.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/jobs/progresspanel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace sp {

namespace {

QWebEngineView *mainBrowser(MainWindow *w)
{
    return w->browserPanel1()->browser();
}

QWebEngineView *frameBrowser(MainWindow *w)
{
    return w->browserPanel2()->browser();
}

} // namespace

QStringList WebLogin::loginDependentNames()
{
    return {QStringLiteral("_Download"),
            QStringLiteral("NDownload"),
            QStringLiteral("NUpload"),
            QStringLiteral("_Upload"),
            QStringLiteral("_delisting"),
            QStringLiteral("_listing"),
            QStringLiteral("_UserGrade"),
            QStringLiteral("_inventory"),
            QStringLiteral("_onsaleUpload"),
            QStringLiteral("_planupload"),
            QStringLiteral("_q"),
            QStringLiteral("_page_size"),
            QStringLiteral("_page_no")};
}

WebLogin::WebLogin(MainWindow *window)
    : QObject(window), m_window(window), m_flow(*this, prompter())
{
    connect(frameBrowser(window), &QWebEngineView::loadFinished, this,
            &WebLogin::framePageFinished);
    connect(mainBrowser(window), &QWebEngineView::loadFinished, this, &WebLogin::mainPageFinished);
    if (auto *check = window->findChild<QCheckBox *>(QStringLiteral("chkLogin"))) {
        m_flow.setCheckAppKeyRights(check->isChecked());
        connect(check, &QCheckBox::toggled, this,
                [this](bool on) { m_flow.setCheckAppKeyRights(on); });
    }
    if (auto *login = window->findChild<QAction *>(QStringLiteral("_Login")))
        connect(login, &QAction::triggered, this, &WebLogin::loginCommand);
    connect(window->progressPanel2()->cancelButton(), &QPushButton::clicked, this, [this] {
        if (!m_flow.isActive())
            return;
        m_flow.cancel();
        mainBrowser(m_window)->stop();
        frameBrowser(m_window)->stop();
    });
    if (auto *grade = window->findChild<QAction *>(QStringLiteral("_UserGrade")))
        connect(grade, &QAction::triggered, this, &WebLogin::shortAuthorisationCommand);
}

void WebLogin::loginCommand()
{
    if (m_window->jobRunning())
        return;
    const AppConfig &config = appConfig();
    m_flow.setAddresses({processState().containerUrl, config.containerUrl, config.containerUrl2,
                         config.loginUrl, config.openPlatformUrl});
    m_flow.loginCommand(processState().currentAccount, processState().currentAccountPassword);
    syncSession();
}

void WebLogin::shortAuthorisationCommand()
{
    if (m_window->jobRunning())
        return;
    m_flow.shortAuthorisation();
}

void WebLogin::syncSession()
{
    processState().sessionKey = m_flow.sessionKey();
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
    readPage(frameBrowser(m_window)->page(), ok, [this](QWebEnginePage *, const QString &html) {
        m_flow.framePageLoaded(html);
        syncSession();
    });
}

void WebLogin::mainPageFinished(bool ok)
{
    readPage(mainBrowser(m_window)->page(), ok, [this](QWebEnginePage *page, const QString &html) {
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
    frameBrowser(m_window)->load(url);
}

void WebLogin::navigateMain(const QUrl &url)
{
    mainBrowser(m_window)->load(url);
}

void WebLogin::endBrowserSession()
{
    // Both browsers share one profile; its session cookies are those of earlier logins.
    mainBrowser(m_window)->page()->profile()->cookieStore()->deleteSessionCookies();
    frameBrowser(m_window)->page()->profile()->cookieStore()->deleteSessionCookies();
}

void WebLogin::submitLoginForm(const QString &name, const QString &password)
{
    // The values travel as a JSON array literal: whatever the password holds, it arrives in
    // the field as typed and is never read as script.
    const QString args =
        QString::fromUtf8(QJsonDocument(QJsonArray{name, password}).toJson(QJsonDocument::Compact));
    const QString script =
        QStringLiteral("(function (n, p) {"
                       " var byName = function (x) { return document.getElementsByName(x)[0]; };"
                       " var user = byName('TPL_username'), pass = byName('TPL_password');"
                       " var safe = byName('J_SafeLoginCheck'), submit = "
                       "document.getElementById('J_SubmitStatic');"
                       " if (!user || !pass || !submit) return false;"
                       " user.value = n;"
                       " if (safe) { safe.checked = true; safe.click(); }"
                       " pass.value = p;"
                       " submit.click();"
                       " return true;"
                       "}).apply(null, %1);")
            .arg(args);
    mainBrowser(m_window)->page()->runJavaScript(script);
}

void WebLogin::showProgress(const QString &caption)
{
    ProgressPanel *panel = m_window->progressPanel2();
    if (!caption.isNull())
        panel->setCaptionText(caption);
    panel->show();
    panel->raise();
}

void WebLogin::setProgressCaption(const QString &caption)
{
    m_window->progressPanel2()->setCaptionText(caption);
}

void WebLogin::hideProgress()
{
    m_window->progressPanel2()->hide();
}

void WebLogin::placeBrowserPanel(BrowserPanel placement)
{
    sp::BrowserPanel *panel = m_window->browserPanel1();
    switch (placement) {
    case BrowserPanel::Behind:
        panel->sendToBack();
        break;
    case BrowserPanel::FrontCentred:
        panel->centreIn(m_window->size());
        panel->bringToFront();
        break;
    case BrowserPanel::FrontCentredTall:
        panel->setHeights(613, 569);
        panel->centreIn(m_window->size());
        panel->bringToFront();
        break;
    case BrowserPanel::BehindNormal:
        panel->setHeights(313, 269);
        panel->centreIn(m_window->size());
        panel->sendToBack();
        break;
    }
}

void WebLogin::setLoginCommandsEnabled(bool enabled)
{
    for (const QString &name : loginDependentNames()) {
        if (auto *action = m_window->findChild<QAction *>(name))
            action->setEnabled(enabled);
        else if (auto *widget = m_window->findChild<QWidget *>(name))
            widget->setEnabled(enabled);
    }
}

void WebLogin::setUpdatePriceEnabled(bool enabled)
{
    if (auto *action = m_window->findChild<QAction *>(QStringLiteral("_updateprice")))
        action->setEnabled(enabled);
}

void WebLogin::setLoggedIn(bool loggedIn)
{
    m_window->toolbars()->users()->setEnabled(!loggedIn);
    if (auto *login = m_window->findChild<QAction *>(QStringLiteral("_Login")))
        login->setText(loggedIn ? QStringLiteral("注销登录") : QStringLiteral("登录"));
}

void WebLogin::focusAccountBox()
{
    m_window->toolbars()->users()->setFocus();
}

void WebLogin::clearComparisonList()
{
    m_window->objectArea()->comparisonList()->listModel()->clear();
}

void WebLogin::reloadComparisonList()
{
    emit m_window->comparisonReloadRequested();
}

void WebLogin::appendDebug(const QString &text)
{
    if (m_window->debugLog()->isVisible())
        m_window->debugLog()->appendText(text);
}

} // namespace sp
