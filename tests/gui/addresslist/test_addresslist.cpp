#include "core/base/appconfig.h"
#include "core/codec/gbk.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/jobs/jobtypes.h"
#include "core/source/addressgroups.h"
#include "core/source/onsalejob.h"
#include "estimatetext.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/source/addresslistdialog.h"
#include "gui/source/groupfilterbox.h"
#include "gui/source/movetogroupdialog.h"
#include "listtests.h"
#include "scriptedprompter.h"
#include "testhelpers.h"
#include "topsimprocess.h"
#include "worldbuilder.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace sp;
using sp::test::column;
using sp::test::requireChild;
using sp::test::selectRows;

namespace {

const QString kSeller = QStringLiteral("测试卖家");
const QString kSession = QStringLiteral("seller-session-1");

qint64 exec(const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(Database::connection());
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << sql << q.lastError().text();
    return q.lastInsertId().toLongLong();
}

qint64 addGroup(ListKind kind, const QString &name)
{
    return exec(QStringLiteral("insert into TB_Groups (GroupName, Tag) values (?, ?)"),
                {name, tagOf(kind)});
}

qint64 groupOf(ListKind kind, const QString &name)
{
    return AddressGroups(Database::connection(), kind).idOf(name).value_or(-1);
}

// One address; a null QVariant stays NULL in the row.
struct Addr
{
    QString group = QStringLiteral("默认组");
    QVariant code = {};
    QVariant code2 = {};
    QString numIid = {};
    QVariant title = {};
    QString url = {};
    bool checked = false;
    QString nick = QStringLiteral("卖家");
};

qint64 addRow(ListKind kind, const Addr &a)
{
    return exec(QStringLiteral("insert into TB_URL (Tag, uGroup, bCheck, outer_id, outer_id2, "
                               "num_iid, title, detail_url, approve_status, nick) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, 'onsale', ?)"),
                {tagOf(kind), groupOf(kind, a.group), a.checked ? 1 : 0, a.code, a.code2, a.numIid,
                 a.title, a.url.isEmpty() ? QStringLiteral("http://item/") + a.numIid : a.url,
                 a.nick});
}

QString cell(qint64 id, const char *column)
{
    QSqlQuery q(Database::connection());
    q.prepare(QStringLiteral("select coalesce(%1, '<NULL>') from TB_URL where Uniqid = ?")
                  .arg(QLatin1String(column)));
    q.addBindValue(id);
    if (!q.exec() || !q.next())
        return QStringLiteral("<missing>");
    return q.value(0).toString();
}

int count(const QString &where)
{
    QSqlQuery q(Database::connection());
    if (!q.exec(QStringLiteral("select count(*) from TB_URL where ") + where) || !q.next())
        return -1;
    return q.value(0).toInt();
}

// The cells of one column (-1 = caption) in view order.
QAction *action(QWidget *d, const char *name)
{
    return requireChild<QAction>(d, name);
}

} // namespace

class TestAddressList final : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    ScriptedPrompter m_prompter;
    std::unique_ptr<AddressListDialog> m_dialog;

    // The dialog of the kind, shown (the show sequence has run).
    AddressListDialog *open(ListKind kind)
    {
        if (!m_dialog)
            m_dialog = std::make_unique<AddressListDialog>(m_prompter);
        m_dialog->setListKind(kind);
        m_dialog->hide();
        m_dialog->show();
        return m_dialog.get();
    }
    QString status() const
    {
        auto *l = m_dialog ? m_dialog->findChild<QLabel *>(QStringLiteral("_StatusBar")) : nullptr;
        return l ? l->text() : QString();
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
        m_dir = std::make_unique<QTemporaryDir>();
        const auto opened = Database::open(m_dir->filePath(QStringLiteral("TBData/TBData.db")));
        QVERIFY2(opened.ok(), qPrintable(opened.message));
        m_prompter.clear();
    }
    void cleanup()
    {
        m_dialog.reset();
        Database::close();
        m_dir.reset();
        QVERIFY2(m_prompter.unexpected().isEmpty(), qPrintable(m_prompter.unexpected().join(u'|')));
    }

    void showSequenceFollowsListKind_data();
    void showSequenceFollowsListKind();
    void groupTicksAreStoredAndRestored();
    void groupCommands();
    void keywordIsPlainContains_data();
    void keywordIsPlainContains();
    void objectConfigShowsRowsTheOtherListLacks();
    void saveConfigStoresShownRowsOnly();
    void deleteActsOnTheSelection();
    void copyEntries_data();
    void copyEntries();
    void exportWritesSelectedRowsAsGbk();
    void moveToGroup();
    void merchantCodeCommands_data();
    void merchantCodeCommands();
    void customCodeClashAndTitlesLeftAlone();
    void headerSortFlipsDirection();
    void openUrlOnlyForWebAddresses_data();
    void openUrlOnlyForWebAddresses();
    void searchAddSeam();
    void onSaleDownload_data();
    void onSaleDownload();
    void onSaleClosedMidRunLeavesList();
};

void TestAddressList::showSequenceFollowsListKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("searchAdd");
    QTest::addColumn<QString>("objectConfig");
    QTest::addColumn<bool>("kindOne"); // set-none, from-titles, on-sale shown; generate hidden
    QTest::addColumn<bool>("striped");
    QTest::newRow("source") << 0 << QStringLiteral("搜索添加宝贝链接(源店铺)")
                            << QStringLiteral("显示[配置目标店铺下载源]没有的宝贝") << false
                            << true;
    QTest::newRow("target") << 1 << QStringLiteral("搜索添加宝贝链接(目标店铺)")
                            << QStringLiteral("显示[配置源下载源]没有的宝贝") << true << false;
}

