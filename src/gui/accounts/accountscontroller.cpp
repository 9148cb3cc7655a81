#include "gui/accounts/accountscontroller.h"

#include "core/accounts/accountstore.h"
#include "core/db/database.h"
#include "core/db/settings.h"
#include "core/base/appconfig.h"
#include "core/shell/processstate.h"
#include "core/base/prompter.h"
#include "gui/accounts/accountadmindialog.h"
#include "gui/accounts/appkeydialog.h"
#include "gui/accounts/weblogin.h"
#include "gui/shell/maintoolbars.h"
#include "gui/shell/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QSignalBlocker>

namespace sp {

AccountsController::AccountsController(MainWindow *window)
    : QObject(window), m_window(window), m_login(new WebLogin(window))
{
    for (const char *name : {"_AccountAdmin", "actAccounts"}) {
        if (auto *a = window->findChild<QAction *>(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, &AccountsController::accountManagementCommand);
    }
    if (auto *a = window->findChild<QAction *>(QStringLiteral("actAppKey")))
        connect(a, &QAction::triggered, this, &AccountsController::appKeyCommand);
    connect(window->toolbars()->users(), &QComboBox::activated, this,
            &AccountsController::accountChosen);
    connect(window, &MainWindow::timerShowFired, this, &AccountsController::GetUserList);
}

AccountAdminDialog *AccountsController::accountDialog()
{
    if (!m_accounts)
        m_accounts = new AccountAdminDialog(prompter(), m_window);
    return m_accounts;
}

AppKeyDialog *AccountsController::appKeyDialog()
{
    if (!m_appKey)
        m_appKey = new AppKeyDialog(prompter(), m_window);
    return m_appKey;
}

void AccountsController::GetUserList()
{
    const AccountBox box = sp::GetUserList(Database::connection());
    QComboBox *users = m_window->toolbars()->users();
    {
        const QSignalBlocker block(users);
        users->clear();
        for (int i = 0; i < box.names.size(); ++i)
            users->addItem(box.names.at(i), box.storedPasswords.at(i));
        users->setCurrentIndex(box.selected);
    }
    processState().currentAccount = box.currentAccount();
    processState().currentAccountPassword = box.currentPassword();
}

void AccountsController::accountChosen(int index)
{
    QComboBox *users = m_window->toolbars()->users();
    Settings(Database::connection()).setText(Setting::LastAccount, users->currentText());
    processState().currentAccount = users->currentText();
    processState().currentAccountPassword = users->itemData(index).toString();
    emit m_window->comparisonReloadRequested();
}

void AccountsController::accountManagementCommand()
{
    if (m_window->jobRunning())
        return;
    accountDialog()->exec();
    GetUserList();
}

void AccountsController::appKeyCommand()
{
    if (m_window->jobRunning())
        return;
    appKeyDialog()->load();
    appKeyDialog()->exec();
    // However the dialog closed, the container follows the key in force.
    processState().applyAddresses(appConfig());
}

} // namespace sp
