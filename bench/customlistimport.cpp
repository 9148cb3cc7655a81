// Times the import of the custom price and stock lists (100,000 lines each, as GBK and as
// UTF-8) against the sqlite3 program's ".mode csv" + ".import" of the same rows into a table of
// the same definition and indexes, in the same run. Goal: ratio <= 2. Also prints the peak
// resident memory and the longest gap of the calling thread's event loop while the importer
// runs off it.
//
//   bench_customlistimport [LINES=100000] [RUNS=3]
#include "core/lists/customlistimport.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/lists/customlist.h"

#include "sqlitecli.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace sp;
using sp::bench::median;

namespace {

const char *const kColours[] = {"白色", "黑色", "红色", "蓝色", "灰色", "粉色", "绿色", "黄色"};
const char *const kSizes[] = {"S", "M", "L", "XL", "XXL"};

struct Row
{
    QStringList texts;
    QString number;
};

std::vector<Row> makeRows(CustomListKind kind, int lines)
{
    std::vector<Row> rows;
    rows.reserve(size_t(lines));
    for (int i = 0; i < lines; ++i) {
        const QString code = QStringLiteral("编码%1").arg(i / 5, 6, 10, QLatin1Char('0'));
        if (kind == CustomListKind::Price) {
            rows.push_back({{code}, QStringLiteral("%1.%2").arg(10 + i % 500).arg(i % 100)});
        } else {
            const QString size = QLatin1String(kSizes[i % 5]);
            rows.push_back({{code, QString::fromUtf8(kColours[(i / 5) % 8]), size,
                             code + QLatin1Char('-') + size, QStringLiteral("货%1").arg(i / 5)},
                            QString::number((i * 7) % 50 - 5)});
        }
    }
    return rows;
}

// The import file as a user gives it: fields joined by commas, CR LF.
QByteArray importFile(const std::vector<Row> &rows, bool gbk)
{
    QString text;
    for (const Row &r : rows)
        text +=
            r.texts.join(QLatin1Char(',')) + QLatin1Char(',') + r.number + QStringLiteral("\r\n");
    return gbk ? Gbk::encode(text) : text.toUtf8();
}

// The same rows for the sqlite3 program: every column of the table in its order, the key
// numbered as the table would number it.
QByteArray cliFile(CustomListKind kind, const std::vector<Row> &rows)
{
    QString text;
    qint64 id = 0;
    for (const Row &r : rows) {
        ++id;
        if (kind == CustomListKind::Price) // outer_id, Price, Uniqid
            text += r.texts.at(0) + QLatin1Char(',') + r.number + QLatin1Char(',') +
                    QString::number(id) + QStringLiteral("\n");
        else // outer_id, color, sku, outer_id_sku, num, Uniqid, oldcode
            text += QStringList(r.texts.mid(0, 4)).join(QLatin1Char(',')) + QLatin1Char(',') +
                    r.number + QLatin1Char(',') + QString::number(id) + QLatin1Char(',') +
                    r.texts.at(4) + QStringLiteral("\n");
    }
    return text.toUtf8();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The table's definition and indexes as the program's schema creates them.
QStringList tableSql(const QString &table)
{
    QStringList out;
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select sql from sqlite_master where tbl_name = ? and sql is not "
                             "null order by type desc"));
    q.addBindValue(table);
    q.exec();
    while (q.next())
        out << q.value(0).toString() + QLatin1Char(';');
    return out;
}