void TestAddressList::showSequenceFollowsListKind()
{
    QFETCH(int, kind);
    QFETCH(QString, searchAdd);
    QFETCH(QString, objectConfig);
    QFETCH(bool, kindOne);
    QFETCH(bool, striped);
    const ListKind k = ListKind(kind);
    const ListKind other = kind == 0 ? ListKind::Target : ListKind::Source;
    const qint64 a = addRow(k, {.code = QStringLiteral("A1"),
                                .code2 = QStringLiteral("NULL"),
                                .numIid = QStringLiteral("11"),
                                .title = QStringLiteral("甲"),
                                .checked = true});
    addRow(k, {.code = QStringLiteral("B1"),
               .code2 = QString(),
               .numIid = QStringLiteral("12"),
               .title = QStringLiteral("乙")});
    addRow(other, {.code = QStringLiteral("C1"), .numIid = QStringLiteral("13")});

    AddressListDialog *d = open(k);
    auto *chk = requireChild<QCheckBox>(d, "chkObjectConfig");
    auto *keyword = requireChild<QLineEdit>(d, "_Keyword");
    if (!chk || !keyword)
        return;
    QCOMPARE(action(d, "_SearchAdd")->text(), searchAdd);
    QCOMPARE(chk->text(), objectConfig);
    QCOMPARE(action(d, "_SetCodesNone")->isVisible(), kindOne);
    QCOMPARE(action(d, "_CodesFromSourceTitles")->isVisible(), kindOne);
    QCOMPARE(action(d, "_DownloadOnSale")->isVisible(), kindOne);
    QCOMPARE(action(d, "_GenerateCodes")->isVisible(), !kindOne);
    // Nobody logged in: the on-sale download is not offered.
    QVERIFY(!action(d, "_DownloadOnSale")->isEnabled());
    // No add-address dialog given: disabled, and it says why.
    QVERIFY(!action(d, "_SearchAdd")->isEnabled());

    // Rows of this kind only, codes in display form, the key hidden, ticks from bCheck.
    ListView *list = d->list();
    QCOMPARE(column(list, -1), (QStringList{QStringLiteral(""), QStringLiteral("B1")}));
    QCOMPARE(column(list, 0), (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
    QCOMPARE(list->listModel()->row(0).cell(5), QString::number(a));
    QCOMPARE(list->listModel()->columnCount(), 6);
    QCOMPARE(column(list, 3).first(), QStringLiteral("销售中"));
    QVERIFY(list->listModel()->row(0).checked);
    QVERIFY(!list->listModel()->row(1).checked);
    QCOMPARE(list->listModel()->data(list->model()->index(1, 0), Qt::BackgroundRole).isValid(),
             striped);
    QCOMPARE(status(), QStringLiteral(" 共 2 项  ,  当前显示2 项"));

    // A second opening starts over: the cross-list filter off and the keyword empty.
    chk->setChecked(true);
    keyword->setText(QStringLiteral("甲"));
    open(k);
    QVERIFY(!chk->isChecked());
    QVERIFY(keyword->text().isEmpty());
    QCOMPARE(list->listModel()->rowCount(), 2);
    QVERIFY(!d->progressPanel()->isVisible());
    QVERIFY(m_prompter.entries().isEmpty());
}

void TestAddressList::groupTicksAreStoredAndRestored()
{
    addGroup(ListKind::Source, QStringLiteral("A组"));
    addGroup(ListKind::Source, QStringLiteral("B组"));
    const QString longName(200, QChar(0x957F)); // 長
    addGroup(ListKind::Source, longName);
    addGroup(ListKind::Source, QString(60, u'x'));
    addGroup(ListKind::Target, QStringLiteral("目标组"));
    addRow(ListKind::Source, {.group = QStringLiteral("A组"), .numIid = QStringLiteral("1")});
    addRow(ListKind::Source, {.group = QStringLiteral("B组"), .numIid = QStringLiteral("2")});
    const Settings settings(Database::connection());
    settings.setText(Setting::SourceGroups, QStringLiteral("B组,已删的组,默认组"));
    settings.setText(Setting::TargetGroups, QStringLiteral("目标组"));

    AddressListDialog *d = open(ListKind::Source);
    GroupFilterBox *box = d->groupBox();
    // Names no longer there are dropped, and the setting keeps only the ones found.
    QCOMPARE(box->ticked(), (QStringList{QStringLiteral("B组"), QStringLiteral("默认组")}));
    QCOMPARE(settings.text(Setting::SourceGroups), QStringLiteral("B组,默认组"));
    QCOMPARE(column(d->list(), 0), QStringList{QStringLiteral("2")});

    // Each change is stored at once, in tick order; the list follows only on "搜索".
    QVERIFY(box->setTicked(QStringLiteral("A组"), true));
    QCOMPARE(settings.text(Setting::SourceGroups), QStringLiteral("B组,默认组,A组"));
    QVERIFY(box->setTicked(QStringLiteral("B组"), false));
    QCOMPARE(settings.text(Setting::SourceGroups), QStringLiteral("默认组,A组"));
    QCOMPARE(column(d->list(), 0), QStringList{QStringLiteral("2")});
    requireChild<QPushButton>(d, "_Search")->click();
    QCOMPARE(column(d->list(), 0), QStringList{QStringLiteral("1")});

    // 255 characters at most: the second long name is refused with a message.
    QVERIFY(box->setTicked(longName, true));
    QVERIFY(!box->setTicked(QString(60, u'x'), true));
    QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Warning);
    QCOMPARE(settings.text(Setting::SourceGroups), QStringLiteral("默认组,A组,") + longName);
    box->untickAll();
    QCOMPARE(settings.text(Setting::SourceGroups), QString());
    box->tickAll();
    QCOMPARE(box->ticked(), (QStringList{QStringLiteral("默认组"), QStringLiteral("A组"),
                                         QStringLiteral("B组"), longName}));

    // A click in the drop-down toggles a tick and keeps the list open.
    box->untickAll();
    box->showPopup();
    QAbstractItemView *view = box->view();
    const QModelIndex second = view->model()->index(1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    QCOMPARE(box->ticked(), QStringList{box->groupNames().at(1)});
    QVERIFY(view->isVisible());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(second).center());
    QVERIFY(box->ticked().isEmpty());
    box->hidePopup();

    // The other kind has its own setting.
    open(ListKind::Target);
    QCOMPARE(box->ticked(), QStringList{QStringLiteral("目标组")});
    QCOMPARE(box->groupNames(), (QStringList{QStringLiteral("默认组"), QStringLiteral("目标组")}));
}

void TestAddressList::groupCommands()
{
    addGroup(ListKind::Source, QStringLiteral("A组"));
    const qint64 inA =
        addRow(ListKind::Source, {.group = QStringLiteral("A组"), .numIid = QStringLiteral("1")});
    addRow(ListKind::Source, {.numIid = QStringLiteral("2")});
    Settings(Database::connection()).setText(Setting::SourceGroups, QString());
    AddressListDialog *d = open(ListKind::Source);
    GroupFilterBox *box = d->groupBox();

    // New group: cancel, empty, clash (case-insensitive), then a real one, unticked.
    m_prompter.answer(QVariant());
    m_prompter.answer(QStringLiteral("   "));
    m_prompter.answer(QStringLiteral("a组"));
    m_prompter.answer(QStringLiteral(" 新组 "));
    for (int i = 0; i < 4; ++i)
        action(d, "_NewGroup")->trigger();
    const QString ask = QStringLiteral("请输入新组名:");
    QCOMPARE(m_prompter.texts(),
             (QStringList{ask, ask, QStringLiteral("新建失败,组名不能为空."), ask,
                          QStringLiteral("\"a组\"该组已存在,请重新输入组名."), ask,
                          QStringLiteral("新建组完成,请确认.")}));
    QCOMPARE(box->groupNames().last(), QStringLiteral("新组"));
    QVERIFY(box->ticked().isEmpty());

    // Rename and delete need a ticked group.
    m_prompter.clear();
    action(d, "_RenameGroup")->trigger();
    action(d, "_DeleteGroup")->trigger();
    QCOMPARE(m_prompter.texts(),
             (QStringList{QStringLiteral("请选择组.(如果选择多组,将以第一个组为准)"),
                          QStringLiteral("请选择组.")}));

    // Rename the first ticked group; it comes back unticked under its new name.
    box->setTicked(QStringLiteral("A组"), true);
    box->setTicked(QStringLiteral("新组"), true);
    m_prompter.clear();
    m_prompter.answer(QStringLiteral("甲组"));
    action(d, "_RenameGroup")->trigger();
    QCOMPARE(m_prompter.entries().first().caption, QStringLiteral("修改组名:\"A组\""));
    QCOMPARE(m_prompter.texts().last(), QStringLiteral("修改组名完成,请确认."));
    QCOMPARE(box->ticked(), QStringList{QStringLiteral("新组")});
    QVERIFY(box->groupNames().contains(QStringLiteral("甲组")));

    // Delete asks with a warning; No keeps everything, Yes takes the addresses too.
    box->setTicked(QStringLiteral("甲组"), true);
    m_prompter.clear();
    m_prompter.answerNo();
    m_prompter.answerYes();
    action(d, "_DeleteGroup")->trigger();
    QCOMPARE(cell(inA, "num_iid"), QStringLiteral("1"));
    action(d, "_DeleteGroup")->trigger();
    QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Warning);
    QCOMPARE(
        m_prompter.entries().first().text,
        QStringLiteral("是否要删除所选组:\"新组,甲组\"\r\n\r\n注意:删除组将会删除该组下所有人员,"
                       "是否继续?"));
    QCOMPARE(m_prompter.texts().last(), QStringLiteral("删除组完成,请确认."));
    QCOMPARE(cell(inA, "num_iid"), QStringLiteral("<missing>"));
    QCOMPARE(box->groupNames(), QStringList{QStringLiteral("默认组")});
    QCOMPARE(column(d->list(), 0), QStringList{QStringLiteral("2")});
}

