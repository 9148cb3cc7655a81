#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace sp {

// The sync plan's tray icon _RzTrayIcon: its hint is the plan's state, it cycles its two
// frames (ImageListTray) once a second while a run is under way and rests on frame 0, and its
// menu _PopupMenuSync holds the one command N29 "取消执行同步计划". A click on the icon does
// nothing: only that command ends the plan.
class SyncTray final : public QObject
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 1000;

    explicit SyncTray(QObject *parent = nullptr);
    ~SyncTray() override;

    QSystemTrayIcon *icon() const { return m_icon; }
    QMenu *menu() const { return m_menu.get(); }
    QAction *cancelAction() const { return m_cancel; }

    // Shown while the plan is active, where the desktop has a tray.
    void setShown(bool shown);
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    // A desktop notification from the icon (a held run, each time it is held).
    void notify(const QString &title, const QString &text);
    QString lastNotice() const { return m_notice; }
    void setAnimating(bool on);
    bool isAnimating() const { return m_animation.isActive(); }
    int frame() const { return m_frame; }

    // The two 16 x 16 frames.
    static QIcon frameIcon(int frame);

signals:
    void cancelRequested();

private:
    void showFrame(int frame);

    QSystemTrayIcon *m_icon;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_cancel;
    QTimer m_animation;
    QIcon m_frames[2]; // ImageListTray
    QString m_hint;
    QString m_notice; // the last notification's text
    int m_frame = 0;
};

} // namespace sp
