#pragma once

#include <QObject>

class QMenu;
class QWidget;

namespace sp {

class ListView;

// The source list's popup menu _PopupMenuSource and its commands on the selected rows. They
// do not wait for a job's panel: the download swaps its rows in only at its end.
class SourceListCommands final : public QObject
{
    Q_OBJECT
public:
    // The menu tag of "复制URL链接"; the other copy entries carry their column.
    static constexpr int kUrlTag = 100;

    SourceListCommands(ListView *list, QWidget *menuParent);

    QMenu *popup() const { return m_popup; }

    // CopyText_Source: one column of the selected rows (-1 = the title) to the clipboard.
    void CopyText_Source(int column);
    // The item page address of each selected row.
    void copyUrls();
    void deleteSelected();
    void saveSelectedAs();
    void clearTable();
    void openSelectedPage();

signals:
    // Rows left the list without a reload: the totals bar shows the new count.
    void shownCountChanged(int count);

private:
    void buildPopup(QWidget *menuParent);
    void copyByTag(int tag);

    ListView *m_list;
    QMenu *m_popup = nullptr;
};

} // namespace sp
