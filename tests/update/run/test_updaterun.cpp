// Update end to end: the built program copied into a temporary folder beside a small marked
// program standing for StockPilot, run as a process against topsim, its boxes answered and
// every text recorded through the script file named by STOCKPILOT_UPDATE_SCRIPT.
#include "updatesettings.h"

#include "topsimprocess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using upd::programFileName;

namespace {

constexpr int kRunWait = 30000;
const QString kCurrentText =
    QStringLiteral("您的计算机的\"青梧淘宝库存同步助手\"软件及组件都是最新的，"
                   "没有可升级文件．");
const QString kFailedCaption = QStringLiteral("在线升级失败,程序未被更改.");
const QString kHttpFailed = QStringLiteral("失败-HTTP 网络出错或源文件不存在.");
const QString kCheckFailed = QStringLiteral("失败-文件校验未通过.");
const QString kQuestionAfterSuccess =
    QStringLiteral("在线升级完成，是否现在运行\"青梧淘宝库存同步助手\"?");
const QString kQuestionAfterFailure = QStringLiteral("是否现在运行\"青梧淘宝库存同步助手\"?");
const QString kCheckFailedPrefix = QStringLiteral("无法获取服务器更新资料,请稍候重试.\\r\\n");

QByteArray markedProgram(const QByteArray &version)
{
    QFile f(QStringLiteral(SP_MARKED_PROGRAM_PATH));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    if (!version.isEmpty())
        bytes += QByteArrayLiteral("SPVERSION:") + version + '\0';
    return bytes;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString keyText(const QString &name)
{
    return QString::fromLatin1(readFile(QStringLiteral(SP_TEST_KEYS "/") + name).trimmed());
}

// Owner, group and others (not "this user", which depends on who runs the test).
QFile::Permissions modeOf(const QString &path)
{
    return QFile::permissions(path) & 0x7077;
}

struct Record
{
    QString kind;
    QString name;
    QString text;
    QString answer;
};

// One program folder with Update and (maybe) StockPilot, a data folder and the script.
class UpdateFolder final
{
public:
    UpdateFolder()
    {
        program = m_dir.path() + QStringLiteral("/program/");
        data = m_dir.path() + QStringLiteral("/data/");
        QDir().mkpath(program);
        QDir().mkpath(data);
        QFile::copy(QStringLiteral(SP_UPDATE_PATH), program + QStringLiteral("Update"));
        script = m_dir.filePath(QStringLiteral("script"));
        ini = m_dir.filePath(QStringLiteral("update.ini"));
        startLog = m_dir.filePath(QStringLiteral("started.log"));
    }

    QString target() const { return program + programFileName(); }
    QString temporary() const { return program + QStringLiteral("StockPilot.tmp~"); }
    QString backup() const { return program + QStringLiteral("StockPilot.bak~"); }

    bool writeTarget(const QByteArray &bytes, QFile::Permissions mode)
    {
        return writeFile(target(), bytes) && QFile::setPermissions(target(), mode);
    }

    bool configure(const QString &serverUrl, const QString &publisherKey = QString()) const
    {
        QByteArray text = "[General]\nUpdateServerUrl=" + serverUrl.toUtf8() + "\n";
        if (!publisherKey.isEmpty())
            text += "UpdatePublisherKey=" + publisherKey.toLatin1() + "\n";
        return writeFile(ini, text);
    }

    bool answer(const QStringList &answers) const
    {
        QFile::remove(script + QStringLiteral(".record"));
        return writeFile(script, answers.join(QLatin1Char('\n')).toUtf8() + "\n");
    }

    void prepare(QProcess &process, double timescale, const QStringList &wrapper = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("STOCKPILOT_UPDATE_SCRIPT"), script);
        env.insert(QStringLiteral("STOCKPILOT_INI"), ini);
        env.insert(QStringLiteral("STOCKPILOT_HOME"), data);
        env.insert(QStringLiteral("STOCKPILOT_TEST_TIMESCALE"), QString::number(timescale));
        env.insert(QStringLiteral("SP_MARKED_LOG"), startLog);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString update = program + QStringLiteral("Update");
        if (wrapper.isEmpty())
            process.setProgram(update);
        else {
            process.setProgram(wrapper.first());
            process.setArguments(wrapper.mid(1) + QStringList{update});
        }
    }

    QList<Record> records() const
    {
        QList<Record> out;
        const QList<QByteArray> lines = readFile(script + QStringLiteral(".record")).split('\n');
        for (const QByteArray &line : lines) {
            const QStringList f = QString::fromUtf8(line).split(QLatin1Char('\t'));
            if (f.size() >= 3)
                out.append({f[0], f[1], f[2], f.value(3)});
        }
        return out;
    }
    QStringList all(const QString &kind, const QString &name = QString()) const
    {
        QStringList out;
        for (const Record &r : records())
            if (r.kind == kind && (name.isEmpty() || r.name == name))
                out.append(r.text);
        return out;
    }
    QString last(const QString &name) const
    {
        const QStringList texts = all(QStringLiteral("text"), name);
        return texts.isEmpty() ? QString() : texts.last();
    }
    bool shows(const QString &name, const QString &text) const
    {
        return all(QStringLiteral("text"), name).contains(text);
    }
    QList<Record> questions() const
    {
        QList<Record> out;
        for (const Record &r : records())
            if (r.kind == QStringLiteral("question"))
                out.append(r);
        return out;
    }

    // The folder's files other than Update and its lock.
    QStringList files() const
    {
        QStringList out = QDir(program).entryList(QDir::Files | QDir::Hidden);
        out.removeAll(QStringLiteral("Update"));
        out.removeAll(QStringLiteral("Update.lock"));
        return out;
    }

    QString program;
    QString data;
    QString script;
    QString ini;
    QString startLog;

private:
    QTemporaryDir m_dir;
};

// Runs Update to its end. A run that downloads keeps its window open, as the user reads the
// result; once "完成" shows and it still runs, it is closed the way a stop signal closes it.
int runToEnd(QProcess &process, const UpdateFolder &folder)
{
    process.start();
    if (!process.waitForStarted(kRunWait))
        return -1;
    QDeadlineTimer deadline(kRunWait);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        if (folder.shows(QStringLiteral("_Cancel"), QStringLiteral("完成")) &&
            !process.waitForFinished(300)) {
            process.terminate();
            process.waitForFinished(kRunWait);
            break;
        }
        process.waitForFinished(20);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -2;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
}

bool waitFor(const std::function<bool()> &condition, int ms = kRunWait)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace

class TestUpdateRun final : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void outcomes_data();
    void outcomes();
    void publisherSignature_data();
    void publisherSignature();
    void unwritableFolder();
    void closingMidTransfer();
    void killedMidwayThenSecondRun();
    void packagedFolderIsLeftToThePackageManager();
    void waitsForStockPilotToExit_data();
    void waitsForStockPilotToExit();
    void restoresTheBackupAtStart();

private:
    // What the server publishes: the version text as given, the program file's bytes.
    bool publish(const QByteArray &version, const QByteArray &file, const QVariantMap &more = {});
    QString fileKey() const { return QStringLiteral("/StockPilot/") + programFileName(); }

