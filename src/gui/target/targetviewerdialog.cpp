#include "gui/target/targetviewerdialog.h"

#include "core/base/prompter.h"
#include "core/base/timing.h"
#include "core/db/database.h"
#include "gui/jobs/progresspanel.h"
#include "gui/lists/listview.h"
#include "gui/source/addressselection.h"
#include "gui/source/itemlistcommands.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace sp {

namespace {

QList<ListColumn> viewerColumns()
{
    // Sub-item 12, the row's Uniqid, has no column.
    return {{QStringLiteral("淘宝会员号"), 100}, {QStringLiteral("宝贝名称"), 250},
            {QStringLiteral("主商家编码"), 90},  {QStringLiteral("颜色"), 140},
            {QStringLiteral("SKU(尺码)"), 130},  {QStringLiteral("数量"), 40},
            {QStringLiteral("价格"), 50},        {QStringLiteral("SKU商家编码"), 90},
            {QStringLiteral("商品数字ID"), 1},   {QStringLiteral("SKUID"), 1},
            {QStringLiteral("状态"), 50},        {QStringLiteral("sku属性值"), 0},
            {QStringLiteral("货号"), 62}};
}

} // namespace

TargetViewerDialog::TargetViewerDialog(TargetViewerHost host, QWidget *parent)
    : QDialog(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("TfrmTB_Object"));
    setWindowTitle(QStringLiteral("目标店铺(我的店铺)已下载数据"));
    setWindowModality(Qt::ApplicationModal);
    resize(960, 560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();

    m_list = new ListView(QStringLiteral("_RzListViewTo"), this);
    m_list->listModel()->setCheckable(true);
    m_list->header()->setMinimumSectionSize(0);
    m_list->setColumns(viewerColumns());
    m_list->setSortOnHeaderClick(false);
    m_list->listModel()->setImages({style()->standardIcon(QStyle::SP_FileIcon),
                                    style()->standardIcon(QStyle::SP_FileLinkIcon)});
    m_list->setIconSize(QSize(16, 16));
    layout->addWidget(m_list, 1);

    m_totals = new QLabel(TargetViewer::shownText(0), this);
    m_totals->setObjectName(QStringLiteral("_PanelObject_Total"));
    m_totals->setFrameShape(QFrame::StyledPanel);
    m_totals->setFixedHeight(24);
    layout->addWidget(m_totals);

    m_panel = new ProgressPanel(QStringLiteral("_ProcessPanel"), QStringLiteral("_lblCaption2"),
                                QStringLiteral("lblTry"), QStringLiteral("_Cancel"), this);
    m_panel->cancelButton()->hide();

    buildPopup();
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });

    m_loadTimer.setSingleShot(true);
    connect(&m_loadTimer, &QTimer::timeout, this, &TargetViewerDialog::reload);
}

void TargetViewerDialog::buildToolBar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("_ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QAction *close = bar->addAction(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("_Close"));
    connect(close, &QAction::triggered, this, &QDialog::close);
    QAction *refresh = bar->addAction(QStringLiteral("刷新"));
    refresh->setObjectName(QStringLiteral("_refresh"));
    connect(refresh, &QAction::triggered, this, &TargetViewerDialog::reload);
    bar->addSeparator();

    auto *search = new QWidget(bar);
    search->setObjectName(QStringLiteral("_SearchPanel"));
    auto *row = new QHBoxLayout(search);
    row->setContentsMargins(4, 0, 4, 0);
    row->addWidget(new QLabel(QStringLiteral("关键字:"), search));
    m_keyword = new QLineEdit(search);
    m_keyword->setObjectName(QStringLiteral("_ObjectKeyword"));
    connect(m_keyword, &QLineEdit::returnPressed, this, &TargetViewerDialog::reload);
    row->addWidget(m_keyword);
    m_search = new QPushButton(QStringLiteral("搜索"), search);
    m_search->setObjectName(QStringLiteral("_ObjectSearch"));
    m_search->setAutoDefault(false);
    connect(m_search, &QPushButton::clicked, this, &TargetViewerDialog::reload);
    row->addWidget(m_search);
    m_rows200 = new QCheckBox(QStringLiteral("只显示前200行"), search);
    m_rows200->setObjectName(QStringLiteral("_chkrows200"));
    m_rows200->setChecked(true);
    connect(m_rows200, &QCheckBox::clicked, this, &TargetViewerDialog::reload);
    row->addWidget(m_rows200);
    m_searchOnly = new QCheckBox(QStringLiteral("仅搜索"), search);
    m_searchOnly->setObjectName(QStringLiteral("chkSearch"));
    row->addWidget(m_searchOnly);
    m_fields = new QComboBox(search);
    m_fields->setObjectName(QStringLiteral("_fields"));
    m_fields->addItems(TargetViewer::searchFields());
    m_fields->setCurrentIndex(TargetViewer::kDefaultField);
    m_fields->setEnabled(false);
    // Ticking only enables the field box; the next search uses it.
    connect(m_searchOnly, &QCheckBox::toggled, m_fields, &QWidget::setEnabled);
    row->addWidget(m_fields);
    bar->addWidget(search);
    layout()->addWidget(bar);
}

