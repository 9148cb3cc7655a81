#pragma once

#include "core/lists/customlist.h"

#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sp {

class BackgroundReader;
class CustomListImporter;
struct CustomImportResult;
class ListView;
class ProgressPanel;

// What the custom list tabs need of the main window.
struct CustomListHost
{
    std::function<bool()> jobRunning;        // either progress panel shows
    std::function<void(bool)> enableControl; // EnableControl
    ProgressPanel *panel = nullptr;          // _ProcessPanel1: loads and imports
    std::function<QRect()> panelArea;        // the source area, in the panel's parent
    std::function<QString()> account;        // the account chosen in the main window
    // The list's rows were replaced or added to (an import, a merge) and are shown again.
    std::function<void(CustomListKind)> listChanged;
};

// One custom list tab of the source area (the price list or the stock list): its control bar,
// the list's columns, loading, the import, and the commands of the popup on its rows. The
// commands that write or reload are refused while a progress panel shows.
class CustomListTab final : public QObject
{
    Q_OBJECT
public:
    // `list` sits in its tab's page, whose layout takes the control bar at the top; the page
    // also holds the totals bar.
    CustomListTab(CustomListKind kind, ListView *list, CustomListHost host, QObject *parent);

    CustomListKind kind() const { return m_kind; }
    ListView *list() const { return m_list; }
    QLineEdit *keywordBox() const { return m_keyword; }

    // GetData_TB_Source_Price / GetData_TB_Source_Stock: reloads the list with `keyword`. The
    // rows are read off the GUI thread while the progress panel shows; they replace the list
    // in one go when they arrive. A load of either tab supersedes one still reading: only the
    // newest lands.
    void load(const QString &keyword);
    bool isLoading() const;
    // "搜索" (and Enter on the price tab): the price tab trims the keyword, the stock tab
    // takes it as typed.
    void search();
    // The tab came to the front.
    void shown() { search(); }
    // "刷新(&F)": reloads without keyword.
    void refresh() { load({}); }

    // The import button: file, question, the import off the GUI thread, result, reload.
    void importClick();
    // "合并重复行" (stock list).
    void mergeClick();

    void selectAll();
    // CopyText_Source_Price / CopyText_Source_Stock: one sub-item of the selected rows.
    void copy(int subItem);
    // The "修改..." entries: one cell of the selected row.
    void edit(int subItem);
    // "删除选中项(&D)".
    void deleteSelected();
    // "清空自定义商品价格表" / "清空自定义商品库存列表".
    void clear();

signals:
    // The rows of a load arrived and are shown (or its failure was reported).
    void loaded();

private:
    struct Loaded;
    BackgroundReader *reader();
    void landed(std::vector<ListRow> rows, const QString &error);
    void buildBar();
    void showShown(int count);
    void showPanel(const QString &caption);
    void hidePanel();
    void importFinished(const CustomImportResult &result);
    int rowOfKey(qint64 id) const;
    bool refused() const { return m_host.jobRunning && m_host.jobRunning(); }

    CustomListKind m_kind;
    ListView *m_list;
    CustomListHost m_host;
    QLabel *m_totals = nullptr;
    QCheckBox *m_appendBox = nullptr;
    bool m_append = false;
    QPushButton *m_import = nullptr;
    QCheckBox *m_missingOnly = nullptr; // price list only
    QPushButton *m_merge = nullptr;     // stock list only
    QLineEdit *m_keyword = nullptr;
    QPushButton *m_search = nullptr;
    CustomListImporter *m_importer = nullptr;
    bool m_changed = false;               // the load under way follows a change of the list's rows
    BackgroundReader *m_reader = nullptr; // shared by both tabs, see reader()
    quint64 m_ticket = 0;                 // this tab's newest load
};

} // namespace sp