void TestAddressList::keywordIsPlainContains_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("byEnter");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("percent") << QStringLiteral("%") << true << QStringList{QStringLiteral("1")};
    QTest::newRow("underscore") << QStringLiteral("_") << true << QStringList{QStringLiteral("2")};
    QTest::newRow("a_b not axb") << QStringLiteral("a_b") << false
                                 << QStringList{QStringLiteral("2")};
    QTest::newRow("quote") << QStringLiteral("'s") << true << QStringList{QStringLiteral("4")};
    QTest::newRow("code") << QStringLiteral("k9") << true << QStringList{QStringLiteral("3")};
    QTest::newRow("empty") << QString() << false
                           << QStringList{QStringLiteral("1"), QStringLiteral("2"),
                                          QStringLiteral("3"), QStringLiteral("4")};
}

void TestAddressList::keywordIsPlainContains()
{
    QFETCH(QString, keyword);
    QFETCH(bool, byEnter);
    QFETCH(QStringList, ids);
    addRow(ListKind::Source, {.code = QStringLiteral("a"),
                              .numIid = QStringLiteral("1"),
                              .title = QStringLiteral("50% off")});
    addRow(ListKind::Source, {.code = QStringLiteral("b"),
                              .numIid = QStringLiteral("2"),
                              .title = QStringLiteral("a_b")});
    addRow(ListKind::Source, {.code = QStringLiteral("c"),
                              .code2 = QStringLiteral("K9"),
                              .numIid = QStringLiteral("3"),
                              .title = QStringLiteral("axb")});
    addRow(ListKind::Source, {.code = QStringLiteral("d"),
                              .numIid = QStringLiteral("4"),
                              .title = QStringLiteral("shop's")});
    AddressListDialog *d = open(ListKind::Source);
    auto *box = requireChild<QLineEdit>(d, "_Keyword");
    if (!box)
        return;
    box->setText(keyword);
    if (byEnter) {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
    } else {
        requireChild<QPushButton>(d, "_Search")->click();
    }
    QCOMPARE(column(d->list(), 0), ids);
    // Enter searched and nothing else: the dialog is still open and nothing was said.
    QVERIFY(d->isVisible());
    QVERIFY(m_prompter.entries().isEmpty());
    QCOMPARE(status(), QStringLiteral(" 共 4 项  ,  当前显示%1 项").arg(ids.size()));
}

