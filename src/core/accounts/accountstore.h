#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace sp {

// Shown in the password field of an existing account instead of its password; leaving it
// unchanged keeps the stored password.
inline QString MaskedPassword()
{
    return QStringLiteral("****74550711****");
}

struct Account
{
    qint64 uniqid = 0;
    QString userName;       // trimmed
    QString storedPassword; // a keyring reference, or the enciphered form where no keyring is
    QString remark;
};

// Every row of _Account in the table's order.
QList<Account> LoadAccounts(const QSqlDatabase &db);

struct StoredPassword
{
    bool ok = false;
    QString stored;
    QString error;
};

// The enciphered form of a password (under the account's key, then encoded): what the
// database holds where no keyring takes it, and what data folders of earlier versions hold.
StoredPassword EncipherPassword(const QString &password, const QString &userName);
// The password of an enciphered form; meaningless text for a damaged value, never a failure.
QString DecipherPassword(const QString &stored, const QString &userName);

struct PasswordRead
{
    bool ok = false;
    QString password;
    QString error; // for the user when !ok
};
// The password of a stored value, whichever form it has: fetched from the keyring for a
// reference, deciphered otherwise.
PasswordRead ReadStoredPassword(const QString &stored, const QString &userName);

// What the edit dialog hands over when the user confirms.
struct AccountEdit
{
    qint64 uniqid = 0; // 0 for a new account
    QString userName;  // as typed; trimmed here
    QString password;  // as typed, or MaskedPassword()
    QString remark;
    QString storedHint; // stored password of the account being edited
};

struct AccountSaveResult
{
    enum class Focus { None, UserName, Password };
    bool ok = false;
    QString message; // warning for the user when !ok
    Focus focus = Focus::None;
    bool selectName = false;
    QString notice; // when ok: something the user should know (the keyring refused, ...)
};

// Checks and stores an account as the edit dialog's "确认" does.
AccountSaveResult SaveAccount(const QSqlDatabase &db, const AccountEdit &edit);

struct AccountDeleteResult
{
    bool ok = false;
    QString notice; // when ok: passwords the keyring did not let go of
};
// Deletes the rows, then their passwords from the keyring.
AccountDeleteResult DeleteAccounts(const QSqlDatabase &db, const QList<qint64> &uniqids);

// Moves every password and the application secret still enciphered in the database into the
// keyring: each row holds the reference only once the keyring has taken the secret. Stops at
// the first refusal; what is left stays as it was. Returns how many secrets moved.
int MoveSecretsToKeyring(const QSqlDatabase &db);

// The question asked before deleting the selected rows.
QString DeleteAccountsQuestion(int selectedCount, const QString &focusedName);

// The account box: names with their stored passwords, and the entry chosen by Setting::LastAccount.
struct AccountBox
{
    QStringList names;
    QStringList storedPasswords;
    int selected = -1;
    QString currentAccount() const { return selected >= 0 ? names.at(selected) : QString(); }
    QString currentPassword() const
    {
        return selected >= 0 ? storedPasswords.at(selected) : QString();
    }
};
AccountBox GetUserList(const QSqlDatabase &db);

} // namespace sp
