#include "core/accounts/sessionstore.h"

#include "core/accounts/accountstore.h"
#include "core/accounts/loginflow.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/jobs/job.h"

#include <QCryptographicHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrlQuery>
#include <QVariant>

#include <utility>

namespace sp {

namespace {

// Binds the key to its account and expiry: a value copied to another account, an expiry
// edited in the file or a damaged cipher no longer matches, and the session counts as none.
QString checkOf(const QString &account, qint64 expiresMs, const QString &key)
{
    const QByteArray material =
        account.toUtf8() + '\n' + QByteArray::number(expiresMs) + '\n' + key.toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex().left(16));
}

QString parameterOf(const QString &query, const QString &name)
{
    return QUrlQuery(query).queryItemValue(name, QUrl::FullyDecoded);
}

} // namespace

namespace {

// now + the top_parameters lifetime `name` of a container's result page (see
// SessionExpiryFromResultPage); invalid when the page has none.
QDateTime lifetimeEnd(const QString &html, const QDateTime &now, const QString &name)
{
    QString page = LoginFlow::PreText(html);
    if (page.isEmpty())
        page = html;
    const QString marker = QStringLiteral("top_parameters=");
    const qsizetype at = page.indexOf(marker);
    if (at < 0)
        return {};
    qsizetype end = at + marker.size();
    while (end < page.size() && page.at(end) != QLatin1Char('&') && !page.at(end).isSpace() &&
           page.at(end) != QLatin1Char('<'))
        ++end;
    // A page may hand the value on percent-encoded ("%3D" for the padding).
    const QByteArray encoded = QByteArray::fromPercentEncoding(
        page.mid(at + marker.size(), end - at - marker.size()).toLatin1());
    const auto decoded = QByteArray::fromBase64Encoding(encoded);
    if (!decoded)
        return {};
    const QString parameters = QString::fromUtf8(*decoded);
    bool ok = false;
    const qint64 expiresIn = parameterOf(parameters, name).toLongLong(&ok);
    if (!ok || expiresIn < 0)
        return {};
    // ts is the container's clock in milliseconds; a page without it is taken as just issued.
    const qint64 ts = parameterOf(parameters, QStringLiteral("ts")).toLongLong(&ok);
    const QDateTime issued =
        ok && ts > 0 ? QDateTime::fromMSecsSinceEpoch(ts, Qt::UTC) : now.toUTC();
    return issued.addSecs(expiresIn);
}

} // namespace

QDateTime SessionExpiryFromResultPage(const QString &html, const QDateTime &now)
{
    return lifetimeEnd(html, now, QStringLiteral("expires_in"));
}

QDateTime PriceRightsFromResultPage(const QString &html, const QDateTime &now)
{
    return lifetimeEnd(html, now, QStringLiteral("w2_expires_in"));
}

SessionWrite StoreSession(const QSqlDatabase &db, const QString &account, const QString &key,
                          const QDateTime &expiresAt, const QDateTime &priceRightsUntil)
{
    const QString name = Trim(account);
    if (name.isEmpty() || key.isEmpty() || !expiresAt.isValid())
        return {false, QStringLiteral("登录结果中没有会话或有效期,未保存登录.")};
    const qint64 expiresMs = expiresAt.toMSecsSinceEpoch();
    const StoredPassword enciphered =
        EncipherPassword(key + QLatin1Char('|') + checkOf(name, expiresMs, key), name);
    if (!enciphered.ok)
        return {false, enciphered.error};
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert or replace into _Session (UserName, SessionKey, ExpiresAt, "
                             "StoredAt, PriceRightsUntil) values (?, ?, ?, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(enciphered.stored);
    q.addBindValue(expiresMs);
    q.addBindValue(QDateTime::currentMSecsSinceEpoch());
    q.addBindValue(priceRightsUntil.isValid() ? priceRightsUntil.toMSecsSinceEpoch() : qint64(0));
    if (!q.exec())
        return {false, QStringLiteral("无法保存登录: ") + q.lastError().text()};
    return {true, {}};
}

StoredSession LoadSession(const QSqlDatabase &db, const QString &account, const QDateTime &now)
{
    const QString name = Trim(account);
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select SessionKey, ExpiresAt, UserName, PriceRightsUntil from "
                             "_Session where UserName=?"));
    q.addBindValue(name);
    if (name.isEmpty() || !q.exec() || !q.next())
        return {};
    const QString stored = q.value(0).toString();
    bool ok = false;
    const qint64 expiresMs = q.value(1).toLongLong(&ok);
    // Names match in any letter case; the cipher is the one of the name as it was stored.
    const QString storedName = q.value(2).toString();
    if (!ok || stored.isEmpty())
        return {};
    const QString plain = DecipherPassword(stored, storedName);
    const qsizetype bar = plain.lastIndexOf(QLatin1Char('|'));
    if (bar <= 0)
        return {};
    const QString key = plain.left(bar);
    if (plain.mid(bar + 1) != checkOf(storedName, expiresMs, key))
        return {};
    const QDateTime expiresAt = QDateTime::fromMSecsSinceEpoch(expiresMs, Qt::UTC);
    const qint64 rightsMs = q.value(3).toLongLong();
    const QDateTime rights =
        rightsMs > 0 ? QDateTime::fromMSecsSinceEpoch(rightsMs, Qt::UTC) : QDateTime();
    if (expiresAt <= now)
        return {StoredSession::State::Expired, {}, expiresAt, rights};
    return {StoredSession::State::Valid, key, expiresAt, rights};
}

