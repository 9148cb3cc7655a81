#pragma once

#include <QFrame>

class QCheckBox;
class QLabel;
class QTabWidget;
class QVBoxLayout;

namespace sp {

class ListView;
class SourceListView;

// The upper area _PanelSource: the page control _SourcePage with the source item list, the
// custom price list and the custom stock list, each with its totals bar. The Parts that own
// a list add their filter controls to the page's layout and their columns to the view.
class SourceArea final : public QFrame
{
    Q_OBJECT
public:
    explicit SourceArea(QWidget *parent);

    QTabWidget *page() const { return m_page; }
    // The first tab: the source item list with its filter bar and totals bar.
    SourceListView *sourceView() const { return m_sourceView; }
    ListView *sourceList() const;
    ListView *priceList() const { return m_price; }
    ListView *stockList() const { return m_stock; }
    QWidget *filterBar() const; // _SourcePanelTop
    QCheckBox *easySku() const;
    QLabel *totals() const;
    QLabel *updateLabel() const;

    // Shrinks the area to its totals bar (plus 5 pixels and the tab strip).
    void collapse();
    // The height of the area while the source list is shown.
    void expand(int height = 319);

private:
    QWidget *addTab(const QString &title, QVBoxLayout *&layout);
    QLabel *addTotalsBar(QVBoxLayout *layout, const QString &name, QLabel **update = nullptr);

    QTabWidget *m_page;
    SourceListView *m_sourceView;
    ListView *m_price;
    ListView *m_stock;
};

} // namespace sp