long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir;
    const QString sqlite3 = bench::findSqlite3("only the import is timed");
    std::printf("%d lines, %d runs each, medians\n", lines, runs);

    const QString dbPath = dir.filePath(QStringLiteral("TBData/TBData.db"));
    if (!Database::open(dbPath).ok()) {
        std::printf("cannot open the database\n");
        return 1;
    }
    for (const CustomListKind kind : {CustomListKind::Price, CustomListKind::Stock}) {
        const QString table = CustomList::tableName(kind);
        const std::vector<Row> rows = makeRows(kind, lines);
        const QString cliPath = dir.filePath(QStringLiteral("cli.csv"));
        writeFile(cliPath, cliFile(kind, rows));
        const QStringList schema = tableSql(table);
        for (const bool gbk : {true, false}) {
            const QString path =
                dir.filePath(gbk ? QStringLiteral("gbk.csv") : QStringLiteral("utf8.csv"));
            writeFile(path, importFile(rows, gbk));
            std::vector<double> ours;
            std::vector<double> cli;
            for (int run = 0; run < runs; ++run) {
                // Both start from an empty table with its indexes.
                QSqlQuery(Database::connection()).exec(QStringLiteral("delete from ") + table);
                QSqlQuery(Database::connection())
                    .exec(QStringLiteral("pragma wal_checkpoint(truncate)"));
                QElapsedTimer clock;
                clock.start();
                const CustomImportResult r =
                    ImportCustomList(Database::connection(), kind, path, false);
                ours.push_back(clock.nsecsElapsed() / 1e6);
                if (!r.ok || r.imported != lines) {
                    std::printf("import failed: %s\n", qPrintable(r.message));
                    return 1;
                }
                if (sqlite3.isEmpty())
                    continue;
                const QString cliDb = dir.filePath(QStringLiteral("cli%1.db").arg(run));
                QFile::remove(cliDb);
                QFile::remove(cliDb + QStringLiteral("-wal"));
                {
                    // The same journal mode as the program's file, set up before timing.
                    QProcess setup;
                    setup.start(sqlite3, {cliDb, QStringLiteral("pragma journal_mode=WAL;") +
                                                     schema.join(QLatin1Char(' '))});
                    setup.waitForFinished(-1);
                }
                QProcess p;
                clock.start();
                p.start(sqlite3, {cliDb, QStringLiteral(".mode csv"),
                                  QStringLiteral(".import %1 %2").arg(cliPath, table)});
                p.waitForFinished(-1);
                cli.push_back(clock.nsecsElapsed() / 1e6);
                const QByteArray errors = p.readAllStandardError();
                if (p.exitCode() != 0 || !errors.isEmpty()) {
                    std::printf("sqlite3 failed: %s\n", errors.constData());
                    return 1;
                }
            }
            const double o = median(ours);
            std::printf("%-5s %-5s import %8.1f ms",
                        kind == CustomListKind::Price ? "price" : "stock", gbk ? "GBK" : "UTF-8",
                        o);
            if (!cli.empty()) {
                const double c = median(cli);
                std::printf("   sqlite3 .import %8.1f ms   ratio %.2f (goal <= 2)", c, o / c);
            }
            std::printf("\n");
        }
        // The list as the tab shows it after the import.
        QElapsedTimer clock;
        clock.start();
        const auto shown = LoadCustomList(Database::connection(), kind, {});
        std::printf("%-5s load of %zu rows %8.1f ms\n",
                    kind == CustomListKind::Price ? "price" : "stock", shown.size(),
                    clock.nsecsElapsed() / 1e6);
    }

    // The importer off the calling thread: the longest gap between the loop's turns.
    {
        const std::vector<Row> rows = makeRows(CustomListKind::Stock, lines);
        const QString path = dir.filePath(QStringLiteral("stall.csv"));
        writeFile(path, importFile(rows, true));
        Database::close();
        CustomListImporter importer(dbPath);
        QEventLoop loop;
        QElapsedTimer gap;
        qint64 longest = 0;
        int progressSignals = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout,
                         [&] { longest = std::max(longest, gap.restart()); });
        QObject::connect(&importer, &CustomListImporter::progress,
                         [&](int, int) { ++progressSignals; });
        QObject::connect(&importer, &CustomListImporter::finished, &loop, &QEventLoop::quit);
        gap.start();
        tick.start();
        importer.start(CustomListKind::Stock, path, false);
        loop.exec();
        std::printf("importer off the thread: longest event-loop gap %lld ms, %d progress "
                    "signals\n",
                    static_cast<long long>(longest), progressSignals);
    }
    std::printf("peak RSS %ld MB\n", peakRssMb());
    return 0;
}
