#pragma once

#include <QTimer>
#include <QWidget>

namespace sp {

// TfrmLoginShow: the borderless start-up picture. Its one-shot timer starts when it is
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

signals:
    void timerFired();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QTimer m_timer;
};

} // namespace sp
