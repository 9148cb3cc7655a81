#include "gui/source/sourcelistview.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/lists/searchcontrols.h"
#include "gui/source/sourcelistcommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace sp {

namespace {

QList<ListColumn> sourceColumns()
{
    // Sub-item 13, the row's Uniqid, has no column.
    return {{QStringLiteral("宝贝名称"), 340},   {QStringLiteral("主商家编码"), 90},
            {QStringLiteral("颜色"), 120},       {QStringLiteral("SKU(尺码)"), 130},
            {QStringLiteral("数量"), 40},        {QStringLiteral("价格"), -1},
            {QStringLiteral("SKU商家编码"), 90}, {QStringLiteral("商品数字ID"), 80},
            {QStringLiteral("SKUID"), 1},        {QStringLiteral("状态"), 55},
            {QStringLiteral("卖家昵称"), -1},    {QStringLiteral("SKU属性值"), 0},
            {QStringLiteral("货号"), -1},        {QString(), 0}};
}

} // namespace

SourceListView::SourceListView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("_SourceListTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildFilterBar();
    layout->addWidget(m_filterBar);

    m_list = new ListView(QStringLiteral("_RzListView"), this);
    // "SKUID" is one pixel wide: present for copying, out of the way.
    m_list->header()->setMinimumSectionSize(0);
    m_list->setColumns(sourceColumns());
    // Image 0 an item of the shop's own, 1 a distribution (is_fenxiao) item.
    m_list->listModel()->setImages({style()->standardIcon(QStyle::SP_FileIcon),
                                    style()->standardIcon(QStyle::SP_FileLinkIcon)});
    m_list->setIconSize(QSize(16, 16));
    layout->addWidget(m_list, 1);
    m_commands = new SourceListCommands(m_list, this);
    connect(m_commands, &SourceListCommands::shownCountChanged, this,
            [this](int count) { m_totals->setText(SourceList::shownText(count)); });
    buildTotalsBar();
    setListShown(false);
}

void SourceListView::buildFilterBar()
{
    m_filterBar = new QWidget(this);
    m_filterBar->setObjectName(QStringLiteral("_SourcePanelTop"));
    auto *bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(4, 0, 4, 0);
    const QStringList captions = {QStringLiteral("显示所有"), QStringLiteral("仅有商家编码宝贝"),
                                  QStringLiteral("仅无商家编码宝贝"),
                                  QStringLiteral("仅目标店铺没有的宝贝")};
    for (int i = 0; i < 4; ++i) {
        m_filters[i] = new QRadioButton(captions.at(i), m_filterBar);
        m_filters[i]->setObjectName(QStringLiteral("_chkouterid%1").arg(i + 1));
        connect(m_filters[i], &QRadioButton::clicked, this, &SourceListView::search);
        bar->addWidget(m_filters[i]);
    }
    m_filters[1]->setChecked(true);
    m_easy = new QCheckBox(QStringLiteral("简易SKU(尺码)"), m_filterBar);
    m_easy->setObjectName(QStringLiteral("_chkEasy"));
    bar->addWidget(m_easy);
    bar->addStretch(1);

    const SearchControls search =
        AddSearchControls(bar, m_filterBar,
                          {QStringLiteral("chkSearch"), QStringLiteral("_fields"),
                           QStringLiteral("_SourceKeyword"), QStringLiteral("_SourceSearch")},
                          SourceList::searchFields(), SourceList::kDefaultField);
    m_searchOnly = search.searchOnly;
    m_fields = search.fields;
    m_keyword = search.keyword;
    m_searchButton = search.button;
    connect(m_keyword, &QLineEdit::returnPressed, this, &SourceListView::search);
    connect(m_searchButton, &QPushButton::clicked, this, &SourceListView::search);
}

void SourceListView::buildTotalsBar()
{
    auto *bar = new QFrame(this);
    bar->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    m_totals = new QLabel(QStringLiteral("  共 0 项"), bar);
    m_totals->setObjectName(QStringLiteral("_PanelSource_Total"));
    row->addWidget(m_totals, 1);
    m_update = new QLabel(bar);
    m_update->setObjectName(QStringLiteral("_lblSourceUpdate"));
    row->addWidget(m_update);
    bar->setFixedHeight(24);
    layout()->addWidget(bar);
}

bool SourceListView::isListShown() const
{
    return !m_list->isHidden();
}

void SourceListView::setListShown(bool shown)
{
    m_list->setVisible(shown);
    m_filterBar->setVisible(shown);
}

SourceQuery SourceListView::query(const QString &keyword) const
{
    SourceQuery q;
    for (int i = 0; i < 4; ++i) {
        if (m_filters[i]->isChecked())
            q.filter = SourceFilter(i);
    }
    q.searchOnly = m_searchOnly->isChecked();
    q.field = m_fields->currentIndex();
    q.keyword = keyword;
    q.association = m_host.association ? m_host.association() : 0;
    return q;
}

void SourceListView::search()
{
    GetData_TB_Source(Trim(m_keyword->text()));
}

void SourceListView::GetData_TB_Source(const QString &keyword)
{
    if (m_host.jobRunning && m_host.jobRunning())
        return;
    const SourceQuery q = query(keyword);
    if (m_host.enableControl)
        m_host.enableControl(false);
    ProgressPanel *panel = m_host.panel;
    if (panel) {
        panel->cancelButton()->hide();
        panel->setCaptionText(QStringLiteral("读取数据中..."));
        if (m_host.panelArea)
            panel->placeOver(m_host.panelArea());
        panel->show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    QString error;
    std::vector<ListRow> rows = SourceList(Database::connection()).rows(q, &error);
    const int count = int(rows.size());
    m_list->listModel()->setRows(std::move(rows));
    m_update->setText(QStringLiteral("源宝贝库存更新时间:") +
                      Settings(Database::connection()).text(Setting::LastSourceDownload));
    if (panel) {
        panel->hide();
        panel->cancelButton()->show();
    }
    m_totals->setText(SourceList::shownText(count));
    if (isListShown() && q.filter == SourceFilter::All)
        GetTotal_Source();
    if (m_host.enableControl)
        m_host.enableControl(true);
    if (!error.isEmpty())
        prompter().error(error);
}

void SourceListView::GetTotal_Source()
{
    QString error;
    const SourceTotals t = SourceList(Database::connection()).totals(&error);
    if (!error.isEmpty()) {
        prompter().error(error);
        return;
    }
    m_totals->setText(SourceList::totalsText(t));
    m_update->setText(QStringLiteral("更新时间:") +
                      Settings(Database::connection()).text(Setting::LastSourceDownload));
}

} // namespace sp
