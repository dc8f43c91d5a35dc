#include "catalogue/agency.h"
#include "push_server.h"
#include "screenshots.h"
#include "sound_recorder.h"
#include "sources/all_agencies.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/emsc/emsc_push_stream.h"
#include "sources/usgs/usgs_feed.h"
#include "storage/quake_log.h"
#include "temp_app_folder.h"
#include "ui/health_line.h"
#include "ui/quake_alert_window.h"
#include "ui/quake_app.h"
#include "ui/quake_tray.h"
#include "ui/summary_labels.h"
#include "usgs_features.h"

#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QTableWidget>
#include <QtTest>

using varnholt::test::emsc_feature;
using varnholt::test::FakeHttpClient;
using varnholt::test::push_message;
using varnholt::test::PushServer;

namespace {

constexpr qint64 T_1005 = 1714557900000; // 2024-05-01 10:05:00 UTC
const QByteArray GEONET_URL = "https://api.geonet.org.nz/quake?MMI=0";
const QByteArray EMSC_PREFIX = "https://www.seismicportal.eu/";
const QByteArray EMPTY = "{\"features\": []}";

// A real-time message for an event of today, so that it lies inside the EMSC query's window.
QByteArray pushed(const QByteArray& action, const QByteArray& unid, double mag)
{
    const QByteArray time = QDateTime::currentDateTimeUtc().addSecs(-60).toString(Qt::ISODateWithMs).toUtf8();
    return push_message(action, emsc_feature(unid, mag, time));
}

QStringList logged_ids(const QString& path)
{
    const varnholt::QuakeLogRows rows = varnholt::read_quake_log(path);
    QStringList out;
    for (qsizetype i = 0; i < rows.size(); ++i)
        out << rows.value(i, QStringLiteral("event_id")).value_or(QString()) + QLatin1Char('/') +
                   rows.value(i, QStringLiteral("note")).value_or(QString());
    return out;
}

bool tray_present()
{
    return true;
}

} // namespace

namespace varnholt {

class TestQuakeAppPush : public QObject
{
    Q_OBJECT

private:
    FakeHttpClient http;
    std::unique_ptr<test::TempAppFolder> folder;
    std::unique_ptr<test::SoundRecorder> sounds;
    std::unique_ptr<PushServer> server;

    std::unique_ptr<QuakeApp> make_app()
    {
        auto app = std::make_unique<QuakeApp>(http, folder->paths, sounds->output());
        app->_tray->_tray_available = &tray_present;
        return app;
    }
    // A window whose first cycle has seeded one USGS event and whose stream is live.
    std::unique_ptr<QuakeApp> started_app()
    {
        auto app = make_app();
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
        [&] {
            QTRY_COMPARE(applied.count(), 1);
            QVERIFY(app->_monitor.rules().seeded(Agency::Usgs));
            QTRY_VERIFY(app->_monitor.stream() && app->_monitor.stream()->state() == StreamState::Live);
        }();
        return app;
    }
    // Sends a message and waits until the window has handled it.
    void push(QuakeApp& app, const QByteArray& message)
    {
        QSignalSpy handled(&app, &QuakeApp::push_handled);
        server->send_text(message);
        QTRY_COMPARE(handled.count(), 1);
    }

private slots:
    void init()
    {
        http.clear();
        http.set_answer(USGS_FEED_45_DAY, test::usgs_answer({test::usgs_feature("known", 6.4, T_1005)}));
        http.set_prefix_answer(EMSC_PREFIX, FakeHttpClient::ok(EMPTY));
        http.set_answer(GEONET_URL, FakeHttpClient::ok(EMPTY));
        folder = std::make_unique<test::TempAppFolder>();
        sounds = std::make_unique<test::SoundRecorder>();
        server = std::make_unique<PushServer>();
        QVERIFY(server->listen());
        http.set_connection_url(server->url());
    }
    void cleanup()
    {
        server.reset();
    }

