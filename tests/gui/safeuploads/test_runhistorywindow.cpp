#include "core/db/database.h"
#include "core/jobs/jobtypes.h"
#include "core/sync/readbackjob.h"
#include "core/sync/runhistory.h"
#include "core/sync/stockuploadjob.h"
#include "core/sync/undorun.h"
#include "gui/shell/readbackcontroller.h"
#include "gui/shell/stockuploadcontroller.h"
#include "gui/sync/undocontroller.h"
#include "gui/tools/runhistorywindow.h"
#include "safeuploadsworld.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringDecoder>

using namespace sp;
using namespace sp::test;

namespace {

QString gbk(const QByteArray &bytes)
{
    QStringDecoder decode("GBK");
    return decode(bytes);
}

RunRowEntry entry(int i, const QString &title, const QString &before, const QString &sent,
                  const QString &error = {})
{
    RunRowEntry e;
    e.numIid = QString::number(kFirstId + i);
    e.title = title;
    e.field = QStringLiteral("num");
    e.before = before;
    e.sent = sent;
    e.accepted = error.isEmpty();
    e.error = error;
    return e;
}

} // namespace

class TestRunHistoryWindow final : public QObject
{
    Q_OBJECT

    SafeUploadsWorld m_world;
    ScriptedPrompter m_prompter;

    RunHistoryWindow *openHistory()
    {
        m_world.action("actRunHistory")->trigger();
        auto *window = topLevel<RunHistoryWindow>("TfrmRunHistory");
        return window && window->isVisible() ? window : nullptr;
    }
    QStringList runIds(RunHistoryWindow *h) const
    {
        QStringList ids;
        for (const ListRow &r : h->runList()->listModel()->rows())
            ids << r.cell(RunHistoryWindow::kRunId);
        return ids;
    }
    // Three runs as the jobs would have left them: a stock run with a row the shop refused, a
    // price run of another account by the plan, and a held stock run.
    QList<qint64> recordRuns()
    {
        RunHistory h(Database::connection());
        const qint64 stock = h.startRun({kNick, RunJob::Stock, {}, QStringLiteral("full"), 2});
        h.addRow(stock, entry(0, QStringLiteral("红,蓝 \"大\"\n号"), QStringLiteral("5"),
                              QStringLiteral("1")));
        h.addRow(stock, entry(1, QStringLiteral("商品 2"), QStringLiteral("5"), QStringLiteral("2"),
                              QStringLiteral("isv.item-not-exist")));
        h.endRun(stock, RunOutcome::Partly, QString());
        const qint64 price =
            h.startRun({QStringLiteral("别的店"), RunJob::Price, {RunTrigger::Plan}, QString(), 1});
        h.endRun(price, RunOutcome::Completed, QString());
        const qint64 held = h.recordHeld({kNick, RunJob::Stock, {RunTrigger::Plan}, {}, 3},
                                         QStringLiteral("已暂停: 清零过多"));
        return {stock, price, held};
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

    // Newest first with every column; the chosen run's rows; the filters by account and job.
    void runsRowsAndFilters()
    {
        const QList<qint64> ids = recordRuns();
        RunHistoryWindow *h = openHistory();
        QVERIFY(h);
        const auto id = [&](int i) { return QString::number(ids.at(i)); };
        QCOMPARE(runIds(h), (QStringList{id(2), id(1), id(0)}));
        const ListRow &held = h->runList()->listModel()->row(0);
        QCOMPARE(held.cell(RunHistoryWindow::kRunResult), QStringLiteral("已拦截"));
        QCOMPARE(held.cell(RunHistoryWindow::kRunHeld), QStringLiteral("已暂停: 清零过多"));
        QCOMPARE(held.cell(RunHistoryWindow::kRunTrigger), QStringLiteral("同步计划"));
        const ListRow &stock = h->runList()->listModel()->row(2);
        QCOMPARE(stock.cell(RunHistoryWindow::kRunCounts), QStringLiteral("2/1/1"));
        QCOMPARE(stock.cell(RunHistoryWindow::kRunMode), QStringLiteral("全量"));
        QCOMPARE(stock.cell(RunHistoryWindow::kRunResult), QStringLiteral("部分完成"));
        QVERIFY(!stock.caption.isEmpty() && !stock.cell(RunHistoryWindow::kRunEnd).isEmpty());

        QVERIFY(h->chooseRun(ids.at(0)));
        const std::vector<ListRow> &rows = h->rowList()->listModel()->rows();
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(rows.at(0).caption, QString::number(kFirstId));
        QCOMPARE(rows.at(0).cell(RunHistoryWindow::kRowBefore), QStringLiteral("5"));
        QCOMPARE(rows.at(0).cell(RunHistoryWindow::kRowSent), QStringLiteral("1"));
        QCOMPARE(rows.at(0).cell(RunHistoryWindow::kRowAnswer), QStringLiteral("成功"));
        QCOMPARE(rows.at(1).cell(RunHistoryWindow::kRowAnswer),
                 QStringLiteral("isv.item-not-exist"));

        // Account filter: the other account's run goes; the chosen run stays chosen.
        h->accountFilter()->setCurrentIndex(h->accountFilter()->findText(kNick));
        h->reload();
        QCOMPARE(runIds(h), (QStringList{id(2), id(0)}));
        QCOMPARE(h->chosenRun(), ids.at(0));
        QCOMPARE(h->rowList()->listModel()->rowCount(), 2);
        // Job filter on top of it: no price run of this account.
        h->jobFilter()->setCurrentIndex(h->jobFilter()->findData(QStringLiteral("price")));
        h->reload();
        QVERIFY(runIds(h).isEmpty());
        QCOMPARE(h->chosenRun(), 0);
        QCOMPARE(h->rowList()->listModel()->rowCount(), 0);
        QVERIFY(!h->exportButton()->isEnabled());
        h->accountFilter()->setCurrentIndex(0);
        h->reload();
        QCOMPARE(runIds(h), QStringList{id(1)});
    }

    // The chosen run's rows go to the file the user names, as GBK, a title with a comma,
    // quotes and a line break kept in one cell; the other runs' rows stay out.
    void exportsTheChosenRun()
    {
        const QList<qint64> ids = recordRuns();
        RunHistoryWindow *h = openHistory();
        QVERIFY(h);
        QVERIFY(h->chooseRun(ids.at(0)));
        const QString path = m_world.filePath(QStringLiteral("run.csv"));
        m_prompter.answer(path);
        h->exportButton()->click();
        QCOMPARE(m_prompter.entries().at(0).kind, ScriptedPrompter::Kind::SaveFile);
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Information);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = gbk(file.readAll());
        const QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        // The header and two rows: the title's line break stays inside its quoted cell.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), RunCsvHeader().join(u','));
        QVERIFY2(text.contains(QStringLiteral(",\"红,蓝 \"\"大\"\"\n号\",")), qPrintable(text));
        QVERIFY(lines.at(2).startsWith(QString::number(kFirstId + 1) + u','));
        QVERIFY(lines.at(2).contains(QStringLiteral("isv.item-not-exist")));

        // Cancelled: no file, nothing more said.
        m_prompter.clear();
        QVERIFY(QFile::remove(path));
        m_prompter.answer(QString());
        QVERIFY(!h->exportRun());
        QVERIFY(!QFile::exists(path));
        QCOMPARE(m_prompter.entries().size(), 1);
    }

