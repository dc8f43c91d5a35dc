#include "platform/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace varnholt {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
const QString DEFAULT_ACTION = QStringLiteral("default");
// Urgency levels of the notification protocol: 0 low, 1 normal, 2 critical.
constexpr uchar URGENCY_CRITICAL = 2;
// Enough to tell which recent notifications are ours.
constexpr qsizetype MAX_REMEMBERED_IDS = 64;

// The body as the notification markup's text: services that read markup (most do) would otherwise
// take "<", "&" and tags such as <a> or <img> in an agency's place text as their own. The summary is
// plain text by the protocol and goes as it is, and so does the body to a service without markup.
QString markup_text(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

} // namespace

DesktopNotifier::DesktopNotifier(const QString& app_name, const QString& app_icon, QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), app_name, app_icon, parent)
{
}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, const QString& app_name, const QString& app_icon,
                                 QObject* parent)
    : QObject(parent), _bus(bus), _app_name(app_name), _app_icon(app_icon)
{
    if (!_bus.isConnected())
        return;
    // No service name: matching by name would make the bus look up its owner, a blocking call.
    // The identifiers tell our notifications apart.
    _bus.connect(QString(), PATH, INTERFACE, QStringLiteral("ActionInvoked"), this,
                 SLOT(_on_action_invoked(uint, QString)));
    _bus.connect(QString(), PATH, INTERFACE, QStringLiteral("NotificationClosed"), this,
                 SLOT(_on_notification_closed(uint, uint)));
    _ask_capabilities();
}

void DesktopNotifier::notify(const QString& summary, const QString& body)
{
    if (!_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    const QStringList actions{DEFAULT_ACTION, QStringLiteral("Show")};
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(URGENCY_CRITICAL));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("varnholt"));
    // Until the service has said whether it reads markup, the body goes escaped: on a service without
    // markup that shows "&amp;" for "&", whereas a "<" from a place text left as it is could be read
    // as markup by one that has it.
    const QString text = _body_markup.value_or(true) ? markup_text(body) : body;
    // replaces_id 0: a new notification each time; expire_timeout -1: the server's own choice.
    call << _app_name << uint(0) << _app_icon << summary << text << actions << hints << int(-1);
    _ask_capabilities();

    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<uint> reply = *finished;
        finished->deleteLater();
        if (reply.isError()) {
            emit notify_finished(false);
            return;
        }
        _ids.append(reply.value());
        if (_ids.size() > MAX_REMEMBERED_IDS)
            _ids.removeFirst();
        emit notify_finished(true);
    });
}

void DesktopNotifier::_ask_capabilities()
{
    if (_body_markup || _asking_capabilities || !_bus.isConnected())
        return;
    _asking_capabilities = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(call, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QStringList> reply = *finished;
        finished->deleteLater();
        _asking_capabilities = false;
        // Without an answer the next notification asks again (the service may start later).
        if (!reply.isError())
            _body_markup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DesktopNotifier::_on_action_invoked(uint id, const QString& action_key)
{
    if (action_key == DEFAULT_ACTION && _ids.contains(id))
        emit activated();
}

void DesktopNotifier::_on_notification_closed(uint id, uint /*reason*/)
{
    _ids.removeAll(id);
}

} // namespace varnholt
