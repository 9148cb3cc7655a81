#include "simcontrol.h"

#include <QDateTime>

namespace sp::sim {

SimControl::Kind SimControl::kindOf(const QString &name)
{
    if (name == u"error")
        return Kind::Error;
    if (name == u"drop")
        return Kind::Drop;
    if (name == u"delay")
        return Kind::Delay;
    if (name == u"notxml")
        return Kind::NotXml;
    if (name == u"truncate")
        return Kind::Truncate;
    if (name == u"html200")
        return Kind::Html200;
    if (name == u"cutxml")
        return Kind::CutXml;
    if (name == u"applydrop")
        return Kind::ApplyDrop;
    if (name == u"slow")
        return Kind::Slow;
    if (name == u"applylate")
        return Kind::ApplyLate;
    if (name == u"portal")
        return Kind::Portal;
    if (name == u"applyerror")
        return Kind::ApplyError;
    if (name == u"answer")
        return Kind::Answer;
    return Kind::None;
}

QString SimControl::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Error:
        return QStringLiteral("error");
    case Kind::Drop:
        return QStringLiteral("drop");
    case Kind::Delay:
        return QStringLiteral("delay");
    case Kind::NotXml:
        return QStringLiteral("notxml");
    case Kind::Truncate:
        return QStringLiteral("truncate");
    case Kind::Html200:
        return QStringLiteral("html200");
    case Kind::CutXml:
        return QStringLiteral("cutxml");
    case Kind::ApplyDrop:
        return QStringLiteral("applydrop");
    case Kind::Slow:
        return QStringLiteral("slow");
    case Kind::ApplyLate:
        return QStringLiteral("applylate");
    case Kind::Portal:
        return QStringLiteral("portal");
    case Kind::ApplyError:
        return QStringLiteral("applyerror");
    case Kind::Answer:
        return QStringLiteral("answer");
    case Kind::None:
        break;
    }
    return {};
}

void SimControl::plan(const Fault &fault)
{
    m_faults.append(fault);
}

SimControl::Fault SimControl::take(const QString &key)
{
    Fault hit;
    for (int i = 0; i < m_faults.size(); ++i) {
        Fault &f = m_faults[i];
        if (f.key != key && f.key != u"*")
            continue;
        ++f.seen;
        if (hit.kind == Kind::None && f.seen >= f.nth && f.seen < f.nth + f.times)
            hit = f;
        if (f.seen >= f.nth + f.times - 1) {
            m_faults.removeAt(i);
            --i;
        }
    }
    return hit;
}

bool SimControl::isSecret(const QString &name)
{
    const QString n = name.toLower();
    return n == u"session" || n == u"sign" || n == u"top_session" ||
           n.contains(QStringLiteral("password")) || n.contains(QStringLiteral("secret"));
}

void SimControl::log(const QString &path, const QString &method,
                     const QList<QPair<QString, QString>> &params, const QString &signature,
                     int errorCode, Kind fault, const QJsonObject &headers)
{
    QJsonObject p;
    for (const auto &kv : params) {
        if (p.contains(kv.first))
            continue;
        // Tests see that a secret was sent, never its value.
        p.insert(kv.first,
                 isSecret(kv.first) && !kv.second.isEmpty() ? QStringLiteral("******") : kv.second);
    }
    QJsonObject entry{
        {QStringLiteral("seq"), ++m_seq},
        {QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("path"), path},
        {QStringLiteral("method"), method},
        {QStringLiteral("params"), p},
        {QStringLiteral("signature"), signature},
        {QStringLiteral("error_code"), errorCode},
        {QStringLiteral("fault"), nameOf(fault)}};
    for (auto it = headers.begin(); it != headers.end(); ++it)
        entry.insert(it.key(), it.value());
    m_log.append(entry);
}

QJsonArray SimControl::logJson() const
{
    return m_log;
}

void SimControl::reset()
{
    m_faults.clear();
    m_log = QJsonArray();
    m_seq = 0;
}

} // namespace sp::sim
