#include "core/base/appconfig.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/lists/listrow.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/lists/rowstripe.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/source/sourcelistcontroller.h"
#include "listtests.h"
#include "scriptedprompter.h"
#include "testhelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::openOfflineProgram;
using sp::test::requireChild;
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

void exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(Database::connection());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << sql << q.lastError().text();
}

// One TB_Source row: title, main code, colour, size, SKU code, 货号, num_iid, quantity.
void source(const char *title, const char *code, const char *color = "", const char *sku = "",
            const char *skuCode = "", const char *oldcode = "", const char *numIid = "1",
            int num = 1, int fenxiao = 0)
{
    exec(u("insert into TB_Source (title, outer_id, color, sku, outer_id_sku, oldcode, num_iid, "
           "num, price, sku_id, approve_status, nick, sku_properties, is_fenxiao) "
           "values (?, ?, ?, ?, ?, ?, ?, ?, 9.5, 'id', 'onsale', '卖家', 'p', ?)"),
         {u(title), u(code), u(color), u(sku), u(skuCode), u(oldcode), u(numIid), num, fenxiao});
}

void target(const char *code, const char *color, const char *sku, const char *skuCode = "")
{
    exec(u("insert into TB_Object (UserID, outer_id, color, sku, outer_id_sku, oldcode) "
           "values ('u', ?, ?, ?, ?, '')"),
         {u(code), u(color), u(sku), u(skuCode)});
}

int sourceCount()
{
    QSqlQuery q(Database::connection());
    return q.exec(u("select count(*) from TB_Source")) && q.next() ? q.value(0).toInt() : -1;
}

QStringList captions(const ListView *list)
{
    QStringList out;
    for (const ListRow &r : list->listModel()->rows())
        out << r.caption;
    return out;
}

} // namespace

