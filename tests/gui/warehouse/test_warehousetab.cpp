#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/shell/processstate.h"
#include "core/target/warehouse.h"
#include "core/target/warehousedownload.h"
#include "dbtests.h"
#include "estimatetext.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/pendingcommands.h"
#include "gui/target/warehousetab.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "windowtests.h"
#include "worldbuilder.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimeEdit>

#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::requireChild;
using sp::test::scalar;
using sp::test::SimDataFolder;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("仓库店");
const QString kSession = QStringLiteral("warehouse-session");
const QString kMethod = QStringLiteral("taobao.items.inventory.get");
constexpr qint64 kFirstId = 8001;
constexpr int kWarehouseItems = 7;

QString storedIds()
{
    return scalar(QStringLiteral("select coalesce(group_concat(num_iid, ','), '') from (select "
                                 "num_iid from TB_Object_Inventory order by Uniqid)"));
}

void storeRow(const QString &title, const QString &outerId, const QString &numIid)
{
    exec(QStringLiteral("insert into TB_Object_Inventory (title, outer_id, num_iid, nick, num, "
                        "Price, approve_status, list_time, delist_time) values ('%1', '%2', "
                        "'%3', '仓库店', 2, '5.5', 'instock', '2030-01-01 08:00:00', "
                        "'2030-01-08 08:00:00')")
             .arg(title, outerId, numIid));
}

