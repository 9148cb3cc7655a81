#pragma once

#include <QObject>

#include <memory>

namespace sp {

class MainWindow;
class SplashWindow;

// The start-up sequence: splash, data module, then (when the splash timer fires) the main
// window. An exception on the way shows "错误" and ends the program.
class StartUp final : public QObject
{
    Q_OBJECT
public:
    explicit StartUp(QObject *parent = nullptr);
    ~StartUp() override;

    // Creates the splash, opens the database and shows the splash. False when the program has
    // to end (the data module has told the user why).
    bool begin();

    SplashWindow *splash() const { return m_splash.get(); }
    MainWindow *mainWindow() const { return m_main.get(); }

signals:
    // The main window is shown.
    void mainWindowShown();
    // Start-up failed after the splash; the program ends with this code.
    void failed(int exitCode);

private:
    void createMainWindow();

    std::unique_ptr<SplashWindow> m_splash;
    std::unique_ptr<MainWindow> m_main;
};

} // namespace sp
