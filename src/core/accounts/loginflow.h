#pragma once

#include "core/accounts/loginview.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

namespace sp {

// The login state machine: opens the authorisation container in the frame browser, follows
// it to the login page in the main browser, fills in the account, hands pages that need the
// user to the user, and reads the session key from the container's result page. The same
// machinery fetches the short authorisation with the wider scope that price changes need.
class LoginFlow final
{
public:
    struct Addresses
    {
        QString containerUrl;  // container + "?appkey=" + key
        QString containerBase; // the first container host, without the query
        QString containerBase2;
        QString loginUrl;
        QString openPlatformUrl;
    };

    // Where a login stands. Only the states between the login command and its end follow
    // the browsers' pages; during a short authorisation the account stays logged in.
    enum class State {
        LoggedOut,
        OpeningContainer, // the frame browser loads the container
        SigningIn,        // the main browser follows the login frame
        FormSubmitted,    // the login form was filled in and sent once
        LoggedIn,
        ShortAuthorisation, // logged in, fetching the wider scope
        Stopped,            // the application's rights check failed; waits for a new login
    };

    explicit LoginFlow(LoginView &view);

    void setAddresses(const Addresses &addresses) { m_addresses = addresses; }
    // "登录时检查 淘宝证书 Appkey  权限"
    void setCheckAppKeyRights(bool on) { m_checkRights = on; }

    State state() const { return m_state; }
    bool loggedIn() const
    {
        return m_state == State::LoggedIn || m_state == State::ShortAuthorisation;
    }
    bool inShortAuthorisation() const { return m_state == State::ShortAuthorisation; }
    QString sessionKey() const { return m_sessionKey; }
    // When the session key expires, as the result page that carried it says; invalid when the
    // page said nothing usable.
    QDateTime sessionExpiresAt() const { return m_sessionExpiresAt; }
    // The end of the price rights the last result page announced (invalid: none announced).
    QDateTime priceRightsUntil() const { return m_priceRightsUntil; }
    // The account of the login under way or in force.
    QString account() const { return m_account; }

    // The "登录" / "注销登录" button: logs in the given account, or asks and logs out.
    void loginCommand(const QString &account, const QString &storedPassword);
    // Logs the account in with a session kept from an earlier login, without the browsers,
    // exactly as a completed login leaves the window. Nothing happens while logged in or while
    // a login is under way; returns whether it took the session.
    bool resumeSession(const QString &account, const QString &sessionKey,
                       const QDateTime &expiresAt);
    void shortAuthorisation();
    // The shop refused the session in use (expired or invalid): the window goes back to
    // logged out. Nothing when another key (or none) is in use.
    void sessionRefused(const QString &sessionKey);
    // The cancel button of the progress panel: a login under way stops where it is.
    void cancel();
    // A login or short authorisation is under way.
    bool isActive() const;

    void framePageLoaded(const QString &html);
    // bodyHtml: the outer HTML of the page's body, which the container's texts are read from.
    void mainPageLoaded(const QUrl &url, const QString &html, const QString &bodyHtml);

    // A page that could not be loaded at all (no connection, refused, unknown host).
    void pageLoadFailed();

    // The session key a result page carries ("top_session=KEY&..." or at the end).
    static QString SessionFromResultPage(const QString &html);
    // The script that fills the member name and password into the login page and submits it.
    static QString LoginFormScript(const QString &name, const QString &password);
    // The text between <PRE> and </PRE> in any letter case, entities decoded; the empty text
    // when the page has no such block.
    static QString PreText(const QString &html);

private:
    void logout();
    void completeLogin(const QString &sessionKey, const QDateTime &expiresAt);
    void fail(const QString &text, bool warning = false);
    // The state a login or short authorisation returns to when it ends without a result.
    void endAttempt(bool stopped = false);
    bool isLoginPage(const QUrl &url) const;
    bool isContainer(const QUrl &url) const;
    void containerPage(const QString &html, const QString &body);

    LoginView &m_view;
    Addresses m_addresses;
    bool m_checkRights = false;
    State m_state = State::LoggedOut;
    QString m_loginFrameUrl;
    QString m_account;
    QString m_password; // of the attempt under way, until it is typed into the page
    QString m_sessionKey;
    QDateTime m_sessionExpiresAt;
    QDateTime m_priceRightsUntil;
};

} // namespace sp
