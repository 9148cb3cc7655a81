#include "cliprocess.h"
#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/shell/folderlock.h"
#include "gui/shell/startup.h"
#include "scriptedprompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLockFile>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace sp;
using sp::test::CliFolder;
using sp::test::CliResult;

namespace {

constexpr int kProcessWait = 60000;

// The pid the data folder's lock file names, 0 while there is none.
qint64 lockOwner(const QString &dataFolder)
{
    QLockFile probe(dataFolder + FolderLock::fileName());
    qint64 pid = 0;
    QString host;
    QString app;
    return probe.getLockInfo(&pid, &host, &app) ? pid : 0;
}

} // namespace

class TestCliLock : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void windowHoldsTheFolder();
    void cliHoldsTheFolder();
};

void TestCliLock::cleanup()
{
    setPrompter(nullptr);
    Database::close();
}

void TestCliLock::windowHoldsTheFolder()
{
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    QProcess window;
    window.setProcessEnvironment(folder.environment());
    window.setProcessChannelMode(QProcess::ForwardedChannels);
    window.start(CliFolder::windowProgramPath(), {});
    QVERIFY2(window.waitForStarted(kProcessWait), qPrintable(window.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(folder.dataFolder()), window.processId(), kProcessWait);

    // A change is a job on the folder: refused with who holds it, nothing written.
    CliResult r = folder.run(
        {QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("a1")}, "pw\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.errText().contains(QStringLiteral("正被 StockPilot (进程 ") +
                                  QString::number(window.processId()) + QLatin1Char(')')),
             qPrintable(r.describe()));
    QVERIFY(r.errText().contains(QDir::toNativeSeparators(folder.dataFolder())));
    QCOMPARE(r.errText().count(QLatin1Char('\n')), 1);
    for (const QStringList &change :
         {QStringList{QStringLiteral("list"), QStringLiteral("clear"), QStringLiteral("price")},
          QStringList{QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                      AppConfig::defaults(QDir::tempPath()).itemPageUrl + QStringLiteral("7")}})
        QCOMPARE(folder.run(change).exitCode, 1);

    // Reading goes alongside.
    r = folder.run({QStringLiteral("status"), QStringLiteral("--json")});
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
    QCOMPARE(r.json()[QStringLiteral("accounts")].toArray().size(), 0);
    r = folder.run({QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("source")});
    QCOMPARE(r.exitCode, 0);

    // Once the window is closed the folder is free again.
    ::kill(pid_t(window.processId()), SIGTERM);
    QVERIFY(window.waitForFinished(kProcessWait));
    r = folder.run({QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("a1")},
                   "pw\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
}

void TestCliLock::cliHoldsTheFolder()
{
    CliFolder folder;
    QCOMPARE(folder.prepare(), QString());
    // The command holds the folder from its start; this one waits for its password.
    QProcess cli;
    cli.setProcessEnvironment(folder.environment());
    cli.start(CliFolder::programPath(),
              {QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("a2")});
    QVERIFY2(cli.waitForStarted(kProcessWait), qPrintable(cli.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(lockOwner(folder.dataFolder()), cli.processId(), kProcessWait);

    // StockPilot's own start on that folder, as its main() runs it.
    ScriptedPrompter prompter;
    setPrompter(&prompter);
    AppConfig config = AppConfig::load(QDir::tempPath());
    config.applyIni(folder.iniPath());
    config.dataFolder = folder.dataFolder();
    setAppConfig(config);
    {
        StartUp refused;
        QVERIFY(!refused.begin());
        QCOMPARE(refused.exitCode(), 1);
        QVERIFY(!refused.splash());
        QCOMPARE(prompter.entries().size(), 1);
        const QString text = prompter.entries().at(0).text;
        QVERIFY2(text.contains(QStringLiteral("stockpilot-cli (进程 ") +
                               QString::number(cli.processId()) + QLatin1Char(')')),
                 qPrintable(text));
        QVERIFY2(text.contains(QDir::toNativeSeparators(folder.dataFolder())), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("运行任务")));
    }

    // The command ends and gives the folder back; the next start takes it.
    cli.write("pw\n");
    cli.closeWriteChannel();
    QVERIFY(cli.waitForFinished(kProcessWait));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(lockOwner(folder.dataFolder()), 0);
    prompter.clear();
    StartUp second;
    QVERIFY(second.begin());
    QVERIFY(prompter.entries().isEmpty());
}

QTEST_MAIN(TestCliLock)
#include "test_clilock.moc"
