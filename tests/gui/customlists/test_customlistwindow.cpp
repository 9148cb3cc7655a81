#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/lists/customlist.h"
#include "core/lists/customlistimport.h"
#include "core/target/comparison.h"
#include "dbtests.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/sourcearea.h"
#include "gui/source/customlisttab.h"
#include "gui/target/comparisonfilterbar.h"
#include "gui/target/comparisonview.h"
#include "listtests.h"
#include "scriptedprompter.h"
#include "testhelpers.h"
#include "windowtests.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::column;
using sp::test::exec;
using sp::test::requireChild;
using sp::test::scalar;
using sp::test::selectRows;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList strings(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *i : items)
        out << u(i);
    return out;
}

void bound(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(Database::connection());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(sql));
}

void price(const char *code, const char *value)
{
    bound(u("insert into TB_Source_Price (outer_id, Price) values (?, ?)"), {u(code), u(value)});
}

void stock(const char *code, const char *color, const char *sku, const char *skuCode,
           const char *oldcode, int num)
{
    bound(u("insert into TB_Source_Stock (outer_id, color, sku, outer_id_sku, oldcode, num) "
            "values (?, ?, ?, ?, ?, ?)"),
          {u(code), u(color), u(sku), u(skuCode), u(oldcode), num});
}

void target(const char *account, const QVariant &code)
{
    bound(u("insert into TB_Object (UserID, outer_id, color, sku, outer_id_sku, oldcode) "
            "values (?, ?, '', '', '', '')"),
          {u(account), code});
}

// The stored rows as the list would show them: "code|value" for prices, the six cells joined
// by "|" for stock, in stored order.
QStringList stored(CustomListKind kind)
{
    QStringList out;
    const int key = CustomList::keySubItem(kind);
    for (const ListRow &r : LoadCustomList(Database::connection(), kind, {})) {
        QStringList cells;
        for (int i = 0; i < key; ++i)
            cells << r.cell(i);
        out << cells.join(u("|"));
    }
    return out;
}

int changes()
{
    return scalar(u("select total_changes()")).toInt();
}

// A Prompter that also keeps the pre-filled text of every input box.
class Recorder final : public Prompter
{
public:
    ScriptedPrompter script;
    QStringList initials;

    void message(const QString &c, const QString &t, PromptIcon i) override
    {
        script.message(c, t, i);
    }
    bool ask(const QString &c, const QString &t, PromptIcon i) override
    {
        return script.ask(c, t, i);
    }
    std::optional<QString> inputText(const QString &c, const QString &l,
                                     const QString &initial) override
    {
        initials << initial;
        return script.inputText(c, l, initial);
    }
    QString openFileName(const QString &c, const QString &f) override
    {
        return script.openFileName(c, f);
    }
    QString saveFileName(const QString &c, const QString &f, const QString &s) override
    {
        return script.saveFileName(c, f, s);
    }
    void setClipboardText(const QString &t) override { script.setClipboardText(t); }
    bool openUrl(const QString &url) override { return script.openUrl(url); }
};

using Kind = ScriptedPrompter::Kind;

} // namespace

