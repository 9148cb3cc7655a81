// The program's own work per row of the stock upload and the price upload, each started
// through its window controller as the user starts it, with LISTED rows in the comparison
// list of which ROWS are ticked (spread evenly, so finding a row walks half the list on
// average).
//
// What is measured: a run with no pause between an answer and the next request, from the
// click to the last row done, less the time each request was out (from its body leaving to
// its answer arriving, both seen through the debug log on the window's thread: connection,
// shop and decoding). What is left, per row, is the program's own work: handling the answer,
// writing the record, finding the row in the list (whether it is still ticked, then its new
// value and tick), building and signing the next request, and the start's share. Each upload
// runs with only its ROWS rows listed and with LISTED rows listed: the difference is what the
// length of the list costs. Goal: at most 5 ms per row with 50,000 rows listed.
//
//   bench_uploadownwork [ROWS=1000] [LISTED=50000] [RUNS=3] [PACING_MS=0]
// (with PACING_MS=200, the real pause, the rest also holds the pacing timer's lateness)
#include "core/base/appconfig.h"
#include "core/base/money.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/shell/processstate.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/stockuploadjob.h"
#include "core/target/comparison.h"
#include "core/top/topdebuglog.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/priceuploadcontroller.h"
#include "gui/shell/stockuploadcontroller.h"
#include "gui/target/comparisonview.h"
#include "jobtiming.h"
#include "windowtests.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace sp;

