#include "fake_notification_service.h"
#include "platform/desktop_notifier.h"
#include "private_session_bus.h"

#include <QDBusConnection>
#include <QSignalSpy>
#include <QtTest>

using namespace varnholt;
using test::FakeNotificationService;

namespace {

const QString ICON = QStringLiteral("file:///opt/varnholt/images/Varnholt.png");

} // namespace

class TestDesktopNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        _bus = std::make_unique<test::PrivateSessionBus>();
        QVERIFY2(!_bus->address().isEmpty(), "dbus-daemon (package dbus-daemon) is needed");
        _service_bus = QDBusConnection::connectToBus(_bus->address(), QStringLiteral("service"));
        _client_bus = QDBusConnection::connectToBus(_bus->address(), QStringLiteral("client"));
        QVERIFY(_service_bus.isConnected());
        QVERIFY(_client_bus.isConnected());
    }
    void cleanup()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        _bus.reset();
    }

    void notification_reaches_the_service()
    {
        FakeNotificationService service;
        QVERIFY(service.register_on(_service_bus));
        DesktopNotifier notifier(_client_bus, "Varnholt", ICON);
        QSignalSpy finished(&notifier, &DesktopNotifier::notify_finished);

        notifier.notify("M6.8 Earthquake", "Off the east coast of Honshu, Japan");
        // The call is on its way, not answered: the caller never waits for the service.
        QCOMPARE(service.calls.size(), 0);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);

        QCOMPARE(service.calls.size(), 1);
        const FakeNotificationService::Call& call = service.calls.at(0);
        QCOMPARE(call.app_name, "Varnholt");
        QCOMPARE(call.replaces_id, 0u);
        QCOMPARE(call.app_icon, ICON);
        QCOMPARE(call.summary, "M6.8 Earthquake");
        QCOMPARE(call.body, "Off the east coast of Honshu, Japan");
        QCOMPARE(call.actions.size(), 2);
        QCOMPARE(call.actions.at(0), "default");
        QCOMPARE(call.expire_timeout, -1);
        const QVariant urgency = call.hints.value("urgency");
        QCOMPARE(urgency.metaType(), QMetaType::fromType<uchar>());
        QCOMPARE(urgency.value<uchar>(), uchar(2));
        QCOMPARE(call.hints.value("desktop-entry").toString(), "varnholt");
    }

    // The body is markup to a service that reads markup: an agency's place text reaches it as text.
    // The summary is plain text to every service.
    void body_is_escaped_as_markup_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("sent");
        QTest::newRow("ampersand") << "Bosnia & Herzegovina"
                                   << "Bosnia &amp; Herzegovina";
        QTest::newRow("tags") << "<b>Near</b> <a href=\"https://x.example/\">x</a> <img src=\"/tmp/y\"/>"
                              << "&lt;b&gt;Near&lt;/b&gt; &lt;a href=\"https://x.example/\"&gt;x&lt;/a&gt; "
                                 "&lt;img src=\"/tmp/y\"/&gt;";
        QTest::newRow("entity") << "&lt;"
                                << "&amp;lt;";
        QTest::newRow("plain") << "Off the east coast of Honshu, Japan"
                               << "Off the east coast of Honshu, Japan";
    }
    void body_is_escaped_as_markup()
    {
        QFETCH(QString, body);
        QFETCH(QString, sent);
        FakeNotificationService service;
        QVERIFY(service.register_on(_service_bus));
        DesktopNotifier notifier(_client_bus, "Varnholt", ICON);
        QTRY_VERIFY(notifier._body_markup.has_value());
        notifier.notify("M6.8 <Earthquake> & more", body);
        QTRY_COMPARE(service.calls.size(), 1);
        QCOMPARE(service.calls.at(0).body, sent);
        QCOMPARE(service.calls.at(0).summary, "M6.8 <Earthquake> & more");
    }

    // A service without markup shows the body as it is. Until its capabilities are in, the body goes
    // escaped: entities on such a service are a blemish, markup read from a place text is not.
    void body_follows_the_markup_capability_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("sent");
        const QStringList markup{"actions", "body", "body-markup"};
        const QStringList plain{"actions", "body"};
        QTest::newRow("markup") << markup << true << "Bosnia &amp; Herzegovina &lt;b&gt;";
        QTest::newRow("no markup") << plain << true << "Bosnia & Herzegovina <b>";
        QTest::newRow("not known yet") << plain << false << "Bosnia &amp; Herzegovina &lt;b&gt;";
    }
    void body_follows_the_markup_capability()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(bool, known);
        QFETCH(QString, sent);
        FakeNotificationService service;
        service.capabilities = capabilities;
        QVERIFY(service.register_on(_service_bus));
        DesktopNotifier notifier(_client_bus, "Varnholt", ICON);
        if (known)
            QTRY_VERIFY(notifier._body_markup.has_value());
        notifier.notify("M5.9 Earthquake", "Bosnia & Herzegovina <b>");
        QTRY_COMPARE(service.calls.size(), 1);
        QCOMPARE(service.calls.at(0).body, sent);
        // Asked once, at the start.
        notifier.notify("M5.9 Earthquake", "Bosnia & Herzegovina <b>");
        QTRY_COMPARE(service.calls.size(), 2);
        QCOMPARE(service.capability_calls, 1);
    }

    void default_action_of_ours_activates()
    {
        FakeNotificationService service;
        QVERIFY(service.register_on(_service_bus));
        DesktopNotifier notifier(_client_bus, "Varnholt", ICON);
        QSignalSpy finished(&notifier, &DesktopNotifier::notify_finished);
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);
        service.next_id = 7;
        notifier.notify("M7.1 Earthquake", "Kermadec Islands");
        QTRY_COMPARE(finished.count(), 1);

        // Another program's notification, and another action on ours, change nothing.
        QVERIFY(FakeNotificationService::emit_action_invoked(_service_bus, 8, "default"));
        QVERIFY(FakeNotificationService::emit_action_invoked(_service_bus, 7, "other"));
        QVERIFY(FakeNotificationService::emit_action_invoked(_service_bus, 7, "default"));
        // Signals arrive in order, so the two before it have been seen by now.
        QTRY_COMPARE(activated.count(), 1);
    }

    void unhelpful_service_is_ignored_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<FakeNotificationService::Mode>("mode");
        QTest::newRow("no service") << false << FakeNotificationService::Mode::Answer;
        QTest::newRow("error answer") << true << FakeNotificationService::Mode::Fail;
        QTest::newRow("no answer") << true << FakeNotificationService::Mode::Silent;
    }
    void unhelpful_service_is_ignored()
    {
        QFETCH(bool, registered);
        QFETCH(FakeNotificationService::Mode, mode);
        FakeNotificationService service(mode);
        if (registered)
            QVERIFY(service.register_on(_service_bus));
        DesktopNotifier notifier(_client_bus, "Varnholt", ICON);
        QSignalSpy finished(&notifier, &DesktopNotifier::notify_finished);
        QSignalSpy activated(&notifier, &DesktopNotifier::activated);

        notifier.notify("M6.2 Earthquake", "Fiji region");
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(service.calls.size(), registered ? 1 : 0);

        // An identifier the service never confirmed is not ours. The answer of a service that
        // answers comes after that signal, so the notifier has seen it once the answer is in.
        QVERIFY(FakeNotificationService::emit_action_invoked(_service_bus, service.next_id - 1, "default"));
        if (registered) {
            QVERIFY(_service_bus.unregisterService("org.freedesktop.Notifications"));
            _service_bus.unregisterObject("/org/freedesktop/Notifications");
        }
        FakeNotificationService answering;
        answering.next_id = 99;
        QVERIFY(answering.register_on(_service_bus));
        notifier.notify("M6.3 Earthquake", "Tonga");
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(finished.at(1).at(0).toBool(), true);
        QCOMPARE(activated.count(), 0);
        QVERIFY(FakeNotificationService::emit_action_invoked(_service_bus, 99, "default"));
        QTRY_COMPARE(activated.count(), 1);
    }

    void no_bus_sends_nothing()
    {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        DesktopNotifier notifier(none, "Varnholt", ICON);
        QSignalSpy finished(&notifier, &DesktopNotifier::notify_finished);
        notifier.notify("M6.5 Earthquake", "Chile");
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 0);
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

private:
    std::unique_ptr<test::PrivateSessionBus> _bus;
    QDBusConnection _service_bus{QString()};
    QDBusConnection _client_bus{QString()};
};

QTEST_GUILESS_MAIN(TestDesktopNotifier)
#include "test_desktop_notifier.moc"
