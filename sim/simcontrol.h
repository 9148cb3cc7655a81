#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace sp::sim {

// Faults planned by tests and the log of every request, both behind /__sim/.
class SimControl final
{
public:
    // ApplyDrop carries the call out (a write changes the world) and then closes the connection
    // before any byte of the answer: the caller cannot tell whether the shop applied it.
    // Slow sends the answer in chunks of `chunk` bytes with delay_ms between them.
    // ApplyLate carries the call out at once and sends its answer only after delay_ms (past the
    // caller's time-out): a resend meets a shop that has already changed.
    // Portal answers a sign-in page of a network portal in front of the gateway: the call never
    // reaches it (unlike Html200, which carries the call out).
    // ApplyError carries the call out and answers the error given (code, msg, sub_code,
    // sub_msg): what the gateway sends when the service behind it times out after the change
    // (an isp.* sub_code). Answer carries the call out and answers `body` as given (an answer
    // that names another item or SKU).
    enum class Kind {
        None,
        Error,
        Drop,
        Delay,
        NotXml,
        Truncate,
        Html200,
        CutXml,
        ApplyDrop,
        Slow,
        ApplyLate,
        Portal,
        ApplyError,
        Answer
    };

    struct Fault
    {
        QString key;   // gateway method name, or a path such as /QXNTIPS.asp
        int nth = 1;   // fires on the nth call of key counted from when it was planned
        int times = 1; // and on that many calls in a row
        Kind kind = Kind::None;
        int code = 0; // error: the error code (gateway) or HTTP status (pages)
        QString msg;  // error: msg; sub_code and sub_msg as given
        QString subCode;
        QString subMsg;
        int delayMs = 0;
        int chunk = 0;
        QByteArray body; // answer: the body sent
        int seen = 0;
    };

    static Kind kindOf(const QString &name);
    static QString nameOf(Kind kind);

    void plan(const Fault &fault);
    // Counts a call of key and returns the fault it meets, if any.
    Fault take(const QString &key);

    // Appends one entry; secret values (session, sign, passwords, top_session) are masked.
    // headers (page requests only): referer, agent, accept and verb, added to the entry as given.
    void log(const QString &path, const QString &method,
             const QList<QPair<QString, QString>> &params, const QString &signature, int errorCode,
             Kind fault, const QJsonObject &headers = QJsonObject());
    QJsonArray logJson() const;
    void reset();

    static bool isSecret(const QString &name);

private:
    QList<Fault> m_faults;
    QJsonArray m_log;
    int m_seq = 0;
};

} // namespace sp::sim
