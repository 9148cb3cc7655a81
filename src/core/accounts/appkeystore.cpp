#include "core/accounts/appkeystore.h"

#include "core/base/appconfig.h"
#include "core/codec/builtinkey.h"
#include "core/codec/custombase64.h"
#include "core/codec/des.h"
#include "core/codec/gbk.h"
#include "core/db/sqlhelpers.h"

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

} // namespace

AppKeyRow LoadAppKeyRow(const QSqlDatabase &db)
{
    AppKeyRow row;
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("select bCheck, appkey, AppSecret from _AppKey")) && q.next()) {
        row.useOwn = q.value(0).toInt() != 0;
        row.appKey = Trim(q.value(1).toString());
        row.appSecret = Trim(decipherSecret(q.value(2).toString()));
    }
    return row;
}

AppKeySaveResult SaveAppKey(const QSqlDatabase &db, bool useOwn, const QString &keyText,
                            const QString &secretText)
{
    using Focus = AppKeySaveResult::Focus;
    const QString key = Trim(keyText);
    const QString secret = Trim(secretText);
    if (useOwn) {
        if (key.isEmpty())
            return {false, QStringLiteral("请输入淘宝 App Key 值."), Focus::Key};
        if (!IsPlainNumber(key))
            return {false, QStringLiteral("输入的 App Key 值,格式不正确."), Focus::Key};
        if (secret.isEmpty())
            return {false, QStringLiteral("请输入淘宝 App Secret 值."), Focus::Secret};
    }
    QString error;
    const QString storedSecret = encipherSecret(secret, &error);
    if (!error.isEmpty())
        return {false, error, Focus::Secret};
    QSqlQuery q(db);
    q.prepare(QStringLiteral("update _AppKey set bCheck=?, appkey=?, AppSecret=?"));
    q.addBindValue(useOwn ? 1 : 0);
    q.addBindValue(key);
    q.addBindValue(storedSecret);
    if (!q.exec())
        return {false, q.lastError().text(), Focus::None};
    return {true, {}, Focus::None};
}

AppCredentials EffectiveAppKey(const AppKeyRow &row, const QString &defaultKey,
                               const QString &defaultSecret)
{
    if (row.useOwn)
        return {row.appKey, row.appSecret};
    return {defaultKey, defaultSecret};
}

} // namespace sp
