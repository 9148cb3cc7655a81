#include "core/base/appconfig.h"
#include "core/db/database.h"
#include "core/target/targetviewer.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/target/comparisoncommands.h"
#include "gui/target/targetviewerdialog.h"
#include "listtests.h"
#include "scriptedprompter.h"
#include "testhelpers.h"
#include "windowtests.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sp;
using sp::test::column;
using sp::test::openOfflineProgram;
using sp::test::requireChild;
using sp::test::selectRows;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

void target(const QString &account, const QString &title, const QString &outerId,
            const QString &numIid = u("1"))
{
    QSqlQuery q(Database::connection());
    q.prepare(u("insert into TB_Object (UserID, title, outer_id, num_iid, color, sku, "
                "outer_id_sku, sku_id, oldcode, num, price, approve_status) "
                "values (?, ?, ?, ?, '', '', '', '', '', 1, 2.5, 'onsale')"));
    for (const QString &v : {account, title, outerId, numIid})
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << q.lastError().text();
}

} // namespace

class TestTargetViewerDialog final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    ComparisonCommands *commands() const { return w()->findChild<ComparisonCommands *>(); }
    TargetViewerDialog *viewer() const { return commands() ? commands()->viewer() : nullptr; }
    void setAccounts(const QString &text)
    {
        QComboBox *users = w()->toolbars()->users();
        users->clear();
        users->addItem(text);
        users->setCurrentIndex(0);
    }
    // Opens the viewer from the source tool bar's drop-down and waits for its load.
    TargetViewerDialog *openLoaded(int expectedRows)
    {
        if (auto *a = requireChild<QAction>(w(), "actToolTargetViewer"))
            a->trigger();
        TargetViewerDialog *v = viewer();
        if (!v) {
            QTest::qFail("the viewer did not open", __FILE__, __LINE__);
            return nullptr;
        }
        [&] { QTRY_COMPARE(v->list()->listModel()->rowCount(), expectedRows); }();
        return v;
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
        QSqlQuery(Database::connection()).exec(u("delete from TB_Object"));
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
        // The login and the commands come after the first refresh and the list's first load.
        QVERIFY(test::showSettled(m_window.get()));
        setAccounts(u("seller"));
    }
    void cleanup()
    {
        m_window.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(),
                 qPrintable(m_prompter.unexpected().join(u(";"))));
    }
    void cleanupTestCase() { Database::close(); }

    void opensOnceAndNotWhileAJobRuns()
    {
        QAction *entry = requireChild<QAction>(w(), "actToolTargetViewer");
        QAction *popupEntry = requireChild<QAction>(w(), "_ObjectViewData");
        if (!entry || !popupEntry)
            return;
        QVERIFY(!PendingCommands::isPending(entry) && entry->isEnabled());
        target(u("seller"), u("a"), u("A1"));
        for (ProgressPanel *panel : {w()->progressPanel1(), w()->progressPanel2()}) {
            panel->show();
            entry->trigger();
            popupEntry->trigger();
            QVERIFY(!viewer());
            panel->hide();
        }

        popupEntry->trigger();
        TargetViewerDialog *v = viewer();
        QVERIFY(v && v->isVisible());
        QCOMPARE(v->objectName(), u("TfrmTB_Object"));
        QCOMPARE(v->windowTitle(), u("目标店铺(我的店铺)已下载数据"));
        QCOMPARE(v->windowModality(), Qt::ApplicationModal);
        // A window of its own: the main window's lookups never meet its controls.
        QVERIFY(!w()->findChild<QDialog *>(u("TfrmTB_Object")));
        QVERIFY(qAbs(v->frameGeometry().center().x() - w()->frameGeometry().center().x()) <= 2);
        QVERIFY(qAbs(v->frameGeometry().center().y() - w()->frameGeometry().center().y()) <= 2);
        // Loaded by its timer once shown, not while opening.
        QCOMPARE(v->list()->listModel()->rowCount(), 0);
        QTRY_COMPARE(v->list()->listModel()->rowCount(), 1);

        // Every opening reloads, in the same window.
        requireChild<QAction>(v, "_Close")->trigger();
        QVERIFY(!v->isVisible());
        target(u("seller"), u("b"), u("B1"));
        TargetViewerDialog *again = openLoaded(2);
        QCOMPARE(again, v);
    }

    void showsTheFirst200RowsOfTheAccounts()
    {
        QSqlDatabase db = Database::connection();
        QVERIFY(db.transaction());
        for (int i = 0; i < 340; ++i)
            target(u("seller"), u("t"), QStringLiteral("C%1").arg(i, 3, 10, QLatin1Char('0')));
        for (int i = 0; i < 10; ++i)
            target(u("partner"), u("p"), QStringLiteral("P%1").arg(i));
        target(u("elsewhere"), u("x"), u("X"));
        QVERIFY(db.commit());
        setAccounts(u("seller,partner"));
        TargetViewerDialog *v = openLoaded(200);
        if (!v)
            return;
        auto *totals = requireChild<QLabel>(v, "_PanelObject_Total");
        auto *rows200 = requireChild<QCheckBox>(v, "_chkrows200");
        QVERIFY(totals && rows200 && rows200->isChecked());
        QCOMPARE(totals->text(), u(" 当前显示共 200 项"));
        QCOMPARE(v->list()->listModel()->row(0).cell(TargetViewer::kOuterId), u("C000"));
        QCOMPARE(v->list()->listModel()->columnCount(), 13);
        QVERIFY(!requireChild<QWidget>(v, "_ProcessPanel")->isVisible());

        rows200->click();
        QCOMPARE(v->list()->listModel()->rowCount(), 350);
        QCOMPARE(totals->text(), u(" 当前显示共 350 项"));
        // Headers do not sort here.
        QHeaderView *h = v->list()->header();
        const QStringList before = column(v->list(), TargetViewer::kOuterId);
        QTest::mouseClick(
            h->viewport(), Qt::LeftButton, {},
            QPoint(h->sectionViewportPosition(2) + h->sectionSize(2) / 2, h->height() / 2));
        QCOMPARE(column(v->list(), TargetViewer::kOuterId), before);
    }

    void searchOnlyByMainCode()
    {
        target(u("seller"), u("a"), u("A1"));
        target(u("seller"), u("b"), u("BA"));
        target(u("seller"), u("c"), u("A2"));
        TargetViewerDialog *v = openLoaded(3);
        if (!v)
            return;
        auto *searchOnly = requireChild<QCheckBox>(v, "chkSearch");
        auto *fields = requireChild<QComboBox>(v, "_fields");
        auto *keyword = requireChild<QLineEdit>(v, "_ObjectKeyword");
        auto *search = requireChild<QPushButton>(v, "_ObjectSearch");
        if (!searchOnly || !fields || !keyword || !search)
            return;
        QVERIFY(!fields->isEnabled());
        QCOMPARE(fields->currentText(), u("货号"));
        // Ticking enables the field box and loads nothing.
        target(u("seller"), u("d"), u("A3"));
        searchOnly->click();
        QVERIFY(fields->isEnabled());
        QCOMPARE(v->list()->listModel()->rowCount(), 3);

        fields->setCurrentIndex(1);
        keyword->setText(u("A%"));
        search->click();
        QCOMPARE(column(v->list(), TargetViewer::kTitle), (QStringList{u("a"), u("c"), u("d")}));
        // Plain "contains": % is a character like any other.
        searchOnly->click();
        search->click();
        QCOMPARE(v->list()->listModel()->rowCount(), 0);
        keyword->setText(u("' % _ ; --"));
        search->click();
        QCOMPARE(v->list()->listModel()->rowCount(), 0);
        keyword->clear();
        requireChild<QAction>(v, "_refresh")->trigger();
        QCOMPARE(v->list()->listModel()->rowCount(), 4);
    }

    void popupCopiesAndOpensPages()
    {
        target(u("seller"), u("a"), u("A1"), u("11"));
        target(u("seller"), u("b"), u("B1"), u("22"));
        TargetViewerDialog *v = openLoaded(2);
        if (!v)
            return;
        auto *popup = requireChild<QMenu>(v, "_PopupMenuViewer");
        if (!popup)
            return;
        QStringList entries;
        for (const QAction *a : popup->actions())
            entries << a->text();
        // Read only: nothing here changes a row.
        QCOMPARE(entries, (QStringList{u("全选"), u("复制文本"), u("打开所选项网页地址")}));
        QCOMPARE(v->list()->editTriggers(), QAbstractItemView::NoEditTriggers);

        requireChild<QAction>(v, "_ViewerCopy0")->trigger();
        requireChild<QAction>(v, "_ViewerOpenPage")->trigger();
        QVERIFY(m_prompter.entries().isEmpty());

        requireChild<QAction>(v, "_ViewerSelectAll")->trigger();
        requireChild<QAction>(v, "_ViewerCopy1")->trigger();
        QCOMPARE(m_prompter.clipboard(), u("A1\r\nB1"));
        requireChild<QAction>(v, "_ViewerCopy5")->trigger();
        QCOMPARE(m_prompter.clipboard(), u("2.5\r\n2.5"));
        requireChild<QAction>(v, "_ViewerCopy100")->trigger();
        QCOMPARE(m_prompter.clipboard(),
                 u("https://item.example/item.htm?id=11\r\nhttps://item.example/item.htm?id=22"));
        selectRows(v->list(), {1});
        requireChild<QAction>(v, "_ViewerOpenPage")->trigger();
        QCOMPARE(m_prompter.openedUrls(), QStringList{u("https://item.example/item.htm?id=22")});
    }
};

QTEST_MAIN(TestTargetViewerDialog)
#include "test_targetviewerdialog.moc"
