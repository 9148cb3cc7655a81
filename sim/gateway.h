#pragma once

#include "calllimits.h"
#include "world.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace sp::sim {

using Params = QList<QPair<QString, QString>>; // as sent, in order

// What one call handed to a method sees.
struct Call
{
    QHash<QString, QString> args; // first value of each name
    const Session *session = nullptr;
    World &world;
    QDateTime now; // the gateway's wall clock, GMT+8, kept as a plain wall-clock value
};

struct GatewayReply
{
    QByteArray body;
    int errorCode = 0; // 0 for a successful answer
    QString signature; // "valid", "invalid", "missing" or "unchecked"
    QString method;
};

// The REST gateway /router/rest: the checks every call passes and the dispatch to the methods.
class Gateway final
{
public:
    // nowUtc is the machine's UTC time; the gateway's own clock is GMT+8 wall time.
    static GatewayReply handle(const Params &params, World &world, CallLimits &limits,
                               const QDateTime &nowUtc);

    // The signature of params by signMethod (md5, hmac or hmac-sha256) in upper-case hex, or
    // an empty text for another method. md5 is md5(secret + name1 value1 name2 value2 ... +
    // secret) over UTF-8, with the names sorted and "sign" and blank values left out.
    static QString sign(const Params &params, const QString &secret, const QString &signMethod);

    static QDateTime gatewayClock(const QDateTime &nowUtc);

    // A value of nothing but white space, which the platform reads as no value.
    static bool isBlank(const QString &value);
};

} // namespace sp::sim
