// Times delisting and listing against a generated shop: ROWS items without SKUs, one call
// each, with the real 200 ms pause between an answer and the next call; then the same calls
// through a bare client (the shop's answer times). Goal: job <= 1.05 x ROWS x (answer + 200 ms).
// Planned and immediate listing run the same row job with another method and row source.
//
//   bench_listingjobs [ROWS=1000]
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/listingjob.h"
#include "jobtiming.h"

#include <QCoreApplication>
#include <QSqlQuery>

#include <cstdlib>

using namespace sp;

namespace {

// The items of the seller's list with their quantities (at least one each).
QList<ListingRow> listedRows()
{
    QList<ListingRow> rows;
    QSqlQuery q(Database::connection());
    // The shop refuses to list an item with no quantity; some generated items have none.
    q.exec(QStringLiteral("update TB_Object set num = 1 where num <= 0"));
    q.exec(QStringLiteral("select Uniqid, num_iid, num from TB_Object where UserID = '%1' "
                          "order by Uniqid")
               .arg(bench::kGeneratedSeller));
    while (q.next())
        rows.append({bench::kGeneratedSeller, q.value(0).toString(), q.value(1).toString(),
                     q.value(2).toString(), QString()});
    return rows;
}

bool timeKind(ListingKind kind, const QList<ListingRow> &rows, const TopContext &context,
              qint64 *jobMs)
{
    ListingJob job(kind);
    job.setRows(rows);
    const std::optional<qint64> ms = bench::timeJob(job, context);
    if (!ms)
        return false;
    *jobMs = *ms;
    return true;
}

qint64 timeBare(ListingKind kind, const QList<ListingRow> &rows, const TopContext &context)
{
    const ListingJob named(kind);
    const QString method = named.methodName();
    return bench::timeBareRequests(ListingJobKind(kind), context, int(rows.size()), [&](int n) {
        const ListingRow &r = rows.at(n - 1);
        TopRequest t(method, TopRequest::Session::Seller);
        t.add(QStringLiteral("num_iid"), r.numIid);
        if (kind == ListingKind::Listing)
            t.add(QStringLiteral("num"), r.quantity);
        return t;
    });
}

// Delists every item, lists it again, then sends the same two rounds through a bare client
// (each round leaves the shop as the next one needs it) and prints both ratios.
bool run(const TopContext &context)
{
    if (!bench::downloadTarget(context))
        return false;
    const QList<ListingRow> rows = listedRows();
    qint64 delistMs = 0;
    qint64 listMs = 0;
    if (!timeKind(ListingKind::Delisting, rows, context, &delistMs) ||
        !timeKind(ListingKind::Listing, rows, context, &listMs))
        return false;
    const qint64 delistAnswers = timeBare(ListingKind::Delisting, rows, context);
    const qint64 listAnswers = timeBare(ListingKind::Listing, rows, context);
    bench::printPacedRatio("delisting", rows.size(), delistMs, delistAnswers);
    bench::printPacedRatio("listing", rows.size(), listMs, listAnswers);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    return bench::runOnGeneratedShop(argc > 1 ? std::atoi(argv[1]) : 1000, run);
}
