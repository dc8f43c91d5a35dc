/*
 * Runs a real QuakeApp against a scripted HTTP client, a temporary folder and a recording sound
 * output, and checks what an alert leaves behind: log rows, sounds, balloons or desktop
 * notifications, popup and table. A typical test calls started_app(), whose first cycle marks two
 * events as known so that they raise nothing, and then feeds further events through run_cycle();
 * some tests call the app's inner methods directly. The client, folder and recorder are rebuilt
 * around each test and data row. The app is a local of the test, so it is gone before cleanup()
 * waits for the workers and deletes the client they use.
 */
#include "fake_notification_service.h"
#include "monitoring/quiet_hours.h"
#include "monitoring/tsunami_texts.h"
#include "platform/desktop_notifier.h"
#include "private_session_bus.h"
#include "push_server.h"
#include "sound_recorder.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/nearby_requests.h"
#include "sources/usgs/usgs_feed.h"
#include "storage/app_settings.h"
#include "storage/quake_log.h"
#include "temp_app_folder.h"
#include "tracking_http_client.h"
#include "ui/health_line.h"
#include "ui/quake_alert_window.h"
#include "ui/quake_app.h"
#include "ui/quake_tray.h"
#include "ui/summary_labels.h"
#include "usgs_features.h"
#include "waveform_answers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using varnholt::test::FakeHttpClient;
using varnholt::test::TrackingHttpClient;
using varnholt::test::usgs_answer;

namespace {

constexpr qint64 T_1005 = 1714557900000; // 2024-05-01 10:05:00 UTC
// In milliseconds, like T_1005; the tsunami test multiplies by 1000 where it needs UtcMicros.
constexpr qint64 MINUTE = 60'000;

// One USGS feature at (lat, 0.0); the decimals keep each event's station queries apart.
QByteArray usgs_feature(const QByteArray& id, double mag, qint64 time_ms, double lat,
                        const QByteArray& place = "\"Off the coast of Somewhere\"")
{
    // Longitude comes first and latitude second, so lat 20.5 gives "[0.0,20.5,10.5]". A latitude
    // of 0.0 is written as plain "0", which the held request "latitude=0&" further down relies on.
    // The place is pasted in as JSON, so callers supply its quotes themselves.
    return varnholt::test::usgs_feature(id, mag, time_ms, "[0.0," + QByteArray::number(lat) + ",10.5]",
                                        place);
}

// Two events that the first cycle marks as known.
const QList<QByteArray> KNOWN = {usgs_feature("known1", 6.3, T_1005 - 60 * MINUTE, 30.5),
                                 usgs_feature("known2", 6.2, T_1005 - 90 * MINUTE, 40.5)};

// What a message box showed; answered with its default button once it is open.
struct AnsweredBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Not owned, and only compared by address with the app.
    QWidget* parent = nullptr;
};

// Answers the message boxes opened while it lives, so a command that opens one returns.
class BoxAnswerer
{
public:
    QList<AnsweredBox> boxes;

    // A modal box blocks the command that opened it but runs an event loop of its own, and the
    // timer fires inside that loop. The answerer must therefore exist before the command is
    // called; started afterwards, it would never get its turn.
    BoxAnswerer()
    {
        QObject::connect(&_poll, &QTimer::timeout, &_poll, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                // Title, text, icon and parent are copied before accept(), because the box may be
                // destroyed as soon as its command goes on.
                boxes.append({box->windowTitle(), box->text(), box->icon(), box->parentWidget()});
                // Ends the box's event loop, so the blocked command returns to the test.
                box->accept();
            }
        });
        _poll.start(5);
    }

private:
    QTimer _poll;
};

// Gives the event ids in the order of the log rows. A row without an id becomes "?" instead of
// being dropped, so a comparison with the expected list still notices it.
QStringList log_ids(const varnholt::QuakeLogRows& rows)
{
    QStringList ids;
    for (qsizetype i = 0; i < rows.size(); ++i)
        ids.append(rows.value(i, QStringLiteral("event_id")).value_or(QStringLiteral("?")));
    return ids;
}

// This and tray_absent() replace the app's own tray check, so the outcome does not depend on the
// desktop the tests run on.
bool tray_present()
{
    return true;
}

bool tray_absent()
{
    return false;
}

} // namespace

namespace varnholt {

// Qt Test runs each private slot as a test, with init() before and cleanup() after it, and repeats
// it for each row of the slot of the same name ending in _data. The tests reach into underscore
// members of the app, its tray, monitor and popup, so renaming those means changing the tests too.
class TestQuakeAppAlerts : public QObject
{
    Q_OBJECT

private:
    // Plain pointers instead of values, because cleanup() has to delete them at a chosen moment:
    // after the workers have ended, with the client last.
    TrackingHttpClient* http = nullptr;
    test::TempAppFolder* folder = nullptr;
    test::SoundRecorder* sounds = nullptr;

