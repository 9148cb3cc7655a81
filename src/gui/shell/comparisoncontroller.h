#pragma once

#include <QObject>

namespace sp {

class ComparisonFilterBar;
class ComparisonView;
class FormulaTab;
class MainWindow;

// The main window's side of the comparison list and the formula tab: the association box
// _Uniqid and its question, "刷新", the tab changes of _ObjectPage with the unsaved-formula
// question, ShowHideObjectOption, and the reloads the window asks for.
class ComparisonController final : public QObject
{
    Q_OBJECT
public:
    explicit ComparisonController(MainWindow *window);

    ComparisonView *view() const { return m_view; }
    FormulaTab *formulas() const { return m_formulas; }
    ComparisonFilterBar *filters() const { return m_filters; }

    // _UniqidClick: the box shows `index`; asks before the choice changes.
    void UniqidClick(int index);
    // _RefeshObjectClick.
    void RefeshObjectClick();
    // _ObjectPageChange.
    void ObjectPageChange(int index);
    // Captions and colours of the target filters for the stock update box's mode.
    void ShowHideObjectOption();

    static QString associationQuestion();

private:
    void firstShown();
    void modeClicked();

    MainWindow *m_window;
    FormulaTab *m_formulas;
    ComparisonFilterBar *m_filters;
    ComparisonView *m_view;
};

} // namespace sp
