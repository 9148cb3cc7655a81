#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "gui/jobs/progresspanel.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/sync/syncconfigdialog.h"
#include "gui/target/comparisonview.h"
#include "scriptedprompter.h"
#include "testhelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

void store(const QString &minutes, const QString &download, const QString &upload)
{
    const QString sql = u("update _Parameter set ParaValue='%1' where NM=%2");
    exec(sql.arg(minutes, u("100")));
    exec(sql.arg(download, u("101")));
    exec(sql.arg(upload, u("102")));
}

// NM 100, 101, 102 as stored, joined by "|".
QString stored()
{
    QSqlQuery q(Database::connection());
    QStringList values;
    if (q.exec(u("select ParaValue from _Parameter where NM in (100, 101, 102) order by NM"))) {
        while (q.next())
            values << q.value(0).toString();
    }
    return values.join(QLatin1Char('|'));
}

struct Controls
{
    QSpinBox *minute = nullptr;
    QCheckBox *download = nullptr;
    QCheckBox *upload = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;

    explicit Controls(const QWidget *d)
        : minute(requireChild<QSpinBox>(d, "_Minute")),
          download(requireChild<QCheckBox>(d, "_chkDownloadSource")),
          upload(requireChild<QCheckBox>(d, "_chkUploadObject")),
          ok(requireChild<QPushButton>(d, "_OK")), cancel(requireChild<QPushButton>(d, "_Cancle"))
    {
    }
    bool found() const { return minute && download && upload && ok && cancel; }
    // What the controls show, in the form of stored().
    QString shown() const
    {
        return QStringLiteral("%1|%2|%3")
            .arg(minute->value())
            .arg(download->isChecked() ? 1 : 0)
            .arg(upload->isChecked() ? 1 : 0);
    }
    // Types into the spin edit as a user does: select all, then the keys.
    void type(const QString &text) const
    {
        minute->setFocus();
        minute->selectAll();
        QTest::keyClicks(minute, text);
    }
};

} // namespace

