#include "cliprocess.h"
#include "core/db/database.h"
#include "core/db/schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <unistd.h>

using sp::test::CliFolder;
using sp::test::CliResult;

namespace {

QString dbPath(const CliFolder &folder)
{
    return folder.dataFolder() + QStringLiteral("TBData/TBData.db");
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QFileDevice::Permissions modeOf(const QString &path)
{
    // Owner bits and the others' bits; Qt's "user" bits follow the owner's for the owner.
    return QFileInfo(path).permissions() &
           (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

constexpr QFileDevice::Permissions kFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kFolder = kFile | QFileDevice::ExeOwner;

// A database, an account and a source address, made by the program itself.
QString seed(CliFolder &folder)
{
    if (const QString e = folder.prepare(); !e.isEmpty())
        return e;
    CliResult r = folder.run(
        {QStringLiteral("account"), QStringLiteral("add"), QStringLiteral("shop")}, "pw\n");
    if (r.exitCode != 0)
        return r.describe();
    r = folder.run({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                    QStringLiteral("http://item.taobao.com/item.htm?id=1001")});
    return r.exitCode == 0 ? QString() : r.describe();
}

const QList<QStringList> &readingCommands()
{
    static const QList<QStringList> commands = {
        {QStringLiteral("status")},
        {QStringLiteral("account"), QStringLiteral("list")},
        {QStringLiteral("address"), QStringLiteral("list"), QStringLiteral("source")},
        {QStringLiteral("history")},
        {QStringLiteral("list"), QStringLiteral("show"), QStringLiteral("stock")},
        {QStringLiteral("compare"), QStringLiteral("--account"), QStringLiteral("shop")},
    };
    return commands;
}

// Runs `sql` on a connection of its own, outside the program.
bool execOn(const QString &path, const QStringList &sql, QString *error)
{
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("t"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        for (const QString &s : sql) {
            if (ok && !q.exec(s)) {
                *error = q.lastError().text() + QStringLiteral(": ") + s;
                ok = false;
            }
        }
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("t"));
    return ok;
}

} // namespace

class TestCliHardening final : public QObject
{
    Q_OBJECT

private slots:
    // The reading commands take no write lock: they run while another program holds one, as
    // an import or a download does.
    void readingBesideAWriter()
    {
        CliFolder folder;
        QCOMPARE(seed(folder), QString());
        QSqlDatabase writer =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(dbPath(folder));
        QVERIFY(writer.open());
        {
            QSqlQuery hold(writer);
            QVERIFY(hold.exec(QStringLiteral("begin immediate")));
            QVERIFY(hold.exec(QStringLiteral("insert into TB_Source_Stock (outer_id, num) "
                                             "values ('A', 1)")));
            for (const QStringList &command : readingCommands()) {
                const CliResult r = folder.run(command);
                QVERIFY2(r.exitCode == 0,
                         qPrintable(command.join(u' ') + QStringLiteral(": ") + r.describe()));
            }
            QVERIFY(hold.exec(QStringLiteral("rollback")));
        }
        writer.close();
        writer = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    }

    // On a data folder that may not be written the reading commands still read.
    void readingOnAReadOnlyFolder()
    {
        CliFolder folder;
        QCOMPARE(seed(folder), QString());
        const QString data = folder.dataFolder() + QStringLiteral("TBData");
        const bool root = geteuid() == 0;
        const auto lock = [&](bool on) {
            if (root)
                return QProcess::execute(QStringLiteral("chattr"),
                                         {on ? QStringLiteral("+i") : QStringLiteral("-i"), data,
                                          dbPath(folder)}) == 0;
            QFile::setPermissions(dbPath(folder), on ? QFileDevice::ReadOwner : kFile);
            return QFile::setPermissions(data, on ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                  : kFolder);
        };
        if (!lock(true))
            QSKIP("cannot make the data folder read-only here");
        QList<CliResult> results;
        for (const QStringList &command : readingCommands())
            results << folder.run(command);
        const CliResult write =
            folder.run({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                        QStringLiteral("http://item.taobao.com/item.htm?id=9")});
        lock(false);
        for (int i = 0; i < results.size(); ++i)
            QVERIFY2(results.at(i).exitCode == 0,
                     qPrintable(readingCommands().at(i).join(u' ') + QStringLiteral(": ") +
                                results.at(i).describe()));
        QCOMPARE(write.exitCode, 1);
    }

    // A file of a newer program: read, said, never changed; a write is refused.
    void newerFileIsOnlyRead()
    {
        CliFolder folder;
        QCOMPARE(seed(folder), QString());
        QString error;
        QVERIFY2(execOn(dbPath(folder),
                        {QStringLiteral("alter table TB_Run rename column Outcome to Outcome2"),
                         QStringLiteral("pragma user_version = %1").arg(sp::SchemaVersion() + 1)},
                        &error),
                 qPrintable(error));
        const QByteArray before = fileHash(dbPath(folder));
        CliResult r = folder.run({QStringLiteral("status")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QStringLiteral("较新版本")), qPrintable(r.describe()));
        r = folder.run({QStringLiteral("address"), QStringLiteral("add"), QStringLiteral("source"),
                        QStringLiteral("http://item.taobao.com/item.htm?id=9")});
        QVERIFY2(r.exitCode != 0, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QStringLiteral("只读")), qPrintable(r.describe()));
        QCOMPARE(fileHash(dbPath(folder)), before);
    }

    // The data folder is its owner's alone: created so, and tightened at start when it is not.
    void privateFiles()
    {
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        QVERIFY(!QFileInfo::exists(folder.dataFolder()));
        CliResult r = folder.run({QStringLiteral("status")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QCOMPARE(modeOf(folder.dataFolder()), kFolder);
        QCOMPARE(modeOf(folder.dataFolder() + QStringLiteral("TBData")), kFolder);
        QCOMPARE(modeOf(dbPath(folder)), kFile);

        const QString log = folder.dataFolder() + QStringLiteral("Error.log");
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QFileDevice::Permissions loose =
            kFile | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        for (const QString &path : {log, dbPath(folder)})
            QVERIFY(QFile::setPermissions(path, loose));
        QVERIFY(QFile::setPermissions(folder.dataFolder(),
                                      kFolder | QFileDevice::ReadOther | QFileDevice::ExeOther));
        qputenv("QT_LOGGING_RULES", "stockpilot.files.debug=true");
        r = folder.run({QStringLiteral("status")});
        qunsetenv("QT_LOGGING_RULES");
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        for (const QString &path : {log, dbPath(folder)}) {
            QCOMPARE(modeOf(path), kFile);
            QVERIFY2(r.errText().contains(QDir::toNativeSeparators(path)),
                     qPrintable(r.describe()));
        }
        QCOMPARE(modeOf(folder.dataFolder()), kFolder);
    }

    // A damaged page is said as such, naming the file and the way out, whatever statement
    // meets it; never as a list that is empty.
    void damagedDatabaseIsSaid()
    {
        CliFolder folder;
        QCOMPARE(seed(folder), QString());
        QFile f(dbPath(folder));
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
        const qsizetype at = bytes.indexOf("item.htm?id=1001");
        QVERIFY(at > 0);
        const qsizetype page = at / pageSize * pageSize;
        bytes[page] = '\x55';
        bytes[page + 1] = '\x55';
        QVERIFY(f.seek(0));
        QCOMPARE(f.write(bytes), bytes.size());
        f.close();

        for (const QStringList &command :
             {QStringList{QStringLiteral("download"), QStringLiteral("source")},
              QStringList{QStringLiteral("address"), QStringLiteral("list"),
                          QStringLiteral("source")}}) {
            const CliResult r = folder.run(command);
            QVERIFY2(r.exitCode != 0, qPrintable(r.describe()));
            QVERIFY2(r.errText().contains(QStringLiteral("已损坏")), qPrintable(r.describe()));
            QVERIFY2(r.errText().contains(QDir::toNativeSeparators(dbPath(folder))),
                     qPrintable(r.describe()));
            QVERIFY2(r.errText().contains(QStringLiteral("对本机数据库进行优化")),
                     qPrintable(r.describe()));
            QVERIFY2(!r.errText().contains(QStringLiteral("没有配置源下载源")),
                     qPrintable(r.describe()));
        }
    }

    // A settings file that cannot be read is said on stderr, naming the key or the encoding.
    void unreadableSettingsAreSaid()
    {
        CliFolder folder;
        QCOMPARE(folder.prepare(), QString());
        QFile ini(folder.iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ini.readAll());
        ini.close();
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(QByteArray("\xff\xfe") +
                  QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2));
        ini.close();
        CliResult r = folder.run({QStringLiteral("status"), QStringLiteral("--quiet")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QStringLiteral("UTF-16")), qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QDir::toNativeSeparators(folder.iniPath())),
                 qPrintable(r.describe()));

        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[General]\nGatewayUrl=127.0.0.1:9/router/rest\n");
        ini.close();
        r = folder.run({QStringLiteral("status")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.describe()));
        QVERIFY2(r.errText().contains(QStringLiteral("GatewayUrl")), qPrintable(r.describe()));
    }
};

QTEST_GUILESS_MAIN(TestCliHardening)
#include "test_clihardening.moc"
