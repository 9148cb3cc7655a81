#include "core/base/appconfig.h"
#include "core/base/packagedinstall.h"
#include "core/base/timing.h"
#include "scriptedprompter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

void writeIni(const QString &path, const QByteArray &content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

class TestConfig final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("STOCKPILOT_INI");
        qunsetenv("STOCKPILOT_HOME");
    }

    void defaultsWithoutAnyIni()
    {
        QTemporaryDir dir;
        const AppConfig c = AppConfig::load(dir.path());
        QCOMPARE(c.programFolder, dir.path() + QLatin1Char('/'));
        QCOMPARE(c.dataFolder, c.programFolder);
        QCOMPARE(c.databasePath(), c.programFolder + QStringLiteral("TBData/TBData.db"));
        QVERIFY(c.gatewayUrl.endsWith(QStringLiteral("/router/rest")));
        QVERIFY(c.containerUrl.endsWith(QStringLiteral("/container")));
        QCOMPARE(c.builtInKeyPieces.size(), 4);
        QCOMPARE(c.storedPasswordConstant.size(), 32);
    }

    // Beside the program, then STOCKPILOT_INI, then STOCKPILOT_HOME: later wins, missing keys
    // keep what the earlier layer said.
    void layersOverrideInOrder()
    {
        QTemporaryDir program;
        QTemporaryDir other;
        writeIni(program.filePath(QStringLiteral("StockPilot.ini")),
                 "GatewayUrl=http://127.0.0.1:1234/router/rest\n"
                 "DefaultAppKey=111\n"
                 "DataFolder=/tmp/beside\n");
        writeIni(other.filePath(QStringLiteral("x.ini")), "DefaultAppKey=222\n");
        qputenv("STOCKPILOT_INI", other.filePath(QStringLiteral("x.ini")).toLocal8Bit());

        AppConfig c = AppConfig::load(program.path());
        QCOMPARE(c.gatewayUrl, QStringLiteral("http://127.0.0.1:1234/router/rest"));
        QCOMPARE(c.gatewayReferer(), QStringLiteral("http://127.0.0.1:1234"));
        QCOMPARE(c.defaultAppKey, QStringLiteral("222"));
        QCOMPARE(c.dataFolder, QStringLiteral("/tmp/beside/"));

        qputenv("STOCKPILOT_HOME", other.path().toLocal8Bit());
        c = AppConfig::load(program.path());
        QCOMPARE(c.dataFolder, other.path() + QLatin1Char('/'));
    }

    // A packaged program folder (the package's marker beside the program) keeps no data: the
    // data folder is the user's own unless the INI or STOCKPILOT_HOME names one.
    void packagedFolderKeepsDataInTheUsersFolder()
    {
        QTemporaryDir program;
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
        qunsetenv("XDG_DATA_HOME");
        writeIni(program.filePath(PackagedInstall::markerName()),
                 "sudo apt install --only-upgrade stockpilot\n");
        QVERIFY(PackagedInstall::isPackaged(program.path()));
        QCOMPARE(PackagedInstall::updateCommand(program.path()),
                 QStringLiteral("sudo apt install --only-upgrade stockpilot"));
        QVERIFY(
            PackagedInstall::refusalText(program.path())
                .contains(QStringLiteral("请运行: sudo apt install --only-upgrade stockpilot")));
        AppConfig c = AppConfig::load(program.path());
        QCOMPARE(c.dataFolder, PackagedInstall::userDataFolder());
        QVERIFY(c.dataFolder.startsWith(home.path()));

        writeIni(program.filePath(QStringLiteral("StockPilot.ini")), "DataFolder=/tmp/beside\n");
        QCOMPARE(AppConfig::load(program.path()).dataFolder, QStringLiteral("/tmp/beside/"));
        QFile::remove(program.filePath(QStringLiteral("StockPilot.ini")));
        qputenv("STOCKPILOT_HOME", program.path().toLocal8Bit());
        QCOMPARE(AppConfig::load(program.path()).dataFolder, program.path() + QLatin1Char('/'));

        // Without the marker the folder is a portable install: data beside the program.
        qunsetenv("STOCKPILOT_HOME");
        QFile::remove(program.filePath(PackagedInstall::markerName()));
        QVERIFY(!PackagedInstall::isPackaged(program.path()));
        QCOMPARE(PackagedInstall::updateCommand(program.path()), QString());
        QCOMPARE(AppConfig::load(program.path()).dataFolder, program.path() + QLatin1Char('/'));
        qputenv("HOME", oldHome);
        if (!oldDataHome.isEmpty())
            qputenv("XDG_DATA_HOME", oldDataHome);
    }

    void addressesWrittenAreReadBack()
    {
        QTemporaryDir dir;
        AppConfig written = AppConfig::defaults(dir.path());
        written.gatewayUrl = QStringLiteral("http://127.0.0.1:1/router/rest");
        written.containerUrl2 = QStringLiteral("http://127.0.0.1:1/open/container");
        written.feedbackAddress = QStringLiteral("mailto:x@127.0.0.1");
        const QString ini = dir.filePath(QStringLiteral("a.ini"));
        QVERIFY(written.writeAddressIni(ini));
        AppConfig read = AppConfig::defaults(dir.path());
        read.applyIni(ini);
        QCOMPARE(read.gatewayUrl, written.gatewayUrl);
        QCOMPARE(read.containerUrl2, written.containerUrl2);
        QCOMPARE(read.feedbackAddress, written.feedbackAddress);
    }

    void missingIniNamedByEnvironmentIsIgnored()
    {
        QTemporaryDir dir;
        qputenv("STOCKPILOT_INI", dir.filePath(QStringLiteral("absent.ini")).toLocal8Bit());
        QCOMPARE(AppConfig::load(dir.path()).gatewayUrl,
                 AppConfig::defaults(dir.path()).gatewayUrl);
    }

    void timingScales()
    {
        const double saved = Timing::scale();
        Timing::setScale(0.001);
        QCOMPARE(Timing::ms(10000), 10);
        QCOMPARE(Timing::ms(100), 1); // never rounds a real interval down to "now"
        QCOMPARE(Timing::ms(0), 0);
        Timing::setScale(1);
        QCOMPARE(Timing::ms(1000), 1000);
        Timing::setScale(saved);
    }

    void scriptedPrompterAnswersInOrderAndRecords()
    {
        ScriptedPrompter p;
        p.answerYes();
        p.answer(QStringLiteral("typed"));
        QVERIFY(p.ask(QStringLiteral("提示"), QStringLiteral("q1"), PromptIcon::Question));
        QCOMPARE(p.inputText(QStringLiteral("c"), QStringLiteral("label"), {}),
                 std::optional<QString>(QStringLiteral("typed")));
        QVERIFY(!p.ask(QStringLiteral("提示"), QStringLiteral("q2"), PromptIcon::Question));
        p.warn(QStringLiteral("w"));
        QCOMPARE(p.texts(), (QStringList{QStringLiteral("q1"), QStringLiteral("label"),
                                         QStringLiteral("q2"), QStringLiteral("w")}));
        QCOMPARE(p.unexpected(), QStringList{QStringLiteral("q2")});
        QCOMPARE(p.entries().last().caption, QStringLiteral("提示"));
    }

    void askingWithoutPrompterStopsTheProgram()
    {
        // A missing prompter is a fault of the program, never a silent "No".
        QProcess child;
        child.start(QStringLiteral(SP_PROMPTERLESS), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QVERIFY(!child.readAllStandardOutput().contains("answered"));
        QVERIFY2(child.readAllStandardError().contains("No prompter is installed"),
                 "the reason is printed");
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
