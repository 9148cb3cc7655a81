#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace sp {

// What a request is signed with: the application key and secret in use and the session key
// of the logged-in seller (empty while nobody is logged in).
struct TopCredentials
{
    QString appKey;
    QString appSecret;
    QString sessionKey;
};

// One call of the gateway as a job describes it: the method, its own parameters and whether
// it acts on the logged-in seller's shop. The common parameters are added when it is
// composed, immediately before sending, so a request sent again gets a new timestamp.
class TopRequest final
{
public:
    // Whether the request carries the seller's session key. The same method can be called
    // both ways (the item list of the supplier's shop goes without, that of the own shop with).
    enum class Session { None, Seller };

    explicit TopRequest(const QString &method = QString(), Session session = Session::None);

    // Adds one parameter of the method. Values are taken as they are; the body encodes them.
    TopRequest &add(const QString &name, const QString &value);

    QString method() const { return m_method; }
    Session session() const { return m_session; }
    QString value(const QString &name) const;

    // The common lines (method, timestamp, format, app_key, v, sign_method and, for a seller
    // request with a key, session) followed by the method's own lines, unsorted.
    QStringList lines(const TopCredentials &credentials,
                      const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

    // The signed POST body (BuildTopRequestBody over lines()).
    QByteArray body(const TopCredentials &credentials,
                    const QDateTime &now = QDateTime::currentDateTimeUtc()) const;

private:
    QString m_method;
    Session m_session;
    QList<QPair<QString, QString>> m_params;
};

} // namespace sp
