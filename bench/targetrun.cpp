// Times the two target downloads against a generated shop. The download by the target
// address list: BATCHES requests of 20 ids with the real 100 ms pause between them, then the
// same requests through a bare client (the shop's answer times). The download by codes: CODES
// main merchant codes, one request each. Goal: job <= 1.05 x (requests x pause + answers).
//
//   bench_targetrun [BATCHES=250] [SKUS_PER_ITEM=5] [CODES=100]
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/target/targetbysourcejob.h"
#include "core/target/targetdownloadjob.h"
#include "core/top/topclient.h"
#include "jobtiming.h"
#include "simjobs.h"
#include "topsimprocess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace sp;
using sp::test::TopsimProcess;

namespace {

// The generator's target items start here; their codes are B000000, B000001, ...
constexpr qint64 kFirstId = 20000000;
const QString kNick = QStringLiteral("bench-seller");
const QString kSession = QStringLiteral("bench-seller-session");

QString code(int index)
{
    return QStringLiteral("B%1").arg(index, 6, 10, QLatin1Char('0'));
}

void report(const char *what, int requests, qint64 jobMs, qint64 rawMs, int rows)
{
    const double budget = double(requests) * TargetJobBase::kTargetPacingMs + rawMs;
    std::printf("%s: %d requests, %d rows; job %lld ms, answers %lld ms, pauses %d ms: "
                "job / (pauses + answers) = %.3f (goal <= 1.05)\n",
                what, requests, rows, static_cast<long long>(jobMs), static_cast<long long>(rawMs),
                requests * TargetJobBase::kTargetPacingMs, jobMs / budget);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    const int batches = argc > 1 ? std::atoi(argv[1]) : 250;
    const int skus = argc > 2 ? std::atoi(argv[2]) : 5;
    const int codes = argc > 3 ? std::atoi(argv[3]) : 100;
    const int items = batches * 20;
    QTemporaryDir dir;
    const std::unique_ptr<TopsimProcess> simRun =
        bench::startGeneratedShop(dir, {QStringLiteral("--items"), QString::number(items),
                                        QStringLiteral("--skus-per-item"), QString::number(skus)});
    if (!simRun)
        return 1;
    TopsimProcess &sim = *simRun;
    bench::addTickedAddresses(1, kFirstId, items);
    QSqlDatabase db = Database::connection();
    QSqlQuery q(db);

    const TopContext context = test::SimContext(sim, kSession, kNick);

    TargetDownloadJob byTarget;
    const std::optional<qint64> byTargetMs = bench::timeJob(byTarget, context);
    if (!byTargetMs)
        return 1;
    const qint64 byTargetRaw =
        bench::timeBareRequests(TopJobKind::TargetByTarget, context, batches, [](int batch) {
            return bench::itemsBatchRequest(batch, kFirstId, TopRequest::Session::Seller);
        });

    // The download by codes refuses to run beside a target address list.
    q.exec(QStringLiteral("delete from TB_URL"));
    q.exec(QStringLiteral("insert into TB_Source (title, num_iid) values ('源', '1')"));
    db.transaction();
    q.prepare(QStringLiteral("insert into TB_URL (Tag, uGroup, bCheck, outer_id) "
                             "values (0, 1, 1, ?)"));
    for (int i = 0; i < codes; ++i) {
        q.addBindValue(code(i));
        q.exec();
    }
    db.commit();
    TargetBySourceJob bySource;
    const std::optional<qint64> bySourceMs = bench::timeJob(bySource, context);
    if (!bySourceMs)
        return 1;
    const qint64 bySourceRaw =
        bench::timeBareRequests(TopJobKind::TargetBySource, context, codes, [](int n) {
            TopRequest r(QStringLiteral("taobao.items.custom.get"), TopRequest::Session::Seller);
            r.add(QStringLiteral("outer_id"), code(n - 1))
                .add(QStringLiteral("fields"), TargetBySourceJob::fields());
            return r;
        });

    std::printf("items %d, SKUs an item %d\n", items, skus);
    report("by target list", batches, *byTargetMs, byTargetRaw, byTarget.summary().rows);
    report("by codes", codes, *bySourceMs, bySourceRaw, bySource.summary().rows);
    q = QSqlQuery();
    db = QSqlDatabase();
    Database::close();
    return 0;
}
