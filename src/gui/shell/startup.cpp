#include "gui/shell/startup.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/shell/processstate.h"
#include "core/shell/singleinstance.h"
#include "gui/shell/databasecommands.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/splashwindow.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QTranslator>
#include <QtDebug>

#include <exception>

namespace sp {

namespace {

// Update keeps the replaced program as this file until the new one has started; once the
// main window shows, the new one works and the copy can go.
void RemoveUpdateBackup(const QString &programFolder)
{
    QFile::remove(programFolder + QStringLiteral("StockPilot.bak~"));
}

} // namespace

bool LoadQtTranslation()
{
    static QTranslator *translator = nullptr;
    if (translator)
        return true;
    auto *t = new QTranslator(QCoreApplication::instance());
    if (!t->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                 QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    translator = t;
    return true;
}

StartUp::StartUp(QObject *parent) : QObject(parent) {}

StartUp::~StartUp() = default;

bool StartUp::begin()
{
    // Before the splash: a second start on the same data folder shows nothing of its own.
    m_instance = std::make_unique<SingleInstance>(appConfig().dataFolder);
    switch (m_instance->acquire()) {
    case SingleInstance::Outcome::First:
        break;
    case SingleInstance::Outcome::Forwarded:
        m_exitCode = 0;
        return false;
    case SingleInstance::Outcome::Refused:
        prompter().warn(m_instance->errorString());
        m_exitCode = 1;
        return false;
    }
    connect(m_instance.get(), &SingleInstance::activationRequested, this, &StartUp::bringForward);

    // Settings that could not be read are said before anything uses them.
    for (const QString &warning : appConfig().warnings) {
        qWarning().noquote() << warning;
        prompter().warn(warning);
    }

    m_splash = std::make_unique<SplashWindow>();
    if (!OpenDataModuleAsking(appConfig(), prompter(), ProcessState::displayNameText())) {
        m_exitCode = 1;
        return false;
    }
    connect(m_splash.get(), &SplashWindow::timerFired, this, &StartUp::createMainWindow);
    m_splash->placeOnScreen();
    m_splash->showAndStartTimer();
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
        RemoveUpdateBackup(appConfig().programFolder);
        emit mainWindowShown();
    } catch (const std::exception &e) {
        prompter().message(Prompter::errorCaption(), QString::fromLocal8Bit(e.what()),
                           PromptIcon::Error);
        emit failed(1);
        QCoreApplication::exit(1);
    }
}

void StartUp::bringForward()
{
    QWidget *window = m_main ? static_cast<QWidget *>(m_main.get()) : m_splash.get();
    if (!window)
        return;
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    emit broughtForward();
}

} // namespace sp
