// Times the address list's multi-row commands on a list of 50,000 addresses in a fresh
// database file. Each command runs in one transaction and should take well under a second;
// listing with the cross-list filter should take under half a second.
//
//   bench_addresscommands [ROWS=50000]
#include "core/db/database.h"
#include "core/source/addressgroups.h"
#include "core/source/addresslist.h"
#include "core/source/merchantcodes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace sp;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir dir;
    const auto opened = Database::open(dir.filePath(QStringLiteral("TBData/TBData.db")));
    if (!opened.ok()) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.message));
        return 1;
    }
    QSqlDatabase db = Database::connection();
    const qint64 source =
        AddressGroups(db, ListKind::Source).idOf(QStringLiteral("默认组")).value();
    const qint64 target =
        AddressGroups(db, ListKind::Target).idOf(QStringLiteral("默认组")).value();
    QList<qint64> sourceIds;
    QList<qint64> targetIds;
    db.transaction();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, bCheck, outer_id, outer_id2, "
                             "num_iid, title, detail_url, approve_status, nick) "
                             "values (?, ?, 1, ?, '', ?, ?, ?, 'onsale', 'n')"));
    for (int i = 0; i < rows; ++i) {
        for (int tag = 0; tag < 2; ++tag) {
            q.addBindValue(tag);
            q.addBindValue(tag == 0 ? source : target);
            q.addBindValue(QStringLiteral("C%1").arg(tag == 0 ? i : i * 2));
            q.addBindValue(QString::number(1000000 + i));
            q.addBindValue(QStringLiteral("夏季新款连衣裙 %1 AB-%2").arg(i).arg(i));
            q.addBindValue(QStringLiteral("http://item.example/%1").arg(i));
            q.exec();
            (tag == 0 ? sourceIds : targetIds) << q.lastInsertId().toLongLong();
        }
    }
    db.commit();

    const AddressList list(db, ListKind::Source);
    const MerchantCodes sourceCodes(db, ListKind::Source);
    const MerchantCodes targetCodes(db, ListKind::Target);
    std::vector<std::pair<qint64, bool>> checks;
    for (qint64 id : sourceIds)
        checks.emplace_back(id, id % 2 == 0);
    const std::vector<std::pair<const char *, std::function<bool()>>> steps = {
        {"save ticks", [&] { return list.saveChecks(checks).ok; }},
        {"generate codes", [&] { return sourceCodes.generate(sourceIds).ok; }},
        {"cut codes from titles", [&] { return sourceCodes.cutFromTitles(sourceIds).ok; }},
        {"codes from source titles", [&] { return targetCodes.fromSourceTitles(targetIds).ok; }},
        {"set codes to none", [&] { return targetCodes.setNone(targetIds).ok; }},
        {"clear codes", [&] { return targetCodes.clear(targetIds).ok; }},
        {"list, missing in other",
         [&] {
             return !AddressList(db, ListKind::Target).rows({{}, {}, true}).empty();
         }},
        {"list, keyword",
         [&] {
             return !list.rows({{}, QStringLiteral("AB-1"), false}).empty();
         }},
        {"move to group", [&] { return list.moveToGroup(sourceIds, source).ok; }},
        {"delete rows", [&] { return list.deleteRows(sourceIds).ok; }},
    };
    for (const auto &[name, run] : steps) {
        QElapsedTimer t;
        t.start();
        const bool ok = run();
        std::printf("%-26s %6lld ms  %s\n", name, static_cast<long long>(t.elapsed()),
                    ok ? "ok" : "FAILED");
    }
    Database::close();
    return 0;
}
