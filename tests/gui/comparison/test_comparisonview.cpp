#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/lists/listrow.h"
#include "core/target/comparison.h"
#include "core/target/formulasettings.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/targetdownloadcontroller.h"
#include "gui/target/comparisonview.h"
#include "gui/target/formulatab.h"
#include "scriptedprompter.h"
#include "testhelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::requireChild;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

void exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(Database::connection());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << sql << q.lastError().text();
}

struct Item
{
    const char *title;
    const char *code;
    int num;
    const char *price;
    const char *status = "onsale";
    const char *color = "红";
    const char *sku = "M";
};

void target(const Item &i, const char *user = "u")
{
    exec(u("insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, outer_id_sku, color, "
           "sku, num, price, approve_status, sku_properties, oldcode) "
           "values (?, ?, '1', '', ?, '', ?, ?, ?, ?, ?, '', '')"),
         {u(user), u(i.title), u(i.code), u(i.color), u(i.sku), i.num, u(i.price), u(i.status)});
}

void source(const Item &i)
{
    exec(u("insert into TB_Source (title, nick, num_iid, sku_id, outer_id, outer_id_sku, color, "
           "sku, num, price, approve_status, sku_properties, oldcode) "
           "values (?, 'n', '2', '', ?, '', ?, ?, ?, ?, ?, '', '')"),
         {u(i.title), u(i.code), u(i.color), u(i.sku), i.num, u(i.price), u(i.status)});
}

// Sub-item 0 (the title) of every row, with "+" after a ticked one.
QStringList shown(const ListView *list)
{
    QStringList out;
    for (const ListRow &r : list->listModel()->rows())
        out << r.cell(ComparisonList::kTitle) + (r.checked ? u("+") : QString());
    return out;
}

// A cell of the row with this title.
QString cellOf(const ListView *list, const char *title, int subItem)
{
    for (const ListRow &r : list->listModel()->rows()) {
        if (r.cell(ComparisonList::kTitle) == QString::fromUtf8(title))
            return r.cell(subItem);
    }
    return QStringLiteral("<no row>");
}

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

QString setting(int nm)
{
    QSqlQuery q(Database::connection());
    q.prepare(u("select ParaValue from _Parameter where NM = ?"));
    q.addBindValue(nm);
    return q.exec() && q.next() ? q.value(0).toString() : u("<missing>");
}

} // namespace