class TestCustomListWindow final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Recorder m_prompter;
    ScriptedPrompter &m_script = m_prompter.script;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    template <class T> T *child(const char *name) const { return requireChild<T>(w(), name); }
    CustomListTab *tab(CustomListKind kind) const
    {
        for (CustomListTab *t : w()->findChildren<CustomListTab *>()) {
            if (t->kind() == kind)
                return t;
        }
        QTest::qFail("no custom list tab", __FILE__, __LINE__);
        return nullptr;
    }
    // Waits until the loads the tabs started have landed: the rows are read off the GUI thread.
    void settle() const
    {
        for (CustomListTab *t : w()->findChildren<CustomListTab *>()) {
            while (t->isLoading()) {
                QSignalSpy landed(t, &CustomListTab::loaded);
                if (!landed.wait(20000)) {
                    QTest::qFail("a load did not land", __FILE__, __LINE__);
                    return;
                }
            }
        }
    }
    // The list as shown once the loads have landed.
    ListView *list(CustomListKind kind) const
    {
        settle();
        return child<ListView>(kind == CustomListKind::Price ? "_RzListViewPrice"
                                                             : "_RzListViewStock");
    }
    QString totals(CustomListKind kind) const
    {
        settle();
        auto *l = child<QLabel>(kind == CustomListKind::Price ? "_PanelSource_Total_Price"
                                                              : "_PanelSource_Total_Stock");
        return l ? l->text() : QString();
    }
    QLineEdit *keyword(CustomListKind kind) const
    {
        return child<QLineEdit>(kind == CustomListKind::Price ? "_SourceKeywordPrice"
                                                              : "_SourceKeywordStock");
    }
    QPushButton *searchButton(CustomListKind kind) const
    {
        return child<QPushButton>(kind == CustomListKind::Price ? "_SourceSearchPrice"
                                                                : "_SourceSearchStock");
    }
    QString prefix(CustomListKind kind) const
    {
        return kind == CustomListKind::Price ? u("_Price") : u("_Stock");
    }
    QAction *action(const QString &name) const
    {
        return requireChild<QAction>(w(), name.toUtf8().constData());
    }
    void trigger(const QString &name)
    {
        if (QAction *a = action(name))
            a->trigger();
    }
    // Brings the tab to the front, which loads its list.
    void showTab(CustomListKind kind)
    {
        auto *page = child<QTabWidget>("_SourcePage");
        page->setCurrentIndex(0);
        page->setCurrentIndex(kind == CustomListKind::Price ? 1 : 2);
        settle();
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return {};
        return path;
    }
    // The last message box's text and icon.
    ScriptedPrompter::Entry lastMessage() const
    {
        const QList<ScriptedPrompter::Entry> &all = m_script.entries();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->kind == Kind::Message)
                return *it;
        }
        return {Kind::Message, {}, {}, PromptIcon::Information};
    }
    void priceFixture()
    {
        price("A1", "12.5");
        price("B2", "100");
        price("C3", "9.99");
    }
    void openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        QVERIFY(sp::test::showSettled(w()));
    }
    void stockFixture()
    {
        stock("A1", "红", "M", "S1", "X1", 3);
        stock("B2", "蓝", "L", "S2", "X2", 5);
        stock("C3", "黑", "S", "S3", "X3", -2);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setPrompter(&m_prompter);
        const Database::OpenResult opened = sp::test::openOfflineProgram(m_dir.path());
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void init()
    {
        for (const char *table : {"TB_Source_Price", "TB_Source_Stock", "TB_Object", "_Account"})
            exec(u("delete from ") + u(table));
        exec(u("insert into _Account (UserName, Password, remark) values ('u1', '', '')"));
        exec(u("insert into _Account (UserName, Password, remark) values ('u2', '', '')"));
        Settings(Database::connection()).setText(Setting::LastAccount, u("u1"));
        m_script.clear();
        m_prompter.initials.clear();
    }
    void cleanup()
    {
        m_window.reset();
        QVERIFY2(m_script.unexpected().isEmpty(), qPrintable(m_script.unexpected().join(u(";"))));
        QCOMPARE(m_script.remainingAnswers(), 0);
    }
    void cleanupTestCase() { Database::close(); }

    void tabsShowTheirControlsAndRows();
    void popupShowsTheEntriesOfTheTabInFront();
    void priceKeywordIsTrimmedAndTakesEnter();
    void stockKeywordIsTakenAsTyped();
    void missingInTargetComparesTheChosenAccount();
    void import_data();
    void import();
    void importAsksFirstAndShowsItsProgress();
    void importOfNoReadableFileKeepsTheRows();
    void importReloadsTheComparisonShowingTheList();
    void mergeSumsDuplicateRows();
    void edit_data();
    void edit();
    void editNeedsASelection();
    void deleteSelected_data();
    void deleteSelected();
    void clear_data();
    void clear();
    void copiesByTag_data();
    void copiesByTag();
    void refreshAndSortByValue();
    void commandsWaitForTheProgressPanel();
    void newerLoadSupersedesAndCommandsWait();
};

void TestCustomListWindow::tabsShowTheirControlsAndRows()
{
    priceFixture();
    stockFixture();
    openWindow();
    ListView *prices = list(CustomListKind::Price);
    ListView *stocks = list(CustomListKind::Stock);
    if (!prices || !stocks)
        return;
    // Nothing loads before the tab is shown.
    QCOMPARE(prices->listModel()->rowCount(), 0);
    QCOMPARE(totals(CustomListKind::Price), u("  共 0 项"));

    const QList<QPair<const char *, const char *>> controls = {
        {"_chkAppend", "追加模式"},
        {"_Import_Price", "导入商品价格列表..."},
        {"_chkShowPriceList", "仅显示目标列表没有的商品"},
        {"_SourceSearchPrice", "搜索"},
        {"_appendStock", "追加模式"},
        {"_ImportStock", "导入商品库存列表..."},
        {"RzBitBtn2", "合并重复行"},
        {"_SourceSearchStock", "搜索"}};
    for (const auto &[name, caption] : controls) {
        auto *b = child<QAbstractButton>(name);
        QVERIFY2(b && b->text() == u(caption), name);
        QVERIFY2(!PendingCommands::isPending(b), name);
    }
    QVERIFY(!child<QCheckBox>("_chkAppend")->isChecked());
    QVERIFY(!child<QCheckBox>("_appendStock")->isChecked());
    QCOMPARE(prices->listModel()->columnCaptions(), strings({"序号", "主商家编码", "价格"}));
    QCOMPARE(stocks->listModel()->columnCaptions(),
             strings({"序号", "主商家编码", "颜色", "SKU(尺码)", "SKU商家编码", "货号", "数量"}));
    QCOMPARE(prices->columnWidth(1), 150);

    showTab(CustomListKind::Price);
    QCOMPARE(column(prices, -1), strings({"1", "2", "3"}));
    QCOMPARE(column(prices, 0), strings({"A1", "B2", "C3"}));
    QCOMPARE(column(prices, 1), strings({"12.5", "100", "9.99"}));
    QCOMPARE(totals(CustomListKind::Price), u(" 当前显示共 3 项"));
    // Striped, and the key is no column of its own.
    QVERIFY(prices->model()->index(0, 0).data(Qt::BackgroundRole) !=
            prices->model()->index(1, 0).data(Qt::BackgroundRole));
    QCOMPARE(prices->model()->columnCount(), 3);

    showTab(CustomListKind::Stock);
    QCOMPARE(stocks->listModel()->row(2).subItems.mid(0, 6),
             strings({"C3", "黑", "S", "S3", "X3", "-2"}));
    QCOMPARE(totals(CustomListKind::Stock), u(" 当前显示共 3 项"));
    QVERIFY(!w()->jobRunning());
}

