#include "cli/clicommands.h"
#include "cli/clicontext.h"
#include "cli/clihelp.h"
#include "core/base/buildinfo.h"
#include "core/sync/runrecorder.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <memory>

// The program file's version, found by scanning the file as StockPilot's is.
extern "C" {
__attribute__((used)) const char sp_version_marker[] = "SPVERSION:" SP_PROGRAM_VERSION;
}

int main(int argc, char *argv[])
{
    using namespace sp::cli;
    const Writer out(stdout);
    const Writer err(stderr);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

    GlobalOptions options;
    QStringList rest;
    QString error;
    if (!GlobalOptions::split(arguments, &options, &rest, &error)) {
        err.line(QStringLiteral("stockpilot-cli: ") + error +
                 QStringLiteral(" (用法: stockpilot-cli 命令 ... ") + GlobalOptions::usageText() +
                 QLatin1Char(')'));
        return kExitUsage;
    }
    if (options.version && rest.isEmpty()) {
        out.line(QStringLiteral("stockpilot-cli ") +
                 sp::BuildInfo::versionLine(QLatin1String(SP_PROGRAM_VERSION)));
        return kExitDone;
    }
    if (!options.manPage.isEmpty() && rest.isEmpty()) {
        const QString page = CliHelp::manPage(options.manPage, QLatin1String(SP_PROGRAM_VERSION));
        if (page.isEmpty()) {
            err.line(QStringLiteral("stockpilot-cli: 没有手册页 \"") + options.manPage +
                     QStringLiteral("\" (stockpilot-cli 或 stockpilot)"));
            return kExitUsage;
        }
        out.write(page);
        return kExitDone;
    }
    if (rest.isEmpty()) {
        (options.help ? out : err).write(CliHelp::text());
        return options.help ? kExitDone : kExitUsage;
    }
    const Command *command = FindCommand(rest.first());
    if (!command) {
        err.line(QStringLiteral("stockpilot-cli: 未知命令 \"") + rest.first() +
                 QStringLiteral("\" (stockpilot-cli --help 列出全部命令)"));
        return kExitUsage;
    }
    if (options.help) {
        out.line(QStringLiteral("用法: stockpilot-cli ") + QString::fromUtf8(command->usage) +
                 QLatin1Char(' ') + GlobalOptions::usageText());
        return kExitDone;
    }

    // Only a command that shows a web page needs a GUI application, and then never a screen.
    std::unique_ptr<QCoreApplication> app;
    if (command->needsGui) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Written into the data folder's lock file: StockPilot names this program when it refuses.
    QCoreApplication::setApplicationName(QStringLiteral("stockpilot-cli"));
    // Every run this program starts is recorded as the command line's.
    sp::RunRecorder::setProgramTrigger(sp::RunTrigger::Cli);

    Context context(options, *command, rest.mid(1));
    return command->run(context);
}
