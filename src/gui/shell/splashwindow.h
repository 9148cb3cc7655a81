#pragma once

#include <QTimer>
#include <QWidget>

namespace sp {

// TfrmLoginShow: the borderless start-up picture. Its one-shot timer starts when it has been
// shown; when it fires the start-up creates the main window.
class SplashWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);

    // Top edge for a screen of the given height: round(h / 2) - round(splash height / 1.4),
    // halves to even.
    static int topFor(int screenHeight, int splashHeight);
    void placeOnScreen();
    // Shows the splash, then starts its timer. Showing a splash screen runs pending events,
    // so a timer started any earlier could fire before show() returns.
    void showAndStartTimer();

signals:
    void timerFired();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer m_timer;
};

} // namespace sp
