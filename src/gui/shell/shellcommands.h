#pragma once

#include <QObject>
#include <QString>

class QMainWindow;

namespace sp {

class AboutBox;

// The shell's own commands: exit, calculator, help addresses, about box, online update and
// the two database maintenance commands.
class ShellCommands final : public QObject
{
    Q_OBJECT
public:
    explicit ShellCommands(QMainWindow *window);

    // "退出(&X)": asks, then closes the main window unless the answer is No.
    void exitProgram();
    void openCalculator();
    void openHelp();
    void openWebSite();
    void openFeedback();
    void showAbout();
    // "在线升级": asks, then starts Update from the program folder and ends this program.
    void onlineUpdate();
    void optimizeDatabase();
    void installDriver();

    // The desktop's calculator program found on PATH, empty when none is installed.
    static QString findCalculator();
    // The Update program beside this one.
    static QString updateProgramPath(const QString &programFolder);

signals:
    // The program has to end (online update started).
    void quitRequested();

private:
    // Opens a web or mail address; tells the user when nothing could open it.
    void openAddress(const QString &address);

    QMainWindow *m_window;
    AboutBox *m_about = nullptr;
};

} // namespace sp
