#pragma once

#include "core/base/prompter.h"

#include <QString>
#include <QUrl>

namespace sp {

// What the login needs from the window: the two browsers, the progress panel, the commands
// that depend on a login, and the boxes that tell or ask the user. The main window implements
// it; tests record the calls.
class LoginView
{
public:
    enum class BrowserPanel {
        Behind,           // sent behind the other controls
        FrontCentred,     // centred and brought forward for the user
        FrontCentredTall, // 613 / 569 high, centred and brought forward (confirmation page)
        BehindNormal,     // 313 / 269 high, centred, left behind
    };

    virtual ~LoginView() = default;

    virtual void navigateFrame(const QUrl &url) = 0;
    virtual void navigateMain(const QUrl &url) = 0;
    // Forgets the cookies of earlier logins, so the container sees a new browser.
    virtual void endBrowserSession() = 0;
    // Fills the member name and password into the login page and submits it.
    virtual void submitLoginForm(const QString &name, const QString &password) = 0;
    // Shows the target progress panel; a null caption keeps the one it has.
    virtual void showProgress(const QString &caption) = 0;
    virtual void setProgressCaption(const QString &caption) = 0;
    virtual void hideProgress() = 0;
    virtual void placeBrowserPanel(BrowserPanel placement) = 0;
    virtual void setLoginCommandsEnabled(bool enabled) = 0;
    virtual void setUpdatePriceEnabled(bool enabled) = 0;
    // Logged in: account box disabled, button "注销登录"; logged out: the reverse.
    virtual void setLoggedIn(bool loggedIn) = 0;
    virtual void focusAccountBox() = 0;
    virtual void clearComparisonList() = 0;
    virtual void reloadComparisonList() = 0;
    // Appends to the debug log when it is shown; the log masks session keys itself.
    virtual void appendDebug(const QString &text) = 0;
    // A message box captioned "提示" with the given icon.
    virtual void showMessage(const QString &text, PromptIcon icon) = 0;
    // A Yes/No question captioned "提示"; true for Yes.
    virtual bool askYesNo(const QString &text) = 0;
};

} // namespace sp
