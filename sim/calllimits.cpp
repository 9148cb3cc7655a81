#include "calllimits.h"

namespace sp::sim {

void CallLimits::setAppRule(const QString &appKey, const Rule &rule)
{
    m_appRules.insert(appKey, rule);
    m_appCounters.clear();
}

void CallLimits::setSessionRule(const QString &session, const Rule &rule)
{
    m_sessionRules.insert(session, rule);
    m_sessionCounters.clear();
}

qint64 CallLimits::admitApp(const QString &appKey, qint64 nowMs)
{
    return admit(m_appRules, m_appCounters, appKey, nowMs);
}

qint64 CallLimits::admitSession(const QString &session, qint64 nowMs)
{
    return admit(m_sessionRules, m_sessionCounters, session, nowMs);
}

qint64 CallLimits::admit(const QHash<QString, Rule> &rules, QHash<QString, Counter> &counters,
                         const QString &key, qint64 nowMs)
{
    const auto named = rules.constFind(key);
    const auto any = rules.constFind(QStringLiteral("*"));
    const Rule rule = named != rules.cend() ? named.value()
                      : any != rules.cend() ? any.value()
                                            : Rule();
    if (rule.calls <= 0)
        return 0;
    Counter &c = counters[key];
    if (c.count == 0 || nowMs - c.windowStart >= rule.windowMs) {
        c.windowStart = nowMs;
        c.count = 0;
    }
    if (c.count >= rule.calls)
        return qMax<qint64>(1, c.windowStart + rule.windowMs - nowMs);
    ++c.count;
    return 0;
}

void CallLimits::reset()
{
    m_appRules.clear();
    m_sessionRules.clear();
    m_appCounters.clear();
    m_sessionCounters.clear();
}

} // namespace sp::sim
