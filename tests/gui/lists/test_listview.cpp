#include "core/codec/gbk.h"
#include "gui/lists/listview.h"
#include "gui/lists/rowstripe.h"
#include "scriptedprompter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace sp;

namespace {

std::vector<ListRow> numberedRows(int n)
{
    std::vector<ListRow> rows;
    rows.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        ListRow r;
        r.caption = QStringLiteral("宝贝%1").arg(i);
        r.subItems = {QString::number(i % 97), QStringLiteral("code%1").arg(i),
                      QString::number(100000 + i)}; // last one: hidden key
        rows.push_back(r);
    }
    return rows;
}

QStringList column(const ListModel *m, int subItem)
{
    QStringList out;
    for (const ListRow &r : m->rows())
        out.append(r.cell(subItem));
    return out;
}

} // namespace

class TestListView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cellsStripeAndTick();
    void stripeColours();
    void headerClicksAlternateAndKeepSelection();
    void copyColumn();
    void saveSelectedAs();
    void saveCancelledWritesNothing();
    void fillManyRowsByReset();
    void removeRows();
    void rowOfKeyFollowsTheRows();

private:
    void setUpView();

    ScriptedPrompter m_prompter;
    QTemporaryDir m_dir;
    std::unique_ptr<ListView> m_view;
};

void TestListView::initTestCase()
{
    setPrompter(&m_prompter);
}

void TestListView::init()
{
    m_prompter.clear();
    setUpView();
}

void TestListView::setUpView()
{
    m_view = std::make_unique<ListView>(QStringLiteral("_RzListViewTest"));
    m_view->setColumns({{QStringLiteral("宝贝名称"), 200},
                        {QStringLiteral("数量"), 40},
                        {QStringLiteral("编码"), -1},
                        {QString(), 0}});
    m_view->listModel()->setCheckable(true);
    m_view->resize(600, 400);
    m_view->show();
}

