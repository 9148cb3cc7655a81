#pragma once

#include <QObject>

#include <memory>

namespace sp {

class MainWindow;
class SingleInstance;
class SplashWindow;

// Qt's own texts (file dialogs, standard buttons, the context menus of edit boxes) in
// Chinese, as every other text of the program: Qt's zh_CN translation from its translations
// folder. False when it is not installed; the program runs on with Qt's English texts.
bool LoadQtTranslation();

// The start-up sequence: splash, data module, then (when the splash timer fires) the main
// window. An exception on the way shows "错误" and ends the program.
class StartUp final : public QObject
{
    Q_OBJECT
public:
    explicit StartUp(QObject *parent = nullptr);
    ~StartUp() override;

    // Takes the data folder, creates the splash, opens the database and shows the splash.
    // False when the program has to end with exitCode(): another start holds the data folder
    // (it was brought forward, or the user was told why not), or the data module has told
    // the user why it cannot open the database.
    bool begin();
    int exitCode() const { return m_exitCode; }

    SplashWindow *splash() const { return m_splash.get(); }
    MainWindow *mainWindow() const { return m_main.get(); }

signals:
    // The main window is shown.
    void mainWindowShown();
    // A later start on the same data folder brought this program's window forward.
    void broughtForward();
    // Start-up failed after the splash; the program ends with this code.
    void failed(int exitCode);

private:
    void createMainWindow();
    void bringForward();

    std::unique_ptr<SingleInstance> m_instance;
    int m_exitCode = 0;
    std::unique_ptr<SplashWindow> m_splash;
    std::unique_ptr<MainWindow> m_main;
};

} // namespace sp
