#pragma once

#include <QObject>

namespace sp {

class AccountAdminDialog;
class AppKeyDialog;
class MainWindow;
class WebLogin;

// Shop accounts, the application key and the login in the main window: the account box, the
// account and key commands, and the browser login.
class AccountsController final : public QObject
{
    Q_OBJECT
public:
    explicit AccountsController(MainWindow *window);

    // GetUserList: refills the account box and picks the last chosen account.
    void GetUserList();
    void accountManagementCommand();
    void appKeyCommand();

    WebLogin *login() const { return m_login; }
    AccountAdminDialog *accountDialog();
    AppKeyDialog *appKeyDialog();

private:
    void accountChosen(int index);

    MainWindow *m_window;
    WebLogin *m_login;
    AccountAdminDialog *m_accounts = nullptr;
    AppKeyDialog *m_appKey = nullptr;
};

} // namespace sp
