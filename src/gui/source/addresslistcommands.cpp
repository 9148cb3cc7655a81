#include "gui/source/addresslistcommands.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/shell/processstate.h"
#include "gui/accounts/accountscontroller.h"
#include "gui/accounts/weblogin.h"
#include "gui/lists/notbuilt.h"
#include "gui/source/addurldialog.h"

#include <QAction>

namespace sp {

AddressListCommands::AddressListCommands(AddressListEntries entries, AccountsController *accounts,
                                         QObject *parent)
    : QObject(parent), m_entries(std::move(entries)), m_accounts(accounts)
{
    for (QAction *a : m_entries.source)
        connect(a, &QAction::triggered, this, [this] { open(ListKind::Source, sourceCaption()); });
    for (QAction *a : m_entries.target)
        connect(a, &QAction::triggered, this, [this] { open(ListKind::Target, targetCaption()); });
    m_addUrl = [this](ListKind kind, qint64 groupKey, const QString &caption) {
        if (!m_addUrlDialog)
            m_addUrlDialog =
                new AddUrlDialog(Database::connection(), HarvestAddresses::fromConfig(appConfig()),
                                 prompter(), dialog());
        return m_addUrlDialog->run(kind, groupKey, caption);
    };
}

AddressListDialog *AddressListCommands::dialog()
{
    if (!m_dialog) {
        m_dialog = new AddressListDialog(prompter(), m_entries.window);
        m_dialog->setSellerContext([this] { return sellerContext(); });
        m_dialog->setAddUrlOpener(m_addUrl, NotBuiltText());
    }
    return m_dialog;
}

void AddressListCommands::setAddUrlOpener(AddressListDialog::AddUrlOpener opener)
{
    m_addUrl = std::move(opener);
    if (m_dialog)
        m_dialog->setAddUrlOpener(m_addUrl, NotBuiltText());
}

void AddressListCommands::open(ListKind kind, const QString &caption)
{
    if (m_entries.jobRunning())
        return;
    AddressListDialog *d = dialog();
    d->setListKind(kind);
    d->setWindowTitle(caption);
    d->exec();
}

std::optional<TopContext> AddressListCommands::sellerContext() const
{
    const ProcessState &s = processState();
    if (!m_accounts->login()->flow().loggedIn() || s.currentAccount.isEmpty())
        return std::nullopt;
    TopContext c;
    c.gatewayUrl = QUrl(s.gatewayUrl);
    c.gatewayReferer = s.gatewayReferer;
    c.credentials = {s.appKey, s.appSecret, s.sessionKey};
    c.accountName = s.currentAccount;
    return c;
}

} // namespace sp
