#include "gui/jobs/jobstarts.h"

#include "core/base/prompter.h"
#include "core/jobs/job.h"
#include "gui/jobs/progresspanel.h"

#include <QPushButton>

namespace sp {

bool ReportJobStart(JobStart result, const QString &nothingToDoText)
{
    switch (result) {
    case JobStart::Started:
        return true;
    case JobStart::NothingToDo:
        prompter().warn(nothingToDoText);
        break;
    case JobStart::AlreadyRunning:
    case JobStart::StillFinishing:
        prompter().warn(Job::refusalText(result));
        break;
    }
    return false;
}

void ShowJobPanel(QWidget *window, ProgressPanel *panel)
{
    panel->cancelButton()->show();
    QWidget *parent = panel->parentWidget();
    panel->centreIn(QRect(parent->mapFrom(window, QPoint(0, 0)), window->size()));
}

} // namespace sp
