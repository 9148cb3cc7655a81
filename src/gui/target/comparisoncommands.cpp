#include "gui/target/comparisoncommands.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/target/comparison.h"
#include "core/target/targetrows.h"
#include "gui/lists/listview.h"
#include "gui/source/addressselection.h"
#include "gui/source/itemlistcommands.h"
#include "gui/target/targetviewerdialog.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QVariant>

#include <algorithm>

namespace sp {

ComparisonCommands::ComparisonCommands(ComparisonCommandsHost host, QObject *parent)
    : QObject(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("_ComparisonCommands"));
    // Quantities and prices sort by their exact value; the other columns as every list does.
    for (int subItem : {ComparisonList::kNum, ComparisonList::kSourceNum, ComparisonList::kPrice,
                        ComparisonList::kSourcePrice})
        m_host.list->setColumnSortRule(subItem + 1, SortRule::Decimal);
    buildPopup();
    connect(m_host.list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_host.list->viewport()->mapToGlobal(at)); });
}

ComparisonCommands::~ComparisonCommands() = default;

void ComparisonCommands::buildPopup()
{
    m_popup = new QMenu(m_host.window);
    m_popup->setObjectName(QStringLiteral("_PopupMenuObject"));
    ListView *list = m_host.list;
    connect(AddNamedAction(m_popup, QStringLiteral("_ObjectSelectAll"), QStringLiteral("全选")),
            &QAction::triggered, list, &ListView::selectAllRows);
    connect(AddNamedAction(m_popup, QStringLiteral("_ObjectCheckAll"), QStringLiteral("勾选所有")),
            &QAction::triggered, this, [this] { checkAll(true); });
    connect(
        AddNamedAction(m_popup, QStringLiteral("_ObjectUncheckAll"), QStringLiteral("所有不勾选")),
        &QAction::triggered, this, [this] { checkAll(false); });
    connect(AddNamedAction(m_popup, QStringLiteral("_ObjectCheckSelected"),
                           QStringLiteral("选中-勾选")),
            &QAction::triggered, this, [this] { checkSelected(true); });
    connect(AddNamedAction(m_popup, QStringLiteral("_ObjectUncheckSelected"),
                           QStringLiteral("选中-取消勾选")),
            &QAction::triggered, this, [this] { checkSelected(false); });
    m_popup->addSeparator();
    connect(AddNamedAction(m_popup, QStringLiteral("_ObjectDelete"), QStringLiteral("删除选中项")),
            &QAction::triggered, this, &ComparisonCommands::deleteSelected);

    QMenu *copy = m_popup->addMenu(QStringLiteral("复制文本"));
    copy->setObjectName(QStringLiteral("_ObjectCopyMenu"));
    const CopyEntries entries = {{QStringLiteral("复制宝贝名称"), ComparisonList::kTitle},
                                 {QStringLiteral("复制主商家编码"), ComparisonList::kOuterId},
                                 {QStringLiteral("复制颜色"), ComparisonList::kColor},
                                 {QStringLiteral("复制SKU(尺码)"), ComparisonList::kSku},
                                 {QStringLiteral("复制数量"), ComparisonList::kNum},
                                 {QStringLiteral("复制源数量"), ComparisonList::kSourceNum},
                                 {QStringLiteral("复制价格"), ComparisonList::kPrice},
                                 {QStringLiteral("复制源价格"), ComparisonList::kSourcePrice},
                                 {QStringLiteral("复制SKU商家编码"), ComparisonList::kOuterIdSku},
                                 {QStringLiteral("复制商品数字ID"), ComparisonList::kNumIid},
                                 {QStringLiteral("复制SKUID"), ComparisonList::kSkuId},
                                 {QStringLiteral("复制货号"), ComparisonList::kOldCode},
                                 {QStringLiteral("复制URL链接"), kUrlTag}};
    AddCopyEntries(copy, QStringLiteral("_ObjectCopy"), entries, this,
                   [this](int tag) { copyByTag(tag); });

    // The check tools: the shell connects them.
    QMenu *tools = m_popup->addMenu(QStringLiteral("简易统计工具"));
    tools->setObjectName(QStringLiteral("_ObjectToolsMenu"));
    AddNamedAction(tools, QStringLiteral("_ObjectToolCheckStatistics"),
                   QStringLiteral("源与目标宝贝检查统计工具"));
    AddNamedAction(tools, QStringLiteral("_ObjectToolAssociationCheck"),
                   QStringLiteral("关联值自动检查工具"));

    connect(
        AddNamedAction(m_popup, QStringLiteral("_ObjectSaveAs"), QStringLiteral("选中项另存为...")),
        &QAction::triggered, this, &ComparisonCommands::saveSelectedAs);
    QMenu *advanced = m_popup->addMenu(QStringLiteral("高级功能"));
    advanced->setObjectName(QStringLiteral("_ObjectAdvancedMenu"));
    connect(AddNamedAction(advanced, QStringLiteral("N67"),
                           QStringLiteral("清空目标店铺当前用户所有已下载的数据")),
            &QAction::triggered, this, &ComparisonCommands::N67Click);
    connect(AddNamedAction(advanced, QStringLiteral("_ObjectViewData"),
                           QStringLiteral("查看目标店铺当前用户所有已下载的数据")),
            &QAction::triggered, this, &ComparisonCommands::openViewer);
    connect(AddNamedAction(m_popup, QStringLiteral("_ObjectOpenPage"),
                           QStringLiteral("打开所选项网页地址")),
            &QAction::triggered, this, &ComparisonCommands::openSelectedPage);
}

