#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QWidget;

namespace sp {

class ListView;
class TargetViewerDialog;

// What the comparison list's commands need of the main window.
struct ComparisonCommandsHost
{
    QWidget *window = nullptr;                   // owns the popup; the viewer is centred on it
    ListView *list = nullptr;                    // _RzListViewTo
    QLabel *totals = nullptr;                    // _PanelObject_Total
    std::function<QString()> accounts;           // the account box text
    std::function<bool()> jobRunning;            // a progress panel of the main window shows
    std::function<void(QWidget *)> applyColours; // the main window's colours, for the viewer
};

// The comparison list's own commands: the header sort (the four number columns by exact
// value), the popup menu _PopupMenuObject with ticks, copies, delete, save as, the account's
// rows cleared (N67), the item page, and the target data viewer. They act on the list's rows
// as they stand, never rebuilding it from the database.
class ComparisonCommands final : public QObject
{
    Q_OBJECT
public:
    // The menu tag of "复制URL链接"; the other copy entries carry their sub-item.
    static constexpr int kUrlTag = 100;

    ComparisonCommands(ComparisonCommandsHost host, QObject *parent);
    ~ComparisonCommands() override;

    QMenu *popup() const { return m_popup; }
    // The viewer once it was opened, else nullptr.
    TargetViewerDialog *viewer() const { return m_viewer.get(); }

    // CopyText_Object: one sub-item of the selected rows (-1 = the account) to the clipboard.
    void CopyText_Object(int column);
    void copyUrls();
    void openSelectedPage();
    void deleteSelected();
    void saveSelectedAs();
    void checkAll(bool checked);
    void checkSelected(bool checked);
    // "清空目标店铺当前用户所有已下载的数据"; refused while a progress panel shows.
    void N67Click();
    // "查看目标店铺当前用户所有已下载的数据"; refused while a progress panel shows.
    void openViewer();

private:
    void buildPopup();
    void copyByTag(int tag);

    ComparisonCommandsHost m_host;
    QMenu *m_popup = nullptr;
    std::unique_ptr<TargetViewerDialog> m_viewer;
};

} // namespace sp
