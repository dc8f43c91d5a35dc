#include "geo/land_outlines.h"
#include "temp_app_folder.h"

#include <QtTest>

using varnholt::GeoPoint;
using varnholt::LandOutlines;

class TestLandOutlines : public QObject
{
    Q_OBJECT

private slots:
    void reads_the_shipped_land();
    void decodes_quantized_arcs_in_both_directions();
    void continues_rings_across_the_antimeridian();
    void refuses_what_is_not_a_topology_data();
    void refuses_what_is_not_a_topology();
};

void TestLandOutlines::reads_the_shipped_land()
{
    const LandOutlines land = LandOutlines::load(QStringLiteral(VARNHOLT_LAND_MAP));
    QVERIFY(!land.empty());
    QVERIFY(land.ring_count() > 100);
    QVERIFY(land.point_count() > 4000);
    bool past_antimeridian = false, around_a_pole = false;
    for (int i = 0; i < land.ring_count(); ++i) {
        QVERIFY(land.ring_west(i) >= -180.0 && land.ring_west(i) < 180.0);
        past_antimeridian = past_antimeridian || land.ring_east(i) > 180.0;
        for (const GeoPoint& p : land.ring(i))
            around_a_pole = around_a_pole || p.lat == -90.0;
    }
    // Eurasia and Fiji reach past 180° east; Antarctica is closed along the south pole.
    QVERIFY(past_antimeridian);
    QVERIFY(around_a_pole);
    QVERIFY(LandOutlines::load(QStringLiteral(VARNHOLT_LAND_MAP ".missing")).empty());
}

void TestLandOutlines::decodes_quantized_arcs_in_both_directions()
{
    // Positions are integer steps; the transform turns their sums into degrees. Arc 1 is walked
    // backwards (~1) and shares its first point with the end of arc 0.
    const QByteArray topology = R"({"type":"Topology",
        "transform":{"scale":[0.5,0.25],"translate":[-180,-90]},
        "objects":{"land":{"type":"GeometryCollection","geometries":[
            {"type":"Polygon","arcs":[[0,-2]]}]}},
        "arcs":[[[340,360],[40,0],[0,40]],[[340,360],[40,40]]]})";
    const LandOutlines land = LandOutlines::from_topojson(topology);
    QCOMPARE(land.ring_count(), 1);
    const auto ring = land.ring(0);
    QCOMPARE(ring.size(), std::size_t(3));
    QCOMPARE(ring[0], (GeoPoint{0.0, -10.0}));
    QCOMPARE(ring[1], (GeoPoint{0.0, 10.0}));
    QCOMPARE(ring[2], (GeoPoint{10.0, 10.0}));
}

void TestLandOutlines::continues_rings_across_the_antimeridian()
{
    // An island from 170° E to 170° W, written with the jump a file has at ±180.
    const QByteArray topology = R"({"type":"Topology","objects":{"island":{"type":"MultiPolygon",
        "arcs":[[[0]]]}},"arcs":[[[170,0],[-170,0],[-170,10],[170,10],[170,0]]]})";
    const LandOutlines land = LandOutlines::from_topojson(topology);
    QCOMPARE(land.ring_count(), 1);
    QCOMPARE(land.ring_west(0), 170.0);
    QCOMPARE(land.ring_east(0), 190.0);
    QCOMPARE(land.ring(0)[1], (GeoPoint{0.0, 190.0}));
}

void TestLandOutlines::refuses_what_is_not_a_topology_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("cut short") << QByteArray(R"({"type":"Topology","objects":{"land":)");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("not a topology") << QByteArray(R"({"type":"FeatureCollection","objects":{},"arcs":[]})");
    QTest::newRow("arc out of range")
        << QByteArray(R"({"type":"Topology","objects":{"a":{"type":"Polygon","arcs":[[1]]}},)"
                      R"("arcs":[[[0,0],[1,0],[1,1],[0,0]]]})");
    QTest::newRow("text in an arc") << QByteArray(
        R"({"type":"Topology","objects":{"a":{"type":"Polygon","arcs":[[0]]}},)"
        R"("arcs":[[[0,0],["1",0],[1,1],[0,0]]]})");
    QTest::newRow("transform without scale")
        << QByteArray(R"({"type":"Topology","transform":{"translate":[0,0]},"objects":{},"arcs":[]})");
    QTest::newRow("bytes") << QByteArray("\x89PNG\r\n\x1a\n\0\0", 10);
    const auto square = [](const QByteArray& corner) {
        return R"({"type":"Topology","objects":{"a":{"type":"Polygon","arcs":[[0]]}},"arcs":[[[0,0],)" +
               corner + R"(,[1,1],[0,0]]]})";
    };
    QTest::newRow("huge longitude") << square("[1e20,0]");
    QTest::newRow("longitude past a turn") << square("[361,0]");
    QTest::newRow("latitude off the globe") << square("[0,1e20]");
    QTest::newRow("latitude past a pole") << square("[0,-91]");
    QTest::newRow("quantized to a huge longitude") << QByteArray(
        R"({"type":"Topology","transform":{"scale":[1e18,1],"translate":[0,0]},)"
        R"("objects":{"a":{"type":"Polygon","arcs":[[0]]}},"arcs":[[[0,0],[100,0],[0,1],[-100,-1]]]})");
}

void TestLandOutlines::refuses_what_is_not_a_topology()
{
    QFETCH(QByteArray, json);
    QVERIFY(LandOutlines::from_topojson(json).empty());
    varnholt::test::TempAppFolder folder;
    QVERIFY(varnholt::test::write_file(folder.path(QStringLiteral("maps/land-110m.json")), json));
    QVERIFY(LandOutlines::load(folder.path(QStringLiteral("maps/land-110m.json"))).empty());
}

QTEST_GUILESS_MAIN(TestLandOutlines)
#include "test_land_outlines.moc"