void TestListView::cellsStripeAndTick()
{
    std::vector<ListRow> rows = numberedRows(7);
    rows[1].checked = true;
    m_view->listModel()->setRows(rows);
    ListModel *m = m_view->listModel();
    QCOMPARE(m->index(2, 0).data().toString(), QStringLiteral("宝贝2"));
    QCOMPARE(m->index(2, 2).data().toString(), QStringLiteral("code2"));
    QCOMPARE(m->index(1, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);
    QCOMPARE(m->index(6, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(240, 255, 240));
    QCOMPARE(m->index(2, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 240, 240));
    QVERIFY(m_view->isColumnHidden(3));

    QSignalSpy toggled(m, &ListModel::rowCheckToggled);
    QVERIFY(m->setData(m->index(3, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m->row(3).checked);
    QCOMPARE(toggled.count(), 1);
    m_view->listModel()->setStriped(false);
    QVERIFY(!m->index(0, 1).data(Qt::BackgroundRole).isValid());
}

void TestListView::stripeColours()
{
    const QRgb expected[6] = {0xF0FFF0, 0xFFFFF0, 0xFFF0F0, 0xF0FFFF, 0xF0F0FF, 0xFFF0FF};
    for (int i = 0; i < 12; ++i)
        QCOMPARE(SetFillColor(i), QColor(expected[i % 6]));
}

void TestListView::headerClicksAlternateAndKeepSelection()
{
    ListModel *m = m_view->listModel();
    std::vector<ListRow> rows;
    for (const char *n : {"10", "9", "100", "abc"}) {
        ListRow r;
        r.caption = QString::fromLatin1(n);
        r.subItems = {QString::fromLatin1(n)};
        rows.push_back(r);
    }
    m->setRows(rows);
    m_view->selectionModel()->select(m->index(1, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QPoint header = m_view->header()->sectionViewportPosition(1) > 0
                              ? QPoint(m_view->header()->sectionViewportPosition(1) + 5, 5)
                              : QPoint(205, 5);
    QTest::mouseClick(m_view->header()->viewport(), Qt::LeftButton, {}, header);
    // Descending first: text "abc" vs numbers compares as text, numbers by value.
    QCOMPARE(column(m, 0), (QStringList{QStringLiteral("abc"), QStringLiteral("100"),
                                        QStringLiteral("10"), QStringLiteral("9")}));
    QCOMPARE(m_view->selectedListRows().size(), size_t(1));
    QCOMPARE(m_view->selectedListRows().front()->caption, QStringLiteral("9"));
    QTest::mouseClick(m_view->header()->viewport(), Qt::LeftButton, {}, header);
    QCOMPARE(column(m, 0), (QStringList{QStringLiteral("9"), QStringLiteral("10"),
                                        QStringLiteral("100"), QStringLiteral("abc")}));

    m_view->setSortOnHeaderClick(false);
    QTest::mouseClick(m_view->header()->viewport(), Qt::LeftButton, {}, header);
    QCOMPARE(column(m, 0).first(), QStringLiteral("9"));
}

void TestListView::copyColumn()
{
    m_view->listModel()->setRows(numberedRows(5));
    QCOMPARE(m_view->copyColumn(0), QString());
    QVERIFY(m_prompter.entries().isEmpty()); // nothing selected: clipboard untouched
    m_view->selectAllRows();
    QCOMPARE(m_view->selectedRowIndices().size(), size_t(5));
    m_view->clearSelection();
    for (int r : {3, 1})
        m_view->selectionModel()->select(m_view->listModel()->index(r, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_view->copyColumn(-1);
    QCOMPARE(m_prompter.clipboard(), QStringLiteral("宝贝1\r\n宝贝3")); // view order
    m_view->copyMapped(
        [](const ListRow &r) -> QString { return QStringLiteral("u/") + r.cell(2); });
    QCOMPARE(m_prompter.clipboard(), QStringLiteral("u/100001\r\nu/100003"));
}

void TestListView::saveSelectedAs()
{
    m_view->listModel()->setRows(numberedRows(3));
    m_view->selectionModel()->select(m_view->listModel()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    const QString path = m_dir.filePath(QStringLiteral("out.csv"));
    m_prompter.answer(path);
    QVERIFY(m_view->saveSelectedAs(QStringLiteral("tExport"), 1, true,
                                   QStringLiteral("完成选中项另存为,请确认.")));
    QCOMPARE(m_prompter.entries().at(0).kind, ScriptedPrompter::Kind::SaveFile);
    QCOMPARE(m_prompter.entries().at(0).text, QStringLiteral("csv 文件(*.csv)"));
    QCOMPARE(m_prompter.entries().at(1).text, QStringLiteral("完成选中项另存为,请确认."));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), Gbk::encode(QStringLiteral("宝贝名称,数量,编码,\r\n宝贝2,2,code2\r\n")));

    // A folder that cannot be written: an error box, not a crash or a false success.
    m_prompter.clear();
    m_prompter.answer(m_dir.filePath(QStringLiteral("no/such/dir/x.csv")));
    QVERIFY(!m_view->saveSelectedAs(QStringLiteral("tExport"), 1, false, QString()));
    QCOMPARE(m_prompter.entries().at(1).icon, PromptIcon::Error);
}

void TestListView::saveCancelledWritesNothing()
{
    m_view->listModel()->setRows(numberedRows(3));
    m_prompter.answer(QString());
    QVERIFY(!m_view->saveSelectedAs(QStringLiteral("sExport"), 1, true, QStringLiteral("done")));
    QCOMPARE(m_prompter.entries().size(), 1);
}

void TestListView::fillManyRowsByReset()
{
    std::vector<ListRow> rows = numberedRows(100000);
    QSignalSpy reset(m_view->listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(m_view->listModel(), &QAbstractItemModel::rowsInserted);
    m_view->listModel()->setRows(std::move(rows));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(m_view->model()->rowCount(), 100000);
    m_view->selectAllRows();
    m_view->sortByListColumn(1);
    QCOMPARE(m_view->selectedRowIndices().size(), size_t(100000));
    QCOMPARE(m_view->listModel()->row(0).cell(0), QStringLiteral("96"));

    // Replacing hands the old rows back, still in one reset.
    const std::vector<ListRow> old = m_view->listModel()->replaceRows(numberedRows(3));
    QCOMPARE(reset.count(), 2);
    QCOMPARE(old.size(), size_t(100000));
    QCOMPARE(old.front().cell(0), QStringLiteral("96"));
    QCOMPARE(m_view->model()->rowCount(), 3);
}

void TestListView::removeRows()
{
    m_view->listModel()->setRows(numberedRows(6));
    m_view->listModel()->removeRowIndices({4, 1, 2, 2});
    QCOMPARE(
        column(m_view->listModel(), -1),
        (QStringList{QStringLiteral("宝贝0"), QStringLiteral("宝贝3"), QStringLiteral("宝贝5")}));
}

// A row found by its key is found wherever a sort, a removal or an edit of the key has put
// it; of equal keys the first counts, as a walk from the top would find.
void TestListView::rowOfKeyFollowsTheRows()
{
    ListModel *m = m_view->listModel();
    std::vector<ListRow> rows = numberedRows(5);
    rows[4].setCell(2, QStringLiteral("100001"));
    m->setRows(rows);
    QCOMPARE(m->rowOfKey(2, QStringLiteral("100001")), 1);
    QCOMPARE(m->rowOfKey(2, QStringLiteral("nope")), -1);
    m->sortByColumn(0, false, SortRule::Numbers);
    QCOMPARE(m->row(m->rowOfKey(2, QStringLiteral("100003"))).caption, QStringLiteral("宝贝3"));
    QCOMPARE(m->rowOfKey(2, QStringLiteral("100001")), 0); // 宝贝4 is on top now
    m->removeRowIndices({0});
    QCOMPARE(m->row(m->rowOfKey(2, QStringLiteral("100001"))).caption, QStringLiteral("宝贝1"));
    const int row = m->rowOfKey(2, QStringLiteral("100002"));
    m->setCell(row, 2, QStringLiteral("200002"));
    QCOMPARE(m->rowOfKey(2, QStringLiteral("100002")), -1);
    QCOMPARE(m->rowOfKey(2, QStringLiteral("200002")), row);
    // Another sub-item as key.
    QCOMPARE(m->row(m->rowOfKey(1, QStringLiteral("code3"))).caption, QStringLiteral("宝贝3"));
    m->clear();
    QCOMPARE(m->rowOfKey(2, QStringLiteral("100003")), -1);
}

QTEST_MAIN(TestListView)
#include "test_listview.moc"