    // A window whose first cycle has marked KNOWN as known.
    std::unique_ptr<QuakeApp> started_app(bool with_tray = true)
    {
        // Set before the app is built, since the app starts its first cycle by itself; nothing
        // here calls update_quakes().
        http->set_answer(USGS_FEED_45_DAY, usgs_answer(KNOWN));
        auto app = std::make_unique<QuakeApp>(*http, folder->paths, sounds->output());
        // Replaced before the event loop runs, so the first cycle already sees the chosen tray
        // state. The spy below likewise relies on cycle_applied coming from the event loop and not
        // from the constructor.
        app->_tray->_tray_available = with_tray ? &tray_present : &tray_absent;
        QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
        // On failure QTRY_COMPARE executes a bare return, which does not compile in a function
        // that returns a value; the void lambda gives it a place to return from. A timeout thus
        // marks the test as failed, but the app is still handed back.
        [&] { QTRY_COMPARE(applied.count(), 1); }();
        return app;
    }

    // Runs one more cycle on the listed events plus the known ones.
    void run_cycle(QuakeApp& app, QList<QByteArray> features)
    {
        // An answer stands for the whole feed, so the known events have to stay in it. An empty
        // list therefore means a cycle with nothing new, not an empty feed.
        features.append(KNOWN);
        http->set_answer(USGS_FEED_45_DAY, usgs_answer(features));
        // A fresh spy, attached before the update starts, counts this cycle alone.
        QSignalSpy applied(&app, &QuakeApp::cycle_applied);
        app.update_quakes();
        QTRY_COMPARE(applied.count(), 1);
    }

private slots:
    void init()
    {
        http = new TrackingHttpClient;
        folder = new test::TempAppFolder;
        sounds = new test::SoundRecorder;
    }

    // Every worker has ended before its client goes.
    void cleanup()
    {
        // Lets go of requests still held by hold(), also when a test failed before its own
        // release(); otherwise a worker could wait for its answer until the check below times out.
        http->release();
        // If workers are still running at the timeout, the macro returns from cleanup() and the
        // deletes are skipped, so the client is not pulled away from under them.
        QTRY_VERIFY(http->workers_gone());
        delete sounds;
        delete folder;
        delete http;
    }

    void notifications_stand_in_for_balloons_without_a_tray_data()
    {
        QTest::addColumn<bool>("with_tray");
        QTest::newRow("no tray") << false;
        QTest::newRow("tray") << true;
    }
    void notifications_stand_in_for_balloons_without_a_tray()
    {
        QFETCH(bool, with_tray);
        test::PrivateSessionBus bus;
        QVERIFY2(!bus.address().isEmpty(), "dbus-daemon is needed");
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Qt keeps bus connections by name and hands back the existing one when a name is used
        // again, so the row's tag goes into the name. Service and app get separate connections, so
        // their traffic really passes through the private bus.
        QDBusConnection service_bus = QDBusConnection::connectToBus(bus.address(), "service " + tag);
        QDBusConnection client_bus = QDBusConnection::connectToBus(bus.address(), "client " + tag);
        test::FakeNotificationService service;
        QVERIFY(service.register_on(service_bus));
        // A fixed id lets the test name the first notification when it emits the action signal for
        // 500 below.
        service.next_id = 500;

        auto app = started_app(with_tray);
        // Nothing talks to the session bus before a notification is needed.
        QVERIFY(!app->_tray->_notifier);
        // In place before the cycle runs, so notifications go to the private bus and not to the
        // desktop of whoever runs the tests.
        app->_tray->use_notifier(new DesktopNotifier(client_bus, "Varnholt", "varnholt"));
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        run_cycle(*app, {usgs_feature("new1", 6.96, T_1005, 10.5, "\"Near the coast of Peru\"")});
        // Calls of one connection arrive in order: once this one is in, any the cycle made are too.
        app->_tray->_notifier->notify("probe", "probe");
        QTRY_VERIFY(!service.calls.isEmpty() && service.calls.last().summary == "probe");
        QStringList notified;
        for (const test::FakeNotificationService::Call& call : service.calls)
            notified.append(call.summary + " | " + call.body);

        if (with_tray) {
            // The probe alone proves that the cycle sent no notification, without waiting a fixed
            // time for something that should not happen.
            QCOMPARE(notified, QStringList{"probe | probe"});
            QCOMPARE(balloons.count(), 1);
        } else {
            QCOMPARE(notified, (QStringList{"M7.0 Earthquake | Near the coast of Peru", "probe | probe"}));
            QCOMPARE(balloons.count(), 0);
            QCOMPARE(service.calls.first().app_name, "Varnholt");
            // Urgency is sent as a byte, and 2 is "critical" in the desktop notification
            // specification.
            QCOMPARE(service.calls.first().hints.value("urgency").value<uchar>(), uchar(2));
            // The list alternates keys and labels, so entry 0 is the key of the first action; the
            // same key is sent back below.
            QCOMPARE(service.calls.first().actions.value(0), "default");
            // The notification's default action brings the main window back.
            app->hide();
            QVERIFY(test::FakeNotificationService::emit_action_invoked(service_bus, 500, "default"));
            QTRY_VERIFY(app->isVisible());
        }
        // The app goes first, so that nothing in it still uses the client connection when that is
        // closed.
        app.reset();
        QDBusConnection::disconnectFromBus("service " + tag);
        QDBusConnection::disconnectFromBus("client " + tag);
    }

