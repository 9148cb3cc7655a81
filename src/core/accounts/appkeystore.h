#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

// The one _AppKey row: whether the user's own application key is in use, and that key and
// secret. The secret is kept enciphered in the database, never in the clear.
struct AppKeyRow
{
    bool useOwn = false;
    QString appKey;
    QString appSecret; // deciphered
};

AppKeyRow LoadAppKeyRow(const QSqlDatabase &db);

struct AppKeySaveResult
{
    enum class Focus { None, Key, Secret };
    bool ok = false;
    QString message; // warning for the user when !ok
    Focus focus = Focus::None;
};

// Checks (only while useOwn) and stores the row; key and secret are trimmed and stored also
// when useOwn is off.
AppKeySaveResult SaveAppKey(const QSqlDatabase &db, bool useOwn, const QString &key,
                            const QString &secret);

// The key and secret in force for a row: its own values (trimmed) when useOwn, else the
// built-in defaults.
struct AppCredentials
{
    QString appKey;
    QString appSecret;
};
AppCredentials EffectiveAppKey(const AppKeyRow &row, const QString &defaultKey,
                               const QString &defaultSecret);

} // namespace sp
