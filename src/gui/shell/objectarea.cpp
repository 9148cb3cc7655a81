#include "gui/shell/objectarea.h"

#include "gui/lists/listview.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {

ObjectArea::ObjectArea(QToolBar *toolbar, QWidget *parent)
    : QFrame(parent), m_page(new QTabWidget(this)),
      m_comparison(new ListView(QStringLiteral("_RzListViewTo"))),
      m_warehouse(new ListView(QStringLiteral("_RzListView_Inventory")))
{
    setObjectName(QStringLiteral("_PanelObject"));
    m_page->setObjectName(QStringLiteral("_ObjectPage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(toolbar);
    outer->addWidget(m_page, 1);

    buildComparisonTab();
    addTab(QStringLiteral("SKU选项"), QStringLiteral("_TabSheetSku"));
    m_page->setTabVisible(SkuOptions, false);
    addTab(QStringLiteral("自定义公式(未启用)"), QStringLiteral("_TabSheetFormula"));
    buildWarehouseTab();
    buildAdvancedTab();
}

QList<ListColumn> ObjectArea::comparisonColumns()
{
    // Caption, then sub-items 0 to 14; sub-item 15 (the row key) has no column.
    return {{QStringLiteral("淘宝会员号"), 100}, {QStringLiteral("宝贝名称"), 340},
            {QStringLiteral("主商家编码"), 90},  {QStringLiteral("颜色"), 140},
            {QStringLiteral("SKU(尺码)"), 130},  {QStringLiteral("数量"), 40},
            {QStringLiteral("源数量"), 60},      {QStringLiteral("价格"), 50},
            {QStringLiteral("源价格"), 50},      {QStringLiteral("SKU商家编码"), 90},
            {QStringLiteral("商品数字ID"), 1},   {QStringLiteral("SKUID"), 1},
            {QStringLiteral("状态"), 50},        {QStringLiteral("SKU属性值"), 0},
            {QStringLiteral("货号"), 50},        {QString(), 0}};
}

QVBoxLayout *ObjectArea::addTab(const QString &title, const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_layouts[m_page->count()] = layout;
    m_page->addTab(page, title);
    return layout;
}

void ObjectArea::buildComparisonTab()
{
    QVBoxLayout *layout =
        addTab(QStringLiteral("目标-店铺宝贝(我的店铺)"), QStringLiteral("_TabSheetObject"));
    m_filterBar = new QWidget;
    m_filterBar->setObjectName(QStringLiteral("_PanelObjectBar"));
    m_filterBar->setAutoFillBackground(true);
    // Rows of filters; the comparison view adds its controls to them.
    auto *rows = new QVBoxLayout(m_filterBar);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto *bar = new QHBoxLayout;
    rows->addLayout(bar);
    m_noShowOnly = new QCheckBox(QStringLiteral("不显示不是唯一关联值的宝贝"));
    m_noShowOnly->setObjectName(QStringLiteral("_NoShowOnly"));
    bar->addWidget(m_noShowOnly);
    bar->addStretch(1);
    layout->addWidget(m_filterBar);

    m_comparison->listModel()->setCheckable(true);
    // The headers are there from the start, so an empty list still says what it will show.
    m_comparison->setColumns(comparisonColumns());
    layout->addWidget(m_comparison, 1);

    auto *totalsBar = new QFrame;
    totalsBar->setFrameShape(QFrame::StyledPanel);
    totalsBar->setFixedHeight(24);
    auto *row = new QHBoxLayout(totalsBar);
    row->setContentsMargins(4, 2, 4, 2);
    m_totals = new QLabel(QStringLiteral("  共 0 项"));
    m_totals->setObjectName(QStringLiteral("_PanelObject_Total"));
    m_update = new QLabel;
    m_update->setObjectName(QStringLiteral("_lblObjectUpdate"));
    row->addWidget(m_totals, 1);
    row->addWidget(m_update);
    layout->addWidget(totalsBar);
}

void ObjectArea::buildWarehouseTab()
{
    QVBoxLayout *layout =
        addTab(QStringLiteral("仓库中等待上架的宝贝"), QStringLiteral("_TabSheetInventory"));
    auto *plan = new QWidget;
    plan->setObjectName(QStringLiteral("_PanelPlan"));
    auto *row = new QHBoxLayout(plan);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("起始时间:")));
    m_now = new QDateTimeEdit;
    m_now->setObjectName(QStringLiteral("_NowDatetime"));
    m_now->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    row->addWidget(m_now);
    m_end = new QTimeEdit;
    m_end->setObjectName(QStringLiteral("_EndTime"));
    m_end->setDisplayFormat(QStringLiteral("HH:mm"));
    row->addWidget(m_end);
    row->addStretch(1);
    layout->addWidget(plan);

    m_warehouse->listModel()->setCheckable(true);
    layout->addWidget(m_warehouse, 1);
    m_warehouseTotals = new QLabel(QStringLiteral("  当前仓库显示 0  项"));
    m_warehouseTotals->setObjectName(QStringLiteral("_PanelInventory"));
    m_warehouseTotals->setFrameShape(QFrame::StyledPanel);
    m_warehouseTotals->setFixedHeight(24);
    layout->addWidget(m_warehouseTotals);
}

void ObjectArea::buildAdvancedTab()
{
    QVBoxLayout *layout = addTab(QStringLiteral("高级选项"), QStringLiteral("_TabSheetAdvanced"));
    layout->setContentsMargins(8, 8, 8, 8);
    auto add = [layout](const QString &name, const QString &caption) {
        auto *box = new QCheckBox(caption);
        box->setObjectName(name);
        layout->addWidget(box);
    };
    add(QStringLiteral("_chkIgore"), QStringLiteral("忽略关联值检查"));
    add(QStringLiteral("_chkNoOuter_id"), QStringLiteral("下载目标宝贝时，不下载主商家编码"));
    add(QStringLiteral("chkLogin"), QStringLiteral("登录时检查 淘宝证书 Appkey  权限"));
    layout->addStretch(1);
}

} // namespace sp
