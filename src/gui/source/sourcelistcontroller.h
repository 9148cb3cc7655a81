#pragma once

#include <QObject>

#include <functional>

class QAction;

namespace sp {

class SourceListView;

// The window's parts the source list's entries work on.
struct SourceListControls
{
    SourceListView *view = nullptr;
    QAction *showButton = nullptr; // _ShowSource on the source tool bar
    QAction *showEntry = nullptr;  // actShowSourceList in the view menu
    QAction *refresh = nullptr;    // _refresh on the source tool bar
    std::function<bool()> jobRunning;
    std::function<void(bool)> showArea; // opens (true) or closes the list's area
};

// The main window's entries to the source list: "显示源宝贝列表" and its menu entry show and
// hide it, "刷新" reloads it, "简易SKU(尺码)" stores its state at once. The source download
// calls reload() or refreshTotals() when it completes, as isListShown() says.
class SourceListController final : public QObject
{
    Q_OBJECT
public:
    SourceListController(SourceListControls controls, QObject *parent);

    SourceListView *view() const { return m_view; }

    bool isListShown() const;
    // GetData_TB_Source with an empty keyword; refused while a progress panel shows.
    void reload();
    // GetTotal_Source.
    void refreshTotals();

    // "显示源宝贝列表": flips the list's visibility; refused while a progress panel shows.
    void toggleShown();
    // "刷新".
    void refresh();
    // The start-up timer: the list and its totals as stored.
    void loadAfterStart();

    static QString showCaption() { return QStringLiteral("显示源宝贝列表"); }
    static QString hideCaption() { return QStringLiteral("隐藏源宝贝列表"); }

private:
    void storeEasySku(bool on);

    SourceListControls m_controls;
    SourceListView *m_view;
    QAction *m_showButton;
    QAction *m_showEntry;
    QAction *m_refresh;
};

} // namespace sp