void TestCustomListWindow::popupShowsTheEntriesOfTheTabInFront()
{
    openWindow();
    auto *popup = child<QMenu>("_PopupMenuSourcePrice");
    if (!popup)
        return;
    struct Entry
    {
        const char *name;
        const char *caption;
        bool price;
        bool stock;
    };
    const QList<Entry> entries = {
        {"_CustomSelectAll", "全选(&A)", true, true},
        {"_PriceCopy0", "复制商家编码", true, false},
        {"_PriceCopy1", "复制价格", true, false},
        {"_StockCopy0", "复制主商家编码", false, true},
        {"_StockCopy1", "复制颜色", false, true},
        {"_StockCopy2", "复制SKU(尺码)", false, true},
        {"_StockCopy3", "复制SKU商家编码", false, true},
        {"_StockCopy4", "复制货号", false, true},
        {"_PriceEdit0", "修改主商家编码", true, false},
        {"_PriceEdit1", "修改价格", true, false},
        {"_StockEdit0", "修改主商家编码", false, true},
        {"_StockEdit1", "修改颜色", false, true},
        {"_StockEdit2", "修改SKU(尺码)", false, true},
        {"_StockEdit3", "修改SKU商家编码", false, true},
        {"_StockEdit4", "修改货号", false, true},
        {"_StockEdit5", "修改数量", false, true},
        {"_PriceDelete", "删除选中项(&D)", true, false},
        {"_StockDelete", "删除选中项(&D)", false, true},
        {"_PriceClear", "清空自定义商品价格表", true, false},
        {"_StockClear", "清空自定义商品库存列表", false, true},
        {"_CustomRefresh", "刷新(&F)", true, true},
    };
    QCOMPARE(child<QMenu>("_CustomCopyMenu")->title(), u("复制文本"));
    QCOMPARE(child<QMenu>("_CustomAdvancedMenu")->title(), u("高级功能"));
    for (const CustomListKind kind : {CustomListKind::Price, CustomListKind::Stock}) {
        showTab(kind);
        for (const Entry &e : entries) {
            QAction *a = action(u(e.name));
            if (!a)
                return;
            QCOMPARE(a->text(), u(e.caption));
            QCOMPARE(a->isVisible(), kind == CustomListKind::Price ? e.price : e.stock);
        }
    }
}

void TestCustomListWindow::priceKeywordIsTrimmedAndTakesEnter()
{
    for (const char *code : {"A1", "xA1y", "B2", "50%off", "a_b", "axb"})
        price(code, "1");
    openWindow();
    showTab(CustomListKind::Price);
    QLineEdit *box = keyword(CustomListKind::Price);
    ListView *prices = list(CustomListKind::Price);
    if (!box || !prices)
        return;
    box->setText(u("  a1 "));
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    QCOMPARE(column(prices, 0), strings({"A1", "xA1y"}));
    QCOMPARE(totals(CustomListKind::Price), u(" 当前显示共 2 项"));
    // % and _ are themselves; blanks alone are no keyword.
    const QList<QPair<const char *, QStringList>> cases = {
        {"%", strings({"50%off"})},
        {"_", strings({"a_b"})},
        {" \t", strings({"A1", "xA1y", "B2", "50%off", "a_b", "axb"})}};
    for (const auto &[text, expected] : cases) {
        box->setText(u(text));
        searchButton(CustomListKind::Price)->click();
        settle();
        QCOMPARE(column(prices, 0), expected);
    }
}

void TestCustomListWindow::stockKeywordIsTakenAsTyped()
{
    stock("A1", "红", "M", "", "", 1);
    stock("A2", " 红x", "M", "", "", 1);
    stock("B3", "蓝", "红L", "", "", 1);
    stock("C4", "蓝", "L", "Z红", "", 1);
    stock("D5", "蓝", "L", "", "红", 1); // 货号 is not searched
    openWindow();
    showTab(CustomListKind::Stock);
    QLineEdit *box = keyword(CustomListKind::Stock);
    ListView *stocks = list(CustomListKind::Stock);
    if (!box || !stocks)
        return;
    box->setText(u("红"));
    searchButton(CustomListKind::Stock)->click();
    settle();
    QCOMPARE(column(stocks, 0), strings({"A1", "A2", "B3", "C4"}));
    box->setText(u(" 红"));
    searchButton(CustomListKind::Stock)->click();
    settle();
    QCOMPARE(column(stocks, 0), strings({"A2"}));
    // Enter does not search on this tab.
    box->setText(u("B3"));
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    QCOMPARE(column(stocks, 0), strings({"A2"}));
}

