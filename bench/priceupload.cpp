// Times the price upload against a generated shop: ROWS rows (items without SKUs, one
// taobao.item.price.update each) with the real 200 ms pause between an answer and the next
// call, then the same calls through a bare client (the shop's answer times).
// Goal: job <= 1.05 x ROWS x (answer + 200 ms).
//
//   bench_priceupload [ROWS=1000]
#include "core/base/money.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/priceuploadjob.h"
#include "core/target/targetdownloadjob.h"
#include "jobtiming.h"
#include "simjobs.h"
#include "topsimprocess.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace sp;

namespace {

constexpr qint64 kFirstId = 20000000; // the generator's target items
const QString kNick = QStringLiteral("bench-seller");
const QString kSession = QStringLiteral("bench-seller-session"); // with price rights

// Downloads the shop's items, then uploads every row one cent dearer and prints the figures.
bool run(const TopContext &context)
{
    TargetDownloadJob download;
    if (!bench::timeJob(download, context))
        return false;

    QList<PriceRow> input;
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select Uniqid, num_iid, price from TB_Object where UserID = '%1' "
                          "order by Uniqid")
               .arg(kNick));
    while (q.next()) {
        PriceRow r;
        r.account = kNick;
        r.key = q.value(0).toString();
        r.numIid = q.value(1).toString();
        const auto cents = Money::parseCents(q.value(2).toString());
        r.oldPrice = Money::text(cents.value_or(0));
        r.price = Money::text(cents.value_or(0) + 1);
        input.append(r);
    }
    q = QSqlQuery();
    PriceUploadJob job;
    job.setRows(input);
    const std::optional<qint64> jobMs = bench::timeJob(job, context);
    if (!jobMs)
        return false;
    const qint64 rawMs =
        bench::timeBareRequests(TopJobKind::PriceUpload, context, int(input.size()), [&](int n) {
            const PriceRow &r = input.at(n - 1);
            TopRequest t(QStringLiteral("taobao.item.price.update"), TopRequest::Session::Seller);
            t.add(QStringLiteral("num_iid"), r.numIid).add(QStringLiteral("price"), r.oldPrice);
            return t;
        });
    const double budget = double(input.size()) * Job::kPacingMs + double(rawMs);
    std::printf("price upload: %lld rows; job %lld ms, answers %lld ms, pauses %lld ms: "
                "job / (pauses + answers) = %.3f (goal <= 1.05)\n",
                static_cast<long long>(input.size()), static_cast<long long>(*jobMs),
                static_cast<long long>(rawMs),
                static_cast<long long>(input.size()) * Job::kPacingMs, *jobMs / budget);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
    QTemporaryDir dir;
    const std::unique_ptr<test::TopsimProcess> sim =
        bench::startGeneratedShop(dir, {QStringLiteral("--items"), QString::number(rows),
                                        QStringLiteral("--skus-per-item"), QStringLiteral("0")});
    if (!sim)
        return 1;
    const TopContext context = test::SimContext(*sim, kSession, kNick);
    // The shop's items in TB_Object, as the target download leaves them.
    bench::addTickedAddresses(1, kFirstId, rows);
    if (!run(context))
        return 1;
    Database::close();
    return 0;
}
