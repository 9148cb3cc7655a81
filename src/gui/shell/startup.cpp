#include "gui/shell/startup.h"

#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "core/base/prompter.h"
#include "gui/shell/databasecommands.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/splashwindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

#include <exception>

namespace sp {

StartUp::StartUp(QObject *parent) : QObject(parent) {}

StartUp::~StartUp() = default;

bool StartUp::begin()
{
    m_splash = std::make_unique<SplashWindow>();
    if (!OpenDataModuleAsking(appConfig(), prompter(), ProcessState::displayNameText()))
        return false;
    connect(m_splash.get(), &SplashWindow::timerFired, this, &StartUp::createMainWindow);
    m_splash->placeOnScreen();
    m_splash->show();
    return true;
}

void StartUp::createMainWindow()
{
    try {
        m_main = std::make_unique<MainWindow>();
        connect(m_main.get(), &MainWindow::closed, qApp, &QCoreApplication::quit,
                Qt::QueuedConnection);
        m_splash->hide();
        // Without a window manager "maximised" means nothing; fill the screen anyway.
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            m_main->setGeometry(screen->availableGeometry());
        m_main->showMaximized();
        emit mainWindowShown();
    } catch (const std::exception &e) {
        prompter().message(Prompter::errorCaption(), QString::fromLocal8Bit(e.what()),
                           PromptIcon::Error);
        emit failed(1);
        QCoreApplication::exit(1);
    }
}

} // namespace sp
