#include "gui/source/sourcelistcommands.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/source/sourcelist.h"
#include "gui/lists/listview.h"
#include "gui/source/addressselection.h"
#include "gui/source/itemlistcommands.h"

#include <QAction>
#include <QMenu>
#include <QVariant>

namespace sp {

SourceListCommands::SourceListCommands(ListView *list, QWidget *menuParent)
    : QObject(menuParent), m_list(list)
{
    buildPopup(menuParent);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });
}

void SourceListCommands::buildPopup(QWidget *menuParent)
{
    m_popup = new QMenu(menuParent);
    m_popup->setObjectName(QStringLiteral("_PopupMenuSource"));
    connect(AddNamedAction(m_popup, QStringLiteral("_SourceSelectAll"), QStringLiteral("全选")),
            &QAction::triggered, m_list, &ListView::selectAllRows);
    connect(AddNamedAction(m_popup, QStringLiteral("_SourceDelete"), QStringLiteral("删除选中项")),
            &QAction::triggered, this, &SourceListCommands::deleteSelected);

    QMenu *copy = m_popup->addMenu(QStringLiteral("复制文本"));
    copy->setObjectName(QStringLiteral("_SourceCopyMenu"));
    const CopyEntries entries = {{QStringLiteral("复制宝贝名称"), -1},
                                 {QStringLiteral("复制商家编码"), SourceList::kOuterId},
                                 {QStringLiteral("复制颜色"), SourceList::kColor},
                                 {QStringLiteral("复制SKU"), SourceList::kSku},
                                 {QStringLiteral("复制数量"), SourceList::kNum},
                                 {QStringLiteral("复制价格"), SourceList::kPrice},
                                 {QStringLiteral("复制SKU商家编码"), SourceList::kOuterIdSku},
                                 {QStringLiteral("复制商品数字ID"), SourceList::kNumIid},
                                 {QStringLiteral("复制SKUID"), SourceList::kSkuId},
                                 {QStringLiteral("复制卖家昵称"), SourceList::kNick},
                                 {QStringLiteral("复制货号"), SourceList::kOldCode},
                                 {QStringLiteral("复制URL链接"), kUrlTag}};
    AddCopyEntries(copy, QStringLiteral("_SourceCopy"), entries, this,
                   [this](int tag) { copyByTag(tag); });

    // Their windows come with the check tools; the shell marks them as not built until then.
    QMenu *tools = m_popup->addMenu(QStringLiteral("简易统计工具"));
    tools->setObjectName(QStringLiteral("_SourceToolsMenu"));
    AddNamedAction(tools, QStringLiteral("_SourceToolCheckStatistics"),
                   QStringLiteral("商家编码计数对比工具"));
    AddNamedAction(tools, QStringLiteral("_SourceToolAssociationCheck"),
                   QStringLiteral("关联值自动检查工具"));

    connect(
        AddNamedAction(m_popup, QStringLiteral("_SourceSaveAs"), QStringLiteral("选中项另存为...")),
        &QAction::triggered, this, &SourceListCommands::saveSelectedAs);
    QMenu *advanced = m_popup->addMenu(QStringLiteral("高级功能"));
    advanced->setObjectName(QStringLiteral("_SourceAdvancedMenu"));
    connect(AddNamedAction(advanced, QStringLiteral("_SourceClear"),
                           QStringLiteral("清空源店铺所有已下载的数据")),
            &QAction::triggered, this, &SourceListCommands::clearTable);
    connect(AddNamedAction(m_popup, QStringLiteral("_SourceOpenPage"),
                           QStringLiteral("打开所选项网页地址")),
            &QAction::triggered, this, &SourceListCommands::openSelectedPage);
}

void SourceListCommands::copyByTag(int tag)
{
    if (tag == kUrlTag)
        copyUrls();
    else
        CopyText_Source(tag);
}

void SourceListCommands::CopyText_Source(int column)
{
    m_list->copyColumn(column);
}

void SourceListCommands::copyUrls()
{
    CopyItemPages(m_list, SourceList::kNumIid);
}

void SourceListCommands::deleteSelected()
{
    const std::vector<int> selected = m_list->selectedRowIndices();
    if (selected.empty()) {
        prompter().warn(QStringLiteral("请选择要删除的项"));
        m_list->setFocus();
        return;
    }
    const ListRow &named = m_list->listModel()->row(AddressSelection::namedRow(m_list));
    if (!prompter().askYesNo(SourceList::deleteQuestion(int(selected.size()), named)))
        return;
    QList<qint64> keys;
    for (int row : selected)
        keys << SourceList::keyOf(m_list->listModel()->row(row));
    const ListResult r = SourceList(Database::connection()).deleteRows(keys);
    if (!r.ok) {
        prompter().error(r.message);
        return;
    }
    m_list->listModel()->removeRowIndices(selected);
    emit shownCountChanged(m_list->listModel()->rowCount());
}

void SourceListCommands::saveSelectedAs()
{
    m_list->saveSelectedAs(QStringLiteral("sExport"), SourceList::kLastShown, true,
                           QStringLiteral("完成选中项另存为,请确认"));
}

void SourceListCommands::clearTable()
{
    if (!prompter().askYesNo(QStringLiteral("是否要清空源店铺所有已下载数据?")))
        return;
    const ListResult r = SourceList(Database::connection()).clear();
    if (!r.ok) {
        prompter().error(r.message);
        return;
    }
    prompter().info(r.message);
    m_list->listModel()->clear();
    emit shownCountChanged(0);
}

void SourceListCommands::openSelectedPage()
{
    OpenNamedItemPage(m_list, SourceList::kNumIid);
}

} // namespace sp