void TestCustomListWindow::missingInTargetComparesTheChosenAccount()
{
    for (const char *code : {"A1", "b2", "C3", "D4"})
        price(code, "1");
    target("u1", u("a1"));
    target("u1", QVariant(QMetaType(QMetaType::QString))); // a NULL code counts as empty
    target("u2", u("B2"));
    openWindow();
    showTab(CustomListKind::Price);
    auto *box = child<QCheckBox>("_chkShowPriceList");
    ListView *prices = list(CustomListKind::Price);
    if (!box || !prices)
        return;
    // The tick reloads without keyword.
    keyword(CustomListKind::Price)->setText(u("C3"));
    box->click();
    settle();
    QCOMPARE(column(prices, 0), strings({"b2", "C3", "D4"}));
    QCOMPARE(totals(CustomListKind::Price), u(" 当前显示共 3 项"));
    // With the tick a search filters both ways.
    searchButton(CustomListKind::Price)->click();
    settle();
    QCOMPARE(column(prices, 0), strings({"C3"}));
    box->click();
    settle();
    QCOMPARE(prices->listModel()->rowCount(), 4);
}

void TestCustomListWindow::import_data()
{
    QTest::addColumn<CustomListKind>("kind");
    QTest::addColumn<bool>("append");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("message");

    const auto P = CustomListKind::Price;
    const auto S = CustomListKind::Stock;
    const QString failed = u("导入失败请检查csv文件内容是否正确.\r\n其中 0 项已被导入.ERROR:");
    QTest::newRow("price replace, GBK CR LF")
        << P << false << Gbk::encode(u("A1,12.5\r\n红 B,9.99\r\n")) << true
        << strings({"A1|12.5", "红 B|9.99"}) << u("导入商品价格数据,请确认. 共 2 项");
    QTest::newRow("price append, UTF-8 BOM LF")
        << P << true << (QByteArray("\xEF\xBB\xBF") + u("红A,100\n\nB, .5").toUtf8()) << true
        << strings({"OLD|7", "红A|100", "B|0.5"}) << u("导入商品价格数据,请确认. 共 2 项");
    QTest::newRow("stock replace, GBK, last line without end")
        << S << false << Gbk::encode(u("A1,红,M,S1,X1,3\r\nA1,蓝,L,S2,X1,-2")) << true
        << strings({"A1|红|M|S1|X1|3", "A1|蓝|L|S2|X1|-2"})
        << u("导入商品库存数据,请确认. 共 2 项");
    QTest::newRow("stock append, lone CR")
        << S << true << QByteArray("B1,black,S,,,7\rB2,white,L,,,8\r") << true
        << strings({"OLD|c|s|k|o|1", "B1|black|S|||7", "B2|white|L|||8"})
        << u("导入商品库存数据,请确认. 共 2 项");
    QTest::newRow("price replace, bad price on line 2")
        << P << false << QByteArray("A1,12.5\r\nB2,abc\r\n") << false << strings({"OLD|7"})
        << failed + u("第 2 行: ");
    QTest::newRow("stock append, five fields")
        << S << true << QByteArray("A1,red,M,S1,3\r\n") << false << strings({"OLD|c|s|k|o|1"})
        << failed + u("第 1 行: ");
    QTest::newRow("price replace, empty file")
        << P << false << QByteArray() << false << strings({"OLD|7"})
        << failed + u("文件中没有数据");
}

void TestCustomListWindow::import()
{
    QFETCH(CustomListKind, kind);
    QFETCH(bool, append);
    QFETCH(QByteArray, file);
    QFETCH(bool, ok);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    if (kind == CustomListKind::Price)
        price("OLD", "7");
    else
        stock("OLD", "c", "s", "k", "o", 1);
    openWindow();
    showTab(kind);
    const QString path = writeFile(u("list.csv"), file);
    QVERIFY(!path.isEmpty());
    auto *appendBox =
        child<QCheckBox>(kind == CustomListKind::Price ? "_chkAppend" : "_appendStock");
    auto *button =
        child<QPushButton>(kind == CustomListKind::Price ? "_Import_Price" : "_ImportStock");
    if (!appendBox || !button)
        return;
    appendBox->setChecked(append);
    m_script.answer(path);
    m_script.answerYes();
    button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w()->jobRunning(), 20000);

    QCOMPARE(stored(kind), rows);
    const ScriptedPrompter::Entry shown = lastMessage();
    if (ok) {
        QCOMPARE(shown.text, message);
        QCOMPARE(shown.icon, PromptIcon::Information);
    } else {
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
        QCOMPARE(shown.icon, PromptIcon::Warning);
    }
    // The list was reloaded from the table, and the panel gave its cancel button back.
    QCOMPARE(list(kind)->listModel()->rowCount(), rows.size());
    QCOMPARE(totals(kind), u(" 当前显示共 %1 项").arg(rows.size()));
    QVERIFY(!w()->progressPanel1()->cancelButton()->isHidden());
    QVERIFY(w()->sourceArea()->isEnabled());
}

// The comparison list compares with the price list it shows: an import there is read again.
void TestCustomListWindow::importReloadsTheComparisonShowingTheList()
{
    price("A1", "7");
    target("u1", u("A1"));
    openWindow();
    ComparisonView *view = w()->comparison()->view();
    ListModel *compared = w()->objectArea()->comparisonList()->listModel();
    w()->comparison()->filters()->modeButton(ComparisonMode::PriceList)->click();
    QTRY_VERIFY_WITH_TIMEOUT(!view->isLoading() && compared->rowCount() == 1, 20000);
    QCOMPARE(compared->row(0).cell(ComparisonList::kSourcePrice), u("7"));

    showTab(CustomListKind::Price);
    const QString path = writeFile(u("list.csv"), QByteArray("A1,12.5\r\n"));
    QVERIFY(!path.isEmpty());
    child<QCheckBox>("_chkAppend")->setChecked(false);
    m_script.answer(path);
    m_script.answerYes();
    child<QPushButton>("_Import_Price")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w()->jobRunning() && !view->isLoading() &&
                                 compared->rowCount() == 1 &&
                                 compared->row(0).cell(ComparisonList::kSourcePrice) == u("12.5"),
                             20000);
    QCOMPARE(view->shownQuery().mode, ComparisonMode::PriceList);
}

