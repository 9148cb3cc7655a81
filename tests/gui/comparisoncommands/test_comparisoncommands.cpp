/*
 * Tests ComparisonCommands by triggering the actions it creates in a bare host widget that holds
 * an ObjectArea, then checking the database, the list model, the totals label and what the
 * ScriptedPrompter recorded. Each test seeds TB_Object rows and matching list rows through fill
 * and stored. The prompter stands in for dialogs, the clipboard and the browser: it returns
 * scripted answers and records every prompt. init builds a fresh window and empties TB_Object
 * before each test. cleanup destroys the window and fails the test if a prompt was unexpected or a
 * scripted answer went unused. The last test runs the clear command inside a full MainWindow.
 */
#include "core/base/appconfig.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/lists/listrow.h"
#include "core/target/comparison.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/pendingcommands.h"
#include "gui/target/comparisoncommands.h"
#include "listtests.h"
#include "scriptedprompter.h"
#include "testhelpers.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

using namespace sp;
using sp::test::column;
using sp::test::openOfflineProgram;
using sp::test::requireChild;
using sp::test::selectRows;

namespace {

// Converts UTF-8 literals so the non-ASCII captions and prompt texts compare correctly against
// QString values.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The comparison row's values a test sets; the others are derived or empty.
struct Pair
{
    // Every default is a short fixed text, so a test's designated initializers change only the
    // fields that case checks.
    const char *title = "t";
    const char *num = "1";
    const char *sourceNum = "1";
    const char *price = "1";
    const char *sourcePrice = "1";
    const char *numIid = "1";
    const char *account = "u";
};

// A TB_Object row and the comparison list row that shows it (its key in sub-item 15).
ListRow stored(const Pair &p)
{
    // The insert binds account, title, numIid, num and price in the column order listed; sourceNum
    // and sourcePrice exist only on the list row.
    QSqlQuery q(Database::connection());
    q.prepare(
        u("insert into TB_Object (UserID, title, num_iid, num, price) values (?, ?, ?, ?, ?)"));
    for (const char *v : {p.account, p.title, p.numIid, p.num, p.price})
        q.addBindValue(u(v));
    // A failed insert only logs a warning, and the test carries on.
    if (!q.exec())
        qWarning() << q.lastError().text();
    ListRow r;
    r.caption = u(p.account);
    r.setCell(ComparisonList::kTitle, u(p.title));
    // The outer id is derived as "C-" plus the title, so title "c" gives "C-c", which the CSV test
    // expects.
    r.setCell(ComparisonList::kOuterId, u("C-") + u(p.title));
    r.setCell(ComparisonList::kNum, u(p.num));
    r.setCell(ComparisonList::kSourceNum, u(p.sourceNum));
    r.setCell(ComparisonList::kPrice, u(p.price));
    r.setCell(ComparisonList::kSourcePrice, u(p.sourcePrice));
    r.setCell(ComparisonList::kNumIid, u(p.numIid));
    // A fixed "H" here is what copying that sub-item and the CSV export both show.
    r.setCell(ComparisonList::kOldCode, u("H"));
    // The generated row id becomes the list row's key, which is how delete and clear reach the
    // stored row.
    r.setCell(ComparisonList::kKey, q.lastInsertId().toString());
    return r;
}

QStringList storedTitles()
{
    QSqlQuery q(Database::connection());
    QStringList out;
    // Ordering by Uniqid gives a stable order, so titles compare as whole lists.
    if (q.exec(u("select title from TB_Object order by Uniqid")))
        while (q.next())
            out << q.value(0).toString();
    return out;
}

QStringList captions(const QMenu *menu)
{
    QStringList out;
    // Separators are skipped, so the lists compare only the entry captions.
    for (const QAction *a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

class TestComparisonCommands final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Installed globally in initTestCase; every prompt, clipboard write and opened URL in the
    // tests goes through it.
    ScriptedPrompter m_prompter;
    // The commands over the real target area, without the rest of the main window.
    std::unique_ptr<QWidget> m_window;
    // Both pointers are children of m_window and are rebuilt in each init, so they are stale once
    // cleanup resets the window.
    ObjectArea *m_area = nullptr;
    ComparisonCommands *m_commands = nullptr;
    // The host lambdas read these two fields, so a test can change the account or the running flag
    // after the commands are built.
    QString m_account = u("u");
    bool m_running = false;

    ListView *list() const { return m_area->comparisonList(); }
    ListModel *model() const { return list()->listModel(); }
    void trigger(const char *name)
    {
        // A missing action leaves trigger doing nothing, so the test's later checks report it.
        if (auto *a = requireChild<QAction>(m_window.get(), name))
            a->trigger();
    }
    void fill(const std::vector<Pair> &pairs)
    {
        // Each pair is stored in the database first, so each list row carries a real key.
        std::vector<ListRow> rows;
        for (const Pair &p : pairs)
            rows.push_back(stored(p));
        model()->setRows(std::move(rows));
    }
    void clickHeader(int column)
    {
        QHeaderView *h = list()->header();
        // Clicks the middle of the section in viewport coordinates. The tests pass sub-item + 1 as
        // the column because column 0 holds the caption.
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                                 h->height() / 2));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The prompter is set before the program opens, so any prompt raised while opening is
        // recorded too.
        setPrompter(&m_prompter);
        const Database::OpenResult opened = openOfflineProgram(m_dir.path());
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void init()
    {
        // Emptying TB_Object per test keeps storedTitles limited to what the current test
        // inserted.
        QSqlQuery(Database::connection()).exec(u("delete from TB_Object"));
        m_prompter.clear();
        m_account = u("u");
        m_running = false;
        m_window = std::make_unique<QWidget>();
        m_window->setObjectName(u("host"));
        m_area = new ObjectArea(new QToolBar, m_window.get());
        (new QVBoxLayout(m_window.get()))->addWidget(m_area);
        // The host hands over the list, the totals label and two callbacks that capture this.
        ComparisonCommandsHost host;
        host.window = m_window.get();
        host.list = m_area->comparisonList();
        host.totals = m_area->totals();
        host.accounts = [this] { return m_account; };
        host.jobRunning = [this] { return m_running; };
        // Parented to the window, so the commands are destroyed with it in cleanup.
        m_commands = new ComparisonCommands(std::move(host), m_window.get());
        m_window->resize(1400, 600);
        m_window->show();
        // Waiting for exposure makes the header sections laid out before clickHeader computes
        // positions.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The window is reset before the checks, so prompts raised during teardown count too.
        m_window.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(),
                 qPrintable(m_prompter.unexpected().join(u(";"))));
        QCOMPARE(m_prompter.remainingAnswers(), 0);
    }
    void cleanupTestCase() { Database::close(); }

