#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/lists/listcompare.h"
#include "core/shell/processstate.h"
#include "core/sync/stockuploadjob.h"
#include "core/target/comparison.h"
#include "dbtests.h"
#include "gui/jobs/jobstarts.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/pendingcommands.h"
#include "gui/shell/stockuploadcontroller.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "simjobs.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "windowtests.h"
#include "worldbuilder.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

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
const QString kSession = QStringLiteral("upload-session");
const QString kUpdate = QStringLiteral("taobao.item.quantity.update");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");
constexpr qint64 kFirstId = 5001;
constexpr int kItems = 3;

QString lastUpdate()
{
    return Settings(Database::connection()).text(Setting::LastTargetUpdate);
}

} // namespace

class TestStockUploadWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimDataFolder> m_data;
    TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_keys; // Uniqid of the records of kFirstId + i

    MainWindow *w() const { return m_window.get(); }
    StockUploadController *controller() const { return w()->stockUpload(); }
    ProgressPanel *panel() const { return w()->progressPanel2(); }
    ListModel *list() const { return w()->objectArea()->comparisonList()->listModel(); }
    QAction *action(const char *name) const { return requireChild<QAction>(w(), name); }
    int calls() const { return int(m_sim->gatewayCalls(kUpdate).size()); }
    qint64 shopQuantity(int i) const
    {
        return m_sim->item(kFirstId + i).value(QStringLiteral("num")).toInteger(-1);
    }
    void logIn()
    {
        processState().currentAccount = kNick;
        processState().sessionKey = kSession;
        for (const char *name : {"NUpload", "_Upload"})
            action(name)->setEnabled(true);
    }
    // The comparison list as a reload would leave it: one row per record, target 5, source
    // 1 + i, the rows named in `ticked` ticked.
    void showRows(const QList<int> &ticked)
    {
        std::vector<ListRow> rows;
        for (int i = 0; i < kItems; ++i) {
            ListRow r;
            r.caption = kNick;
            r.subItems = QStringList(ComparisonList::kKey + 1, QString());
            r.setCell(ComparisonList::kNum, QStringLiteral("5"));
            r.setCell(ComparisonList::kSourceNum, QString::number(1 + i));
            r.setCell(ComparisonList::kNumIid, QString::number(kFirstId + i));
            r.setCell(ComparisonList::kKey, m_keys.at(i));
            r.checked = ticked.contains(i);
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
            .items(kNick, NumberedItems(kFirstId, kItems))
            .sellers({{kNick, QStringLiteral("pw"), kSession}});
        m_data = std::make_unique<SimDataFolder>();
        const QString started = m_data->start(world);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_sim = m_data->sim();
        for (int i = 0; i < kItems; ++i)
            QVERIFY(m_sim->editItem(kFirstId + i, {{QStringLiteral("num"), 5}}));
        m_keys.clear();
        for (int i = 0; i < kItems; ++i) {
            exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, sku_id, num, "
                                "bcheck) values ('目标店', 't', '%1', '', 5, 1)")
                     .arg(kFirstId + i));
            m_keys.append(scalar(QStringLiteral("select max(Uniqid) from TB_Object")));
        }
        QVERIFY(Settings(Database::connection()).setText(Setting::LastTargetUpdate, kOldTime));

        processState().currentAccount.clear();
        processState().sessionKey.clear();
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        // The login and the commands come after the first refresh and the list's first load.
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

    // From either entry: the question, the panel's captions, the ticked rows written and
    // unticked with the new quantity, the record and the shop changed, NM 2 shown, the list
    // reloaded at the end.
    void uploadCompletes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("tool button") << QStringLiteral("_Upload");
        QTest::newRow("menu entry") << QStringLiteral("NUpload");
    }
    void uploadCompletes()
    {
        QFETCH(QString, entry);
        QAction *a = action(qPrintable(entry));
        QVERIFY(a && !a->isEnabled() && !PendingCommands::isPending(a));
        logIn();
        QVERIFY(a->isEnabled());
        showRows({0, 2});
        QStringList captions;
        connect(controller()->job(), &Job::progressChanged, this,
                [&] { captions << requireChild<QLabel>(w(), "_lblCaption2")->text(); });
        QStringList shownAfterWrite;
        connect(controller()->job(), &StockUploadJob::quantityWritten, this, [&] {
            for (int i = 0; i < kItems; ++i)
                shownAfterWrite << list()->row(i).cell(ComparisonList::kNum) +
                                       (list()->row(i).checked ? QStringLiteral("+") : QString());
        });
        QSignalSpy ended(controller(), &StockUploadController::finished);
        m_prompter.answerYes();
        a->trigger();
        QVERIFY(panel()->isVisible());
        QVERIFY(ended.wait(20000));
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Completed);
        QTRY_VERIFY(!panel()->isVisible());
        QCOMPARE(m_prompter.texts(), QStringList{StockUploadJob::questionText() +
                                                 QStringLiteral("\r\n约 2 个请求, 预计 1 分钟")});
        QCOMPARE(captions, (QStringList{QStringLiteral("店铺:目标店\r\n正在上传最新库存...(0%)"),
                                        QStringLiteral("正在上传最新库存数量到目标店铺...(50%)")}));
        QCOMPARE(shownAfterWrite,
                 (QStringList{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("5+"),
                              QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("3")}));
        QCOMPARE(calls(), 2);
        QCOMPARE(shopQuantity(0), 1);
        QCOMPARE(shopQuantity(1), 5);
        QCOMPARE(shopQuantity(2), 3);
        QCOMPARE(scalar(QStringLiteral("select group_concat(num) from (select num from TB_Object "
                                       "order by Uniqid)")),
                 QStringLiteral("1,5,3"));
        QVERIFY(lastUpdate() != kOldTime);
        QCOMPARE(requireChild<QLabel>(w(), "_lblObjectUpdate")->text(),
                 QStringLiteral("目标店铺更新时间:") + lastUpdate());
    }

    // Nothing ticked: the warning, or inside a plan no word and the hand-back; a No to the
    // question sends nothing.
    void refusals()
    {
        logIn();
        showRows({});
        QSignalSpy nothing(controller(), &StockUploadController::nothingTicked);
        action("_Upload")->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{StockUploadJob::noRowText()});
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Warning);
        QCOMPARE(nothing.size(), 1);
        QCOMPARE(controller()->PlanUpload(SellerContext(), GuardUse::Check),
                 SyncUploadStart::NothingTicked);
        QCOMPARE(m_prompter.texts().size(), 1);
        QCOMPARE(nothing.size(), 2);

        showRows({1});
        m_prompter.answerNo();
        action("NUpload")->trigger();
        QCOMPARE(m_prompter.texts().last(),
                 StockUploadJob::questionText() + QStringLiteral("\r\n约 1 个请求, 预计 1 分钟"));
        QVERIFY(!panel()->isVisible());

        // Inside a plan the question is not asked either.
        QSignalSpy ended(controller(), &StockUploadController::finished);
        QCOMPARE(controller()->PlanUpload(SellerContext(), GuardUse::Check),
                 SyncUploadStart::Started);
        QVERIFY(ended.wait(20000));
        QCOMPARE(m_prompter.texts().size(), 2);
        QCOMPARE(calls(), 1);
        QCOMPARE(shopQuantity(1), 2);
    }

    // A transport failure shows the countdown in lblTry2 and the job goes on; an error answer
    // ends it with the upload's prefix, the row left ticked.
    void countdownAndErrorAnswer()
    {
        logIn();
        showRows({0, 1});
        QVERIFY(m_sim->injectFault(kUpdate, QStringLiteral("notxml")));
        QVERIFY(m_sim->injectError(kUpdate, 15, QStringLiteral("Remote service error"), 3,
                                   QStringLiteral("isv.x"), QStringLiteral("说明")));
        QStringList tries;
        connect(controller()->job(), &Job::countdown, this, [&](int left) {
            if (left == 10) {
                auto *label = requireChild<QLabel>(w(), "lblTry2");
                tries << label->text() + (label->isVisible() ? QString() : QStringLiteral("?"));
            }
        });
        QSignalSpy ended(controller(), &StockUploadController::finished);
        m_prompter.answerYes();
        action("_Upload")->trigger();
        QVERIFY(ended.wait(20000));
        QCOMPARE(tries, QStringList{QStringLiteral("重试 = 10")});
        QCOMPARE(m_prompter.texts().last(),
                 QStringLiteral("上传库存失败.\r\n错误原因: Remote service error,isv.x,说明"));
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Error);
        QVERIFY(!panel()->isVisible());
        QCOMPARE(shopQuantity(0), 1);
        QCOMPARE(shopQuantity(1), 5);
        QVERIFY(!list()->row(0).checked);
        QVERIFY(list()->row(1).checked);
        QCOMPARE(lastUpdate(), kOldTime);
    }

    // _Cancel2 with an answer in flight and the list re-sorted meanwhile: the answer goes to
    // the record it was sent for, nothing more is sent, NM 2 stays.
    void cancelWithAnAnswerInFlight()
    {
        logIn();
        showRows({0, 1, 2});
        QVERIFY(m_sim->injectDelay(kUpdate, 300));
        QSignalSpy late(controller()->job(), &Job::lateAnswerHandled);
        m_prompter.answerYes();
        action("_Upload")->trigger();
        QVERIFY(panel()->isVisible());
        list()->sortByColumn(ComparisonList::kSourceNum + 1, false, SortRule::Numbers);
        QCOMPARE(list()->row(0).cell(ComparisonList::kKey), m_keys.at(2));
        requireChild<QPushButton>(w(), "_Cancel2")->click();
        QVERIFY(late.wait(20000));
        QCOMPARE(late.first().at(1).toBool(), true);
        QCOMPARE(calls(), 1);
        QCOMPARE(shopQuantity(0), 1);
        QCOMPARE(shopQuantity(2), 5);
        QCOMPARE(scalar(QStringLiteral("select group_concat(num) from (select num from TB_Object "
                                       "order by Uniqid)")),
                 QStringLiteral("1,5,5"));
        QCOMPARE(lastUpdate(), kOldTime);
        QCOMPARE(m_prompter.texts(), QStringList{StockUploadJob::questionText() +
                                                 QStringLiteral("\r\n约 3 个请求, 预计 1 分钟")});
    }
};

QTEST_MAIN(TestStockUploadWindow)
#include "test_stockuploadwindow.moc"
