// The comparison list in the main window over paired target and source SKUs, loaded the way
// the window loads it (rows read off the GUI thread, one model reset):
//   bench_comparisonview [pairs]          the longest stall of the GUI thread while the list
//                                         loads (a 1 ms heartbeat timer), goal at most 100 ms;
//   bench_comparisonview --memory [pairs] the peak resident memory with every pair shown
//                                         (100,000 by default), goal at most 150 MB.
// Figures are printed, never judged here.
#include "gui/target/comparisonview.h"
#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/target/comparison.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/mainwindow.h"
#include "gui/target/comparisonfilterbar.h"
#include "gui/target/formulatab.h"
#include "guiprobe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace sp;

namespace {

// `pairs` SKUs on each side, 20 to an item, each target SKU with one source partner by
// main code + colour + size; quantities and prices differ on most pairs.
bool fill(int pairs)
{
    QSqlDatabase db = Database::connection();
    db.transaction();
    for (const bool target : {true, false}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("insert into %1 (title, outer_id, color, sku, outer_id_sku, "
                                 "oldcode, num_iid, sku_id, num, price, approve_status, "
                                 "sku_properties, is_fenxiao, %2) "
                                 "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'onsale', ?, 0, %3)")
                      .arg(target ? QStringLiteral("TB_Object") : QStringLiteral("TB_Source"),
                           target ? QStringLiteral("UserID") : QStringLiteral("nick"),
                           target ? QStringLiteral("'u'") : QStringLiteral("'卖家'")));
        for (int i = 0; i < pairs; ++i) {
            const int item = i / 20;
            const int sku = i % 20;
            const QString code = QStringLiteral("MX%1").arg(item, 5, 10, QLatin1Char('0'));
            const QString colour = bench::kColours.at(sku / 5 % bench::kColours.size()) +
                                   QString::number(sku / 5 / bench::kColours.size());
            q.addBindValue(QStringLiteral("2026新款女装连衣裙 夏季 款号%1").arg(item));
            q.addBindValue(code);
            q.addBindValue(colour);
            q.addBindValue(bench::kSizes.at(sku % bench::kSizes.size()));
            q.addBindValue(QStringLiteral("%1-%2").arg(code).arg(sku));
            q.addBindValue(QStringLiteral("H%1").arg(item));
            q.addBindValue(QString::number(520000000000LL + item));
            q.addBindValue(QString::number(3000000000LL + i));
            q.addBindValue(target ? i % 97 : (i + 1) % 89);
            q.addBindValue(QStringLiteral("%1.%2").arg(10 + i % 300).arg(i % 100));
            q.addBindValue(QStringLiteral("1627207:28320:颜色分类:%1;20509:28314:尺码:%2")
                               .arg(colour, bench::kSizes.at(sku % bench::kSizes.size())));
            if (!q.exec()) {
                std::printf("insert failed: %s\n", qPrintable(q.lastError().text()));
                return false;
            }
        }
    }
    QSqlQuery account(db);
    account.exec(QStringLiteral("insert into _Account (UserName, Password, remark) "
                                "values ('u', '', '')"));
    Settings(db).setText(Setting::LastAccount, QStringLiteral("u"));
    return db.commit();
}

struct Load
{
    long long ms = 0;
    long long longestStall = 0;
    int rows = 0;
};

// One rebuild as "刷新" starts it, with a heartbeat on the GUI thread.
Load reload(MainWindow &window)
{
    ComparisonView *view = window.comparison()->view();
    const bench::Timed t = bench::timeLanding(
        view, &ComparisonView::reloaded, [&] { window.reloadComparison({}); },
        [view] { return view->isLoading(); });
    return {t.ms, t.longestStall, view->list()->listModel()->rowCount()};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool memory = argc > 1 && std::strcmp(argv[1], "--memory") == 0;
    const int pairs = argc > (memory ? 2 : 1) ? atoi(argv[memory ? 2 : 1])
                      : memory                ? 100000
                                              : 50000;
    QTemporaryDir dir;
    bench::PrintingPrompter prompts;
    if (!bench::startSeeded(
            dir, &prompts, [pairs] { return fill(pairs); },
            QStringLiteral("%1 target and %1 source SKUs").arg(pairs)))
        return 1;

    MainWindow window;
    window.resize(1400, 900);
    window.show();
    std::printf("RSS with the window shown: %.1f MB\n", bench::statusMb("VmRSS:"));
    // The window's own first load (_TimerShow), with the mode and formulas at start.
    QEventLoop first;
    QObject::connect(window.comparison()->view(), &ComparisonView::reloaded, &first,
                     &QEventLoop::quit);
    first.exec();
    std::printf("first load (仅显示有库存差异的宝贝): %d rows; RSS %.1f MB, peak %.1f MB\n",
                window.comparison()->view()->list()->listModel()->rowCount(),
                bench::statusMb("VmRSS:"), bench::statusMb("VmHWM:"));

    ComparisonController *c = window.comparison();
    if (memory) {
        c->filters()->setMode(ComparisonMode::All);
        const Load l = reload(window);
        std::printf("显示所有: %d rows in %lld ms; peak RSS %.1f MB, RSS now %.1f MB "
                    "(goal: peak at most 150 MB)\n",
                    l.rows, l.ms, bench::statusMb("VmHWM:"), bench::statusMb("VmRSS:"));
    } else {
        // Both formulas on and the uniqueness check on, as a seller runs it.
        FormulaSettings f;
        f.quantity = {true, 150, 1, QuantityRounding::Nearest};
        f.price = {true, 110, 50, PriceRounding::Cent};
        c->formulas()->setSettings(f);
        for (const ComparisonMode mode : {ComparisonMode::Differing, ComparisonMode::All}) {
            c->filters()->setMode(mode);
            for (int run = 1; run <= 3; ++run) {
                const Load l = reload(window);
                std::printf("%s run %d: %d rows in %lld ms, longest GUI stall %lld ms "
                            "(goal: at most 100 ms)\n",
                            mode == ComparisonMode::All ? "显示所有" : "仅显示有库存差异的宝贝",
                            run, l.rows, l.ms, l.longestStall);
            }
        }
    }
    Database::close();
    return 0;
}
