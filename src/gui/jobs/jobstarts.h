#pragma once

#include "core/jobs/jobtypes.h"
#include "core/shell/appcontext.h"

#include <QString>

class QWidget;

namespace sp {

class ProgressPanel;

// After a click started a job: tells the user why it did not start (`nothingToDoText` when it
// found nothing to do, Job::refusalText() when a run is still going). True when it started.
bool ReportJobStart(JobStart result, const QString &nothingToDoText);

// A job's panel as its run starts: cancel button shown, centred over the main window (the
// panel lives in the central widget, so the window's rectangle is taken in its coordinates).
void ShowJobPanel(QWidget *window, ProgressPanel *panel);

} // namespace sp