QStringList strings(std::initializer_list<const char *> texts)
{
    QStringList out;
    for (const char *t : texts)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

class TestWarehouseTab final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimDataFolder> m_data;
    TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    WarehouseTab *tab() const { return requireChild<WarehouseTab>(w(), "WarehouseTab"); }
    ListView *list() const { return requireChild<ListView>(w(), "_RzListView_Inventory"); }
    template <class T> T *child(const char *name) const { return requireChild<T>(w(), name); }
    QString totals() const { return child<QLabel>("_PanelInventory")->text(); }
    QStringList column(int subItem) const
    {
        QStringList out;
        for (const ListRow &r : list()->listModel()->rows())
            out << r.cell(subItem);
        return out;
    }
    void logIn()
    {
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        tab()->setLoggedIn(true);
    }
    // Clicks _inventory after the question is answered Yes and waits for the job's end.
    bool download()
    {
        WarehouseDownloadJob *job = w()->findChild<WarehouseDownloadJob *>();
        if (!job)
            return false;
        QSignalSpy ended(job, &Job::ended);
        m_prompter.answerYes();
        child<QPushButton>("_inventory")->click();
        return test::waitUntil([&] { return ended.size() > 0 && !w()->jobRunning(); });
    }
    void select(const QList<int> &rows)
    {
        list()->clearSelection();
        for (int r : rows)
            list()->selectionModel()->select(list()->model()->index(r, 0),
                                             QItemSelectionModel::Select |
                                                 QItemSelectionModel::Rows);
    }
    void trigger(const char *name) { child<QAction>(name)->trigger(); }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        setPrompter(&m_prompter);
    }

    // Seven warehouse items (one of them titled with a quote and a percent sign) and two on
    // sale in the seller's shop; the account box holds the seller.
    void init()
    {
        QList<WorldBuilder::ItemRow> items;
        for (int i = 0; i < kWarehouseItems; ++i)
            items.append({kFirstId + i, QStringLiteral("仓库 %1").arg(i + 1),
                          QStringLiteral("1%1.00").arg(i), 3, QStringLiteral("instock"),
                          QStringLiteral("W%1").arg(i + 1)});
        items.append({9001, QStringLiteral("在售 甲"), QStringLiteral("9.00"), 3,
                      QStringLiteral("onsale"), QStringLiteral("S1")});
        items.append({9002, QStringLiteral("在售 乙"), QStringLiteral("9.00"), 3,
                      QStringLiteral("onsale"), QStringLiteral("S2")});
        WorldBuilder world;
        world.shop({kNick, QStringLiteral("ware.taobao.com"), 0})
            .items(kNick, items)
            .sellers({{kNick, QStringLiteral("pw"), kSession}});
        m_data = std::make_unique<SimDataFolder>();
        const QString started = m_data->start(world);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_sim = m_data->sim();
        exec(QStringLiteral("insert into _Account (UserName, Password, remark) values "
                            "('仓库店', '', '')"));
        QVERIFY(Settings(Database::connection()).setText(Setting::LastAccount, kNick));
        processState().currentAccount.clear();
        processState().sessionKey.clear();
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        QVERIFY(test::showSettled(m_window.get()));
        QCOMPARE(w()->toolbars()->users()->currentText(), kNick);
    }
    void cleanup()
    {
        m_window.reset();
        m_sim = nullptr;
        m_data.reset();
        processState().currentAccount.clear();
        processState().sessionKey.clear();
        QVERIFY2(m_prompter.unexpected().isEmpty(), qPrintable(m_prompter.unexpected().join(u';')));
    }

    // The tab as laid out: its place, the download bar following the login, the listing
    // buttons waiting for their jobs.
    void layout()
    {
        QTabWidget *page = w()->objectArea()->page();
        QCOMPARE(page->tabText(ObjectArea::Warehouse), QStringLiteral("仓库中等待上架的宝贝"));
        QVERIFY(!page->isTabVisible(ObjectArea::SkuOptions));
        QCOMPARE(list()->model()->columnCount(), 14);
        QCOMPARE(totals(), QStringLiteral("  当前仓库显示 0  项"));
        QCOMPARE(child<QSpinBox>("_Int")->value(), 5);
        QCOMPARE(child<QTimeEdit>("_EndTime")->time(), QTime(22, 0));
        QVERIFY(!child<QCheckBox>("_chkOnlyOnSales")->isEnabled());
        QVERIFY(child<QRadioButton>("_chkInventory00")->isChecked());
        QVERIFY(!child<QPushButton>("_inventory")->isEnabled());
        for (const char *name : {"_planupload", "_onsaleUpload"}) {
            QVERIFY(!child<QPushButton>(name)->isEnabled());
            // Built, and waiting for the login.
            QVERIFY(!PendingCommands::isPending(child<QPushButton>(name)));
        }
    }

    // Pages 1 to 3 of size 3: each download replaces the table by its page, reloads the list
    // and says so.
    void downloadPages()
    {
        logIn();
        // The platform answers no page past page number x size = 20000: the box stops there.
        child<QSpinBox>("_page_size")->setValue(200);
        QCOMPARE(child<QSpinBox>("_page_no")->maximum(), 100);
        child<QSpinBox>("_page_size")->setValue(40);
        QCOMPARE(child<QSpinBox>("_page_no")->maximum(), 500);
        child<QSpinBox>("_page_size")->setValue(3);
        const QStringList pages = {QStringLiteral("8001,8002,8003"),
                                   QStringLiteral("8004,8005,8006"), QStringLiteral("8007")};
        for (int page = 1; page <= 3; ++page) {
            m_prompter.clear();
            child<QSpinBox>("_page_no")->setValue(page);
            QVERIFY(download());
            QCOMPARE(storedIds(), pages.at(page - 1));
            QCOMPARE(column(WarehouseList::kNumIid), pages.at(page - 1).split(u','));
            QCOMPARE(test::withoutEstimates(m_prompter.texts()),
                     QStringList({QStringLiteral("是否下载仓库中的宝贝列表?"),
                                  QStringLiteral("完成\"下载仓库宝贝列表\",请确认.")}));
            QCOMPARE(test::estimatedRequests(m_prompter.texts().first()), 1);
            const QJsonObject params = m_sim->gatewayCalls(kMethod)
                                           .last()
                                           .toObject()
                                           .value(QStringLiteral("params"))
                                           .toObject();
            QCOMPARE(params.value(QStringLiteral("page_no")).toString(), QString::number(page));
            QCOMPARE(params.value(QStringLiteral("page_size")).toString(), QStringLiteral("3"));
            QVERIFY(!params.contains(QStringLiteral("q")));
        }
        QCOMPARE(totals(), QStringLiteral("  当前仓库显示 1  项"));
        QVERIFY(w()->progressPanel2()->isHidden());
        // A page past the last empties the table.
        child<QSpinBox>("_page_no")->setValue(4);
        QVERIFY(download());
        QCOMPARE(storedIds(), QString());
        QCOMPARE(totals(), QStringLiteral("  当前仓库显示 0  项"));
    }

    void titleFilter_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QString>("sent"); // "-": not sent
        QTest::addColumn<QString>("ids");
        QTest::newRow("trimmed") << QStringLiteral("  仓库 3 ") << QStringLiteral("仓库 3")
                                 << QStringLiteral("8003");
        QTest::newRow("only spaces") << QStringLiteral("   ") << QStringLiteral("-")
                                     << QStringLiteral("8001,8002,8003,8004,8005,8006,8007");
    }
    void titleFilter()
    {
        QFETCH(QString, q);
        QFETCH(QString, sent);
        QFETCH(QString, ids);
        logIn();
        child<QLineEdit>("_q")->setText(q);
        QVERIFY(download());
        const QJsonObject params = m_sim->gatewayCalls(kMethod)
                                       .last()
                                       .toObject()
                                       .value(QStringLiteral("params"))
                                       .toObject();
        if (sent == u"-")
            QVERIFY(!params.contains(QStringLiteral("q")));
        else
            QCOMPARE(params.value(QStringLiteral("q")).toString(), sent);
        QCOMPARE(storedIds(), ids);
    }

    // An error answer, a sign-in page, a cut answer and a dropped connection each leave the
    // table as it was, hide the panel and say what happened.
    void failuresLeaveTable_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("says");
        QTest::newRow("error answer") << QStringLiteral("error") << QStringLiteral("坏了");
        QTest::newRow("portal page") << QStringLiteral("portal") << QStringLiteral("下载失败");
        QTest::newRow("cut answer") << QStringLiteral("cutxml") << QStringLiteral("下载失败");
        QTest::newRow("dropped") << QStringLiteral("drop")
                                 << QStringLiteral("网络通讯错误,请稍候重试.");
    }
    void failuresLeaveTable()
    {
        QFETCH(QString, fault);
        QFETCH(QString, says);
        storeRow(QStringLiteral("旧"), QStringLiteral("O1"), QStringLiteral("1"));
        logIn();
        if (fault == u"error")
            QVERIFY(m_sim->injectError(kMethod, 15, QStringLiteral("Remote service error"), 1,
                                       QStringLiteral("isv.broken"), QStringLiteral("坏了")));
        else
            QVERIFY(m_sim->injectFault(kMethod, fault, 1,
                                       fault == u"drop" ? QVariantMap{{QStringLiteral("times"), 3}}
                                                        : QVariantMap{}));
        QVERIFY(download());
        QCOMPARE(storedIds(), QStringLiteral("1"));
        QVERIFY(w()->progressPanel2()->isHidden());
        const auto &entries = m_prompter.entries();
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.last().icon, PromptIcon::Error);
        QVERIFY2(entries.last().text.contains(says), qPrintable(entries.last().text));
    }

    // The four joins over a fixture where one item has three stock-list rows, and
    // _chkOnlyOnSales only with the address join.
    void filters()
    {
        storeRow(QStringLiteral("甲"), QStringLiteral("A1"), QStringLiteral("11"));
        storeRow(QStringLiteral("乙"), QStringLiteral("B1"), QStringLiteral("12"));
        storeRow(QStringLiteral("丙"), QStringLiteral("C1"), QStringLiteral("13"));
        for (const char *code : {"A1", "A1", "A1"})
            exec(QStringLiteral("insert into TB_Source_Stock (outer_id, color, sku, outer_id_sku, "
                                "num) values ('%1', '', '', '', 1)")
                     .arg(QLatin1String(code)));
        exec(QStringLiteral("insert into TB_Source_Price (outer_id, Price) values ('C1', 1)"));
        exec(QStringLiteral("insert into TB_URL (Tag, outer_id, outer_id2, approve_status) values "
                            "(0, 'A1', '', 'onsale'), (0, '', 'B1', 'instock')"));
        w()->objectArea()->page()->setCurrentIndex(ObjectArea::Warehouse);
        QCOMPARE(column(WarehouseList::kOuterId), strings({"A1", "B1", "C1"}));
        auto *onlyOnSales = child<QCheckBox>("_chkOnlyOnSales");
        const QList<QPair<const char *, QStringList>> cases = {
            {"_chkInventory01", strings({"C1"})},
            {"_chkInventory02", strings({"A1", "A1", "A1"})},
            {"_chkInventory03", strings({"A1"})},
        };
        for (const auto &[radio, codes] : cases) {
            child<QRadioButton>(radio)->click();
            QCOMPARE(column(WarehouseList::kOuterId), codes);
            QCOMPARE(onlyOnSales->isEnabled(), QByteArray(radio) == "_chkInventory03");
        }
        onlyOnSales->click();
        QCOMPARE(column(WarehouseList::kOuterId), strings({"A1", "B1"}));
        QCOMPARE(totals(), QStringLiteral("  当前仓库显示 2  项"));
        child<QRadioButton>("_chkInventory00")->click();
        QVERIFY(!onlyOnSales->isEnabled());
        // The keyword: Enter and 搜索, plain contains.
        child<QLineEdit>("_InventoryKeyword")->setText(QStringLiteral(" 乙 "));
        QTest::keyClick(child<QLineEdit>("_InventoryKeyword"), Qt::Key_Return);
        QCOMPARE(column(WarehouseList::kOuterId), strings({"B1"}));
        child<QLineEdit>("_InventoryKeyword")->setText(QStringLiteral("%"));
        child<QPushButton>("_SearchInventory")->click();
        QCOMPARE(list()->listModel()->rowCount(), 0);
    }

    // Planned times, then clearing some; a reload empties them all.
    void planTimes()
    {
        for (int i = 1; i <= 4; ++i)
            storeRow(QStringLiteral("行%1").arg(i), QStringLiteral("P%1").arg(i),
                     QString::number(i));
        w()->objectArea()->page()->setCurrentIndex(ObjectArea::Warehouse);
        child<QPushButton>("RzToolButton3")->click();
        QCOMPARE(m_prompter.texts(),
                 QStringList({QStringLiteral("请勾选要定义\"计划上架时间\"的宝贝")}));
        ListModel *model = list()->listModel();
        for (int row : {0, 1, 3})
            model->setChecked(row, true);
        child<QDateTimeEdit>("_NowDatetime")
            ->setDateTime(QDateTime(QDate(2030, 5, 1), QTime(21, 58)));
        child<QTimeEdit>("_EndTime")->setTime(QTime(22, 0));
        m_prompter.clear();
        m_prompter.answerYes();
        child<QPushButton>("RzToolButton3")->click();
        QCOMPARE(m_prompter.texts(),
                 QStringList({QStringLiteral("是否要对勾选的宝贝定义\"计划上架时间\"?")}));
        QCOMPARE(
            column(WarehouseList::kPlanTime),
            strings({"2030-05-02 21:58:00", "2030-05-01 22:03:00", "", "2030-05-01 21:58:00"}));
        select({0, 2});
        m_prompter.answerYes();
        trigger("N74");
        QCOMPARE(column(WarehouseList::kPlanTime),
                 strings({"", "2030-05-01 22:03:00", "", "2030-05-01 21:58:00"}));
        child<QPushButton>("RzToolButton2")->click();
        QCOMPARE(column(WarehouseList::kPlanTime), QStringList(4, QString()));
        QVERIFY(tab()->tickedRows().empty());
    }

    // Delete, copy, save-as, sort and open page on the selection.
    void popupCommands()
    {
        storeRow(QStringLiteral("甲, \"引号\""), QStringLiteral("A1"), QStringLiteral("11"));
        storeRow(QStringLiteral("乙"), QStringLiteral("B1"), QStringLiteral("12"));
        storeRow(QStringLiteral("丙"), QStringLiteral("C1"), QStringLiteral("13"));
        w()->objectArea()->page()->setCurrentIndex(ObjectArea::Warehouse);

        // Delete checks the selection, not the focus.
        list()->clearSelection();
        list()->setCurrentIndex(list()->model()->index(1, 0));
        list()->clearSelection();
        trigger("_InventoryDelete");
        QCOMPARE(m_prompter.texts(), QStringList({QStringLiteral("请选择要删除的项")}));
        m_prompter.clear();
        select({1});
        m_prompter.answerYes();
        trigger("_InventoryDelete");
        QCOMPARE(m_prompter.texts(), QStringList({QStringLiteral("是否要删除:B1.乙")}));
        QCOMPARE(storedIds(), QStringLiteral("11,13"));
        QCOMPARE(column(WarehouseList::kNumIid), strings({"11", "13"}));

        select({0, 1});
        trigger("_InventoryCopy7");
        QCOMPARE(m_prompter.clipboard(), QStringLiteral("2\r\n2"));
        trigger("_InventoryCopy99");
        QCOMPARE(m_prompter.clipboard(), QStringLiteral("甲, \"引号\"\r\n丙"));

        const QString file = m_data->filePath(QStringLiteral("out.csv"));
        m_prompter.clear();
        m_prompter.answer(file);
        trigger("_InventorySaveAs");
        QCOMPARE(m_prompter.texts().last(), QStringLiteral("完成选中项另存为,请确认"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = Gbk::decode(f.readAll()).split(QStringLiteral("\r\n"));
        QVERIFY(lines.first().startsWith(QStringLiteral("宝贝名称,商家编码,上架时间")));
        QVERIFY(lines.first().endsWith(QStringLiteral("状态,卖家昵称")));
        QVERIFY(
            lines.at(1).startsWith(QStringLiteral("\"甲, \"\"引号\"\"\",A1,2030-01-01 08:00:00")));

        // Header clicks: the first descending, the next ascending.
        list()->header()->sectionClicked(1);
        QCOMPARE(column(WarehouseList::kOuterId), strings({"C1", "A1"}));
        list()->header()->sectionClicked(1);
        QCOMPARE(column(WarehouseList::kOuterId), strings({"A1", "C1"}));

        select({1});
        trigger("_InventoryOpenPage");
        QCOMPARE(m_prompter.openedUrls(),
                 QStringList({appConfig().itemPageUrl + QStringLiteral("13")}));

        // Ten copies by their names; select all, tick and untick.
        QStringList names;
        for (QAction *a : child<QMenu>("_InventoryCopyMenu")->actions())
            names << a->text();
        QCOMPARE(names, strings({"复制宝贝名称", "复制商家编码", "复制上架时间", "复制下架时间",
                                 "剩余时间", "有效天数", "复制数量", "复制价格", "复制商品数字ID",
                                 "复制卖家昵称"}));
        trigger("_InventorySelectAll");
        QCOMPARE(int(list()->selectedRowIndices().size()), 2);
        trigger("_InventoryCheckAll");
        QCOMPARE(int(tab()->tickedRows().size()), 2);
        select({0});
        trigger("_InventoryUncheckSelected");
        QCOMPARE(tab()->tickedRows(), std::vector<int>({1}));
    }
};

QTEST_MAIN(TestWarehouseTab)
#include "test_warehousetab.moc"
