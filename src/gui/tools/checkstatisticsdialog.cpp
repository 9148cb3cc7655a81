#include "gui/tools/checkstatisticsdialog.h"

#include "core/base/prompter.h"
#include "core/db/backgroundreader.h"
#include "core/db/database.h"
#include "core/tools/checkkey.h"
#include "gui/lists/listview.h"
#include "gui/source/itemlistcommands.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sp {

namespace {

const QColor kRed(255, 0, 0);

QList<ListColumn> statisticsColumns(int association)
{
    return {{QStringLiteral("NO"), 40},
            {CheckKey::caption(association), 120},
            {QStringLiteral("源:个数"), 70},
            {QStringLiteral("目标:个数"), 70}};
}

QList<ListColumn> detailColumns(int association)
{
    // The source details' twin flag has no column.
    return {{QStringLiteral("NO"), 40},
            {CheckKey::caption(association), 120},
            {QStringLiteral("颜色"), 120},
            {QStringLiteral("SKU尺码"), 90}};
}

// The radio buttons' captions follow the key column (_optotal1, _optotal2) and name the source
// (_OP1, _OP2; Label1 repeats the chosen one).
QString sourceKeysCaption(int association)
{
    return CheckKey::byArticleNumber(association) ? QStringLiteral("以源货号统计")
                                                  : QStringLiteral("以源主商家编码统计");
}

QString targetKeysCaption(int association)
{
    return CheckKey::byArticleNumber(association) ? QStringLiteral("以目标货号统计")
                                                  : QStringLiteral("以目标主商家编码统计");
}

QString sourceCaption(CheckSource source)
{
    return source == CheckSource::StockList ? QStringLiteral("自定义商品库存列表")
                                            : QStringLiteral("源宝贝列表(对方店铺)");
}

void attachPopup(ListView *list, QMenu *menu)
{
    QObject::connect(
        list, &QWidget::customContextMenuRequested, menu,
        [list, menu](const QPoint &at) { menu->popup(list->viewport()->mapToGlobal(at)); });
}

QRadioButton *radio(const QString &name, const QString &caption, QWidget *parent)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(name);
    return r;
}

QLabel *label(const QString &name, const QString &caption, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    return l;
}

} // namespace

