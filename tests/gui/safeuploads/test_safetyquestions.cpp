#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/priceuploadjob.h"
#include "core/sync/runhistory.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/uploadguards.h"
#include "gui/shell/priceuploadcontroller.h"
#include "gui/shell/stockuploadcontroller.h"
#include "gui/sync/safetysettingsdialog.h"
#include "safeuploadsworld.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>

using namespace sp;
using namespace sp::test;

class TestSafetyQuestions final : public QObject
{
    Q_OBJECT

    SafeUploadsWorld m_world;
    ScriptedPrompter m_prompter;

    int calls(const QString &method) const
    {
        return int(m_world.sim()->gatewayCalls(method).size());
    }
    // Types `text` into the field and leaves it, as the user would.
    static void enter(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        emit edit->editingFinished();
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
        m_prompter.clear();
        const QString why = m_world.start();
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    void cleanup()
    {
        m_world.stop();
        QVERIFY2(m_prompter.unexpected().isEmpty(), qPrintable(m_prompter.unexpected().join(u';')));
    }

    // Both entries are there and usable from the start: the settings beside the sync plan's,
    // the history among the tools.
    void entriesAreInTheMenus()
    {
        const auto menuOf = [](QAction *a) {
            for (QObject *o : a->associatedObjects())
                if (auto *menu = qobject_cast<QMenu *>(o))
                    return menu->objectName();
            return QString();
        };
        QAction *settings = m_world.action("actSafetySettings");
        QAction *history = m_world.action("actRunHistory");
        QVERIFY(settings->isEnabled() && history->isEnabled());
        QCOMPARE(menuOf(settings), QStringLiteral("menuFile"));
        QCOMPARE(menuOf(history), QStringLiteral("menuTools"));
    }

    // A limit typed as text, negative or above 100 % is refused as the field is left: the
    // reason is shown, the field gets its value back and OK stores nothing wrong. Good values
    // and the switches are stored.
    void limitsAreCheckedAtEntry_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored"); // -1: refused
        QTest::newRow("text") << "_edtZeroShare"
                              << "abc" << -1;
        QTest::newRow("negative") << "_edtPriceDrop"
                                  << "-5" << -1;
        QTest::newRow("above 100") << "_edtSourceShare"
                                   << "101" << -1;
        QTest::newRow("percent sign above 100") << "_edtZeroShare"
                                                << "150%" << -1;
        QTest::newRow("no rows") << "_edtRowLimit"
                                 << "0" << -1;
        QTest::newRow("percent with sign and blanks") << "_edtZeroShare"
                                                      << " 35 % " << 35;
        QTest::newRow("100 is allowed") << "_edtPriceDrop"
                                        << "100" << 100;
        QTest::newRow("row count") << "_edtRowLimit"
                                   << "250" << 250;
    }
    void limitsAreCheckedAtEntry()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, stored);
        SafetySettingsDialog dialog(m_prompter);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Every rule on, so every field takes input.
        for (const char *box :
             {"_chkZeroShare", "_chkSourceShare", "_chkPriceDrop", "_chkRowLimit"})
            requireChild<QCheckBox>(&dialog, box)->setChecked(true);
        auto *edit = requireChild<QLineEdit>(&dialog, qPrintable(field));
        const QString before = edit->text();
        const GuardSettings old = LoadGuardSettings(Database::connection());
        enter(edit, typed);
        if (stored < 0) {
            QCOMPARE(m_prompter.entries().size(), 1);
            QCOMPARE(m_prompter.entries().at(0).icon, PromptIcon::Warning);
            QVERIFY(m_prompter.texts().at(0).contains(typed));
            QCOMPARE(edit->text(), before);
            m_prompter.clear();
        } else {
            QVERIFY(m_prompter.entries().isEmpty());
            QCOMPARE(edit->text(), QString::number(stored));
        }
        requireChild<QPushButton>(&dialog, "_OK")->click();
        if (stored < 0) {
            // The click that left the field does not store; the next one stores the old value.
            QVERIFY(dialog.isVisible());
            QVERIFY(m_prompter.entries().isEmpty());
            requireChild<QPushButton>(&dialog, "_OK")->click();
        }
        QCOMPARE(m_prompter.texts(), QStringList{SafetySettingsDialog::savedText()});
        QVERIFY(!dialog.isVisible());
        const GuardSettings now = LoadGuardSettings(Database::connection());
        QVERIFY(now.zeroShareOn && now.sourceShareOn && now.priceDropOn && now.rowLimitOn);
        const int value = field == QLatin1String("_edtZeroShare")     ? now.zeroSharePercent
                          : field == QLatin1String("_edtSourceShare") ? now.sourceSharePercent
                          : field == QLatin1String("_edtPriceDrop")   ? now.priceDropPercent
                                                                      : now.rowLimit;
        const int oldValue = field == QLatin1String("_edtZeroShare")     ? old.zeroSharePercent
                             : field == QLatin1String("_edtSourceShare") ? old.sourceSharePercent
                             : field == QLatin1String("_edtPriceDrop")   ? old.priceDropPercent
                                                                         : old.rowLimit;
        QCOMPARE(value, stored < 0 ? oldValue : stored);
    }

    // A rule switched off is stored off and its field cannot be typed in; a new showing reads
    // the stored values.
    void switchesAreStored()
    {
        SafetySettingsDialog dialog(m_prompter);
        dialog.show();
        auto *zero = requireChild<QCheckBox>(&dialog, "_chkZeroShare");
        QVERIFY(zero->isChecked());
        zero->setChecked(false);
        QVERIFY(!requireChild<QLineEdit>(&dialog, "_edtZeroShare")->isEnabled());
        QVERIFY(dialog.confirm());
        GuardSettings expected;
        expected.zeroShareOn = false;
        expected.zeroShareMinRows = 1; // the world's
        QCOMPARE(LoadGuardSettings(Database::connection()), expected);
        dialog.show();
        QVERIFY(!zero->isChecked());
        QVERIFY(!requireChild<QCheckBox>(&dialog, "_chkRowLimit")->isChecked());
    }

    // The confirmation question of the stock and the price upload states the requests and the
    // time of the run.
    void questionsStateTheEstimate()
    {
        m_world.logIn();
        m_world.showRows({QStringLiteral("4"), QStringLiteral("4"), QStringLiteral("4")},
                         {QStringLiteral("21"), QStringLiteral("21"), QStringLiteral("21")},
                         {0, 2});
        m_prompter.answerNo();
        m_world.action("_Upload")->trigger();
        m_prompter.answerNo();
        m_world.action("_updateprice")->trigger();
        QCOMPARE(
            m_prompter.texts(),
            (QStringList{
                StockUploadJob::questionText() + QStringLiteral("\r\n约 2 个请求, 预计 1 分钟"),
                PriceUploadJob::questionText() + QStringLiteral("\r\n约 2 个请求, 预计 1 分钟")}));
        QCOMPARE(calls(StockUploadJob::methodName()), 0);
    }

    // A run that trips a rule by hand: the question names the rule; "stop" sends nothing,
    // "go on" sends every row and the history records the run as overridden.
    void guardQuestion_data()
    {
        QTest::addColumn<bool>("price");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("stock zeroes everything, stop") << false << false;
        QTest::newRow("stock zeroes everything, go on") << false << true;
        QTest::newRow("price halves, stop") << true << false;
        QTest::newRow("price halves, go on") << true << true;
    }
    void guardQuestion()
    {
        QFETCH(bool, price);
        QFETCH(bool, goOn);
        m_world.logIn();
        m_world.showRows({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")},
                         {QStringLiteral("9"), QStringLiteral("9"), QStringLiteral("9")},
                         {0, 1, 2});
        MainWindow *w = m_world.window.get();
        Job *job = price ? static_cast<Job *>(w->findChild<PriceUploadJob *>())
                         : static_cast<Job *>(w->stockUpload()->job());
        QVERIFY(job);
        const QString method =
            price ? QStringLiteral("taobao.item.price.update") : StockUploadJob::methodName();
        QSignalSpy ended(job, &Job::ended);
        m_prompter.answerYes();
        m_prompter.answer(goOn);
        m_world.action(price ? "_updateprice" : "_Upload")->trigger();
        QCOMPARE(m_prompter.entries().size(), 2);
        const GuardVerdict verdict = price ? w->findChild<PriceUploadJob *>()->guardVerdict()
                                           : w->stockUpload()->job()->guardVerdict();
        QVERIFY(verdict.tripped(price ? GuardRule::PriceDrop : GuardRule::ZeroShare));
        QCOMPARE(m_prompter.texts().at(1), GuardQuestionText(verdict));
        QCOMPARE(m_prompter.entries().at(1).icon, PromptIcon::Warning);
        if (!goOn) {
            QVERIFY(!w->jobRunning());
            QCOMPARE(calls(method), 0);
            QCOMPARE(m_world.shopQuantity(0), 5);
            QCOMPARE(m_world.shopPrice(0), QStringLiteral("20"));
            return;
        }
        QVERIFY(ended.wait(30000));
        QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Completed);
        QCOMPARE(calls(method), 3);
        if (price)
            QCOMPARE(m_world.shopPrice(1), QStringLiteral("9.00"));
        else
            QCOMPARE(m_world.shopQuantity(1), 0);
        const QList<RunRecord> runs = RunHistory(Database::connection()).runs();
        QVERIFY(!runs.isEmpty());
        QCOMPARE(runs.first().job, price ? RunJob::Price : RunJob::Stock);
        QVERIFY(runs.first().origin.overrideGuards);
        QCOMPARE(runs.first().done, 3);
    }
};

QTEST_MAIN(TestSafetyQuestions)
#include "test_safetyquestions.moc"
