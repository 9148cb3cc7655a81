// Times the two check tools over ROWS source and ROWS target rows against the sqlite3 program
// running the same statements with the same values on the same file, in the same run. Goal:
// ratio <= 1.5 for each.
//
// Items of five sizes in one colour; both shops share codes, colours, sizes and article
// numbers; one item in fifty repeats another's code (a value that is not unique), and the
// target has some codes the source lacks and the other way round.
//
//   bench_checktools [ROWS=100000] [RUNS=5]
#include "core/db/database.h"
#include "core/tools/associationcheck.h"
#include "core/tools/checkstatistics.h"

#include "sqlitecli.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace sp;
using sp::bench::cliScript;
using sp::bench::median;

namespace {

const char *const kColours[] = {"白色", "黑色", "红色", "蓝色", "灰色", "粉色", "绿色", "黄色"};
const char *const kSizes[] = {"S", "M", "L", "XL", "XXL"};
const QString kSeller = QStringLiteral("bench-seller");

// One item in fifty takes its neighbour's code and colour: values that are not unique.
int twinOf(int item)
{
    return item % 50 == 1 ? item - 1 : item;
}

QString code(int item)
{
    return QStringLiteral("B%1").arg(twinOf(item), 6, 10, QLatin1Char('0'));
}

bool fill(int rows)
{
    QSqlDatabase db = Database::connection();
    if (!db.transaction())
        return false;
    QSqlQuery source(db);
    QSqlQuery target(db);
    source.prepare(QStringLiteral(
        "insert into TB_Source (title, nick, num_iid, sku_id, outer_id, outer_id_sku, color, sku, "
        "num, price, approve_status, sku_properties, oldcode) values (?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    target.prepare(QStringLiteral(
        "insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, outer_id_sku, color, "
        "sku, num, price, approve_status, sku_properties, oldcode, bcheck) "
        "values (?,?,?,?,?,?,?,?,?,?,?,?,?,1)"));
    const int items = rows / 5;
    for (int i = 0; i < items; ++i) {
        const QString colour = QString::fromUtf8(kColours[twinOf(i) % 8]);
        for (int s = 0; s < 5; ++s) {
            const QString size = QLatin1String(kSizes[s]);
            const QString sourceCode = i % 97 == 5 ? QStringLiteral("S-only-%1").arg(i) : code(i);
            const QString targetCode =
                i % 89 == 7 ? QStringLiteral("T-only-%1").arg(i) : code(i).toLower();
            const QVariantList common = {QStringLiteral("基准测试商品 %1").arg(i),
                                         QString::number(10000000 + i),
                                         QString::number((10000000LL + i) * 10 + s)};
            source.addBindValue(common.at(0));
            source.addBindValue(QStringLiteral("bench-supplier"));
            source.addBindValue(common.at(1));
            source.addBindValue(common.at(2));
            source.addBindValue(sourceCode);
            source.addBindValue(QString(sourceCode + QLatin1Char('-') + size));
            source.addBindValue(colour);
            source.addBindValue(size);
            source.addBindValue((i * 7 + s * 3 + 1) % 50);
            source.addBindValue(QStringLiteral("59.00"));
            source.addBindValue(QStringLiteral("onsale"));
            source.addBindValue(QStringLiteral(""));
            source.addBindValue(sourceCode);
            target.addBindValue(kSeller);
            for (const QVariant &v : common)
                target.addBindValue(v);
            target.addBindValue(targetCode);
            target.addBindValue(QString(targetCode + QLatin1Char('-') + size));
            target.addBindValue(colour);
            target.addBindValue(size);
            target.addBindValue((i * 7 + s * 3 + 2) % 50);
            target.addBindValue(QStringLiteral("59.00"));
            target.addBindValue(QStringLiteral("onsale"));
            target.addBindValue(QStringLiteral(""));
            target.addBindValue(targetCode);
            if (!source.exec() || !target.exec()) {
                std::fprintf(stderr, "insert failed: %s %s\n",
                             qPrintable(source.lastError().text()),
                             qPrintable(target.lastError().text()));
                db.rollback();
                return false;
            }
        }
    }
    return db.commit();
}

// Times `ours` and the sqlite3 program on `statements`, alternately so both meet the same load
// of the machine; the first run only warms the caches. False when either fails.
bool compare(const char *name, const std::function<size_t()> &ours,
             const QList<ComparisonList::Statement> &statements, const QString &sqlite3,
             const QString &path, const QTemporaryDir &dir, int runs)
{
    const QString scriptPath = dir.filePath(QStringLiteral("statements.sql"));
    QFile script(scriptPath);
    if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    script.write(cliScript(statements).toUtf8());
    script.close();

    std::vector<double> ourTimes;
    std::vector<double> cliTimes;
    size_t rows = 0;
    QElapsedTimer t;
    for (int i = 0; i <= runs; ++i) {
        t.start();
        rows = ours();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (rows == size_t(-1))
            return false;
        if (i > 0)
            ourTimes.push_back(ms);
        if (sqlite3.isEmpty())
            continue;
        QProcess p;
        p.setStandardInputFile(scriptPath);
        t.restart();
        p.start(sqlite3, {path});
        p.waitForFinished(120000);
        const double cliMs = double(t.nsecsElapsed()) / 1e6;
        if (p.exitCode() != 0 || !p.readAllStandardError().isEmpty()) {
            std::fprintf(stderr, "%s: sqlite3 failed\n", name);
            return false;
        }
        if (i > 0)
            cliTimes.push_back(cliMs);
    }
    std::printf("%s: %zu rows; median %.1f ms over %d runs\n", name, rows, median(ourTimes), runs);
    if (!cliTimes.empty())
        std::printf("%s: sqlite3 program median %.1f ms; ratio %.2f (goal <= 1.5)\n", name,
                    median(cliTimes), median(ourTimes) / median(cliTimes));
    return true;
}

// Both tools, each against the sqlite3 program. False when one fails.
bool runAll(const QString &sqlite3, const QString &path, const QTemporaryDir &dir, int runs)
{
    CheckStatistics statistics(Database::connection());
    for (const CheckKeys keys : {CheckKeys::Source, CheckKeys::Target}) {
        CheckStatisticsQuery q;
        q.association = 0;
        q.accounts = kSeller;
        q.keys = keys;
        const bool ok = compare(
            keys == CheckKeys::Source ? "statistics by source keys" : "statistics by target keys",
            [&]() -> size_t {
                const CheckStatistics::Rows r = statistics.rows(q);
                if (!r.error.isEmpty()) {
                    std::fprintf(stderr, "statistics failed: %s\n", qPrintable(r.error));
                    return size_t(-1);
                }
                return r.rows.size();
            },
            {CheckStatistics::statement(q)}, sqlite3, path, dir, runs);
        if (!ok)
            return false;
    }

    AssociationCheck check(Database::connection());
    for (const int choice : {0, 6}) {
        ComparisonQuery q;
        q.association = choice;
        q.accounts = kSeller;
        const bool ok = compare(
            choice == 0 ? "association check, code+colour+size"
                        : "association check, article+colour+size",
            [&]() -> size_t {
                const AssociationCheck::Result r = check.run(q);
                if (!r.error.isEmpty()) {
                    std::fprintf(stderr, "association check failed: %s\n", qPrintable(r.error));
                    return size_t(-1);
                }
                return r.source.size() + r.target.size();
            },
            {AssociationCheck::statement(q, ComparisonList::DuplicateSide::Source),
             AssociationCheck::statement(q, ComparisonList::DuplicateSide::Target)},
            sqlite3, path, dir, runs);
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    QTemporaryDir dir;
    const QString path = bench::openBenchDatabase(dir);
    if (path.isEmpty())
        return 1;
    QElapsedTimer t;
    t.start();
    if (!fill(rows))
        return 1;
    QSqlQuery(Database::connection()).exec(QStringLiteral("analyze"));
    std::printf("filled %d source and %d target rows in %lld ms\n", rows / 5 * 5, rows / 5 * 5,
                static_cast<long long>(t.elapsed()));

    const QString sqlite3 = bench::findSqlite3("only the tools are timed");

    if (!runAll(sqlite3, path, dir, runs))
        return 1;
    Database::close();
    return 0;
}