    void popupHasEveryEntry()
    {
        QMenu *popup = requireChild<QMenu>(m_window.get(), "_PopupMenuObject");
        // Found by object name, and it must be the very menu the commands expose.
        QVERIFY(popup && popup == m_commands->popup());
        QCOMPARE(captions(popup),
                 (QStringList{u("全选"), u("勾选所有"), u("所有不勾选"), u("选中-勾选"),
                              u("选中-取消勾选"), u("删除选中项"), u("复制文本"), u("简易统计工具"),
                              u("选中项另存为..."), u("高级功能"), u("打开所选项网页地址")}));
        QCOMPARE(captions(requireChild<QMenu>(m_window.get(), "_ObjectCopyMenu")),
                 (QStringList{u("复制宝贝名称"), u("复制主商家编码"), u("复制颜色"),
                              u("复制SKU(尺码)"), u("复制数量"), u("复制源数量"), u("复制价格"),
                              u("复制源价格"), u("复制SKU商家编码"), u("复制商品数字ID"),
                              u("复制SKUID"), u("复制货号"), u("复制URL链接")}));
        QCOMPARE(captions(requireChild<QMenu>(m_window.get(), "_ObjectToolsMenu")),
                 (QStringList{u("源与目标宝贝检查统计工具"), u("关联值自动检查工具")}));
        QCOMPARE(captions(requireChild<QMenu>(m_window.get(), "_ObjectAdvancedMenu")),
                 (QStringList{u("清空目标店铺当前用户所有已下载的数据"),
                              u("查看目标店铺当前用户所有已下载的数据")}));
    }

