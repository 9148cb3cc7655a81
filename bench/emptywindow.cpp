// The real StockPilot program with an empty data folder, started on the offscreen platform and
// on a real X server (Xvfb, when installed): its memory once the main window shows, and which
// GL driver libraries it has loaded by then. Goal: the empty window at most 100 MB; no GL driver
// (Mesa's renderer, LLVM) until a login opens the embedded browser.
//
//   bench_emptywindow [SECONDS_AFTER_SHOWN]   (default 2: the window paints and settles)

#include "guiprobe.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

constexpr double kGoalMb = 100.0;

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

long statusKb(qint64 pid, const QByteArray &field)
{
    return sp::bench::statusKb(field, QStringLiteral("/proc/%1/status").arg(pid));
}

// The GL driver pieces in the process's mappings: Mesa's renderers, LLVM, the vendor GL.
QStringList glDriverLibraries(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList found;
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("(maps unreadable)")};
    for (const QByteArray &line : f.readAll().split('\n')) {
        const int slash = line.indexOf('/');
        if (slash < 0)
            continue;
        const QString path = QString::fromUtf8(line.mid(slash));
        const QString name = QFileInfo(path).fileName();
        const bool driver = name.startsWith(QStringLiteral("libLLVM")) ||
                            path.contains(QStringLiteral("/dri/")) ||
                            name.startsWith(QStringLiteral("libGLX_mesa")) ||
                            name.startsWith(QStringLiteral("libEGL_mesa")) ||
                            name.startsWith(QStringLiteral("libgallium"));
        if (driver && !found.contains(name))
            found << name;
    }
    return found;
}

// An X server on a free display, or none when Xvfb is missing or does not come up.
struct Xvfb
{
    QProcess process;
    QString display;

    bool start()
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (program.isEmpty())
            return false;
        for (int n = 140; n < 180; ++n) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
                continue;
            display = QStringLiteral(":%1").arg(n);
            process.start(program, {display, QStringLiteral("-screen"), QStringLiteral("0"),
                                    QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                    QStringLiteral("tcp")});
            if (!process.waitForStarted(5000))
                return false;
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < 10000 && process.state() == QProcess::Running) {
                if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                    return true;
                QThread::msleep(50);
            }
            process.kill();
            process.waitForFinished(2000);
        }
        return false;
    }
    ~Xvfb()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
        }
    }
};

// Starts the program from a folder of its own (a hard link), so that the update backup it
// deletes once its main window shows marks that moment.
bool measure(const QString &platform, const QString &display, int settleSeconds)
{
    QTemporaryDir dir(QStringLiteral(SP_BENCH_WORK_DIR "/emptywindow-XXXXXX"));
    if (!dir.isValid())
        return false;
    const QString program = dir.filePath(QStringLiteral("StockPilot"));
    if (::link(SP_STOCKPILOT_PATH, QFile::encodeName(program).constData()) != 0 &&
        !QFile::copy(QStringLiteral(SP_STOCKPILOT_PATH), program)) {
        std::printf("%s: cannot place the program in %s\n", qPrintable(platform),
                    qPrintable(dir.path()));
        return false;
    }
    const QString backup = dir.filePath(QStringLiteral("StockPilot.bak~"));
    QFile(backup).open(QIODevice::WriteOnly);
    const QString ini = dir.filePath(QStringLiteral("offline.ini"));
    {
        // Nothing listens here: the tips fetch fails at once and is only logged.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue(QStringLiteral("ServiceBaseUrl"), QStringLiteral("http://127.0.0.1:9/"));
    }
    QDir().mkpath(dir.filePath(QStringLiteral("data")));

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("STOCKPILOT_HOME"), dir.filePath(QStringLiteral("data/")));
    env.insert(QStringLiteral("STOCKPILOT_INI"), ini);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    if (display.isEmpty())
        env.remove(QStringLiteral("DISPLAY"));
    else
        env.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(dir.filePath(QStringLiteral("output.txt")));
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    if (!p.waitForStarted(10000)) {
        std::printf("%s: the program did not start\n", qPrintable(platform));
        return false;
    }
    while (QFile::exists(backup) && p.state() == QProcess::Running && clock.elapsed() < 60000)
        QThread::msleep(20);
    if (QFile::exists(backup) || p.state() != QProcess::Running) {
        std::printf("%s: the main window did not show within 60 s\n", qPrintable(platform));
        p.kill();
        p.waitForFinished(5000);
        return false;
    }
    const qint64 shownMs = clock.elapsed();
    QThread::sleep(settleSeconds);
    const double rssMb = statusKb(p.processId(), "VmRSS:") / 1024.0;
    const double peakMb = statusKb(p.processId(), "VmHWM:") / 1024.0;
    const QStringList drivers = glDriverLibraries(p.processId());
    p.terminate();
    if (!p.waitForFinished(10000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    std::printf("%-9s window shown after %lld ms; RSS %.1f MB (peak %.1f MB), goal <= %.0f MB: "
                "%s; GL driver loaded: %s\n",
                qPrintable(platform), shownMs, rssMb, peakMb, kGoalMb,
                rssMb <= kGoalMb ? "met" : "MISSED",
                drivers.isEmpty() ? "none" : qPrintable(drivers.join(QStringLiteral(", "))));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int settle = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 2;
    std::printf("empty window, load average before: %s\n", loadAverage().constData());
    bool ok = measure(QStringLiteral("offscreen"), QString(), settle);
    Xvfb x;
    if (x.start())
        ok = measure(QStringLiteral("xcb"), x.display, settle) && ok;
    else
        std::printf("xcb       skipped: Xvfb is not installed (scripts/setup.sh) or "
                    "did not start\n");
    std::printf("load average after: %s\n", loadAverage().constData());
    return ok ? 0 : 1;
}
