#include "gui/sync/synctray.h"

#include "core/base/timing.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace sp {

SyncTray::SyncTray(QObject *parent)
    : QObject(parent), m_icon(new QSystemTrayIcon(this)), m_menu(std::make_unique<QMenu>())
{
    m_icon->setObjectName(QStringLiteral("_RzTrayIcon"));
    m_menu->setObjectName(QStringLiteral("_PopupMenuSync"));
    m_cancel = m_menu->addAction(QStringLiteral("取消执行同步计划"));
    m_cancel->setObjectName(QStringLiteral("N29"));
    connect(m_cancel, &QAction::triggered, this, &SyncTray::cancelRequested);
    m_icon->setContextMenu(m_menu.get());
    // At rest the tray shows the program's icon; while a run goes the arrows turn.
    const QIcon programIcon = QGuiApplication::windowIcon();
    m_frames[0] = programIcon.isNull() ? frameIcon(0) : programIcon;
    m_frames[1] = frameIcon(1);
    setHint(QStringLiteral("正在执行同步计划"));
    showFrame(0);
    connect(&m_animation, &QTimer::timeout, this, [this] { showFrame(1 - m_frame); });
}

SyncTray::~SyncTray() = default;

QIcon SyncTray::frameIcon(int frame)
{
    // Two arrows chasing each other round a circle; the second frame turns them a quarter.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1e, 0x6f, 0xc8));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.translate(8, 8);
    p.rotate(frame == 0 ? 0 : 90);
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-4.5, -4.5, 9, 9), 20 * 16, 140 * 16);
    p.drawArc(QRectF(-4.5, -4.5, 9, 9), 200 * 16, 140 * 16);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawPolygon(QPolygonF({QPointF(-6, -1), QPointF(-3, -1), QPointF(-4.5, 1.5)}));
    p.drawPolygon(QPolygonF({QPointF(6, 1), QPointF(3, 1), QPointF(4.5, -1.5)}));
    p.end();
    return QIcon(pixmap);
}

void SyncTray::setShown(bool shown)
{
    if (shown && QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
    else
        m_icon->hide();
}

void SyncTray::setHint(const QString &hint)
{
    m_hint = hint;
    // Tool tips break lines at "\n"; the hint keeps the plan's own "\r\n".
    QString shown = hint;
    m_icon->setToolTip(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void SyncTray::notify(const QString &title, const QString &text)
{
    m_notice = text;
    if (m_icon->isVisible())
        m_icon->showMessage(title, text, QSystemTrayIcon::Warning);
}

void SyncTray::setAnimating(bool on)
{
    if (on) {
        if (!m_animation.isActive())
            m_animation.start(Timing::ms(kFrameMs));
        return;
    }
    m_animation.stop();
    showFrame(0);
}

void SyncTray::showFrame(int frame)
{
    m_frame = frame;
    m_icon->setIcon(m_frames[frame]);
}

} // namespace sp
