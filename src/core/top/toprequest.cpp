#include "core/top/toprequest.h"

#include "core/top/topsigning.h"

namespace sp {

TopRequest::TopRequest(const QString &method, Session session)
    : m_method(method), m_session(session)
{
}

TopRequest &TopRequest::add(const QString &name, const QString &value)
{
    m_params.append({name, value});
    return *this;
}

QString TopRequest::value(const QString &name) const
{
    for (const auto &p : m_params)
        if (p.first == name)
            return p.second;
    return {};
}

QStringList TopRequest::lines(const TopCredentials &credentials, const QDateTime &now) const
{
    QStringList out{
        QStringLiteral("method=") + m_method,
        QStringLiteral("timestamp=") + TopTimestamp(now),
        QStringLiteral("format=xml"),
        QStringLiteral("app_key=") + credentials.appKey,
        QStringLiteral("v=2.0"),
        QStringLiteral("sign_method=md5"),
    };
    // An empty key is left out rather than sent empty: the gateway then answers with its own
    // "missing session" error, which tells the user to log in.
    if (m_session == Session::Seller && !credentials.sessionKey.isEmpty())
        out.append(QStringLiteral("session=") + credentials.sessionKey);
    for (const auto &p : m_params)
        out.append(p.first + QLatin1Char('=') + p.second);
    return out;
}

QByteArray TopRequest::body(const TopCredentials &credentials, const QDateTime &now) const
{
    return BuildTopRequestBody(lines(credentials, now), credentials.appSecret);
}

} // namespace sp
