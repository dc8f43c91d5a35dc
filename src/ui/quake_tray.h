#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <memory>

class QAction;
class QIcon;
class QMenu;
class QWidget;

namespace varnholt {

class DesktopNotifier;

/**
 * The main window's tray icon with its menu ("Show", "Always on Top", "Quit"), its tooltip, the
 * new-event balloons and the minimize notice. On a desktop without a tray the new-event balloons
 * go to the desktop's notification service instead, and the window is not hidden on minimize.
 *
 * The icon, its actions and this object are children of the main window; what the menu asks for
 * comes back as signals.
 */
class QuakeTray : public QObject
{
    Q_OBJECT

public:
    // Creates and shows the icon; `notification_icon` is what notifications without a tray show.
    QuakeTray(const QIcon& icon, const QString& notification_icon, bool always_on_top, QWidget* window);
    // Before the menu it uses goes.
    ~QuakeTray() override;

    // Whether a tray is there right now: a tray can come and go with the desktop's panel.
    bool available() const;
    // "Varnholt (M5+)", with ", " and the quiet-hours text while there is one.
    void set_quiet_text(const QString& quiet);
    // The lines under that, one per quake with aftershocks counted on it.
    void set_aftershock_lines(const QStringList& lines);
    // Moves the menu entry's check mark; emits nothing.
    void set_always_on_top(bool checked);
    // A new event's balloon; without a tray the desktop's notification service shows it instead.
    void announce_new_event(const QString& title, const QString& text);
    // "Minimized to tray." with the way back, while there is a tray.
    void show_minimize_notice();
    // Hides the icon, detaches its menu and deletes it, for the shutdown; balloons stop with it.
    void remove();
    // Takes over `notifier` for balloons without a tray; its default action asks to show the window.
    void use_notifier(DesktopNotifier* notifier);

signals:
    // "Show", a double-click on the icon, or a click on a notification.
    void show_requested();
    // The menu entry "Always on Top" was chosen.
    void always_on_top_requested(bool checked);
    void quit_requested();
    // A balloon handed to the desktop.
    void balloon_shown(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                       int duration_ms);

private:
    friend class TestQuakeApp;
    friend class TestQuakeAppAlerts;
    friend class TestQuakeAppPush;
    friend class TestShutdown;

    void _show_tooltip();
    void _show_balloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                       int duration_ms);

    QWidget* _window = nullptr;
    QString _notification_icon;
    QString _quiet;
    QStringList _aftershock_lines;
    // Null once the shutdown has removed it.
    QPointer<QSystemTrayIcon> tray;
    std::unique_ptr<QMenu> tray_menu;
    QAction* tray_aot_action = nullptr;
    // Tests put in their own answer.
    bool (*_tray_available)() = &QSystemTrayIcon::isSystemTrayAvailable;
    // Desktop notifications on the session bus, made on first need; tests put in their own.
    DesktopNotifier* _notifier = nullptr;
};

} // namespace varnholt
