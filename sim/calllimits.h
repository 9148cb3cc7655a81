#pragma once

#include <QHash>
#include <QString>

namespace sp::sim {

// Optional call limits of the gateway, off until a test sets one: at most `calls` calls of an
// application (or of a session) in a window of `windowMs`, counted from the window's first call.
// A call over the limit is refused and not counted; the ban lasts until the window ends.
class CallLimits final
{
public:
    struct Rule
    {
        int calls = 0; // 0 = no limit
        qint64 windowMs = 1000;
    };

    // key "*" sets the rule of every application (or session) not named on its own; each
    // still has a counter of its own.
    void setAppRule(const QString &appKey, const Rule &rule);
    void setSessionRule(const QString &session, const Rule &rule);

    // Counts one call at nowMs and returns 0, or the milliseconds the ban still lasts.
    qint64 admitApp(const QString &appKey, qint64 nowMs);
    qint64 admitSession(const QString &session, qint64 nowMs);

    void reset();

private:
    struct Counter
    {
        qint64 windowStart = 0;
        int count = 0;
    };

    static qint64 admit(const QHash<QString, Rule> &rules, QHash<QString, Counter> &counters,
                        const QString &key, qint64 nowMs);

    QHash<QString, Rule> m_appRules;
    QHash<QString, Rule> m_sessionRules;
    QHash<QString, Counter> m_appCounters;
    QHash<QString, Counter> m_sessionCounters;
};

} // namespace sp::sim