    // "撤销本次运行" is disabled with its reason until a finished stock or price run that wrote
    // something is chosen.
    void undoWaitsForAFinishedWritingRun()
    {
        const QList<qint64> ids = recordRuns();
        RunHistory history(Database::connection());
        const qint64 listing = history.startRun({kNick, RunJob::Listing, {}, {}, 1});
        history.addRow(listing, entry(0, QStringLiteral("t"), QStringLiteral("instock"),
                                      QStringLiteral("onsale")));
        history.endRun(listing, RunOutcome::Completed, QString());
        const qint64 running = history.startRun({kNick, RunJob::Stock, {}, {}, 1});
        history.addRow(running,
                       entry(0, QStringLiteral("t"), QStringLiteral("5"), QStringLiteral("1")));
        RunHistoryWindow *h = openHistory();
        QVERIFY(h);
        QVERIFY(!h->undoButton()->isEnabled());
        QCOMPARE(h->undoReason()->text(), QStringLiteral("请先选择一次运行."));
        for (qint64 refused :
             {ids.at(1) /* wrote nothing */, ids.at(2) /* held */, listing, running}) {
            QVERIFY(h->chooseRun(refused));
            QVERIFY2(!h->undoButton()->isEnabled(), qPrintable(QString::number(refused)));
            QCOMPARE(h->undoReason()->text(), UndoRun::refusal(Database::connection(), refused));
            QVERIFY(!h->undoReason()->text().isEmpty());
        }
        QVERIFY(h->chooseRun(ids.at(0)));
        QVERIFY(h->undoButton()->isEnabled());
        QVERIFY(h->undoReason()->text().isEmpty());
    }

