#include "gui/source/addressrowcommands.h"

#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/lists/listexport.h"
#include "gui/lists/listview.h"
#include "gui/source/addressselection.h"
#include "gui/source/movetogroupdialog.h"
#include "gui/source/webpageopener.h"

#include <QWidget>

namespace sp {

AddressRowCommands::AddressRowCommands(Prompter &prompter, ListView *list,
                                       std::function<bool()> busy, QWidget *dialogParent)
    : QObject(dialogParent), m_prompter(prompter), m_list(list), m_busy(std::move(busy)),
      m_dialogParent(dialogParent)
{
}

bool AddressRowCommands::report(const ListResult &r)
{
    if (!r.ok && !r.message.isEmpty())
        m_prompter.warn(r.message);
    return r.ok;
}

MoveToGroupDialog *AddressRowCommands::moveDialog()
{
    if (!m_move)
        m_move = new MoveToGroupDialog(m_prompter, m_dialogParent);
    return m_move;
}

void AddressRowCommands::CopyText_URL(int column)
{
    const QString text = ListExport::joinColumn(m_list->selectedListRows(), column);
    if (!text.isEmpty())
        m_prompter.setClipboardText(text);
}

void AddressRowCommands::tickSelected(bool on)
{
    if (m_busy())
        return;
    for (int row : m_list->selectedRowIndices())
        m_list->listModel()->setChecked(row, on);
}

void AddressRowCommands::deleteSelected()
{
    if (m_busy())
        return;
    if (AddressSelection::ids(m_list).isEmpty())
        m_list->setFocus();
    const QList<qint64> ids = AddressSelection::confirmed(
        m_list, m_prompter, QStringLiteral("请选择要删除的项"), AddressList::deleteQuestion);
    if (!ids.isEmpty() && report(AddressList(Database::connection(), m_kind).deleteRows(ids)))
        emit reloadRequested();
}

void AddressRowCommands::saveSelectedAs()
{
    if (m_busy())
        return;
    QString path = m_prompter.saveFileName(QStringLiteral("选中项另存为..."),
                                           QStringLiteral("csv 文件(*.csv)"),
                                           ListExport::suggestedName(QStringLiteral("urlExport")));
    if (path.isEmpty())
        return;
    if (!path.contains(QLatin1Char('.')))
        path += QStringLiteral(".csv");
    const ListExport::Result r =
        ListExport::saveCsv(path, m_list->selectedListRows(), AddressSelection::kLastShown);
    if (!r.ok)
        m_prompter.error(QStringLiteral("文件保存失败: ") + r.message);
}

void AddressRowCommands::moveToGroup()
{
    if (m_busy())
        return;
    const QList<qint64> ids = AddressSelection::ids(m_list);
    if (ids.isEmpty()) {
        m_prompter.warn(QStringLiteral("请选择要移动到组的项"));
        return;
    }
    MoveToGroupDialog *move = moveDialog();
    move->prepare(m_kind, ids);
    if (move->exec() == QDialog::Accepted)
        emit reloadRequested();
}

void AddressRowCommands::openSelectedUrl()
{
    if (m_busy())
        return;
    const int row = AddressSelection::namedRow(m_list);
    if (row < 0) {
        m_prompter.warn(QStringLiteral("请选择项"));
        return;
    }
    const QString address = m_list->listModel()->row(row).cell(AddressSelection::kUrl);
    OpenWebPage(m_prompter, address);
}

} // namespace sp
