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
    QString userName; // trimmed
    QString storedPassword;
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

// The stored form of a password: enciphered under the account's key, then encoded.
StoredPassword EncipherPassword(const QString &password, const QString &userName);
// The password of a stored form; meaningless text for a damaged value, never a failure.
QString DecipherPassword(const QString &stored, const QString &userName);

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
};

// Checks and stores an account as the edit dialog's "确认" does.
AccountSaveResult SaveAccount(const QSqlDatabase &db, const AccountEdit &edit);

bool DeleteAccounts(const QSqlDatabase &db, const QList<qint64> &uniqids);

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
