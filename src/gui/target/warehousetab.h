#pragma once

#include "core/target/warehouse.h"

#include <QObject>

#include <functional>
#include <vector>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class QVBoxLayout;

namespace sp {

class ListView;
class ProgressPanel;

// What the warehouse tab needs of the main window.
struct WarehouseHost
{
    std::function<bool()> jobRunning;  // either progress panel shows
    ProgressPanel *panel = nullptr;    // _ProcessPanel2, "读取数据中..." while the list loads
    std::function<QString()> accounts; // the account box text (the rows' nick)
};

// The tab "仓库中等待上架的宝贝": download bar, plan bar, filter bar, the warehouse list
// _RzListView_Inventory (row layout: WarehouseList::k*) and _PanelInventory.
//
// For the listing jobs, all found on the main window:
//   - this object: window->findChild<WarehouseTab *>(WarehouseTab::kObjectName);
//   - the list: list() or the ListView named "_RzListView_Inventory"; its ListModel rows are
//     ListRow with caption = title and sub-items WarehouseList::k* (kNumIid, kNum, kPlanTime,
//     kNick, kKey = Uniqid, kListTime, kStatus), ticks = ListRow::checked; tickedRows() gives
//     the ticked row indices in list order (top first);
//   - the buttons: QPushButton "_planupload" (plan bar) and "_onsaleUpload" (download bar),
//     created disabled ("not built"); the jobs' code enables them with the login and connects
//     clicked. _inventory, _q, _page_no, _page_size follow the login through setLoggedIn().
//   - after immediate listing: reload(QString()) (the list reads TB_Object_Inventory again);
//     after planned listing the jobs write the row's cells themselves (no reload).
class WarehouseTab final : public QObject
{
    Q_OBJECT
public:
    static inline const QString kObjectName = QStringLiteral("WarehouseTab");

    // Builds the bars into layout above the list; list and totals come from the shell's tab.
    WarehouseTab(QVBoxLayout *layout, ListView *list, QLabel *totals, QDateTimeEdit *now,
                 QTimeEdit *end, WarehouseHost host, QObject *parent);

    ListView *list() const { return m_list; }
    std::vector<int> tickedRows() const;

    // The query the filter bar and account box stand for, with this keyword.
    WarehouseQuery query(const QString &keyword) const;
    // GetData_TB_Object_inventory: rebuilds the list in one model reset (ticks and planned
    // times emptied). False and a message when the database could not be read.
    bool reload(const QString &keyword);
    // With the trimmed keyword box text (搜索, Enter, 刷新, radios, delete, the tab change).
    bool reloadWithTrimmedKeyword();

    // The download bar's widgets follow the login (the listing buttons are the jobs' own).
    void setLoggedIn(bool on);

    // Download bar values for the download job.
    QString titleFilter() const; // _q, trimmed
    int pageNo() const;
    int pageSize() const;

    // RzToolButton3Click: planned times for the ticked rows (warning / question first).
    void definePlanTimes();
    // N74Click: clears the planned times of the selected rows after the question.
    void clearPlanTimes();
    // 删除选中项: deletes the selected rows from TB_Object_Inventory after the question.
    void deleteSelected();
    // 选中项另存为...: the selected rows through the shared exporter.
    void saveSelected();
    // 打开所选项网页地址: the first selected row's item page through the prompter.
    void openSelectedPage();
    // 复制...: one column (WarehouseList::k*) of the selected rows to the clipboard.
    void copyColumn(int subItem);
    // Header click: sorts by the column, alternating, the first click descending.
    void sortByColumn(int column);

signals:
    // _inventory was clicked (the shell's controller asks and runs the download).
    void downloadRequested();
    // A rebuild ended.
    void reloaded();

private:
    void buildDownloadBar(QVBoxLayout *layout);
    void buildPlanBar(QVBoxLayout *layout);
    void buildFilterBar(QVBoxLayout *layout);
    void buildPopup();
    void updateTotals();

    ListView *m_list;
    QLabel *m_totals;
    QDateTimeEdit *m_now;
    QTimeEdit *m_end;
    WarehouseHost m_host;
    QLineEdit *m_q = nullptr;
    QSpinBox *m_pageNo = nullptr;
    QSpinBox *m_pageSize = nullptr;
    QPushButton *m_download = nullptr;
    QSpinBox *m_interval = nullptr;
    QRadioButton *m_joins[4] = {};
    QCheckBox *m_onlyOnSales = nullptr;
    QLineEdit *m_keyword = nullptr;
    bool m_sortAscending = false;
};

} // namespace sp