void TestCustomListWindow::importAsksFirstAndShowsItsProgress()
{
    price("OLD", "7");
    openWindow();
    showTab(CustomListKind::Price);
    auto *button = child<QPushButton>("_Import_Price");
    if (!button)
        return;
    QByteArray many;
    for (int i = 1; i <= 3000; ++i)
        many += "C" + QByteArray::number(i) + ",1." + QByteArray::number(i % 100) + "\r\n";
    const QString path = writeFile(u("many.txt"), many);

    // Cancelling the file dialog or answering No imports nothing.
    m_script.answer(QString());
    button->click();
    m_script.answer(path);
    m_script.answerNo();
    button->click();
    QCOMPARE(stored(CustomListKind::Price), strings({"OLD|7"}));
    const QList<ScriptedPrompter::Entry> &asked = m_script.entries();
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(0).kind, Kind::OpenFile);
    QCOMPARE(asked.at(0).caption, u("导入商品价格列表-csv格式: 主商家编码,价格"));
    QCOMPARE(asked.at(0).text, u("*.csv(csv格式) (*.csv *.txt)"));
    QCOMPARE(asked.at(2).kind, Kind::Question);
    QCOMPARE(asked.at(2).text, u("请确认是否要从文件导入商品价格数据?"));
    QVERIFY(!w()->jobRunning());

    m_script.answer(path);
    m_script.answerYes();
    button->click();
    ProgressPanel *panel = w()->progressPanel1();
    QVERIFY(panel->isVisible());
    QVERIFY(panel->cancelButton()->isHidden());
    QVERIFY(panel->caption()->text().startsWith(u("正在从文件导入商品价格数据...")));
    // The window waits for the import: its lists and tool bars are off meanwhile.
    QVERIFY(!w()->sourceArea()->page()->isEnabled());
    // The caption as each report of the import reaches the window.
    auto *importer = w()->findChild<CustomListImporter *>();
    QVERIFY(importer);
    QStringList captions;
    connect(importer, &CustomListImporter::progress, this,
            [&](int, int) { captions << panel->caption()->text(); });
    QTRY_VERIFY_WITH_TIMEOUT(!w()->jobRunning(), 20000);
    QVERIFY(!captions.isEmpty());
    for (const QString &c : captions) {
        QVERIFY2(c.startsWith(u("正在从文件导入商品价格数据...(")) && c.endsWith(u("/3000)")),
                 qPrintable(c));
    }
    QCOMPARE(lastMessage().text, u("导入商品价格数据,请确认. 共 3000 项"));
    QCOMPARE(stored(CustomListKind::Price).size(), 3000);
    QCOMPARE(totals(CustomListKind::Price), u(" 当前显示共 3000 项"));
    QVERIFY(w()->sourceArea()->page()->isEnabled());
}

void TestCustomListWindow::importOfNoReadableFileKeepsTheRows()
{
    stock("OLD", "c", "s", "k", "o", 1);
    openWindow();
    showTab(CustomListKind::Stock);
    auto *button = child<QPushButton>("_ImportStock");
    if (!button)
        return;
    for (const QString &path : {m_dir.filePath(u("missing.csv")), m_dir.path()}) {
        m_script.clear();
        m_script.answer(path);
        m_script.answerYes();
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w()->jobRunning(), 20000);
        const ScriptedPrompter::Entry shown = lastMessage();
        QVERIFY2(shown.text.startsWith(u("导入失败请检查csv文件内容是否正确.")), qPrintable(path));
        QCOMPARE(shown.icon, PromptIcon::Warning);
        QCOMPARE(stored(CustomListKind::Stock), strings({"OLD|c|s|k|o|1"}));
        QCOMPARE(list(CustomListKind::Stock)->listModel()->rowCount(), 1);
    }
}

void TestCustomListWindow::mergeSumsDuplicateRows()
{
    stock("A1", "红", "M", "", "X1", 3);
    stock("B1", "蓝", "L", "", "", 1);
    stock("a1", "红", "m", "", "x1", 4);
    stock("A1", "红", "M", "", "X2", 5);
    openWindow();
    showTab(CustomListKind::Stock);
    auto *merge = child<QPushButton>("RzBitBtn2");
    if (!merge)
        return;
    // No keeps the rows.
    m_script.answerNo();
    merge->click();
    QCOMPARE(stored(CustomListKind::Stock).size(), 4);
    QCOMPARE(m_script.texts(), strings({"是否要合并重复行?"}));

    // The reload takes the keyword box as typed.
    keyword(CustomListKind::Stock)->setText(u("A1 "));
    m_script.clear();
    m_script.answerYes();
    merge->click();
    QCOMPARE(m_script.texts(), strings({"是否要合并重复行?", "完成合并重复行,请确认"}));
    QCOMPARE(stored(CustomListKind::Stock),
             strings({"A1|红|M||X1|7", "B1|蓝|L|||1", "A1|红|M||X2|5"}));
    QCOMPARE(list(CustomListKind::Stock)->listModel()->rowCount(), 0);
    QCOMPARE(totals(CustomListKind::Stock), u(" 当前显示共 0 项"));

    // A sum past 32 bits refuses the merge and says so; the rows stay.
    stock("B1", "蓝", "L", "", "", 2147483647);
    const QStringList before = stored(CustomListKind::Stock);
    m_script.clear();
    m_script.answerYes();
    merge->click();
    QCOMPARE(stored(CustomListKind::Stock), before);
    QCOMPARE(m_script.entries().size(), 2);
    QCOMPARE(m_script.entries().last().icon, PromptIcon::Error);
    QVERIFY(!m_script.entries().last().text.isEmpty());
}

