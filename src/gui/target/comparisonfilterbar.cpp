#include "gui/target/comparisonfilterbar.h"

#include "core/base/texthelpers.h"
#include "gui/lists/searchcontrols.h"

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

    const SearchControls search =
        AddSearchControls(row, m_bar,
                          {QStringLiteral("chksearch1"), QStringLiteral("_fields1"),
                           QStringLiteral("_ObjectKeyword"), QStringLiteral("_ObjectSearch")},
                          ComparisonList::searchFields(), ComparisonQuery().field);
    m_searchOnly = search.searchOnly;
    m_fields = search.fields;
    m_keyword = search.keyword;
    m_search = search.button;
    m_keyword->setMinimumWidth(120);
    connect(m_keyword, &QLineEdit::returnPressed, this, &ComparisonFilterBar::searchRequested);
    connect(m_search, &QPushButton::clicked, this, &ComparisonFilterBar::searchRequested);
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
