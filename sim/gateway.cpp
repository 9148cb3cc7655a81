#include "gateway.h"

#include "itemmethods.h"
#include "topxml.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace sp::sim {

// The gateway's system-level error codes and texts, as the open platform's published error
// table lists them (code, msg). The checks run in this order; the first failing one answers.
namespace code {
constexpr int SessionCallLimited = 5;  // "Session Call Limited"
constexpr int AppCallLimited = 7;      // "App Call Limited"
constexpr int MissingMethod = 21;      // "Missing Method"
constexpr int InvalidMethod = 22;      // "Invalid Method"
constexpr int InvalidFormat = 23;      // "Invalid Format"
constexpr int MissingSignature = 24;   // "Missing Signature"
constexpr int InvalidSignature = 25;   // "Invalid Signature"
constexpr int MissingSession = 26;     // "Missing Session"
constexpr int InvalidSession = 27;     // "Invalid Session"
constexpr int MissingAppKey = 28;      // "Missing App Key"
constexpr int InvalidAppKey = 29;      // "Invalid App Key"
constexpr int MissingTimestamp = 30;   // "Missing Timestamp"
constexpr int InvalidTimestamp = 31;   // "Invalid Timestamp"
constexpr int MissingVersion = 32;     // "Missing Version"
constexpr int InvalidVersion = 33;     // "Invalid Version"
constexpr int UnsupportedVersion = 34; // "Unsupported Version"
} // namespace code

QDateTime Gateway::gatewayClock(const QDateTime &nowUtc)
{
    // The gateway runs on Beijing time (GMT+8, no daylight saving) whatever this machine's zone.
    return nowUtc.toTimeZone(QTimeZone(8 * 3600));
}

bool Gateway::isBlank(const QString &value)
{
    // Java's Character.isWhitespace, which the platform's code applies: the ASCII controls
    // \t to \r and 0x1C to 0x1F, and the Unicode separators except the no-break spaces.
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool control = (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x1F);
        const bool separator =
            (c.category() == QChar::Separator_Space || c.category() == QChar::Separator_Line ||
             c.category() == QChar::Separator_Paragraph) &&
            u != 0x00A0 && u != 0x2007 && u != 0x202F;
        if (!control && !separator)
            return false;
    }
    return true;
}

QString Gateway::sign(const Params &params, const QString &secret, const QString &signMethod)
{
    // Signing rule of the platform's SDKs: leave out "sign" and every parameter whose value is
    // empty or white space only, sort the rest by name in byte order, join name and value of
    // each without separators. md5: MD5 over secret + text + secret; hmac and hmac-sha256:
    // HMAC-MD5 or HMAC-SHA256 over the text keyed with the secret. All over the UTF-8 bytes,
    // in upper-case hexadecimal.
    Params sorted;
    for (const auto &p : params)
        if (p.first != u"sign" && !isBlank(p.second))
            sorted.append(p);
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        return a.first.toUtf8() < b.first.toUtf8();
    });
    QByteArray text;
    for (const auto &p : std::as_const(sorted))
        text += p.first.toUtf8() + p.second.toUtf8();
    QByteArray digest;
    if (signMethod == u"md5")
        digest = QCryptographicHash::hash(QByteArray(secret.toUtf8() + text + secret.toUtf8()),
                                          QCryptographicHash::Md5);
    else if (signMethod == u"hmac")
        digest = QMessageAuthenticationCode::hash(text, secret.toUtf8(), QCryptographicHash::Md5);
    else if (signMethod == u"hmac-sha256")
        digest =
            QMessageAuthenticationCode::hash(text, secret.toUtf8(), QCryptographicHash::Sha256);
    else
        return {};
    return QString::fromLatin1(digest.toHex().toUpper());
}

namespace {

// A call limit's answer says how long the ban lasts, in whole seconds rounded up.
QString banText(qint64 ms)
{
    return QStringLiteral("This ban will last for %1 more seconds").arg((ms + 999) / 1000);
}

} // namespace