void TestCustomListWindow::edit_data()
{
    QTest::addColumn<CustomListKind>("kind");
    QTest::addColumn<int>("subItem");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("cell"); // shown and stored afterwards
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("warned"); // a refused value says why

    const auto P = CustomListKind::Price;
    const auto S = CustomListKind::Stock;
    // The fixture's second row is the one selected.
    QTest::newRow("price code") << P << 0 << u("修改主商家编码:") << u("B2") << u(" B 2 ")
                                << u(" B 2 ") << true << false;
    QTest::newRow("price code unchanged")
        << P << 0 << u("修改主商家编码:") << u("B2") << u("B2") << u("B2") << false << false;
    QTest::newRow("price with a decimal")
        << P << 1 << u("修改价格:") << u("100") << u("100.5") << u("100.5") << true << false;
    QTest::newRow("price of the same value")
        << P << 1 << u("修改价格:") << u("100") << u("100.00") << u("100") << false << false;
    QTest::newRow("price not a number")
        << P << 1 << u("修改价格:") << u("100") << u("abc") << u("100") << false << true;
    QTest::newRow("price negative")
        << P << 1 << u("修改价格:") << u("100") << u("-1") << u("100") << false << true;
    QTest::newRow("price with five decimals")
        << P << 1 << u("修改价格:") << u("100") << u("1.23456") << u("100") << false << true;
    QTest::newRow("stock colour") << S << 1 << u("修改颜色:") << u("蓝") << u("绿") << u("绿")
                                  << true << false;
    QTest::newRow("stock size") << S << 2 << u("修改SKU(尺码):") << u("L") << u("XL") << u("XL")
                                << true << false;
    QTest::newRow("stock SKU code")
        << S << 3 << u("修改SKU商家编码:") << u("S2") << u("S9") << u("S9") << true << false;
    QTest::newRow("stock 货号 too long")
        << S << 4 << u("修改货号:") << u("X2") << QString(65, QLatin1Char('x')) << u("X2") << false
        << true;
    QTest::newRow("stock quantity cut")
        << S << 5 << u("修改数量:") << u("5") << u("12.9") << u("12") << true << false;
    QTest::newRow("stock quantity negative cut")
        << S << 5 << u("修改数量:") << u("5") << u("-3.7") << u("-3") << true << false;
    QTest::newRow("stock quantity cut to the same")
        << S << 5 << u("修改数量:") << u("5") << u("5.9") << u("5") << false << false;
    QTest::newRow("stock quantity not a number")
        << S << 5 << u("修改数量:") << u("5") << u("abc") << u("5") << false << true;
    QTest::newRow("stock quantity past 32 bits")
        << S << 5 << u("修改数量:") << u("5") << u("2147483648") << u("5") << false << true;
}

void TestCustomListWindow::edit()
{
    QFETCH(CustomListKind, kind);
    QFETCH(int, subItem);
    QFETCH(QString, caption);
    QFETCH(QString, old);
    QFETCH(QString, input);
    QFETCH(QString, cell);
    QFETCH(bool, written);
    QFETCH(bool, warned);
    priceFixture();
    stockFixture();
    openWindow();
    showTab(kind);
    ListView *view = list(kind);
    if (!view)
        return;
    // The focus on the first row, the second selected: the edit takes the selection.
    selectRows(view, {1}, 0);
    const int before = changes();
    m_script.answer(input);
    trigger(prefix(kind) + u("Edit") + QString::number(subItem));

    QCOMPARE(m_script.entries().first().kind, Kind::Input);
    QCOMPARE(m_script.entries().first().caption, caption + u("\"") + old + u("\""));
    QCOMPARE(m_script.entries().first().text, u("请输入新值:"));
    QCOMPARE(m_prompter.initials, QStringList{old});
    QCOMPARE(view->listModel()->row(1).cell(subItem), cell);
    QCOMPARE(stored(kind).at(1).split(u("|")).at(subItem), cell);
    QCOMPARE(changes() > before, written);
    QCOMPARE(m_script.entries().size(), warned ? 2 : 1);
    if (warned)
        QCOMPARE(m_script.entries().last().icon, PromptIcon::Warning);
    // The other rows are untouched.
    QCOMPARE(stored(kind).at(0).split(u("|")).at(0), u("A1"));
    QCOMPARE(stored(kind).at(2).split(u("|")).at(0), u("C3"));
}

