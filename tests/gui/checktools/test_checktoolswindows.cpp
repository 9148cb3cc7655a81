#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/tools/checkstatistics.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/shell/comparisoncontroller.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/tools/associationcheckdialog.h"
#include "gui/tools/checkstatisticsdialog.h"
#include "listtests.h"
#include "scriptedprompter.h"
#include "testhelpers.h"
#include "windowtests.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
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

void run(const QString &sql)
{
    QSqlQuery q(Database::connection());
    QVERIFY2(q.exec(sql), qPrintable(sql + u(" ") + q.lastError().text()));
}

void source(const char *outerId, const char *color, const char *sku, const char *numIid,
            const char *oldcode = "")
{
    run(u("insert into TB_Source (title, nick, num_iid, sku_id, outer_id, color, sku, "
          "outer_id_sku, oldcode, num, price, approve_status) values ('t', 'n', '%1', '', '%2', "
          "'%3', '%4', '', '%5', 1, 1, 'onsale')")
            .arg(u(numIid), u(outerId), u(color), u(sku), u(oldcode)));
}

void target(const char *account, const char *outerId, const char *color, const char *sku,
            const char *oldcode = "")
{
    run(u("insert into TB_Object (UserID, title, num_iid, sku_id, outer_id, color, sku, "
          "outer_id_sku, oldcode, num, price, approve_status) values ('%1', 't', '1', '', '%2', "
          "'%3', '%4', '', '%5', 1, 1, 'onsale')")
            .arg(u(account), u(outerId), u(color), u(sku), u(oldcode)));
}

QWidget *topLevel(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == u(name))
            return w;
    }
    return nullptr;
}

QStringList headers(const ListView *list)
{
    return list->listModel()->columnCaptions();
}

QColor foreground(const ListView *list, int row)
{
    return list->model()->index(row, 1).data(Qt::ForegroundRole).value<QColor>();
}

// A double-click on a row as the user gives it.
void doubleClickRow(ListView *list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// What the file holds, for telling that nothing was written: every table's rows.
QString fileContents()
{
    QString out;
    QSqlQuery tables(Database::connection());
    if (!tables.exec(u("select name, sql from sqlite_master order by name")))
        return u("<failed>");
    while (tables.next()) {
        out += tables.value(1).toString() + u("\n");
        if (tables.value(1).toString().startsWith(u("CREATE TABLE"), Qt::CaseInsensitive)) {
            QSqlQuery rows(Database::connection());
            rows.exec(u("select * from \"%1\"").arg(tables.value(0).toString()));
            while (rows.next()) {
                for (int i = 0; i < rows.record().count(); ++i)
                    out += rows.value(i).toString() + u("|");
                out += u("\n");
            }
        }
    }
    return out;
}

} // namespace

