#pragma once

#include <QSqlDatabase>
#include <QString>

namespace sp {

// The one _AppKey row: whether the user's own application key is in use, and that key and
// secret. The secret lives in the system keyring, the row holding a reference to it; where no
// keyring takes it, the row holds it enciphered. Never in the clear.
struct AppKeyRow
{
    bool useOwn = false;
    QString appKey;
    QString appSecret;   // deciphered or fetched; empty when secretError is set
    QString secretError; // the keyring holds the secret but would not give it: for the user
};

AppKeyRow LoadAppKeyRow(const QSqlDatabase &db);

struct AppKeySaveResult
{
    enum class Focus { None, Key, Secret };
    bool ok = false;
    QString message; // warning for the user when !ok
    Focus focus = Focus::None;
    QString notice; // when ok: something the user should know (the keyring refused, ...)
};

// Checks (only while useOwn) and stores the row; key and secret are trimmed and stored also
// when useOwn is off. keepStoredSecret leaves the stored secret as it is (it could not be read
// and the user typed no other).
AppKeySaveResult SaveAppKey(const QSqlDatabase &db, bool useOwn, const QString &key,
                            const QString &secret, bool keepStoredSecret = false);

// Moves a secret still enciphered (or in the clear, from an earlier program) into the keyring.
// True when one moved.
bool MoveAppSecretToKeyring(const QSqlDatabase &db);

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
