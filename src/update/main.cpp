#include "boxes.h"
#include "frmupdate.h"
#include "programfiles.h"
#include "updatesettings.h"

#include <QApplication>
#include <QSocketNotifier>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_stopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(g_stopPipe[1], &byte, 1);
}

} // namespace
#endif

// Update: replaces StockPilot beside it by the newer version on the update server. Started
// without arguments by StockPilot's online update command.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Update"));
    const upd::UpdateSettings settings =
        upd::UpdateSettings::load(QCoreApplication::applicationDirPath());
    upd::Boxes boxes;

    // A packaged installation is updated by its package manager: say how, and touch nothing.
    if (settings.packaged()) {
        boxes.message(nullptr, QStringLiteral("在线升级"), settings.packagedText(),
                      upd::Boxes::Icon::Information);
        return 3;
    }
    // One Update per program folder: a second one would write the same temporary file.
    upd::HeldLock folderLock(settings.lockPath());
    if (folderLock.take() == upd::HeldLock::Result::HeldByOther) {
        boxes.message(nullptr, QStringLiteral("在线升级"), QStringLiteral("在线升级程序已在运行."),
                      upd::Boxes::Icon::Information);
        return 2;
    }
    // A run that was killed may have left its temporary file, or (between keeping the old
    // file and renaming the new one over it, on a system without hard links) no target.
    upd::ProgramFiles(settings).recover();

    upd::TfrmUpdate window(settings, boxes);
    window.show();
#ifdef Q_OS_UNIX
    // A stop signal (TERM, INT, HUP) closes the window as its close button does: a transfer is
    // given up and its temporary file removed, the program file stays as it was.
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_stopPipe) == 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(g_stopPipe[0], QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &window, [&window] {
            char byte = 0;
            [[maybe_unused]] const auto n = ::read(g_stopPipe[0], &byte, 1);
            window.close();
        });
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (const int s : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(s, &action, nullptr);
    }
#endif
    const int code = QApplication::exec();
    return code == 0 && window.outcome() == upd::TfrmUpdate::Outcome::Failed ? 1 : code;
}