QString PriceRightsText(const StoredSession &session, const QDateTime &now)
{
    if (session.state != StoredSession::State::Valid || !session.priceRightsUntil.isValid() ||
        session.priceRightsUntil <= now)
        return QStringLiteral("修改价格的短授权已失效,请先执行\"获取短授权\".");
    return QStringLiteral("修改价格的短授权有效至 ") + SessionTimeText(session.priceRightsUntil) +
           QLatin1Char('.');
}

bool DeleteSession(const QSqlDatabase &db, const QString &account)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("delete from _Session where UserName=?"));
    q.addBindValue(Trim(account));
    return q.exec();
}

bool ForgetRefusedSession(const QSqlDatabase &db, const QString &account, const QString &sessionKey)
{
    if (sessionKey.isEmpty())
        return false;
    // Read as at the epoch: an expired session still shows its key for the comparison.
    const StoredSession stored =
        LoadSession(db, account, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    return stored.state == StoredSession::State::Valid && stored.key == sessionKey &&
           DeleteSession(db, account);
}

void WatchRefusedSessions()
{
    static bool watching = false;
    if (std::exchange(watching, true))
        return;
    QObject::connect(&SessionRefusals::instance(), &SessionRefusals::refused,
                     [](const QString &account, const QString &sessionKey) {
                         if (Database::isOpen())
                             ForgetRefusedSession(Database::connection(), account, sessionKey);
                     });
}

QString SessionTimeText(const QDateTime &at)
{
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

namespace {

QString loginAgainText(const QString &account, LoginAgain where)
{
    return where == LoginAgain::Window
               ? QStringLiteral("请点击\"登录\"重新登录.")
               : QStringLiteral("请运行 stockpilot-cli login --account \"") + Trim(account) +
                     QStringLiteral("\" 或在 StockPilot 中重新登录.");
}

} // namespace

QString AccountWord(LoginAgain where)
{
    return where == LoginAgain::Window ? QStringLiteral("帐号") : QStringLiteral("账号");
}

QString SessionExpiredText(const QString &account, const QDateTime &expiresAt, LoginAgain where)
{
    return AccountWord(where) + QStringLiteral(" \"") + Trim(account) +
           QStringLiteral("\" 的登录已于 ") + SessionTimeText(expiresAt) +
           QStringLiteral(" 过期,") + loginAgainText(account, where);
}

QString SessionRefusedText(const QString &account, LoginAgain where)
{
    return AccountWord(where) + QStringLiteral(" \"") + Trim(account) +
           QStringLiteral("\" 的登录已过期或失效,店铺不再接受它,") + loginAgainText(account, where);
}

QString SessionValidText(const QString &account, const QDateTime &expiresAt, LoginAgain where)
{
    return AccountWord(where) + QStringLiteral(" \"") + Trim(account) +
           QStringLiteral("\" 已登录,有效至 ") + SessionTimeText(expiresAt) + QStringLiteral(".");
}

} // namespace sp
