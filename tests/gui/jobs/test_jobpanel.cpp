#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "gui/jobs/jobpanelbinding.h"
#include "gui/jobs/progresspanel.h"
#include "simjobs.h"
#include "testjobs.h"
#include "topsimprocess.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace sp;
using sp::test::ItemsByIdJob;
using sp::test::QuantityJob;
using sp::test::SimContext;
using sp::test::TopsimProcess;

namespace {

const QString kListGet = QStringLiteral("taobao.items.list.get");
const QString kQuantityUpdate = QStringLiteral("taobao.item.quantity.update");

// Records the boxes shown; answers no questions.
class RecordingPrompter final : public Prompter
{
public:
    struct Box
    {
        QString text;
        PromptIcon icon;
    };
    QList<Box> boxes;

    void message(const QString &, const QString &text, PromptIcon icon) override
    {
        boxes.append(Box{text, icon});
    }
    bool ask(const QString &, const QString &, PromptIcon) override { return false; }
    std::optional<QString> inputText(const QString &, const QString &, const QString &) override
    {
        return std::nullopt;
    }
    QString openFileName(const QString &, const QString &) override { return {}; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return {}; }
    void setClipboardText(const QString &) override {}
    bool openUrl(const QString &) override { return false; }
};

QStringList ids(int n)
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list.append(QString::number(1004000 + i));
    return list;
}

} // namespace

class JobPanelTest final : public QObject
{
    Q_OBJECT

    TopContext context() const
    {
        return SimContext(m_sim, QStringLiteral("demo-seller-session"), QStringLiteral("测试卖家"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_sim.start(), qPrintable(m_sim.errorString()));
        setAppConfig(m_sim.appConfig(m_home.path()));
    }
    void init()
    {
        QVERIFY(m_sim.reset());
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 400);
        m_panel =
            new ProgressPanel(QStringLiteral("_ProcessPanel1"), QStringLiteral("_lblCaption1"),
                              QStringLiteral("lblTry"), QStringLiteral("_Cancel1"), m_window.get());
        m_window->show();
        m_prompter = RecordingPrompter();
    }
    void cleanup() { m_window.reset(); }

