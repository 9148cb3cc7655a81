#pragma once

#include <QString>

class QSqlDatabase;

namespace sp {

struct AppConfig;

// Process-wide settings and state of one run. Written on the GUI thread only (main window
// creation, login, account box, answer handling); read by every part that talks to the
// platform or names the program.
struct ProcessState
{
    QString programFolder;      // folder of the running program file, with a trailing separator
    QString programVersion;     // "major.minor.release.build", "0" when the file carries none
    QString programDisplayName; // used in captions and in messages that name the program
    QString appKey;
    QString appSecret;
    QString gatewayUrl;
    QString gatewayReferer;
    QString containerUrl; // container address + "?appkey=" + appKey
    QString sessionKey;   // empty while nobody is logged in
    QString currentAccount;
    QString currentAccountPassword; // as stored: enciphered and encoded

    // The name the program gives itself in captions and messages.
    static QString displayNameText() { return QStringLiteral("青梧淘宝店铺库存同步助手"); }
    // The application title (task bar).
    static QString applicationTitle() { return QStringLiteral("青梧淘宝库存同步助手"); }

    // "V" caption suffix: the first three characters of the version.
    QString captionText() const;

    // Application key in use: the _AppKey row's values (trimmed) when its bCheck is set, else
    // the built-in defaults. Also derives the container address from the key. Returns what the
    // user must be told when the own secret is held by a keyring that will not give it (every
    // signed call would fail), else the empty text.
    QString loadAppKey(const QSqlDatabase &db, const AppConfig &config);
    // Gateway, its Referer and the container address from the settings and appKey.
    void applyAddresses(const AppConfig &config);
};

ProcessState &processState();

} // namespace sp
