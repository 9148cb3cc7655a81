#pragma once

#include "core/target/comparison.h"

#include <QObject>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace sp {

// The comparison list's filter bar _PanelObjectBar: the nine view modes, "只显示差异",
// "不显示不是唯一关联值的宝贝", the hint in red and the search controls. It builds its controls
// into the bar the target area lays out and says when the list has to be rebuilt.
class ComparisonFilterBar final : public QObject
{
    Q_OBJECT
public:
    // bar: _PanelObjectBar, whose layout holds a first row with _NoShowOnly in it.
    ComparisonFilterBar(QWidget *bar, QCheckBox *noShowOnly);

    ComparisonMode mode() const;
    void setMode(ComparisonMode mode);
    // A custom price or stock list drives the view (no formulas then).
    bool customListMode() const;
    // The bar's share of the query: mode, options and search settings (not the keyword).
    void fill(ComparisonQuery &query) const;
    // The keyword box text with blanks and control characters trimmed.
    QString trimmedKeyword() const;

    // The captions of _chkstock2 and _chkstock3 for the stock update mode.
    void setStockUpdate(StockUpdate mode);

    QWidget *bar() const { return m_bar; }
    QRadioButton *modeButton(ComparisonMode mode) const { return m_modes[int(mode)]; }
    QCheckBox *showPriceDifferences() const { return m_showPrice; }
    QCheckBox *noShowOnly() const { return m_noShowOnly; }
    QLineEdit *keyword() const { return m_keyword; }

    static QString hintText();
    static QString stockCaption(StockUpdate mode, bool differing);

signals:
    // A mode or _NoShowOnly was clicked: the formula tab follows customListMode(), then the
    // list is rebuilt.
    void modeClicked();
    // "只显示差异", "搜索" or Enter in the keyword box.
    void searchRequested();

private:
    // The stock filters in `row`, the list and price filters in `second` (one row of all nine
    // would make the window wider than a screen).
    void buildModes(QHBoxLayout *row, QHBoxLayout *second);
    void buildSearch(QHBoxLayout *row);
    void followMode();

    QWidget *m_bar;
    QCheckBox *m_noShowOnly;
    QRadioButton *m_modes[9] = {};
    QCheckBox *m_showPrice = nullptr;
    QLabel *m_hint = nullptr;
    QCheckBox *m_searchOnly = nullptr;
    QComboBox *m_fields = nullptr;
    QLineEdit *m_keyword = nullptr;
    QPushButton *m_search = nullptr;
};

} // namespace sp
