#include "monitoring/feel_alert.h"
#include "monitoring/shaking_at_home.h"

#include <QtTest>

using namespace varnholt;

class TestFeelAlert : public QObject
{
    Q_OBJECT

private slots:
    void decision_data()
    {
        QTest::addColumn<double>("mag");
        QTest::addColumn<double>("km");
        QTest::addColumn<double>("depth"); // NaN: none given
        QTest::addColumn<int>("level");
        QTest::addColumn<bool>("alert");
        const double none = std::numeric_limits<double>::quiet_NaN();
        // Expected median in brackets.
        QTest::newRow("M 4.3 at 20 km (3.87), level III") << 4.3 << 20.0 << 10.0 << 3 << true;
        QTest::newRow("the same without a depth") << 4.3 << 20.0 << none << 3 << true;
        QTest::newRow("the same at level IV") << 4.3 << 20.0 << 10.0 << 4 << true;
        QTest::newRow("the same at level V") << 4.3 << 20.0 << 10.0 << 5 << false;
        QTest::newRow("M 3 at 5 km, 5 km deep (3.63)") << 3.0 << 5.0 << 5.0 << 4 << true;
        QTest::newRow("M 3 at 60 km (0.62)") << 3.0 << 60.0 << 10.0 << 2 << false;
        QTest::newRow("M 5.5 at 150 km (3.00)") << 5.5 << 150.0 << 10.0 << 3 << true;
        QTest::newRow("M 5.5 at 150 km, 100 km deep (2.76)") << 5.5 << 150.0 << 100.0 << 3 << true;
        QTest::newRow("M 5.5 at 150 km, 100 km deep, level IV") << 5.5 << 150.0 << 100.0 << 4 << false;
        QTest::newRow("M 6.1 at 400 km (2.56)") << 6.1 << 400.0 << 10.0 << 3 << true;
        QTest::newRow("M 6.1 at 1200 km") << 6.1 << 1200.0 << 10.0 << 2 << false;
        QTest::newRow("M 2.4 overhead (2.28)") << 2.4 << 0.0 << 10.0 << 3 << false;
        QTest::newRow("M 2.4 overhead, level II") << 2.4 << 0.0 << 10.0 << 2 << true;
        QTest::newRow("at the threshold: its own alert") << 6.2 << 10.0 << 10.0 << 2 << false;
        QTest::newRow("above the threshold") << 7.0 << 10.0 << 10.0 << 2 << false;
        QTest::newRow("NaN magnitude") << none << 10.0 << 10.0 << 2 << false;
        QTest::newRow("NaN distance") << 5.0 << none << 10.0 << 2 << false;
    }
    void decision()
    {
        QFETCH(double, mag);
        QFETCH(double, km);
        QFETCH(double, depth);
        QFETCH(int, level);
        QFETCH(bool, alert);
        const std::optional<double> given = std::isnan(depth) ? std::nullopt : std::optional(depth);
        QCOMPARE(feel_alert_due(FeelAlert{true, level}, mag, km, given, 6.2), alert);
        QVERIFY(!feel_alert_due(FeelAlert{false, level}, mag, km, given, 6.2));
        // The same through an event north of a home on the equator.
        QuakeEvent event;
        event.mag = mag;
        event.lat = FeedNumber{km / 111.19492664455873, false};
        event.lon = FeedNumber{0.0, false};
        if (given)
            event.depth_km = FeedNumber{*given, false};
        QCOMPARE(feel_alert_due(FeelAlert{true, level}, event, GeoPoint{0.0, 0.0}, 6.2), alert);
        QVERIFY(!feel_alert_due(FeelAlert{true, level}, event, std::nullopt, 6.2));
    }

