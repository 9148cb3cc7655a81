#include "topcall.h"

#include "topsimprocess.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QTimeZone>

#include <iconv.h>

namespace sp::test {

TopCall::TopCall(const QString &method, const QMap<QString, QString> &own) : params(own)
{
    params.insert(QStringLiteral("method"), method);
    params.insert(QStringLiteral("timestamp"), nowGmt8());
    params.insert(QStringLiteral("format"), QStringLiteral("xml"));
    params.insert(QStringLiteral("app_key"), QStringLiteral("21000001"));
    params.insert(QStringLiteral("v"), QStringLiteral("2.0"));
    params.insert(QStringLiteral("sign_method"), QStringLiteral("md5"));
}

QString TopCall::nowGmt8(qint64 offsetSecs)
{
    return QDateTime::currentDateTimeUtc()
        .addSecs(offsetSecs)
        .toTimeZone(QTimeZone(8 * 3600))
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TopCall::signOf(const QMap<QString, QString> &params, const QString &secret)
{
    QByteArray text;
    for (auto it = params.cbegin(); it != params.cend(); ++it) // QMap keeps names sorted
        if (it.key() != u"sign" && !it.value().trimmed().isEmpty())
            text += it.key().toUtf8() + it.value().toUtf8();
    const QString method = params.value(QStringLiteral("sign_method"));
    QByteArray digest;
    if (method == u"hmac")
        digest = QMessageAuthenticationCode::hash(text, secret.toUtf8(), QCryptographicHash::Md5);
    else if (method == u"hmac-sha256")
        digest =
            QMessageAuthenticationCode::hash(text, secret.toUtf8(), QCryptographicHash::Sha256);
    else
        digest = QCryptographicHash::hash(QByteArray(secret.toUtf8() + text + secret.toUtf8()),
                                          QCryptographicHash::Md5);
    return QString::fromLatin1(digest.toHex().toUpper());
}

QByteArray TopCall::body() const
{
    QMap<QString, QString> all = params;
    if (sign && !all.contains(QStringLiteral("sign")))
        all.insert(QStringLiteral("sign"), signOf(params, secret));
    QByteArray out;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        if (it.value().trimmed().isEmpty())
            continue;
        if (!out.isEmpty())
            out += '&';
        out += it.key().toUtf8() + '=' + QUrl::toPercentEncoding(it.value());
    }
    return out;
}

int TopAnswer::errorCode() const
{
    if (!body.contains("<error_response>"))
        return 0;
    return element(QStringLiteral("code")).toInt();
}

QString TopAnswer::element(const QString &name) const
{
    const QString t = text();
    const QString open = QLatin1Char('<') + name + QLatin1Char('>');
    const qsizetype a = t.indexOf(open);
    if (a < 0)
        return {};
    const qsizetype b = t.indexOf(QStringLiteral("</") + name + QLatin1Char('>'), a);
    return b < 0 ? QString() : t.mid(a + open.size(), b - a - open.size());
}

int TopAnswer::count(const QString &name) const
{
    return int(text().count(QLatin1Char('<') + name + QLatin1Char('>')));
}

TopAnswer post(const QString &url, const QByteArray &body, int timeoutMs,
               const QByteArray &contentType)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = nam.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    TopAnswer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    a.error = reply->error();
    if (reply->isOpen())
        a.body = reply->readAll();
    reply->deleteLater();
    return a;
}

QJsonObject control(const TopsimProcess &sim, const QString &path,
                    const QList<QPair<QString, QString>> &values, int *status)
{
    QByteArray form;
    for (const auto &v : values) {
        if (!form.isEmpty())
            form += '&';
        form += QUrl::toPercentEncoding(v.first) + '=' + QUrl::toPercentEncoding(v.second);
    }
    QByteArray body;
    const int st = sim.post(path, form, &body);
    if (status)
        *status = st;
    return QJsonDocument::fromJson(body).object();
}

TopAnswer send(const TopsimProcess &sim, const TopCall &call, int timeoutMs)
{
    return post(sim.gatewayUrl(), call.body(), timeoutMs);
}

QString fromGbk(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    QByteArray in = bytes;
    QByteArray out(bytes.size() * 2 + 16, Qt::Uninitialized);
    char *src = in.data();
    char *dst = out.data();
    size_t srcLeft = size_t(in.size());
    size_t dstLeft = size_t(out.size());
    const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    out.resize(out.size() - qsizetype(dstLeft));
    return QString::fromUtf8(out);
}

} // namespace sp::test
