#include "ui/quake_tray.h"

#include "platform/desktop_notifier.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QWidget>

namespace varnholt {

namespace {

constexpr int NEW_EVENT_BALLOON_MS = 8000;
constexpr int MINIMIZE_BALLOON_MS = 2500;
const QString TOOLTIP = QStringLiteral("Varnholt (M5+)");

} // namespace

QuakeTray::QuakeTray(const QIcon& icon, const QString& notification_icon, bool always_on_top, QWidget* window)
    : QObject(window), _window(window), _notification_icon(notification_icon)
{
    tray = new QSystemTrayIcon(icon, window);
    tray->setToolTip(TOOLTIP);
    tray_menu = std::make_unique<QMenu>();
    auto* show_action = new QAction(QStringLiteral("Show"), window);
    connect(show_action, &QAction::triggered, this, &QuakeTray::show_requested);
    tray_menu->addAction(show_action);
    tray_aot_action = new QAction(QStringLiteral("Always on Top"), window);
    tray_aot_action->setCheckable(true);
    tray_aot_action->setChecked(always_on_top);
    connect(tray_aot_action, &QAction::triggered, this, &QuakeTray::always_on_top_requested);
    tray_menu->addAction(tray_aot_action);
    tray_menu->addSeparator();
    auto* quit_action = new QAction(QStringLiteral("Quit"), window);
    connect(quit_action, &QAction::triggered, this, &QuakeTray::quit_requested);
    tray_menu->addAction(quit_action);
    tray->setContextMenu(tray_menu.get());
    // A single click changes nothing; the context menu is the icon's own.
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            emit show_requested();
    });
    tray->show();
}

QuakeTray::~QuakeTray()
{
    delete tray;
}

bool QuakeTray::available() const
{
    return tray && _tray_available();
}

void QuakeTray::set_quiet_text(const QString& quiet)
{
    _quiet = quiet;
    _show_tooltip();
}

void QuakeTray::set_aftershock_lines(const QStringList& lines)
{
    _aftershock_lines = lines;
    _show_tooltip();
}

void QuakeTray::_show_tooltip()
{
    if (!tray)
        return;
    QStringList lines{_quiet.isEmpty() ? TOOLTIP : TOOLTIP + QStringLiteral(", ") + _quiet};
    lines += _aftershock_lines;
    tray->setToolTip(lines.join(QLatin1Char('\n')));
}

void QuakeTray::set_always_on_top(bool checked)
{
    // setChecked emits no triggered signal, so nothing loops back.
    if (tray_aot_action)
        tray_aot_action->setChecked(checked);
}

void QuakeTray::announce_new_event(const QString& title, const QString& text)
{
    // Desktops without a tray (GNOME without extensions, for one) still have a notification
    // service; the balloon goes there instead.
    if (available()) {
        _show_balloon(title, text, QSystemTrayIcon::Warning, NEW_EVENT_BALLOON_MS);
        return;
    }
    // Made on first need: with a tray, the session bus is never contacted.
    if (!_notifier)
        use_notifier(new DesktopNotifier(QStringLiteral("Varnholt"), _notification_icon, this));
    _notifier->notify(title, text);
}

void QuakeTray::show_minimize_notice()
{
    _show_balloon(QStringLiteral("Varnholt"),
                  QStringLiteral("Minimized to tray.\nDouble-click the icon to restore."),
                  QSystemTrayIcon::Information, MINIMIZE_BALLOON_MS);
}

void QuakeTray::remove()
{
    if (QSystemTrayIcon* icon = tray) {
        icon->hide();
        icon->setContextMenu(nullptr);
        icon->deleteLater();
    }
    tray = nullptr;
}

void QuakeTray::use_notifier(DesktopNotifier* notifier)
{
    delete _notifier;
    _notifier = notifier;
    _notifier->setParent(this);
    connect(_notifier, &DesktopNotifier::activated, this, &QuakeTray::show_requested);
}

void QuakeTray::_show_balloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                              int duration_ms)
{
    // Skipped without a tray, where nothing could show it.
    if (!available())
        return;
    tray->showMessage(title, text, icon, duration_ms);
    emit balloon_shown(title, text, icon, duration_ms);
}

} // namespace varnholt
