#include "gui/target/warehousetab.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/target/warehousedownload.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/source/itemlistcommands.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace sp {

namespace {

QPushButton *namedButton(const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption);
    button->setObjectName(name);
    return button;
}

QString planWord()
{
    return QStringLiteral("\"计划上架时间\"");
}

} // namespace

WarehouseTab::WarehouseTab(QVBoxLayout *layout, ListView *list, QLabel *totals, QDateTimeEdit *now,
                           QTimeEdit *end, WarehouseHost host, QObject *parent)
    : QObject(parent), m_list(list), m_totals(totals), m_now(now), m_end(end),
      m_host(std::move(host))
{
    setObjectName(kObjectName);
    // The caption, then sub-items 0 to 12 (WarehouseList), widths in pixels.
    m_list->setColumns({{QStringLiteral("宝贝名称"), 400},
                        {QStringLiteral("商家编码"), 90},
                        {QStringLiteral("上架时间"), 130},
                        {QStringLiteral("下架时间"), 130},
                        {QStringLiteral("剩余时间"), 120},
                        {QStringLiteral("计划上架时间"), 130},
                        {QStringLiteral("橱窗推荐"), 60},
                        {QStringLiteral("有效天数"), 60},
                        {QStringLiteral("数量"), 40},
                        {QStringLiteral("价格"), 50},
                        {QStringLiteral("商品数字ID"), 1},
                        {QStringLiteral("SKUID"), 1},
                        {QStringLiteral("状态"), 55},
                        {QStringLiteral("卖家昵称"), 42}});
    m_list->listModel()->setCheckable(true);
    m_list->listModel()->setStriped(true);
    // Quantity and price sort by their exact value.
    for (int subItem : {WarehouseList::kNum, WarehouseList::kPrice})
        m_list->setColumnSortRule(subItem + 1, SortRule::Decimal);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    // Bars above the list: download bar, the shell's plan bar (completed here), filter bar.
    buildDownloadBar(layout);
    buildPlanBar(layout);
    buildFilterBar(layout);
    buildPopup();
    updateTotals();
}

void WarehouseTab::buildDownloadBar(QVBoxLayout *layout)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("_PanelInventoryDownload"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QStringLiteral("下载条件：标题")));
    m_q = new QLineEdit;
    m_q->setObjectName(QStringLiteral("_q"));
    row->addWidget(m_q, 1);
    row->addWidget(new QLabel(QStringLiteral("页:")));
    m_pageNo = new QSpinBox;
    m_pageNo->setObjectName(QStringLiteral("_page_no"));
    m_pageNo->setRange(1, 101);
    m_pageNo->setValue(1);
    row->addWidget(m_pageNo);
    row->addWidget(new QLabel(QStringLiteral("条数:")));
    m_pageSize = new QSpinBox;
    m_pageSize->setObjectName(QStringLiteral("_page_size"));
    m_pageSize->setRange(1, 200);
    m_pageSize->setValue(200);
    row->addWidget(m_pageSize);
    // The platform answers no page past its reach (page number times page size).
    m_pageNo->setMaximum(WarehouseDownloadJob::maxPageNo(m_pageSize->value()));
    connect(m_pageSize, &QSpinBox::valueChanged, m_pageNo,
            [this](int size) { m_pageNo->setMaximum(WarehouseDownloadJob::maxPageNo(size)); });
    m_download = namedButton(QStringLiteral("_inventory"), QStringLiteral("下载仓库中宝贝列表"));
    connect(m_download, &QPushButton::clicked, this, &WarehouseTab::downloadRequested);
    row->addWidget(m_download);
    // The listing jobs connect and enable it.
    auto *onsale = namedButton(QStringLiteral("_onsaleUpload"), QStringLiteral("执行商品立刻上架"));
    onsale->setEnabled(false);
    row->addWidget(onsale);
    row->addStretch(1);
    layout->insertWidget(0, bar);
    setLoggedIn(false);
}

