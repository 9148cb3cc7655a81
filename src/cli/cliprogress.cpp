#include "cli/cliprogress.h"

#include "core/jobs/jobtypes.h"

namespace sp::cli {

ProgressDisplay::ProgressDisplay(const Writer &err, Style style) : m_err(err), m_style(style)
{
    m_clock.start();
}

QString ProgressDisplay::timeLeftText(int done, int total, qint64 elapsedMs)
{
    if (done <= 0 || total <= done || elapsedMs <= 0)
        return done >= total && total > 0 ? QStringLiteral("0:00") : QStringLiteral("--:--");
    const qint64 leftSeconds = (elapsedMs * (total - done) / done + 999) / 1000;
    const qint64 h = leftSeconds / 3600;
    const qint64 m = (leftSeconds / 60) % 60;
    const qint64 s = leftSeconds % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(
        h > 0 ? QString::number(m).rightJustified(2, QLatin1Char('0')) : QString::number(m),
        QString::number(s).rightJustified(2, QLatin1Char('0')));
    return h > 0 ? QString::number(h) + QLatin1Char(':') + mmss : mmss;
}

QString ProgressDisplay::barText(int done, int total, qint64 elapsedMs, int barWidth)
{
    const int filled = total > 0 ? int(qint64(barWidth) * std::min(done, total) / total) : 0;
    return QLatin1Char('[') + QString(filled, QLatin1Char('#')) +
           QString(barWidth - filled, QLatin1Char('-')) + QStringLiteral("] ") +
           QString::number(done) + QLatin1Char('/') + QString::number(total) + QLatin1Char(' ') +
           QString::number(JobPercent(done, total)) + QStringLiteral("% 剩余 ") +
           timeLeftText(done, total, elapsedMs);
}

void ProgressDisplay::update(int done, int total, const QString &caption)
{
    switch (m_style) {
    case Style::Quiet:
        return;
    case Style::Bar:
        // \x1b[K clears what a longer line before left behind.
        m_err.write(QLatin1Char('\r') + barText(done, total, m_clock.elapsed(), 30) +
                    QLatin1Char(' ') + OneLine(caption) + QStringLiteral("\x1b[K"));
        m_err.flush();
        m_barShown = true;
        return;
    case Style::Lines: {
        const int percent = JobPercent(done, total);
        if (percent == m_lastPercent && total == m_lastTotal)
            return;
        m_lastPercent = percent;
        m_lastTotal = total;
        m_err.line(QString::number(done) + QLatin1Char('/') + QString::number(total) +
                   QLatin1Char(' ') + QString::number(percent) + QStringLiteral("% ") +
                   OneLine(caption));
        m_err.flush();
        return;
    }
    }
}

void ProgressDisplay::caption(const QString &text)
{
    const QString line = OneLine(text);
    if (m_style == Style::Quiet || line.isEmpty() || line == m_lastCaption)
        return;
    m_lastCaption = line;
    if (m_style == Style::Bar) {
        m_err.write(QLatin1Char('\r') + line + QStringLiteral("\x1b[K"));
        m_barShown = true;
    } else {
        m_err.line(line);
    }
    m_err.flush();
}

void ProgressDisplay::countdown(int secondsLeft)
{
    const bool starting = !m_counting;
    m_counting = secondsLeft > 0;
    if (m_style == Style::Quiet || secondsLeft <= 0)
        return;
    const QString text =
        QStringLiteral("网络错误, ") + QString::number(secondsLeft) + QStringLiteral(" 秒后重试");
    if (m_style == Style::Bar) {
        m_err.write(QLatin1Char('\r') + text + QStringLiteral("\x1b[K"));
        m_barShown = true;
    } else if (starting) {
        m_err.line(text);
    }
    m_err.flush();
}

void ProgressDisplay::finish()
{
    if (m_style == Style::Bar && m_barShown)
        m_err.line(QString());
    m_barShown = false;
}

} // namespace sp::cli
