#include "gui/target/comparisonfilterbar.h"

#include "core/db/sqlhelpers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace sp {

namespace {

struct ModeButton
{
    const char *name;
    const char16_t *caption;
};

// In the order of ComparisonMode.
constexpr ModeButton kModes[9] = {
    {"_chkstock1", u"显示所有"},
    {"_chkstock2", u"仅显示有库存差异的宝贝"},
    {"_chkstock3", u"仅显示无库存差异宝贝"},
    {"_chkstock4", u"源已下架的宝贝"},
    {"_chkstock5", u"源未下架目标已下架的宝贝"},
    {"_chkUsePrice", u"使用自定义商品价格列表"},
    {"_chkUseStock", u"使用自定义商品库存列表"},
    {"_chkbig", u"仅显示源价格大于目标价格"},
    {"_chksmall", u"仅显示源价格小于目标价格"},
};

} // namespace

ComparisonFilterBar::ComparisonFilterBar(QWidget *bar, QCheckBox *noShowOnly)
    : QObject(bar), m_bar(bar), m_noShowOnly(noShowOnly)
{
    auto *rows = qobject_cast<QVBoxLayout *>(bar->layout());
    auto *first = rows ? qobject_cast<QHBoxLayout *>(rows->itemAt(0)->layout()) : nullptr;
    Q_ASSERT(first);
    buildModes(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(6);
    rows->addLayout(second);
    buildSearch(second);
    connect(m_noShowOnly, &QCheckBox::clicked, this, [this] {
        followMode();
        emit modeClicked();
    });
    followMode();
}

QString ComparisonFilterBar::hintText()
{
    return QStringLiteral(
        "提示:只有当对方的店铺与自己的店铺宝贝关联值一致时,才会显示在目标“店铺宝贝"
        "(我的店铺)”的列表中,请维护好两边店铺的宝贝关联值。");
}

QString ComparisonFilterBar::stockCaption(StockUpdate mode, bool differing)
{
    if (mode == StockUpdate::Incremental)
        return differing ? QStringLiteral("仅显示未上传增量更新过宝贝")
                         : QStringLiteral("仅显示已上传增量更新过的宝贝");
    return differing ? QStringLiteral("仅显示有库存差异的宝贝")
                     : QStringLiteral("仅显示无库存差异宝贝");
}

void ComparisonFilterBar::buildModes(QHBoxLayout *row)
{
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < 9; ++i) {
        auto *r = new QRadioButton(QString::fromUtf16(kModes[i].caption), m_bar);
        r->setObjectName(QString::fromLatin1(kModes[i].name));
        group->addButton(r, i);
        connect(r, &QRadioButton::clicked, this, [this] {
            followMode();
            emit modeClicked();
        });
        m_modes[i] = r;
        row->insertWidget(i, r);
    }
    m_modes[int(ComparisonMode::Differing)]->setChecked(true);
    m_showPrice = new QCheckBox(QStringLiteral("只显示差异"), m_bar);
    m_showPrice->setObjectName(QStringLiteral("_chkShowPrice"));
    m_showPrice->setChecked(true);
    connect(m_showPrice, &QCheckBox::clicked, this, &ComparisonFilterBar::searchRequested);
    row->insertWidget(9, m_showPrice);
}

void ComparisonFilterBar::buildSearch(QHBoxLayout *row)
{
    m_hint = new QLabel(hintText(), m_bar);
    m_hint->setObjectName(QStringLiteral("_lblObjectHint"));
    m_hint->setWordWrap(true);
    QPalette red = m_hint->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_hint->setPalette(red);
    row->addWidget(m_hint, 1);

    m_searchOnly = new QCheckBox(QStringLiteral("仅搜索"), m_bar);
    m_searchOnly->setObjectName(QStringLiteral("chksearch1"));
    m_fields = new QComboBox(m_bar);
    m_fields->setObjectName(QStringLiteral("_fields1"));
    m_fields->addItems(ComparisonList::searchFields());
    m_fields->setCurrentIndex(ComparisonQuery().field);
    m_fields->setEnabled(false);
    // Only enables the field box; the next search uses it.
    connect(m_searchOnly, &QCheckBox::toggled, m_fields, &QWidget::setEnabled);
    m_keyword = new QLineEdit(m_bar);
    m_keyword->setObjectName(QStringLiteral("_ObjectKeyword"));
    m_keyword->setMinimumWidth(120);
    connect(m_keyword, &QLineEdit::returnPressed, this, &ComparisonFilterBar::searchRequested);
    m_search = new QPushButton(QStringLiteral("搜索"), m_bar);
    m_search->setObjectName(QStringLiteral("_ObjectSearch"));
    m_search->setAutoDefault(false);
    connect(m_search, &QPushButton::clicked, this, &ComparisonFilterBar::searchRequested);
    // The keyword box says what the search compares the keyword with.
    const auto hint = [this] {
        m_keyword->setPlaceholderText(m_searchOnly->isChecked()
                                          ? m_fields->currentText() + QStringLiteral(" 匹配")
                                          : QStringLiteral("包含"));
    };
    connect(m_searchOnly, &QCheckBox::toggled, this, hint);
    connect(m_fields, &QComboBox::currentIndexChanged, this, hint);
    hint();
    row->addWidget(m_searchOnly);
    row->addWidget(m_fields);
    row->addWidget(new QLabel(QStringLiteral("关键字:"), m_bar));
    row->addWidget(m_keyword);
    row->addWidget(m_search);
}

ComparisonMode ComparisonFilterBar::mode() const
{
    for (int i = 0; i < 9; ++i) {
        if (m_modes[i]->isChecked())
            return ComparisonMode(i);
    }
    return ComparisonMode::Differing;
}

void ComparisonFilterBar::setMode(ComparisonMode mode)
{
    m_modes[int(mode)]->setChecked(true);
    followMode();
}

bool ComparisonFilterBar::customListMode() const
{
    const ComparisonMode m = mode();
    return m == ComparisonMode::PriceList || m == ComparisonMode::StockList;
}

void ComparisonFilterBar::fill(ComparisonQuery &query) const
{
    query.mode = mode();
    query.priceDifferencesOnly = m_showPrice->isChecked();
    query.uniqueOnly = m_noShowOnly->isChecked();
    query.searchOnly = m_searchOnly->isChecked();
    query.field = m_fields->currentIndex();
}

QString ComparisonFilterBar::trimmedKeyword() const
{
    return Trim(m_keyword->text());
}

void ComparisonFilterBar::setStockUpdate(StockUpdate mode)
{
    m_modes[int(ComparisonMode::Differing)]->setText(stockCaption(mode, true));
    m_modes[int(ComparisonMode::Same)]->setText(stockCaption(mode, false));
}

void ComparisonFilterBar::followMode()
{
    m_showPrice->setEnabled(mode() == ComparisonMode::PriceList);
}

} // namespace sp
