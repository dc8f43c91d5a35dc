#include "fake_http_client.h"
#include "sound_recorder.h"
#include "storage/app_settings.h"
#include "temp_app_folder.h"
#include "ui/quake_alert_window.h"
#include "ui/quake_app.h"
#include "ui/quake_history_window.h"
#include "ui/quake_tray.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

using varnholt::test::FakeHttpClient;

namespace varnholt {

namespace {

QuakeEvent event_near_stations()
{
    QuakeEvent e;
    e.id = QStringLiteral("usgs:us1");
    e.raw_id = QStringLiteral("us1");
    e.source = QStringLiteral("USGS");
    e.mag = 6.8;
    e.place = QStringLiteral("Off the coast");
    e.time_ms = 1714558830100;
    e.time_dt = *e.time_ms * 1000;
    e.lat = FeedNumber{35.25, false};
    e.lon = FeedNumber{140.5, false};
    return e;
}

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT

private:
    // Every agency and IRIS request hangs until it is aborted.
    FakeHttpClient http;

    void init_http()
    {
        http.clear();
        http.set_default_answer(FakeHttpClient::hanging());
    }

private slots:
    void init()
    {
        init_http();
    }

    // Runs first: a quit left pending by a close outside the event loop would end this loop early.
    void quitting_never_waits_on_a_hanging_request()
    {
        test::TempAppFolder folder;
        test::SoundRecorder sounds;
        QuakeApp app(http, folder.paths, sounds.output());
        app.show();
        app.alert_window->show_alert(event_near_stations());
        // An agency cycle and the popup's station query are both waiting now.
        QTRY_VERIFY(http.in_flight() >= 2);
        QTimer::singleShot(0, &app, [&app] { app.close(); });
        QElapsedTimer elapsed;
        elapsed.start();
        const int code = QCoreApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY2(elapsed.elapsed() < 2500, qPrintable(QString::number(elapsed.elapsed())));
        QTRY_COMPARE(http.in_flight(), 0);
    }

    void close_takes_everything_down()
    {
        test::TempAppFolder folder;
        test::SoundRecorder sounds;
        QuakeApp app(http, folder.paths, sounds.output());
        app.show();
        app.alert_window->show_alert(event_near_stations());
        app.toggle_history();
        const QPointer<QuakeAlertWindow> popup = app.alert_window;
        const QPointer<QuakeHistoryWindow> history = app.history_window;
        const QPointer<QSystemTrayIcon> tray = app._tray->tray;
        QVERIFY(popup && popup->isVisible() && history && history->isVisible() && tray);
        QVERIFY(!QFile::exists(folder.paths.SETTINGS_PATH));

        app.close();

        // The settings are written even though nothing changed since the start.
        QCOMPARE(test::read_file(folder.paths.SETTINGS_PATH), settings_json_text(DEFAULT_SETTINGS, "\n"));
        QVERIFY(!app.timer->isActive());
        QCOMPARE(sounds.log.filter(QStringLiteral("stop ")).size(), 4);
        QVERIFY(!app.alert_window && !app.history_window && !app._tray->tray);
        QVERIFY(!popup->isVisible() && !history->isVisible());
        QVERIFY(!popup->_pulse_timer->isActive());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!popup && !history && !tray);

        // A later close is accepted and repeats nothing.
        QFile::remove(folder.paths.SETTINGS_PATH);
        QVERIFY(app.close());
        QVERIFY(!QFile::exists(folder.paths.SETTINGS_PATH));
        QCOMPARE(sounds.log.filter(QStringLiteral("stop ")).size(), 4);
    }

    void settings_in_force_are_saved()
    {
        test::TempAppFolder folder;
        test::SoundRecorder sounds;
        QuakeApp app(http, folder.paths, sounds.output());
        app.apply_opacity(0.65); // live changes are saved only by the shutdown
        app._monitor.set_min_mag(5.5);
        QVERIFY(!QFile::exists(folder.paths.SETTINGS_PATH));
        app.close();
        const AppSettings saved = load_settings(folder.paths.SETTINGS_PATH);
        QCOMPARE(saved.opacity, 0.65);
        QCOMPARE(saved.min_mag, 5.5);
    }

    void cleanup_helper_starts_only_from_a_package_data()
    {
        QTest::addColumn<bool>("packaged");
        QTest::addColumn<bool>("started");
        QTest::newRow("plain build") << false << false;
        QTest::newRow("single-file package") << true << true;
    }
    void cleanup_helper_starts_only_from_a_package()
    {
        QFETCH(bool, packaged);
        QFETCH(bool, started);
        test::TempAppFolder folder;
        test::SoundRecorder sounds;
        QuakeApp app(http, folder.paths, sounds.output());
        QList<QStringList> starts;
        app._cleanup_hooks.package = [packaged] {
            return SingleFilePackage{packaged, packaged ? QStringLiteral("/tmp/_MEI12345") : QString()};
        };
        app._cleanup_hooks.executable = [] { return QStringLiteral("/opt/varnholt/varnholt"); };
        app._cleanup_hooks.process_id = [] { return qint64(4242); };
        app._cleanup_hooks.start = [&](const QString& program, const QStringList& args) {
            starts.append(QStringList{program} + args);
            return true;
        };
        app.close();
        if (!started) {
            QVERIFY(starts.isEmpty());
            return;
        }
        QCOMPARE(starts, (QList<QStringList>{{"/opt/varnholt/varnholt", "--cleanup-temp", "4242",
                                              "/tmp/_MEI12345", folder.paths.CLEANUP_LOG_PATH}}));
    }
};

} // namespace varnholt

QTEST_MAIN(varnholt::TestShutdown)
#include "test_shutdown.moc"