    // Inside quiet hours a new alert is logged, listed and announced, but silent and calm; M 7
    // alerts in full all the same.
    void quiet_hours_silence_all_but_the_strongest()
    {
        auto app = started_app();
        // Hours around now, so the clock of the run decides nothing.
        const QTime now = QTime::currentTime();
        const int minute = now.hour() * 60 + now.minute();
        // An hour either side of now, wrapped at midnight. At 23:30 the minute is 1410, giving
        // 1350 (22:30) to 30 (00:30). At 00:30 it is 30, and adding a whole day before subtracting
        // gives 1410 (23:30) instead of a negative remainder.
        app->_settings.apply_preferences(display_units(),
                                         QuietHours{.enabled = true,
                                                    .from_minute = (minute + 24 * 60 - 60) % (24 * 60),
                                                    .to_minute = (minute + 60) % (24 * 60)},
                                         app->_settings.feel_alert());
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        test::serve_one_station_plot(*http);
        run_cycle(*app, {usgs_feature("quiet1", 6.5, T_1005, 10.5)});
        QCOMPARE(log_ids(read_quake_log(folder->paths.QUAKE_LOG_PATH)), QStringList{"usgs:quiet1"});
        // The new event plus the two known ones.
        QCOMPARE(app->events_table->rowCount(), 3);
        QCOMPARE(balloons.count(), 1);
        QCOMPARE(sounds->plays(), QStringList());
        QuakeAlertWindow* popup = app->alert_window;
        QVERIFY(popup->isVisible());
        // The popup appears without taking the keyboard focus from the window in use.
        QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
        // Steady: the flashing leaves the background alone.
        const QString steady = popup->styleSheet();
        // Waiting for a real tick of the pulse timer gives the comparison its meaning: the timer
        // does run, and its tick leaves the style as it was.
        QSignalSpy flashes(popup->_pulse_timer, &QTimer::timeout);
        QVERIFY(flashes.wait(2000));
        QCOMPARE(popup->styleSheet(), steady);
        QVERIFY(app->health_line->quiet_label->text().startsWith("quiet until "));
        QVERIFY(app->_tray->tray->toolTip().contains(app->health_line->quiet_label->text()));

        // The feed still lists quiet1, as a real one would. The single ding afterwards shows two
        // things: loud1 breaks through the quiet hours, and quiet1 is not caught up on.
        run_cycle(*app, {usgs_feature("loud1", 7.1, T_1005 + MINUTE, 20.5),
                         usgs_feature("quiet1", 6.5, T_1005, 10.5)});
        QCOMPARE(sounds->plays(), QStringList{"play m7_ding.wav"});
        // The same popup window is reused, so its quiet state has to be cleared by the louder
        // alert.
        QVERIFY(!popup->_quiet);
    }

    // A centre's warning about a listed quake that was known but never alerted: the quake goes
    // through the whole sequence once (one log record, the popup with the centre's words and its
    // bulletin), the notification names the message, and its repeat raises nothing.
    void tsunami_warning_alerts_its_quake_once()
    {
        auto app = started_app();
        // In microseconds, ten minutes after known1. The scene is: quake at 09:05, message issued
        // at 09:10, now 09:15, expiry at 10:15. The fixed clock keeps the message current whatever
        // the day of the run.
        const UtcMicros now = (T_1005 - 50 * MINUTE) * 1000;
        app->_monitor.set_clock([now] { return now; });
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        QuakeEvent quake;
        for (const QuakeEvent& e : app->_monitor.events()) {
            if (e.id == QLatin1String("usgs:known1"))
                quake = e;
        }
        // Also catches the case that the loop found nothing: quake would then be empty, and the
        // dereferences below would have no value to read.
        QVERIFY(quake.time_dt && quake.lat && quake.lon);
        // Written in code: no recorded warning message was found.
        TsunamiMessage warning;
        warning.centre = QStringLiteral("NTWC");
        // The USGS id without its "usgs:" prefix. Position and magnitude are copied from the quake
        // as well, so nothing in the message contradicts the match.
        warning.event_code = QStringLiteral("known1");
        warning.message_number = 1;
        warning.product_code = QStringLiteral("WEAK51");
        warning.category = warning.named_category = TsunamiCategory::Warning;
        warning.issue_time = *quake.time_dt + 5 * MINUTE * 1000;
        warning.expires = now + 60 * MINUTE * 1000;
        warning.lat = quake.lat->value;
        warning.lon = quake.lon->value;
        warning.magnitude = quake.mag;
        warning.place = QStringLiteral("off the coast");
        warning.bulletin_url =
            QStringLiteral("https://www.tsunami.gov/events/PAAQ/2024/05/01/known1/1/WEAK51/WEAK51.txt");
        const TsunamiAnswer answer{.messages = {warning},
                                   .outcome = {.ok = true, .error = {}, .at = now, .cut_before = {}}};
        app->_monitor.take_tsunami_answer(answer);
        // The same answer again stands for the next poll of an unchanged message; the counts below
        // cover both calls together.
        app->_monitor.take_tsunami_answer(answer);

        QCOMPARE(log_ids(read_quake_log(folder->paths.QUAKE_LOG_PATH)), QStringList{"usgs:known1"});
        // One for the quake's alert and one for the message. The message's comes second, which is
        // why index 1 is read next.
        QCOMPARE(balloons.count(), 2);
        QCOMPARE(balloons[1][0].toString(), QStringLiteral("Tsunami message"));
        QCOMPARE(balloons[1][1].toString(), tsunami_notification_text(warning, quake));
        QuakeAlertWindow* popup = app->alert_window;
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->shown_quake_id(), std::optional<QString>(QStringLiteral("usgs:known1")));
        // The expected line is built from the real clock, not from the fixed one given to the
        // monitor.
        QCOMPARE(popup->tsunami_lbl->text(), tsunami_popup_line(warning, current_utc_micros()));
        QVERIFY(!popup->bulletin_btn->isHidden());
        // The table marks the quake, in words for screen readers too.
        QStringList places;
        for (int row = 0; row < app->events_table->rowCount(); ++row)
            places.append(app->events_table->item(row, 2)->text());
        // known1 is in row 0 and alone carries the warning sign; known2 keeps its plain place.
        QCOMPARE(places, (QStringList{"\u26a0 Off the coast of Somewhere", "Off the coast of Somewhere"}));
        QCOMPARE(app->events_table->item(0, 2)->data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Tsunami warning: Off the coast of Somewhere"));
        // Known as alerted: the next cycle raises nothing more.
        run_cycle(*app, {});
        QCOMPARE(log_ids(read_quake_log(folder->paths.QUAKE_LOG_PATH)), QStringList{"usgs:known1"});
    }