namespace {

// Answers every question with Yes and prints every message.
class YesPrompter final : public Prompter
{
public:
    void message(const QString &, const QString &text, PromptIcon) override
    {
        std::printf("message: %s\n", qPrintable(text));
    }
    bool ask(const QString &, const QString &, PromptIcon) override { return true; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    void setClipboardText(const QString &) override {}
    bool openUrl(const QString &) override { return false; }
};

struct Record
{
    QString key;
    QString numIid;
    qint64 num = 0;
    qint64 cents = 0;
};

QList<Record> records()
{
    QList<Record> out;
    QSqlQuery q(Database::connection());
    q.exec(QStringLiteral("select Uniqid, num_iid, num, price from TB_Object order by Uniqid"));
    while (q.next())
        out.append({q.value(0).toString(), q.value(1).toString(), q.value(2).toLongLong(),
                    Money::parseCents(q.value(3).toString()).value_or(0)});
    return out;
}

// `listed` rows (at least the records), the records' rows ticked and spread evenly among
// unticked rows of other keys. Stock: one more than the shop holds; price: one cent dearer.
std::vector<ListRow> listRows(const QList<Record> &ticked, int listed)
{
    listed = std::max(listed, int(ticked.size()));
    std::vector<ListRow> rows(static_cast<size_t>(listed));
    for (int i = 0; i < listed; ++i) {
        ListRow &r = rows[size_t(i)];
        r.caption = bench::kGeneratedSeller;
        r.subItems = QStringList(ComparisonList::kKey + 1, QString());
        r.setCell(ComparisonList::kTitle, QStringLiteral("2026新款女装连衣裙 夏季 款号%1").arg(i));
        r.setCell(ComparisonList::kNum, QStringLiteral("5"));
        r.setCell(ComparisonList::kSourceNum, QStringLiteral("6"));
        r.setCell(ComparisonList::kPrice, QStringLiteral("10.00"));
        r.setCell(ComparisonList::kSourcePrice, QStringLiteral("10.01"));
        r.setCell(ComparisonList::kNumIid, QString::number(990000000LL + i));
        r.setCell(ComparisonList::kKey, QStringLiteral("L%1").arg(i));
    }
    const qsizetype n = ticked.size();
    for (qsizetype i = 0; i < n; ++i) {
        const Record &rec = ticked.at(i);
        ListRow &r = rows[size_t((i + 1) * listed / n - 1)];
        r.setCell(ComparisonList::kNum, QString::number(rec.num));
        r.setCell(ComparisonList::kSourceNum, QString::number(rec.num + 1));
        r.setCell(ComparisonList::kPrice, Money::text(rec.cents));
        r.setCell(ComparisonList::kSourcePrice, Money::text(rec.cents + 1));
        r.setCell(ComparisonList::kNumIid, rec.numIid);
        r.setCell(ComparisonList::kKey, rec.key);
        r.checked = true;
    }
    return rows;
}

// The list's reload that a job's end starts has come back.
void waitForReload(MainWindow &window)
{
    ComparisonView *view = window.comparison()->view();
    if (!view->isLoading())
        return;
    QEventLoop loop;
    QObject::connect(view, &ComparisonView::reloaded, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Timed
{
    double totalMs = -1; // from the click to the last row done
    double outMs = 0;    // requests out: from each request's body to its answer
};

// One run from the click to the last row done. Each request body and each answer passes the
// debug log when they leave and arrive on the window's thread: the time between them is the
// request's (connection, shop, decoding); all the rest is the program's own.
Timed timeUpload(MainWindow &window, RowJob *job, const std::function<bool()> &start, int rows,
                 int pacingMs)
{
    job->setPacingMs(pacingMs);
    QEventLoop loop;
    QElapsedTimer t;
    qint64 lastDone = -1;
    qint64 sentAt = -1;
    qint64 outNs = 0;
    int done = 0;
    JobEnd end;
    TopDebugLog::setSink([&](const QString &text) {
        const qint64 now = t.nsecsElapsed();
        if (text.endsWith(QLatin1String("&sign=****"))) {
            sentAt = now;
        } else if (sentAt >= 0) {
            outNs += now - sentAt;
            sentAt = -1;
        }
    });
    const auto doneConnection = QObject::connect(job, &RowJob::rowDone, &loop, [&] {
        ++done;
        lastDone = t.nsecsElapsed();
    });
    const auto endConnection = QObject::connect(job, &Job::ended, &loop, [&](const JobEnd &e) {
        end = e;
        loop.quit();
    });
    t.start();
    const bool started = start();
    if (started)
        loop.exec();
    TopDebugLog::setSink({});
    QObject::disconnect(doneConnection);
    QObject::disconnect(endConnection);
    waitForReload(window);
    if (!started || end.kind != JobEndKind::Completed || done != rows) {
        std::fprintf(stderr, "the upload ended after %d of %d rows: %s\n", done, rows,
                     qPrintable(end.message));
        return {};
    }
    return {double(lastDone) / 1e6, double(outNs) / 1e6};
}

struct Upload
{
    const char *name;
    RowJob *job;
    std::function<bool()> start;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qRegisterMetaType<JobEnd>();
    qRegisterMetaType<JobProgress>();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int listed = argc > 2 ? std::atoi(argv[2]) : 50000;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    // With the real pause the rest also holds how late the pacing timer fires.
    const int pacingMs = argc > 4 ? std::atoi(argv[4]) : 0;
    YesPrompter prompts;
    setPrompter(&prompts);

    QTemporaryDir dir;
    const std::unique_ptr<test::TopsimProcess> sim =
        bench::startGeneratedShop(dir, {QStringLiteral("--items"), QString::number(rows),
                                        QStringLiteral("--skus-per-item"), QStringLiteral("0")});
    if (!sim)
        return 1;
    bench::addTickedAddresses(1, bench::kGeneratedTargetId, rows);
    const TopContext context =
        test::SimContext(*sim, bench::kGeneratedSession, bench::kGeneratedSeller);
    if (!bench::downloadTarget(context))
        return 1;
    const QList<Record> ticked = records();
    if (ticked.size() != rows) {
        std::fprintf(stderr, "the download left %lld records\n",
                     static_cast<long long>(ticked.size()));
        return 1;
    }

    MainWindow window;
    // The window's first refresh and list load come before anything else.
    if (!test::showSettled(&window)) {
        std::fprintf(stderr, "the window did not settle\n");
        return 1;
    }
    waitForReload(window);
    processState().currentAccount = bench::kGeneratedSeller;
    processState().sessionKey = bench::kGeneratedSession;
    auto *price = window.findChild<PriceUploadController *>();
    ListModel *list = window.objectArea()->comparisonList()->listModel();

    const QList<Upload> uploads{
        {"stock upload", window.stockUpload()->job(),
         [&] { return window.stockUpload()->UploadClick(); }},
        {"price upload", price->job(), [&] { return price->UpdatePriceClick(); }},
    };
    for (const Upload &u : uploads) {
        for (const int shown : {rows, listed}) {
            std::vector<double> perRow;
            for (int run = 1; run <= runs; ++run) {
                list->setRows(listRows(ticked, shown));
                const Timed timed = timeUpload(window, u.job, u.start, rows, pacingMs);
                if (timed.totalMs < 0)
                    return 1;
                const double pausesMs = double(rows - 1) * pacingMs;
                perRow.push_back((timed.totalMs - timed.outMs - pausesMs) / rows);
                std::printf("%s, %d rows listed, run %d: %d rows in %.0f ms, requests out "
                            "%.0f ms, pauses %.0f ms: own work %.3f ms per row\n",
                            u.name, shown, run, rows, timed.totalMs, timed.outMs, pausesMs,
                            perRow.back());
            }
            std::sort(perRow.begin(), perRow.end());
            std::printf("%s, %d rows listed: median own work %.3f ms per row (goal <= 5 ms)\n",
                        u.name, shown, perRow.at(perRow.size() / 2));
        }
    }
    Database::close();
    return 0;
}
