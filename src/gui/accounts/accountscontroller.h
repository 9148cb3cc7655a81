#pragma once

#include "gui/accounts/accountwidgets.h"

#include <QObject>

namespace sp {

class AccountAdminDialog;
class AppKeyDialog;
class WebLogin;

// Shop accounts, the application key and the login in the main window: the account box, the
// account and key commands, and the browser login.
class AccountsController final : public QObject
{
    Q_OBJECT
public:
    AccountsController(const AccountWidgets &widgets, QObject *parent);

    // GetUserList: refills the account box and picks the last chosen account.
    void GetUserList();
    void accountManagementCommand();
    void appKeyCommand();

    WebLogin *login() const { return m_login; }
    AccountAdminDialog *accountDialog();
    AppKeyDialog *appKeyDialog();

signals:
    // The comparison list has to be rebuilt (account chosen, login completed).
    void comparisonReloadRequested();

private:
    void accountChosen(int index);

    AccountWidgets m_w;
    WebLogin *m_login;
    AccountAdminDialog *m_accounts = nullptr;
    AppKeyDialog *m_appKey = nullptr;
};

} // namespace sp