    void headerSortAlternatesAndNumbersByValue()
    {
        // The values are chosen so that text order differs from numeric order. As text, descending
        // num would give 9, 9, 100, 10; by value it gives 100, 10, 9, 9.
        fill({{.title = "b", .num = "10", .price = "99.5"},
              {.title = "C", .num = "9", .price = "100.5"},
              {.title = "a", .num = "100", .price = "9.4"},
              {.title = "d", .num = "9", .price = "9.3"}});
        const int numColumn = ComparisonList::kNum + 1;
        const int priceColumn = ComparisonList::kPrice + 1;
        clickHeader(numColumn); // first click: descending
        QCOMPARE(column(list(), ComparisonList::kNum),
                 (QStringList{u("100"), u("10"), u("9"), u("9")}));
        clickHeader(numColumn); // then ascending
        QCOMPARE(column(list(), ComparisonList::kNum),
                 (QStringList{u("9"), u("9"), u("10"), u("100")}));
        // The list has one flag: the next click, on another column, is descending again.
        clickHeader(priceColumn);
        QCOMPARE(column(list(), ComparisonList::kPrice),
                 (QStringList{u("100.5"), u("99.5"), u("9.4"), u("9.3")}));
        clickHeader(priceColumn);
        QCOMPARE(column(list(), ComparisonList::kPrice),
                 (QStringList{u("9.3"), u("9.4"), u("99.5"), u("100.5")}));
        // Texts without regard to letter case.
        clickHeader(ComparisonList::kTitle + 1);
        QCOMPARE(column(list(), ComparisonList::kTitle),
                 (QStringList{u("d"), u("C"), u("b"), u("a")}));
        // The source columns sort the same way.
        for (int subItem : {ComparisonList::kSourceNum, ComparisonList::kSourcePrice})
            QCOMPARE(list()->sortRule(subItem + 1), SortRule::Decimal);
        QCOMPARE(list()->sortRule(ComparisonList::kNumIid + 1), SortRule::Numbers);
    }

    void copiesTheSelectedCells()
    {
        fill({{.title = "a", .numIid = "11"},
              {.title = "b", .numIid = "22"},
              {.title = "c", .numIid = "33"}});
        // Nothing selected: the clipboard keeps what it had.
        m_prompter.setClipboardText(u("before"));
        trigger("_ObjectCopy0");
        trigger("_ObjectCopy100");
        QCOMPARE(m_prompter.clipboard(), u("before"));
        // The count stays at one, showing the two copies without a selection recorded nothing
        // more.
        QCOMPARE(m_prompter.entries().size(), 1);

        selectRows(list(), {0, 2});
        trigger("_ObjectCopy0");
        // Cells of the selected rows are joined by CRLF, with none after the last.
        QCOMPARE(m_prompter.clipboard(), u("a\r\nc"));
        trigger("_ObjectCopy13");
        QCOMPARE(m_prompter.clipboard(), u("H\r\nH"));
        trigger("_ObjectCopy100");
        // One address per selected row, built from its numIid; row b is skipped because it is not
        // selected.
        QCOMPARE(m_prompter.clipboard(),
                 u("https://item.example/item.htm?id=11\r\nhttps://item.example/item.htm?id=33"));
    }

    void opensTheSelectedItemPage()
    {
        fill({{.title = "a", .numIid = "11"}, {.title = "b", .numIid = "22"}});
        trigger("_ObjectOpenPage");
        // Without a selection nothing is opened.
        QVERIFY(m_prompter.openedUrls().isEmpty());
        selectRows(list(), {1});
        trigger("_ObjectOpenPage");
        QCOMPARE(m_prompter.openedUrls(), QStringList{u("https://item.example/item.htm?id=22")});
    }

    void ticks()
    {
        fill({{.title = "a"}, {.title = "b"}, {.title = "c"}});
        const auto ticks = [this] {
            QList<bool> out;
            for (const ListRow &r : model()->rows())
                out << r.checked;
            return out;
        };
        trigger("_ObjectCheckAll");
        QCOMPARE(ticks(), (QList<bool>{true, true, true}));
        selectRows(list(), {0, 2});
        // Only the selected rows change; row 1 keeps its tick from check-all.
        trigger("_ObjectUncheckSelected");
        QCOMPARE(ticks(), (QList<bool>{false, true, false}));
        trigger("_ObjectUncheckAll");
        QCOMPARE(ticks(), (QList<bool>{false, false, false}));
        selectRows(list(), {1});
        trigger("_ObjectCheckSelected");
        QCOMPARE(ticks(), (QList<bool>{false, true, false}));
        trigger("_ObjectSelectAll");
        // Select-all selects rows and leaves the ticks as they were.
        QCOMPARE(int(list()->selectedRowIndices().size()), 3);
    }

