#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

namespace sp {

// The session key of a login, kept per account so that it outlives the program that logged
// in. The key is stored enciphered under the account's cipher, with the expiry the container
// announced; it never lies in the database in the clear.

struct StoredSession
{
    enum class State {
        None,    // nothing stored, or a value that no longer deciphers (damaged, renamed account)
        Valid,   // key and expiresAt
        Expired, // expiresAt only: the key is not handed out any more
    };
    State state = State::None;
    QString key;
    QDateTime expiresAt; // UTC
    // UTC end of the short authorisation for price writes (w2_expires_in of the login that
    // stored the session); invalid when the login gave none.
    QDateTime priceRightsUntil = QDateTime();
};

// The expiry a container's result page announces: its ts (milliseconds since the epoch) plus
// expires_in seconds, both from top_parameters (base64 of "expires_in=...&...&ts=..."). A page
// without ts counts from `now`; one without a usable expires_in gives an invalid time.
QDateTime SessionExpiryFromResultPage(const QString &html, const QDateTime &now);
// The end of the price rights the same page announces: ts plus w2_expires_in (the short
// authorisation's own lifetime, 0 without it). Invalid when the page gives none.
QDateTime PriceRightsFromResultPage(const QString &html, const QDateTime &now);

struct SessionWrite
{
    bool ok = false;
    QString error; // for the user when !ok
};

// Replaces the account's stored session. An empty key or an invalid expiry is refused.
SessionWrite StoreSession(const QSqlDatabase &db, const QString &account, const QString &key,
                          const QDateTime &expiresAt,
                          const QDateTime &priceRightsUntil = QDateTime());
// The account's stored session as it stands at `now`.
StoredSession LoadSession(const QSqlDatabase &db, const QString &account,
                          const QDateTime &now = QDateTime::currentDateTimeUtc());
// Forgets the account's session; true also when none was stored.
bool DeleteSession(const QSqlDatabase &db, const QString &account);

// The gateway refused `sessionKey` for the account: forgets the stored session when it holds
// that key, so a newer login's session is kept. True when one was forgotten.
bool ForgetRefusedSession(const QSqlDatabase &db, const QString &account,
                          const QString &sessionKey);

// From now on, a session the gateway refuses in any job of this program is forgotten in the
// program's database (ForgetRefusedSession). Each front end calls it once; more calls change
// nothing.
void WatchRefusedSessions();

// Where the user logs in again, named in the expiry text. Each place keeps its own spelling of
// "account": the window's 帐号, stockpilot-cli's 账号.
enum class LoginAgain { Window, CommandLine };

// One line: the account's login expired at that time, and how to log in again.
QString SessionExpiredText(const QString &account, const QDateTime &expiresAt, LoginAgain where);
// One line: the shop refused the account's session (expired or invalid), and how to log in
// again.
QString SessionRefusedText(const QString &account, LoginAgain where);
// One line: the account is logged in with its stored session until that time.
QString SessionValidText(const QString &account, const QDateTime &expiresAt,
                         LoginAgain where = LoginAgain::Window);
// 帐号 in the window, 账号 on the command line.
QString AccountWord(LoginAgain where);
// The local time as these texts show it.
QString SessionTimeText(const QDateTime &at);
// One line: until when the stored session may change prices, or that "获取短授权" is needed
// again first.
QString PriceRightsText(const StoredSession &session,
                        const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace sp
