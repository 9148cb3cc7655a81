#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/target/comparison.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/colourscheme.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/target/comparisonview.h"
#include "gui/target/stockmodecontroller.h"
#include "scriptedprompter.h"
#include "testhelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace sp;
using sp::test::requireChild;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

void exec(const QString &sql)
{
    QSqlQuery q(Database::connection());
    QVERIFY2(q.exec(sql), qPrintable(sql));
}

QString storedMode()
{
    QSqlQuery q(Database::connection());
    return q.exec(u("select ParaValue from _Parameter where NM=9998")) && q.next()
               ? q.value(0).toString()
               : u("<missing>");
}

// The scripted prompter, with a hook that runs while a question is open (the modal box lets
// timers and jobs go on meanwhile).
class HookPrompter final : public Prompter
{
public:
    explicit HookPrompter(ScriptedPrompter &inner) : m_inner(inner) {}
    std::function<void()> whileAsking;

    void message(const QString &c, const QString &t, PromptIcon i) override
    {
        m_inner.message(c, t, i);
    }
    bool ask(const QString &c, const QString &t, PromptIcon i) override
    {
        if (whileAsking)
            whileAsking();
        return m_inner.ask(c, t, i);
    }
    std::optional<QString> inputText(const QString &c, const QString &l, const QString &v) override
    {
        return m_inner.inputText(c, l, v);
    }
    QString openFileName(const QString &c, const QString &f) override
    {
        return m_inner.openFileName(c, f);
    }
    QString saveFileName(const QString &c, const QString &f, const QString &n) override
    {
        return m_inner.saveFileName(c, f, n);
    }
    void setClipboardText(const QString &t) override { m_inner.setClipboardText(t); }
    bool openUrl(const QString &url) override { return m_inner.openUrl(url); }

private:
    ScriptedPrompter &m_inner;
};

const QString FullCaption = u("目标-店铺宝贝(我的店铺)");
const QString IncrementalCaption = u("目标-店铺宝贝(我的店铺):增量更新");

} // namespace

