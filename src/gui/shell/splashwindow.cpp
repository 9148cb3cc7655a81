#include "gui/shell/splashwindow.h"

#include "core/base/timing.h"
#include "core/shell/processstate.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include <cmath>

namespace sp {

SplashWindow::SplashWindow(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TfrmLoginShow"));
    setWindowTitle(ProcessState::applicationTitle());
    setFixedSize(467, 307);
    m_timer.setObjectName(QStringLiteral("_Timer"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(Timing::ms(1000));
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_timer.stop();
        emit timerFired();
    });
}

int SplashWindow::topFor(int screenHeight, int splashHeight)
{
    return int(std::lrint(screenHeight / 2.0) - std::lrint(splashHeight / 1.4));
}

void SplashWindow::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->geometry();
    const int left = g.left() + int(std::lrint(g.width() / 2.0 - width() / 2.0));
    move(left, g.top() + topFor(g.height(), height()));
}

void SplashWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(0, 0, width(), height());
    g.setColorAt(0, QColor(246, 246, 246));
    g.setColorAt(1, QColor(237, 128, 128));
    p.fillRect(rect(), g);
    p.setPen(QColor(168, 4, 4));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont title = font();
    title.setPointSize(18);
    title.setBold(true);
    p.setFont(title);
    p.drawText(rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, ProcessState::displayNameText());
    p.setFont(font());
    p.setPen(Qt::black);
    p.drawText(QRect(12, height() - 30, 200, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Loading..."));
}

void SplashWindow::showAndStartTimer()
{
    show();
    m_timer.start();
}

} // namespace sp
