// The two custom lists of the source area, each with `rows` rows (100,000 by default), shown
// in the real window the way a user brings them up (the tab comes to the front, "刷新"):
//   bench_customlistview [rows]
// prints for each load the time until the rows are painted and the longest stall of the GUI
// thread (a 1 ms heartbeat timer; goal at most 100 ms), and the peak resident memory with both
// lists shown (goal at most 150 MB). Figures are printed, never judged here.
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "gui/lists/listview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/sourcearea.h"
#include "gui/source/customlisttab.h"
#include "guiprobe.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace sp;

namespace {

// `rows` prices, one per main code, and `rows` stock SKUs, 20 to a main code, as an import
// leaves them.
bool fill(int rows)
{
    QSqlDatabase db = Database::connection();
    db.transaction();
    QSqlQuery price(db);
    price.prepare(QStringLiteral("insert into TB_Source_Price (outer_id, Price) values (?, ?)"));
    QSqlQuery stock(db);
    stock.prepare(QStringLiteral("insert into TB_Source_Stock (outer_id, color, sku, "
                                 "outer_id_sku, oldcode, num) values (?, ?, ?, ?, ?, ?)"));
    for (int i = 0; i < rows; ++i) {
        price.addBindValue(QStringLiteral("PX%1").arg(i, 6, 10, QLatin1Char('0')));
        price.addBindValue(10 + (i % 3000) / 10.0);
        const int item = i / 20;
        const int sku = i % 20;
        const QString code = QStringLiteral("MX%1").arg(item, 5, 10, QLatin1Char('0'));
        stock.addBindValue(code);
        stock.addBindValue(bench::kColours.at(sku / 5 % bench::kColours.size()));
        stock.addBindValue(bench::kSizes.at(sku % bench::kSizes.size()));
        stock.addBindValue(QStringLiteral("%1-%2").arg(code).arg(sku));
        stock.addBindValue(QStringLiteral("H%1").arg(item));
        stock.addBindValue(i % 97);
        if (!price.exec() || !stock.exec()) {
            std::printf("insert failed: %s %s\n", qPrintable(price.lastError().text()),
                        qPrintable(stock.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

CustomListTab *tabOf(MainWindow &window, CustomListKind kind)
{
    for (CustomListTab *tab : window.findChildren<CustomListTab *>()) {
        if (tab->kind() == kind)
            return tab;
    }
    return nullptr;
}

struct Load
{
    long long ms = 0;
    long long longestStall = 0;
    int rows = 0;
};

// One load as `start` begins it, until its rows are painted, with the heartbeat running.
Load timeLoad(CustomListTab *tab, const std::function<void()> &start)
{
    const bench::Timed t =
        bench::timeLanding(tab, &CustomListTab::loaded, start, [tab] { return tab->isLoading(); });
    return {t.ms, t.longestStall, tab->list()->listModel()->rowCount()};
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    QTemporaryDir dir;
    bench::PrintingPrompter prompts;
    if (!bench::startSeeded(
            dir, &prompts, [rows] { return fill(rows); },
            QStringLiteral("%1 price and %1 stock rows").arg(rows)))
        return 1;

    MainWindow window;
    window.resize(1400, 900);
    window.show();
    QApplication::processEvents();
    std::printf("RSS with the window shown: %.1f MB\n", bench::statusMb("VmRSS:"));
    QTabWidget *page = window.sourceArea()->page();
    const struct
    {
        CustomListKind kind;
        int index;
        const char *name;
    } lists[] = {{CustomListKind::Price, 1, "价格列表"}, {CustomListKind::Stock, 2, "库存列表"}};
    for (const auto &list : lists) {
        CustomListTab *tab = tabOf(window, list.kind);
        if (!tab) {
            std::printf("no tab for the %s\n", list.name);
            return 1;
        }
        const Load shown = timeLoad(tab, [&] { page->setCurrentIndex(list.index); });
        std::printf("%s shown: %d rows in %lld ms, longest GUI stall %lld ms (goal: at most "
                    "100 ms)\n",
                    list.name, shown.rows, shown.ms, shown.longestStall);
        for (int run = 1; run <= 2; ++run) {
            const Load again = timeLoad(tab, [&] { tab->refresh(); });
            std::printf("%s 刷新 run %d: %d rows in %lld ms, longest GUI stall %lld ms\n",
                        list.name, run, again.rows, again.ms, again.longestStall);
        }
        std::printf("RSS now %.1f MB, peak %.1f MB\n", bench::statusMb("VmRSS:"),
                    bench::statusMb("VmHWM:"));
    }
    std::printf("both lists shown: peak RSS %.1f MB (goal: at most 150 MB)\n",
                bench::statusMb("VmHWM:"));
    Database::close();
    return 0;
}
