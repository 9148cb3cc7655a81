#pragma once

#include "core/source/addresslist.h"

#include <QObject>

#include <functional>

namespace sp {

class ListView;
class Prompter;

// The address list's merchant code commands on the selected rows: clear, mark as none (target
// list), type one, generate from the key (source list), take from the source row of the same
// title (target list) and cut from the title.
class MerchantCodeCommands final : public QObject
{
    Q_OBJECT
public:
    // `busy`: the list's progress panel shows, and the commands wait.
    MerchantCodeCommands(Prompter &prompter, ListView *list, std::function<bool()> busy,
                         QObject *parent);

    void setListKind(ListKind kind) { m_kind = kind; }

    void clearCodes();
    void setCodesNone();
    void customCode();
    void generateCodes();
    void codesFromSourceTitles();
    void cutCodes();

signals:
    // The command changed rows the list shows: reload it.
    void reloadRequested();

private:
    bool report(const ListResult &r);

    Prompter &m_prompter;
    ListView *m_list;
    std::function<bool()> m_busy;
    ListKind m_kind = ListKind::Source;
};

} // namespace sp
