#pragma once

#include "core/accounts/loginflow.h"
#include "core/accounts/loginview.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>

class QEventLoop;
class QTimer;
class QWebEnginePage;
class QWebEngineProfile;

namespace sp {

// The browser login without a window: the login flow drives two offscreen pages (the frame
// and the main browser of the window). Whatever the flow would hand to the user (a
// verification code, a second verification, the confirmation, the login page again) ends the
// run: a terminal cannot show the page.
class LoginRunner final : public QObject, private LoginView
{
    Q_OBJECT
public:
    struct Outcome
    {
        enum class Kind {
            LoggedIn,  // sessionKey and expiresAt (invalid when the page gave no expiry)
            NeedsUser, // the shop asks the user for something
            Failed,
            TimedOut,
        };
        Kind kind = Kind::Failed;
        QString reason; // for the user; never holds the key or the password
        QString sessionKey;
        QDateTime expiresAt;
        QDateTime priceRightsUntil; // invalid when the page announced none
    };

    explicit LoginRunner(QObject *parent = nullptr);
    ~LoginRunner() override;

    // Logs the account in and returns at the end, after timeoutMs at the latest. priceRights:
    // then fetches the short authorisation as the window's "获取短授权" does; the outcome's
    // key is the one with the price rights (LoggedIn only when they were given).
    Outcome run(const QString &account, const QString &storedPassword,
                const LoginFlow::Addresses &addresses, int timeoutMs, bool priceRights = false);
    // Ends a run under way (a stop signal): Failed, nothing kept.
    void cancel();

private:
    void readPage(QWebEnginePage *page, bool ok,
                  const std::function<void(QWebEnginePage *, const QString &)> &use);
    // After every step of the flow: ends the run when the flow got somewhere it cannot go on.
    void settle();
    void finish(const Outcome &outcome);
    QString needsUserReason() const;

    void navigateFrame(const QUrl &url) override;
    void navigateMain(const QUrl &url) override;
    void endBrowserSession() override;
    void submitLoginForm(const QString &name, const QString &password) override;
    void showProgress(const QString &caption) override;
    void setProgressCaption(const QString &caption) override;
    void hideProgress() override;
    void placeBrowserPanel(BrowserPanel placement) override;
    void setLoginCommandsEnabled(bool) override {}
    void setUpdatePriceEnabled(bool enabled) override { m_gotPriceRights = enabled; }
    void setLoggedIn(bool) override {}
    void focusAccountBox() override {}
    void clearComparisonList() override {}
    void reloadComparisonList() override {}
    void appendDebug(const QString &) override {}
    void showMessage(const QString &text, PromptIcon icon) override;
    // Only a logout asks, and a run never logs out.
    bool askYesNo(const QString &) override { return false; }

    QWebEngineProfile *m_profile;
    QWebEnginePage *m_frame;
    QWebEnginePage *m_main;
    LoginFlow m_flow;
    QEventLoop *m_loop = nullptr;
    bool m_progressShown = false;
    BrowserPanel m_placement = BrowserPanel::Behind;
    QString m_lastMessage;
    QString m_lastMainHtml;
    bool m_done = false;
    bool m_wantPriceRights = false;
    bool m_askedPriceRights = false;
    bool m_gotPriceRights = false;
    Outcome m_outcome;
};

} // namespace sp
