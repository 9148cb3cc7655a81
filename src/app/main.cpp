#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/shell/processstate.h"
#include "core/shell/stopsignals.h"
#include "gui/shell/guiprompter.h"
#include "gui/shell/startup.h"

#include <QApplication>
#include <QIcon>

// The program file's version, found by scanning the file (see README, "Program version").
// `used` keeps it in the binary although nothing reads it at run time.
extern "C" {
__attribute__((used)) const char sp_version_marker[] = "SPVERSION:" SP_PROGRAM_VERSION;
}

int main(int argc, char *argv[])
{
    // The embedded browsers need shared GL contexts, set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("StockPilot"));
    // The menu entry's name (Wayland's app id) and the icon every window and the tray show.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.example.StockPilot"));
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);
    sp::setAppConfig(sp::AppConfig::load(QCoreApplication::applicationDirPath()));

    // A stop signal closes the program as its window would: the data folder is given back.
    // Queued, so that a signal noticed before the event loop runs still ends it once it does.
    sp::StopSignals stopSignals;
    QObject::connect(
        &stopSignals, &sp::StopSignals::stopRequested, &app, [] { QCoreApplication::exit(0); },
        Qt::QueuedConnection);

    sp::GuiPrompter guiPrompter;
    sp::setPrompter(&guiPrompter);

    sp::StartUp startUp;
    if (!startUp.begin()) {
        sp::setPrompter(nullptr);
        return startUp.exitCode();
    }
    const int code = QApplication::exec();
    sp::setPrompter(nullptr);
    return code;
}
