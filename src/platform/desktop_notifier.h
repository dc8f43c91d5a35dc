#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class TestDesktopNotifier;

namespace varnholt {

/**
 * Desktop notifications through the freedesktop Notifications service on the session bus, for
 * desktops without a system tray. Each notification is critical and has a default action; when
 * the user invokes it on one of ours, `activated` is emitted. Calls are asynchronous: the caller
 * never waits, and a missing bus or service, an error answer or no answer within a second is
 * ignored.
 */
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    // Notifications on the session bus under the application name and icon (an icon theme name or
    // a file:// URL).
    DesktopNotifier(const QString& app_name, const QString& app_icon, QObject* parent = nullptr);
    // The same on a given bus connection (tests use a private bus).
    DesktopNotifier(const QDBusConnection& bus, const QString& app_name, const QString& app_icon,
                    QObject* parent = nullptr);

    // Asks the service to show a notification; returns at once. Both texts are plain; the body is
    // escaped for a service that reads markup in it, and for any service until its capabilities,
    // asked once without waiting, are known.
    void notify(const QString& summary, const QString& body);

    static constexpr int CALL_TIMEOUT_MS = 1000;

signals:
    // The default action of one of our notifications was invoked.
    void activated();
    // The service answered a notify call (ok) or did not (an error or no answer in time).
    void notify_finished(bool ok);

private slots:
    // Slots by name, as the bus connects signals only that way.
    void _on_action_invoked(uint id, const QString& action_key);
    void _on_notification_closed(uint id, uint reason);

private:
    friend class ::TestDesktopNotifier;

    // Asks the service's capabilities, unless they are known or asked already.
    void _ask_capabilities();

    QDBusConnection _bus;
    QString _app_name;
    QString _app_icon;
    // Identifiers the service gave our notifications, the newest last.
    QList<uint> _ids;
    // Whether the service reads markup in the body ("body-markup"); absent until it has said so.
    std::optional<bool> _body_markup;
    bool _asking_capabilities = false;
};

} // namespace varnholt