    // A pushed event is alerted at once, through the whole alert sequence, while every agency
    // hangs; the poll that lists it later alerts nothing more.
    void create_alerts_once_before_any_agency_answers()
    {
        auto app = started_app();
        http.clear();
        http.set_default_answer(FakeHttpClient::hanging());
        QSignalSpy alerted(app.get(), &QuakeApp::new_events_detected);
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
        const int plays = int(sounds->plays().size());

        push(*app, pushed("create", "20261214_0000123", 6.5));
        QCOMPARE(alerted.count(), 1);
        QCOMPARE(alerted[0][0].value<QuakeEventList>().first().id, QStringLiteral("emsc:20261214_0000123"));
        QCOMPARE(logged_ids(folder->paths.QUAKE_LOG_PATH),
                 QStringList{"emsc:20261214_0000123/auto_alert|EMSC"});
        QCOMPARE(sounds->plays().size(), plays + 1);
        QVERIFY(app->alert_window->isVisible());
        QCOMPARE(balloons.count(), 1);
        QCOMPARE(balloons[0][0].toString(), QStringLiteral("M6.5 Earthquake"));
        QCOMPARE(applied.count(), 0);
        QVERIFY(app->_monitor.busy()); // the cycle that asks the other agencies at once

        // Sent again, and once more as an update: known now.
        push(*app, pushed("create", "20261214_0000123", 6.5));
        push(*app, pushed("update", "20261214_0000123", 6.6));
        QCOMPARE(alerted.count(), 1);

        // The poll that brings it alerts nothing, and lists it once.
        AgencyAnswers answers;
        QVERIFY(parse_emsc_answer(
            "{\"features\": [" +
                emsc_feature("20261214_0000123", 6.5,
                             QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toUtf8()) +
                "]}",
            6.2, answers.emsc));
        answers.emsc_outcome.ok = true;
        app->_monitor.take_answer(Agency::Emsc, answers.emsc, answers.emsc_outcome, 6.2);
        QCOMPARE(alerted.count(), 1);
        // USGS's list of the first cycle, and the pushed event once.
        QCOMPARE(app->events_table->rowCount(), 2);
        QCOMPARE(app->_last_events[0].id, QStringLiteral("emsc:20261214_0000123"));
        QCOMPARE(app->_last_events[1].id, QStringLiteral("usgs:known"));
        QVERIFY(app->_monitor.pushed_pending().isEmpty());
        QCOMPARE(logged_ids(folder->paths.QUAKE_LOG_PATH).size(), 1);
    }

    // Before the first cycle has seeded, a pushed event only joins that cycle; updates of known
    // events and weak events alert nothing and start no cycle.
    void what_alerts_nothing()
    {
        http.clear();
        http.set_default_answer(FakeHttpClient::hanging());
        auto app = make_app();
        QTRY_VERIFY(app->_monitor.stream() && app->_monitor.stream()->state() == StreamState::Live);
        // The first cycle's threads ask the three agencies in their own time; once all three are
        // asked, none of its requests can land in the count taken below.
        QTRY_COMPARE(http.requested_urls().size(), qsizetype(3));
        QSignalSpy alerted(app.get(), &QuakeApp::new_events_detected);
        push(*app, pushed("create", "EARLY", 7.0));
        QCOMPARE(alerted.count(), 0);
        app->_monitor._poller.abandon();
        app->_monitor.take_answer(Agency::Emsc, {},
                                  AgencyOutcome{.ok = true, .error = {}, .at = 0, .cut_before = {}}, 6.2);
        QCOMPARE(app->events_table->rowCount(), 1);
        QVERIFY(app->_monitor.rules().seen(QStringLiteral("emsc:EARLY")));
        QVERIFY(app->summary_labels->status_label->text().endsWith(
            "1 M6.2+ already known (no auto-popup on startup)"));

        const qsizetype requests = http.requested_urls().size();
        push(*app, pushed("update", "EARLY", 7.1));
        push(*app, pushed("create", "WEAK", 6.1));
        push(*app, pushed("update", "WEAK2", 5.0));
        QCOMPARE(alerted.count(), 0);
        QVERIFY(!app->_monitor.busy());
        QCOMPARE(http.requested_urls().size(), requests);
        QCOMPARE(logged_ids(folder->paths.QUAKE_LOG_PATH), QStringList{});
    }