class TestSourceListView final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    ListView *list() const { return requireChild<ListView>(w(), "_RzListView"); }
    QString label(const char *name) const
    {
        auto *l = requireChild<QLabel>(w(), name);
        return l ? l->text() : QString();
    }
    void trigger(const char *name)
    {
        if (auto *a = requireChild<QAction>(w(), name))
            a->trigger();
    }
    // Shows the list as the tool button does.
    void showList()
    {
        if (!w()->sourceListController()->isListShown())
            trigger("_ShowSource");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        setPrompter(&m_prompter);
        const Database::OpenResult opened = openOfflineProgram(m_dir.path());
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void init()
    {
        exec(u("delete from TB_Source"));
        exec(u("delete from TB_Object"));
        Settings(Database::connection())
            .setText(Setting::LastSourceDownload, u("2026/01/02 03:04:05"));
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1100, 800);
        m_window->show();
        // _TimerShow has refreshed the totals.
        QTRY_COMPARE(label("_lblSourceUpdate"), u("更新时间:2026/01/02 03:04:05"));
        // _TimerShow has also started the comparison list, whose panel refuses commands.
        QTRY_VERIFY(!m_window->jobRunning());
    }
    void cleanup()
    {
        m_window.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(),
                 qPrintable(m_prompter.unexpected().join(u(";"))));
    }
    void cleanupTestCase() { Database::close(); }

    void showAndHide()
    {
        source("a", "A");
        source("b", "");
        source("c", "C");
        w()->sourceListController()->refreshTotals();
        QCOMPARE(label("_PanelSource_Total"), u(" 共 3 项,其中有商家编码 2 项,无商家编码 1 项"));
        auto *button = requireChild<QAction>(w(), "_ShowSource");
        auto *entry = requireChild<QAction>(w(), "actShowSourceList");
        auto *refresh = requireChild<QAction>(w(), "_refresh");
        auto *area = requireChild<QWidget>(w(), "_PanelSource");
        auto *bar = requireChild<QWidget>(w(), "_SourcePanelTop");
        if (!button || !entry || !refresh || !area || !bar || !list())
            return;
        QVERIFY(!PendingCommands::isPending(button) && !PendingCommands::isPending(entry));
        QCOMPARE(entry->text(), u("显示源宝贝表列表(&V)"));
        QVERIFY(!refresh->isEnabled());
        const int collapsed = area->height();
        QVERIFY(collapsed < 319);

        button->trigger();
        QCOMPARE(button->text(), u("隐藏源宝贝列表"));
        QCOMPARE(entry->text(), u("隐藏源宝贝列表"));
        QCOMPARE(button->property("imageIndex").toInt(), 10);
        QCOMPARE(area->height(), 319);
        QVERIFY(bar->isVisible() && list()->isVisible());
        QVERIFY(refresh->isEnabled());
        // "仅有商家编码宝贝" at start.
        QCOMPARE(captions(list()), strings({"a", "c"}));
        QCOMPARE(label("_PanelSource_Total"), u(" 当前显示共 2 项"));
        QCOMPARE(label("_lblSourceUpdate"), u("源宝贝库存更新时间:2026/01/02 03:04:05"));
        QVERIFY(!requireChild<QWidget>(w(), "_ProcessPanel1")->isVisible());

        source("d", "D");
        entry->trigger();
        QCOMPARE(button->text(), u("显示源宝贝列表"));
        QCOMPARE(entry->text(), u("显示源宝贝列表"));
        QCOMPARE(button->property("imageIndex").toInt(), 9);
        QCOMPARE(area->height(), collapsed);
        QVERIFY(!bar->isVisible() && !list()->isVisible());
        QVERIFY(!refresh->isEnabled());
        QCOMPARE(label("_PanelSource_Total"), u(" 共 4 项,其中有商家编码 3 项,无商家编码 1 项"));
        QCOMPARE(label("_lblSourceUpdate"), u("更新时间:2026/01/02 03:04:05"));
        QVERIFY(m_prompter.entries().isEmpty());
    }

    void refusedWhileAPanelShows_data()
    {
        QTest::addColumn<QString>("panel");
        QTest::newRow("source jobs") << u("_ProcessPanel1");
        QTest::newRow("target jobs") << u("_ProcessPanel2");
    }
    void refusedWhileAPanelShows()
    {
        QFETCH(QString, panel);
        source("a", "A");
        showList();
        QCOMPARE(list()->listModel()->rowCount(), 1);
        source("b", "B");
        auto *p = w()->findChild<QWidget *>(panel);
        QVERIFY(p);
        p->show();
        trigger("_refresh");
        w()->sourceListController()->reload();
        trigger("_ShowSource");
        QCOMPARE(list()->listModel()->rowCount(), 1);
        QVERIFY(w()->sourceListController()->isListShown());
        p->hide();
        trigger("_refresh");
        QCOMPARE(captions(list()), strings({"a", "b"}));
    }

    // Each control that reloads, with the query it stands for.
    void filtersAndSearch_data()
    {
        QTest::addColumn<int>("filter"); // 1.._chkouterid4
        QTest::addColumn<bool>("searchOnly");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("association");
        QTest::addColumn<QString>("how"); // radio, button or enter
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("totals");
        const QString whole = u(" 共 5 项,其中有商家编码 4 项,无商家编码 1 项");
        QTest::newRow("显示所有") << 1 << false << 6 << "" << 0 << "radio"
                                  << strings({"无码", "a红M", "a红XL", "b蓝M", "c%"}) << whole;
        QTest::newRow("仅有商家编码宝贝")
            << 2 << false << 6 << "" << 0 << "radio" << strings({"a红M", "a红XL", "b蓝M", "c%"})
            << u(" 当前显示共 4 项");
        QTest::newRow("仅无商家编码宝贝")
            << 3 << false << 6 << "" << 0 << "radio" << strings({"无码"}) << u(" 当前显示共 1 项");
        QTest::newRow("仅目标店铺没有的宝贝, choice 0")
            << 4 << false << 6 << "" << 0 << "radio" << strings({"无码", "a红XL", "b蓝M", "c%"})
            << u(" 当前显示共 4 项");
        QTest::newRow("仅目标店铺没有的宝贝, choice 5 from _Uniqid")
            << 4 << false << 6 << "" << 5 << "radio" << strings({"无码", "a红XL", "c%"})
            << u(" 当前显示共 3 项");
        QTest::newRow("keyword by button, % literal")
            << 1 << false << 6 << " % " << 0 << "button" << strings({"c%"}) << whole;
        QTest::newRow("keyword by Enter") << 2 << false << 6 << "xl" << 0 << "enter"
                                          << strings({"a红XL"}) << u(" 当前显示共 1 项");
        QTest::newRow("仅搜索 SKU商家编码")
            << 1 << true << 4 << "k2" << 0 << "button" << strings({"a红XL"}) << whole;
        QTest::newRow("仅搜索 empty 货号")
            << 2 << true << 6 << "" << 0 << "enter" << strings({"a红XL", "b蓝M", "c%"})
            << u(" 当前显示共 3 项");
    }
    void filtersAndSearch()
    {
        QFETCH(int, filter);
        QFETCH(bool, searchOnly);
        QFETCH(int, field);
        QFETCH(QString, keyword);
        QFETCH(int, association);
        QFETCH(QString, how);
        QFETCH(QStringList, shown);
        QFETCH(QString, totals);
        source("a红M", "A", "红", "M", "k1", "H1");
        source("a红XL", "a", "红", "XL", "k2");
        source("b蓝M", "B", "蓝", "M");
        source("无码", "", "白");
        source("c%", "C", "", "", "", "", "100%");
        target("A", "红", "M");
        target("B", "绿", "M");
        showList();
        auto *radio = w()->findChild<QRadioButton *>(u("_chkouterid%1").arg(filter));
        auto *only = requireChild<QCheckBox>(w(), "chkSearch");
        auto *fields = requireChild<QComboBox>(w(), "_fields");
        auto *edit = requireChild<QLineEdit>(w(), "_SourceKeyword");
        auto *search = requireChild<QPushButton>(w(), "_SourceSearch");
        auto *uniqid = requireChild<QComboBox>(w(), "_Uniqid");
        QVERIFY(radio);
        if (!only || !fields || !edit || !search || !uniqid)
            return;
        QCOMPARE(fields->currentText(), u("货号"));
        QVERIFY(!fields->isEnabled());
        // "仅搜索" only enables the field box.
        only->click();
        QVERIFY(fields->isEnabled());
        QCOMPARE(list()->listModel()->rowCount(), 4);
        if (!searchOnly)
            only->click();
        QCOMPARE(fields->isEnabled(), searchOnly);
        fields->setCurrentIndex(field);
        uniqid->setCurrentIndex(association);
        edit->setText(keyword);
        list()->listModel()->clear();
        if (how == u("radio")) {
            radio->click();
        } else {
            radio->setChecked(true);
            QCOMPARE(list()->listModel()->rowCount(), 0); // a set, not a click
            if (how == u("button"))
                search->click();
            else
                QTest::keyClick(edit, Qt::Key_Return);
        }
        QCOMPARE(captions(list()), shown);
        QCOMPARE(label("_PanelSource_Total"), totals);
    }

    void columnsAndCells()
    {
        source("a", "A", "红", "M", "k1", "H1", "42", 3, 1);
        source("b", "B");
        showList();
        ListView *l = list();
        if (!l)
            return;
        const QStringList headers = l->listModel()->columnCaptions();
        QCOMPARE(headers, strings({"宝贝名称", "主商家编码", "颜色", "SKU(尺码)", "数量", "价格",
                                   "SKU商家编码", "商品数字ID", "SKUID", "状态", "卖家昵称",
                                   "SKU属性值", "货号", ""}));
        QCOMPARE(l->columnWidth(0), 340);
        QCOMPARE(l->columnWidth(2), 120);
        QCOMPARE(l->columnWidth(8), 1);
        QVERIFY(l->isColumnHidden(11));
        QVERIFY(l->isColumnHidden(13));
        QVERIFY(!l->isColumnHidden(12));
        const ListRow &r = l->listModel()->row(0);
        QCOMPARE(r.imageIndex, 1);
        QCOMPARE(l->listModel()->row(1).imageIndex, 0);
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(u("select Uniqid from TB_Source where title = 'a'")) && q.next());
        QCOMPARE(r.cell(13), q.value(0).toString());
        const QModelIndex first = l->model()->index(0, 4);
        QCOMPARE(first.data().toString(), u("3"));
        QVERIFY(!l->model()->index(0, 0).data(Qt::DecorationRole).isNull());
        QCOMPARE(l->model()->index(1, 3).data(Qt::BackgroundRole).value<QColor>(), SetFillColor(1));
    }

    void copyEntries_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("text");
        QTest::newRow("复制宝贝名称") << "复制宝贝名称"
                                      << "a\r\nb";
        QTest::newRow("复制商家编码") << "复制商家编码"
                                      << "A\r\nB";
        QTest::newRow("复制颜色") << "复制颜色"
                                  << "红\r\n蓝";
        QTest::newRow("复制SKU") << "复制SKU"
                                 << "M\r\nL";
        QTest::newRow("复制数量") << "复制数量"
                                  << "3\r\n1";
        QTest::newRow("复制价格") << "复制价格"
                                  << "9.5\r\n9.5";
        QTest::newRow("复制SKU商家编码") << "复制SKU商家编码"
                                         << "k1\r\nk2";
        QTest::newRow("复制商品数字ID") << "复制商品数字ID"
                                        << "42\r\n43";
        QTest::newRow("复制SKUID") << "复制SKUID"
                                   << "id\r\nid";
        QTest::newRow("复制卖家昵称") << "复制卖家昵称"
                                      << "卖家\r\n卖家";
        QTest::newRow("复制货号") << "复制货号"
                                  << "H1\r\nH2";
        QTest::newRow("复制URL链接")
            << "复制URL链接"
            << "https://item.example/item.htm?id=42\r\nhttps://item.example/item.htm?id=43";
    }
    void copyEntries()
    {
        QFETCH(QString, entry);
        QFETCH(QString, text);
        source("a", "A", "红", "M", "k1", "H1", "42", 3);
        source("b", "B", "蓝", "L", "k2", "H2", "43", 1);
        source("c", "C", "白", "S", "k3", "H3", "44", 1);
        showList();
        auto *menu = requireChild<QMenu>(w(), "_PopupMenuSource");
        if (!menu)
            return;
        QAction *found = nullptr;
        for (QAction *a : menu->findChildren<QAction *>()) {
            if (a->text() == entry)
                found = a;
        }
        QVERIFY(found);
        selectRows(list(), {0, 1});
        found->trigger();
        QCOMPARE(m_prompter.clipboard(), text);
        // Nothing selected: nothing copied.
        m_prompter.clear();
        selectRows(list(), {});
        found->trigger();
        QVERIFY(m_prompter.entries().isEmpty());
    }

    void deleteActsOnTheSelection()
    {
        source("a", "A");
        source("b", "B");
        source("c", "C");
        source("d", "D");
        showList();
        auto *del = requireChild<QAction>(w(), "_SourceDelete");
        if (!del || !list())
            return;
        // Focus on a row that is not selected: nothing to delete.
        selectRows(list(), {}, 0);
        del->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{u("请选择要删除的项")});
        QCOMPARE(sourceCount(), 4);

        // The question names the selected row, not the focused one.
        m_prompter.clear();
        selectRows(list(), {2}, 0);
        m_prompter.answerNo();
        del->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{u("是否要删除:C.c")});
        QCOMPARE(sourceCount(), 4);

        source("e", "E"); // not shown until the next load
        m_prompter.clear();
        selectRows(list(), {1, 2}, 1);
        m_prompter.answerYes();
        del->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{u("是否要删除选中的 2 条记录")});
        QCOMPARE(captions(list()), strings({"a", "d"}));
        QCOMPARE(sourceCount(), 3);
        QCOMPARE(label("_PanelSource_Total"), u(" 当前显示共 2 项"));
    }

    void saveSelectedAs()
    {
        source("标题,含\"引号\"\r\n换行", "A", "红", "M", "k1", "H1", "42", 3);
        source("b", "B", "蓝", "L", "k2", "H2", "43", 1);
        source("c", "C");
        showList();
        const QString path = m_dir.filePath(u("out.csv"));
        selectRows(list(), {0, 1});
        m_prompter.answer(path);
        trigger("_SourceSaveAs");
        QCOMPARE(m_prompter.texts(),
                 (QStringList{u("csv 文件(*.csv)"), u("完成选中项另存为,请确认")}));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString expected =
            u("宝贝名称,主商家编码,颜色,SKU(尺码),数量,价格,SKU商家编码,商品数字ID,SKUID,状态,"
              "卖家昵称,SKU属性值,货号,\r\n"
              "\"标题,含\"\"引号\"\"\r\n换行\",A,红,M,3,9.5,k1,42,id,销售中,卖家,p,H1,\r\n"
              "b,B,蓝,L,1,9.5,k2,43,id,销售中,卖家,p,H2,\r\n");
        QCOMPARE(f.readAll(), Gbk::encode(expected));
    }

    void emptyTheTable()
    {
        source("a", "A");
        source("b", "B");
        target("A", "", "");
        showList();
        const QString update = label("_lblSourceUpdate");
        m_prompter.answerNo();
        trigger("_SourceClear");
        QCOMPARE(sourceCount(), 2);
        m_prompter.clear();
        m_prompter.answerYes();
        trigger("_SourceClear");
        QCOMPARE(m_prompter.texts(), (QStringList{u("是否要清空源店铺所有已下载数据?"),
                                                  u("完成清空源店铺所有已下载数据，请确认.")}));
        QCOMPARE(sourceCount(), 0);
        QCOMPARE(list()->listModel()->rowCount(), 0);
        QCOMPARE(label("_PanelSource_Total"), u(" 当前显示共 0 项"));
        QCOMPARE(label("_lblSourceUpdate"), update);
        QSqlQuery q(Database::connection());
        QVERIFY(q.exec(u("select count(*) from TB_Object")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        // An empty table loads as an empty list.
        trigger("_refresh");
        QCOMPARE(list()->listModel()->rowCount(), 0);
        QCOMPARE(label("_PanelSource_Total"), u(" 当前显示共 0 项"));
    }

    void openPage()
    {
        source("a", "A", "", "", "", "", "42");
        source("b", "B", "", "", "", "", "4 2\"><x");
        showList();
        // Nothing selected: nothing opened.
        selectRows(list(), {});
        trigger("_SourceOpenPage");
        QVERIFY(m_prompter.openedUrls().isEmpty());
        selectRows(list(), {0}, 1);
        trigger("_SourceOpenPage");
        QCOMPARE(m_prompter.openedUrls(), QStringList{u("https://item.example/item.htm?id=42")});
        m_prompter.clear();
        selectRows(list(), {1});
        trigger("_SourceOpenPage");
        QVERIFY(m_prompter.openedUrls().isEmpty());
        QCOMPARE(m_prompter.texts(),
                 QStringList{u("只能打开以 http:// 或 https:// 开头的网页地址.")});
    }

    void headerSortAlternates()
    {
        source("a", "A", "", "", "", "", "1", 9);
        source("b", "B", "", "", "", "", "1", 10);
        source("c", "C", "", "", "", "", "1", 2);
        showList();
        ListView *l = list();
        if (!l)
            return;
        // 数量 is column 4; numbers by value, the first click descending.
        emit l->header()->sectionClicked(4);
        QCOMPARE(captions(l), strings({"b", "a", "c"}));
        emit l->header()->sectionClicked(4);
        QCOMPARE(captions(l), strings({"c", "a", "b"}));
        emit l->header()->sectionClicked(0);
        QCOMPARE(captions(l), strings({"c", "b", "a"}));
    }

    void easySkuStoredOnClick()
    {
        auto *easy = requireChild<QCheckBox>(w(), "_chkEasy");
        if (!easy)
            return;
        QVERIFY(easy->isEnabled());
        QVERIFY(easy->isChecked());
        showList();
        easy->click();
        QVERIFY(!Settings(Database::connection()).flag(Setting::EasySku));
        QCOMPARE(Settings(Database::connection()).text(TextSetting{6}), u("0"));
        easy->click();
        QVERIFY(Settings(Database::connection()).flag(Setting::EasySku));
    }

    void toolEntriesAreBuilt()
    {
        for (const char *name : {"_SourceToolCheckStatistics", "_SourceToolAssociationCheck"}) {
            auto *a = requireChild<QAction>(w(), name);
            if (!a)
                return;
            QVERIFY(a->isEnabled() && !PendingCommands::isPending(a));
        }
    }
};

QTEST_MAIN(TestSourceListView)
#include "test_sourcelistview.moc"
