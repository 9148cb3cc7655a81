#pragma once

#include "topsimprocess.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace sp::test {

class WorldBuilder;

// What one run of stockpilot-cli left behind.
struct CliResult
{
    int exitCode = -1;
    bool crashed = false; // ended by a signal or not started at all
    QByteArray out;
    QByteArray err;

    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
    // stdout as one JSON object; empty (and `error` set) when it is not one.
    QJsonObject json(QString *error = nullptr) const;
    // "exit N, stderr: ..." for a failure message.
    QString describe() const;
};

// A fresh data folder and settings file for running the real stockpilot-cli binary, with
// topsim behind it when a test starts one. Without topsim every outside address points at a
// closed port, so nothing reaches a real shop.
class CliFolder final
{
public:
    CliFolder();
    ~CliFolder();
    CliFolder(const CliFolder &) = delete;
    CliFolder &operator=(const CliFolder &) = delete;

    // Writes the settings file; empty on success, else what went wrong.
    QString prepare();
    // prepare() with topsim serving `world`.
    QString prepare(const WorldBuilder &world);
    // prepare() with topsim serving the demo shops of the source tree.
    QString prepareDemo();

    QString dataFolder() const; // with a trailing separator
    QString iniPath() const;
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    TopsimProcess *sim() const { return m_sim.get(); }

    // The environment a run gets: the test's own, STOCKPILOT_INI and STOCKPILOT_HOME.
    QProcessEnvironment environment() const;
    // Runs the program with these arguments and stdin to its end (at most timeoutMs).
    CliResult run(const QStringList &arguments, const QByteArray &input = QByteArray(),
                  int timeoutMs = 60000) const;

    // Starts the program without waiting for it, with stdin left open, in `env`, with the stop
    // signals at their defaults whatever this test was started with.
    std::unique_ptr<QProcess> start(const QStringList &arguments,
                                    const QProcessEnvironment &env) const;

    static QString programPath();       // stockpilot-cli
    static QString windowProgramPath(); // StockPilot

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TopsimProcess> m_sim;
};

} // namespace sp::test