    // The switch in the settings: off means no connection, and only "off" is written.
    void setting_switches_the_connection()
    {
        const QString settings = folder->paths.SETTINGS_PATH;
        QVERIFY(test::write_file(settings, "{\"realtime_stream\": false}"));
        auto app = make_app();
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
        QTRY_COMPARE(applied.count(), 1);
        QVERIFY(!app->_monitor.stream());
        QCOMPARE(server->accepted(), 0);
        QCOMPARE(app->health_line->emsc_health_label->text(), QString::fromUtf8("EMSC ✓"));

        app->apply_settings(0.9, 30, 6.2, true);
        QTRY_COMPARE(server->open_clients(), 1);
        QVERIFY(!test::read_file(settings).contains("realtime_stream"));

        app->apply_settings(0.9, 30, 6.2, false);
        QTRY_COMPARE(server->open_clients(), 0);
        QVERIFY(test::read_file(settings).contains("\"realtime_stream\": false"));
    }

    void health_line()
    {
        http.set_answer(GEONET_URL, FakeHttpClient::status(503));
        // USGS states how long its copy lives: it is asked again when the copy expires.
        FakeHttpClient::Answer usgs = test::usgs_answer({test::usgs_feature("known", 6.4, T_1005)});
        usgs.headers += {{"Cache-Control", "public, max-age=60"}, {"Age", "48"}};
        http.set_answer(USGS_FEED_45_DAY, usgs);
        // The picture of this window shows the land, as the program does.
        QVERIFY(test::install_land_map(*folder));
        auto app = started_app();
        QCOMPARE(app->health_line->usgs_health_label->text(), QString::fromUtf8("USGS ✓"));
        QCOMPARE(app->health_line->emsc_health_label->text(), QString::fromUtf8("EMSC ✓ live"));
        QCOMPARE(app->health_line->geonet_health_label->text(), QString::fromUtf8("GeoNet ✗"));
        // The outage mark in the outage colour, and in words in its tooltip.
        QVERIFY(app->health_line->geonet_health_label->styleSheet().contains("color: #ff3131"));
        QVERIFY(app->health_line->usgs_health_label->styleSheet().contains("color: #6d7d92"));
        QVERIFY(app->health_line->geonet_health_label->toolTip().startsWith("GeoNet: outage\n"));
        QVERIFY(app->health_line->geonet_health_label->toolTip().contains("Last error: HTTP 503 ("));
        QVERIFY(app->health_line->emsc_health_label->toolTip().contains("Real-time stream: live since "));
        // Twelve seconds of the copy and the margin; the others are asked on the interval.
        QLabel* usgs_label = app->health_line->usgs_health_label;
        QVERIFY2(QRegularExpression("\nnext request in 1[23] s, when its copy expires$")
                     .match(usgs_label->toolTip())
                     .hasMatch(),
                 qPrintable(usgs_label->toolTip()));
        QVERIFY(!app->health_line->geonet_health_label->toolTip().contains("next request"));
        // The tooltip is worded anew as it opens.
        usgs_label->setToolTip({});
        QHelpEvent opening(QEvent::ToolTip, {}, {});
        QCoreApplication::sendEvent(usgs_label, &opening);
        QVERIFY(usgs_label->toolTip().contains("when its copy expires"));
        // The status line keeps its own text.
        QVERIFY(app->summary_labels->status_label->text().startsWith("Status: Monitoring"));

        app->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.get()));
        test::save_shot(*app, QStringLiteral("main_window_health"));

        server->close();
        QTRY_COMPARE(app->health_line->emsc_health_label->text(), QString::fromUtf8("EMSC ✓ reconnecting"));
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestQuakeAppPush)
#include "test_quake_app_push.moc"