class TestStockMode final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    HookPrompter m_hook{m_prompter};
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    ComparisonView *view() const { return w()->comparison()->view(); }
    QComboBox *box() const { return requireChild<QComboBox>(w(), "_UpgradeStock"); }
    QTabWidget *page() const { return requireChild<QTabWidget>(w(), "_ObjectPage"); }

    template <class F> bool rebuiltBy(F action)
    {
        QSignalSpy done(view(), &ComparisonView::reloaded);
        action();
        return done.count() > 0 || done.wait(10000);
    }
    void openWindow()
    {
        m_window.reset();
        m_window = std::make_unique<MainWindow>();
        m_window->resize(1200, 800);
        QVERIFY(rebuiltBy([this] { m_window->show(); }));
    }
    // What a user does: focus the box and step to the other item with the arrow keys.
    void choose(int index)
    {
        QComboBox *b = box();
        b->setFocus();
        QTest::keyClick(b, index > b->currentIndex() ? Qt::Key_Down : Qt::Key_Up);
    }
    // The box, its colour, the stored value, the target tab and the mode the list is built in.
    void expectMode(int mode)
    {
        QComboBox *b = box();
        QCOMPARE(b->currentIndex(), mode);
        QCOMPARE(b->property("tag").toInt(), mode);
        QCOMPARE(b->property("indexColour").value<QColor>(),
                 mode == 0 ? QColor(237, 128, 128) : QColor(252, 247, 186));
        QCOMPARE(b->palette().color(QPalette::Base), b->property("indexColour").value<QColor>());
        QCOMPARE(page()->tabText(0), mode == 0 ? FullCaption : IncrementalCaption);
        QCOMPARE(requireChild<QRadioButton>(w(), "_chkstock2")->text(),
                 mode == 0 ? u("仅显示有库存差异的宝贝") : u("仅显示未上传增量更新过宝贝"));
        QCOMPARE(view()->shownQuery().stockUpdate,
                 mode == 0 ? StockUpdate::Full : StockUpdate::Incremental);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        AppConfig c = AppConfig::defaults(m_dir.path());
        c.serviceBaseUrl = u("http://127.0.0.1:9/");
        setAppConfig(c);
        setPrompter(&m_hook);
        const Database::OpenResult opened = Database::open(appConfig().databasePath());
        QVERIFY2(opened.ok(), qPrintable(opened.message));
    }
    void init()
    {
        exec(u("delete from TB_Object"));
        exec(u("delete from TB_Source"));
        exec(u("update _Parameter set ParaValue='0' where NM=9998"));
        m_prompter.clear();
        m_hook.whileAsking = nullptr;
    }
    void cleanup()
    {
        m_window.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(),
                 qPrintable(m_prompter.unexpected().join(u(";"))));
    }
    void cleanupTestCase() { Database::close(); }

    void windowsColourIntegers()
    {
        QCOMPARE(ColourScheme::fromTColor(8421613), QColor(237, 128, 128));
        QCOMPARE(ColourScheme::fromTColor(12253180), QColor(252, 247, 186));
        // clRed is 0x0000FF: the low byte is red.
        QCOMPARE(ColourScheme::fromTColor(0x0000FF), QColor(255, 0, 0));
        QCOMPARE(ColourScheme::fromTColor(0xFF0000), QColor(0, 0, 255));
    }

    void startRestoresStoredMode_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("mode");
        QTest::newRow("full") << u("0") << 0;
        QTest::newRow("incremental") << u("1") << 1;
        QTest::newRow("no such item") << u("7") << 0;
        QTest::newRow("not a number") << u("x") << 0;
    }
    void startRestoresStoredMode()
    {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        exec(u("update _Parameter set ParaValue='%1' where NM=9998").arg(stored));
        openWindow();
        if (!box() || !page())
            return;
        expectMode(mode);
        QVERIFY(box()->isEnabled());
        QVERIFY(!PendingCommands::isPending(box()));
        QCOMPARE(m_prompter.entries().size(), 0);
    }

    void declinedChangeKeepsTheMode()
    {
        openWindow();
        if (!box() || !page())
            return;
        QSignalSpy rebuilt(view(), &ComparisonView::reloaded);
        m_prompter.answerNo();
        choose(1);
        QCOMPARE(m_prompter.texts(),
                 QStringList{u("是否要更改 \"库存更新方式\"?\r\n\r\n"
                               "(提示:1.全量:是指源库存数量直接覆盖更新目标库存数量\r\n"
                               "      2.增量:是指源库存数量累加到目标库存数量并更新\r\n"
                               "             (如果减少库存,源库存数量填负数)")});
        const ScriptedPrompter::Entry asked = m_prompter.entries().first();
        QCOMPARE(asked.kind, ScriptedPrompter::Kind::Question);
        QCOMPARE(asked.caption, u("提示"));
        QCOMPARE(asked.icon, PromptIcon::Warning);
        expectMode(0);
        QCOMPARE(storedMode(), u("0"));
        QCOMPARE(rebuilt.count(), 0);

        // A rebuild while the question is open (a job ending meanwhile) keeps the mode in force.
        m_hook.whileAsking = [this] { w()->reloadComparison({}); };
        m_prompter.answerNo();
        QVERIFY(rebuiltBy([this] { choose(1); }));
        expectMode(0);
    }

    void acceptedChangeStoresAndRebuilds()
    {
        openWindow();
        auto *keyword = requireChild<QLineEdit>(w(), "_ObjectKeyword");
        if (!box() || !page() || !keyword)
            return;
        keyword->setText(u("  kw "));
        m_prompter.answerYes();
        QVERIFY(rebuiltBy([this] { choose(1); }));
        QCOMPARE(storedMode(), u("1"));
        expectMode(1);
        // The list is rebuilt with the trimmed search text, and the target bar takes the colour.
        QCOMPARE(view()->shownQuery().keyword, u("kw"));
        QCOMPARE(requireChild<QWidget>(w(), "_PanelObjectBar")->palette().color(QPalette::Window),
                 QColor(252, 247, 186));
        // The same item again asks nothing.
        emit box()->activated(1);
        QCOMPARE(m_prompter.entries().size(), 1);

        // The next start comes up in the stored mode; and back to full.
        openWindow();
        expectMode(1);
        m_prompter.answerYes();
        QVERIFY(rebuiltBy([this] { choose(0); }));
        QCOMPARE(storedMode(), u("0"));
        expectMode(0);
        QCOMPARE(m_prompter.remainingAnswers(), 0);
    }

    void refusedWhileAJobRuns_data()
    {
        QTest::addColumn<int>("panel");
        QTest::newRow("_ProcessPanel1") << 1;
        QTest::newRow("_ProcessPanel2") << 2;
    }
    void refusedWhileAJobRuns()
    {
        QFETCH(int, panel);
        openWindow();
        if (!box() || !page())
            return;
        ProgressPanel *p = panel == 1 ? w()->progressPanel1() : w()->progressPanel2();
        p->show();
        QSignalSpy rebuilt(view(), &ComparisonView::reloaded);
        choose(1);
        // Nothing asked, and the box shows the mode in force again.
        QCOMPARE(m_prompter.entries().size(), 0);
        expectMode(0);
        QCOMPARE(storedMode(), u("0"));
        QCOMPARE(rebuilt.count(), 0);

        // A job that starts while the question is open wins over a late Yes.
        p->hide();
        m_hook.whileAsking = [p] { p->show(); };
        m_prompter.answerYes();
        choose(1);
        QCOMPARE(m_prompter.entries().size(), 1);
        expectMode(0);
        QCOMPARE(storedMode(), u("0"));

        // Once the job is over the change goes through.
        p->hide();
        m_hook.whileAsking = nullptr;
        m_prompter.answerYes();
        QVERIFY(rebuiltBy([this] { choose(1); }));
        expectMode(1);
        QCOMPARE(storedMode(), u("1"));
    }
};

QTEST_MAIN(TestStockMode)
#include "test_stockmode.moc"
