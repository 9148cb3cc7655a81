#include "gui/shell/addresslistcommands.h"

#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/shell/processstate.h"
#include "gui/accounts/accountscontroller.h"
#include "gui/accounts/weblogin.h"
#include "gui/lists/objectlookup.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/pendingcommands.h"
#include "gui/source/addurldialog.h"

#include <QAction>

namespace sp {

AddressListCommands::AddressListCommands(MainWindow *window, AccountsController *accounts)
    : QObject(window), m_window(window), m_accounts(accounts)
{
    const auto bind = [this](const QString &name, ListKind kind, const QString &caption) {
        connect(requireObject<QAction>(m_window, name), &QAction::triggered, this,
                [this, kind, caption] { open(kind, caption); });
    };
    bind(QStringLiteral("_FromDownload"), ListKind::Source, sourceCaption());
    bind(QStringLiteral("actSourceConfig"), ListKind::Source, sourceCaption());
    bind(QStringLiteral("_ObjectConfig"), ListKind::Target, targetCaption());
    bind(QStringLiteral("N17"), ListKind::Target, targetCaption());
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
        m_dialog = new AddressListDialog(prompter(), m_window);
        m_dialog->setSellerContext([this] { return sellerContext(); });
        m_dialog->setAddUrlOpener(m_addUrl, PendingCommands::notBuiltText());
    }
    return m_dialog;
}

void AddressListCommands::setAddUrlOpener(AddressListDialog::AddUrlOpener opener)
{
    m_addUrl = std::move(opener);
    if (m_dialog)
        m_dialog->setAddUrlOpener(m_addUrl, PendingCommands::notBuiltText());
}

void AddressListCommands::open(ListKind kind, const QString &caption)
{
    if (m_window->jobRunning())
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
