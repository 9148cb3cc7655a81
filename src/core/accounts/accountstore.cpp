#include "core/accounts/accountstore.h"

#include "core/accounts/appkeystore.h"
#include "core/accounts/secretstore.h"
#include "core/base/appconfig.h"
#include "core/base/texthelpers.h"
#include "core/codec/builtinkey.h"
#include "core/codec/custombase64.h"
#include "core/codec/des.h"
#include "core/codec/gbk.h"
#include "core/db/settings.h"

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

PasswordRead ReadStoredPassword(const QString &stored, const QString &userName)
{
    if (!SecretStore::isReference(stored))
        return {true, DecipherPassword(stored, userName), {}};
    const SecretStore::Result r = secretStore().get(stored);
    if (r.ok())
        return {true, r.secret, {}};
    if (r.status == SecretStore::Result::Status::NotFound)
        return {false,
                {},
                QStringLiteral("系统钥匙环中没有帐号 \"") + userName +
                    QStringLiteral("\" 的密码,请在店铺帐号管理中重新输入密码.")};
    return {false,
            {},
            QStringLiteral("无法从系统钥匙环读取帐号 \"") + userName +
                QStringLiteral("\" 的密码(") + r.detail + QStringLiteral("),请解锁钥匙环后重试.")};
}

namespace {

// The stored password of a row; empty when there is none.
QString storedPasswordOf(const QSqlDatabase &db, qint64 uniqid)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select Password from _Account where Uniqid=?"));
    q.addBindValue(uniqid);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// Drops a keyring entry nobody refers to any more. One the keyring keeps is an orphan there,
// never a password in the database.
bool forget(const QString &stored)
{
    return !SecretStore::isReference(stored) ||
           secretStore().remove(stored).status != SecretStore::Result::Status::Refused;
}

} // namespace

AccountSaveResult SaveAccount(const QSqlDatabase &db, const AccountEdit &edit)
{
    using Focus = AccountSaveResult::Focus;
    const QString name = Trim(edit.userName);
    if (name.isEmpty())
        return {false, QStringLiteral("请输入淘宝会员名."), Focus::UserName, false, {}};
    if (edit.password.isEmpty())
        return {false, QStringLiteral("请输入密码."), Focus::Password, false, {}};

    QSqlQuery q(db);
    q.prepare(QStringLiteral("select count(*) from _Account where UserName=? and Uniqid<>?"));
    q.addBindValue(name);
    q.addBindValue(edit.uniqid);
    if (!q.exec() || !q.next())
        return {false, q.lastError().text(), Focus::None, false, {}};
    const bool taken = q.value(0).toLongLong() != 0;
    // No statement may stay open: it would keep the journal from being scrubbed below.
    q.finish();
    if (taken)
        return {false,
                QStringLiteral("淘宝会员名:\"") + name + QStringLiteral("\" 已存在,请重新输入."),
                Focus::UserName,
                true,
                {}};

    const bool keep = edit.uniqid != 0 && edit.password == MaskedPassword();
    const QString before = edit.uniqid != 0 ? storedPasswordOf(db, edit.uniqid) : QString();
    // An unchanged placeholder keeps the password. One in the keyring stays where it is: its
    // reference does not depend on the name. An enciphered one is read (the key material is
    // the same for every name) and stored again, into the keyring where there is one.
    KeptSecret kept{before, SecretStore::isReference(before), {}};
    if (!keep || !kept.inKeyring) {
        QString plain = edit.password;
        if (keep) {
            const PasswordRead old = ReadStoredPassword(before, name);
            if (!old.ok)
                return {false, old.error, Focus::None, false, {}};
            plain = old.password;
        }
        const StoredPassword enciphered = EncipherPassword(plain, name);
        if (!enciphered.ok)
            return {false, enciphered.error, Focus::Password, false, {}};
        kept = KeepSecret(plain, enciphered.stored, QStringLiteral("密码"));
    }

    WipeFreedBytes(db);
    QSqlQuery write(db);
    if (edit.uniqid == 0) {
        write.prepare(
            QStringLiteral("insert into _Account (UserName, Password, remark) values (?, ?, ?)"));
        write.addBindValue(name);
        write.addBindValue(kept.stored);
        write.addBindValue(edit.remark);
    } else {
        write.prepare(
            QStringLiteral("update _Account set UserName=?, Password=?, remark=? where Uniqid=?"));
        write.addBindValue(name);
        write.addBindValue(kept.stored);
        write.addBindValue(edit.remark);
        write.addBindValue(edit.uniqid);
    }
    if (!write.exec()) {
        const QString error = write.lastError().text();
        if (kept.stored != before)
            forget(kept.stored);
        return {false, error, Focus::None, false, {}};
    }
    // The row names the new secret now; only then may the old one go.
    if (kept.stored != before)
        forget(before);
    if (!before.isEmpty() && kept.stored != before && !SecretStore::isReference(before))
        ScrubJournal(db);
    // A keyring that has just taken a secret takes the ones an earlier version enciphered, too.
    if (kept.inKeyring && kept.stored != before)
        MoveSecretsToKeyring(db);
    return {true, {}, Focus::None, false, kept.notice};
}

AccountDeleteResult DeleteAccounts(const QSqlDatabase &constDb, const QList<qint64> &uniqids)
{
    QSqlDatabase db = constDb;
    WipeFreedBytes(db);
    QStringList stored;
    for (qint64 id : uniqids)
        stored.append(storedPasswordOf(db, id));
    if (!db.transaction())
        return {false, {}};
    QSqlQuery q(db);
    // A deleted account's stored login goes with it.
    QSqlQuery session(db);
    session.prepare(QStringLiteral(
        "delete from _Session where UserName in (select UserName from _Account where Uniqid=?)"));
    q.prepare(QStringLiteral("delete from _Account where Uniqid=?"));
    for (qint64 id : uniqids) {
        session.addBindValue(id);
        q.addBindValue(id);
        if (!session.exec() || !q.exec()) {
            db.rollback();
            return {false, {}};
        }
    }
    if (!db.commit())
        return {false, {}};
    // The rows are gone; their secrets follow.
    int kept = 0;
    for (const QString &s : std::as_const(stored))
        kept += forget(s) ? 0 : 1;
    if (kept == 0)
        return {true, {}};
    return {true,
            QStringLiteral("帐号已删除,但系统钥匙环未能删除其中 %1 个密码,可在钥匙环中手动删除.")
                .arg(kept)};
}

int MoveSecretsToKeyring(const QSqlDatabase &db)
{
    WipeFreedBytes(db);
    int moved = 0;
    for (const Account &a : LoadAccounts(db)) {
        if (a.storedPassword.isEmpty() || SecretStore::isReference(a.storedPassword))
            continue;
        const QString reference = SecretStore::newReference();
        if (!secretStore().put(reference, DecipherPassword(a.storedPassword, a.userName)).ok())
            return moved;
        // Only a row still holding the value just read takes the reference.
        QSqlQuery q(db);
        q.prepare(QStringLiteral("update _Account set Password=? where Uniqid=? and Password=?"));
        q.addBindValue(reference);
        q.addBindValue(a.uniqid);
        q.addBindValue(a.storedPassword);
        if (!q.exec() || q.numRowsAffected() != 1) {
            secretStore().remove(reference);
            continue;
        }
        ++moved;
    }
    moved += MoveAppSecretToKeyring(db) ? 1 : 0;
    if (moved > 0)
        ScrubJournal(db);
    return moved;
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
