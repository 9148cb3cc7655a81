// Times a whole source download against a generated supplier shop: BATCHES requests of 20 ids
// with the real 200 ms pause between them, then the same requests through a bare client (the
// shop's answer times). Goal: job <= 1.05 x (batches x pause + answer times).
//
//   bench_sourcerun [BATCHES=250] [SKUS_PER_ITEM=5]
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/source/sourcedownloadjob.h"
#include "core/top/topclient.h"
#include "jobtiming.h"
#include "simjobs.h"
#include "topsimprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace sp;
using sp::test::TopsimProcess;

namespace {

// The generator's supplier items start here.
constexpr qint64 kFirstId = 10000000;

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    const int batches = argc > 1 ? std::atoi(argv[1]) : 250;
    const int skus = argc > 2 ? std::atoi(argv[2]) : 5;
    const int items = batches * 20;
    QTemporaryDir dir;
    const std::unique_ptr<TopsimProcess> simRun =
        bench::startGeneratedShop(dir, {QStringLiteral("--items"), QString::number(items),
                                        QStringLiteral("--skus-per-item"), QString::number(skus)});
    if (!simRun)
        return 1;
    TopsimProcess &sim = *simRun;
    bench::addTickedAddresses(0, kFirstId, items);

    const TopContext context = test::SimContext(sim);

    SourceDownloadJob job;
    const std::optional<qint64> jobMs = bench::timeJob(job, context);
    if (!jobMs)
        return 1;

    const qint64 rawMs =
        bench::timeBareRequests(TopJobKind::SourceDownload, context, batches, [](int batch) {
            return bench::itemsBatchRequest(batch, kFirstId, TopRequest::Session::None);
        });

    const double budget = double(batches) * Job::kPacingMs + rawMs;
    std::printf("batches %d, items %d, rows stored %d, codes %d\n", batches, items,
                job.summary().rows, job.summary().codesCopied);
    std::printf("job %lld ms, answers %lld ms, pauses %d ms: job / (pauses + answers) = %.3f "
                "(goal <= 1.05)\n",
                static_cast<long long>(*jobMs), static_cast<long long>(rawMs),
                batches * Job::kPacingMs, *jobMs / budget);
    Database::close();
    return 0;
}
