#include "core/accounts/appkeystore.h"

#include "core/accounts/accountstore.h"
#include "core/accounts/secretstore.h"
#include "core/base/appconfig.h"
#include "core/base/texthelpers.h"
#include "core/codec/builtinkey.h"
#include "core/codec/custombase64.h"
#include "core/codec/des.h"
#include "core/codec/gbk.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace sp {

namespace {

// Enciphered secrets carry this mark; a value without it is a secret stored in the clear by
// an earlier program and is read as it stands.
const QString kEncipheredMark = QStringLiteral("{DES}");

QString encipherSecret(const QString &secret, QString *error)
{
    if (secret.isEmpty())
        return {};
    const QByteArray bytes = Gbk::encode(secret);
    if (Gbk::decode(bytes) != secret) {
        *error = QStringLiteral("App Secret 中有无法保存的字符,请重新输入.");
        return {};
    }
    const DesEncryptResult r = DesEncryptText(bytes, BuiltInKey(appConfig().keyPieces()));
    if (!r.ok) {
        *error = r.error;
        return {};
    }
    return kEncipheredMark + CustomBase64Encode(r.cipher);
}

QString decipherSecret(const QString &stored)
{
    if (!stored.startsWith(kEncipheredMark))
        return stored;
    return Gbk::decode(DesDecryptText(CustomBase64Decode(stored.mid(kEncipheredMark.size())),
                                      BuiltInKey(appConfig().keyPieces())));
}

QString storedSecret(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("select AppSecret from _AppKey")) && q.next()
               ? q.value(0).toString()
               : QString();
}

} // namespace

AppKeyRow LoadAppKeyRow(const QSqlDatabase &db)
{
    AppKeyRow row;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select bCheck, appkey, AppSecret from _AppKey")) || !q.next())
        return row;
    row.useOwn = q.value(0).toInt() != 0;
    row.appKey = Trim(q.value(1).toString());
    const QString stored = q.value(2).toString();
    if (!SecretStore::isReference(stored)) {
        row.appSecret = Trim(decipherSecret(stored));
        return row;
    }
    const SecretStore::Result r = secretStore().get(stored);
    if (r.ok())
        row.appSecret = Trim(r.secret);
    else if (r.status == SecretStore::Result::Status::NotFound)
        row.secretError = QStringLiteral("系统钥匙环中没有 App Secret,请重新输入.");
    else
        row.secretError = QStringLiteral("无法从系统钥匙环读取 App Secret(") + r.detail +
                          QStringLiteral("),请解锁钥匙环后重试.");
    return row;
}

AppKeySaveResult SaveAppKey(const QSqlDatabase &db, bool useOwn, const QString &keyText,
                            const QString &secretText, bool keepStoredSecret)
{
    using Focus = AppKeySaveResult::Focus;
    const QString key = Trim(keyText);
    const QString secret = Trim(secretText);
    if (useOwn) {
        if (key.isEmpty())
            return {false, QStringLiteral("请输入淘宝 App Key 值."), Focus::Key, {}};
        if (!IsPlainNumber(key))
            return {false, QStringLiteral("输入的 App Key 值,格式不正确."), Focus::Key, {}};
        if (secret.isEmpty() && !keepStoredSecret)
            return {false, QStringLiteral("请输入淘宝 App Secret 值."), Focus::Secret, {}};
    }
    const QString before = storedSecret(db);
    KeptSecret kept{before, SecretStore::isReference(before), {}};
    if (!keepStoredSecret) {
        QString error;
        const QString enciphered = encipherSecret(secret, &error);
        if (!error.isEmpty())
            return {false, error, Focus::Secret, {}};
        kept = secret.isEmpty() ? KeptSecret{}
                                : KeepSecret(secret, enciphered, QStringLiteral("App Secret "));
    }
    WipeFreedBytes(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update _AppKey set bCheck=?, appkey=?, AppSecret=?"));
    q.addBindValue(useOwn ? 1 : 0);
    q.addBindValue(key);
    q.addBindValue(kept.stored);
    if (!q.exec()) {
        const QString error = q.lastError().text();
        if (kept.stored != before && kept.inKeyring)
            secretStore().remove(kept.stored);
        return {false, error, Focus::None, {}};
    }
    // The row names the new secret now; only then may the old one go.
    if (kept.stored != before && SecretStore::isReference(before))
        secretStore().remove(before);
    else if (kept.stored != before && !before.isEmpty())
        ScrubJournal(db);
    // A keyring that has just taken a secret takes the ones an earlier version enciphered, too.
    if (kept.inKeyring && kept.stored != before)
        MoveSecretsToKeyring(db);
    return {true, {}, Focus::None, kept.notice};
}

bool MoveAppSecretToKeyring(const QSqlDatabase &db)
{
    const QString before = storedSecret(db);
    if (before.isEmpty() || SecretStore::isReference(before))
        return false;
    const QString reference = SecretStore::newReference();
    if (!secretStore().put(reference, Trim(decipherSecret(before))).ok())
        return false;
    WipeFreedBytes(db);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update _AppKey set AppSecret=? where AppSecret=?"));
    q.addBindValue(reference);
    q.addBindValue(before);
    if (!q.exec() || q.numRowsAffected() < 1) {
        secretStore().remove(reference);
        return false;
    }
    return true;
}

AppCredentials EffectiveAppKey(const AppKeyRow &row, const QString &defaultKey,
                               const QString &defaultSecret)
{
    if (row.useOwn)
        return {row.appKey, row.appSecret};
    return {defaultKey, defaultSecret};
}

} // namespace sp