CheckStatisticsDialog::CheckStatisticsDialog(CheckToolsHost host, QWidget *parent)
    : QDialog(parent), m_host(std::move(host))
{
    setObjectName(QStringLiteral("TfrmTotalForm"));
    setWindowTitle(QStringLiteral("源与目标宝贝检查统计工具"));
    setWindowModality(Qt::ApplicationModal);
    resize(900, 560);
    auto *layout = new QVBoxLayout(this);

    auto *options = new QHBoxLayout;
    auto *sourceBox = new QGroupBox(QStringLiteral("源数据"), this);
    sourceBox->setObjectName(QStringLiteral("GroupBox1"));
    auto *sourceRow = new QHBoxLayout(sourceBox);
    m_op1 = radio(QStringLiteral("_OP1"), sourceCaption(CheckSource::SourceShop), sourceBox);
    m_op2 = radio(QStringLiteral("_OP2"), sourceCaption(CheckSource::StockList), sourceBox);
    m_op1->setChecked(true);
    sourceRow->addWidget(m_op1);
    sourceRow->addWidget(m_op2);
    options->addWidget(sourceBox);

    auto *sideBox = new QWidget(this);
    sideBox->setObjectName(QStringLiteral("_PanelTotal"));
    auto *sideRow = new QHBoxLayout(sideBox);
    m_only = new QCheckBox(QStringLiteral("只显示存在差异的宝贝"), sideBox);
    m_only->setObjectName(QStringLiteral("_chkOnly"));
    m_total1 = radio(QStringLiteral("_optotal1"), sourceKeysCaption(0), sideBox);
    m_total2 = radio(QStringLiteral("_optotal2"), targetKeysCaption(0), sideBox);
    m_total1->setChecked(true);
    auto *sides = new QButtonGroup(sideBox);
    sides->addButton(m_total1);
    sides->addButton(m_total2);
    sideRow->addWidget(m_only);
    sideRow->addWidget(m_total1);
    sideRow->addWidget(m_total2);
    options->addWidget(sideBox);
    options->addStretch(1);
    layout->addLayout(options);

    auto *body = new QHBoxLayout;
    m_statistics = new ListView(QStringLiteral("_RzListView"), this);
    m_statistics->listModel()->setForeground([](const ListRow &row) -> std::optional<QColor> {
        if (CheckStatistics::differs(row))
            return kRed;
        return std::nullopt;
    });
    body->addWidget(m_statistics, 1);

    auto *details = new QVBoxLayout;
    details->addWidget(
        label(QStringLiteral("Label3"), QStringLiteral("请双击列表项,显示明细:"), this));
    m_sourceTitle = label(QStringLiteral("Label1"), m_op1->text(), this);
    details->addWidget(m_sourceTitle);
    m_sourceDetails = new ListView(QStringLiteral("_RzListViewSource"), this);
    m_sourceDetails->listModel()->setForeground([](const ListRow &row) -> std::optional<QColor> {
        if (CheckStatistics::lacksTwin(row))
            return kRed;
        return std::nullopt;
    });
    details->addWidget(m_sourceDetails, 1);
    details->addWidget(
        label(QStringLiteral("Label2"), QStringLiteral("目标店铺(我的店铺):"), this));
    m_targetDetails = new ListView(QStringLiteral("_RzListViewObject"), this);
    details->addWidget(m_targetDetails, 1);
    body->addLayout(details, 1);
    layout->addLayout(body, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QStringLiteral("Button1"));
    m_cancel->setAutoDefault(false);
    bottom->addWidget(m_cancel);
    layout->addLayout(bottom);

    for (ListView *list : {m_statistics, m_sourceDetails, m_targetDetails})
        list->setColumns(list == m_statistics ? statisticsColumns(0) : detailColumns(0));
    buildPopups();

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::close);
    connect(m_only, &QCheckBox::clicked, this, &CheckStatisticsDialog::optionClicked);
    connect(m_total1, &QRadioButton::clicked, this, &CheckStatisticsDialog::optionClicked);
    connect(m_total2, &QRadioButton::clicked, this, &CheckStatisticsDialog::optionClicked);
    connect(m_op1, &QRadioButton::clicked, this, &CheckStatisticsDialog::sourceClicked);
    connect(m_op2, &QRadioButton::clicked, this, &CheckStatisticsDialog::sourceClicked);
    connect(m_statistics, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex &index) { showDetails(index.row()); });
}

void CheckStatisticsDialog::buildPopups()
{
    m_statisticsPopup = new QMenu(this);
    m_statisticsPopup->setObjectName(QStringLiteral("PopupMenu1"));
    connect(AddNamedAction(m_statisticsPopup, QStringLiteral("N1"),
                           QStringLiteral("复制主商家编码(&C)    ")),
            &QAction::triggered, this, &CheckStatisticsDialog::copyKeys);
    connect(
        AddNamedAction(m_statisticsPopup, QStringLiteral("URL1"), QStringLiteral("复制URL链接")),
        &QAction::triggered, this, &CheckStatisticsDialog::copyUrls);
    attachPopup(m_statistics, m_statisticsPopup);

    const CopyEntries entries = {{QStringLiteral("复制 商家编码"), CheckStatistics::kKey},
                                 {QStringLiteral("复制 颜色"), CheckStatistics::kColor},
                                 {QStringLiteral("复制 SKU尺码"), CheckStatistics::kSku}};
    m_sourcePopup = new QMenu(this);
    m_sourcePopup->setObjectName(QStringLiteral("PopupMenu2"));
    AddCopyEntries(m_sourcePopup, QStringLiteral("_SourceCopy"), entries, this,
                   [this](int tag) { m_sourceDetails->copyColumn(tag); });
    attachPopup(m_sourceDetails, m_sourcePopup);
    m_targetPopup = new QMenu(this);
    m_targetPopup->setObjectName(QStringLiteral("PopupMenu3"));
    AddCopyEntries(m_targetPopup, QStringLiteral("_ObjectCopy"), entries, this,
                   [this](int tag) { m_targetDetails->copyColumn(tag); });
    attachPopup(m_targetDetails, m_targetPopup);
}

void CheckStatisticsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_host.applyColours)
        m_host.applyColours(this);
    FormShow();
}