    sp::test::TopsimProcess m_sim;
    QTemporaryDir m_served;
};

void TestUpdateRun::initTestCase()
{
    QVERIFY(!markedProgram("").isEmpty());
    QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
}

void TestUpdateRun::init()
{
    QVERIFY(m_sim.reset());
}

bool TestUpdateRun::publish(const QByteArray &version, const QByteArray &file,
                            const QVariantMap &more)
{
    const QString path = m_served.filePath(QStringLiteral("served"));
    if (!writeFile(path, file))
        return false;
    QVariantMap site{{QStringLiteral("version"), QString::fromUtf8(version)},
                     {QStringLiteral("program_file"), path},
                     {QStringLiteral("head_length"), -1},
                     {QStringLiteral("signing_key"), QString()}};
    site.insert(more);
    return m_sim.setSite(site);
}

void TestUpdateRun::outcomes_data()
{
    QTest::addColumn<QByteArray>("installed"); // "missing": no file; "": unmarked
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QByteArray>("served"); // the served file's marker; "" for none
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("outcome"); // replaced, current, checkfailed or the grid text

    const QString replaced = QStringLiteral("replaced");
    const QString current = QStringLiteral("current");
    const QString checkFailed = QStringLiteral("checkfailed");
    QTest::newRow("newer") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                           << QByteArray("3.6.4.4") << QString() << replaced;
    QTest::newRow("3.6.4.9 to 3.6.4.10") << QByteArray("3.6.4.9") << QByteArray("3.6.4.10")
                                         << QByteArray("3.6.4.10") << QString() << replaced;
    QTest::newRow("target missing") << QByteArray("missing") << QByteArray("3.6.4.4")
                                    << QByteArray("3.6.4.4") << QString() << replaced;
    QTest::newRow("target unmarked") << QByteArray("") << QByteArray("3.6.4.4")
                                     << QByteArray("3.6.4.4") << QString() << replaced;
    QTest::newRow("same, line break") << QByteArray("3.6.4.3") << QByteArray("3.6.4.3\r\n")
                                      << QByteArray("3.6.4.3") << QString() << current;
    QTest::newRow("older") << QByteArray("3.6.4.4") << QByteArray("3.6.4.3")
                           << QByteArray("3.6.4.3") << QString() << current;
    QTest::newRow("server down") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                                 << QByteArray("3.6.4.4") << QStringLiteral("down") << checkFailed;
    QTest::newRow("404 on version")
        << QByteArray("3.6.4.3") << QByteArray("3.6.4.4") << QByteArray("3.6.4.4")
        << QStringLiteral("version404") << checkFailed;
    QTest::newRow("web page as version") << QByteArray("3.6.4.3") << QByteArray("<html>")
                                         << QByteArray("3.6.4.4") << QString() << checkFailed;
    QTest::newRow("empty version") << QByteArray("3.6.4.3") << QByteArray("")
                                   << QByteArray("3.6.4.4") << QString() << checkFailed;
    QTest::newRow("404 on HEAD") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                                 << QByteArray("3.6.4.4") << QStringLiteral("head404")
                                 << checkFailed;
    QTest::newRow("404 on file") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                                 << QByteArray("3.6.4.4") << QStringLiteral("file404")
                                 << kHttpFailed;
    QTest::newRow("truncated") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                               << QByteArray("3.6.4.4") << QStringLiteral("truncate")
                               << kHttpFailed;
    QTest::newRow("wrong length") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                                  << QByteArray("3.6.4.4") << QStringLiteral("headlength")
                                  << kCheckFailed;
    QTest::newRow("no marker") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4") << QByteArray()
                               << QString() << kCheckFailed;
    QTest::newRow("another version's marker") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                                              << QByteArray("3.6.4.5") << QString() << kCheckFailed;
    QTest::newRow("stall") << QByteArray("3.6.4.3") << QByteArray("3.6.4.4")
                           << QByteArray("3.6.4.4") << QStringLiteral("stall") << kHttpFailed;
}