class TestSyncConfig final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    void openWindow()
    {
        m_window = std::make_unique<MainWindow>();
        // The first list rebuild shows a progress panel while it runs: wait for its end.
        QSignalSpy rebuilt(m_window->comparison()->view(), &ComparisonView::reloaded);
        m_window->show();
        QVERIFY(rebuilt.count() > 0 || rebuilt.wait(10000));
        QVERIFY(!m_window->jobRunning());
    }
    // Triggers "设置同步计划" and runs `inside` while its modal dialog is up; false when no
    // dialog came up. A dialog still open afterwards is closed so the test cannot hang.
    bool openThroughMenu(const std::function<void(SyncConfigDialog *)> &inside)
    {
        QAction *entry = requireChild<QAction>(m_window.get(), "N25");
        if (!entry)
            return false;
        // Looks for the dialog until it is up: a first show of a window may deliver timers
        // before the dialog counts as modal.
        bool came = false;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            auto *d = qobject_cast<SyncConfigDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            look.stop();
            came = true;
            inside(d);
            if (QWidget *still = QApplication::activeModalWidget())
                still->close();
        });
        look.start();
        entry->trigger(); // returns at once when refused
        look.stop();
        return came;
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
        store(u("10"), u("1"), u("1"));
        exec(u("drop trigger if exists refuse101"));
        m_prompter.clear();
    }
    void cleanup()
    {
        m_window.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(),
                 qPrintable(m_prompter.unexpected().join(u(";"))));
    }
    void cleanupTestCase() { Database::close(); }

    void showLoadsStoredSettings_data()
    {
        QTest::addColumn<QString>("minutes");
        QTest::addColumn<QString>("download");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<QString>("shown");
        const auto row = [](const char *name, const char *m, const char *d, const char *up,
                            const char *shown) {
            QTest::newRow(name) << u(m) << u(d) << u(up) << u(shown);
        };
        row("as stored", "25", "0", "1", "25|0|1");
        row("both steps", "100", "1", "1", "100|1|1");
        row("below five", "3", "1", "0", "5|1|0");
        row("not a number", "ten", "0", "0", "10|0|0");
        row("above the box", "250", "1", "1", "100|1|1");
        row("flags other than 1", "10", "2", "yes", "10|0|0");
    }
    void showLoadsStoredSettings()
    {
        QFETCH(QString, minutes);
        QFETCH(QString, download);
        QFETCH(QString, upload);
        QFETCH(QString, shown);
        SyncConfigDialog d(m_prompter);
        const Controls c(&d);
        if (!c.found())
            return;
        // The form's own values before any show.
        QCOMPARE(c.shown(), u("10|1|1"));
        store(minutes, download, upload);
        d.show();
        QCOMPARE(c.shown(), shown);
        // Showing never writes.
        QCOMPARE(stored(), minutes + u("|") + download + u("|") + upload);
    }

    void formAndLimits()
    {
        SyncConfigDialog d(m_prompter);
        d.show();
        const Controls c(&d);
        if (!c.found())
            return;
        QCOMPARE(d.objectName(), u("TfrmSyncConfig"));
        QCOMPARE(d.windowTitle(), u("设置同步计划"));
        QCOMPARE(c.minute->minimum(), 5);
        QCOMPARE(c.minute->maximum(), 100);
        QCOMPARE(c.download->text(), u("从其他店铺:下载源宝贝库存数据"));
        QCOMPARE(c.upload->text(), u("上传最新库存数量到目标店铺"));
        QCOMPARE(c.ok->text(), u("确定"));
        QCOMPARE(c.cancel->text(), u("取消"));
        QCOMPARE(d.minimumSize(), d.maximumSize());
        // The spin edit sits on the blanks of its label, inside the label.
        auto *every = qobject_cast<QWidget *>(c.minute->parent());
        QVERIFY(every &&
                every->property("text").toString() == u("每隔                分钟,同步一次"));
        QVERIFY(every->rect().contains(c.minute->geometry()));

        // Typed numbers outside the range become the nearest allowed one.
        c.type(u("3"));
        c.ok->click();
        QCOMPARE(stored(), u("5|1|1"));
        d.show();
        c.type(u("1000"));
        c.ok->click();
        QCOMPARE(stored(), u("100|1|1"));
        QCOMPARE(m_prompter.texts(),
                 (QStringList{SyncConfigDialog::savedText(), SyncConfigDialog::savedText()}));
    }

    void okSavesCancelAndEscapeDoNot()
    {
        SyncConfigDialog d(m_prompter);
        const Controls c(&d);
        if (!c.found())
            return;
        const auto change = [&c] {
            c.type(u("42"));
            c.download->click();
            c.upload->click();
        };
        d.show();
        change();
        c.cancel->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(stored(), u("10|1|1"));
        d.show();
        QCOMPARE(c.shown(), u("10|1|1"));
        change();
        QTest::keyClick(&d, Qt::Key_Escape);
        QVERIFY(!d.isVisible());
        QCOMPARE(stored(), u("10|1|1"));
        QCOMPARE(m_prompter.entries().size(), 0);

        d.show();
        QCOMPARE(c.shown(), u("10|1|1"));
        change();
        c.ok->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(stored(), u("42|0|0"));
        QCOMPARE(m_prompter.texts(), QStringList{u("设置同步计划完成,请确认.")});
        const ScriptedPrompter::Entry said = m_prompter.entries().first();
        QCOMPARE(said.caption, u("提示"));
        QCOMPARE(said.icon, PromptIcon::Information);
    }

    void refusedSaveKeepsTheDialogOpen()
    {
        SyncConfigDialog d(m_prompter);
        const Controls c(&d);
        if (!c.found())
            return;
        d.show();
        exec(u("create trigger refuse101 before update on _Parameter when new.NM=101 "
               "begin select raise(abort, 'refused'); end"));
        c.type(u("30"));
        c.download->click();
        c.ok->click();
        // Nothing half-written, the user told, the choices still there to try again.
        QCOMPARE(stored(), u("10|1|1"));
        QCOMPARE(m_prompter.entries().size(), 1);
        QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Error);
        QVERIFY(d.isVisible());
        QCOMPARE(c.shown(), u("30|0|1"));
        exec(u("drop trigger refuse101"));
        c.ok->click();
        QCOMPARE(stored(), u("30|0|1"));
        QVERIFY(!d.isVisible());
    }

    void menuEntryOpensOneDialog()
    {
        openWindow();
        auto *run = requireChild<QAction>(m_window.get(), "N24");
        auto *set = requireChild<QAction>(m_window.get(), "N25");
        if (!run || !set)
            return;
        QCOMPARE(set->text(), u("设置同步计划(&P)..."));
        QVERIFY(set->isEnabled() && !PendingCommands::isPending(set));
        QCOMPARE(run->text(), u("执行同步计划(&G)"));
        QVERIFY(run->isEnabled() && !PendingCommands::isPending(run));

        store(u("35"), u("0"), u("1"));
        SyncConfigDialog *first = nullptr;
        QVERIFY(openThroughMenu([&first](SyncConfigDialog *d) {
            first = d;
            const Controls c(d);
            if (!c.found())
                return;
            QCOMPARE(c.shown(), u("35|0|1"));
            c.type(u("50"));
            c.ok->click();
        }));
        QCOMPARE(stored(), u("50|0|1"));
        QCOMPARE(m_prompter.texts(), QStringList{u("设置同步计划完成,请确认.")});

        // The second time: the same dialog, loaded afresh.
        store(u("60"), u("1"), u("0"));
        SyncConfigDialog *second = nullptr;
        QVERIFY(openThroughMenu([&second](SyncConfigDialog *d) {
            second = d;
            const Controls c(d);
            if (c.found())
                QCOMPARE(c.shown(), u("60|1|0"));
        }));
        QVERIFY(first && first == second);
        QCOMPARE(m_window->findChildren<SyncConfigDialog *>().size(), 1);
        QCOMPARE(stored(), u("60|1|0"));
    }

    void ignoredWhileAJobRuns_data()
    {
        QTest::addColumn<int>("panel");
        QTest::newRow("_ProcessPanel1") << 1;
        QTest::newRow("_ProcessPanel2") << 2;
    }
    void ignoredWhileAJobRuns()
    {
        QFETCH(int, panel);
        openWindow();
        ProgressPanel *p = panel == 1 ? m_window->progressPanel1() : m_window->progressPanel2();
        p->show();
        QVERIFY(!openThroughMenu([](SyncConfigDialog *) {}));
        QCOMPARE(m_window->findChildren<SyncConfigDialog *>().size(), 0);
        QCOMPARE(m_prompter.entries().size(), 0);
        p->hide();
        QVERIFY(openThroughMenu([](SyncConfigDialog *d) { d->reject(); }));
    }
};

QTEST_MAIN(TestSyncConfig)
#include "test_syncconfig.moc"