class TestCheckToolsWindows final : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<MainWindow> m_window;

    MainWindow *w() const { return m_window.get(); }
    void setAccounts(const QString &text)
    {
        QComboBox *users = w()->toolbars()->users();
        users->clear();
        users->addItem(text);
        users->setCurrentIndex(0);
    }
    // The association choice as the user makes it: chosen, confirmed, the list rebuilt.
    void setAssociation(int index)
    {
        m_prompter.answerYes();
        w()->comparison()->UniqidClick(index);
        QCOMPARE(m_prompter.remainingAnswers(), 0);
        QTRY_VERIFY(!w()->jobRunning());
    }
    // Waits until the dialog's reads have landed: its rows are read off the GUI thread.
    template <class Dialog> static void settle(Dialog *d)
    {
        while (d && d->isLoading()) {
            QSignalSpy landed(d, &Dialog::loaded);
            if (!landed.wait(20000)) {
                QTest::qFail("a read did not land", __FILE__, __LINE__);
                return;
            }
        }
    }
    CheckStatisticsDialog *openStatistics(const char *entry = "actCheckStatistics")
    {
        if (auto *a = requireChild<QAction>(w(), entry))
            a->trigger();
        auto *d = qobject_cast<CheckStatisticsDialog *>(topLevel("TfrmTotalForm"));
        if (!d || !d->isVisible()) {
            QTest::qFail("the check statistics did not open", __FILE__, __LINE__);
            return nullptr;
        }
        settle(d);
        return d;
    }
    AssociationCheckDialog *openAssociationCheck(const char *entry = "actAssociationCheck")
    {
        if (auto *a = requireChild<QAction>(w(), entry))
            a->trigger();
        auto *d = qobject_cast<AssociationCheckDialog *>(topLevel("TfrmTotalForm1"));
        if (!d || !d->isVisible()) {
            QTest::qFail("the association check did not open", __FILE__, __LINE__);
            return nullptr;
        }
        settle(d);
        return d;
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
        for (const char *table : {"TB_Source", "TB_Object", "TB_Source_Stock", "TB_URL"})
            run(u("delete from %1").arg(u(table)));
        QVERIFY(Settings(Database::connection()).setInt(Setting::AssociationValue, 0));
        m_prompter.clear();
        m_window = std::make_unique<MainWindow>();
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

    // Four entries each, one window each for the run, modal, open while a job runs, closed by
    // Button1; each opening shows the data as it is then.
    void entriesOpenOneWindowEvenWhileAJobRuns()
    {
        source("A1", "红", "XL", "11");
        w()->progressPanel1()->show();
        QVERIFY(w()->jobRunning());
        CheckStatisticsDialog *first = openStatistics();
        if (!first)
            return;
        QCOMPARE(first->windowTitle(), u("源与目标宝贝检查统计工具"));
        QCOMPARE(first->windowModality(), Qt::ApplicationModal);
        QCOMPARE(first->statistics()->listModel()->rowCount(), 1);
        w()->progressPanel1()->hide();
        requireChild<QPushButton>(first, "Button1")->click();
        QVERIFY(!first->isVisible());
        source("B2", "红", "XL", "12");
        for (const char *entry : {"actToolCheckStatistics", "_SourceToolCheckStatistics",
                                  "_ObjectToolCheckStatistics"}) {
            QVERIFY2(!PendingCommands::isPending(requireChild<QAction>(w(), entry)), entry);
            QCOMPARE(openStatistics(entry), first);
            QCOMPARE(first->statistics()->listModel()->rowCount(), 2);
            first->close();
        }

        w()->progressPanel2()->show();
        AssociationCheckDialog *check = openAssociationCheck();
        if (!check)
            return;
        QCOMPARE(check->windowTitle(), u(" 关联值检查工具"));
        QCOMPARE(check->windowModality(), Qt::ApplicationModal);
        w()->progressPanel2()->hide();
        requireChild<QPushButton>(check, "Button1")->click();
        QVERIFY(!check->isVisible());
        for (const char *entry : {"actToolAssociationCheck", "_SourceToolAssociationCheck",
                                  "_ObjectToolAssociationCheck"}) {
            QVERIFY2(!PendingCommands::isPending(requireChild<QAction>(w(), entry)), entry);
            QCOMPARE(openAssociationCheck(entry), check);
            check->close();
        }
        // Windows of their own: the main window's lookups never meet their controls.
        QVERIFY(!w()->findChild<QDialog *>(u("TfrmTotalForm")));
        QVERIFY(!w()->findChild<QDialog *>(u("TfrmTotalForm1")));
    }

    // Captions, red rows and stripe, the options, the details by double-click and every copy.
    void statisticsWindow()
    {
        source("A1", "红", "XL", "11");
        source("a1", "红X", "L", "11");
        source("B", "蓝", "M", "12", "H9");
        target("seller", "A1", "红", "xl");
        target("seller", "C", "蓝", "M");
        target("other", "A1", "红X", "L");
        run(u("insert into TB_Source_Stock (outer_id, color, sku, outer_id_sku, oldcode, num) "
              "values ('A1', '红', 'XL', '', '', 1)"));

        CheckStatisticsDialog *d = openStatistics();
        if (!d)
            return;
        ListView *stats = d->statistics();
        QCOMPARE(headers(stats),
                 (QStringList{u("NO"), u("主商家编码"), u("源:个数"), u("目标:个数")}));
        QCOMPARE(headers(d->sourceDetails()),
                 (QStringList{u("NO"), u("主商家编码"), u("颜色"), u("SKU尺码")}));
        QCOMPARE(requireChild<QRadioButton>(d, "_optotal1")->text(), u("以源主商家编码统计"));
        QCOMPARE(requireChild<QRadioButton>(d, "_optotal2")->text(), u("以目标主商家编码统计"));
        QCOMPARE(requireChild<QLabel>(d, "Label1")->text(), u("源宝贝列表(对方店铺)"));
        QCOMPARE(column(stats, -1), (QStringList{u("1"), u("2")}));
        QCOMPARE(column(stats, 0), (QStringList{u("A1"), u("B")}));
        QCOMPARE(column(stats, 1), (QStringList{u("2"), u("1")}));
        QCOMPARE(column(stats, 2), (QStringList{u("1"), u("")}));
        QCOMPARE(foreground(stats, 0), QColor(255, 0, 0));
        QCOMPARE(stats->model()->index(0, 1).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(240, 255, 240));
        QCOMPARE(stats->model()->index(1, 1).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(255, 255, 240));

        // Details of A1: the source row "红X" + "L" has no twin (the other account's does not
        // count) and is red; "红" + "XL" pairs with the target's "红" + "xl".
        doubleClickRow(stats, 0);
        settle(d);
        QCOMPARE(column(d->sourceDetails(), 1), (QStringList{u("红"), u("红X")}));
        QVERIFY(!foreground(d->sourceDetails(), 0).isValid());
        QCOMPARE(foreground(d->sourceDetails(), 1), QColor(255, 0, 0));
        QCOMPARE(column(d->targetDetails(), 2), QStringList{u("xl")});

        // Copies go through the clipboard; nothing selected copies nothing.
        selectRows(d->sourceDetails(), {0, 1});
        requireChild<QAction>(d->sourcePopup(), "_SourceCopy1")->trigger();
        QCOMPARE(m_prompter.clipboard(), u("红\r\n红X"));
        selectRows(d->targetDetails(), {0});
        requireChild<QAction>(d->targetPopup(), "_ObjectCopy2")->trigger();
        QCOMPARE(m_prompter.clipboard(), u("xl"));
        selectRows(stats, {});
        requireChild<QAction>(d->statisticsPopup(), "N1")->trigger();
        requireChild<QAction>(d->statisticsPopup(), "URL1")->trigger();
        settle(d);
        QCOMPARE(m_prompter.clipboard(), u("xl"));
        selectRows(stats, {0, 1});
        requireChild<QAction>(d->statisticsPopup(), "N1")->trigger();
        QCOMPARE(m_prompter.clipboard(), u("A1\r\nB"));
        requireChild<QAction>(d->statisticsPopup(), "URL1")->trigger();
        settle(d);
        QCOMPARE(m_prompter.clipboard(), u("https://item.example/item.htm?id=11\r\n"
                                           "https://item.example/item.htm?id=12"));

        // Options: each clears the details and lists again.
        requireChild<QCheckBox>(d, "_chkOnly")->click();
        settle(d);
        QCOMPARE(d->sourceDetails()->listModel()->rowCount(), 0);
        QCOMPARE(column(stats, 0), (QStringList{u("A1"), u("B")}));
        requireChild<QRadioButton>(d, "_optotal2")->click();
        settle(d);
        QCOMPARE(column(stats, 0), (QStringList{u("A1"), u("C")}));
        QCOMPARE(column(stats, 1), (QStringList{u("2"), u("")}));
        // The stock list's one A1 row against the one target row: the same count, hidden.
        requireChild<QRadioButton>(d, "_OP2")->click();
        settle(d);
        QCOMPARE(requireChild<QLabel>(d, "Label1")->text(), u("自定义商品库存列表"));
        QCOMPARE(column(stats, 0), QStringList{u("C")});
        requireChild<QCheckBox>(d, "_chkOnly")->click();
        settle(d);
        QCOMPARE(column(stats, 1), (QStringList{u("1"), u("")}));
        QCOMPARE(column(stats, 2), (QStringList{u("1"), u("1")}));
        QVERIFY(!foreground(stats, 0).isValid());
        d->close();

        // The article number as the key: captions and counts follow at the next opening.
        setAssociation(6);
        requireChild<QRadioButton>(d, "_optotal1")->click();
        settle(d);
        requireChild<QRadioButton>(d, "_OP1")->click();
        settle(d);
        d = openStatistics();
        if (!d)
            return;
        QCOMPARE(headers(d->statistics()).at(1), u("货号"));
        QCOMPARE(headers(d->targetDetails()).at(1), u("货号"));
        QCOMPARE(requireChild<QRadioButton>(d, "_optotal1")->text(), u("以源货号统计"));
        QCOMPARE(requireChild<QRadioButton>(d, "_optotal2")->text(), u("以目标货号统计"));
        QCOMPARE(column(d->statistics(), 0), (QStringList{u(""), u("H9")}));
        QCOMPARE(column(d->statistics(), 1), (QStringList{u("2"), u("1")}));
        QCOMPARE(column(d->statistics(), 2), (QStringList{u("2"), u("")}));
        d->close();
    }

    // Both lists with the captions and copy entry of the association choice, lblUniqid, and
    // the copy of the selected row's key.
    void associationCheckWindow()
    {
        source("A1", "红", "XL", "11", "H1");
        source("a1", "红", "xl", "11", "h1");
        source("B", "红X", "L", "12", "H1");
        target("seller", "C", "蓝", "M", "H2");
        target("seller", "c", "蓝", "m", "H2");
        target("other", "D", "蓝", "M");
        target("other", "D", "蓝", "M");

        AssociationCheckDialog *d = openAssociationCheck();
        if (!d)
            return;
        QCOMPARE(requireChild<QLabel>(d, "lblUniqid")->text(), u("主商家编码+颜色+SKU(尺码)"));
        QCOMPARE(requireChild<QLabel>(d, "Label3")->text(), u("当前唯一值设置:"));
        QCOMPARE(headers(d->sourceList()),
                 (QStringList{u("序号"), u("主商家编码"), u("唯一值"), u("个数")}));
        QCOMPARE(headers(d->targetList()), headers(d->sourceList()));
        QAction *sourceCopy = requireChild<QAction>(d->sourcePopup(), "N1");
        QAction *targetCopy = requireChild<QAction>(d->targetPopup(), "MenuItem1");
        if (!sourceCopy || !targetCopy)
            return;
        QCOMPARE(sourceCopy->text(), u("复制主商家编码(&C)    "));
        QCOMPARE(test::column(d->sourceList(), 1), QStringList{u("A1红XL")});
        QCOMPARE(test::column(d->sourceList(), 2), QStringList{u("2")});
        QCOMPARE(test::column(d->targetList(), 0), QStringList{u("C")});
        QCOMPARE(test::column(d->targetList(), -1), QStringList{u("1")});

        targetCopy->trigger();
        QCOMPARE(m_prompter.clipboard(), QString());
        selectRows(d->targetList(), {0});
        targetCopy->trigger();
        QCOMPARE(m_prompter.clipboard(), u("C"));
        d->close();

        setAssociation(8);
        d = openAssociationCheck();
        if (!d)
            return;
        QCOMPARE(requireChild<QLabel>(d, "lblUniqid")->text(), u("货号+SKU(尺码)"));
        QCOMPARE(headers(d->sourceList()).at(1), u("货号"));
        QCOMPARE(sourceCopy->text(), u("复制货号(&C)    "));
        QCOMPARE(targetCopy->text(), u("复制货号(&C)    "));
        QCOMPARE(test::column(d->sourceList(), 1), QStringList{u("H1XL")});
        selectRows(d->sourceList(), {0});
        sourceCopy->trigger();
        QCOMPARE(m_prompter.clipboard(), u("H1"));
        d->close();
    }

    // Opening, the options, the details and the copies leave every table of the file as it was.
    void openingChangesNoTable()
    {
        source("A1", "红", "XL", "11", "H1");
        target("seller", "A1", "红", "XL", "H1");
        const QString before = fileContents();
        CheckStatisticsDialog *d = openStatistics();
        if (!d)
            return;
        doubleClickRow(d->statistics(), 0);
        settle(d);
        QCOMPARE(d->sourceDetails()->listModel()->rowCount(), 1);
        for (const char *option : {"_optotal2", "_OP2", "_OP1"})
            requireChild<QRadioButton>(d, option)->click();
        settle(d);
        requireChild<QCheckBox>(d, "_chkOnly")->click();
        settle(d);
        selectRows(d->statistics(), {0});
        requireChild<QAction>(d->statisticsPopup(), "URL1")->trigger();
        settle(d);
        d->close();
        if (AssociationCheckDialog *check = openAssociationCheck())
            check->close();
        QCOMPARE(fileContents(), before);
    }
};

QTEST_MAIN(TestCheckToolsWindows)
#include "test_checktoolswindows.moc"
