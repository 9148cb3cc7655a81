#include "gui/accounts/accountscontroller.h"

#include "core/accounts/accountstore.h"
#include "core/base/appconfig.h"
#include "core/base/prompter.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/shell/processstate.h"
#include "gui/accounts/accountadmindialog.h"
#include "gui/accounts/appkeydialog.h"
#include "gui/accounts/weblogin.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>

namespace sp {

AccountsController::AccountsController(const AccountWidgets &widgets, QObject *parent)
    : QObject(parent), m_w(widgets), m_login(new WebLogin(widgets, this))
{
    for (QAction *a : std::as_const(m_w.accountAdmin))
        connect(a, &QAction::triggered, this, &AccountsController::accountManagementCommand);
    connect(m_w.appKey, &QAction::triggered, this, &AccountsController::appKeyCommand);
    connect(m_w.users, &QComboBox::activated, this, &AccountsController::accountChosen);
    connect(m_login, &WebLogin::comparisonReloadRequested, this,
            &AccountsController::comparisonReloadRequested);
}

AccountAdminDialog *AccountsController::accountDialog()
{
    if (!m_accounts)
        m_accounts = new AccountAdminDialog(prompter(), m_w.window);
    return m_accounts;
}

AppKeyDialog *AccountsController::appKeyDialog()
{
    if (!m_appKey)
        m_appKey = new AppKeyDialog(prompter(), m_w.window);
    return m_appKey;
}

void AccountsController::GetUserList()
{
    const AccountBox box = sp::GetUserList(Database::connection());
    QComboBox *users = m_w.users;
    {
        const QSignalBlocker block(users);
        users->clear();
        for (int i = 0; i < box.names.size(); ++i)
            users->addItem(box.names.at(i), box.storedPasswords.at(i));
        users->setCurrentIndex(box.selected);
    }
    processState().currentAccount = box.currentAccount();
    processState().currentAccountPassword = box.currentPassword();
    m_login->useStoredSession();
}

void AccountsController::accountChosen(int index)
{
    QComboBox *users = m_w.users;
    Settings(Database::connection()).setText(Setting::LastAccount, users->currentText());
    processState().currentAccount = users->currentText();
    processState().currentAccountPassword = users->itemData(index).toString();
    // A stored session logs the account in, and that reloads the list itself.
    if (!m_login->useStoredSession())
        emit comparisonReloadRequested();
}

void AccountsController::accountManagementCommand()
{
    if (m_w.jobRunning())
        return;
    accountDialog()->exec();
    // The account just added is the one the user means to log in with next; not while an
    // account is logged in (the box is locked to it then).
    const QString added = accountDialog()->lastAdded();
    if (!added.isEmpty() && m_w.users->isEnabled())
        Settings(Database::connection()).setText(Setting::LastAccount, added);
    GetUserList();
}

void AccountsController::appKeyCommand()
{
    if (m_w.jobRunning())
        return;
    appKeyDialog()->load();
    appKeyDialog()->exec();
    // However the dialog closed, the container follows the key in force.
    processState().applyAddresses(appConfig());
}

} // namespace sp
