#include "fake_http_client.h"
#include "monitoring/monitor.h"
#include "storage/settings_in_force.h"
#include "temp_app_folder.h"

#include <QFile>
#include <QtTest>
#include <optional>

Q_DECLARE_METATYPE(varnholt::PlaceList)

namespace varnholt {

class TestSettingsInForce : public QObject
{
    Q_OBJECT

    test::FakeHttpClient http;
    std::unique_ptr<test::TempAppFolder> folder;

    QString path() const
    {
        return folder->paths.SETTINGS_PATH;
    }

private slots:
    void init()
    {
        folder = std::make_unique<test::TempAppFolder>();
    }
    void cleanup()
    {
        set_display_units({});
    }

    // Each value of the file goes where it is in force, the monitor's part into the monitor, and
    // comes back out as it was read.
    void loads_into_force_and_saves_the_same_file()
    {
        const AppSettings stored{
            .opacity = 0.7,
            .poll_interval_sec = 120,
            .min_mag = 5.5,
            .always_on_top = false,
            .sound_enabled = false,
            .home = GeoPoint{52.52, 13.4},
            .map_height = 320,
            .realtime_stream = false,
            .one_alert_per_quake = false,
            .display = {.local_time = true, .miles = true},
            .quiet_hours = {.enabled = true, .from_minute = 22 * 60, .to_minute = 6 * 60},
            .feel_alert = {.enabled = true, .level = 4},
            .tsunami_messages = false,
            .quiet_aftershocks = false};
        save_settings(stored, path());
        const QByteArray file = test::read_file(path());
        Monitor monitor(http);
        SettingsInForce settings(path(), monitor);
        settings.load();
        QCOMPARE(monitor.min_mag(), 5.5);
        QVERIFY(!monitor.realtime_stream());
        QVERIFY(!monitor.one_alert_per_quake());
        QVERIFY(!monitor.tsunami_messages());
        QVERIFY(!monitor.quiet_aftershocks());
        QCOMPARE(monitor.rules().nearby_watch(), (home_watch(stored.home, stored.feel_alert)));
        QCOMPARE(display_units(), stored.display);
        QCOMPARE(settings.map_height(), 320);
        QCOMPARE(settings.values(), stored);
        QVERIFY(QFile::remove(path()));
        settings.save();
        QCOMPARE(test::read_file(path()), file);

        // The home and the rule reach the monitor as soon as they change.
        settings.set_home(std::nullopt);
        QCOMPARE(monitor.rules().nearby_watch(), (home_watch(std::nullopt, stored.feel_alert)));
        settings.apply_preferences({}, {}, FeelAlert{.enabled = false, .level = 3});
        QCOMPARE(display_units(), DisplayUnits{});
        QCOMPARE(monitor.rules().nearby_watch(), (home_watch(std::nullopt, FeelAlert{false, 3})));
        // What the monitor holds is what is saved.
        monitor.set_min_mag(4.5);
        QCOMPARE(settings.values().min_mag, 4.5);
    }

    // A list of places with a fault is refused with its reason, in words, and the places in force
    // stay as they were, in the monitor too.
    void bad_places_are_refused_data()
    {
        QTest::addColumn<PlaceList>("places");
        QTest::addColumn<QString>("problem");
        const Place office{
            .name = QStringLiteral("Office"), .point = GeoPoint{45.46, 9.19}, .feel = {}, .region = {}};
        Place nameless = office;
        nameless.name = QStringLiteral("   ");
        Place same = office;
        same.name = QStringLiteral("office");
        same.point = GeoPoint{1.0, 1.0};
        Place off_globe = office;
        off_globe.point.lat = 90.5;
        Place not_a_number = office;
        not_a_number.point.lon = qQNaN();
        Place far = office;
        far.region = RegionRule{.enabled = true, .min_mag = 5.0, .radius_km = 2500.0};
        PlaceList eleven;
        for (int i = 0; i < 11; ++i)
            eleven.append(Place{.name = QStringLiteral("P%1").arg(i), .point = {}, .feel = {}, .region = {}});
        QTest::newRow("no name") << PlaceList{office, nameless}
                                 << QStringLiteral("Every place needs a name.");
        QTest::newRow("same name")
            << PlaceList{office, same}
            << QStringLiteral("Two places are called \u201coffice\u201d: each needs a name of its own.");
        QTest::newRow("off the globe")
            << PlaceList{off_globe}
            << QStringLiteral(
                   "\u201cOffice\u201d lies off the globe: latitude -90 to 90, longitude -180 to 180.");
        QTest::newRow("not a number")
            << PlaceList{not_a_number}
            << QStringLiteral(
                   "\u201cOffice\u201d lies off the globe: latitude -90 to 90, longitude -180 to 180.");
        QTest::newRow("too far") << PlaceList{far}
                                 << QStringLiteral(
                                        "\u201cOffice\u201d: the distance must be 10 to 2,000 km.");
        QTest::newRow("eleven") << eleven << QStringLiteral("At most 10 places can be watched.");
    }
    void bad_places_are_refused()
    {
        QFETCH(PlaceList, places);
        QFETCH(QString, problem);
        Monitor monitor(http);
        SettingsInForce settings(path(), monitor);
        settings.load();
        settings.set_home(GeoPoint{40.85, 14.25});
        const PlaceList before = settings.places();
        QCOMPARE(settings.set_places(places), problem);
        QCOMPARE(settings.places(), before);
        QCOMPARE(monitor.rules().nearby_watch(), NearbyWatch{before});
        // A good list goes in force, names trimmed.
        Place office{
            .name = QStringLiteral(" Office "), .point = GeoPoint{45.46, 9.19}, .feel = {}, .region = {}};
        QCOMPARE(settings.set_places(PlaceList{before.first(), office}), QString());
        office.name = QStringLiteral("Office");
        QCOMPARE(monitor.rules().nearby_watch(), (NearbyWatch{PlaceList{before.first(), office}}));
        QCOMPARE(settings.home(), std::optional<GeoPoint>(GeoPoint{40.85, 14.25}));
    }

