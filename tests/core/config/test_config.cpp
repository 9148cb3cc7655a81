#include "core/base/appconfig.h"
#include "core/base/packagedinstall.h"
#include "core/base/timing.h"
#include "core/shell/privatefiles.h"
#include "scriptedprompter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // A settings file that cannot be read is said, naming the file, the key and what is used
    // instead; a sandbox's file never leaves the platform's own addresses in force.
    void unreadableSettingsAreSaid_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<bool>("noAddress"); // every http(s) address left empty
        const QByteArray sandbox = "GatewayUrl=http://127.0.0.1:1/router/rest\n"
                                   "LoginUrl=http://127.0.0.1:1/login\n";
        QByteArray utf16("\xff\xfe");
        for (const QChar c : QString::fromLatin1(sandbox))
            utf16 += QByteArray(1, char(c.unicode())) + QByteArray(1, '\0');
        QTest::newRow("UTF-16") << utf16 << QStringList{QStringLiteral("UTF-16")} << true;
        QTest::newRow("GBK bytes") << QByteArray("GatewayUrl=http://127.0.0.1:1/\xb1\xa6\n")
                                   << QStringList{QStringLiteral("不是 UTF-8")} << true;
        QTest::newRow("address without scheme")
            << QByteArray("GatewayUrl=127.0.0.1:1/router/rest\n"
                          "LoginUrl=http://127.0.0.1:1/login\n")
            << QStringList{QStringLiteral("GatewayUrl"), QStringLiteral("127.0.0.1:1/router/rest"),
                           QStringLiteral("没有改用默认地址")}
            << false;
        QTest::newRow("file address") << QByteArray("GatewayUrl=file:///etc/passwd\n")
                                      << QStringList{QStringLiteral("GatewayUrl")} << false;
        QTest::newRow("days not a count")
            << QByteArray("HistoryKeepDays=abc\n")
            << QStringList{QStringLiteral("HistoryKeepDays"), QStringLiteral("abc")} << false;
    }
    void unreadableSettingsAreSaid()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, said);
        QFETCH(bool, noAddress);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("sandbox.ini"));
        writeIni(path, content);
        qputenv("STOCKPILOT_INI", path.toLocal8Bit());
        const AppConfig c = AppConfig::load(dir.path());
        QCOMPARE(c.warnings.size(), 1);
        const QString warning = c.warnings.first();
        QVERIFY2(warning.contains(path), qPrintable(warning));
        for (const QString &s : said)
            QVERIFY2(warning.contains(s), qPrintable(warning));
        // The file named a gateway of its own: the platform's never stands in for it.
        if (content.contains("GatewayUrl") || noAddress)
            QVERIFY(c.gatewayUrl != AppConfig::defaults(dir.path()).gatewayUrl);
        if (noAddress) {
            QCOMPARE(c.gatewayUrl, QString());
            QCOMPARE(c.loginUrl, QString());
            QCOMPARE(c.updateServerUrl, QString());
        }
        if (QTest::currentDataTag() == QByteArrayLiteral("address without scheme"))
            QCOMPARE(c.loginUrl, QStringLiteral("http://127.0.0.1:1/login"));
        if (QTest::currentDataTag() == QByteArrayLiteral("days not a count"))
            QCOMPARE(c.historyKeepDays, QString());
    }

    void readableSettingsSayNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ok.ini"));
        writeIni(path, "GatewayUrl=https://127.0.0.1:1/router/rest?a=1,2\nHistoryKeepDays=30\n"
                       "MarketDomain=example.com\n");
        qputenv("STOCKPILOT_INI", path.toLocal8Bit());
        const AppConfig c = AppConfig::load(dir.path());
        QCOMPARE(c.warnings, QStringList());
        // An unquoted comma does not cut the address.
        QCOMPARE(c.gatewayUrl, QStringLiteral("https://127.0.0.1:1/router/rest?a=1,2"));
    }

    // Files the process creates are its owner's alone, and it leaves no core dump.
    void privateProcess()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--private-child")});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("dumpable=0 mode=600"));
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

int main(int argc, char *argv[])
{
    // The child of privateProcess: protects itself, creates a file and says what it sees.
    if (argc > 1 && qstrcmp(argv[1], "--private-child") == 0) {
        PrivateFiles::protectProcess();
        const QByteArray path =
            QDir::temp().filePath(QStringLiteral("sp-private-%1").arg(getpid())).toLocal8Bit();
        QFile f(QString::fromLocal8Bit(path));
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.close();
        struct stat st = {};
        const int statted = ::stat(path.constData(), &st);
        QFile::remove(f.fileName());
        if (statted != 0)
            return 1;
        std::printf("dumpable=%d mode=%o\n", ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0),
                    unsigned(st.st_mode & 0777));
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestConfig test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_config.moc"
