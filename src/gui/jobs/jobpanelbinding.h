#pragma once

#include "core/jobs/job.h"
#include "core/jobs/jobtypes.h"
#include "gui/jobs/progresspanel.h"

#include <QObject>
#include <QPointer>

namespace sp {

class Prompter;

// Binds any job to a progress panel: the panel is shown while the job runs, its caption
// follows the job's progress, the retry label shows the countdown ("重试 = 10" down to 0,
// hidden at 0), the cancel button cancels the job and the panel goes when the job ends. The
// end's message, unless quiet, goes to the prompter: an error box for a failure, an
// information box for a completion that has one. Several jobs may share one panel.
class JobPanelBinding final : public QObject
{
    Q_OBJECT

public:
    JobPanelBinding(Job *job, ProgressPanel *panel, Prompter *prompter, QObject *parent = nullptr);

    Job *job() const { return m_job; }
    ProgressPanel *panel() const { return m_panel; }

signals:
    // The user pressed the cancel button while this job ran (the window reloads its lists).
    void cancelled();
    // After the panel is hidden and the message shown.
    void finished(const sp::JobEnd &end);

private:
    void onStarted();
    void onCountdown(int secondsLeft);
    void onCancelClicked();
    void onEnded(const JobEnd &end);

    QPointer<Job> m_job;
    QPointer<ProgressPanel> m_panel;
    Prompter *m_prompter;
};

} // namespace sp
