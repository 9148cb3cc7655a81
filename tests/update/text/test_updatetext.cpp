// The readers of Update's outside input (version text, marker scan, publisher signature), the
// addresses it forms, and the progress bar of a real download, in process.
#include "boxes.h"
#include "frmupdate.h"
#include "programfiles.h"
#include "publishersignature.h"
#include "updatesettings.h"
#include "updatetext.h"

#include "topsimprocess.h"

#include <QApplication>
#include <QFile>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace upd;

namespace {

// A signature made with `openssl pkeyutl -sign -rawin` over "hello" under the test key pair
// of tests/update/keys, as the README tells a publisher to make one.
const char kHelloSignature[] =
    "ZCxmmUHhZfJuY9+GkLBdkHlP8ox9LT0GQSpyWZOympySfLFY3Qq2jC9Nb8cTb3qjNJjc"
    "p2JOhdJaaAc5S1oICw==";
// Tests, in process, the readers of Update's outside input: version texts against the installed
// version, the byte scan for a version marker in whole buffers, streamed reads and files, size
// texts, the server addresses and file paths from settings, INI loading and publisher signatures.
// A final slot runs a real download from a local simulated server through the update window and
// records its progress bar. Each `_data` slot supplies rows that QtTest feeds one at a time to its
// paired slot. initTestCase sets the time scale before any slot builds a download.
const char kTestPublicKey[] = "HWrSk7MoYPRmg6WmAKpl8GTt07/1sC3mcaeDQqbv47k=";

QByteArray marker(const QByteArray &version)
{
    return QByteArrayLiteral("SPVERSION:") + version + '\0';
}

} // namespace

class TestUpdateText final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void versionTexts_data();
    void versionTexts();
    void sizeTexts_data();
    void sizeTexts();
    void markerAcrossReadBoundaries_data();
    void markerAcrossReadBoundaries();
    void markerScanOfFiles();
    void addresses();
    void publisherSignature();
    void progressRisesToItsMaximum();
};

void TestUpdateText::initTestCase()
{
    // The download's 30 s stall time becomes 600 ms: room for a loaded machine.
    qputenv("STOCKPILOT_TEST_TIMESCALE", "0.02");
}

void TestUpdateText::versionTexts_data()
{
    QTest::addColumn<QByteArray>("installed"); // empty: no marked program
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<int>("expected"); // 1 newer, 0 not newer, -1 the offered text is invalid

    // Parts compare as numbers, not as text, so 9 < 10 in the fourth part decides this row and the
    // next.
    QTest::newRow("3.6.4.3 < 3.6.4.4") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4") << 1;
    QTest::newRow("3.6.4.9 < 3.6.4.10") << QByteArray("3.6.4.9") << QByteArray("3.6.4.10") << 1;
    QTest::newRow("3.6.4.10 > 3.6.4.9") << QByteArray("3.6.4.10") << QByteArray("3.6.4.9") << 0;
    QTest::newRow("equal") << QByteArray("3.6.4.3") << QByteArray("3.6.4.3") << 0;
    QTest::newRow("equal, line break") << QByteArray("3.6.4.3") << QByteArray("3.6.4.3\r\n") << 0;
    // The explicit length of 11 keeps the embedded NUL and the final line feed, which a plain
    // literal would cut at the NUL.
    QTest::newRow("equal, blanks and NUL")
        << QByteArray("3.6.4.3") << QByteArray(" \t3.6.4.3\0\n", 11) << 0;
    // A larger minor part, even 65535, cannot outweigh a larger major part.
    QTest::newRow("major decides") << QByteArray("3.65535.0.0") << QByteArray("4.0.0.0") << 1;
    // Leading zeros are read away, so "010" is 10, which is greater than 9; up to five digits per
    // part are accepted, and the six-digit row below is rejected.
    QTest::newRow("leading zeros") << QByteArray("3.6.4.9") << QByteArray("03.06.04.010") << 1;
    // With no installed program, any valid offer counts as newer, even 0.0.0.0.
    QTest::newRow("no program") << QByteArray() << QByteArray("0.0.0.0") << 1;
    // The rows from here on are invalid offers: a valid offer needs exactly four dot-separated
    // parts, each made only of digits, each at most 65535, and a single line.
    QTest::newRow("3.6.4") << QByteArray("3.6.4.3") << QByteArray("3.6.4") << -1;
    QTest::newRow("3.6.4.65536") << QByteArray("3.6.4.3") << QByteArray("3.6.4.65536") << -1;
    QTest::newRow("empty") << QByteArray("3.6.4.3") << QByteArray() << -1;
    QTest::newRow("html") << QByteArray("3.6.4.3") << QByteArray("<html>") << -1;
    QTest::newRow("five parts") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4.1") << -1;
    QTest::newRow("empty part") << QByteArray("3.6.4.3") << QByteArray("3.6..4") << -1;
    QTest::newRow("sign") << QByteArray("3.6.4.3") << QByteArray("3.6.4.+4") << -1;
    QTest::newRow("six digits") << QByteArray("3.6.4.3") << QByteArray("3.6.4.000004") << -1;
    QTest::newRow("two lines") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4\r\n3.6.4.5") << -1;
    QTest::newRow("trailing dot") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4.") << -1;
}