void TestAddressList::objectConfigShowsRowsTheOtherListLacks()
{
    const auto src = [](const QVariant &code, const QVariant &code2, const char *id) {
        addRow(ListKind::Source, {.code = code, .code2 = code2, .numIid = QString::fromLatin1(id)});
    };
    src(QStringLiteral("A"), QString(), "1");              // the target has A
    src(QStringLiteral("B"), QString(), "2");              // nobody has B
    src(QVariant(), QVariant(), "3");                      // no codes at all (NULL)
    src(QStringLiteral("X"), QStringLiteral("A"), "4");    // the custom code is compared too
    src(QStringLiteral("N"), QStringLiteral("NULL"), "5"); // "null" compared as text
    addRow(ListKind::Target, {.code = QStringLiteral("A"), .numIid = QStringLiteral("9")});
    addRow(ListKind::Target,
           {.code = QVariant(), .code2 = QVariant(), .numIid = QStringLiteral("8")});
    addRow(ListKind::Target, {.code = QStringLiteral("T"),
                              .code2 = QStringLiteral("NULL"),
                              .numIid = QStringLiteral("7")});

    AddressListDialog *d = open(ListKind::Source);
    auto *chk = requireChild<QCheckBox>(d, "chkObjectConfig");
    if (!chk)
        return;
    chk->click();
    QVERIFY(chk->isChecked());
    QCOMPARE(column(d->list(), 0), (QStringList{QStringLiteral("3"), QStringLiteral("2")}));
    chk->click();
    QCOMPARE(d->list()->listModel()->rowCount(), 5);

    // The other way round: the target's A is in the source list, its NULL row passes.
    open(ListKind::Target);
    chk->click();
    QCOMPARE(column(d->list(), 0), QStringList{QStringLiteral("8")});
}

void TestAddressList::saveConfigStoresShownRowsOnly()
{
    const qint64 shown1 =
        addRow(ListKind::Source,
               {.numIid = QStringLiteral("1"), .title = QStringLiteral("红"), .checked = true});
    const qint64 shown2 =
        addRow(ListKind::Source,
               {.numIid = QStringLiteral("2"), .title = QStringLiteral("红色"), .checked = true});
    const qint64 hidden =
        addRow(ListKind::Source,
               {.numIid = QStringLiteral("3"), .title = QStringLiteral("蓝"), .checked = true});
    AddressListDialog *d = open(ListKind::Source);
    auto *keyword = requireChild<QLineEdit>(d, "_Keyword");
    auto *all = requireChild<QCheckBox>(d, "_chkAll");
    if (!keyword || !all)
        return;
    keyword->setText(QStringLiteral("红"));
    requireChild<QPushButton>(d, "_Search")->click();
    QCOMPARE(d->list()->listModel()->rowCount(), 2);

    all->click(); // ticks all: every shown row ticked already
    all->click(); // unticks all
    QVERIFY(!d->list()->listModel()->row(0).checked);
    selectRows(d->list(), {1});
    action(d, "_TickSelected")->trigger();
    QVERIFY(d->list()->listModel()->row(1).checked);
    // Nothing is stored before "保存配置".
    QCOMPARE(cell(shown1, "bCheck"), QStringLiteral("1"));

    requireChild<QPushButton>(d, "_SaveConfig")->click();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("保存配置下载源完成,请确认")});
    QCOMPARE(cell(shown1, "bCheck"), QStringLiteral("0"));
    QCOMPARE(cell(shown2, "bCheck"), QStringLiteral("1"));
    QCOMPARE(cell(hidden, "bCheck"), QStringLiteral("1"));
    // Saved and closed.
    QVERIFY(!d->isVisible());
    QCOMPARE(d->result(), int(QDialog::Accepted));
}

void TestAddressList::deleteActsOnTheSelection()
{
    for (int i = 1; i <= 3; ++i)
        addRow(ListKind::Source,
               {.code = QStringLiteral("C%1").arg(i), .numIid = QString::number(i)});
    AddressListDialog *d = open(ListKind::Source);
    ListView *list = d->list();

    // The focus alone is no selection.
    selectRows(list, {}, 0);
    action(d, "_DeleteSelected")->trigger();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("请选择要删除的项")});

    // One selected row is the one the question names, wherever the focus is.
    m_prompter.clear();
    selectRows(list, {2}, 0);
    m_prompter.answerYes();
    action(d, "_DeleteSelected")->trigger();
    QCOMPARE(m_prompter.texts().first(), QStringLiteral("是否要删除: http://item/3"));
    QCOMPARE(column(list, 0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    m_prompter.clear();
    selectRows(list, {0, 1}, 1);
    m_prompter.answerNo();
    action(d, "_DeleteSelected")->trigger();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("是否要删除选中的 2 个项?")});
    QCOMPARE(count(QStringLiteral("Tag = 0")), 2);
    QCOMPARE(status(), QStringLiteral(" 共 2 项  ,  当前显示2 项"));
}

void TestAddressList::copyEntries_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("code") << QStringLiteral("_CopyCode") << QStringLiteral("C1\r\nC3");
    QTest::newRow("id") << QStringLiteral("_CopyNumIid") << QStringLiteral("1\r\n3");
    QTest::newRow("title") << QStringLiteral("_CopyTitle") << QStringLiteral("T1\r\nT3");
    QTest::newRow("url") << QStringLiteral("_CopyUrl")
                         << QStringLiteral("http://item/1\r\nhttp://item/3");
}