void TestUpdateRun::outcomes()
{
    QFETCH(QByteArray, installed);
    QFETCH(QByteArray, offered);
    QFETCH(QByteArray, served);
    QFETCH(QString, fault);
    QFETCH(QString, outcome);

    UpdateFolder folder;
    const QByteArray old = installed == "missing" ? QByteArray() : markedProgram(installed);
    const QFile::Permissions oldMode =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    if (installed != "missing")
        QVERIFY(folder.writeTarget(old, oldMode));
    // Large enough to come in several reads.
    const QByteArray file = markedProgram(served) + QByteArray(200000, '\x90');
    QVERIFY(publish(offered, file));

    QString server = m_sim.baseUrl();
    if (fault == QStringLiteral("down")) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        server = QStringLiteral("http://127.0.0.1:") + QString::number(closed.serverPort());
    } else if (fault == QStringLiteral("version404")) {
        QVERIFY(m_sim.injectError(QStringLiteral("/StockPilot/versioninfo.asp"), 404,
                                  QStringLiteral("Not Found")));
    } else if (fault == QStringLiteral("head404")) {
        QVERIFY(m_sim.injectError(fileKey(), 404, QStringLiteral("Not Found")));
    } else if (fault == QStringLiteral("file404")) {
        QVERIFY(m_sim.injectError(fileKey(), 404, QStringLiteral("Not Found"), 2));
    } else if (fault == QStringLiteral("truncate")) {
        QVERIFY(m_sim.injectFault(fileKey(), QStringLiteral("truncate"), 2));
    } else if (fault == QStringLiteral("headlength")) {
        QVERIFY(m_sim.setSite({{QStringLiteral("head_length"), file.size() + 1}}));
    } else if (fault == QStringLiteral("stall")) {
        QVERIFY(m_sim.injectFault(
            fileKey(), QStringLiteral("slow"), 2,
            {{QStringLiteral("chunk"), 4096}, {QStringLiteral("delay_ms"), 1500}}));
    }
    QVERIFY(folder.configure(server));
    QVERIFY(folder.answer({QStringLiteral("yes")}));

    QProcess update;
    // The stall's 30 s become 300 ms; the other runs get a wider margin.
    folder.prepare(update, fault == QStringLiteral("stall") ? 0.01 : 0.02);
    const int code = runToEnd(update, folder);

    const QList<Record> questions = folder.questions();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].name, QStringLiteral("在线升级"));
    QCOMPARE(questions[0].answer, QStringLiteral("yes"));
    const QStringList messages = folder.all(QStringLiteral("message"));
    // Yes starts the program at the target path, whatever happened.
    QTRY_COMPARE(QString::fromUtf8(readFile(folder.startLog)).split(u'\n', Qt::SkipEmptyParts),
                 QStringList{QStringLiteral("started ") + folder.target()});
    QCOMPARE(folder.all(QStringLiteral("start")), QStringList{QStringLiteral("started")});

    if (outcome == QStringLiteral("replaced")) {
        QCOMPARE(code, 0);
        QCOMPARE(readFile(folder.target()), file);
        QCOMPARE(modeOf(folder.target()),
                 installed == "missing"
                     ? (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther)
                     : oldMode);
        if (installed == "missing") {
            QCOMPARE(folder.files(), QStringList{programFileName()});
        } else {
            QCOMPARE(readFile(folder.backup()), old);
            QCOMPARE(folder.files(),
                     (QStringList{programFileName(), QStringLiteral("StockPilot.bak~")}));
        }
        QCOMPARE(folder.last(QStringLiteral("_StringGrid:1:1")), QStringLiteral("完成"));
        QVERIFY(folder.last(QStringLiteral("_StringGrid:1:0"))
                    .startsWith(QStringLiteral("青梧淘宝库存同步助手 ") +
                                QString::fromUtf8(served) + QStringLiteral(" 文件大小:(")));
        QCOMPARE(folder.last(QStringLiteral("_Title")), QStringLiteral("执行在线升级完毕."));
        QCOMPARE(folder.last(QStringLiteral("_MsgCaption")), QStringLiteral("执行在线升级完毕."));
        QCOMPARE(questions[0].text, kQuestionAfterSuccess);
        QVERIFY(messages.isEmpty());
        // The update server saw the version GET, then HEAD and GET of the file.
        QStringList verbs;
        for (const QJsonValue &v : m_sim.log()) {
            const QJsonObject o = v.toObject();
            if (o.value(QStringLiteral("path")).toString().startsWith(u"/StockPilot/"))
                verbs << o.value(QStringLiteral("verb")).toString() + QLatin1Char(' ') +
                             o.value(QStringLiteral("path")).toString();
        }
        QCOMPARE(verbs, (QStringList{QStringLiteral("GET /StockPilot/versioninfo.asp"),
                                     QStringLiteral("HEAD ") + fileKey(),
                                     QStringLiteral("GET ") + fileKey()}));
        return;
    }

    // Nothing else changes the program folder.
    QCOMPARE(readFile(folder.target()), old);
    QCOMPARE(QFile::exists(folder.target()), installed != "missing");
    QCOMPARE(modeOf(folder.target()), installed == "missing" ? QFile::Permissions() : oldMode);
    QCOMPARE(folder.files(),
             installed == "missing" ? QStringList() : QStringList{programFileName()});
    if (outcome == QStringLiteral("current")) {
        QCOMPARE(code, 0);
        QCOMPARE(messages, QStringList{kCurrentText});
        QCOMPARE(folder.last(QStringLiteral("_Title")),
                 QStringLiteral("感谢使用青梧淘宝库存同步助手-在线升级．"));
        QCOMPARE(folder.last(QStringLiteral("_MsgCaption")), kCurrentText);
        QCOMPARE(questions[0].text, kQuestionAfterSuccess);
        return;
    }
    QCOMPARE(code, 1);
    QCOMPARE(folder.last(QStringLiteral("_Title")), kFailedCaption);
    QCOMPARE(folder.last(QStringLiteral("_MsgCaption")), kFailedCaption);
    QCOMPARE(folder.last(QStringLiteral("_Cancel")), QStringLiteral("完成"));
    QCOMPARE(questions[0].text, kQuestionAfterFailure);
    if (outcome == QStringLiteral("checkfailed")) {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(kCheckFailedPrefix) &&
                     messages[0].size() > kCheckFailedPrefix.size(),
                 qPrintable(messages[0]));
        QVERIFY(
            !folder.shows(QStringLiteral("_StringGrid:1:1"), QStringLiteral("下载中(HTTP)...")));
        return;
    }
    QVERIFY(messages.isEmpty());
    QVERIFY(folder.shows(QStringLiteral("_StringGrid:1:1"), QStringLiteral("下载中(HTTP)...")));
    QCOMPARE(folder.last(QStringLiteral("_StringGrid:1:1")), outcome);
}

