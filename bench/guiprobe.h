// Shared pieces of the benchmarks that load a list into the real window: the process's memory
// figures, a heartbeat that finds the GUI thread's longest stall, and a prompter that prints.
#pragma once

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace sp::bench {

// The colours and sizes the generated SKUs cycle through.
inline const QStringList kColours = {
    QStringLiteral("红色"), QStringLiteral("蓝色"), QStringLiteral("白色"), QStringLiteral("黑色"),
    QStringLiteral("米白"), QStringLiteral("卡其"), QStringLiteral("灰色"), QStringLiteral("粉色")};
inline const QStringList kSizes = {QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("L"),
                                   QStringLiteral("XL"), QStringLiteral("XXL")};

// A field of /proc/self/status (or another process's status file) in kB ("VmRSS:" now,
// "VmHWM:" the peak), -1 if unreadable.
inline long statusKb(const QByteArray &field,
                     const QString &statusFile = QStringLiteral("/proc/self/status"))
{
    QFile f(statusFile);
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

// The time from a load's start until its rows are painted, and the longest stall of the GUI
// thread meanwhile.
struct Timed
{
    long long ms = 0;
    long long longestStall = 0;
};

// Runs `start` (whatever the call itself takes counts as a stall too), waits for `landed` of
// `sender` while `loading()` says the rows are on their way, then lets them paint: the first
// paint is part of what the user waits for.
template <class Sender, class Signal>
Timed timeLanding(Sender *sender, Signal landed, const std::function<void()> &start,
                  const std::function<bool()> &loading)
{
    QEventLoop loop;
    QObject::connect(sender, landed, &loop, &QEventLoop::quit);
    StallProbe probe;
    start();
    probe.mark();
    if (loading())
        loop.exec();
    QCoreApplication::processEvents();
    probe.mark();
    return {probe.elapsed(), probe.longestStall()};
}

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

// The program on the fresh folder `dir`: its configuration there, `prompter` answering and its
// database open. False (with the reason printed) when the database does not open.
inline bool startProgram(const QTemporaryDir &dir, Prompter *prompter)
{
    setAppConfig(AppConfig::defaults(dir.path()));
    setPrompter(prompter);
    const auto opened = Database::open(appConfig().databasePath());
    if (!opened.ok()) {
        std::printf("open failed: %s\n", qPrintable(opened.message));
        return false;
    }
    return true;
}

// startProgram, then `fill` seeds the database, timed: "seeded <what>: N ms".
inline bool startSeeded(const QTemporaryDir &dir, Prompter *prompter,
                        const std::function<bool()> &fill, const QString &what)
{
    if (!startProgram(dir, prompter))
        return false;
    QElapsedTimer t;
    t.start();
    if (!fill())
        return false;
    std::printf("seeded %s: %lld ms\n", qPrintable(what), static_cast<long long>(t.elapsed()));
    return true;
}

} // namespace sp::bench