void TestAddressList::copyEntries()
{
    QFETCH(QString, entry);
    QFETCH(QString, clipboard);
    for (int i = 1; i <= 3; ++i)
        addRow(ListKind::Source, {.code = QStringLiteral("C%1").arg(i),
                                  .numIid = QString::number(i),
                                  .title = QStringLiteral("T%1").arg(i)});
    AddressListDialog *d = open(ListKind::Source);
    selectRows(d->list(), {2, 0}, 2);
    auto *a = d->findChild<QAction *>(entry);
    QVERIFY(a);
    a->trigger();
    QCOMPARE(m_prompter.clipboard(), clipboard);
}

void TestAddressList::exportWritesSelectedRowsAsGbk()
{
    addRow(ListKind::Source, {.code = QStringLiteral("C1"),
                              .numIid = QStringLiteral("1"),
                              .title = QStringLiteral("纯棉,T恤 \"新\"")});
    addRow(ListKind::Source, {.code = QStringLiteral("C2"),
                              .numIid = QStringLiteral("2"),
                              .title = QStringLiteral("短袖")});
    addRow(ListKind::Source, {.code = QStringLiteral("C3"),
                              .numIid = QStringLiteral("3"),
                              .title = QStringLiteral("不导出")});
    AddressListDialog *d = open(ListKind::Source);
    selectRows(d->list(), {0, 1});
    const QString path = m_dir->filePath(QStringLiteral("out"));
    m_prompter.answer(QString());
    action(d, "_SaveAs")->trigger(); // cancelled: nothing written
    m_prompter.answer(path);
    action(d, "_SaveAs")->trigger();
    QCOMPARE(m_prompter.entries().at(1).caption, QStringLiteral("选中项另存为..."));
    QCOMPARE(m_prompter.entries().at(1).text, QStringLiteral("csv 文件(*.csv)"));
    QFile f(path + QStringLiteral(".csv"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             Gbk::encode(QStringLiteral("C1,1,\"纯棉,T恤 \"\"新\"\"\",http://item/1,销售中,卖家\r\n"
                                        "C2,2,短袖,http://item/2,销售中,卖家\r\n")));
}

void TestAddressList::moveToGroup()
{
    addGroup(ListKind::Source, QStringLiteral("A组"));
    addGroup(ListKind::Target, QStringLiteral("目标组"));
    const qint64 r1 = addRow(ListKind::Source, {.numIid = QStringLiteral("1")});
    const qint64 r2 = addRow(ListKind::Source, {.numIid = QStringLiteral("2")});
    const qint64 r3 = addRow(ListKind::Source, {.numIid = QStringLiteral("3")});
    AddressListDialog *d = open(ListKind::Source);

    action(d, "_MoveToGroup")->trigger();
    QCOMPARE(m_prompter.texts(), QStringList{QStringLiteral("请选择要移动到组的项")});

    m_prompter.clear();
    selectRows(d->list(), {0, 2});
    QStringList offered;
    // The dialog is modal: choose the group and press "确定" once it shows.
    QTimer::singleShot(0, this, [this, &offered] {
        auto *move = qobject_cast<MoveToGroupDialog *>(QApplication::activeModalWidget());
        QVERIFY(move);
        QCOMPARE(move->objectName(), QStringLiteral("TfrmMoveToGroup"));
        QComboBox *groups = move->groupBox();
        for (int i = 0; i < groups->count(); ++i)
            offered << groups->itemText(i);
        groups->setCurrentIndex(1);
        m_prompter.answerYes();
        requireChild<QPushButton>(move, "_OK")->click();
    });
    action(d, "_MoveToGroup")->trigger();
    QCOMPARE(offered, (QStringList{QStringLiteral("默认组"), QStringLiteral("A组")}));
    QCOMPARE(m_prompter.texts(),
             (QStringList{QStringLiteral("确定要将所选的 2 项移动到组\"A组\" 吗?"),
                          QStringLiteral("完成移动到组,共移动 2 项，请确认.")}));
    const QString a = QString::number(groupOf(ListKind::Source, QStringLiteral("A组")));
    QCOMPARE(cell(r1, "uGroup"), a);
    QCOMPARE(cell(r3, "uGroup"), a);
    QCOMPARE(cell(r2, "uGroup"),
             QString::number(groupOf(ListKind::Source, QStringLiteral("默认组"))));

    // "取消" moves nothing.
    // The list shows the default group only now (the stored filter).
    QCOMPARE(column(d->list(), 0), QStringList{QStringLiteral("2")});
    m_prompter.clear();
    selectRows(d->list(), {0});
    QTimer::singleShot(0, this, [] {
        if (QWidget *move = QApplication::activeModalWidget())
            requireChild<QPushButton>(move, "_Cancel")->click();
    });
    action(d, "_MoveToGroup")->trigger();
    QCOMPARE(m_prompter.texts(), QStringList());
    QCOMPARE(cell(r2, "uGroup"),
             QString::number(groupOf(ListKind::Source, QStringLiteral("默认组"))));
}

void TestAddressList::merchantCodeCommands_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("code2"); // outer_id2 of the selected row afterwards
    QTest::addColumn<QString>("code");  // outer_id afterwards
    QTest::addColumn<QString>("shown"); // its caption afterwards
    QTest::newRow("clear") << 0 << QStringLiteral("_ClearCodes") << QVariant(true) << QString()
                           << QString() << QString();
    QTest::newRow("set none") << 1 << QStringLiteral("_SetCodesNone") << QVariant(true)
                              << QStringLiteral("null") << QStringLiteral("OLD") << QString();
    QTest::newRow("custom") << 0 << QStringLiteral("_CustomCode")
                            << QVariant(QStringLiteral(" N1 ")) << QStringLiteral("N1")
                            << QStringLiteral("N1") << QStringLiteral("N1");
    QTest::newRow("generate") << 0 << QStringLiteral("_GenerateCodes") << QVariant(true)
                              << QStringLiteral("VD%1") << QStringLiteral("OLD")
                              << QStringLiteral("VD%1");
    QTest::newRow("from source titles")
        << 1 << QStringLiteral("_CodesFromSourceTitles") << QVariant(true) << QStringLiteral("SRC9")
        << QStringLiteral("OLD") << QStringLiteral("SRC9");
    QTest::newRow("cut from title")
        << 1 << QStringLiteral("_CutCodes") << QVariant(true) << QStringLiteral("AB-123")
        << QStringLiteral("OLD") << QStringLiteral("AB-123");
    QTest::newRow("declined") << 0 << QStringLiteral("_CutCodes") << QVariant(false)
                              << QStringLiteral("X0") << QStringLiteral("OLD")
                              << QStringLiteral("X0");
}