void WarehouseTab::buildPlanBar(QVBoxLayout *layout)
{
    Q_UNUSED(layout)
    auto *row = qobject_cast<QHBoxLayout *>(m_now->parentWidget()->layout());
    Q_ASSERT(row);
    // After _EndTime, before the bar's stretch.
    int at = row->indexOf(m_end) + 1;
    row->insertWidget(at++, new QLabel(QStringLiteral("间隔:")));
    m_interval = new QSpinBox;
    m_interval->setObjectName(QStringLiteral("_Int"));
    m_interval->setRange(1, 59);
    m_interval->setValue(5);
    row->insertWidget(at++, m_interval);
    row->insertWidget(at++, new QLabel(QStringLiteral("分钟")));
    auto *define = namedButton(QStringLiteral("RzToolButton3"), QStringLiteral("定义计划上架时间"));
    connect(define, &QPushButton::clicked, this, &WarehouseTab::definePlanTimes);
    row->insertWidget(at++, define);
    auto *plan = namedButton(QStringLiteral("_planupload"), QStringLiteral("执行商品计划上架"));
    plan->setEnabled(false);
    row->insertWidget(at++, plan);
    auto *refresh = namedButton(QStringLiteral("RzToolButton2"), QStringLiteral("刷新"));
    connect(refresh, &QPushButton::clicked, this, &WarehouseTab::reloadWithTrimmedKeyword);
    row->insertWidget(at++, refresh);
}

void WarehouseTab::buildFilterBar(QVBoxLayout *layout)
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("_PanelInventoryFilter"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    const QString captions[4] = {
        QStringLiteral("显示所有"), QStringLiteral("与自定义商品价格列表关联"),
        QStringLiteral("与自定义商品库存列表关联"), QStringLiteral("与配置源下载源关联")};
    const QString hints[4] = {
        QString(),
        QStringLiteral("以主商家编码做为关联值,显示自定义商品价格列表与仓库中同时都有的宝贝,"
                       "可以根据显示上架商品"),
        QStringLiteral("以主商家编码做为关联值,显示自定义商品库存列表与仓库中同时都有的宝贝,"
                       "可以根据显示上架商品"),
        QStringLiteral("以主商家编码做为关联值,显示源下载源中与仓库中同时都有的宝贝,"
                       "可以根据显示上架商品")};
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        m_joins[i] = new QRadioButton(captions[i]);
        m_joins[i]->setObjectName(QStringLiteral("_chkInventory0%1").arg(i));
        m_joins[i]->setToolTip(hints[i]);
        group->addButton(m_joins[i], i);
        row->addWidget(m_joins[i]);
        connect(m_joins[i], &QRadioButton::clicked, this, [this] {
            m_onlyOnSales->setEnabled(m_joins[3]->isChecked());
            reloadWithTrimmedKeyword();
        });
    }
    m_joins[0]->setChecked(true);
    m_onlyOnSales = new QCheckBox(QStringLiteral("关联时,只含销售中宝贝"));
    m_onlyOnSales->setObjectName(QStringLiteral("_chkOnlyOnSales"));
    m_onlyOnSales->setChecked(true);
    m_onlyOnSales->setEnabled(false);
    connect(m_onlyOnSales, &QCheckBox::clicked, this, [this] {
        m_onlyOnSales->setEnabled(m_joins[3]->isChecked());
        reloadWithTrimmedKeyword();
    });
    row->addWidget(m_onlyOnSales);
    row->addStretch(1);
    row->addWidget(new QLabel(QStringLiteral("关键字:")));
    m_keyword = new QLineEdit;
    m_keyword->setObjectName(QStringLiteral("_InventoryKeyword"));
    connect(m_keyword, &QLineEdit::returnPressed, this, &WarehouseTab::reloadWithTrimmedKeyword);
    row->addWidget(m_keyword);
    auto *search = namedButton(QStringLiteral("_SearchInventory"), QStringLiteral("搜索"));
    connect(search, &QPushButton::clicked, this, &WarehouseTab::reloadWithTrimmedKeyword);
    row->addWidget(search);
    // Above the list: download bar and plan bar come first.
    layout->insertWidget(layout->indexOf(m_list), bar);
}

