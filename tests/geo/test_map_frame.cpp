#include "geo/map_frame.h"

#include <QtTest>
#include <vector>

using varnholt::GeoPoint;
using varnholt::MapFrame;

class TestMapFrame : public QObject
{
    Q_OBJECT

private slots:
    void projects_known_points_data();
    void projects_known_points();
    void keeps_the_antimeridian_in_one_piece_when_centred_on_the_pacific();
    void fits_the_world_into_short_and_tall_rectangles();
    void unprojects_what_it_projects();
    void keeps_regional_proportions();
    void finds_the_nearest_point_within_reach();
};

void TestMapFrame::projects_known_points_data()
{
    QTest::addColumn<double>("centre_lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<QPointF>("pixel");

    // 720 × 360 holds the whole world at 2 pixels per degree.
    QTest::newRow("atlantic 0/0") << 0.0 << 0.0 << 0.0 << QPointF(360, 180);
    QTest::newRow("atlantic +180 on the west edge") << 0.0 << 0.0 << 180.0 << QPointF(0, 180);
    QTest::newRow("atlantic -180 on the west edge") << 0.0 << 0.0 << -180.0 << QPointF(0, 180);
    QTest::newRow("atlantic north pole") << 0.0 << 90.0 << 0.0 << QPointF(360, 0);
    QTest::newRow("atlantic south pole") << 0.0 << -90.0 << 45.0 << QPointF(450, 360);
    QTest::newRow("pacific centre") << 150.0 << 0.0 << 150.0 << QPointF(360, 180);
    QTest::newRow("pacific 0/0") << 150.0 << 0.0 << 0.0 << QPointF(60, 180);
    QTest::newRow("pacific +180") << 150.0 << 0.0 << 180.0 << QPointF(420, 180);
    QTest::newRow("pacific -180") << 150.0 << 0.0 << -180.0 << QPointF(420, 180);
    QTest::newRow("pacific chile") << 150.0 << -33.0 << -71.0 << QPointF(638, 246);
    QTest::newRow("pacific west edge") << 150.0 << 0.0 << -30.0 << QPointF(0, 180);
    QTest::newRow("pacific north pole") << 150.0 << 90.0 << -100.0 << QPointF(580, 0);
}

void TestMapFrame::projects_known_points()
{
    QFETCH(double, centre_lon);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(QPointF, pixel);
    const MapFrame frame = MapFrame::world(QSizeF(720, 360), centre_lon);
    const QPointF got = frame.project({lat, lon});
    QVERIFY2(qAbs(got.x() - pixel.x()) < 1e-9 && qAbs(got.y() - pixel.y()) < 1e-9,
             qPrintable(QStringLiteral("%1, %2").arg(got.x()).arg(got.y())));
}

void TestMapFrame::keeps_the_antimeridian_in_one_piece_when_centred_on_the_pacific()
{
    const MapFrame pacific = MapFrame::world(QSizeF(720, 360), 150.0);
    // Fiji straddles the antimeridian: its two halves are neighbours, not the map's two edges.
    const QPointF west = pacific.project({-17.0, 179.9});
    const QPointF east = pacific.project({-17.0, -179.9});
    QCOMPARE_LT(qAbs(east.x() - west.x() - 0.4), 1e-9);
    // Shapes that continue past 180 keep going east.
    QCOMPARE(pacific.project_unwrapped(-17.0, 190.0).x(), pacific.project({-17.0, -170.0}).x());
    // Both views show one full turn of longitude.
    QCOMPARE(pacific.west_lon(), -30.0);
    QCOMPARE(pacific.east_lon(), 330.0);
    const MapFrame atlantic = MapFrame::world(QSizeF(720, 360), 0.0);
    QCOMPARE(atlantic.west_lon(), -180.0);
    QCOMPARE(atlantic.east_lon(), 180.0);
}

void TestMapFrame::fits_the_world_into_short_and_tall_rectangles()
{
    // Wide and short: the full width, a band of at least 120° around 10° N, blank sides.
    const MapFrame shortest = MapFrame::world(QSizeF(720, 200), 0.0);
    QCOMPARE(shortest.world_rect().left(), 60.0);
    QCOMPARE(shortest.world_rect().right(), 660.0);
    QCOMPARE(shortest.project({70.0, 0.0}).y(), 0.0);
    QCOMPARE(shortest.project({-50.0, 0.0}).y(), 200.0);
    // Somewhat short: the full width, the band brought up against the north pole when it is wide.
    const MapFrame band = MapFrame::world(QSizeF(720, 340), 0.0);
    QCOMPARE(band.world_rect().width(), 720.0);
    QCOMPARE(band.project({90.0, 0.0}).y(), 0.0);
    // Tall: the whole world with blank bands above and below.
    const MapFrame tall = MapFrame::world(QSizeF(360, 400), 0.0);
    QCOMPARE(tall.world_rect(), QRectF(0, 110, 360, 180));
}

void TestMapFrame::unprojects_what_it_projects()
{
    const MapFrame pacific = MapFrame::world(QSizeF(700, 260), 150.0);
    for (const GeoPoint p : {GeoPoint{-36.8, 174.7}, GeoPoint{35.7, 139.7}, GeoPoint{-33.4, -70.6},
                             GeoPoint{0.0, -179.5}, GeoPoint{64.1, -21.9}}) {
        const auto back = pacific.unproject(pacific.project(p));
        QVERIFY(back);
        QVERIFY(qAbs(back->lat - p.lat) < 1e-9 && qAbs(back->lon - p.lon) < 1e-9);
    }
    // Beyond the poles lies nothing to pick.
    const MapFrame tall = MapFrame::world(QSizeF(360, 400), 0.0);
    QVERIFY(!tall.unproject(QPointF(100, 50)));
    QVERIFY(tall.unproject(QPointF(100, 150)));
    // Nor in the blank sides of a short view, which would wrap to the far side of the world.
    const MapFrame shortest = MapFrame::world(QSizeF(720, 200), 150.0);
    QVERIFY(!shortest.unproject(QPointF(30, 100)));
    QVERIFY(!shortest.unproject(QPointF(690, 100)));
    QCOMPARE(shortest.unproject(QPointF(60, 100))->lon, -30.0);
    QCOMPARE(shortest.unproject(QPointF(660, 100))->lon, -30.0);
}

void TestMapFrame::keeps_regional_proportions()
{
    // At 60° a degree of longitude is half a degree of latitude on the ground.
    const MapFrame region = MapFrame::region(QSizeF(400, 400), {60.0, 10.0}, 10.0);
    QCOMPARE(region.project({60.0, 10.0}), QPointF(200, 200));
    QCOMPARE(region.project({70.0, 10.0}), QPointF(200, 0));
    QCOMPARE(region.project({60.0, 20.0}), QPointF(300, 200));
    // Across the antimeridian the region stays in one piece.
    const MapFrame tonga = MapFrame::region(QSizeF(400, 400), {-20.0, 179.0}, 10.0);
    QVERIFY(tonga.project({-20.0, -175.0}).x() > 200.0);
    QVERIFY(tonga.project({-20.0, -175.0}).x() < 400.0);
}

void TestMapFrame::finds_the_nearest_point_within_reach()
{
    const std::vector<QPointF> points{{10, 10}, {20, 10}, {13, 10}, {13, 10}, {100, 100}};
    QCOMPARE(varnholt::nearest_point(points, QPointF(12, 10), 5.0), std::optional<int>(2));
    QCOMPARE(varnholt::nearest_point(points, QPointF(19, 12), 5.0), std::optional<int>(1));
    QCOMPARE(varnholt::nearest_point(points, QPointF(60, 60), 5.0), std::nullopt);
    QCOMPARE(varnholt::nearest_point(points, QPointF(104, 103), 5.0), std::optional<int>(4));
    QCOMPARE(varnholt::nearest_point(std::vector<QPointF>{}, QPointF(0, 0), 5.0), std::nullopt);
}

QTEST_GUILESS_MAIN(TestMapFrame)
#include "test_map_frame.moc"