    // A user who changes nothing keeps the file of the five values, also with the map at its
    // starting height.
    void untouched_defaults_write_the_five_values()
    {
        Monitor monitor(http);
        SettingsInForce settings(path(), monitor);
        settings.load();
        QCOMPARE(settings.values(), DEFAULT_SETTINGS);
        settings.set_map_height(SettingsInForce::DEFAULT_MAP_HEIGHT);
        settings.save();
        QCOMPARE(test::read_file(path()),
                 QByteArray("{\n  \"opacity\": 0.9,\n  \"poll_interval_sec\": 30,\n  \"min_mag\": 6.2,\n"
                            "  \"always_on_top\": true,\n  \"sound_enabled\": true\n}"));
    }

    void apply_keeps_the_limits_data()
    {
        QTest::addColumn<double>("opacity");
        QTest::addColumn<int>("interval");
        QTest::addColumn<std::optional<double>>("min_mag");
        QTest::addColumn<double>("opacity_in_force");
        QTest::addColumn<int>("interval_in_force");
        QTest::addColumn<double>("min_mag_in_force");
        QTest::addColumn<bool>("interval_changed");
        QTest::newRow("inside") << 0.8 << 60 << std::optional<double>(5.0) << 0.8 << 60 << 5.0 << true;
        QTest::newRow("below") << 0.2 << 5 << std::optional<double>(-1.0) << 0.5 << 15 << 0.0 << true;
        QTest::newRow("above") << 1.7 << 100000 << std::optional<double>(13.0) << 1.0 << 9999 << 12.0 << true;
        QTest::newRow("same interval, no threshold")
            << 0.9 << 30 << std::optional<double>() << 0.9 << 30 << 6.2 << false;
    }
    void apply_keeps_the_limits()
    {
        QFETCH(double, opacity);
        QFETCH(int, interval);
        QFETCH(std::optional<double>, min_mag);
        QFETCH(double, opacity_in_force);
        QFETCH(int, interval_in_force);
        QFETCH(double, min_mag_in_force);
        QFETCH(bool, interval_changed);
        Monitor monitor(http);
        SettingsInForce settings(path(), monitor);
        settings.load();
        QCOMPARE(settings.set_opacity(opacity), opacity_in_force);
        QCOMPARE(settings.apply(interval, min_mag, std::nullopt), interval_changed);
        QCOMPARE(settings.poll_interval_sec(), interval_in_force);
        QCOMPARE(monitor.min_mag(), min_mag_in_force);
        QVERIFY(monitor.realtime_stream());
        settings.apply(interval, std::nullopt, false);
        QVERIFY(!monitor.realtime_stream());
        // Applying sets nothing on disk; the window saves when it chooses.
        QVERIFY(!QFile::exists(path()));
        settings.save();
        const AppSettings saved = load_settings(path());
        QCOMPARE(saved.opacity, opacity_in_force);
        QCOMPARE(saved.poll_interval_sec, interval_in_force);
        QCOMPARE(saved.min_mag, min_mag_in_force);
        QVERIFY(!saved.realtime_stream);
    }
};

} // namespace varnholt

QTEST_GUILESS_MAIN(varnholt::TestSettingsInForce)
#include "test_settings_in_force.moc"
