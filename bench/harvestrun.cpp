// Harvests a generated shop of 100 result pages from topsim with the paced page job and
// compares the run's time with what it cannot avoid: the pacing between pages plus topsim's
// answer times (each page's request to its whole answer). What is left is the job's own cost:
// reading the pages, arming the timers. Goal: at most 1.05 x.
//
//   bench_harvestrun [PAGES=100] [LAYOUT=0]
#include "core/base/timing.h"
#include "core/source/pageharvestjob.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

using namespace sp;

namespace {

int pageSize(int layout)
{
    return layout == 1 ? 20 : layout == 4 ? 30 : 24;
}

// Starts topsim on a free port; the port, or 0.
int startTopsim(QProcess &sim, const QString &world)
{
    sim.start(QStringLiteral(SP_TOPSIM_PATH),
              {QStringLiteral("--world"), world, QStringLiteral("--port"), QStringLiteral("0")});
    const QByteArray prefix = "topsim listening on 127.0.0.1:";
    while (sim.waitForReadyRead(15000) || sim.canReadLine()) {
        if (!sim.canReadLine())
            continue;
        const QByteArray line = sim.readLine().trimmed();
        return line.startsWith(prefix) ? line.mid(prefix.size()).toInt() : 0;
    }
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 100;
    const int layout = argc > 2 ? std::atoi(argv[2]) : 0;
    if (pages < 1 || layout < 0 || layout >= ShopTypeCount)
        return std::fprintf(stderr, "usage: bench_harvestrun [PAGES>=1] [LAYOUT 0-4]\n"), 2;

    QTemporaryDir world;
    QProcess gen;
    gen.start(QStringLiteral(SP_TOPSIM_PATH),
              {QStringLiteral("--generate"), world.path(), QStringLiteral("--items"),
               QString::number(pages * pageSize(layout)), QStringLiteral("--skus-per-item"),
               QStringLiteral("0"), QStringLiteral("--layout"), QString::number(layout)});
    if (!gen.waitForFinished(60000) || gen.exitCode() != 0)
        return std::fprintf(stderr, "topsim --generate failed\n"), 1;
    QProcess sim;
    const int port = startTopsim(sim, world.path());
    if (port <= 0)
        return std::fprintf(stderr, "topsim did not start\n"), 1;
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::number(port);
    const QString shop = base + QStringLiteral("/shop/benchsupplier.taobao.com");
    const ShopType type = ShopType(layout);
    const HarvestAddresses addresses{base + QStringLiteral("/item.htm?id="),
                                     base + QStringLiteral("/mall/item.htm?id="),
                                     QStringLiteral("taobao.com"), QStringLiteral("tmall.com")};

    PageHarvestJob job(addresses);
    QEventLoop loop;
    QElapsedTimer timer;
    HarvestStep end;
    int sent = 0;
    // topsim's answer time of a page: from its request to the whole page at the job.
    qint64 askedAt = 0;
    qint64 answersNs = 0;
    QObject::connect(&job, &PageHarvestJob::requestSent, &loop, [&] {
        ++sent;
        askedAt = timer.nsecsElapsed();
    });
    QObject::connect(&job, &PageHarvestJob::pageArrived, &loop,
                     [&] { answersNs += timer.nsecsElapsed() - askedAt; });
    QObject::connect(&job, &PageHarvestJob::ended, &loop, [&](const HarvestStep &s) {
        end = s;
        loop.quit();
    });
    timer.start();
    job.start(type, shop, QString());
    loop.exec();
    const double runMs = double(timer.nsecsElapsed()) / 1e6;
    const double answersMs = double(answersNs) / 1e6;
    if (end.kind != HarvestStep::Ask || sent != pages)
        return std::fprintf(stderr, "the run did not read %d pages: %d sent, %s\n", pages, sent,
                            qPrintable(end.message)),
               1;

    const double pacingMs = double(pages - 1) * Timing::ms(PageHarvestJob::kPacingMs);
    const double floorMs = pacingMs + answersMs;
    const double ratio = runMs / floorMs;
    std::printf("layout %d, %d pages, %lld lines: run %.1f ms; pacing %.1f ms + topsim's answers "
                "%.1f ms = %.1f ms; ratio %.3f (goal: at most 1.05) %s\n",
                layout, pages, static_cast<long long>(job.lines().size()), runMs, pacingMs,
                answersMs, floorMs, ratio, ratio <= 1.05 ? "ok" : "TOO SLOW");
    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