void WarehouseTab::buildPopup()
{
    auto *popup = new QMenu(m_list);
    popup->setObjectName(QStringLiteral("PopupMenuInventory"));
    ListModel *model = m_list->listModel();
    auto tickSelected = [this, model](bool on) {
        for (int row : m_list->selectedRowIndices())
            model->setChecked(row, on);
    };
    connect(AddNamedAction(popup, QStringLiteral("_InventorySelectAll"), QStringLiteral("全选")),
            &QAction::triggered, m_list, &ListView::selectAllRows);
    connect(AddNamedAction(popup, QStringLiteral("_InventoryCheckAll"), QStringLiteral("勾选所有")),
            &QAction::triggered, this, [model] { model->setAllChecked(true); });
    connect(AddNamedAction(popup, QStringLiteral("_InventoryUncheckAll"),
                           QStringLiteral("取消所有勾选")),
            &QAction::triggered, this, [model] { model->setAllChecked(false); });
    connect(AddNamedAction(popup, QStringLiteral("_InventoryCheckSelected"),
                           QStringLiteral("选中-勾选")),
            &QAction::triggered, this, [tickSelected] { tickSelected(true); });
    connect(AddNamedAction(popup, QStringLiteral("_InventoryUncheckSelected"),
                           QStringLiteral("选中-取消勾选")),
            &QAction::triggered, this, [tickSelected] { tickSelected(false); });
    popup->addSeparator();
    connect(AddNamedAction(popup, QStringLiteral("_InventoryDelete"), QStringLiteral("删除选中项")),
            &QAction::triggered, this, &WarehouseTab::deleteSelected);
    QMenu *copy = popup->addMenu(QStringLiteral("复制文本"));
    copy->setObjectName(QStringLiteral("_InventoryCopyMenu"));
    const CopyEntries entries = {{QStringLiteral("复制宝贝名称"), WarehouseList::kTitle},
                                 {QStringLiteral("复制商家编码"), WarehouseList::kOuterId},
                                 {QStringLiteral("复制上架时间"), WarehouseList::kListTime},
                                 {QStringLiteral("复制下架时间"), WarehouseList::kDelistTime},
                                 {QStringLiteral("剩余时间"), WarehouseList::kRemaining},
                                 {QStringLiteral("有效天数"), WarehouseList::kValidThru},
                                 {QStringLiteral("复制数量"), WarehouseList::kNum},
                                 {QStringLiteral("复制价格"), WarehouseList::kPrice},
                                 {QStringLiteral("复制商品数字ID"), WarehouseList::kNumIid},
                                 {QStringLiteral("复制卖家昵称"), WarehouseList::kNick}};
    AddCopyEntries(copy, QStringLiteral("_InventoryCopy"), entries, this,
                   [this](int subItem) { copyColumn(subItem); });
    connect(AddNamedAction(popup, QStringLiteral("_InventorySaveAs"),
                           QStringLiteral("选中项另存为...")),
            &QAction::triggered, this, &WarehouseTab::saveSelected);
    connect(AddNamedAction(popup, QStringLiteral("N74"), QStringLiteral("选中清除上架计划时间")),
            &QAction::triggered, this, &WarehouseTab::clearPlanTimes);
    connect(AddNamedAction(popup, QStringLiteral("_InventoryOpenPage"),
                           QStringLiteral("打开所选项网页地址")),
            &QAction::triggered, this, &WarehouseTab::openSelectedPage);
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this, popup](const QPoint &at) { popup->popup(m_list->viewport()->mapToGlobal(at)); });
}

std::vector<int> WarehouseTab::tickedRows() const
{
    std::vector<int> out;
    const std::vector<ListRow> &rows = m_list->listModel()->rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].checked)
            out.push_back(int(i));
    return out;
}

WarehouseQuery WarehouseTab::query(const QString &keyword) const
{
    WarehouseQuery q;
    for (int i = 0; i < 4; ++i)
        if (m_joins[i]->isChecked())
            q.join = WarehouseJoin(i);
    q.onlyOnSale = m_onlyOnSales->isChecked();
    q.keyword = keyword;
    q.nick = m_host.accounts ? m_host.accounts() : QString();
    return q;
}

bool WarehouseTab::reload(const QString &keyword)
{
    ProgressPanel *panel = m_host.panel;
    const bool showPanel = panel && panel->isHidden();
    if (showPanel) {
        panel->setCaptionText(QStringLiteral("读取数据中..."));
        panel->show();
    }
    QSqlDatabase db = Database::connection();
    WarehouseList::Result r = WarehouseList::load(db, query(keyword), QDateTime::currentDateTime());
    // One model reset; a failed read leaves an empty list and says why.
    m_list->listModel()->setRows(std::move(r.rows));
    updateTotals();
    if (showPanel)
        panel->hide();
    if (!r.ok)
        prompter().error(QStringLiteral("读取仓库宝贝失败.\r\n错误原因: ") + r.error);
    emit reloaded();
    return r.ok;
}