class TestComparisonView final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    ComparisonView *view() const { return w()->comparison()->view(); }
    ListView *list() const { return requireChild<ListView>(w(), "_RzListViewTo"); }
    template <class T> T *child(const char *name) const { return requireChild<T>(w(), name); }
    QString label(const char *name) const
    {
        auto *l = child<QLabel>(name);
        return l ? l->text() : QString();
    }
    QTabWidget *page() const { return child<QTabWidget>("_ObjectPage"); }

    // Runs `action` and waits for the rebuild it starts.
    template <class F> bool rebuiltBy(F action)
    {
        QSignalSpy done(view(), &ComparisonView::reloaded);
        action();
        return done.count() > 0 || done.wait(10000);
    }
    bool click(const char *name)
    {
        auto *b = child<QAbstractButton>(name);
        return b && rebuiltBy([b] { b->click(); });
    }
    // A fresh window over what the database holds now, after its first rebuild.
    void openWindow()
    {
        m_window.reset();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1200, 800);
        QVERIFY(rebuiltBy([this] { m_window->show(); }));
    }

    // Four pairs and a target row without partner.
    static void fixture()
    {
        target({"same", "A", 5, "10"});
        source({"s-same", "A", 5, "10", "instock"});
        target({"more", "B", 3, "10", "instock"});
        source({"s-more", "B", 7, "12"});
        target({"zero", "C", 0, "9"});
        source({"s-zero", "C", 0, "8"});
        target({"alone", "D", 1, "1"});
        exec(u("insert into TB_URL (outer_id, outer_id2, approve_status, Tag) values "
               "('A', '', 'instock', 0), ('B', '', 'onsale', 0), ('C', '', 'instock', 0)"));
        exec(u("insert into TB_Source_Price (outer_id, Price) values ('A', 11), ('C', 9)"));
        exec(u("insert into TB_Source_Stock (outer_id, color, sku, outer_id_sku, num) "
               "values ('B', '红', 'M', '', 9)"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        AppConfig c = AppConfig::defaults(m_dir.path());
        c.serviceBaseUrl = u("http://127.0.0.1:9/");
        setAppConfig(c);
        setPrompter(&m_prompter);
        const Database::OpenResult opened = Database::open(appConfig().databasePath());
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void init()
    {
        for (const char *table :
             {"TB_Object", "TB_Source", "TB_Source_Price", "TB_Source_Stock", "TB_URL", "_Account"})
            exec(u("delete from ") + u(table));
        exec(u("delete from _Parameter where NM in (30, 31)"));
        exec(u("insert into _Account (UserName, Password, remark) values ('u', '', '')"));
        const Settings s(Database::connection());
        s.setText(Setting::LastAccount, u("u"));
        s.setInt(Setting::AssociationValue, 0);
        s.setInt(Setting::StockUpdateMode, 0);
        s.setFlag(Setting::HideNonUniqueAssociation, false);
        s.setText(Setting::LastTargetUpdate, u("2026/03/04 05:06:07"));
        m_prompter.clear();
    }
    void cleanup()
    {
        m_window.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(),
                 qPrintable(m_prompter.unexpected().join(u(";"))));
    }
    void cleanupTestCase() { Database::close(); }

    void startState()
    {
        fixture();
        openWindow();
        if (!list() || !page())
            return;
        for (const char *name : {"_chkstock2", "_chkShowPrice"})
            QVERIFY2(child<QAbstractButton>(name)->isChecked(), name);
        QVERIFY(!child<QCheckBox>("_chkShowPrice")->isEnabled());
        QVERIFY(!child<QCheckBox>("_NoShowOnly")->isChecked());
        QVERIFY(!child<QCheckBox>("chksearch1")->isChecked());
        auto *fields = child<QComboBox>("_fields1");
        QCOMPARE(fields->currentText(), u("货号"));
        QVERIFY(!fields->isEnabled());
        QCOMPARE(child<QRadioButton>("_chkstock3")->text(), u("仅显示无库存差异宝贝"));
        QCOMPARE(label("_lblObjectHint"), u("提示:只有当对方的店铺与自己的店铺宝贝关联值一致时,"
                                            "才会显示在目标“店铺宝贝(我的店铺)”的列表中,"
                                            "请维护好两边店铺的宝贝关联值。"));
        QCOMPARE(page()->tabText(0), u("目标-店铺宝贝(我的店铺)"));
        QCOMPARE(page()->tabText(2), u("自定义公式(未启用)"));
        QVERIFY(page()->isTabEnabled(2));
        for (const char *name : {"_Uniqid", "_NoShowOnly", "_chkIgore"})
            QVERIFY2(!PendingCommands::isPending(child<QObject>(name)), name);
        QVERIFY(!PendingCommands::isPending(child<QAction>("_RefeshObject")));

        // The differing pair only, ticked and red.
        QCOMPARE(shown(list()), QStringList{u("more+")});
        QCOMPARE(list()->model()->index(0, 5).data(Qt::ForegroundRole).value<QColor>(),
                 QColor(255, 0, 0));
        QCOMPARE(list()->listModel()->row(0).cell(ComparisonList::kSourceNum), u("7"));
        QCOMPARE(label("_PanelObject_Total"), u(" 当前显示共 1 项"));
        QCOMPARE(label("_lblObjectUpdate"), u("目标店铺更新时间:2026/03/04 05:06:07"));
        QVERIFY(!child<QWidget>("_ProcessPanel2")->isVisible());
        QVERIFY(child<QAction>("_OtherFunction")->isEnabled());
    }

    void modes_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("totals");
        QTest::newRow("显示所有") << u("_chkstock1")
                                  << QStringList{u("same"), u("more+"), u("zero")}
                                  << u(" 共 3 项,其中有库存差异宝贝 1 项,无库存差异宝贝 2 项");
        QTest::newRow("无库存差异")
            << u("_chkstock3") << QStringList{u("same"), u("zero")} << u(" 当前显示共 2 项");
        // The paired source row's own status: A's is off sale; C's address says off sale,
        // but its source row is on sale.
        QTest::newRow("源已下架") << u("_chkstock4") << QStringList{u("same+")}
                                  << u(" 当前显示共 1 项");
        QTest::newRow("源未下架目标已下架")
            << u("_chkstock5") << QStringList{u("more+")} << u(" 当前显示共 1 项");
        QTest::newRow("价格列表") << u("_chkUsePrice") << QStringList{u("same+")}
                                  << u(" 当前显示共 1 项");
        QTest::newRow("库存列表") << u("_chkUseStock") << QStringList{u("more+")}
                                  << u(" 当前显示共 1 项");
        QTest::newRow("源价格大于")
            << u("_chkbig") << QStringList{u("more+")} << u(" 当前显示共 1 项");
        QTest::newRow("源价格小于")
            << u("_chksmall") << QStringList{u("zero")} << u(" 当前显示共 1 项");
    }
    void modes()
    {
        QFETCH(QString, radio);
        QFETCH(QStringList, rows);
        QFETCH(QString, totals);
        fixture();
        openWindow();
        if (!list())
            return;
        QVERIFY(click(radio.toUtf8().constData()));
        QCOMPARE(sorted(shown(list())), sorted(rows));
        QCOMPARE(label("_PanelObject_Total"), totals);
        const bool custom = radio == u("_chkUsePrice") || radio == u("_chkUseStock");
        QCOMPARE(page()->isTabEnabled(2), !custom);
        QCOMPARE(child<QCheckBox>("_chkShowPrice")->isEnabled(), radio == u("_chkUsePrice"));
    }

    void optionsRebuild()
    {
        fixture();
        openWindow();
        if (!list())
            return;
        // "只显示差异" off in the price list shows C's equal price too.
        QVERIFY(click("_chkUsePrice"));
        QVERIFY(click("_chkShowPrice"));
        QCOMPARE(sorted(shown(list())), (QStringList{u("same+"), u("zero")}));
        QCOMPARE(cellOf(list(), "same", ComparisonList::kSourcePrice), u("11"));
        // The unique-only option is stored with the rebuild.
        QVERIFY(click("_chkstock1"));
        QVERIFY(click("_NoShowOnly"));
        QCOMPARE(setting(200), u("1"));
        QVERIFY(click("_NoShowOnly"));
        QCOMPARE(setting(200), u("0"));

        // "仅搜索" only enables the field box; the search runs on "搜索" or Enter.
        auto *only = child<QCheckBox>("chksearch1");
        auto *keyword = child<QLineEdit>("_ObjectKeyword");
        QSignalSpy rebuilt(view(), &ComparisonView::reloaded);
        only->click();
        QVERIFY(child<QComboBox>("_fields1")->isEnabled());
        QCOMPARE(rebuilt.count(), 0);
        child<QComboBox>("_fields1")->setCurrentIndex(1); // 主商家编码
        keyword->setText(u("  B "));
        QVERIFY(click("_ObjectSearch"));
        QCOMPARE(shown(list()), QStringList{u("more+")});
        only->click();
        keyword->setText(u("z"));
        QVERIFY(rebuiltBy([keyword] { QTest::keyClick(keyword, Qt::Key_Return); }));
        QCOMPARE(shown(list()), QStringList{u("zero")});
        // "刷新" rebuilds with no keyword.
        auto *refresh = child<QAction>("_RefeshObject");
        QVERIFY(rebuiltBy([refresh] { refresh->trigger(); }));
        QCOMPARE(shown(list()).size(), 3);
    }

    void formulasFeedTheList()
    {
        fixture();
        openWindow();
        if (!list())
            return;
        // Quantity × 1 + 2 makes A differ (5 against 7); the custom stock list ignores it.
        page()->setCurrentIndex(2);
        child<QCheckBox>("_ChkFormulaDigit")->click();
        child<QLineEdit>("_Digit_SValue")->setText(u("2"));
        m_prompter.answerYes(); // leaving the tab: save
        QVERIFY(rebuiltBy([this] { page()->setCurrentIndex(0); }));
        QCOMPARE(sorted(shown(list())), (QStringList{u("more+"), u("same+"), u("zero+")}));
        QCOMPARE(cellOf(list(), "same", ComparisonList::kSourceNum), u("7"));
        QCOMPARE(cellOf(list(), "zero", ComparisonList::kSourceNum), u("2"));
        QVERIFY(click("_chkUseStock"));
        QCOMPARE(cellOf(list(), "more", ComparisonList::kSourceNum), u("9"));
        QCOMPARE(m_prompter.remainingAnswers(), 0);
    }

    void association()
    {
        fixture();
        openWindow();
        auto *box = child<QComboBox>("_Uniqid");
        if (!box)
            return;
        // The source rows hold main merchant codes only: the values built on the SKU code
        // alone or on the article number (货号) cannot pair with them, and their items say so.
        for (int i = 0; i < box->count(); ++i)
            QCOMPARE(box->itemData(i, Qt::ToolTipRole).toString(),
                     i == 1 || i >= 6 ? MainToolbars::unpairableTip() : QString());
        QCOMPARE(box->property("indexColour").value<QColor>(), QColor(237, 128, 128));
        // No: the box goes back, nothing stored, nothing rebuilt.
        m_prompter.answerNo();
        QSignalSpy rebuilt(view(), &ComparisonView::reloaded);
        box->setCurrentIndex(1);
        emit box->activated(1);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(setting(9999), u("0"));
        QCOMPARE(rebuilt.count(), 0);
        const ScriptedPrompter::Entry asked = m_prompter.entries().last();
        QCOMPARE(asked.text,
                 u("是否要更改\"关联值设定\"?\r\n\r\n(提示:关联值是作为同步的唯一识别标志,"
                   "如源与目标不一致,将不能同步到数据)"));
        QCOMPARE(asked.caption, u("提示"));
        QCOMPARE(asked.icon, PromptIcon::Warning);

        // Yes: stored, coloured, said in the status bar, rebuilt with the new pairing.
        m_prompter.answerYes();
        QVERIFY(rebuiltBy([box] {
            box->setCurrentIndex(5);
            emit box->activated(5);
        }));
        QCOMPARE(setting(9999), u("5"));
        QCOMPARE(box->property("indexColour").value<QColor>(), QColor(252, 247, 186));
        QCOMPARE(label("_StatusTips"), u("注意事项:\"主商家编码+SKU(尺码)\" 作为同步的关联值,"
                                         "如源与目标不一致,将不能同步到数据."));
        QCOMPARE(view()->shownQuery().association, 5);
        // The same choice again asks nothing.
        emit box->activated(5);
        QCOMPARE(m_prompter.remainingAnswers(), 0);
    }

    void formulaTab()
    {
        openWindow();
        auto *on = child<QCheckBox>("_ChkFormulaDigit");
        auto *m = child<QLineEdit>("_Digit_MValue");
        auto *s = child<QLineEdit>("_Digit_SValue");
        auto *nearest = child<QRadioButton>("chkDigit01");
        auto *priceOn = child<QCheckBox>("_ChkFormulaPrice");
        auto *priceS = child<QLineEdit>("_Price_SValue");
        if (!on || !m || !s || !nearest || !priceOn || !priceS || !page())
            return;
        page()->setCurrentIndex(2);
        // Defaults, all off.
        QCOMPARE(m->text(), u("1.00"));
        QCOMPARE(s->text(), u("0"));
        QVERIFY(nearest->isChecked() && child<QRadioButton>("chkPrice01")->isChecked());
        for (QWidget *x : {static_cast<QWidget *>(m), static_cast<QWidget *>(s),
                           static_cast<QWidget *>(nearest), child<QWidget>("lblformulaDigit")})
            QVERIFY(!x->isEnabled());
        on->click();
        QVERIFY(m->isEnabled() && s->isEnabled() && nearest->isEnabled());
        QVERIFY(!priceS->isEnabled());
        QCOMPARE(page()->tabText(2), u("自定义公式(已启用)"));

        // Only the formula language gets in, "." whatever the locale.
        QLocale::setDefault(QLocale(QLocale::German));
        m->clear();
        QTest::keyClicks(m, u("1,5e-.257"));
        QCOMPARE(m->text(), u("15.25"));
        s->clear();
        QTest::keyClicks(s, u("-3.5"));
        QCOMPARE(s->text(), u("-35"));
        QLocale::setDefault(QLocale::c());
        m->setText(u("1.5"));
        s->setText(u("-"));

        // Leaving the tab with changes asks; No brings back what is stored.
        m_prompter.answerNo();
        QVERIFY(rebuiltBy([this] { page()->setCurrentIndex(0); }));
        QCOMPARE(m_prompter.entries().last().text, u("是否保存自定义公式?"));
        QVERIFY(!on->isChecked());
        QCOMPARE(m->text(), u("1.00"));
        QCOMPARE(page()->tabText(2), u("自定义公式(未启用)"));
        QCOMPARE(setting(30), u("<missing>"));
        // No change, no question.
        page()->setCurrentIndex(2);
        page()->setCurrentIndex(0);
        QCOMPARE(m_prompter.remainingAnswers(), 0);

        // Yes stores both rows, the half-typed addend as the value it holds.
        page()->setCurrentIndex(2);
        on->click();
        m->setText(u("1.5"));
        s->setText(u("-"));
        priceOn->click();
        priceS->setText(u("0.5"));
        child<QRadioButton>("chkPrice03")->click();
        m_prompter.answerYes();
        QVERIFY(rebuiltBy([this] { page()->setCurrentIndex(0); }));
        QCOMPARE(setting(30), u("1;1.50;0;1;0"));
        QCOMPARE(setting(31), u("1;1.00;0.50;0;0;1"));
        QCOMPARE(s->text(), u("0"));
        QVERIFY(!w()->comparison()->formulas()->isDirty());
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(u("select ParaDesc from _Parameter where NM in (30, 31) order by NM")));
        QStringList desc;
        while (q.next())
            desc << q.value(0).toString();
        QCOMPARE(desc, (QStringList{u("源数量启用;乘数;加数;取整;抹零"),
                                    u("源价格启用;乘数;加数;无;取整;抹零")}));

        // "保存设置" stores and says so; the list follows.
        child<QRadioButton>("chkdigit02")->click();
        QVERIFY(click("RzBitBtn1"));
        QCOMPARE(setting(30), u("1;1.50;0;0;1"));
        QVERIFY(m_prompter.texts().contains(u("保存完成，请确认.")));
        QCOMPARE(view()->shownQuery().formulas.quantity.rounding, QuantityRounding::DropFraction);

        // The next start loads them.
        openWindow();
        QVERIFY(child<QCheckBox>("_ChkFormulaDigit")->isChecked());
        QCOMPARE(child<QLineEdit>("_Digit_MValue")->text(), u("1.50"));
        QVERIFY(child<QRadioButton>("chkdigit02")->isChecked());
        QVERIFY(child<QRadioButton>("chkPrice03")->isChecked());
        QVERIFY(!w()->comparison()->formulas()->isDirty());
    }

    void unreadableFormulaWarnsOnce()
    {
        exec(u("insert into _Parameter (NM, ParaValue, ParaDesc) values (30, '1;1,5;0;1;0', 'x')"));
        openWindow();
        const QString warning = QString::fromUtf16(FormulaUnreadableMessage);
        QCOMPARE(m_prompter.texts().count(warning), 1);
        for (const ScriptedPrompter::Entry &e : m_prompter.entries()) {
            if (e.text == warning)
                QCOMPARE(e.icon, PromptIcon::Warning);
        }
        auto *on = child<QCheckBox>("_ChkFormulaDigit");
        if (!on || !page())
            return;
        QVERIFY(!on->isChecked());
        // Discarding changes loads again without saying it twice.
        page()->setCurrentIndex(2);
        on->click();
        m_prompter.answerNo();
        QVERIFY(rebuiltBy([this] { page()->setCurrentIndex(0); }));
        QCOMPARE(m_prompter.texts().count(warning), 1);
    }

    void loadingPanelAndRefusal()
    {
        fixture();
        openWindow();
        auto *panel = child<ProgressPanel>("_ProcessPanel2");
        auto *panel1 = child<ProgressPanel>("_ProcessPanel1");
        if (!panel || !panel1 || !list())
            return;
        QSignalSpy rebuilt(view(), &ComparisonView::reloaded);
        w()->reloadComparison({});
        // While the rows are read: the panel centred over the target area, the rest disabled.
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->caption()->text(), u("读取数据中..."));
        QVERIFY(!panel->cancelButton()->isVisible());
        const QRect area = child<QWidget>("_PanelObject")->geometry();
        QCOMPARE(panel->x(), area.left() + qRound(area.width() / 2.0 - panel->width() / 2.0));
        QCOMPARE(panel->y(), area.top() + qRound(area.height() / 2.0));
        QVERIFY(!page()->isEnabled());
        QVERIFY(!child<QWidget>("_ObjectToolbar")->isEnabled());
        // A second rebuild meanwhile does nothing.
        w()->reloadComparisonWithTrimmedKeyword();
        QVERIFY(rebuilt.wait(10000));
        QTest::qWait(50);
        QCOMPARE(rebuilt.count(), 1);
        QVERIFY(!panel->isVisible() && page()->isEnabled());

        // While a job's panel shows, nothing rebuilds.
        target({"late", "B", 0, "1"});
        for (ProgressPanel *p : {panel1, panel}) {
            p->show();
            w()->reloadComparison({});
            child<QAction>("_RefeshObject")->trigger();
            QVERIFY(!view()->isLoading());
            p->hide();
        }
        QCOMPARE(rebuilt.count(), 1);
        QCOMPARE(shown(list()), QStringList{u("more+")});
        QVERIFY(rebuiltBy([this] { w()->reloadComparison({}); }));
        QCOMPARE(shown(list()).size(), 2);
        // The end of a target download reloads it.
        exec(u("delete from TB_Object where title = 'late'"));
        QVERIFY(rebuiltBy([this] { emit w()->targetDownload()->targetChanged(); }));
        QCOMPARE(shown(list()), QStringList{u("more+")});
    }

    void duplicates_data()
    {
        QTest::addColumn<int>("groups");
        QTest::newRow("10 groups pass") << 10;
        QTest::newRow("11 groups refuse") << 11;
    }
    void duplicates()
    {
        QFETCH(int, groups);
        for (int g = 0; g < groups; ++g) {
            const QByteArray code = "DUP" + QByteArray::number(g);
            target({"twice", code.constData(), 1, "1"});
            target({"twice", code.constData(), 1, "1"});
            source({"s", code.constData(), 2, "1"});
        }
        openWindow();
        if (!list())
            return;
        const QString refusal = ComparisonList::tooManyDuplicatesText();
        if (groups > 10) {
            QCOMPARE(m_prompter.texts(), QStringList{refusal});
            QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Warning);
            QCOMPARE(list()->listModel()->rowCount(), 0);
            QVERIFY(page()->isEnabled());
            // "忽略关联值检查" lists them.
            child<QCheckBox>("_chkIgore")->setChecked(true);
            QVERIFY(rebuiltBy([this] { child<QAction>("_RefeshObject")->trigger(); }));
        }
        QCOMPARE(list()->listModel()->rowCount(), 2 * groups);
        QVERIFY(!m_prompter.texts().mid(1).contains(refusal));
    }

    void incrementalCaptions()
    {
        Settings(Database::connection()).setInt(Setting::StockUpdateMode, 1);
        openWindow();
        if (!page())
            return;
        QCOMPARE(child<QRadioButton>("_chkstock2")->text(), u("仅显示未上传增量更新过宝贝"));
        QCOMPARE(child<QRadioButton>("_chkstock3")->text(), u("仅显示已上传增量更新过的宝贝"));
        QCOMPARE(page()->tabText(0), u("目标-店铺宝贝(我的店铺):增量更新"));
        QCOMPARE(child<QWidget>("_PanelObjectBar")->palette().color(QPalette::Window),
                 QColor(252, 247, 186));
        QCOMPARE(view()->shownQuery().stockUpdate, StockUpdate::Incremental);
        // Leaving the first tab turns "其他功能" off.
        page()->setCurrentIndex(4);
        QVERIFY(!child<QAction>("_OtherFunction")->isEnabled());
        page()->setCurrentIndex(0);
        QVERIFY(child<QAction>("_OtherFunction")->isEnabled());
    }
};

QTEST_MAIN(TestComparisonView)
#include "test_comparisonview.moc"
