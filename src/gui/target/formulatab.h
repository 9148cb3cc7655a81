#pragma once

#include "core/target/formulasettings.h"

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace sp {

class FormulaEdit;

// The custom formula tab _TabSheetFormula: the quantity and price formulas "source × M + S"
// with their roundings, the tab caption saying whether one is on, the unsaved-changes mark and
// "保存设置". The comparison list reads settings() each time it builds.
class FormulaTab final : public QWidget
{
    Q_OBJECT
public:
    // page/tabIndex: the tab whose caption follows the formulas.
    FormulaTab(QTabWidget *page, int tabIndex, QWidget *parent = nullptr);

    // The formulas the controls stand for.
    FormulaSettings settings() const;
    void setSettings(const FormulaSettings &settings);

    // GetFormula: loads the stored formulas into the controls and clears the mark. A stored
    // row that cannot be read is said once per run.
    void GetFormula();
    // SetFormula: stores the controls' formulas and clears the mark; the failure is shown.
    bool SetFormula();
    // ShowFormulaTag.
    void ShowFormulaTag();

    // FormulaDirty: changed and not saved.
    bool isDirty() const { return m_dirty; }

    static QString captionText(bool on);

signals:
    // "保存设置" stored the formulas: the list built with the old ones is out of date.
    void saved();

private:
    void buildQuantityRow(QGridLayout *grid);
    void buildPriceRow(QGridLayout *grid);
    void follow();
    void markDirty();
    void saveClicked();

    QTabWidget *m_page;
    int m_tabIndex;
    QCheckBox *m_quantityOn = nullptr;
    QLabel *m_quantityLabel = nullptr;
    FormulaEdit *m_quantityM = nullptr;
    FormulaEdit *m_quantityS = nullptr;
    QRadioButton *m_quantityNearest = nullptr;
    QRadioButton *m_quantityDrop = nullptr;
    QCheckBox *m_priceOn = nullptr;
    QLabel *m_priceLabel = nullptr;
    FormulaEdit *m_priceM = nullptr;
    FormulaEdit *m_priceS = nullptr;
    QRadioButton *m_priceCent = nullptr;
    QRadioButton *m_priceNearest = nullptr;
    QRadioButton *m_priceDrop = nullptr;
    QPushButton *m_save = nullptr;
    bool m_dirty = false;
    bool m_warned = false;
};

} // namespace sp