void TestAddressList::merchantCodeCommands()
{
    QFETCH(int, kind);
    QFETCH(QString, entry);
    QFETCH(QVariant, answer);
    QFETCH(QString, code2);
    QFETCH(QString, code);
    QFETCH(QString, shown);
    const ListKind k = ListKind(kind);
    const QString title = QStringLiteral("纯棉T恤 AB-123 長款");
    addRow(ListKind::Source, {.code = QStringLiteral("S"),
                              .code2 = QStringLiteral(" SRC9 "),
                              .numIid = QStringLiteral("90"),
                              .title = title});
    const qint64 other = addRow(k, {.code = QStringLiteral("OTHER"),
                                    .code2 = QStringLiteral("X9"),
                                    .numIid = QStringLiteral("1"),
                                    .title = QStringLiteral("别的")});
    const qint64 id = addRow(k, {.code = QStringLiteral("OLD"),
                                 .code2 = QStringLiteral("X0"),
                                 .numIid = QStringLiteral("2"),
                                 .title = title});
    AddressListDialog *d = open(k);
    const int row = int(column(d->list(), 0).indexOf(QStringLiteral("2")));
    // Nothing selected: the command asks for a selection and changes nothing.
    action(d, entry.toLatin1().constData())->trigger();
    QCOMPARE(m_prompter.entries().size(), 1);
    QCOMPARE(m_prompter.entries().first().icon, PromptIcon::Warning);

    m_prompter.clear();
    selectRows(d->list(), {row}, 1 - row);
    m_prompter.answer(answer);
    action(d, entry.toLatin1().constData())->trigger();
    QCOMPARE(m_prompter.remainingAnswers(), 0);
    if (code2.contains(u'%'))
        code2 = code2.arg(id, 10, 10, QLatin1Char('0'));
    if (shown.contains(u'%'))
        shown = shown.arg(id, 10, 10, QLatin1Char('0'));
    QCOMPARE(cell(id, "outer_id2"), code2);
    QCOMPARE(cell(id, "outer_id"), code);
    const int after = int(column(d->list(), 0).indexOf(QStringLiteral("2")));
    QCOMPARE(d->list()->listModel()->row(after).caption, shown);
    // The row that was not selected keeps its codes.
    QCOMPARE(cell(other, "outer_id2"), QStringLiteral("X9"));
    QCOMPARE(cell(other, "outer_id"), QStringLiteral("OTHER"));
}

void TestAddressList::customCodeClashAndTitlesLeftAlone()
{
    addRow(ListKind::Target, {.code = QStringLiteral("A"),
                              .code2 = QStringLiteral("TAKEN"),
                              .numIid = QStringLiteral("1"),
                              .title = QStringLiteral("t1")});
    const qint64 id = addRow(ListKind::Target, {.code = QStringLiteral("B"),
                                                .code2 = QStringLiteral("B2"),
                                                .numIid = QStringLiteral("2"),
                                                .title = QStringLiteral("无源标题")});
    AddressListDialog *d = open(ListKind::Target);
    selectRows(d->list(), {1});
    m_prompter.answer(QStringLiteral("TAKEN"));
    m_prompter.answer(QStringLiteral("  "));
    action(d, "_CustomCode")->trigger();
    action(d, "_CustomCode")->trigger();
    QCOMPARE(m_prompter.entries().at(0).caption,
             QStringLiteral("自定义商家编码 URL:http://item/2"));
    QCOMPARE(m_prompter.texts().at(1),
             QStringLiteral("自定义商家编码失败,原因:\"TAKEN\"商家编码已存在."));
    QCOMPARE(m_prompter.texts().at(3), QStringLiteral("自定义商家编码不能为空,请重新输入."));
    QCOMPARE(cell(id, "outer_id2"), QStringLiteral("B2"));
    QCOMPARE(d->list()->listModel()->row(1).caption, QStringLiteral("B2"));

    // No source row has the title: the code stays and the message says so.
    m_prompter.clear();
    selectRows(d->list(), {1});
    m_prompter.answerYes();
    action(d, "_CodesFromSourceTitles")->trigger();
    QCOMPARE(cell(id, "outer_id2"), QStringLiteral("B2"));
    QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Information);
    QVERIFY(m_prompter.texts().last().contains(u'1'));
}

