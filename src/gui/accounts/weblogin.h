#pragma once

#include "core/accounts/loginflow.h"
#include "core/accounts/loginview.h"
#include "gui/accounts/accountwidgets.h"

#include <QObject>
#include <QSet>

#include <functional>

class QWebEnginePage;

namespace sp {

// The login in the main window's two embedded browsers: feeds every completed page to the
// login state machine and carries out what it asks of the window.
class WebLogin final : public QObject, private LoginView
{
    Q_OBJECT
public:
    WebLogin(const AccountWidgets &widgets, QObject *parent);

    LoginFlow &flow() { return m_flow; }

    // "登录" / "注销登录" and "获取短授权"; nothing while a job runs.
    void loginCommand();
    void shortAuthorisationCommand();

    // Logs the chosen account in with its stored session when one is valid, without the
    // browsers; an expired one is said once in the status line. Nothing while logged in.
    // True when it logged in (the comparison list is reloaded as after a login).
    bool useStoredSession();

    // The names of the commands a login enables (not _updateprice), as the window names them.
    static QStringList loginDependentNames();

signals:
    // The comparison list has to be rebuilt after a login.
    void comparisonReloadRequested();

private:
    void readPage(QWebEnginePage *page, bool ok,
                  const std::function<void(QWebEnginePage *, const QString &)> &use);
    void framePageFinished(bool ok);
    void mainPageFinished(bool ok);
    // Follows the flow's session into the process state and the session store: a new key
    // from a login is stored, a logout forgets it.
    void syncSession();
    // How long the status line shows a login's news: a success briefly, what to do longer.
    static constexpr int kLoginNoticeMs = 5000;
    static constexpr int kNoticeMs = 30000;
    void showStatus(const QString &text, int nominalMs = kNoticeMs);
    // The addresses in force now: the key dialog may have changed the container since.
    static LoginFlow::Addresses currentAddresses();

    void navigateFrame(const QUrl &url) override;
    void navigateMain(const QUrl &url) override;
    void endBrowserSession() override;
    void submitLoginForm(const QString &name, const QString &password) override;
    void showProgress(const QString &caption) override;
    void setProgressCaption(const QString &caption) override;
    void hideProgress() override;
    void placeBrowserPanel(BrowserPanel placement) override;
    void setLoginCommandsEnabled(bool enabled) override;
    void setUpdatePriceEnabled(bool enabled) override;
    void setLoggedIn(bool loggedIn) override;
    void focusAccountBox() override;
    void clearComparisonList() override;
    void reloadComparisonList() override;
    void appendDebug(const QString &text) override;
    void showMessage(const QString &text, PromptIcon icon) override;
    bool askYesNo(const QString &text) override;

    AccountWidgets m_w;
    LoginFlow m_flow;
    QSet<QString> m_expiryShown; // account and expiry of each expired session already said
};

} // namespace sp