void CheckStatisticsDialog::FormShow()
{
    m_association = m_host.query ? m_host.query().association : 0;
    m_total1->setText(sourceKeysCaption(m_association));
    m_total2->setText(targetKeysCaption(m_association));
    m_statistics->setColumns(statisticsColumns(m_association));
    m_sourceDetails->setColumns(detailColumns(m_association));
    m_targetDetails->setColumns(detailColumns(m_association));
    // The rows of a key from the last showing may not be there any more.
    clearDetails();
    GetTotalData();
}

CheckStatisticsQuery CheckStatisticsDialog::query() const
{
    CheckStatisticsQuery q;
    q.association = m_association;
    q.accounts = m_host.query ? m_host.query().accounts : QString();
    q.source = m_op2->isChecked() ? CheckSource::StockList : CheckSource::SourceShop;
    q.keys = m_total2->isChecked() ? CheckKeys::Target : CheckKeys::Source;
    q.differingOnly = m_only->isChecked();
    return q;
}

BackgroundReader *CheckStatisticsDialog::reader()
{
    if (!m_reader) {
        m_reader = new BackgroundReader(Database::connection().databaseName(),
                                        QStringLiteral("CheckStatistics"), this);
        connect(m_reader, &BackgroundReader::failed, this,
                [this](quint64, const QString &error) { readFailed(error); });
    }
    return m_reader;
}

bool CheckStatisticsDialog::isLoading() const
{
    return m_reader && m_reader->isReading();
}

void CheckStatisticsDialog::readFailed(const QString &error)
{
    if (m_readingStatistics)
        m_statistics->listModel()->clear();
    m_readingStatistics = false;
    prompter().error(error);
    emit loaded();
}

void CheckStatisticsDialog::GetTotalData()
{
    const CheckStatisticsQuery q = query();
    m_readingStatistics = true;
    reader()->read([q](const QSqlDatabase &db) { return CheckStatistics(db).rows(q); },
                   [this](quint64, CheckStatistics::Rows &&r) {
                       m_readingStatistics = false;
                       m_statistics->listModel()->setRows(std::move(r.rows));
                       if (!r.error.isEmpty())
                           prompter().error(r.error);
                       emit loaded();
                   });
}

void CheckStatisticsDialog::showDetails(int row)
{
    if (m_readingStatistics || row < 0 || row >= m_statistics->listModel()->rowCount())
        return;
    clearDetails();
    const QString key = m_statistics->listModel()->row(row).cell(CheckStatistics::kKey);
    const CheckStatisticsQuery q = query();
    reader()->read([q, key](const QSqlDatabase &db) { return CheckStatistics(db).details(q, key); },
                   [this](quint64, CheckStatistics::Details &&d) {
                       if (d.error.isEmpty()) {
                           m_sourceDetails->listModel()->setRows(std::move(d.source));
                           m_targetDetails->listModel()->setRows(std::move(d.target));
                       } else {
                           prompter().error(d.error);
                       }
                       emit loaded();
                   });
}

void CheckStatisticsDialog::copyKeys()
{
    m_statistics->copyColumn(CheckStatistics::kKey);
}

void CheckStatisticsDialog::copyUrls()
{
    // The rows the keys come from may be replaced by a read on its way.
    if (isLoading())
        return;
    QStringList keys;
    for (const ListRow *row : m_statistics->selectedListRows())
        keys << row->cell(CheckStatistics::kKey);
    if (keys.isEmpty())
        return;
    struct Pages
    {
        QStringList pages;
        QString error;
    };
    const int association = m_association;
    reader()->read(
        [association, keys](const QSqlDatabase &db) {
            Pages p;
            p.pages = CheckStatistics(db).itemPages(association, keys, &p.error);
            return p;
        },
        [this](quint64, Pages &&p) {
            if (!p.error.isEmpty())
                prompter().error(p.error);
            else if (!p.pages.isEmpty())
                prompter().setClipboardText(p.pages.join(QStringLiteral("\r\n")));
            emit loaded();
        });
}

void CheckStatisticsDialog::optionClicked()
{
    clearDetails();
    GetTotalData();
}

void CheckStatisticsDialog::sourceClicked()
{
    m_sourceTitle->setText(m_op2->isChecked() ? m_op2->text() : m_op1->text());
    clearDetails();
    GetTotalData();
}

void CheckStatisticsDialog::clearDetails()
{
    m_sourceDetails->listModel()->clear();
    m_targetDetails->listModel()->clear();
}

} // namespace sp