    // Shown while the job runs, caption by caption; the countdown in the retry label; hidden
    // with an information box at the end.
    void panelFollowsTheJob()
    {
        ItemsByIdJob job;
        job.setIds(ids(41));
        JobPanelBinding binding(&job, m_panel, &m_prompter);
        QStringList captions;
        QStringList retryTexts;
        connect(&job, &Job::progressChanged, this,
                [&](const JobProgress &) { captions.append(m_panel->caption()->text()); });
        connect(&job, &Job::countdown, this, [&](int) {
            retryTexts.append(m_panel->retryLabel()->isHidden() ? QString()
                                                                : m_panel->retryLabel()->text());
        });
        QSignalSpy finished(&binding, &JobPanelBinding::finished);
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("notxml"), 2));
        QVERIFY(m_panel->isHidden());
        QCOMPARE(job.start(context()), JobStart::Started);
        QVERIFY(m_panel->isVisible());
        QCOMPARE(m_panel->caption()->text(), QStringLiteral("正在下载源宝贝库存数据...(0%)"));
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(m_panel->isHidden());
        QVERIFY(m_panel->retryLabel()->isHidden());
        QCOMPARE(captions, (QStringList{QStringLiteral("正在下载源宝贝库存数据...(0%)"),
                                        QStringLiteral("正在下载源宝贝库存数据...(33%)"),
                                        QStringLiteral("正在下载源宝贝库存数据...(67%)")}));
        QCOMPARE(retryTexts.size(), 11);
        QCOMPARE(retryTexts.first(), QStringLiteral("重试 = 10"));
        QCOMPARE(retryTexts.at(9), QStringLiteral("重试 = 1"));
        QCOMPARE(retryTexts.last(), QString());
        QCOMPARE(m_prompter.boxes.size(), 1);
        QCOMPARE(m_prompter.boxes.first().text,
                 QStringLiteral("完成\"下载源宝贝库存数据\",请确认."));
        QCOMPARE(m_prompter.boxes.first().icon, PromptIcon::Information);
    }

    // The cancel button ends the run at once, during a countdown too; no box is shown.
    void cancelButton_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("in flight") << QStringLiteral("delay");
        QTest::newRow("counting down") << QStringLiteral("notxml");
    }
    void cancelButton()
    {
        QFETCH(QString, fault);
        ItemsByIdJob job;
        job.setIds(ids(3));
        JobPanelBinding binding(&job, m_panel, &m_prompter);
        QSignalSpy cancelled(&binding, &JobPanelBinding::cancelled);
        QSignalSpy late(&job, &Job::lateAnswerHandled);
        if (fault == u"delay")
            QVERIFY(m_sim.injectDelay(kListGet, 200));
        else
            QVERIFY(m_sim.injectFault(kListGet, fault));
        QCOMPARE(job.start(context()), JobStart::Started);
        if (fault == u"notxml")
            QTRY_VERIFY(m_panel->retryLabel()->isVisible());
        QTest::mouseClick(m_panel->cancelButton(), Qt::LeftButton);
        QCOMPARE(cancelled.size(), 1);
        QVERIFY(m_panel->isHidden());
        QVERIFY(m_panel->retryLabel()->isHidden());
        QVERIFY(!job.isRunning());
        if (fault == u"delay")
            QTRY_COMPARE(late.size(), 1);
        QTest::qWait(30);
        QCOMPARE(m_sim.gatewayCalls(kListGet).size(), 1);
        QVERIFY(m_prompter.boxes.isEmpty());
        // A click while nothing runs does nothing.
        QTest::mouseClick(m_panel->cancelButton(), Qt::LeftButton);
        QCOMPARE(cancelled.size(), 1);
    }

    // Failures end in an error box, except the plan's quiet give-up; two jobs share a panel.
    void failuresShowTheirMessage()
    {
        ItemsByIdJob download;
        download.setIds(ids(3));
        QuantityJob upload;
        upload.setRows(
            {QuantityJob::row(QStringLiteral("k1"), QStringLiteral("2001003"), 4, 1, 0)});
        JobPanelBinding b1(&download, m_panel, &m_prompter);
        JobPanelBinding b2(&upload, m_panel, &m_prompter);

        QVERIFY(m_sim.injectError(kQuantityUpdate, 15, QStringLiteral("Remote service error"), 1,
                                  QStringLiteral("isv.x"), QStringLiteral("失败")));
        QCOMPARE(upload.start(context()), JobStart::Started);
        QVERIFY(m_panel->isVisible());
        QTRY_VERIFY(m_panel->isHidden());
        QCOMPARE(m_prompter.boxes.size(), 1);
        QCOMPARE(m_prompter.boxes.first().text,
                 QStringLiteral("上传库存失败.\r\n错误原因: Remote service error,isv.x,失败"));
        QCOMPARE(m_prompter.boxes.first().icon, PromptIcon::Error);

        ItemsByIdJob planned(TopJobKind::TargetBySource);
        planned.setIds(ids(1));
        planned.setPlanRunning(true);
        JobPanelBinding b3(&planned, m_panel, &m_prompter);
        QSignalSpy finished(&b3, &JobPanelBinding::finished);
        QVERIFY(m_sim.injectFault(kListGet, QStringLiteral("notxml"), 1,
                                  {{QStringLiteral("times"), 5}}));
        QCOMPARE(planned.start(context()), JobStart::Started);
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(m_panel->isHidden());
        QCOMPARE(m_prompter.boxes.size(), 1);
    }

private:
    QTemporaryDir m_home;
    TopsimProcess m_sim;
    std::unique_ptr<QWidget> m_window;
    ProgressPanel *m_panel = nullptr;
    RecordingPrompter m_prompter;
};

QTEST_MAIN(JobPanelTest)
#include "test_jobpanel.moc"