void TestCustomListWindow::editNeedsASelection()
{
    priceFixture();
    openWindow();
    showTab(CustomListKind::Price);
    ListView *view = list(CustomListKind::Price);
    if (!view)
        return;
    // A focused row that is not selected is no selection.
    selectRows(view, {}, 0);
    const int before = changes();
    trigger(u("_PriceEdit1"));
    QCOMPARE(m_script.texts(), strings({"请选择要修改的项."}));
    QCOMPARE(m_script.entries().first().icon, PromptIcon::Warning);
    // Cancelling the box writes nothing.
    selectRows(view, {0});
    m_script.clear();
    m_script.answer(QVariant());
    trigger(u("_PriceEdit0"));
    QCOMPARE(changes(), before);
    QCOMPARE(column(view, 0), strings({"A1", "B2", "C3"}));
}

void TestCustomListWindow::deleteSelected_data()
{
    QTest::addColumn<CustomListKind>("kind");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("left"); // codes shown and stored afterwards

    const auto P = CustomListKind::Price;
    const auto S = CustomListKind::Stock;
    QTest::newRow("price, one selected, focus elsewhere")
        << P << QList<int>{1} << 0 << true << u("是否要删除:B2") << strings({"A1", "C3"});
    QTest::newRow("price, two selected")
        << P << QList<int>{0, 2} << 2 << true << u("是否要删除选中的 2 条记录") << strings({"B2"});
    QTest::newRow("stock, one selected")
        << S << QList<int>{2} << 1 << true << u("是否要删除:C3") << strings({"A1", "B2"});
    QTest::newRow("stock, answered No")
        << S << QList<int>{0, 1} << 0 << false << u("是否要删除选中的 2 条记录")
        << strings({"A1", "B2", "C3"});
}

void TestCustomListWindow::deleteSelected()
{
    QFETCH(CustomListKind, kind);
    QFETCH(QList<int>, selected);
    QFETCH(int, focused);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QStringList, left);
    priceFixture();
    stockFixture();
    openWindow();
    showTab(kind);
    ListView *view = list(kind);
    if (!view)
        return;
    selectRows(view, selected, focused);
    m_script.answer(yes);
    trigger(prefix(kind) + u("Delete"));
    QCOMPARE(m_script.texts(), QStringList{question});
    QCOMPARE(column(view, 0), left);
    QStringList codes;
    for (const QString &r : stored(kind))
        codes << r.section(u("|"), 0, 0);
    QCOMPARE(codes, left);
    if (yes) {
        QCOMPARE(totals(kind), u(" 当前显示共 %1 项").arg(left.size()));
        // The running numbers stay as they were until the next load.
        QStringList numbers;
        for (int i = 0; i < 3; ++i) {
            if (!selected.contains(i))
                numbers << QString::number(i + 1);
        }
        QCOMPARE(column(view, -1), numbers);
    }
}

void TestCustomListWindow::clear_data()
{
    QTest::addColumn<CustomListKind>("kind");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("done");
    QTest::newRow("price") << CustomListKind::Price << u("是否执行清空自定义商品价格表?")
                           << u("完成清空自定义商品价格表.");
    QTest::newRow("stock") << CustomListKind::Stock << u("是否执行清空自定义商品库存列表?")
                           << u("完成清空自定义商品库存列表.");
}

void TestCustomListWindow::clear()
{
    QFETCH(CustomListKind, kind);
    QFETCH(QString, question);
    QFETCH(QString, done);
    priceFixture();
    stockFixture();
    openWindow();
    showTab(kind);
    const QString entry = prefix(kind) + u("Clear");
    m_script.answerNo();
    trigger(entry);
    QCOMPARE(m_script.texts(), QStringList{question});
    QCOMPARE(stored(kind).size(), 3);

    m_script.clear();
    m_script.answerYes();
    trigger(entry);
    QCOMPARE(m_script.texts(), (QStringList{question, done}));
    QCOMPARE(stored(kind).size(), 0);
    QCOMPARE(list(kind)->listModel()->rowCount(), 0);
    QCOMPARE(totals(kind), u(" 当前显示共 0 项"));
    // The other list stays.
    QCOMPARE(stored(kind == CustomListKind::Price ? CustomListKind::Stock : CustomListKind::Price)
                 .size(),
             3);
}

void TestCustomListWindow::copiesByTag_data()
{
    QTest::addColumn<CustomListKind>("kind");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("copied");
    const auto P = CustomListKind::Price;
    const auto S = CustomListKind::Stock;
    QTest::newRow("price code") << P << 0 << u("A1\r\nC3");
    QTest::newRow("price") << P << 1 << u("12.5\r\n9.99");
    QTest::newRow("stock code") << S << 0 << u("A1\r\nC3");
    QTest::newRow("stock colour") << S << 1 << u("红\r\n黑");
    QTest::newRow("stock size") << S << 2 << u("M\r\nS");
    QTest::newRow("stock SKU code") << S << 3 << u("S1\r\nS3");
    QTest::newRow("stock 货号") << S << 4 << u("X1\r\nX3");
}