GatewayReply Gateway::handle(const Params &params, World &world, CallLimits &limits,
                             const QDateTime &nowUtc)
{
    // A parameter sent with a blank value counts as not sent, for the signature and for the
    // method alike.
    QHash<QString, QString> args;
    for (const auto &p : params)
        if (!args.contains(p.first) && !isBlank(p.second))
            args.insert(p.first, p.second);

    GatewayReply reply;
    reply.signature = QStringLiteral("unchecked");
    reply.method = args.value(QStringLiteral("method"));
    auto fail = [&reply](int c, const char *msg, const QString &subCode = QString(),
                         const QString &subMsg = QString()) {
        reply.errorCode = c;
        reply.body = TopXml::error(c, QString::fromLatin1(msg), subCode, subMsg);
        return reply;
    };

    const QString appKey = args.value(QStringLiteral("app_key"));
    if (appKey.isEmpty())
        return fail(code::MissingAppKey, "Missing App Key");
    const AppKey *key = world.appKey(appKey);
    if (!key)
        return fail(code::InvalidAppKey, "Invalid App Key");

    const QString method = args.value(QStringLiteral("method"));
    if (method.isEmpty())
        return fail(code::MissingMethod, "Missing Method");
    const ItemMethods::MethodDef *def = ItemMethods::find(method);
    if (!def)
        return fail(code::InvalidMethod, "Invalid Method");

    // v is required and 2.0 is the only protocol version served; a value that is no version
    // number at all is invalid rather than unsupported.
    const QString version = args.value(QStringLiteral("v"));
    if (version.isEmpty())
        return fail(code::MissingVersion, "Missing Version");
    static const QRegularExpression versionForm(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    if (!versionForm.match(version).hasMatch())
        return fail(code::InvalidVersion, "Invalid Version");
    if (version != u"2.0")
        return fail(code::UnsupportedVersion, "Unsupported Version");

    // format may be left out (xml is the default); the platform also answers json, which this
    // sandbox does not speak, so only xml passes here.
    const QString format = args.value(QStringLiteral("format"), QStringLiteral("xml"));
    if (format != u"xml")
        return fail(code::InvalidFormat, "Invalid Format");

    // The timestamp is the caller's wall time in GMT+8, "yyyy-MM-dd HH:mm:ss"; the gateway
    // refuses one more than ten minutes away from its own clock.
    const QString stamp = args.value(QStringLiteral("timestamp"));
    if (stamp.isEmpty())
        return fail(code::MissingTimestamp, "Missing Timestamp");
    const QDateTime clock = gatewayClock(nowUtc);
    QDateTime sent = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!sent.isValid())
        return fail(code::InvalidTimestamp, "Invalid Timestamp");
    sent.setTimeZone(QTimeZone(8 * 3600));
    if (qAbs(sent.secsTo(clock)) > 10 * 60)
        return fail(code::InvalidTimestamp, "Invalid Timestamp");

    const QString signature = args.value(QStringLiteral("sign"));
    if (signature.isEmpty()) {
        reply.signature = QStringLiteral("missing");
        return fail(code::MissingSignature, "Missing Signature");
    }
    // sign_method is required: md5, hmac or hmac-sha256. Without a known method the signature
    // cannot be checked, so it is refused like a wrong one. The signature is 32 (or 64)
    // upper-case hexadecimal digits and is compared as such: lower case does not match.
    const QString expected = sign(params, key->secret, args.value(QStringLiteral("sign_method")));
    if (expected.isEmpty() || expected != signature) {
        reply.signature = QStringLiteral("invalid");
        return fail(code::InvalidSignature, "Invalid Signature");
    }
    reply.signature = QStringLiteral("valid");

    // Call limits count the calls an application signed; a refused call does not count. The
    // whole application over its count answers 7 with the sub_code of the app rule.
    const qint64 nowMs = nowUtc.toMSecsSinceEpoch();
    if (const qint64 ban = limits.admitApp(appKey, nowMs))
        return fail(code::AppCallLimited, "App Call Limited",
                    QStringLiteral("accesscontrol.limited-by-app-access-count"), banText(ban));

    // An empty session parameter counts as none. A session given to a method that does not
    // need one must still be valid.
    const QString sessionKey = args.value(QStringLiteral("session"));
    const Session *session = nullptr;
    if (sessionKey.isEmpty()) {
        if (def->needsSession)
            return fail(code::MissingSession, "Missing Session");
    } else {
        session = world.session(sessionKey);
        // A session belongs to the application it was issued to; with another app_key it is
        // no session at all.
        if (!session || session->appKey != appKey)
            return fail(code::InvalidSession, "Invalid Session",
                        QStringLiteral("invalid-sessionkey"), QStringLiteral("SessionKey非法"));
        // A key past its expires_in is refused with its own sub_code: the user must log in again.
        if (session->expired(nowUtc))
            return fail(code::InvalidSession, "Invalid Session", QStringLiteral("session-expired"),
                        QStringLiteral("SessionKey已过期"));
        // One session over its count: the published code for a session's calls.
        if (const qint64 ban = limits.admitSession(sessionKey, nowMs))
            return fail(code::SessionCallLimited, "Session Call Limited", QString(), banText(ban));
    }

    // Methods see the shop's clock; planned listings due by then have taken effect.
    const QDateTime shopNow = world.shopClock(clock);
    world.runListingPlans(shopNow);
    Call call{args, session, world, shopNow};
    const MethodResult r = def->run(call);
    reply.body = r.body;
    reply.errorCode = r.errorCode;
    return reply;
}

} // namespace sp::sim
