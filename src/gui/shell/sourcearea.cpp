#include "gui/shell/sourcearea.h"

#include "gui/lists/listview.h"
#include "gui/source/sourcelistview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace sp {

SourceArea::SourceArea(QWidget *parent)
    : QFrame(parent), m_page(new QTabWidget(this)), m_sourceView(new SourceListView),
      m_price(new ListView(QStringLiteral("_RzListViewPrice"))),
      m_stock(new ListView(QStringLiteral("_RzListViewStock")))
{
    setObjectName(QStringLiteral("_PanelSource"));
    m_page->setObjectName(QStringLiteral("_SourcePage"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_page);

    QVBoxLayout *layout = nullptr;
    addTab(QStringLiteral(" 源:宝贝列表(对方的店铺)"), layout);
    layout->addWidget(m_sourceView, 1);

    addTab(QStringLiteral("自宝义商品价格列表"), layout);
    layout->addWidget(m_price, 1);
    addTotalsBar(layout, QStringLiteral("_PanelSource_Total_Price"));

    addTab(QStringLiteral("自宝义商品库存列表"), layout);
    layout->addWidget(m_stock, 1);
    addTotalsBar(layout, QStringLiteral("_PanelSource_Total_Stock"));
}

ListView *SourceArea::sourceList() const
{
    return m_sourceView->list();
}

QWidget *SourceArea::filterBar() const
{
    return m_sourceView->filterBar();
}

QCheckBox *SourceArea::easySku() const
{
    return m_sourceView->easySku();
}

QLabel *SourceArea::totals() const
{
    return m_sourceView->totals();
}

QLabel *SourceArea::updateLabel() const
{
    return m_sourceView->updateLabel();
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
