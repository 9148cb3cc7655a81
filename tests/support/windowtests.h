#pragma once

// What the tests of the main window's commands share. Header-only: the support library does
// not link the widgets.

#include "gui/shell/mainwindow.h"

#include <QSignalSpy>
#include <QTest>

namespace sp::test {

// Shows the window and waits for its first refresh (the account box and the account it names)
// and for the comparison list's first load, whose panel refuses commands meanwhile. False when
// either does not come.
inline bool showSettled(sp::MainWindow *window)
{
    QSignalSpy shown(window, &sp::MainWindow::timerShowFired);
    window->resize(1100, 800);
    window->show();
    return shown.wait(5000) && QTest::qWaitFor([window] { return !window->jobRunning(); }, 5000);
}

} // namespace sp::test