void TestAddressList::headerSortFlipsDirection()
{
    addRow(ListKind::Source, {.numIid = QStringLiteral("1"), .title = QStringLiteral("B")});
    addRow(ListKind::Source, {.numIid = QStringLiteral("2"), .title = QStringLiteral("a")});
    addRow(ListKind::Source, {.numIid = QStringLiteral("3"), .title = QStringLiteral("c")});
    AddressListDialog *d = open(ListKind::Source);
    QHeaderView *header = d->list()->header();
    const auto click = [header](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, 5));
    };
    // Letters compare without case; the first click of the run sorts descending.
    const QStringList descending = {QStringLiteral("c"), QStringLiteral("B"), QStringLiteral("a")};
    click(2);
    QCOMPARE(column(d->list(), 1), descending);
    click(2);
    QCOMPARE(column(d->list(), 1),
             (QStringList{QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("c")}));
    click(2);
    QCOMPARE(column(d->list(), 1), descending);
    // The direction lives with the dialog, across openings and columns: ascending next.
    open(ListKind::Source);
    click(1);
    QCOMPARE(column(d->list(), 0),
             (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
}

void TestAddressList::openUrlOnlyForWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << QStringLiteral("http://item.taobao.com/item.htm?id=1") << true;
    QTest::newRow("https upper case")
        << QStringLiteral("HTTPS://detail.tmall.com/item.htm?id=2") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("no scheme") << QStringLiteral("item.htm?id=3") << false;
    QTest::newRow("program") << QStringLiteral("/usr/bin/xterm") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestAddressList::openUrlOnlyForWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    addRow(ListKind::Source,
           {.numIid = QStringLiteral("1"), .url = QStringLiteral("http://first/")});
    const qint64 id = addRow(ListKind::Source, {.numIid = QStringLiteral("2")});
    exec(QStringLiteral("update TB_URL set detail_url = ? where Uniqid = ?"), {url, id});
    AddressListDialog *d = open(ListKind::Source);
    // The selected row, not the focused one.
    selectRows(d->list(), {1}, 0);
    action(d, "_OpenUrl")->trigger();
    QCOMPARE(m_prompter.openedUrls().size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(m_prompter.openedUrls().first().toLower(), url.toLower());
    else
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Warning);
}

void TestAddressList::searchAddSeam()
{
    addGroup(ListKind::Target, QStringLiteral("B组"));
    Settings(Database::connection()).setText(Setting::TargetGroups, QString());
    AddressListDialog *d = open(ListKind::Target);
    QAction *add = action(d, "_SearchAdd");
    QVERIFY(!add->isEnabled());
    d->setAddUrlOpener({}, QStringLiteral("此功能尚未完成"));
    QCOMPARE(add->toolTip(), QStringLiteral("此功能尚未完成"));

    struct Call
    {
        ListKind kind;
        qint64 key;
        QString caption;
    };
    QList<Call> calls;
    bool accept = true;
    d->setAddUrlOpener([&](ListKind kind, qint64 key, const QString &caption) {
        calls.append({kind, key, caption});
        addRow(ListKind::Target, {.group = QStringLiteral("B组"), .numIid = QStringLiteral("77")});
        return accept;
    });
    QVERIFY(add->isEnabled());
    add->trigger();
    QCOMPARE(m_prompter.texts(),
             QStringList{QStringLiteral("使用搜索添加宝贝链接地址(URL)前,请先选择组.(如果选择多组,"
                                        "将以第一个组为准)")});
    QVERIFY(calls.isEmpty());

    d->groupBox()->setTicked(QStringLiteral("B组"), true);
    d->groupBox()->setTicked(QStringLiteral("默认组"), true);
    accept = false;
    add->trigger(); // cancelled: no reload
    QCOMPARE(d->list()->listModel()->rowCount(), 0);
    accept = true;
    add->trigger(); // accepted: reloaded
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.last().kind, ListKind::Target);
    QCOMPARE(calls.last().key, groupOf(ListKind::Target, QStringLiteral("B组")));
    QCOMPARE(calls.last().caption, QStringLiteral("搜索添加宝贝链接(URL)-B组"));
    QCOMPARE(d->list()->listModel()->rowCount(), 2);

    // The first ticked group was deleted behind the dialog's back: key 0.
    exec(QStringLiteral("delete from TB_Groups where GroupName = 'B组'"));
    add->trigger();
    QCOMPARE(calls.last().key, 0);
}

void TestAddressList::onSaleDownload_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<QString>("fault"); // on page 2
    QTest::addColumn<QString>("message");
    QTest::newRow("two pages") << 201 << QString()
                               << QStringLiteral("完成\"下载当前店铺销售中列表\",请确认.");
    QTest::newRow("error page 2")
        << 201 << QStringLiteral("error")
        << QStringLiteral("下载失败.\r\n错误原因: Remote service error,isv.x,会话失效");
    QTest::newRow("page 2 dropped")
        << 201 << QStringLiteral("drop") << QStringLiteral("网络通讯错误,请稍候重试.");
}

