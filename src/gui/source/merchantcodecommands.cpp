#include "gui/source/merchantcodecommands.h"

#include "core/base/prompter.h"
#include "core/base/texthelpers.h"
#include "core/db/database.h"
#include "core/source/merchantcodes.h"
#include "gui/lists/listview.h"
#include "gui/source/addressselection.h"

#include <unordered_map>

namespace sp {

MerchantCodeCommands::MerchantCodeCommands(Prompter &prompter, ListView *list,
                                           std::function<bool()> busy, QObject *parent)
    : QObject(parent), m_prompter(prompter), m_list(list), m_busy(std::move(busy))
{
}

bool MerchantCodeCommands::report(const ListResult &r)
{
    if (!r.ok && !r.message.isEmpty())
        m_prompter.warn(r.message);
    return r.ok;
}

void MerchantCodeCommands::clearCodes()
{
    if (m_busy())
        return;
    const QList<qint64> ids = AddressSelection::confirmed(
        m_list, m_prompter, QStringLiteral("请选择要清除的项"), MerchantCodes::clearQuestion);
    if (!ids.isEmpty() && report(MerchantCodes(Database::connection(), m_kind).clear(ids)))
        emit reloadRequested();
}

void MerchantCodeCommands::setCodesNone()
{
    if (m_busy() || m_kind != ListKind::Target)
        return;
    const QList<qint64> ids = AddressSelection::confirmed(
        m_list, m_prompter, QStringLiteral("请选择项"),
        [](int n, const QString &) { return MerchantCodes::setNoneQuestion(n); });
    if (ids.isEmpty() || !report(MerchantCodes(Database::connection(), m_kind).setNone(ids)))
        return;
    for (int row : m_list->selectedRowIndices())
        m_list->listModel()->setCell(row, -1, QString());
}

void MerchantCodeCommands::customCode()
{
    if (m_busy())
        return;
    const int row = AddressSelection::namedRow(m_list);
    if (row < 0) {
        m_prompter.warn(QStringLiteral("请选择项"));
        return;
    }
    const ListRow &item = m_list->listModel()->row(row);
    const std::optional<QString> entry =
        m_prompter.inputText(MerchantCodes::customCaption(item.cell(AddressSelection::kUrl)),
                             QStringLiteral("请输入商家编码:"), item.caption);
    if (!entry)
        return;
    if (report(MerchantCodes(Database::connection(), m_kind)
                   .setCustom(AddressSelection::idOfRow(m_list, row), *entry)))
        m_list->listModel()->setCell(row, -1, Trim(*entry));
}

void MerchantCodeCommands::generateCodes()
{
    if (m_busy() || m_kind != ListKind::Source)
        return;
    const QList<qint64> ids = AddressSelection::confirmed(
        m_list, m_prompter, QStringLiteral("请选择项"),
        [](int n, const QString &) { return MerchantCodes::generateQuestion(n); });
    if (!ids.isEmpty() && report(MerchantCodes(Database::connection(), m_kind).generate(ids)))
        emit reloadRequested();
}

void MerchantCodeCommands::codesFromSourceTitles()
{
    if (m_busy() || m_kind != ListKind::Target)
        return;
    const QList<qint64> ids = AddressSelection::confirmed(
        m_list, m_prompter, QStringLiteral("请选择项"),
        [](int n, const QString &) { return MerchantCodes::fromSourceTitlesQuestion(n); });
    if (ids.isEmpty())
        return;
    const ListResult r = MerchantCodes(Database::connection(), m_kind).fromSourceTitles(ids);
    if (!report(r))
        return;
    emit reloadRequested();
    if (!r.message.isEmpty())
        m_prompter.info(r.message);
}

void MerchantCodeCommands::cutCodes()
{
    if (m_busy())
        return;
    const std::vector<int> rows = m_list->selectedRowIndices();
    if (rows.empty()) {
        m_prompter.warn(QStringLiteral("请选择要处理的项"));
        return;
    }
    if (!m_prompter.askYesNo(MerchantCodes::cutFromTitlesQuestion()))
        return;
    std::vector<std::pair<qint64, QString>> codes;
    if (!report(MerchantCodes(Database::connection(), m_kind)
                    .cutFromTitles(AddressSelection::ids(m_list), &codes)))
        return;
    std::unordered_map<qint64, QString> byId(codes.begin(), codes.end());
    for (int row : rows) {
        const auto it = byId.find(AddressSelection::idOfRow(m_list, row));
        if (it != byId.end())
            m_list->listModel()->setCell(row, -1, it->second);
    }
}

} // namespace sp
