#include "gui/shell/shellcommands.h"

#include "core/base/appconfig.h"
#include "core/base/packagedinstall.h"
#include "core/base/programlauncher.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/shell/processstate.h"
#include "gui/shell/aboutbox.h"
#include "gui/shell/databasecommands.h"

#include <QFileInfo>
#include <QMainWindow>
#include <QStandardPaths>

namespace sp {

ShellCommands::ShellCommands(QMainWindow *window) : QObject(window), m_window(window) {}

void ShellCommands::exitProgram()
{
    if (prompter().ask(Prompter::tipCaption(), QStringLiteral("是否要退出软件?"),
                       PromptIcon::Question))
        m_window->close();
}

QString ShellCommands::findCalculator()
{
    static const char *const kCalculators[] = {"gnome-calculator", "kcalc",     "galculator",
                                               "qalculate-gtk",    "mate-calc", "xcalc",
                                               "calc.exe"};
    for (const char *name : kCalculators) {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!path.isEmpty())
            return path;
    }
    return {};
}

void ShellCommands::openCalculator()
{
    const QString calc = findCalculator();
    if (calc.isEmpty() || !programLauncher().startDetached(calc, {}, QString())) {
        prompter().warn(QStringLiteral("没有找到计算器程序,请先安装一个计算器"
                                       "(例如 gnome-calculator、kcalc 或 galculator)."));
    }
}

void ShellCommands::openAddress(const QString &address)
{
    if (prompter().openUrl(address))
        return;
    // No browser (or mail program) took it: say so instead of doing nothing.
    prompter().warn(QStringLiteral("无法打开 ") + address +
                    QStringLiteral(",本机没有可以打开它的浏览器或邮件程序."));
}

void ShellCommands::openHelp()
{
    openAddress(appConfig().helpUrl);
}

void ShellCommands::openWebSite()
{
    openAddress(appConfig().webSiteUrl);
}

void ShellCommands::openFeedback()
{
    openAddress(appConfig().feedbackAddress);
}

void ShellCommands::showAbout()
{
    if (!m_about)
        m_about = new AboutBox(processState().programVersion, m_window);
    m_about->move(m_window->geometry().center() - m_about->rect().center());
    m_about->exec();
}

QString ShellCommands::updateProgramPath(const QString &programFolder)
{
#ifdef Q_OS_WIN
    return programFolder + QStringLiteral("Update.exe");
#else
    return programFolder + QStringLiteral("Update");
#endif
}

void ShellCommands::onlineUpdate()
{
    // A packaged installation is the package manager's to replace, never Update's.
    const QString programFolder = processState().programFolder;
    if (PackagedInstall::isPackaged(programFolder)) {
        prompter().message(QStringLiteral("在线升级"), PackagedInstall::refusalText(programFolder),
                           PromptIcon::Information);
        return;
    }
    if (!prompter().ask(QStringLiteral("在线升级"), QStringLiteral("是否要执行在线升级?"),
                        PromptIcon::Question))
        return;
    const QString &folder = programFolder;
    const QString update = updateProgramPath(folder);
    const QFileInfo info(update);
    if (!info.exists() || !info.isExecutable()) {
        prompter().error(QStringLiteral("没有找到升级程序 ") + update +
                         QStringLiteral(",请重新安装") + processState().programDisplayName +
                         QStringLiteral("."));
        return;
    }
    if (!programLauncher().startDetached(update, {}, folder)) {
        prompter().error(QStringLiteral("无法启动升级程序 ") + update + QStringLiteral("."));
        return;
    }
    emit quitRequested();
}

void ShellCommands::optimizeDatabase()
{
    RunOptimizeDatabaseCommand(Database::connection(), prompter());
}

void ShellCommands::installDriver()
{
    RunInstallDriverCommand(processState().programFolder, prompter(),
                            processState().programDisplayName);
}

} // namespace sp