void TestUpdateRun::publisherSignature_data()
{
    QTest::addColumn<QString>("signingKey"); // base64 private key topsim signs with
    QTest::addColumn<bool>("replaced");
    QTest::newRow("signed by the publisher")
        << keyText(QStringLiteral("publisher-test.key")) << true;
    QTest::newRow("signed by another key")
        << QString::fromLatin1(QByteArray(32, '\x5a').toBase64()) << false;
    QTest::newRow("no signature") << QString() << false;
}

void TestUpdateRun::publisherSignature()
{
    QFETCH(QString, signingKey);
    QFETCH(bool, replaced);
    UpdateFolder folder;
    const QByteArray old = markedProgram("3.6.4.3");
    QVERIFY(folder.writeTarget(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray file = markedProgram("3.6.4.4");
    QVERIFY(publish("3.6.4.4", file, {{QStringLiteral("signing_key"), signingKey}}));
    QVERIFY(folder.configure(m_sim.baseUrl(), keyText(QStringLiteral("publisher-test.pub"))));
    QVERIFY(folder.answer({QStringLiteral("no")}));
    QProcess update;
    folder.prepare(update, 0.02);
    QCOMPARE(runToEnd(update, folder), replaced ? 0 : 1);
    QCOMPARE(readFile(folder.target()), replaced ? file : old);
    QCOMPARE(folder.last(QStringLiteral("_StringGrid:1:1")),
             replaced ? QStringLiteral("完成") : kCheckFailed);
    QVERIFY(!QFile::exists(folder.temporary()));
    QVERIFY(folder.all(QStringLiteral("start")).isEmpty());
}

void TestUpdateRun::unwritableFolder()
{
    UpdateFolder folder;
    const QByteArray old = markedProgram("3.6.4.3");
    QVERIFY(folder.writeTarget(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(publish("3.6.4.4", markedProgram("3.6.4.4")));
    QVERIFY(folder.configure(m_sim.baseUrl()));
    QVERIFY(folder.answer({QStringLiteral("no")}));
    QVERIFY(QFile::setPermissions(folder.program, QFile::ReadOwner | QFile::ExeOwner));
    QStringList wrapper;
    if (::geteuid() == 0) {
        // root writes anywhere; without these capabilities the folder's mode holds for it too.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv: a folder cannot be made unwritable");
        wrapper = {setpriv, QStringLiteral("--inh-caps=-dac_override,-dac_read_search"),
                   QStringLiteral("--bounding-set=-dac_override,-dac_read_search"),
                   QStringLiteral("--")};
    }
    QProcess update;
    folder.prepare(update, 0.02, wrapper);
    const int code = runToEnd(update, folder);
    QVERIFY(QFile::setPermissions(folder.program,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // A folder the user may not write to is a package's: Update says so, fetches nothing and
    // leaves the program as it is.
    QCOMPARE(code, 3);
    const QStringList messages = folder.all(QStringLiteral("message"), QStringLiteral("在线升级"));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral("软件包管理器")), qPrintable(messages[0]));
    QVERIFY(folder.all(QStringLiteral("text"), QStringLiteral("_StringGrid:1:1")).isEmpty());
    QCOMPARE(readFile(folder.target()), old);
    QCOMPARE(folder.files(), QStringList{programFileName()});
}

void TestUpdateRun::closingMidTransfer()
{
    UpdateFolder folder;
    const QByteArray old = markedProgram("3.6.4.3");
    QVERIFY(folder.writeTarget(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(publish("3.6.4.4", markedProgram("3.6.4.4") + QByteArray(400000, 'z')));
    QVERIFY(m_sim.injectFault(fileKey(), QStringLiteral("slow"), 2,
                              {{QStringLiteral("chunk"), 8192}, {QStringLiteral("delay_ms"), 40}}));
    QVERIFY(folder.configure(m_sim.baseUrl()));
    QVERIFY(folder.answer({QStringLiteral("no")}));
    QProcess update;
    folder.prepare(update, 0.02);
    update.start();
    QVERIFY(waitFor([&] { return QFileInfo(folder.temporary()).size() > 0; }));
    // Closed as its close button closes it.
    update.terminate();
    QVERIFY(update.waitForFinished(kRunWait));
    QCOMPARE(update.exitCode(), 1);
    QCOMPARE(folder.last(QStringLiteral("_StringGrid:1:1")), QStringLiteral("失败-已取消."));
    QCOMPARE(folder.last(QStringLiteral("_Title")), kFailedCaption);
    const QList<Record> questions = folder.questions();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text, kQuestionAfterFailure);
    QCOMPARE(readFile(folder.target()), old);
    QCOMPARE(folder.files(), QStringList{programFileName()});
}

void TestUpdateRun::killedMidwayThenSecondRun()
{
    UpdateFolder folder;
    const QByteArray old = markedProgram("3.6.4.3");
    QVERIFY(folder.writeTarget(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray file = markedProgram("3.6.4.4") + QByteArray(400000, 'k');
    QVERIFY(publish("3.6.4.4", file));
    QVERIFY(m_sim.injectFault(fileKey(), QStringLiteral("slow"), 2,
                              {{QStringLiteral("chunk"), 8192}, {QStringLiteral("delay_ms"), 40}}));
    QVERIFY(folder.configure(m_sim.baseUrl()));
    QVERIFY(folder.answer({QStringLiteral("no")}));
    QProcess first;
    folder.prepare(first, 0.02);
    first.start();
    QVERIFY(waitFor([&] { return QFileInfo(folder.temporary()).size() > 0; }));

    // A second Update on the same folder meanwhile ends at once and changes nothing.
    QProcess second;
    folder.prepare(second, 0.02);
    second.start();
    QVERIFY(second.waitForFinished(kRunWait));
    QCOMPARE(second.exitCode(), 2);
    QVERIFY(
        folder.all(QStringLiteral("message")).contains(QStringLiteral("在线升级程序已在运行.")));
    QVERIFY(first.state() == QProcess::Running);

    first.kill();
    QVERIFY(first.waitForFinished(kRunWait));
    QCOMPARE(readFile(folder.target()), old);
    QVERIFY(QFile::exists(folder.temporary()));

    // The next run takes the killed run's lock over, drops its temporary file and updates.
    QVERIFY(m_sim.reset());
    QVERIFY(publish("3.6.4.4", file));
    QVERIFY(folder.answer({QStringLiteral("no")}));
    QProcess again;
    folder.prepare(again, 0.02);
    QCOMPARE(runToEnd(again, folder), 0);
    QCOMPARE(readFile(folder.target()), file);
    QCOMPARE(readFile(folder.backup()), old);
    QCOMPARE(folder.files(), (QStringList{programFileName(), QStringLiteral("StockPilot.bak~")}));
}

void TestUpdateRun::packagedFolderIsLeftToThePackageManager()
{
    // The package's marker beside the program: Update names the package manager's command,
    // asks the server nothing and replaces nothing, although a newer version is offered.
    UpdateFolder folder;
    const QByteArray old = markedProgram("3.6.4.3");
    QVERIFY(folder.writeTarget(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(writeFile(folder.program + QStringLiteral("StockPilot.packaged"),
                      "sudo apt update && sudo apt install --only-upgrade stockpilot\n"));
    QVERIFY(publish("3.6.4.4", markedProgram("3.6.4.4")));
    QVERIFY(folder.configure(m_sim.baseUrl()));
    QVERIFY(folder.answer({}));
    QProcess update;
    folder.prepare(update, 0.02);
    QCOMPARE(runToEnd(update, folder), 3);
    const QStringList messages = folder.all(QStringLiteral("message"), QStringLiteral("在线升级"));
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].contains(QStringLiteral(
                 "请运行: sudo apt update && sudo apt install --only-upgrade stockpilot")),
             qPrintable(messages[0]));
    QVERIFY(folder.questions().isEmpty());
    QCOMPARE(readFile(folder.target()), old);
    QCOMPARE(folder.files(),
             (QStringList{programFileName(), QStringLiteral("StockPilot.packaged")}));
    for (const QJsonValue &v : m_sim.log())
        QVERIFY2(!v.toObject()
                      .value(QStringLiteral("path"))
                      .toString()
                      .startsWith(QStringLiteral("/StockPilot/")),
                 "Update asked the update server");
}

void TestUpdateRun::waitsForStockPilotToExit_data()
{
    QTest::addColumn<bool>("exits");
    QTest::newRow("exits while waited for") << true;
    QTest::newRow("keeps running") << false;
}

void TestUpdateRun::waitsForStockPilotToExit()
{
    QFETCH(bool, exits);
    UpdateFolder folder;
    const QByteArray old = markedProgram("3.6.4.3");
    QVERIFY(folder.writeTarget(old, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QByteArray file = markedProgram("3.6.4.4");
    QVERIFY(publish("3.6.4.4", file));
    QVERIFY(folder.configure(m_sim.baseUrl()));
    QVERIFY(folder.answer({QStringLiteral("no")}));

    // This test holds the data folder as the running StockPilot does.
    QLockFile held(folder.data + QStringLiteral("StockPilot.lock"));
    held.setStaleLockTime(0);
    QVERIFY(held.tryLock(0));
    QProcess update;
    // The bounded wait of 30 s becomes 1.5 s.
    folder.prepare(update, 0.05);
    update.start();
    const QString waiting = QStringLiteral("正在等待青梧淘宝库存同步助手退出...");
    QVERIFY(waitFor([&] { return folder.shows(QStringLiteral("_MsgCaption"), waiting); }));
    QCOMPARE(readFile(folder.target()), old);
    if (exits)
        held.unlock();
    QVERIFY(
        waitFor([&] { return folder.shows(QStringLiteral("_Cancel"), QStringLiteral("完成")); }));
    update.terminate();
    QVERIFY(update.waitForFinished(kRunWait));
    if (exits) {
        QCOMPARE(folder.last(QStringLiteral("_StringGrid:1:1")), QStringLiteral("完成"));
        QCOMPARE(readFile(folder.target()), file);
        // Update let the data folder go again.
        QLockFile again(folder.data + QStringLiteral("StockPilot.lock"));
        QVERIFY(again.tryLock(0));
        return;
    }
    QCOMPARE(folder.last(QStringLiteral("_StringGrid:1:1")),
             QStringLiteral("失败-主程序仍在运行."));
    const QStringList messages = folder.all(QStringLiteral("message"));
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].startsWith(QStringLiteral("青梧淘宝库存同步助手仍在运行")));
    QCOMPARE(readFile(folder.target()), old);
    QCOMPARE(folder.files(), QStringList{programFileName()});
}

void TestUpdateRun::restoresTheBackupAtStart()
{
    // A run that died between keeping the old file and renaming the new one over it, on a
    // folder without hard links, leaves the backup and the temporary file and no target.
    UpdateFolder folder;
    const QByteArray old = markedProgram("3.6.4.4");
    QVERIFY(writeFile(folder.backup(), old));
    QVERIFY(writeFile(folder.temporary(), QByteArray(1000, 't')));
    QVERIFY(publish("3.6.4.4", markedProgram("3.6.4.4")));
    QVERIFY(folder.configure(m_sim.baseUrl()));
    QVERIFY(folder.answer({QStringLiteral("no")}));
    QProcess update;
    folder.prepare(update, 0.02);
    QCOMPARE(runToEnd(update, folder), 0);
    QCOMPARE(readFile(folder.target()), old);
    QCOMPARE(folder.files(), QStringList{programFileName()});
    QCOMPARE(folder.all(QStringLiteral("message")), QStringList{kCurrentText});
}

QTEST_GUILESS_MAIN(TestUpdateRun)
#include "test_updaterun.moc"