void TestCustomListWindow::copiesByTag()
{
    QFETCH(CustomListKind, kind);
    QFETCH(int, tag);
    QFETCH(QString, copied);
    priceFixture();
    stockFixture();
    openWindow();
    showTab(kind);
    ListView *view = list(kind);
    if (!view)
        return;
    selectRows(view, {0, 2});
    trigger(prefix(kind) + u("Copy") + QString::number(tag));
    QCOMPARE(m_script.clipboard(), copied);
    // "全选(&A)" takes the tab in front.
    trigger(u("_CustomSelectAll"));
    QCOMPARE(view->selectedRowIndices().size(), size_t(3));
}

void TestCustomListWindow::refreshAndSortByValue()
{
    for (const char *p : {"100.5", "99.5", "9.99", "100"})
        price("P", p);
    for (int n : {10, 9, -1, 100})
        stock("S", "", "", "", "", n);
    openWindow();
    struct Case
    {
        CustomListKind kind;
        int column;
        int subItem;
        QStringList descending;
    };
    const QList<Case> cases = {
        {CustomListKind::Price, 2, 1, strings({"100.5", "100", "99.5", "9.99"})},
        {CustomListKind::Stock, 6, 5, strings({"100", "10", "9", "-1"})}};
    for (const Case &c : cases) {
        showTab(c.kind);
        ListView *view = list(c.kind);
        QLineEdit *box = keyword(c.kind);
        if (!view || !box)
            return;
        // "刷新(&F)" drops the keyword.
        box->setText(u("nothing matches"));
        searchButton(c.kind)->click();
        settle();
        QCOMPARE(view->listModel()->rowCount(), 0);
        trigger(u("_CustomRefresh"));
        settle();
        QCOMPARE(view->listModel()->rowCount(), 4);

        view->header()->sectionClicked(c.column);
        QCOMPARE(column(view, c.subItem), c.descending);
        view->header()->sectionClicked(c.column);
        QStringList ascending = c.descending;
        std::reverse(ascending.begin(), ascending.end());
        QCOMPARE(column(view, c.subItem), ascending);
    }
}

void TestCustomListWindow::commandsWaitForTheProgressPanel()
{
    priceFixture();
    stockFixture();
    openWindow();
    showTab(CustomListKind::Stock);
    showTab(CustomListKind::Price);
    ListView *prices = list(CustomListKind::Price);
    ListView *stocks = list(CustomListKind::Stock);
    if (!prices || !stocks)
        return;
    selectRows(prices, {0});
    selectRows(stocks, {0});
    price("NEW", "1");
    const int before = changes();
    // Another job's panel.
    w()->progressPanel2()->show();
    QVERIFY(w()->jobRunning());
    for (const char *name :
         {"_Import_Price", "_ImportStock", "RzBitBtn2", "_SourceSearchPrice", "_SourceSearchStock"})
        child<QPushButton>(name)->click();
    child<QCheckBox>("_chkShowPriceList")->click();
    for (const char *name : {"_PriceEdit0", "_PriceEdit1", "_StockEdit5", "_PriceDelete",
                             "_StockDelete", "_PriceClear", "_StockClear", "_CustomRefresh"})
        trigger(u(name));
    showTab(CustomListKind::Stock);
    w()->progressPanel2()->hide();
    QCOMPARE(m_script.entries().size(), 0);
    QCOMPARE(changes(), before);
    QCOMPARE(prices->listModel()->rowCount(), 3);
    QCOMPARE(stocks->listModel()->rowCount(), 3);
    // Once it is gone they work again.
    trigger(u("_CustomRefresh"));
    settle();
    QCOMPARE(stocks->listModel()->rowCount(), 3);
    showTab(CustomListKind::Price);
    // The tick went on meanwhile; no code is in u1's target, so NEW shows too.
    QCOMPARE(prices->listModel()->rowCount(), 4);
}

// A search while a load still reads takes its place: only the newest rows land, once, and the
// commands wait for them meanwhile.
void TestCustomListWindow::newerLoadSupersedesAndCommandsWait()
{
    priceFixture();
    openWindow();
    showTab(CustomListKind::Price);
    CustomListTab *prices = tab(CustomListKind::Price);
    if (!prices)
        return;
    QSignalSpy landed(prices, &CustomListTab::loaded);
    const int before = changes();
    keyword(CustomListKind::Price)->setText(u("A1"));
    searchButton(CustomListKind::Price)->click();
    ProgressPanel *panel = w()->progressPanel1();
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->caption()->text(), CustomListText::loadingCaption());
    QVERIFY(prices->isLoading());
    // Nothing is asked or written while the panel shows.
    child<QPushButton>("_Import_Price")->click();
    selectRows(prices->list(), {0});
    for (const char *name : {"_PriceEdit1", "_PriceDelete", "_PriceClear"})
        trigger(u(name));
    QCOMPARE(m_script.entries().size(), 0);

    keyword(CustomListKind::Price)->setText(u("C3"));
    searchButton(CustomListKind::Price)->click();
    settle();
    QCOMPARE(landed.size(), 1);
    QCOMPARE(column(prices->list(), 0), strings({"C3"}));
    QCOMPARE(totals(CustomListKind::Price), u(" 当前显示共 1 项"));
    QVERIFY(!panel->isVisible());
    QVERIFY(!w()->jobRunning());
    QCOMPARE(changes(), before);
    // Nothing of the first load follows.
    QCoreApplication::processEvents();
    QCOMPARE(landed.size(), 1);
}

QTEST_MAIN(TestCustomListWindow)
#include "test_customlistwindow.moc"