void TestUpdateText::versionTexts()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offered);
    QFETCH(int, expected);
    // An empty installed text stands for no marked program, so it becomes nullopt without parsing;
    // every non-empty installed text in the rows must parse.
    const std::optional<VersionNumber> local =
        installed.isEmpty() ? std::nullopt : VersionNumber::parse(installed);
    QCOMPARE(local.has_value(), !installed.isEmpty());
    const std::optional<VersionNumber> remote = VersionNumber::parse(offered);
    QCOMPARE(remote.has_value(), expected >= 0);
    // isNewer is only checked for offers that parse, because an invalid offer is never compared.
    if (remote)
        QCOMPARE(isNewer(local, *remote), expected == 1);
}

void TestUpdateText::sizeTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // Below 1048576 bytes the text is in KB with two decimals, so 1048575 / 1024 = 1023.999 rounds
    // to "1024.00KB". From 1048576 the text switches to MB.
    QTest::newRow("512") << qint64(512) << QStringLiteral("(0.50KB)");
    QTest::newRow("1048575") << qint64(1048575) << QStringLiteral("(1024.00KB)");
    QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("(1.00MB)");
    QTest::newRow("1.5 MB") << qint64(1572864) << QStringLiteral("(1.50MB)");
    // A size beyond 32 bits must still format: 123456789012 / 1048576 ≈ 117737.57.
    QTest::newRow("wide") << qint64(123456789012) << QStringLiteral("(117737.57MB)");
}

void TestUpdateText::sizeTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(sizeText(bytes), text);
}

void TestUpdateText::markerAcrossReadBoundaries_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("version");
    static const char kJunk[] = "\x7f"
                                "ELF\0\0junk SPVERSION bytes";
    // sizeof minus 1 drops the literal's own terminator but keeps the embedded NULs. The word
    // SPVERSION without a colon must not start a marker.
    const QByteArray junk(kJunk, sizeof kJunk - 1);
    QTest::newRow("one marker") << junk + marker("3.6.4.10") + junk << QStringLiteral("3.6.4.10");
    QTest::newRow("first well-formed wins")
        << junk + marker("") + marker("1.2.3") + marker("99999.1.1.1") +
               QByteArray("SPVERSION:1.2.3.4x") + marker("00003.6.4.4") + marker("5.5.5.5")
        << QStringLiteral("3.6.4.4");
    QTest::newRow("prefix inside a marker")
        << QByteArray("SPVERSION:SPVERSION:2.0.0.1") + '\0' << QStringLiteral("2.0.0.1");
    // An empty marker yields no version, which versionText shows as "0".
    QTest::newRow("search literal of a reader") << marker("") + junk << QStringLiteral("0");
    // A prefix with no terminating NUL before the end of input gives no version.
    QTest::newRow("no end") << junk + QByteArray("SPVERSION:3.6.4.4") << QStringLiteral("0");
    QTest::newRow("too long") << marker("3.6.4.4.....................") << QStringLiteral("0");
    QTest::newRow("none") << junk << QStringLiteral("0");
}

