#pragma once

#include "core/source/addresslist.h"

#include <QObject>

#include <functional>

class QWidget;

namespace sp {

class ListView;
class MoveToGroupDialog;
class Prompter;

// The address list's commands on the selected rows: tick and untick, delete, copy a column,
// save as CSV, move to another group and open the item page.
class AddressRowCommands final : public QObject
{
    Q_OBJECT
public:
    // `busy`: the list's progress panel shows, and the commands wait. The move dialog is
    // created over `dialogParent`.
    AddressRowCommands(Prompter &prompter, ListView *list, std::function<bool()> busy,
                       QWidget *dialogParent);

    void setListKind(ListKind kind) { m_kind = kind; }
    // Created on first use and kept.
    MoveToGroupDialog *moveDialog();

    // CopyText_URL: one column of the selected rows (-1 = the code) to the clipboard.
    void CopyText_URL(int column);
    void tickSelected(bool on);
    void deleteSelected();
    void saveSelectedAs();
    void moveToGroup();
    void openSelectedUrl();

signals:
    // Rows the list shows changed: reload it.
    void reloadRequested();

private:
    bool report(const ListResult &r);

    Prompter &m_prompter;
    ListView *m_list;
    std::function<bool()> m_busy;
    QWidget *m_dialogParent;
    ListKind m_kind = ListKind::Source;
    MoveToGroupDialog *m_move = nullptr;
};

} // namespace sp