    void new_events_are_logged_sounded_shown_and_announced()
    {
        auto app = started_app();
        // The first cycle logs nothing, so the rows read later all come from the cycle below.
        QVERIFY(!QFileInfo::exists(folder->paths.QUAKE_LOG_PATH));
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        test::serve_one_station_plot(*http);
        // The oldest event's lookup waits until the two replaced ones have ended and reported.
        http->hold("latitude=0&");
        // A QPointer turns null when its worker is destroyed, so the test can watch replaced
        // lookups end without keeping them alive.
        QList<QPointer<WaveformWorker>> lookups;
        // Each alert reuses the one popup and replaces its lookup. Noting the worker at every
        // balloon catches all three, while afterwards the popup would show only the last.
        connect(app.get(), &QuakeApp::balloon_shown, this,
                [&] { lookups.append(QPointer<WaveformWorker>(app->alert_window->_worker)); });
        // Newest first, at 10:05, 10:03 and 10:01. Log, sounds and balloons are expected in this
        // same order, which leaves the popup on the 10:01 event.
        run_cycle(*app, {usgs_feature("new1005", 6.96, T_1005, 10.5),
                         usgs_feature("new1003", 7.3, T_1005 - 2 * MINUTE, 20.5),
                         usgs_feature("new1001", 6.4, T_1005 - 4 * MINUTE, 0.0, "\"Near the Coast\"")});

        const QuakeLogRows rows = read_quake_log(folder->paths.QUAKE_LOG_PATH);
        QCOMPARE(log_ids(rows), (QStringList{"usgs:new1005", "usgs:new1003", "usgs:new1001"}));
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.value(i, QStringLiteral("note")),
                     std::optional<QString>(QStringLiteral("auto_alert|USGS")));
        // The ding follows the unrounded magnitude, the title the rounded one.
        QCOMPARE(sounds->plays(), (QStringList{"play m6_ding.wav", "play m7_ding.wav", "play m6_ding.wav"}));
        const QStringList titles = {"M7.0 Earthquake", "M7.3 Earthquake", "M6.4 Earthquake"};
        const QStringList texts = {"Off the coast of Somewhere", "Off the coast of Somewhere",
                                   "Near the Coast"};
        QCOMPARE(balloons.count(), 3);
        // Each spy entry holds the signal's arguments by position: title, text, icon and then the
        // duration.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(balloons[i][0].toString(), titles[i]);
            QCOMPARE(balloons[i][1].toString(), texts[i]);
            QCOMPARE(balloons[i][2].value<QSystemTrayIcon::MessageIcon>(), QSystemTrayIcon::Warning);
            QCOMPARE(balloons[i][3].toInt(), 8000);
        }

