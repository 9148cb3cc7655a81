#include "core/accounts/accountstore.h"

#include "core/base/appconfig.h"
#include "core/codec/builtinkey.h"
#include "core/codec/custombase64.h"
#include "core/codec/des.h"
#include "core/codec/gbk.h"
#include "core/db/settings.h"
#include "core/db/sqlhelpers.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sp {

QList<Account> LoadAccounts(const QSqlDatabase &db)
{
    QList<Account> out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("select Uniqid, UserName, Password, remark from _Account")))
        return out;
    while (q.next())
        out.append({q.value(0).toLongLong(), Trim(q.value(1).toString()), q.value(2).toString(),
                    q.value(3).toString()});
    return out;
}

StoredPassword EncipherPassword(const QString &password, const QString &userName)
{
    // Passwords are kept as GBK bytes; a character GBK cannot hold would come back as '?' and
    // the login would type a password the shop never had.
    const QByteArray bytes = Gbk::encode(password);
    if (Gbk::decode(bytes) != password)
        return {false, {}, QStringLiteral("密码中有无法保存的字符,请重新输入.")};
    const DesEncryptResult r =
        DesEncryptText(bytes, AccountCipherKey(Gbk::encode(userName), appConfig().keyPieces()));
    if (!r.ok)
        return {false, {}, r.error};
    return {true, CustomBase64Encode(r.cipher), {}};
}

QString DecipherPassword(const QString &stored, const QString &userName)
{
    return Gbk::decode(
        DesDecryptText(CustomBase64Decode(stored),
                       AccountCipherKey(Gbk::encode(userName), appConfig().keyPieces())));
}

AccountSaveResult SaveAccount(const QSqlDatabase &db, const AccountEdit &edit)
{
    using Focus = AccountSaveResult::Focus;
    const QString name = Trim(edit.userName);
    if (name.isEmpty())
        return {false, QStringLiteral("请输入淘宝会员名."), Focus::UserName, false};
    if (edit.password.isEmpty())
        return {false, QStringLiteral("请输入密码."), Focus::Password, false};

    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) from _Account where UserName=? and Uniqid<>?"));
    q.addBindValue(name);
    q.addBindValue(edit.uniqid);
    if (!q.exec() || !q.next())
        return {false, q.lastError().text(), Focus::None, false};
    if (q.value(0).toLongLong() != 0)
        return {false,
                QStringLiteral("淘宝会员名:\"") + name + QStringLiteral("\" 已存在,请重新输入."),
                Focus::UserName, true};

    // An unchanged placeholder keeps the password: decipher it under the old key material
    // (which is the same for every name) and store it again under the new name.
    QString plain = edit.password;
    if (edit.uniqid != 0 && edit.password == MaskedPassword())
        plain = DecipherPassword(edit.storedHint, name);
    const StoredPassword stored = EncipherPassword(plain, name);
    if (!stored.ok)
        return {false, stored.error, Focus::Password, false};

    QSqlQuery write(db);
    if (edit.uniqid == 0) {
        write.prepare(
            QStringLiteral("insert into _Account (UserName, Password, remark) values (?, ?, ?)"));
        write.addBindValue(name);
        write.addBindValue(stored.stored);
        write.addBindValue(edit.remark);
    } else {
        write.prepare(
            QStringLiteral("update _Account set UserName=?, Password=?, remark=? where Uniqid=?"));
        write.addBindValue(name);
        write.addBindValue(stored.stored);
        write.addBindValue(edit.remark);
        write.addBindValue(edit.uniqid);
    }
    if (!write.exec())
        return {false, write.lastError().text(), Focus::None, false};
    return {true, {}, Focus::None, false};
}

bool DeleteAccounts(const QSqlDatabase &constDb, const QList<qint64> &uniqids)
{
    QSqlDatabase db = constDb;
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from _Account where Uniqid=?"));
    for (qint64 id : uniqids) {
        q.addBindValue(id);
        if (!q.exec()) {
            db.rollback();
            return false;
        }
    }
    return db.commit();
}

QString DeleteAccountsQuestion(int selectedCount, const QString &focusedName)
{
    if (selectedCount == 1)
        return QStringLiteral("是否要删除: ") + focusedName;
    return QStringLiteral("是否要删除选中的 %1 个项?").arg(selectedCount);
}

AccountBox GetUserList(const QSqlDatabase &db)
{
    AccountBox box;
    const QString last = Settings(db).text(Setting::LastAccount);
    for (const Account &a : LoadAccounts(db)) {
        if (box.selected < 0 && a.userName.compare(last, Qt::CaseInsensitive) == 0)
            box.selected = int(box.names.size());
        box.names.append(a.userName);
        box.storedPasswords.append(a.storedPassword);
    }
    return box;
}

} // namespace sp
