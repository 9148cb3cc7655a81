#pragma once

#include "gui/lists/listmodel.h"

#include <QFrame>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QTabWidget;
class QTimeEdit;
class QToolBar;
class QVBoxLayout;

namespace sp {

class ListView;

// The target area _PanelObject: the target tool bar and the page control _ObjectPage with the
// comparison list, SKU options (hidden tab), formula tab, warehouse tab and advanced options.
// The Parts that own a tab add their controls to its layout.
class ObjectArea final : public QFrame
{
    Q_OBJECT
public:
    enum Tab { Comparison = 0, SkuOptions = 1, Formula = 2, Warehouse = 3, Advanced = 4 };

    ObjectArea(QToolBar *toolbar, QWidget *parent);

    // The comparison list's columns (_RzListViewTo), headers shown while the list is empty.
    static QList<ListColumn> comparisonColumns();

    QTabWidget *page() const { return m_page; }
    QVBoxLayout *tabLayout(Tab tab) const { return m_layouts[tab]; }
    ListView *comparisonList() const { return m_comparison; }
    ListView *warehouseList() const { return m_warehouse; }
    QWidget *filterBar() const { return m_filterBar; } // _PanelObjectBar
    QCheckBox *noShowOnly() const { return m_noShowOnly; }
    QDateTimeEdit *nowDatetime() const { return m_now; }
    QTimeEdit *endTime() const { return m_end; }
    QLabel *totals() const { return m_totals; }
    QLabel *updateLabel() const { return m_update; }
    QLabel *warehouseTotals() const { return m_warehouseTotals; } // _PanelInventory

private:
    QVBoxLayout *addTab(const QString &title, const QString &name);
    void buildComparisonTab();
    void buildWarehouseTab();
    void buildAdvancedTab();

    QTabWidget *m_page;
    QVBoxLayout *m_layouts[5] = {};
    ListView *m_comparison;
    ListView *m_warehouse;
    QWidget *m_filterBar = nullptr;
    QCheckBox *m_noShowOnly = nullptr;
    QDateTimeEdit *m_now = nullptr;
    QTimeEdit *m_end = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_update = nullptr;
    QLabel *m_warehouseTotals = nullptr;
};

} // namespace sp