void TargetViewerDialog::buildPopup()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("_PopupMenuViewer"));
    connect(AddNamedAction(m_popup, QStringLiteral("_ViewerSelectAll"), QStringLiteral("全选")),
            &QAction::triggered, m_list, &ListView::selectAllRows);
    QMenu *copy = m_popup->addMenu(QStringLiteral("复制文本"));
    copy->setObjectName(QStringLiteral("_ViewerCopyMenu"));
    const CopyEntries entries = {{QStringLiteral("复制宝贝名称"), TargetViewer::kTitle},
                                 {QStringLiteral("复制主商家编码"), TargetViewer::kOuterId},
                                 {QStringLiteral("复制颜色"), TargetViewer::kColor},
                                 {QStringLiteral("复制SKU(尺码)"), TargetViewer::kSku},
                                 {QStringLiteral("复制数量"), TargetViewer::kNum},
                                 {QStringLiteral("复制价格"), TargetViewer::kPrice},
                                 {QStringLiteral("复制SKU商家编码"), TargetViewer::kOuterIdSku},
                                 {QStringLiteral("复制商品数字ID"), TargetViewer::kNumIid},
                                 {QStringLiteral("复制SKUID"), TargetViewer::kSkuId},
                                 {QStringLiteral("复制货号"), TargetViewer::kOldCode},
                                 {QStringLiteral("复制URL链接"), kUrlTag}};
    AddCopyEntries(copy, QStringLiteral("_ViewerCopy"), entries, this,
                   [this](int tag) { copyByTag(tag); });
    connect(AddNamedAction(m_popup, QStringLiteral("_ViewerOpenPage"),
                           QStringLiteral("打开所选项网页地址")),
            &QAction::triggered, this, &TargetViewerDialog::openSelectedPage);
}

void TargetViewerDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_host.applyColours)
        m_host.applyColours(this);
    m_loadTimer.start(Timing::ms(200));
}

TargetViewerQuery TargetViewerDialog::query(const QString &keyword) const
{
    TargetViewerQuery q;
    q.accounts = m_host.accounts ? m_host.accounts() : QString();
    q.searchOnly = m_searchOnly->isChecked();
    q.field = m_fields->currentIndex();
    q.keyword = keyword;
    q.firstRowsOnly = m_rows200->isChecked();
    return q;
}

void TargetViewerDialog::reload()
{
    m_loadTimer.stop();
    GetData_TB_Object(m_keyword->text());
}

void TargetViewerDialog::GetData_TB_Object(const QString &keyword)
{
    if (m_panel->isVisible())
        return;
    m_panel->setCaptionText(QStringLiteral("读取数据中..."));
    m_panel->centreIn(m_list->geometry());
    m_panel->show();
    // Paint the panel; the input stays with the window until the rows are in.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QString error;
    std::vector<ListRow> rows = TargetViewer(Database::connection()).rows(query(keyword), &error);
    const int count = int(rows.size());
    m_list->listModel()->setRows(std::move(rows));
    m_totals->setText(TargetViewer::shownText(count));
    m_panel->hide();
    if (!error.isEmpty())
        prompter().error(error);
}

void TargetViewerDialog::copyByTag(int tag)
{
    if (tag == kUrlTag)
        copyUrls();
    else
        CopyText_Object(tag);
}

void TargetViewerDialog::CopyText_Object(int column)
{
    m_list->copyColumn(column);
}

void TargetViewerDialog::copyUrls()
{
    CopyItemPages(m_list, TargetViewer::kNumIid);
}

void TargetViewerDialog::openSelectedPage()
{
    OpenNamedItemPage(m_list, TargetViewer::kNumIid);
}

} // namespace sp
