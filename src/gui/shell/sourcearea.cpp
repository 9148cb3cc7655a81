#include "gui/shell/sourcearea.h"

#include "gui/lists/listview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sp {

SourceArea::SourceArea(QWidget *parent)
    : QFrame(parent), m_page(new QTabWidget(this)),
      m_source(new ListView(QStringLiteral("_RzListView"))),
      m_price(new ListView(QStringLiteral("_RzListViewPrice"))),
      m_stock(new ListView(QStringLiteral("_RzListViewStock"))), m_filterBar(new QWidget),
      m_easy(new QCheckBox(QStringLiteral("简易SKU(尺码)")))
{
    setObjectName(QStringLiteral("_PanelSource"));
    m_page->setObjectName(QStringLiteral("_SourcePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);

    QVBoxLayout *layout = nullptr;
    addTab(QStringLiteral(" 源:宝贝列表(对方的店铺)"), layout);
    m_filterBar->setObjectName(QStringLiteral("_SourcePanelTop"));
    auto *bar = new QHBoxLayout(m_filterBar);
    bar->setContentsMargins(4, 0, 4, 0);
    m_easy->setObjectName(QStringLiteral("_chkEasy"));
    bar->addWidget(m_easy);
    bar->addStretch(1);
    m_filterBar->hide();
    layout->addWidget(m_filterBar);
    layout->addWidget(m_source, 1);
    m_source->hide();
    layout->addStretch(0);
    m_totals = addTotalsBar(layout, QStringLiteral("_PanelSource_Total"), &m_update);
    m_update->setObjectName(QStringLiteral("_lblSourceUpdate"));

    addTab(QStringLiteral("自宝义商品价格列表"), layout);
    layout->addWidget(m_price, 1);
    addTotalsBar(layout, QStringLiteral("_PanelSource_Total_Price"));

    addTab(QStringLiteral("自宝义商品库存列表"), layout);
    layout->addWidget(m_stock, 1);
    addTotalsBar(layout, QStringLiteral("_PanelSource_Total_Stock"));
}

QWidget *SourceArea::addTab(const QString &title, QVBoxLayout *&layout)
{
    auto *page = new QWidget;
    layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_page->addTab(page, title);
    return page;
}

QLabel *SourceArea::addTotalsBar(QVBoxLayout *layout, const QString &name, QLabel **update)
{
    auto *bar = new QFrame;
    bar->setFrameShape(QFrame::StyledPanel);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    auto *caption = new QLabel(QStringLiteral("  共 0 项"), bar);
    caption->setObjectName(name);
    row->addWidget(caption, 1);
    if (update) {
        *update = new QLabel(bar);
        row->addWidget(*update);
    }
    bar->setFixedHeight(24);
    layout->addWidget(bar);
    return caption;
}

void SourceArea::collapse()
{
    setFixedHeight(24 + 5 + m_page->tabBar()->sizeHint().height());
}

void SourceArea::expand(int height)
{
    setFixedHeight(height);
}

} // namespace sp