    // A stock run by hand: read back at its end (a quantity changed in the shop meanwhile is
    // ticked again and counted); then undone from the window: the shop gets its quantities
    // back except the item changed since, which is listed; the undo is a run of its own.
    void readBackThenUndo()
    {
        m_world.logIn();
        m_world.showAllRows();
        QTRY_VERIFY(!m_world.window->jobRunning());
        m_world.showRows({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                         {QStringLiteral("20"), QStringLiteral("20"), QStringLiteral("20")},
                         {0, 1, 2});
        MainWindow *w = m_world.window.get();
        auto *readBack = w->findChild<ReadBackController *>();
        QVERIFY(readBack);
        QSignalSpy readBackEnded(readBack, &ReadBackController::finished);
        // A sale in the shop right after the first write: the read-back sees 0, not 1.
        bool sold = false;
        connect(w->stockUpload()->job(), &StockUploadJob::quantityWritten, this,
                [&](const QString &key) {
                    if (key == m_world.keys.at(0) && !std::exchange(sold, true))
                        QVERIFY(m_world.sim()->editItem(kFirstId, {{QStringLiteral("num"), 0}}));
                });
        m_prompter.answerYes();
        m_world.action("_Upload")->trigger();
        QVERIFY(readBackEnded.wait(30000));
        QCOMPARE(readBackEnded.first().first().toString(), ReadBackJob::summaryText(3, 1));
        QCOMPARE(readBack->summaryLabel()->text(), ReadBackJob::summaryText(3, 1));
        QTRY_VERIFY(!w->jobRunning());
        QTRY_VERIFY(m_world.ticked(0));
        QVERIFY(!m_world.ticked(1) && !m_world.ticked(2));
        const qint64 upload = w->stockUpload()->job()->lastRunId();
        QVERIFY(upload != 0);
        const QList<RunRowRecord> written = RunHistory(Database::connection()).rows(upload);
        QCOMPARE(written.size(), 3);
        QCOMPARE(written.at(0).readBack, QStringLiteral("0"));
        QVERIFY(written.at(0).check != RowCheck::Same &&
                written.at(0).check != RowCheck::NotChecked);
        QCOMPARE(written.at(1).check, RowCheck::Same);

        // The undo: item 1 still holds what the run sent and goes back to 5; item 0 changed
        // since and is skipped.
        RunHistoryWindow *h = openHistory();
        QVERIFY(h);
        QVERIFY(h->chooseRun(upload));
        auto *undo = w->findChild<UndoController *>();
        QVERIFY(undo);
        QSignalSpy undone(undo, &UndoController::ended);
        m_prompter.clear();
        m_prompter.answerYes();
        h->undoButton()->click();
        QVERIFY(undone.wait(30000));
        QCOMPARE(m_prompter.entries().size(), 2);
        QVERIFY(m_prompter.texts().at(0).startsWith(undo->undo()->planText()));
        QCOMPARE(m_prompter.entries().at(1).icon, PromptIcon::Information);
        QCOMPARE(m_prompter.texts().at(1), undo->undo()->reportText());
        QCOMPARE(undo->undo()->plan().skipped.size(), 1);
        QCOMPARE(undo->undo()->plan().skipped.at(0).original.entry.numIid,
                 QString::number(kFirstId));
        QCOMPARE(m_world.shopQuantity(0), 0);
        QCOMPARE(m_world.shopQuantity(1), 5);
        QCOMPARE(m_world.shopQuantity(2), 5);
        const qint64 undoRun = undo->undo()->undoRunId();
        const std::optional<RunRecord> record = RunHistory(Database::connection()).run(undoRun);
        QVERIFY(record);
        QCOMPARE(record->origin.undoOf, upload);
        QCOMPARE(record->done, 2);
        // The window shows the new run on top.
        QCOMPARE(runIds(h).first(), QString::number(undoRun));

        // Refused at the question: nothing is written.
        m_world.sim()->editItem(kFirstId + 1, {{QStringLiteral("num"), 2}});
        const int calls = int(m_world.sim()->gatewayCalls(StockUploadJob::methodName()).size());
        QVERIFY(h->chooseRun(upload));
        m_prompter.clear();
        m_prompter.answerNo();
        undone.clear();
        h->undoButton()->click();
        QVERIFY(undone.wait(30000));
        QCOMPARE(m_world.sim()->gatewayCalls(StockUploadJob::methodName()).size(), calls);
    }
};

QTEST_MAIN(TestRunHistoryWindow)
#include "test_runhistorywindow.moc"
