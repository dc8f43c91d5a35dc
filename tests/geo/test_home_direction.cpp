#include "catalogue/display_units.h"
#include "geo/home_direction.h"

#include <QtTest>

using varnholt::GeoPoint;

class TestHomeDirection : public QObject
{
    Q_OBJECT

private slots:
    void tells_distance_and_direction_data();
    void tells_distance_and_direction();
    void groups_thousands_data();
    void groups_thousands();
    void names_eight_compass_points();
};

void TestHomeDirection::tells_distance_and_direction_data()
{
    QTest::addColumn<double>("home_lat");
    QTest::addColumn<double>("home_lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("miles");

    QTest::newRow("same point") << 52.52 << 13.405 << 52.52 << 13.405 << "Less than 1 km from home" << false;
    QTest::newRow("a few metres") << 52.52 << 13.405 << 52.5201 << 13.4051 << "Less than 1 km from home"
                                  << false;
    QTest::newRow("antipode") << 10.0 << 20.0 << -10.0 << -160.0
                              << "20,015 km from home, on the opposite side of the Earth" << false;
    QTest::newRow("near the antipode") << 10.0 << 20.0 << -10.005 << -160.0
                                       << "20,015 km from home, on the opposite side of the Earth" << false;
    QTest::newRow("london to new york")
        << 51.5074 << -0.1278 << 40.7128 << -74.006 << "5,570 km W of home" << false;
    QTest::newRow("eastward across the antimeridian")
        << -18.0 << 178.0 << -15.0 << -173.0 << "1,016 km E of home" << false;
    QTest::newRow("westward across the antimeridian")
        << -15.0 << -173.0 << -18.0 << 178.0 << "1,016 km W of home" << false;
    QTest::newRow("tokyo to the kermadecs")
        << 35.68 << 139.69 << -30.0 << -178.0 << "8,538 km SE of home" << false;
    QTest::newRow("helsinki to greece") << 60.17 << 24.94 << 38.0 << 23.7 << "2,467 km S of home" << false;
    QTest::newRow("from the north pole") << 90.0 << 0.0 << 40.0 << 100.0 << "5,560 km S of home" << false;
    QTest::newRow("from the south pole") << -90.0 << 0.0 << 40.0 << 100.0 << "14,455 km N of home" << false;
    QTest::newRow("miles: london to new york")
        << 51.5074 << -0.1278 << 40.7128 << -74.006 << "3,461 mi W of home" << true;
    QTest::newRow("miles: a few hundred metres")
        << 52.52 << 13.405 << 52.524 << 13.405 << "Less than 1 mi from home" << true;
    QTest::newRow("miles: antipode") << 10.0 << 20.0 << -10.0 << -160.0
                                     << "12,437 mi from home, on the opposite side of the Earth" << true;
}

void TestHomeDirection::tells_distance_and_direction()
{
    QFETCH(double, home_lat);
    QFETCH(double, home_lon);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QString, text);
    QFETCH(bool, miles);
    QCOMPARE(varnholt::home_distance_text(GeoPoint{home_lat, home_lon}, GeoPoint{lat, lon},
                                          varnholt::DisplayUnits{.miles = miles}),
             text);
}

void TestHomeDirection::groups_thousands_data()
{
    QTest::addColumn<long long>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0LL << "0";
    QTest::newRow("999") << 999LL << "999";
    QTest::newRow("1000") << 1000LL << "1,000";
    QTest::newRow("20015") << 20015LL << "20,015";
    QTest::newRow("1234567") << 1234567LL << "1,234,567";
    QTest::newRow("-1234") << -1234LL << "-1,234";
}

void TestHomeDirection::groups_thousands()
{
    QFETCH(long long, value);
    QFETCH(QString, text);
    QCOMPARE(varnholt::grouped_number(value), text);
}

void TestHomeDirection::names_eight_compass_points()
{
    // Each point covers 45°, centred on its direction.
    QCOMPARE(varnholt::compass_point(0.0), QStringLiteral("N"));
    QCOMPARE(varnholt::compass_point(22.4), QStringLiteral("N"));
    QCOMPARE(varnholt::compass_point(22.5), QStringLiteral("NE"));
    QCOMPARE(varnholt::compass_point(180.0), QStringLiteral("S"));
    QCOMPARE(varnholt::compass_point(337.4), QStringLiteral("NW"));
    QCOMPARE(varnholt::compass_point(337.5), QStringLiteral("N"));
    QCOMPARE(varnholt::compass_point(-90.0), QStringLiteral("W"));
}

QTEST_GUILESS_MAIN(TestHomeDirection)
#include "test_home_direction.moc"