bool WarehouseTab::reloadWithTrimmedKeyword()
{
    return reload(Trim(m_keyword->text()));
}

void WarehouseTab::setLoggedIn(bool on)
{
    for (QWidget *w : {static_cast<QWidget *>(m_q), static_cast<QWidget *>(m_pageNo),
                       static_cast<QWidget *>(m_pageSize), static_cast<QWidget *>(m_download)})
        w->setEnabled(on);
}

QString WarehouseTab::titleFilter() const
{
    return Trim(m_q->text());
}

int WarehouseTab::pageNo() const
{
    return m_pageNo->value();
}

int WarehouseTab::pageSize() const
{
    return m_pageSize->value();
}

void WarehouseTab::definePlanTimes()
{
    const std::vector<int> ticked = tickedRows();
    if (ticked.empty()) {
        prompter().warn(QStringLiteral("请勾选要定义") + planWord() + QStringLiteral("的宝贝"));
        return;
    }
    if (!prompter().askYesNo(QStringLiteral("是否要对勾选的宝贝定义") + planWord() +
                             QStringLiteral("?")))
        return;
    PlanSchedule schedule;
    schedule.start = m_now->dateTime();
    schedule.end = m_end->time();
    schedule.intervalMinutes = m_interval->value();
    const std::vector<QDateTime> times = PlanTimes(schedule, int(ticked.size()));
    // The bottom-most ticked row gets the start time.
    ListModel *model = m_list->listModel();
    for (size_t i = 0; i < times.size(); ++i)
        model->setCell(ticked[ticked.size() - 1 - i], WarehouseList::kPlanTime,
                       times[i].toString(WarehouseList::kTimeFormat));
}

void WarehouseTab::clearPlanTimes()
{
    if (!prompter().askYesNo(QStringLiteral("是否要对选定的宝贝\"清除计划上架时间\"?")))
        return;
    for (int row : m_list->selectedRowIndices())
        m_list->listModel()->setCell(row, WarehouseList::kPlanTime, QString());
}

void WarehouseTab::deleteSelected()
{
    const std::vector<int> selected = m_list->selectedRowIndices();
    if (selected.empty()) {
        prompter().warn(QStringLiteral("请选择要删除的项"));
        m_list->setFocus();
        return;
    }
    const ListRow &first = m_list->listModel()->row(selected.front());
    const QString question =
        selected.size() == 1 ? QStringLiteral("是否要删除:") + first.cell(WarehouseList::kOuterId) +
                                   QLatin1Char('.') + first.caption
                             : QStringLiteral("是否要删除选中的 %1 条记录").arg(selected.size());
    if (!prompter().askYesNo(question))
        return;
    QList<qint64> keys;
    for (int row : selected) {
        bool ok = false;
        const qint64 key = m_list->listModel()->row(row).cell(WarehouseList::kKey).toLongLong(&ok);
        if (ok && !keys.contains(key))
            keys.append(key);
    }
    QSqlDatabase db = Database::connection();
    QString error;
    if (!DeleteWarehouseRows(db, keys, &error)) {
        prompter().error(QStringLiteral("删除失败.\r\n错误原因: ") + error);
        return;
    }
    reloadWithTrimmedKeyword();
}

void WarehouseTab::saveSelected()
{
    m_list->saveSelectedAs(QStringLiteral("sExport"), WarehouseList::kNick, true,
                           QStringLiteral("完成选中项另存为,请确认"));
}

void WarehouseTab::openSelectedPage()
{
    OpenNamedItemPage(m_list, WarehouseList::kNumIid);
}

void WarehouseTab::copyColumn(int subItem)
{
    m_list->copyColumn(subItem);
}

void WarehouseTab::sortByColumn(int column)
{
    m_list->sortByListColumn(column);
}

void WarehouseTab::updateTotals()
{
    m_totals->setText(QStringLiteral("  当前仓库显示 %1  项").arg(m_list->listModel()->rowCount()));
}

} // namespace sp