void TestAddressList::onSaleDownload()
{
    QFETCH(int, items);
    QFETCH(QString, fault);
    QFETCH(QString, message);
    QTemporaryDir world;
    test::WorldBuilder w;
    w.shop({kSeller, QStringLiteral("myshop.taobao.com"), 0})
        .manyItems(kSeller, items, 5000001)
        .sellers({{kSeller, QStringLiteral("pw"), kSession}});
    QCOMPARE(w.write(world.path()), QString());
    test::TopsimProcess sim(world.path());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    setAppConfig(sim.appConfig(m_dir->path()));
    const QString method = QStringLiteral("taobao.items.onsale.get");
    if (fault == u"error")
        QVERIFY(sim.injectError(method, 15, QStringLiteral("Remote service error"), 2,
                                QStringLiteral("isv.x"), QStringLiteral("会话失效")));
    else if (!fault.isEmpty()) // Qt itself sends a read again twice on a closed connection
        QVERIFY(sim.injectFault(method, fault, 2, {{QStringLiteral("times"), 3}}));

    addGroup(ListKind::Target, QStringLiteral("店铺组"));
    const qint64 old = addRow(ListKind::Target, {.numIid = QStringLiteral("1"), .nick = kSeller});
    const qint64 others =
        addRow(ListKind::Target, {.numIid = QStringLiteral("2"), .nick = QStringLiteral("别家")});
    Settings(Database::connection()).setText(Setting::TargetGroups, QString());

    bool loggedIn = false;
    m_dialog = std::make_unique<AddressListDialog>(m_prompter);
    m_dialog->setSellerContext([&]() -> std::optional<TopContext> {
        if (!loggedIn)
            return std::nullopt;
        TopContext c;
        c.gatewayUrl = QUrl(sim.gatewayUrl());
        c.gatewayReferer = sim.baseUrl();
        c.credentials = {QLatin1String(test::WorldBuilder::kAppKey),
                         QLatin1String(test::WorldBuilder::kSecret), kSession};
        c.accountName = kSeller;
        return c;
    });
    AddressListDialog *d = open(ListKind::Target);
    QAction *onSale = action(d, "_DownloadOnSale");
    QVERIFY(!onSale->isEnabled());
    loggedIn = true;
    d = open(ListKind::Target);
    QVERIFY(onSale->isEnabled());

    onSale->trigger();
    QCOMPARE(m_prompter.texts(),
             QStringList{QStringLiteral("使用下载当前店铺销售中列表前,请先选择组.(如果选择多组,"
                                        "将以第一个组为准)")});
    d->groupBox()->setTicked(QStringLiteral("店铺组"), true);
    m_prompter.clear();
    m_prompter.answerNo();
    onSale->trigger();
    QCOMPARE(test::withoutEstimates(m_prompter.texts()),
             QStringList{QStringLiteral(
                 "是否下载当前店铺销售中列表?\r\n(提示:下载时,将清除已下载的列表)")});
    QVERIFY(test::estimatedRequests(m_prompter.texts().first()) > 0);
    QVERIFY(sim.gatewayCalls().isEmpty());

    m_prompter.clear();
    m_prompter.answerYes();
    QSignalSpy ended(d->onSaleJob(), &Job::ended);
    QSignalSpy captions(d->onSaleJob(), &OnSaleJob::captionChanged);
    onSale->trigger();
    QVERIFY(d->progressPanel()->isVisible());
    // The panel blocks the commands meanwhile.
    requireChild<QPushButton>(d, "_SaveConfig")->click();
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QVERIFY(!d->progressPanel()->isVisible());
    // The commands were blocked meanwhile: the run's message is the only one after the question.
    QCOMPARE(m_prompter.texts().mid(1), QStringList{message});
    if (!fault.isEmpty()) {
        QCOMPARE(m_prompter.entries().last().icon, PromptIcon::Error);
        QCOMPARE(cell(old, "num_iid"), QStringLiteral("1"));
        QCOMPARE(count(QStringLiteral("Tag = 1")), 2);
        QCOMPARE(d->list()->listModel()->rowCount(), 2);
        return;
    }
    QCOMPARE(captions.last().first().toString(),
             QStringLiteral("正在下载当前店铺销售中列表...(201/201)"));
    QCOMPARE(cell(old, "num_iid"), QStringLiteral("<missing>"));
    QCOMPARE(cell(others, "nick"), QStringLiteral("别家"));
    const qint64 group = groupOf(ListKind::Target, QStringLiteral("店铺组"));
    QCOMPARE(count(QStringLiteral("Tag = 1 and uGroup = %1").arg(group)), items);
    // Reloaded under the ticked group's filter.
    QCOMPARE(d->list()->listModel()->rowCount(), items);
    QCOMPARE(status(), QStringLiteral(" 共 %1 项  ,  当前显示%2 项").arg(items + 1).arg(items));
}

void TestAddressList::onSaleClosedMidRunLeavesList()
{
    QTemporaryDir world;
    test::WorldBuilder w;
    w.shop({kSeller, QStringLiteral("myshop.taobao.com"), 0})
        .manyItems(kSeller, 450, 5000001)
        .sellers({{kSeller, QStringLiteral("pw"), kSession}});
    QCOMPARE(w.write(world.path()), QString());
    test::TopsimProcess sim(world.path());
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    const qint64 old = addRow(ListKind::Target, {.numIid = QStringLiteral("1"), .nick = kSeller});

    m_dialog = std::make_unique<AddressListDialog>(m_prompter);
    m_dialog->setSellerContext([&]() -> std::optional<TopContext> {
        TopContext c;
        c.gatewayUrl = QUrl(sim.gatewayUrl());
        c.gatewayReferer = sim.baseUrl();
        c.credentials = {QLatin1String(test::WorldBuilder::kAppKey),
                         QLatin1String(test::WorldBuilder::kSecret), kSession};
        c.accountName = kSeller;
        return c;
    });
    AddressListDialog *d = open(ListKind::Target);
    d->groupBox()->setTicked(QStringLiteral("默认组"), true);
    QSignalSpy captions(d->onSaleJob(), &OnSaleJob::captionChanged);
    QSignalSpy ended(d->onSaleJob(), &Job::ended);
    m_prompter.answerYes();
    action(d, "_DownloadOnSale")->trigger();
    // Close after the first page was read, while the next one is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(captions.size(), 1, 20000);
    requireChild<QPushButton>(d, "_Cancel")->click();
    QVERIFY(!d->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 20000);
    QCOMPARE(ended.first().first().value<JobEnd>().kind, JobEndKind::Cancelled);
    QTest::qWait(50);
    QCOMPARE(cell(old, "num_iid"), QStringLiteral("1"));
    QCOMPARE(count(QStringLiteral("Tag = 1")), 1);
    QVERIFY(!d->onSaleJob()->isRunning());
    // The next opening is usable again.
    open(ListKind::Target);
    QVERIFY(!d->progressPanel()->isVisible());
    QCOMPARE(d->list()->listModel()->rowCount(), 1);
}

QTEST_MAIN(TestAddressList)
#include "test_addresslist.moc"