    void deleteNeedsASelection()
    {
        fill({{.title = "a"}});
        trigger("_ObjectDelete");
        // A single warning prompt and no database change.
        QCOMPARE(m_prompter.texts(), QStringList{u("请选择要删除的项")});
        QCOMPARE(m_prompter.entries().front().icon, PromptIcon::Warning);
        QCOMPARE(storedTitles(), QStringList{u("a")});
    }

    void deleteOneAsksByTitleAndAccount()
    {
        fill({{.title = "a"}, {.title = "b", .account = "卖家"}, {.title = "c"}});
        // The same target row listed once more, as a row paired with two source rows is.
        std::vector<ListRow> rows = model()->rows();
        // Duplicates row 1 so the same key appears in two list rows.
        rows.push_back(rows.at(1));
        model()->setRows(rows);
        selectRows(list(), {1});

        m_prompter.answerNo();
        trigger("_ObjectDelete");
        // With one row selected, the question names the row's title and account joined by a dot.
        QCOMPARE(m_prompter.texts(), QStringList{u("是否要删除:b.卖家")});
        QCOMPARE(storedTitles(), (QStringList{u("a"), u("b"), u("c")}));
        // Answering No leaves both the table and all four list rows untouched.
        QCOMPARE(model()->rowCount(), 4);

        m_prompter.clear();
        m_prompter.answerYes();
        trigger("_ObjectDelete");
        QCOMPARE(m_prompter.texts(), QStringList{u("是否要删除:b.卖家")});
        QCOMPARE(storedTitles(), (QStringList{u("a"), u("c")}));
        // Both rows of the deleted key left the list.
        QCOMPARE(column(list(), ComparisonList::kTitle), (QStringList{u("a"), u("c")}));
        // The totals label follows the new row count.
        QCOMPARE(m_area->totals()->text(), u(" 当前显示共 2 项"));
    }

    void deleteThreeAsksByCount()
    {
        fill({{.title = "a"}, {.title = "b"}, {.title = "c"}, {.title = "d"}});
        selectRows(list(), {0, 1, 3});
        m_prompter.answerYes();
        trigger("_ObjectDelete");
        // With more than one row selected, the question gives the count instead of names.
        QCOMPARE(m_prompter.texts(), QStringList{u("是否要删除选中的 3 条记录")});
        QCOMPARE(storedTitles(), QStringList{u("c")});
        QCOMPARE(column(list(), ComparisonList::kTitle), QStringList{u("c")});
        QCOMPARE(m_area->totals()->text(), u(" 当前显示共 1 项"));
    }

    void saveAsQuotesAndWritesGbk()
    {
        // The title holds an apostrophe, a comma and double quotes. The expected output wraps such
        // cells in quotes and doubles the inner quotes, while the apostrophe stays as it is.
        fill({{.title = "O'Neil, 外套 \"新\"", .price = "12.5"}, {.title = "b"}, {.title = "c"}});
        selectRows(list(), {0, 2});
        const QString path = m_dir.filePath(u("out.csv"));
        m_prompter.answer(path);
        trigger("_ObjectSaveAs");
        QCOMPARE(m_prompter.texts().last(), u("完成选中项另存为,请确认."));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is read as GBK, so the Chinese header and title must survive that encoding.
        const QString text = Gbk::decode(f.readAll());
        const QStringList lines = text.split(u("\r\n"));
        QCOMPARE(lines.size(), 4); // header, two rows, the empty rest after the last CRLF
        // Each cell is followed by a comma, which is why every line ends with one.
        QCOMPARE(lines.at(0), u("淘宝会员号,宝贝名称,主商家编码,颜色,SKU(尺码),数量,源数量,价格,"
                                "源价格,SKU商家编码,商品数字ID,SKUID,状态,SKU属性值,货号,"));
        // Sixteen cells: caption and sub-items 0 to 14; the key (sub-item 15) stays out.
        QCOMPARE(lines.at(1), u("u,\"O'Neil, 外套 \"\"新\"\"\",\"C-O'Neil, 外套 \"\"新\"\"\",,,1,1,"
                                "12.5,1,,1,,,,H,"));
        QCOMPARE(lines.at(2), u("u,c,C-c,,,1,1,1,1,,1,,,,H,"));
        QCOMPARE(lines.at(3), QString());
    }