    void circle_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<int>("level");
        QTest::addColumn<double>("min_mag"); // NaN: no circle
        QTest::addColumn<double>("radius_km");
        const double none = std::numeric_limits<double>::quiet_NaN();
        // From the shallowest focus the estimate takes (5 km).
        QTest::newRow("default: III at M 6.2") << 6.2 << 3 << 1.8 << 466.0;
        QTest::newRow("II at M 6.2") << 6.2 << 2 << 1.1 << 991.0;
        QTest::newRow("IV at M 6.2") << 6.2 << 4 << 2.5 << 219.0;
        QTest::newRow("VI at M 6.2") << 6.2 << 6 << 3.9 << 48.0;
        QTest::newRow("V at M 5") << 5.0 << 5 << 3.2 << 29.0;
        QTest::newRow("III at M 4") << 4.0 << 3 << 1.8 << 44.0;
        QTest::newRow("II at M 7: held at 1000 km") << 7.0 << 2 << 1.1 << 1000.0;
        QTest::newRow("VI at M 4.5") << 4.5 << 6 << 3.9 << 7.0;
        QTest::newRow("VI at M 3.5: nothing below reaches it") << 3.5 << 6 << none << 0.0;
    }

    // Every quake that the estimate finds due at home lies inside the circle asked for, whatever
    // depth an agency reports.
    void circle_holds_what_is_due_data()
    {
        QTest::addColumn<double>("mag");
        QTest::addColumn<double>("distance_km");
        QTest::addColumn<double>("depth_km");
        QTest::addColumn<int>("level");
        QTest::newRow("M 3.1 at 3 km, 2.5 km deep, level IV") << 3.1 << 3.0 << 2.5 << 4;
        QTest::newRow("M 2.6 overhead at the surface, level IV") << 2.6 << 0.0 << 0.0 << 4;
        QTest::newRow("M 1.9 overhead, 1 km deep, level III") << 1.9 << 0.0 << 1.0 << 3;
        QTest::newRow("M 6.1 at 400 km at the surface, level III") << 6.1 << 400.0 << 0.0 << 3;
    }
    void circle_holds_what_is_due()
    {
        QFETCH(double, mag);
        QFETCH(double, distance_km);
        QFETCH(double, depth_km);
        QFETCH(int, level);
        const FeelAlert rule{.enabled = true, .level = level};
        QVERIFY(feel_alert_due(rule, mag, distance_km, depth_km, MIN_MAG));
        const std::optional<NearbyCircle> circle = nearby_circle(MIN_MAG, level);
        QVERIFY(circle);
        QVERIFY2(mag >= circle->min_mag, qPrintable(QString::number(circle->min_mag)));
        QVERIFY(distance_km <= circle->radius_km);
        // At the surface and overhead, the estimate stays finite whatever the magnitude.
        QVERIFY(std::isfinite(predict_intensity(0.0, hypocentral_km(0.0, 0.0)).mmi));
    }
    void circle()
    {
        QFETCH(double, threshold);
        QFETCH(int, level);
        QFETCH(double, min_mag);
        QFETCH(double, radius_km);
        const std::optional<NearbyCircle> circle = nearby_circle(threshold, level);
        if (std::isnan(min_mag)) {
            QVERIFY(!circle);
            return;
        }
        QVERIFY(circle);
        QCOMPARE(circle->min_mag, min_mag);
        QCOMPARE(circle->radius_km, radius_km);
    }

    void felt_report_link_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("raw_id");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("link");
        QTest::newRow("usgs") << "usgs:us7000lx8h"
                              << "us7000lx8h"
                              << "https://earthquake.usgs.gov/earthquakes/eventpage/us7000lx8h"
                              << "https://earthquake.usgs.gov/earthquakes/eventpage/us7000lx8h/tellus";
        QTest::newRow("usgs, odd identifier")
            << "usgs:a/b c"
            << "a/b c"
            << ""
            << "https://earthquake.usgs.gov/earthquakes/eventpage/a%2Fb%20c/tellus";
        QTest::newRow("emsc") << "emsc:20240501_0000042"
                              << "20240501_0000042"
                              << "https://www.emsc-csem.org/Earthquake_information/earthquake.php?id=1"
                              << "https://www.emsc-csem.org/Earthquake_information/earthquake.php?id=1";
        QTest::newRow("geonet") << "geonet:2024p1"
                                << "2024p1"
                                << "https://www.geonet.org.nz/earthquake/2024p1"
                                << "https://www.geonet.org.nz/earthquake/2024p1";
        QTest::newRow("usgs without identifier") << "usgs:"
                                                 << ""
                                                 << "https://example.org/x"
                                                 << "https://example.org/x";
    }
    void felt_report_link()
    {
        QFETCH(QString, id);
        QFETCH(QString, raw_id);
        QFETCH(QString, url);
        QFETCH(QString, link);
        QuakeEvent event;
        event.id = id;
        event.raw_id = raw_id;
        event.url = url;
        QCOMPARE(varnholt::felt_report_link(event), link);
    }
};

QTEST_APPLESS_MAIN(TestFeelAlert)
#include "test_feel_alert.moc"
