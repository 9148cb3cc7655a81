#pragma once

#include "cli/clioutput.h"

#include <QElapsedTimer>
#include <QString>

namespace sp::cli {

// A job's progress on stderr: a bar redrawn in place with the count, the percentage and the
// time left on a terminal, a plain line per percent step otherwise, nothing when quiet.
class ProgressDisplay final
{
public:
    enum class Style { Bar, Lines, Quiet };
    ProgressDisplay(const Writer &err, Style style);

    void update(int done, int total, const QString &caption);
    // Work without a known total (pages of a shop): its caption, when it changes.
    void caption(const QString &text);
    // A retry countdown of the job, in seconds; 0 when it ends.
    void countdown(int secondsLeft);
    // Ends the bar's line; nothing for the other styles.
    void finish();

    // "[#####-----] 12/40 30% 剩余 0:12", for a given bar width.
    static QString barText(int done, int total, qint64 elapsedMs, int barWidth);
    // "m:ss" / "h:mm:ss" of the time left, "--:--" before anything is known.
    static QString timeLeftText(int done, int total, qint64 elapsedMs);

private:
    const Writer &m_err;
    Style m_style;
    QElapsedTimer m_clock;
    int m_lastPercent = -1;
    int m_lastTotal = -1;
    QString m_lastCaption;
    bool m_barShown = false;
    bool m_counting = false;
};

} // namespace sp::cli
