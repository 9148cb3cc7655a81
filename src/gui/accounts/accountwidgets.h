#pragma once

#include <QList>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace sp {

class BrowserPanel;
class ListView;

// What the account commands and the login drive in the main window. The window hands them
// over when it creates the controller, so a renamed widget fails where the window is built,
// not later as a command that does nothing.
struct AccountWidgets
{
    QWidget *window = nullptr;       // parent of the dialogs; the browser panel centres in it
    QComboBox *users = nullptr;      // the account box
    QAction *login = nullptr;        // "登录" / "注销登录"
    QAction *userGrade = nullptr;    // "获取短授权"
    QAction *updatePrice = nullptr;  // enabled by a short authorisation only
    QList<QAction *> accountAdmin;   // toolbar "帐号管理" and menu "店铺帐号管理(&A)"
    QAction *appKey = nullptr;       // "配置淘宝授权证书(&K)..."
    QCheckBox *checkLogin = nullptr; // chkLogin
    // The commands a login enables and a logout disables (not _updateprice).
    QList<QAction *> loginActions;
    QList<QWidget *> loginWidgets;
    BrowserPanel *mainBrowser = nullptr;  // _PanelWebBrowser1
    BrowserPanel *frameBrowser = nullptr; // _PanelWebBrowser2
    // The target jobs' progress panel.
    QWidget *progressPanel = nullptr;
    QLabel *progressCaption = nullptr;
    QPushButton *progressCancel = nullptr;
    ListView *comparisonList = nullptr;
    std::function<bool()> jobRunning;
    // Appends to the debug log when it is shown.
    std::function<void(const QString &)> appendDebug;
};

} // namespace sp