void TestUpdateText::markerAcrossReadBoundaries()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, version);
    // The whole buffer is scanned at once first. The loops then check that a streamed scanner
    // keeps its partial state across feed calls, and that finish must run before version is read.
    QCOMPARE(versionText(MarkerScanner::scan(bytes)), version);
    // Every split into two reads, and reads of every small size.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        MarkerScanner s;
        // A cut of 0 feeds an empty first view, and a cut at the end feeds an empty second one.
        s.feed(QByteArrayView(bytes).first(cut));
        s.feed(QByteArrayView(bytes).sliced(cut));
        s.finish();
        QVERIFY2(versionText(s.version()) == version, qPrintable(QString::number(cut)));
    }
    for (qsizetype block = 1; block <= 12; ++block) {
        MarkerScanner s;
        for (qsizetype at = 0; at < bytes.size(); at += block)
            s.feed(QByteArrayView(bytes).sliced(at, qMin(block, bytes.size() - at)));
        s.finish();
        QVERIFY2(versionText(s.version()) == version, qPrintable(QString::number(block)));
    }
}

void TestUpdateText::markerScanOfFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A marker cut by the file reader's own block boundary (64 KiB).
    const QString path = dir.filePath(QStringLiteral("program"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // With 65530 filler bytes, the 18-byte marker spans offsets 65530 to 65547, so a 64 KiB read
    // ends after "SPVERS".
    f.write(QByteArray((1 << 16) - 6, 'x'));
    f.write(marker("3.6.4.4"));
    f.close();
    QCOMPARE(versionText(ProgramFiles::fileVersion(path)), QStringLiteral("3.6.4.4"));
    // A missing file gives "0" rather than a failure.
    QCOMPARE(versionText(ProgramFiles::fileVersion(dir.filePath(QStringLiteral("missing")))),
             QStringLiteral("0"));
}

void TestUpdateText::addresses()
{
    UpdateSettings s;
    s.programFolder = QStringLiteral("/opt/sp/");
    // Any number of trailing slashes on the server address collapses to one before "/StockPilot/".
    for (const QString &base :
         {QStringLiteral("http://127.0.0.1:8080"), QStringLiteral("http://127.0.0.1:8080/"),
          QStringLiteral("http://127.0.0.1:8080//")}) {
        s.serverUrl = base;
        QCOMPARE(s.versionAddress(),
                 QStringLiteral("http://127.0.0.1:8080/StockPilot/versioninfo.asp"));
        QCOMPARE(s.fileAddress(),
                 QStringLiteral("http://127.0.0.1:8080/StockPilot/") + programFileName());
        QCOMPARE(s.signatureAddress(), s.fileAddress() + QStringLiteral(".sig"));
    }
    // The paths join programFolder as given, which already ends in a slash.
    QCOMPARE(s.targetPath(), QStringLiteral("/opt/sp/") + programFileName());
    QCOMPARE(s.temporaryPath(), QStringLiteral("/opt/sp/StockPilot.tmp~"));
    QCOMPARE(s.backupPath(), QStringLiteral("/opt/sp/StockPilot.bak~"));

    // The INI beside the program, then STOCKPILOT_INI; an empty key never drops one.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile beside(dir.filePath(QStringLiteral("StockPilot.ini")));
    QVERIFY(beside.open(QIODevice::WriteOnly));
    beside.write("[General]\nUpdateServerUrl=http://beside\nUpdatePublisherKey=" +
                 QByteArray(kTestPublicKey) + "\n");
    beside.close();
    QFile named(dir.filePath(QStringLiteral("named.ini")));
    QVERIFY(named.open(QIODevice::WriteOnly));
    named.write("[General]\nUpdateServerUrl=http://named\nUpdatePublisherKey=\n");
    named.close();
    // The named INI's UpdateServerUrl replaces the one beside the program, but its empty
    // UpdatePublisherKey keeps the key from the INI beside it, as the two checks below show.
    qputenv("STOCKPILOT_INI", named.fileName().toLocal8Bit());
    qputenv("STOCKPILOT_HOME", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    const UpdateSettings loaded = UpdateSettings::load(dir.path());
    // Unset right after load, so later slots do not read these files.
    qunsetenv("STOCKPILOT_INI");
    qunsetenv("STOCKPILOT_HOME");
    QCOMPARE(loaded.serverUrl, QStringLiteral("http://named"));
    QCOMPARE(loaded.publisherKey, QByteArray::fromBase64(kTestPublicKey));
    // The lock path lies under STOCKPILOT_HOME rather than beside the program.
    QCOMPARE(loaded.stockPilotLockPath(), dir.filePath(QStringLiteral("data/StockPilot.lock")));
}

void TestUpdateText::publisherSignature()
{
    const QByteArray key = parsePublisherKey(QString::fromLatin1(kTestPublicKey));
    QCOMPARE(key.size(), PublisherSignature::kKeySize);
    const QByteArray signature = QByteArray::fromBase64(kHelloSignature);
    QVERIFY(PublisherSignature::verify("hello", key, signature));
    QVERIFY(!PublisherSignature::verify("hellO", key, signature));
    QByteArray otherKey = key;
    // Flipping the lowest bit of one key byte must make the signature fail.
    otherKey[0] = char(otherKey[0] ^ 1);
    QVERIFY(!PublisherSignature::verify("hello", otherKey, signature));
    QVERIFY(!PublisherSignature::verify("hello", key, signature.left(63)));
    QVERIFY(!PublisherSignature::verify("hello", key, QByteArray()));

    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("hello")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    QVERIFY(PublisherSignature::verifyFile(f.fileName(), key, signature));
    // A file that cannot be opened fails verification instead of raising an error.
    QVERIFY(!PublisherSignature::verifyFile(dir.filePath(QStringLiteral("none")), key, signature));

    QVERIFY(parsePublisherKey(QStringLiteral("not base64!")).isEmpty());
    // A key that decodes to 31 bytes is rejected as empty, like text that is not base64.
    QVERIFY(parsePublisherKey(QString::fromLatin1(QByteArray(31, 'k').toBase64())).isEmpty());
}

void TestUpdateText::progressRisesToItsMaximum()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/");
    const QString served = folder + QStringLiteral("served");
    QFile f(served);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The served file is 300000 + 18 = 300018 bytes, the size the bar's maximum must reach.
    f.write(QByteArray(300000, 'p') + marker("3.6.4.4"));
    f.close();

    sp::test::TopsimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QVERIFY(sim.setSite({{QStringLiteral("version"), QStringLiteral("3.6.4.4")},
                         {QStringLiteral("program_file"), served}}));
    // Small chunks, so the bar has steps to show.
    QVERIFY(sim.injectFault(QStringLiteral("/StockPilot/") + programFileName(),
                            QStringLiteral("slow"), 2,
                            {{QStringLiteral("chunk"), 65536}, {QStringLiteral("delay_ms"), 5}}));

    UpdateSettings s;
    s.programFolder = folder + QStringLiteral("program/");
    s.dataFolder = folder + QStringLiteral("data/");
    s.serverUrl = sim.baseUrl();
    QVERIFY(QDir().mkpath(s.programFolder));
    const QString script = folder + QStringLiteral("script");
    QFile answers(script);
    QVERIFY(answers.open(QIODevice::WriteOnly));
    answers.write("no\n");
    answers.close();
    // The variable is set only around the construction of Boxes, so the scripted answer must be
    // read there.
    qputenv("STOCKPILOT_UPDATE_SCRIPT", script.toLocal8Bit());
    Boxes boxes;
    qunsetenv("STOCKPILOT_UPDATE_SCRIPT");

    TfrmUpdate window(s, boxes);
    auto *bar = window.findChild<QProgressBar *>(QStringLiteral("_ProgressBar"));
    QVERIFY(bar);
    QList<int> values;
    int maximumSeen = 0;
    // Each value is logged together with the maximum at that moment, so maximumSeen ends as the
    // maximum during the last change.
    connect(bar, &QProgressBar::valueChanged, this, [&](int v) {
        values.append(v);
        maximumSeen = bar->maximum();
    });
    QSignalSpy ended(&window, &TfrmUpdate::runEnded);
    window.show();
    // Waits up to 20 s for the run to end.
    QVERIFY(ended.wait(20000));
    QCOMPARE(window.outcome(), TfrmUpdate::Outcome::Replaced);
    const int size = 300000 + int(marker("3.6.4.4").size());
    QCOMPARE(maximumSeen, size);
    // From the full bar of the check to 0, then rising in steps to the whole file.
    const qsizetype start = values.lastIndexOf(0);
    QVERIFY(start >= 0);
    const QList<int> download = values.mid(start);
    QVERIFY2(download.size() >= 3, qPrintable(QString::number(download.size())));
    QVERIFY(std::is_sorted(download.begin(), download.end()));
    QCOMPARE(download.last(), size);
    // The bar is hidden once the run has ended.
    QVERIFY(bar->isHidden());
}

QTEST_MAIN(TestUpdateText)
#include "test_updatetext.moc"
