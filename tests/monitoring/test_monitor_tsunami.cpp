#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "monitoring/monitor.h"
#include "sources/tsunami/tsunami_atom.h"
#include "sources/tsunami/tsunami_cap.h"
#include "vanuatu_quake.h"

#include <QSignalSpy>
#include <QtTest>

using namespace varnholt;
using test::FakeHttpClient;

using varnholt::test::vanuatu_quake;

namespace {

const UtcMicros NOW = *_parse_iso_to_dt(QStringLiteral("2026-11-23T03:00:00Z"));
const AgencyOutcome OK{.ok = true, .error = {}, .at = 0, .cut_before = {}};

// NTWC's recorded information statement, completed by its recorded CAP alert. No recording of a
// warning, advisory or watch was found: those are the same message with the category's words
// changed, and a later number.
TsunamiMessage ntwc_message(const QString& category, int number)
{
    TsunamiMessage m =
        parse_tsunami_atom(test::read_test_data("tsunami_ntwc_atom_2026-11-23_vanuatu_sentryatlas.xml"))
            .messages.first();
    merge_cap_alert(
        m, *parse_cap_alert(test::read_test_data("tsunami_ntwc_cap_2026-11-23_vanuatu_sentryatlas.xml")));
    m.category = m.named_category = *tsunami_category_from_words(category);
    m.message_number = number;
    return m;
}

QString outcome_words(const TsunamiAlert& alert)
{
    QString words = alert.notify ? QStringLiteral("notify") : QString();
    if (alert.alert_quake)
        words += words.isEmpty() ? QStringLiteral("quake") : QStringLiteral("+quake");
    return words;
}

} // namespace

namespace varnholt {

class TestMonitorTsunami : public QObject
{
    Q_OBJECT

private slots:
    // Steps: "usgs" (USGS lists the quake), "usgs none" (USGS lists nothing), or a centre's
    // message "<category> <number>". Then the quakes alerted and the tsunami alerts, in order.
    void sequences_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("alerts");
        QTest::addColumn<QStringList>("tsunami");
        const QStringList quake{"usgs:us7000vanu"};
        const QStringList quake_for_message{"usgs:us7000vanu (tsunami)"};
        QTest::newRow("quake alerted before: no second record")
            << QStringList{"usgs none", "usgs", "warning 2"} << quake << QStringList{"notify"};
        QTest::newRow("known quake alerted with its warning, once")
            << QStringList{"usgs", "warning 2", "usgs", "warning 2"} << quake_for_message
            << QStringList{"notify+quake"};
        QTest::newRow("message first, quake alerted by USGS when listed")
            << QStringList{"usgs none", "warning 2", "usgs"} << quake << QStringList{"notify"};
        QTest::newRow("message first, quake known when listed")
            << QStringList{"warning 2", "usgs"} << quake_for_message << QStringList{"notify", "quake"};
        QTest::newRow("information statement only shows")
            << QStringList{"usgs", "information 1", "usgs"} << QStringList{} << QStringList{};
        QTest::newRow("upgrade alerts again, the quake once")
            << QStringList{"usgs", "information 1", "advisory 2", "warning 3", "warning 3"}
            << quake_for_message << QStringList{"notify+quake", "notify"};
    }
    void sequences()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, alerts);
        QFETCH(QStringList, tsunami);
        FakeHttpClient http;
        Monitor monitor(http);
        monitor.set_clock([] { return NOW; });
        QStringList alerted;
        QStringList announced;
        connect(&monitor, &Monitor::alerts_raised, this, [&](const QuakeAlertList& list) {
            // A quake alerted for its message goes past quiet hours.
            for (const QuakeAlert& a : list)
                alerted.append(a.event.id + (a.past_quiet_hours ? QStringLiteral(" (tsunami)") : QString()));
        });
        connect(&monitor, &Monitor::tsunami_alerted, this, [&](const TsunamiAlert& alert) {
            announced.append(outcome_words(alert));
            if (alert.alert_quake)
                QCOMPARE(alerted.last(), *alert.quake_id + QStringLiteral(" (tsunami)"));
        });
        for (const QString& step : steps) {
            if (step.startsWith(QLatin1String("usgs"))) {
                const QuakeEventList events =
                    step == QLatin1String("usgs") ? QuakeEventList{vanuatu_quake()} : QuakeEventList{};
                monitor.take_answer(Agency::Usgs, events, OK, monitor.min_mag());
            } else {
                const QStringList words = step.split(QLatin1Char(' '));
                monitor.take_tsunami_answer(
                    TsunamiAnswer{.messages = {ntwc_message(words[0], words[1].toInt())}, .outcome = OK});
            }
        }
        QCOMPARE(alerted, alerts);
        QCOMPARE(announced, tsunami);
        // The quake alerted through its message counts as alerted from then on.
        if (!alerts.isEmpty())
            QVERIFY(monitor.rules().alerted(vanuatu_quake()));
    }

    // The health of the feeds follows their answers while they are polled, and is not shown
    // while they are switched off.
    void health_follows_the_setting()
    {
        FakeHttpClient http;
        Monitor monitor(http);
        QSignalSpy changed(&monitor, &Monitor::health_changed);
        QVERIFY(monitor.tsunami_health());
        QVERIFY(!monitor.tsunami_health()->answered);
        monitor.take_tsunami_answer(
            TsunamiAnswer{.messages = {},
                          .outcome = {.ok = false, .error = "PTWC: timed out", .at = NOW, .cut_before = {}}});
        QCOMPARE(agency_health_text(*monitor.tsunami_health()), QStringLiteral("Tsunami \u2717"));
        QVERIFY(agency_health_tooltip(*monitor.tsunami_health()).contains(QLatin1String("PTWC: timed out")));
        monitor.set_tsunami_messages(false);
        QVERIFY(!monitor.tsunami_health());
        QVERIFY(changed.count() >= 2);
        // An answer still on its way when switched off is dropped.
        monitor.take_tsunami_answer(TsunamiAnswer{.messages = {ntwc_message("warning", 2)}, .outcome = OK});
        QVERIFY(monitor.tsunami_messages_seen().messages().isEmpty());
        monitor.set_tsunami_messages(true);
        QVERIFY(!monitor.tsunami_health()->answered);
    }

    // A running monitor polls both feeds through the one client; switched off, it stops.
    void polls_the_feeds_while_on()
    {
        FakeHttpClient http;
        Monitor monitor(http);
        QSignalSpy handled(&monitor, &Monitor::tsunami_handled);
        monitor.start();
        QTRY_COMPARE(handled.count(), 1);
        QCOMPARE(http.tsunami_requested_urls().size(), 2);
        QVERIFY(monitor.tsunami_health()->outage());
        monitor.set_tsunami_messages(false);
        QVERIFY(!monitor._tsunami_watch.running());
        monitor.stop();
    }
};

} // namespace varnholt

QTEST_GUILESS_MAIN(varnholt::TestMonitorTsunami)
#include "test_monitor_tsunami.moc"
