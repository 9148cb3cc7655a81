#include "core/accounts/sessionstore.h"
#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/lists/listrow.h"
#include "core/shell/processstate.h"
#include "core/sync/priceuploadjob.h"
#include "core/target/comparison.h"
#include "core/target/formulasettings.h"
#include "dbtests.h"
#include "estimatetext.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listmodel.h"
#include "gui/lists/listview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/objectarea.h"
#include "gui/shell/pendingcommands.h"
#include "scriptedprompter.h"
#include "simdatafolder.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "windowtests.h"
#include "worldbuilder.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::requireChild;
using sp::test::scalar;
using sp::test::SimDataFolder;
using sp::test::TopsimProcess;
using sp::test::WorldBuilder;

namespace {

const QString kNick = QStringLiteral("目标店");
const QString kPriceSession = QStringLiteral("price-session");
const QString kPlainSession = QStringLiteral("plain-session");
const QString kItemMethod = QStringLiteral("taobao.item.price.update");
const QString kOldTime = QStringLiteral("2020/01/02 03:04:05");

} // namespace

class TestPriceUploadWindow final : public QObject
{
    Q_OBJECT

    std::unique_ptr<SimDataFolder> m_data;
    TopsimProcess *m_sim = nullptr;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;
    QStringList m_keys; // Uniqid of items 3001, 3002, 3003

    MainWindow *w() const { return m_window.get(); }
    ListModel *list() const { return w()->objectArea()->comparisonList()->listModel(); }
    QAction *updatePrice() const { return requireChild<QAction>(w(), "_updateprice"); }
    PriceUploadJob *job() const { return requireChild<PriceUploadJob>(w(), "PriceUploadJob"); }
    QString simPrice(qint64 id) const
    {
        return m_sim->item(id).value(QStringLiteral("price")).toString();
    }
    // What the short authorisation leaves: the session and the command it enables.
    void authorise(const QString &session)
    {
        processState().currentAccount = kNick;
        processState().sessionKey = session;
        updatePrice()->setEnabled(true);
    }
    // The comparison rows as a rebuilt list shows them: each item's row with a new price,
    // ticked as given.
    void showRows(const QList<bool> &ticks)
    {
        std::vector<ListRow> rows;
        for (int i = 0; i < 3; ++i) {
            ListRow r;
            r.caption = kNick;
            for (int c = 0; c <= ComparisonList::kKey; ++c)
                r.subItems << QString();
            r.subItems[ComparisonList::kTitle] = QStringLiteral("宝贝%1").arg(i + 1);
            r.subItems[ComparisonList::kNumIid] = QString::number(3001 + i);
            r.subItems[ComparisonList::kPrice] = QStringLiteral("20");
            r.subItems[ComparisonList::kSourcePrice] = QStringLiteral("2%1.5").arg(i + 1);
            r.subItems[ComparisonList::kKey] = m_keys.at(i);
            r.checked = ticks.at(i);
            rows.push_back(r);
        }
        list()->setRows(std::move(rows));
    }
    QList<bool> ticks() const
    {
        QList<bool> out;
        for (const ListRow &r : list()->rows())
            out << r.checked;
        return out;
    }

private slots:
    void initTestCase()
    {
        qRegisterMetaType<JobEnd>();
        qRegisterMetaType<JobProgress>();
        setPrompter(&m_prompter);
    }

