#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/shell/processstate.h"
#include "core/sync/listingjob.h"
#include "core/target/comparison.h"
#include "core/target/warehouse.h"
#include "dbtests.h"
#include "estimatetext.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/listingcontroller.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/target/comparisonfilterbar.h"
#include "gui/target/comparisonview.h"
#include "gui/target/warehousetab.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "windowtests.h"
#include "worldbuilder.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using namespace sp;
using sp::test::exec;
using sp::test::NumberedItems;
using sp::test::requireChild;
using sp::test::scalar;
using sp::test::SimDataFolder;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("目标店");
const QString kSession = QStringLiteral("listing-session");
constexpr qint64 kItem = 6001;

} // namespace

class TestListingWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimDataFolder> m_data;
    TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    ListModel *list() const { return w()->objectArea()->comparisonList()->listModel(); }

    ListingController *controllerOf(ListingKind kind) const
    {
        for (ListingController *c : w()->findChildren<ListingController *>())
            if (c->job()->kind() == kind)
                return c;
        return nullptr;
    }

    // Starts a command with a Yes to its question; whether its run then completes.
    bool completesAfterYes(ListingKind kind, const std::function<void()> &start)
    {
        ListingController *controller = controllerOf(kind);
        if (!controller)
            return false;
        QSignalSpy ended(controller, &ListingController::finished);
        m_prompter.answerYes();
        start();
        return test::waitUntil([&] { return ended.size() == 1; }) &&
               ended.first().first().value<JobEnd>().kind == JobEndKind::Completed;
    }

    // Two SKU rows of one item, both ticked or not.
    void showRows(bool ticked)
    {
        std::vector<ListRow> rows;
        for (int i = 0; i < 2; ++i) {
            exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, "
                                "approve_status, bcheck) values ('目标店', 't', '%1', '', 2, "
                                "'onsale', 1)")
                     .arg(kItem));
            ListRow r;
            r.caption = kNick;
            r.subItems = QStringList(ComparisonList::kKey + 1, QString());
            r.setCell(ComparisonList::kNumIid, QString::number(kItem));
            r.setCell(ComparisonList::kKey,
                      scalar(QStringLiteral("select max(Uniqid) from TB_Object")));
            r.checked = ticked;
            rows.push_back(r);
        }
        list()->setRows(rows);
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        setPrompter(&m_prompter);
    }
    void init()
    {
        WorldBuilder world;
        world.shop({kNick, QStringLiteral("target.taobao.com"), 0})
            .items(kNick, NumberedItems(kItem, 2))
            .sellers({{kNick, QStringLiteral("pw"), kSession}});
        m_data = std::make_unique<SimDataFolder>();
        const QString started = m_data->start(world);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_sim = m_data->sim();
        processState().currentAccount.clear();
        processState().sessionKey.clear();
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        QVERIFY(test::showSettled(m_window.get()));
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

    // Each command's texts, as the user meets them: the warning with nothing ticked, the
    // question, the captions, the rows' new state text and the done caption; one request for
    // the item's two rows.
    void commandTexts_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shopBefore");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("done");
        QTest::addColumn<QString>("method");
        QTest::newRow("delisting")
            << QStringLiteral("_delisting") << QStringLiteral("onsale")
            << QStringLiteral("目标店铺没有勾选要下架的宝贝.")
            << QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品下架?")
            << QStringLiteral("店铺:目标店\r\n正在执行商品下架...(0%)") << QStringLiteral("已下架")
            << QStringLiteral("完成执行商品下架.")
            << QStringLiteral("taobao.item.update.delisting");
        QTest::newRow("listing") << QStringLiteral("_listing") << QStringLiteral("instock")
                                 << QStringLiteral("目标店铺没有勾选要上架的宝贝.")
                                 << QStringLiteral("是否要对目标店铺的勾选的宝贝执行商品上架?")
                                 << QStringLiteral("店铺:目标店\r\n正在执行商品上架...(0%)")
                                 << QStringLiteral("销售中") << QStringLiteral("完成执行商品上架.")
                                 << QStringLiteral("taobao.item.update.listing");
    }
    void commandTexts()
    {
        QFETCH(QString, entry);
        QFETCH(QString, shopBefore);
        QFETCH(QString, warning);
        QFETCH(QString, question);
        QFETCH(QString, caption);
        QFETCH(QString, status);
        QFETCH(QString, done);
        QFETCH(QString, method);
        QVERIFY(m_sim->editItem(kItem, {{QStringLiteral("approve_status"), shopBefore}}));
        QAction *a = requireChild<QAction>(w(), qPrintable(entry));
        QVERIFY(a && !a->isEnabled());
        QCOMPARE(a->text(), entry == u"_delisting" ? QStringLiteral("执行商品下架         ")
                                                   : QStringLiteral("执行商品上架"));
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        a->setEnabled(true);

        showRows(false);
        a->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{warning});
        m_prompter.clear();

        showRows(true);
        QList<ListingJob *> jobs = w()->findChildren<ListingJob *>();
        QStringList captions;
        QStringList statuses;
        for (ListingJob *j : jobs) {
            connect(j, &Job::progressChanged, this,
                    [&] { captions << requireChild<QLabel>(w(), "_lblCaption2")->text(); });
            connect(j, &ListingJob::listingApplied, this, [&] {
                for (size_t i = 0; i < list()->rows().size(); ++i)
                    statuses << list()->row(int(i)).cell(ComparisonList::kStatus) +
                                    (list()->row(int(i)).checked ? QStringLiteral("+") : QString());
            });
        }
        ListingController *controller =
            controllerOf(entry == u"_delisting" ? ListingKind::Delisting : ListingKind::Listing);
        QVERIFY(controller);
        QSignalSpy ended(controller, &ListingController::finished);
        m_prompter.answerYes();
        a->trigger();
        QVERIFY(test::waitUntil([&] { return ended.size() == 1; }));
        const JobEnd end = ended.first().first().value<JobEnd>();
        QCOMPARE(end.kind, JobEndKind::Completed);
        QCOMPARE(test::withoutEstimates(m_prompter.texts()), QStringList{question});
        QCOMPARE(captions, QStringList{caption});
        QCOMPARE(statuses, (QStringList{status, status}));
        QCOMPARE(m_sim->gatewayCalls(method).size(), 1);
        QVERIFY(w()->progressPanel2()->isHidden());
        // The reload that follows takes the caption over at once; the job names its own.
        QCOMPARE(controller->job()->texts().done, done);
    }

    // "执行商品下架" from the view "源已下架的宝贝" under the association 货号+颜色+SKU: the item
    // whose paired source row is on sale stays on sale although it has no main code and an
    // address without a code is off sale; the item paired through a custom code whose source
    // row is off sale is delisted.
    void delistingFromTheSourceDelistedView()
    {
        QVERIFY(Settings(Database::connection()).setInt(Setting::AssociationValue, 6));
        const auto pair = [](qint64 item, const char *outerId, const char *oldcode,
                             const char *sourceStatus) {
            exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, "
                                "outer_id_sku, color, sku, oldcode, num, price, approve_status, "
                                "sku_properties) values ('目标店', 't', '%1', '', '%2', '', '', "
                                "'', '%3', 2, 10, 'onsale', '')")
                     .arg(item)
                     .arg(QLatin1String(outerId), QLatin1String(oldcode)));
            exec(QStringLiteral("insert into TB_Source (title, num_iid, sku_id, outer_id, "
                                "outer_id_sku, color, sku, oldcode, num, price, approve_status) "
                                "values ('s', '9', '', '%1', '', '', '', '%2', 2, 10, '%3')")
                     .arg(QLatin1String(outerId), QLatin1String(oldcode),
                          QLatin1String(sourceStatus)));
        };
        pair(kItem, "", "H1", "onsale");
        pair(kItem + 1, "C2", "H2", "instock");
        exec(QStringLiteral("insert into TB_URL (Tag, outer_id, outer_id2, approve_status) values "
                            "(0, '', '', 'instock'), (0, 'orig', 'C2', 'instock')"));
        // A window over these rows, the account in its box.
        m_window.reset();
        m_window = std::make_unique<MainWindow>();
        QVERIFY(test::showSettled(m_window.get()));
        QComboBox *users = w()->toolbars()->users();
        users->clear();
        users->addItem(kNick);
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        ComparisonView *view = w()->comparison()->view();
        QTRY_VERIFY(!view->isLoading());
        QSignalSpy reloaded(view, &ComparisonView::reloaded);
        w()->comparison()->filters()->modeButton(ComparisonMode::SourceDelisted)->click();
        QVERIFY(test::waitUntil([&] { return reloaded.size() > 0 && !view->isLoading(); }));
        QCOMPARE(list()->rowCount(), 1);
        QCOMPARE(list()->row(0).cell(ComparisonList::kNumIid), QString::number(kItem + 1));
        QVERIFY(list()->row(0).checked);

        QAction *delisting = requireChild<QAction>(w(), "_delisting");
        delisting->setEnabled(true);
        QVERIFY(completesAfterYes(ListingKind::Delisting, [&] { delisting->trigger(); }));
        QCOMPARE(m_sim->gatewayCalls(QStringLiteral("taobao.item.update.delisting")).size(), 1);
        QCOMPARE(m_sim->item(kItem).value(QStringLiteral("approve_status")).toString(),
                 QStringLiteral("onsale"));
        QCOMPARE(m_sim->item(kItem + 1).value(QStringLiteral("approve_status")).toString(),
                 QStringLiteral("instock"));
    }

    // The warehouse list's two commands over HTTP: the question, then one request for the
    // item's two rows. Planned listing leaves a row without a time unticked and unsent, shows
    // its message and the time on the rows; immediate listing takes the item out of the
    // warehouse list and puts its target rows on sale.
    void warehouseCommands_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("method");
        QTest::newRow("planned") << QStringLiteral("_planupload")
                                 << QStringLiteral("是否要执行\"上传计划上架时间\"?")
                                 << QStringLiteral("taobao.item.update");
        QTest::newRow("immediate") << QStringLiteral("_onsaleUpload")
                                   << QStringLiteral("是否要对仓库中勾选的宝贝执行商品立刻上架?")
                                   << QStringLiteral("taobao.item.update.listing");
    }
    void warehouseCommands()
    {
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, method);
        const bool planned = button == u"_planupload";
        QVERIFY(m_sim->editItem(kItem,
                                {{QStringLiteral("approve_status"), QStringLiteral("instock")}}));
        auto *start = requireChild<QPushButton>(w(), qPrintable(button));
        QVERIFY(start && !start->isEnabled());
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        start->setEnabled(true);
        // The warehouse list shows the rows of the account in the box.
        QComboBox *users = w()->toolbars()->users();
        users->clear();
        users->addItem(kNick);
        exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, "
                            "approve_status) values ('目标店', 't', '%1', '', 2, 'instock')")
                 .arg(kItem));
        // The shop plans in its own time, a day ahead.
        const QString when =
            QDateTime::currentDateTimeUtc().toOffsetFromUtc(8 * 3600).addDays(1).toString(
                QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        std::vector<ListRow> rows;
        for (int i = 0; i < 3; ++i) {
            exec(QStringLiteral("insert into TB_Object_Inventory (title, num_iid, sku_id, num, "
                                "nick) values ('仓库宝贝', '%1', '', 3, '目标店')")
                     .arg(i < 2 ? kItem : kItem + 1));
            ListRow r;
            r.caption = QStringLiteral("仓库宝贝");
            r.subItems = QStringList(WarehouseList::kKey + 1, QString());
            r.setCell(WarehouseList::kNumIid, QString::number(i < 2 ? kItem : kItem + 1));
            r.setCell(WarehouseList::kNum, QStringLiteral("3"));
            r.setCell(WarehouseList::kNick, kNick);
            // The third row has no planned time.
            r.setCell(WarehouseList::kPlanTime, i < 2 ? when : QString());
            r.setCell(WarehouseList::kKey,
                      scalar(QStringLiteral("select max(Uniqid) from TB_Object_Inventory")));
            r.checked = i < 2 || planned;
            rows.push_back(r);
        }
        auto *tab = requireChild<WarehouseTab>(w(), "WarehouseTab");
        ListModel *warehouse = tab->list()->listModel();
        warehouse->setRows(rows);

        QVERIFY(completesAfterYes(planned ? ListingKind::Planned : ListingKind::Immediate,
                                  [&] { start->click(); }));
        QCOMPARE(m_sim->gatewayCalls(method).size(), 1);
        if (planned) {
            QCOMPARE(test::withoutEstimates(m_prompter.texts()),
                     (QStringList{question, QStringLiteral("完成执行上传计划上架时间,请确认.")}));
            QCOMPARE(test::estimatedRequests(m_prompter.texts().first()), 1);
            QCOMPARE(m_sim->item(kItem).value(QStringLiteral("list_time")).toString(), when);
            QCOMPARE(warehouse->rowCount(), 3);
            for (int i = 0; i < 3; ++i) {
                QVERIFY(!warehouse->row(i).checked);
                QCOMPARE(warehouse->row(i).cell(WarehouseList::kListTime),
                         i < 2 ? when : QString());
                // The plan is carried out: its cell is empty again.
                QCOMPARE(warehouse->row(i).cell(WarehouseList::kPlanTime), QString());
            }
        } else {
            QCOMPARE(test::withoutEstimates(m_prompter.texts()), QStringList{question});
            QCOMPARE(m_sim->item(kItem).value(QStringLiteral("approve_status")).toString(),
                     QStringLiteral("onsale"));
            QCOMPARE(scalar(QStringLiteral("select approve_status from TB_Object")),
                     QStringLiteral("onsale"));
            QCOMPARE(scalar(QStringLiteral("select count(*) from TB_Object_Inventory where "
                                           "num_iid = '%1'")
                                .arg(kItem)),
                     QStringLiteral("0"));
            // The list is read again from the table: the other item stays.
            QVERIFY(test::waitUntil([&] {
                return warehouse->rowCount() == 1 &&
                       warehouse->row(0).cell(WarehouseList::kNumIid) == QString::number(kItem + 1);
            }));
        }
    }
};

QTEST_MAIN(TestListingWindow)
#include "test_listingwindow.moc"
