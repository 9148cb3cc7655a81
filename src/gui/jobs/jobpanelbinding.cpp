#include "gui/jobs/jobpanelbinding.h"

#include "core/accounts/sessionstore.h"
#include "core/base/prompter.h"
#include "core/jobs/job.h"
#include "core/top/topretry.h"
#include "gui/jobs/progresspanel.h"

#include <QLabel>
#include <QPushButton>

namespace sp {

JobPanelBinding::JobPanelBinding(Job *job, ProgressPanel *panel, Prompter *prompter,
                                 QObject *parent)
    : QObject(parent), m_job(job), m_panel(panel), m_prompter(prompter)
{
    connect(job, &Job::started, this, &JobPanelBinding::onStarted);
    connect(job, &Job::progressChanged, this, [this](const JobProgress &progress) {
        if (m_panel)
            m_panel->setCaptionText(progress.caption);
    });
    connect(job, &Job::countdown, this, &JobPanelBinding::onCountdown);
    connect(job, &Job::ended, this, &JobPanelBinding::onEnded);
    connect(panel->cancelButton(), &QPushButton::clicked, this, &JobPanelBinding::onCancelClicked);
}

void JobPanelBinding::onStarted()
{
    if (!m_panel)
        return;
    m_panel->retryLabel()->hide();
    m_panel->show();
    m_panel->raise();
}

void JobPanelBinding::onCountdown(int secondsLeft)
{
    if (!m_panel)
        return;
    QLabel *label = m_panel->retryLabel();
    if (secondsLeft > 0) {
        label->setText(TopRetry::countdownText(secondsLeft));
        label->show();
    } else {
        label->hide();
    }
}

void JobPanelBinding::onCancelClicked()
{
    // The panel may be shared: only the job that runs is cancelled.
    if (!m_job || !m_job->isRunning())
        return;
    m_job->cancel();
    emit cancelled();
}

void JobPanelBinding::onEnded(const JobEnd &end)
{
    if (m_panel) {
        m_panel->retryLabel()->hide();
        m_panel->hide();
    }
    // The shop's own words for a refused session ("Invalid Session,session-expired,...") say
    // nothing of what to do: one line does, and the login is ended meanwhile.
    const QString text = end.kind == JobEndKind::SessionInvalid && m_job
                             ? SessionRefusedText(m_job->context().accountName, LoginAgain::Window)
                             : end.message;
    if (m_prompter && !end.quiet && !text.isEmpty())
        m_prompter->message(Prompter::tipCaption(), text,
                            end.isFailure() ? PromptIcon::Error : PromptIcon::Information);
    emit finished(end);
}

} // namespace sp