    // Three items without SKUs at 20 in the shop and in TB_Object, the real window on top.
    void init()
    {
        WorldBuilder world;
        world.shop({kNick, QStringLiteral("target.taobao.com"), 0})
            .items(kNick, {{3001, QStringLiteral("宝贝1"), QStringLiteral("20.00"), 1,
                            QStringLiteral("onsale"), QStringLiteral("M1")},
                           {3002, QStringLiteral("宝贝2"), QStringLiteral("20.00"), 1,
                            QStringLiteral("onsale"), QStringLiteral("M2")},
                           {3003, QStringLiteral("宝贝3"), QStringLiteral("20.00"), 1,
                            QStringLiteral("onsale"), QStringLiteral("M3")}})
            .sellers(
                {{kNick, QStringLiteral("pw"), kPriceSession, QStringLiteral("item,usergrade")},
                 {QStringLiteral("别的"), QStringLiteral("pw"), kPlainSession}});
        m_data = std::make_unique<SimDataFolder>();
        const QString started = m_data->start(world);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        m_sim = m_data->sim();
        m_keys.clear();
        for (int i = 0; i < 3; ++i) {
            QSqlQuery q(Database::connection());
            QVERIFY(q.exec(QStringLiteral("insert into TB_Object (UserID, title, num_iid, num, "
                                          "price, outer_id, color, sku, outer_id_sku, sku_id, "
                                          "sku_properties) values ('目标店', 't', '%1', 1, 20, "
                                          "'', '', '', '', '', '')")
                               .arg(3001 + i)));
            m_keys << q.lastInsertId().toString();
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

    // Built and guarded by the short authorisation only: disabled at start, no "not built".
    void theCommandWaitsForTheShortAuthorisation()
    {
        QVERIFY(!updatePrice()->isEnabled());
        QVERIFY(!PendingCommands::isPending(updatePrice()));
    }

    // No tick: the warning; No to the question: nothing is sent.
    void nothingTickedOrNo()
    {
        authorise(kPriceSession);
        showRows({false, false, false});
        updatePrice()->trigger();
        QCOMPARE(m_prompter.texts(), QStringList{PriceUploadJob::noSelectionText()});
        showRows({true, false, false});
        m_prompter.clear();
        m_prompter.answerNo();
        updatePrice()->trigger();
        // The price formula is off: the question says that the supplier's price is taken.
        QCOMPARE(m_prompter.texts(),
                 QStringList{PriceUploadJob::questionText() + QStringLiteral("\r\n") +
                             PriceFormulaOffText() +
                             QStringLiteral("\r\n约 1 个请求, 预计不到 1 分钟")});
        QVERIFY(!w()->progressPanel2()->isVisible());
        QCOMPARE(m_sim->gatewayCalls(kItemMethod).size(), 0);
        // With the formula on, no such note.
        FormulaSettings formulas = LoadFormulaSettings(Database::connection()).settings;
        formulas.price.on = true;
        QVERIFY(SaveFormulaSettings(Database::connection(), formulas));
        m_prompter.clear();
        m_prompter.answerNo();
        updatePrice()->trigger();
        QCOMPARE(test::withoutEstimates(m_prompter.texts()),
                 QStringList{PriceUploadJob::questionText()});
        formulas.price.on = false;
        QVERIFY(SaveFormulaSettings(Database::connection(), formulas));
    }

    // The ticked rows go after the question on _ProcessPanel2; at the end NM 2 is the start,
    // the list is rebuilt and nothing more is said.
    void uploadsTheTickedRows()
    {
        authorise(kPriceSession);
        showRows({true, false, true});
        QSignalSpy ended(job(), &Job::ended);
        m_prompter.answerYes();
        updatePrice()->trigger();
        QVERIFY(w()->progressPanel2()->isVisible());
        QVERIFY(ended.wait(20000));
        QTRY_VERIFY(!w()->progressPanel2()->isVisible());
        QCOMPARE(m_prompter.texts(),
                 QStringList{PriceUploadJob::questionText() + QStringLiteral("\r\n") +
                             PriceFormulaOffText() +
                             QStringLiteral("\r\n约 2 个请求, 预计不到 1 分钟")});
        QCOMPARE(simPrice(3001), QStringLiteral("21.50"));
        QCOMPARE(simPrice(3002), QStringLiteral("20.00"));
        QCOMPARE(simPrice(3003), QStringLiteral("23.50"));
        QCOMPARE(scalar(QStringLiteral("select group_concat(price, ' ') from (select price from "
                                       "TB_Object order by Uniqid)")),
                 QStringLiteral("21.5 20 23.5"));
        QVERIFY(Settings(Database::connection()).text(Setting::LastTargetUpdate) != kOldTime);
    }

    // The short authorisation stored with the login has lapsed: said before the upload
    // starts, with the way to renew it; nothing is asked or sent.
    void lapsedPriceRightsAreSaidBeforeTheStart()
    {
        authorise(kPriceSession);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVERIFY(StoreSession(Database::connection(), kNick, kPriceSession, now.addDays(1),
                             now.addSecs(-60))
                    .ok);
        showRows({true, false, false});
        updatePrice()->trigger();
        QCOMPARE(m_prompter.texts(),
                 QStringList{PriceRightsText(LoadSession(Database::connection(), kNick))});
        QVERIFY(m_prompter.texts().first().contains(QStringLiteral("获取短授权")));
        QVERIFY(!w()->progressPanel2()->isVisible());
        QCOMPARE(m_sim->gatewayCalls(QStringLiteral("taobao.item.price.update")).size(), 0);
        QCOMPARE(simPrice(3001), QStringLiteral("20.00"));
    }

    // Without the price rights: the permission message, the row stays ticked.
    void permissionRefusalKeepsTheTick()
    {
        authorise(kPlainSession);
        processState().sessionKey = m_sim->createSession(kNick);
        showRows({true, true, false});
        m_prompter.answerYes();
        updatePrice()->trigger();
        QTRY_VERIFY(!w()->progressPanel2()->isVisible());
        QCOMPARE(m_prompter.texts().size(), 2);
        QVERIFY(m_prompter.texts().at(1).startsWith(PriceUploadJob::permissionPrefix()));
        QCOMPARE(m_prompter.entries().at(1).icon, PromptIcon::Error);
        QCOMPARE(ticks(), (QList<bool>{true, true, false}));
        QCOMPARE(list()->row(0).cell(ComparisonList::kPrice), QStringLiteral("20"));
        QCOMPARE(Settings(Database::connection()).text(Setting::LastTargetUpdate), kOldTime);
    }

    // _Cancel2 while the first answer is on its way and the list re-sorted meanwhile: the
    // answer unticks its own row wherever it stands now; nothing more is sent.
    void cancelWithAnAnswerInFlight()
    {
        authorise(kPriceSession);
        QVERIFY(m_sim->injectDelay(kItemMethod, 300));
        showRows({true, true, true});
        QSignalSpy late(job(), &Job::lateAnswerHandled);
        m_prompter.answerYes();
        updatePrice()->trigger();
        requireChild<QPushButton>(w(), "_Cancel2")->click();
        QVERIFY(!w()->progressPanel2()->isVisible());
        list()->sortByColumn(ComparisonList::kTitle + 1, false, SortRule::Numbers); // 3, 2, 1
        QCOMPARE(list()->row(2).cell(ComparisonList::kKey), m_keys.at(0));
        QTRY_COMPARE(late.size(), 1);
        QCOMPARE(ticks(), (QList<bool>{true, true, false}));
        QCOMPARE(list()->row(2).cell(ComparisonList::kPrice), QStringLiteral("21.5"));
        QCOMPARE(simPrice(3001), QStringLiteral("21.50"));
        QCOMPARE(m_sim->gatewayCalls(kItemMethod).size(), 1);
        QCOMPARE(Settings(Database::connection()).text(Setting::LastTargetUpdate), kOldTime);
    }
};

QTEST_MAIN(TestPriceUploadWindow)
#include "test_priceuploadwindow.moc"
