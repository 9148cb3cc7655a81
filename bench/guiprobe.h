// Shared pieces of the benchmarks that load a list into the real window: the process's memory
// figures, a heartbeat that finds the GUI thread's longest stall, and a prompter that prints.
#pragma once

#include "core/base/prompter.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace sp::bench {

// A field of /proc/self/status in kB ("VmRSS:" now, "VmHWM:" the peak), -1 if unreadable.
inline long statusKb(const QByteArray &field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

inline double statusMb(const QByteArray &field)
{
    return statusKb(field) / 1024.0;
}

// A 1 ms timer on the GUI thread: the longest gap between its beats (and the marks set by
// hand around a call that runs outside the event loop) is the longest stall a user sees.
class StallProbe
{
public:
    StallProbe()
    {
        m_heartbeat.setInterval(1);
        QObject::connect(&m_heartbeat, &QTimer::timeout, &m_heartbeat, [this] { mark(); });
        m_clock.start();
        m_heartbeat.start();
    }
    // Counts the time since the last beat or mark as a gap.
    void mark()
    {
        const long long now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    long long elapsed() const { return m_clock.elapsed(); }
    long long longestStall() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_heartbeat;
    long long m_last = 0;
    long long m_longest = 0;
};

// Says what the program would show and answers every question with No.
class PrintingPrompter final : public Prompter
{
public:
    void message(const QString &, const QString &text, PromptIcon) override
    {
        std::printf("message: %s\n", qPrintable(text));
    }
    bool ask(const QString &, const QString &text, PromptIcon) override
    {
        std::printf("question: %s\n", qPrintable(text));
        return false;
    }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    void setClipboardText(const QString &) override {}
    bool openUrl(const QString &) override { return false; }
};

} // namespace sp::bench