void ComparisonCommands::copyByTag(int tag)
{
    if (tag == kUrlTag)
        copyUrls();
    else
        CopyText_Object(tag);
}

void ComparisonCommands::CopyText_Object(int column)
{
    m_host.list->copyColumn(column);
}

void ComparisonCommands::copyUrls()
{
    CopyItemPages(m_host.list, ComparisonList::kNumIid);
}

void ComparisonCommands::openSelectedPage()
{
    OpenNamedItemPage(m_host.list, ComparisonList::kNumIid);
}

void ComparisonCommands::checkAll(bool checked)
{
    m_host.list->listModel()->setAllChecked(checked);
}

void ComparisonCommands::checkSelected(bool checked)
{
    ListModel *model = m_host.list->listModel();
    for (int row : m_host.list->selectedRowIndices())
        model->setChecked(row, checked);
}

void ComparisonCommands::deleteSelected()
{
    ListView *list = m_host.list;
    const std::vector<int> selected = list->selectedRowIndices();
    if (selected.empty()) {
        prompter().warn(QStringLiteral("请选择要删除的项"));
        list->setFocus();
        return;
    }
    ListModel *model = list->listModel();
    const ListRow &named = model->row(AddressSelection::namedRow(list));
    if (!prompter().askYesNo(TargetRows::deleteQuestion(int(selected.size()), named)))
        return;
    const QList<qint64> keys = TargetRows::keysOf(list->selectedListRows(), ComparisonList::kKey);
    if (!keys.isEmpty()) {
        const ListResult r = TargetRows(Database::connection()).deleteKeys(keys);
        if (!r.ok) {
            prompter().error(r.message);
            return;
        }
    }
    // A target row paired with several source rows is listed once per pair: all of them go.
    std::vector<int> gone = TargetRows::rowsWithKeys(model->rows(), ComparisonList::kKey, keys);
    gone.insert(gone.end(), selected.begin(), selected.end());
    model->removeRowIndices(std::move(gone));
    if (m_host.totals)
        m_host.totals->setText(TargetRows::shownText(model->rowCount()));
}

void ComparisonCommands::saveSelectedAs()
{
    m_host.list->saveSelectedAs(QStringLiteral("tExport"), ComparisonList::kEmpty, true,
                                QStringLiteral("完成选中项另存为,请确认."));
}

void ComparisonCommands::N67Click()
{
    if (m_host.jobRunning && m_host.jobRunning())
        return;
    if (!prompter().askYesNo(TargetRows::clearQuestion()))
        return;
    const QString account = m_host.accounts ? m_host.accounts() : QString();
    const ListResult r = TargetRows(Database::connection()).clearAccount(account);
    if (!r.ok) {
        prompter().error(r.message);
        return;
    }
    prompter().info(r.message);
    m_host.list->listModel()->clear();
    if (m_host.totals)
        m_host.totals->setText(TargetRows::shownText(0));
}

void ComparisonCommands::openViewer()
{
    if (m_host.jobRunning && m_host.jobRunning())
        return;
    if (!m_viewer) {
        TargetViewerHost host;
        host.accounts = m_host.accounts;
        host.applyColours = m_host.applyColours;
        // A window of its own: its controls share names with the main window's.
        m_viewer = std::make_unique<TargetViewerDialog>(std::move(host));
    }
    if (QWidget *window = m_host.window)
        m_viewer->move(window->frameGeometry().center() - m_viewer->rect().center());
    m_viewer->show();
    m_viewer->raise();
    m_viewer->activateWindow();
}

} // namespace sp