        // The popup ends on the oldest event, and only that event's lookup reaches it.
        QuakeAlertWindow* popup = app->alert_window;
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->_event->id, QStringLiteral("usgs:new1001"));
        QCOMPARE(popup->mag_lbl->text(), QStringLiteral("M 6.4"));
        QCOMPARE(lookups.size(), 3);
        // Once both replaced lookups are gone, anything they could report has been delivered. The
        // status still saying "locating" then proves that none of it reached the popup.
        QTRY_VERIFY(lookups[0].isNull() && lookups[1].isNull());
        QCOMPARE(popup->wave_status->text(), QStringLiteral("Waveform: locating nearest station…"));
        QVERIFY(lookups[2]);
        // Only now can the third lookup get its answer and fill in the station and the plot.
        http->release();
        QTRY_COMPARE(popup->wave_status->text(),
                     QStringLiteral("Waveform: IU.S1.--.BHZ  ·  111 km from epicenter"));
        QVERIFY(!popup->wave_img->pixmap().isNull());
    }

    void alerts_without_place_sound_or_tray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("sound");
        QTest::newRow("with tray, sound off") << true << false;
        QTest::newRow("without tray, sound on") << false << true;
    }
    // Covers two combinations, each with one output switched off, so a missing tray must not stop
    // the sound nor a muted sound the balloon. Log and popup are expected either way.
    void alerts_without_place_sound_or_tray()
    {
        QFETCH(bool, tray);
        QFETCH(bool, sound);
        auto app = started_app(tray);
        app->sound_cb->setChecked(sound);
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        // Time, position and place stay unset, so every step of the alert has to cope without
        // them; the balloon falls back to "Unknown location".
        QuakeEvent event;
        event.id = QStringLiteral("emsc:x1");
        event.source = QStringLiteral("EMSC");
        event.mag = 6.5;
        // Called directly, past the feeds and the rules that choose what to alert, because the
        // subject is the alert sequence itself.
        app->_alert_new_events({QuakeAlert{event}});
        QCOMPARE(log_ids(read_quake_log(folder->paths.QUAKE_LOG_PATH)), QStringList{"emsc:x1"});
        QCOMPARE(sounds->plays().size(), sound ? 1 : 0);
        QCOMPARE(app->alert_window->_event->id, QStringLiteral("emsc:x1"));
        QCOMPARE(balloons.count(), tray ? 1 : 0);
        if (tray)
            QCOMPARE(balloons[0][1].toString(), QStringLiteral("Unknown location"));
    }

    // A quake that USGS and then EMSC report is alerted once, and the popup names EMSC's report;
    // with the setting off each report alerts on its own. The table lists both either way.
    void one_alert_per_quake_data()
    {
        QTest::addColumn<bool>("one");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void one_alert_per_quake()
    {
        QFETCH(bool, one);
        // Written before the app is built, so that it starts with this setting. The row "on"
        // writes no file and so also checks the default.
        if (!one)
            QVERIFY(test::write_file(folder->paths.SETTINGS_PATH, "{\"one_alert_per_quake\": false}"));
        // EMSC has nothing to report in the first two cycles, so its report surely arrives after
        // the USGS one has been alerted.
        http->set_prefix_answer(EMSC_FDSN, FakeHttpClient::ok("{\"features\": []}"));
        auto app = started_app();
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        const QByteArray usgs = usgs_feature("quake", 6.6, T_1005, 20.5);
        run_cycle(*app, {usgs});
        // The EMSC report is 20 s later, 0.1 degrees off in latitude and longitude and 0.2 lower
        // in magnitude: different numbers, yet close enough to be the same quake.
        const QByteArray time =
            QDateTime::fromMSecsSinceEpoch(T_1005 + 20'000, Qt::UTC).toString(Qt::ISODate).toUtf8();
        // EMSC's new answer has to be set after clear(); the USGS one is set again by run_cycle().
        http->clear();
        http->set_prefix_answer(EMSC_FDSN,
                                FakeHttpClient::ok("{\"features\": [" +
                                                   test::emsc_feature("EMSCQ", 6.4, time, 20.6, 0.1) + "]}"));
        run_cycle(*app, {usgs});

        const QStringList alerted = one ? QStringList{"usgs:quake"} : QStringList{"usgs:quake", "emsc:EMSCQ"};
        QCOMPARE(log_ids(read_quake_log(folder->paths.QUAKE_LOG_PATH)), alerted);
        QCOMPARE(balloons.count(), alerted.size());
        QCOMPARE(sounds->plays().size(), alerted.size());
        QCOMPARE(app->alert_window->_event->id, alerted.last());
        // With the setting on, the popup stays on the USGS event and only gains this line. With it
        // off, the popup has moved on to the EMSC event and the line is empty.
        QCOMPARE(app->alert_window->also_lbl->text(),
                 one ? QStringLiteral("Also reported by EMSC: M 6.4") : QString());
        // Two known events plus both reports of the quake.
        QCOMPARE(app->events_table->rowCount(), 4);
        // Holds for both rows: a report that was merged instead of alerted still counts as seen.
        QVERIFY(app->_monitor.rules().seen(QStringLiteral("emsc:EMSCQ")));
    }

    // With a home, a small quake that a request around home brings is alerted once, as near home,
    // with the shaking expected there; a large one far away says how little is expected.
    void quakes_felt_at_home_alert_once_through_the_poll()
    {
        QVERIFY(test::write_file(folder->paths.SETTINGS_PATH, "{\"home_lat\": 0.0, \"home_lon\": 0.05}"));
        // Empty during the first cycle, so the small quake is not marked as known there and can
        // still alert.
        http->set_answer(USGS_FEED_ALL_HOUR, usgs_answer({}));
        auto app = started_app();
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        // About 12 km from home: 0.1 degrees of latitude and 0.05 of longitude. At M 4.2 it is
        // well below the other events here, so only its nearness can raise the alert.
        http->set_answer(USGS_FEED_ALL_HOUR, usgs_answer({usgs_feature("small", 4.2, T_1005, 0.1)}));
        run_cycle(*app, {});
        // The feed answer is unchanged, so a second alert for the same quake would show up in the
        // counts below.
        run_cycle(*app, {});

        QCOMPARE(log_ids(read_quake_log(folder->paths.QUAKE_LOG_PATH)), QStringList{"usgs:small"});
        QCOMPARE(sounds->plays(), QStringList{"play near_ding.wav"});
        QCOMPARE(balloons.count(), 1);
        QuakeAlertWindow* popup = app->alert_window;
        QCOMPARE(popup->title->text(), QStringLiteral("⚠ EARTHQUAKE NEAR HOME"));
        QVERIFY(popup->shaking_lbl->text().startsWith(QStringLiteral("Expected at home: ")));
        QVERIFY(popup->shaking_lbl->text() != QStringLiteral("Expected at home: not felt"));
        // The two known events make up the first number; the small quake is counted only as near
        // home.
        QCOMPARE(app->findChild<QLabel*>(QStringLiteral("count_label"))->text(),
                 QStringLiteral("M6.2+ (last day): 2 · near home: 1"));

        // At latitude 20.5 it is more than 2000 km from home, so it alerts by magnitude alone. The
        // popup is reused and must drop the near-home title.
        run_cycle(*app, {usgs_feature("far", 6.6, T_1005 + MINUTE, 20.5)});
        QCOMPARE(popup->_event->id, QStringLiteral("usgs:far"));
        QVERIFY(popup->title->text() != QStringLiteral("⚠ EARTHQUAKE NEAR HOME"));
        QCOMPARE(popup->shaking_lbl->text(), QStringLiteral("Expected at home: not felt"));
        QCOMPARE(balloons.count(), 2);
    }

    // After an alert of M 6.6 near home, the small quakes in its zone are listed and counted on the
    // popup's line and in the tray's tooltip, not alerted.
    void aftershocks_near_home_are_counted()
    {
        QVERIFY(test::write_file(folder->paths.SETTINGS_PATH, "{\"home_lat\": 0.0, \"home_lon\": 0.05}"));
        http->set_answer(USGS_FEED_ALL_HOUR, usgs_answer({}));
        auto app = started_app();
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        // The mainshock is repeated in each later cycle, as a feed would do; it must be neither
        // alerted again nor counted as its own aftershock.
        const QByteArray mainshock = usgs_feature("main", 6.6, T_1005, 0.1, "\"Kahramanmaraş\"");
        run_cycle(*app, {mainshock});
        QuakeAlertWindow* popup = app->alert_window;
        QVERIFY(popup->aftershocks_lbl->isHidden());

        // One minute after the mainshock and 0.02 degrees, roughly 2 km, from it. It comes through
        // the hourly feed only, as the small quake did in the test above.
        http->set_answer(USGS_FEED_ALL_HOUR,
                         usgs_answer({usgs_feature("after1", 4.2, T_1005 + MINUTE, 0.12)}));
        run_cycle(*app, {mainshock});
        QCOMPARE(popup->aftershocks_lbl->text(), QStringLiteral("M 6.6 Kahramanmaraş · 1 aftershock since"));
        QVERIFY(!popup->aftershocks_lbl->isHidden());
        // after1 is listed again beside the new after2. The total has to become 2; counting after1
        // once per cycle would give 3.
        http->set_answer(USGS_FEED_ALL_HOUR,
                         usgs_answer({usgs_feature("after2", 4.0, T_1005 + 2 * MINUTE, 0.15),
                                      usgs_feature("after1", 4.2, T_1005 + MINUTE, 0.12)}));
        run_cycle(*app, {mainshock});
        const QString line = QStringLiteral("M 6.6 Kahramanmaraş · 2 aftershocks since");
        QCOMPARE(popup->aftershocks_lbl->text(), line);
        QCOMPARE(app->_tray->tray->toolTip(), QStringLiteral("Varnholt (M5+)\n") + line);

        // Listed, not logged, sounded or announced.
        QCOMPARE(app->events_table->rowCount(), 5);
        QCOMPARE(log_ids(read_quake_log(folder->paths.QUAKE_LOG_PATH)), QStringList{"usgs:main"});
        QCOMPARE(sounds->plays().size(), 1);
        QCOMPARE(balloons.count(), 1);
        // Another quake's popup has no such line.
        run_cycle(*app, {usgs_feature("far", 6.6, T_1005 + 3 * MINUTE, 20.5), mainshock});
        // The line belongs to the shown quake, so it goes away although the aftershocks themselves
        // are still listed.
        QVERIFY(popup->aftershocks_lbl->isHidden());
    }

    void commands_data()
    {
        // "cycles" is 0 for a failing feed, 1 for the normal start and 2 for a further, empty
        // answer. "row" is a table row to select, -1 for none and -2 for current but not selected.
        // "shown" is the event expected in the popup; "box" is the title and text of the expected
        // message box, or empty if none may open.
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("cycles");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("box");
        const QStringList no_event = {"No event",
                                      "No M5+ event loaded yet.\nWait for the next poll or click Check Now."};
        QTest::newRow("current, nothing listed") << "current" << 0 << -1 << "" << no_event;
        QTest::newRow("current, latest listed") << "current" << 1 << -1 << "usgs:known1" << QStringList();
        QTest::newRow("current after an empty cycle") << "current" << 2 << -1 << "" << no_event;
        QTest::newRow("selected, no row")
            << "selected" << 1 << -1 << "" << QStringList{"Alert", "Select a row in the table first."};
        QTest::newRow("selected row") << "selected" << 1 << 1 << "usgs:known2" << QStringList();
        // Tabbing into the table makes a row current without selecting it.
        QTest::newRow("selected, row only current")
            << "selected" << 1 << -2 << "" << QStringList{"Alert", "Select a row in the table first."};
    }
    void commands()
    {
        QFETCH(QString, command);
        QFETCH(int, cycles);
        QFETCH(int, row);
        QFETCH(QString, shown);
        QFETCH(QStringList, box);
        if (cycles == 0)
            http->set_answer(USGS_FEED_45_DAY, FakeHttpClient::failure());
        // Without a successful cycle started_app() cannot be used: it would replace the failing
        // answer and then wait for cycle_applied.
        auto app =
            cycles == 0 ? std::make_unique<QuakeApp>(*http, folder->paths, sounds->output()) : started_app();
        if (cycles == 0)
            QTRY_VERIFY(app->_last_events.isEmpty() && !app->_monitor.busy());
        if (cycles == 2) {
            // Not run_cycle(), which would add the known events and so never give an empty feed.
            http->set_answer(USGS_FEED_45_DAY, usgs_answer({}));
            QSignalSpy applied(app.get(), &QuakeApp::cycle_applied);
            app->update_quakes();
            QTRY_COMPARE(applied.count(), 1);
            // The label keeps the last magnitude it had, while the command must still say that
            // there is no event.
            QCOMPARE(app->summary_labels->latest_label->text(), QStringLiteral("Latest: M 6.3"));
        }
        if (row >= 0)
            app->events_table->setCurrentCell(row, 0);
        // NoUpdate moves the current cell and leaves the selection alone, so the command has to
        // look at the selection and not at the current row.
        if (row == -2)
            app->events_table->setCurrentCell(0, 0, QItemSelectionModel::NoUpdate);
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);

        BoxAnswerer answerer;
        if (command == u"current")
            app->show_current_event();
        else
            app->_alert_selected();

        QuakeAlertWindow* popup = app->alert_window;
        if (box.isEmpty()) {
            QVERIFY(answerer.boxes.isEmpty());
            QCOMPARE(popup->_event->id, shown);
            QVERIFY(popup->isVisible());
            // Showing an event by command does play its sound, although it neither logs nor
            // announces it.
            QCOMPARE(sounds->plays().size(), 1);
        } else {
            QCOMPARE(answerer.boxes.size(), 1);
            QCOMPARE(answerer.boxes[0].title, box[0]);
            QCOMPARE(answerer.boxes[0].text, box[1]);
            QCOMPARE(answerer.boxes[0].icon, QMessageBox::Information);
            QCOMPARE(answerer.boxes[0].parent, app.get());
            // A refused command must leave the popup untouched: no event set, not shown, no sound.
            QVERIFY(!popup->_event);
            QVERIFY(popup->isHidden());
            QVERIFY(sounds->plays().isEmpty());
        }
        // Neither command logs or announces.
        QVERIFY(!QFileInfo::exists(folder->paths.QUAKE_LOG_PATH));
        QCOMPARE(balloons.count(), 0);
    }

    void tray_icon_and_menu()
    {
        auto app = started_app();
        QSystemTrayIcon* tray = app->_tray->tray;
        QCOMPARE(tray->parent(), app.get());
        QVERIFY(tray->isVisible());
        QCOMPARE(tray->toolTip(), QStringLiteral("Varnholt (M5+)"));
        QCOMPARE(tray->contextMenu(), app->_tray->tray_menu.get());
        const QList<QAction*> actions = app->_tray->tray_menu->actions();
        QCOMPARE(actions.size(), 4);
        QCOMPARE(actions[0]->text(), QStringLiteral("Show"));
        QCOMPARE(actions[1], app->_tray->tray_aot_action);
        QCOMPARE(actions[1]->text(), QStringLiteral("Always on Top"));
        QVERIFY(actions[1]->isCheckable() && actions[1]->isChecked());
        QVERIFY(actions[2]->isSeparator());
        QCOMPARE(actions[3]->text(), QStringLiteral("Quit"));
        // Index 2 is the separator and is left out.
        for (int i : {0, 1, 3})
            QCOMPARE(actions[i]->parent(), app.get());
        // The menu has no parent that would delete it; the smart pointer in _tray owns it.
        QVERIFY(!app->_tray->tray_menu->parent());

        // A double-click restores a hidden window; a single click changes nothing.
        emit tray->activated(QSystemTrayIcon::Trigger);
        QVERIFY(app->isHidden());
        emit tray->activated(QSystemTrayIcon::DoubleClick);
        QVERIFY(app->isVisible());
        QTRY_VERIFY(app->isActiveWindow());

        // "Quit" ends the program also from the tray.
        app->hide();
        // Triggered while the window is hidden, so quitting cannot depend on closing a visible
        // window. The stopped poll timer is the sign that the shutdown ran.
        actions[3]->trigger();
        QVERIFY(!app->timer->isActive());
    }

    void minimizing_hides_to_the_tray_only_with_a_tray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void minimizing_hides_to_the_tray_only_with_a_tray()
    {
        QFETCH(bool, tray);
        auto app = started_app(tray);
        QSignalSpy balloons(app.get(), &QuakeApp::balloon_shown);
        // Two rounds, so that restoring works after a hide and the balloon comes each time, not
        // just the first.
        for (int round = 1; round <= 2; ++round) {
            app->show_from_tray();
            QVERIFY(QTest::qWaitForWindowExposed(app.get()));
            QVERIFY(!app->isMinimized());
            app->setWindowState(Qt::WindowMinimized);
            if (tray) {
                // Waits, because the reaction to a changed window state may come only through the
                // event loop.
                QTRY_VERIFY(app->isHidden());
                QVERIFY(app->isMinimized());
                QCOMPARE(balloons.count(), round);
                QCOMPARE(balloons.last(),
                         (QVariantList{"Varnholt", "Minimized to tray.\nDouble-click the icon to restore.",
                                       QVariant::fromValue(QSystemTrayIcon::Information), 2500}));
            } else {
                // Left on screen as a minimized window, which the desktop can restore.
                QCoreApplication::processEvents();
                QVERIFY(app->isVisible());
                QVERIFY(app->isMinimized());
                QCOMPARE(balloons.count(), 0);
            }
        }
        // With the tray gone at shutdown, a late hide only hides.
        delete app->_tray->tray;
        app->_hide_to_tray();
        QVERIFY(app->isHidden());
        // The extra call added nothing: still one balloon per round with a tray, and none without.
        QCOMPARE(balloons.count(), tray ? 2 : 0);
    }

    void always_on_top_controls_stay_in_step()
    {
        auto app = started_app();
        QVERIFY(!QFileInfo::exists(folder->paths.SETTINGS_PATH));
        QVERIFY(app->windowFlags() & Qt::WindowStaysOnTopHint);
        // Reads the file anew at each call, so it checks what was written to disk and not the
        // app's own copy.
        const auto saved = [&] { return load_settings(folder->paths.SETTINGS_PATH).always_on_top; };

        app->always_on_top_cb->setChecked(false);
        QVERIFY(!app->_tray->tray_aot_action->isChecked());
        QVERIFY(!(app->windowFlags() & Qt::WindowStaysOnTopHint));
        // Qt hides a window when its flags change, so the app has to show it again itself.
        QVERIFY(app->isVisible());
        QVERIFY(QFileInfo::exists(folder->paths.SETTINGS_PATH));
        QVERIFY(!saved());

        // From the tray while hidden there: the window comes back, on top.
        app->hide();
        // trigger() flips a checkable action, here from off to on, so the checkbox, the window
        // flag and the file all have to follow.
        app->_tray->tray_aot_action->trigger();
        QVERIFY(app->always_on_top_cb->isChecked());
        QVERIFY(app->_tray->tray_aot_action->isChecked());
        QVERIFY(app->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(app->isVisible());
        QVERIFY(saved());

        app->_tray->tray_aot_action->trigger();
        QVERIFY(!app->always_on_top_cb->isChecked());
        QVERIFY(!saved());
    }

    void opacity_data()
    {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("applied");
        // The accepted range is 0.5 to 1.0: 0.3 is raised to 0.5 and 1.7 lowered to 1.0, while 0.8
        // passes unchanged.
        QTest::newRow("below range") << 0.3 << 0.5;
        QTest::newRow("above range") << 1.7 << 1.0;
        QTest::newRow("inside") << 0.8 << 0.8;
    }
    void opacity()
    {
        QFETCH(double, asked);
        QFETCH(double, applied);
        auto app = started_app();
        QCOMPARE(app->alert_window->windowOpacity(), 1.0);
        app->apply_opacity(asked);
        QCOMPARE(app->_settings.opacity(), applied);
        // Qt may keep window opacity in steps of 1/255, so 0.5 can read back as about 0.498; the
        // setting itself is compared exactly.
        QVERIFY(qAbs(app->windowOpacity() - applied) < 0.01);
        // Opacity applies to the main window only, so an alert stays fully readable.
        QCOMPARE(app->alert_window->windowOpacity(), 1.0);
    }
};

} // namespace varnholt

// Supplies main() with a QApplication, which widgets need. The moc file is included by hand
// because the Q_OBJECT class is declared in this .cpp and not in a header.
QTEST_MAIN(varnholt::TestQuakeAppAlerts)
#include "test_quake_app_alerts.moc"