    void saveAsWithoutSelectionOrCancelled()
    {
        fill({{.title = "a"}});
        // An empty answer stands for a cancelled file dialog.
        m_prompter.answer(QString());
        trigger("_ObjectSaveAs");
        QCOMPARE(m_prompter.entries().size(), 1); // cancelled: the dialog only

        // No row selected: the header line alone.
        const QString path = m_dir.filePath(u("empty.csv"));
        m_prompter.answer(path);
        trigger("_ObjectSaveAs");
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One CRLF means only the header line was written.
        QCOMPARE(Gbk::decode(f.readAll()).count(u("\r\n")), 1);
    }

    void clearTheAccountsRows()
    {
        fill({{.title = "mine"}, {.title = "mine too"}});
        // Stored for another account and never put in the list, to show that clear leaves other
        // accounts' rows alone.
        stored({.title = "other", .account = "someone"});
        m_running = true;
        trigger("N67"); // refused while a progress panel shows
        QVERIFY(m_prompter.entries().isEmpty());

        m_running = false;
        m_prompter.answerNo();
        trigger("N67");
        QCOMPARE(m_prompter.texts(), QStringList{u("是否要清空目标店铺所有已下载数据?")});
        // Answering No keeps all three stored rows and both list rows.
        QCOMPARE(storedTitles().size(), 3);
        QCOMPARE(model()->rowCount(), 2);

        m_prompter.clear();
        m_prompter.answerYes();
        trigger("N67");
        QCOMPARE(m_prompter.texts(), (QStringList{u("是否要清空目标店铺所有已下载数据?"),
                                                  u("完成清空目标店铺所有已下载数据，请确认.")}));
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Information);
        // Only the current account's rows go; "someone"'s row stays.
        QCOMPARE(storedTitles(), QStringList{u("other")});
        QCOMPARE(model()->rowCount(), 0);
        QCOMPARE(m_area->totals()->text(), u(" 当前显示共 0 项"));
    }

    // The commands as the main window attaches them: its account box, panels and pending list.
    void wiredIntoTheMainWindow()
    {
        MainWindow w;
        // Waits for timerShowFired before looking up the actions.
        QSignalSpy shown(&w, &MainWindow::timerShowFired);
        w.show();
        // The account box is filled from the stored accounts first.
        QVERIFY(shown.wait());
        QMenu *popup = requireChild<QMenu>(&w, "_PopupMenuObject");
        if (!popup)
            return;
        for (const char *name : {"N67", "_ObjectViewData", "_ObjectDelete", "_ObjectSaveAs",
                                 "_ObjectToolCheckStatistics", "_ObjectToolAssociationCheck"}) {
            auto *a = requireChild<QAction>(&w, name);
            // Each listed action must exist, must not be pending and must be enabled once the
            // window has shown.
            QVERIFY(a && !PendingCommands::isPending(a) && a->isEnabled());
        }
        stored({.title = "mine", .account = "seller"});
        stored({.title = "other", .account = "someone"});
        QComboBox *users = w.toolbars()->users();
        users->addItem(u("seller"));
        // The result, with only "other" left, shows the clear used the account selected here.
        users->setCurrentIndex(0);
        QAction *clear = requireChild<QAction>(&w, "N67");
        if (!clear)
            return;
        // A visible second progress panel plays the running job, so the clear raises no prompt.
        w.progressPanel2()->show();
        clear->trigger();
        QVERIFY(m_prompter.entries().isEmpty());
        w.progressPanel2()->hide();
        m_prompter.answerYes();
        clear->trigger();
        QCOMPARE(storedTitles(), QStringList{u("other")});
        // The window's own totals label is updated, found by its object name.
        QCOMPARE(requireChild<QLabel>(&w, "_PanelObject_Total")->text(), u(" 当前显示共 0 项"));
    }
};

QTEST_MAIN(TestComparisonCommands)
#include "test_comparisoncommands.moc"
