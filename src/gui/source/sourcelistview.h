#pragma once

#include "core/source/sourcelist.h"

#include <QRect>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sp {

class ListView;
class ProgressPanel;
class SourceListCommands;

// What the source list needs of the main window.
struct SourceListHost
{
    std::function<bool()> jobRunning;        // either progress panel shows
    std::function<void(bool)> enableControl; // EnableControl
    ProgressPanel *panel = nullptr;          // _ProcessPanel1, shown while the list loads
    std::function<QRect()> panelArea;        // the source area, in the panel's parent
    std::function<int()> association;        // the association value's current index
};

// The first tab of the source area: the filter bar _SourcePanelTop, the list _RzListView of
// TB_Source and the totals bar. Loading and totals are GetData_TB_Source and GetTotal_Source.
class SourceListView final : public QWidget
{
    Q_OBJECT
public:
    explicit SourceListView(QWidget *parent = nullptr);

    void setHost(SourceListHost host) { m_host = std::move(host); }

    ListView *list() const { return m_list; }
    QWidget *filterBar() const { return m_filterBar; }
    QCheckBox *easySku() const { return m_easy; }
    QLabel *totals() const { return m_totals; }
    QLabel *updateLabel() const { return m_update; }
    SourceListCommands *commands() const { return m_commands; }

    // The list and its filter bar are shown (the area is expanded), whether or not the window
    // is on screen.
    bool isListShown() const;
    void setListShown(bool shown);

    // The query the controls stand for, with this keyword.
    SourceQuery query(const QString &keyword) const;
    // Reloads the list; refused while a progress panel shows.
    void GetData_TB_Source(const QString &keyword);
    // The whole table's counts into the totals bar, the download time into the update label.
    void GetTotal_Source();
    // Filters, "搜索" and Enter: reload with the trimmed keyword.
    void search();

private:
    void buildFilterBar();
    void buildTotalsBar();

    SourceListHost m_host;
    QWidget *m_filterBar = nullptr;
    QRadioButton *m_filters[4] = {};
    QCheckBox *m_easy = nullptr;
    QCheckBox *m_searchOnly = nullptr;
    QComboBox *m_fields = nullptr;
    QLineEdit *m_keyword = nullptr;
    QPushButton *m_searchButton = nullptr;
    ListView *m_list = nullptr;
    QLabel *m_totals = nullptr;
    QLabel *m_update = nullptr;
    SourceListCommands *m_commands = nullptr;
};

} // namespace sp
