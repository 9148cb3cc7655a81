// Fills, sorts and exports a list of 100,000 rows the way the comparison and source lists do,
// and prints how long each step takes. The window must stay responsive, so each figure should
// stay well under a second.
#include "core/lists/listexport.h"
#include "gui/lists/listview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace sp;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    std::vector<ListRow> data;
    data.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        ListRow r;
        r.caption = QStringLiteral("店铺%1").arg(i % 7);
        r.subItems = {QStringLiteral("宝贝标题 %1").arg(i),
                      QStringLiteral("A%1").arg(rows - i),
                      QStringLiteral("红色"),
                      QStringLiteral("XL"),
                      QString::number(i % 997),
                      QString::number((i % 5000) / 100.0, 'f', 2),
                      QString::number(i)};
        data.push_back(std::move(r));
    }
    ListView view(QStringLiteral("_Bench"));
    view.setColumns({{QStringLiteral("帐号")},
                     {QStringLiteral("标题")},
                     {QStringLiteral("编码")},
                     {QStringLiteral("颜色")},
                     {QStringLiteral("尺码")},
                     {QStringLiteral("数量")},
                     {QStringLiteral("价格")}});
    view.resize(1000, 700);
    view.show();

    QElapsedTimer t;
    t.start();
    view.listModel()->setRows(data);
    QApplication::processEvents();
    std::printf("fill %d rows: %lld ms\n", rows, static_cast<long long>(t.restart()));
    view.sortByListColumn(5); // numbers
    QApplication::processEvents();
    std::printf("sort by a number column: %lld ms\n", static_cast<long long>(t.restart()));
    view.sortByListColumn(2); // texts
    QApplication::processEvents();
    std::printf("sort by a text column: %lld ms\n", static_cast<long long>(t.restart()));

    std::vector<const ListRow *> all;
    for (const ListRow &r : view.listModel()->rows())
        all.push_back(&r);
    QTemporaryDir dir;
    const auto saved = ListExport::saveCsv(dir.filePath(QStringLiteral("x.csv")), all, 6);
    std::printf("save as GBK CSV: %lld ms (%s)\n", static_cast<long long>(t.restart()),
                saved.ok ? "ok" : "failed");
    return saved.ok ? 0 : 1;
}
