#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QNetworkReply>
#include <QString>

namespace sp::test {

class TopsimProcess;

// A gateway call written the way the platform's SDKs write one, independent of StockPilot's
// own client: common parameters, MD5 signature, form POST; a blank value is neither signed
// nor sent.
struct TopCall
{
    QMap<QString, QString> params;
    QString secret = QStringLiteral("5f3c9a1e7b2d4c6e8a0f1b3d5c7e9a2b");
    bool sign = true;

    explicit TopCall(const QString &method, const QMap<QString, QString> &own = {});
    static QString nowGmt8(qint64 offsetSecs = 0);
    // By the params' sign_method: md5 (also when none is given), hmac or hmac-sha256.
    static QString signOf(const QMap<QString, QString> &params, const QString &secret);
    QByteArray body() const;
};

struct TopAnswer
{
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;

    QString text() const { return QString::fromUtf8(body); }
    int errorCode() const;                      // the <code> of an error_response, 0 otherwise
    QString element(const QString &name) const; // first element text
    int count(const QString &name) const;       // occurrences of <name>
};

TopAnswer
post(const QString &url, const QByteArray &body, int timeoutMs = 10000,
     const QByteArray &contentType = QByteArrayLiteral("application/x-www-form-urlencoded"));

// A form POST to one of topsim's control paths (/__sim/...); the JSON answer, and its status.
QJsonObject control(const TopsimProcess &sim, const QString &path,
                    const QList<QPair<QString, QString>> &values, int *status = nullptr);
TopAnswer send(const TopsimProcess &sim, const TopCall &call, int timeoutMs = 10000);

// The text of a shop page as the sites send it (GBK); empty when the bytes are not GBK.
QString fromGbk(const QByteArray &bytes);

} // namespace sp::test
