#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace varnholt::test {

// A stand-in for the desktop's org.freedesktop.Notifications service that records each Notify
// call and answers it, fails it, or never answers; it does the same with GetCapabilities, which it
// counts and answers with `capabilities`.
class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    enum class Mode
    {
        Answer,
        Fail,
        Silent,
    };
    Q_ENUM(Mode)

    struct Call
    {
        QString app_name;
        uint replaces_id = 0;
        QString app_icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expire_timeout = 0;
    };

    explicit FakeNotificationService(Mode mode = Mode::Answer) : _mode(mode)
    {
    }

    // Registers the service on `bus`; false when the name or object could not be taken.
    bool register_on(QDBusConnection& bus)
    {
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    // Emits a signal of the service, as the desktop does when the user acts on a notification.
    static bool emit_action_invoked(QDBusConnection& bus, uint id, const QString& action_key)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action_key;
        return bus.send(signal);
    }

    QList<Call> calls;
    // The identifier the next answer gives.
    uint next_id = 41;
    // What GetCapabilities answers: a service that reads markup in the body, as most do.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body"),
                             QStringLiteral("body-markup")};
    int capability_calls = 0;

public slots:
    QStringList GetCapabilities()
    {
        ++capability_calls;
        if (_mode == Mode::Fail)
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        else if (_mode == Mode::Silent)
            setDelayedReply(true);
        return capabilities;
    }

    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expire_timeout)
    {
        calls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout});
        if (_mode == Mode::Fail)
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused"));
        else if (_mode == Mode::Silent)
            setDelayedReply(true);
        return next_id++;
    }

private:
    Mode _mode;
};

} // namespace varnholt::test
