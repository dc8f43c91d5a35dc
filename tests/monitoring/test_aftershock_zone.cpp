/*
 * Checks which quakes count as aftershocks of a mainshock, when such an aftershock still alerts,
 * and how their number is put into words. The zone is a radius that grows with the mainshock's
 * magnitude, joined with a time window after its origin; in_aftershock_zone() applies both to a
 * pair of events built by quake(). The tables put their rows close to either side of each limit,
 * so a shifted limit or a changed comparison fails a named row. The functions are called with
 * plain values, and no state passes from one test to the next.
 */
#include "monitoring/aftershock_zone.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace varnholt;

namespace {

constexpr UtcMicros ORIGIN = 1'675'646'000'000'000; // 2023-02-06 01:13:20 UTC
constexpr UtcMicros SECOND = 1'000'000;
constexpr UtcMicros DAY = 86'400 * SECOND;
// Along a meridian, a kilometre is this many degrees of latitude on the sphere of 6371 km.
constexpr double DEGREES_PER_KM = 180.0 / (M_PI * 6371.0);

// Both quakes of a pair get the same id, so a pair expected to be inside also shows that equal ids
// do not rule it out. Time and coordinates can be reset afterwards to stand for a report that
// lacks them.
QuakeEvent quake(double mag, UtcMicros time, double lat, double lon)
{
    QuakeEvent e;
    e.id = QStringLiteral("usgs:x");
    e.mag = mag;
    e.time_dt = time;
    e.lat = FeedNumber{lat};
    e.lon = FeedNumber{lon};
    return e;
}

} // namespace

class TestAftershockZone : public QObject
{
    Q_OBJECT

private slots:
    // Twice the subsurface rupture length of Wells & Coppersmith (1994), at least 20 km: the
    // floor holds up to M 5.83, where twice the length reaches it.
    void zone_radius_data()
    {
        QTest::addColumn<double>("mag");
        QTest::addColumn<double>("rupture_km");
        QTest::addColumn<double>("zone_km");
        QTest::newRow("M 5.5, the smallest mainshock") << 5.5 << 6.383 << 20.0;
        // Twice 9.594 is 19.188 km, under the floor, so the zone is 20 km. In the next row twice
        // 10.990 is 21.980 km, and the length decides.
        QTest::newRow("M 5.8, still the floor") << 5.8 << 9.594 << 20.0;
        QTest::newRow("M 5.9, past the floor") << 5.9 << 10.990 << 21.980;
        // The columns are rounded separately from the exact length, so the zone reads 25.179
        // although twice 12.589 is 25.178.
        QTest::newRow("M 6.0") << 6.0 << 12.589 << 25.179;
        QTest::newRow("M 6.5") << 6.5 << 24.831 << 49.663;
        QTest::newRow("M 7.0") << 7.0 << 48.978 << 97.956;
        QTest::newRow("M 7.8, Kahramanmaraş 2023") << 7.8 << 145.211 << 290.422;
        QTest::newRow("M 9.0, beyond the regression's data") << 9.0 << 741.310 << 1482.620;
    }
    void zone_radius()
    {
        QFETCH(double, mag);
        QFETCH(double, rupture_km);
        QFETCH(double, zone_km);
        // The table has three decimals, so a difference below 0.001 km counts as equal. The
        // failure text prints the value that was calculated.
        QVERIFY2(std::abs(rupture_length_km(mag) - rupture_km) < 0.001,
                 qPrintable(QString::number(rupture_length_km(mag))));
        QVERIFY2(std::abs(aftershock_zone_km(mag) - zone_km) < 0.001,
                 qPrintable(QString::number(aftershock_zone_km(mag))));
    }

    // A mainshock of M 7.0 (zone 97.96 km) or M 5.5 (20 km) at 37° N 37° E; the quake north of it
    // at the distance given, that long after its origin.
    void inside_the_zone_data()
    {
        QTest::addColumn<double>("main_mag");
        QTest::addColumn<double>("km");
        QTest::addColumn<UtcMicros>("after");
        QTest::addColumn<bool>("inside");
        QTest::newRow("at the epicentre a minute later") << 7.0 << 0.0 << 60 * SECOND << true;
        // The radius is 97.956 km, so 97.9 and 98.0 enclose it closely.
        QTest::newRow("just inside the zone") << 7.0 << 97.9 << DAY << true;
        QTest::newRow("just outside the zone") << 7.0 << 98.0 << DAY << false;
        QTest::newRow("M 5.5: inside the 20 km floor") << 5.5 << 19.9 << DAY << true;
        QTest::newRow("M 5.5: outside the 20 km floor") << 5.5 << 20.1 << DAY << false;
        // Distance zero is inside any radius, so only the magnitude, just below 5.5, can exclude
        // this pair.
        QTest::newRow("M 5.4 has no zone") << 5.4 << 0.0 << DAY << false;
        // The time after the mainshock must be greater than zero. The cast gives the value the
        // column's type, which QTest insists on.
        QTest::newRow("the same instant") << 7.0 << 5.0 << UtcMicros(0) << false;
        QTest::newRow("a foreshock") << 7.0 << 5.0 << -3600 * SECOND << false;
        // The end of the window belongs to it: 604,800 seconds are inside, one more is not.
        QTest::newRow("seven days to the second") << 7.0 << 5.0 << 7 * DAY << true;
        QTest::newRow("seven days and a second") << 7.0 << 5.0 << 7 * DAY + SECOND << false;
    }
    void inside_the_zone()
    {
        QFETCH(double, main_mag);
        QFETCH(double, km);
        QFETCH(UtcMicros, after);
        QFETCH(bool, inside);
        const QuakeEvent mainshock = quake(main_mag, ORIGIN, 37.0, 37.0);
        // Moving along the meridian keeps the sum simple, as a degree of longitude would shrink
        // with latitude. For 97.9 km the latitude rises by about 0.880 degrees, to 37.880.
        const QuakeEvent candidate = quake(4.0, ORIGIN + after, 37.0 + km * DEGREES_PER_KM, 37.0);
        QCOMPARE(in_aftershock_zone(mainshock, candidate), inside);
    }

    void without_a_place_or_time_there_is_no_zone()
    {
        const QuakeEvent mainshock = quake(7.0, ORIGIN, 37.0, 37.0);
        QVERIFY(can_have_aftershocks(mainshock));
        QuakeEvent candidate = quake(4.0, ORIGIN + DAY, 37.0, 37.0);
        // The complete pair is inside, so each refusal below comes from the one field changed in
        // the copy.
        QVERIFY(in_aftershock_zone(mainshock, candidate));
        QuakeEvent no_time = candidate;
        no_time.time_dt.reset();
        QVERIFY(!in_aftershock_zone(mainshock, no_time));
        QuakeEvent no_place = candidate;
        no_place.lat.reset();
        QVERIFY(!in_aftershock_zone(mainshock, no_place));
        QuakeEvent nan_mainshock = mainshock;
        // Comparisons with NaN are false, so a test such as "mag below 5.5" would let it through;
        // it has to be refused all the same.
        nan_mainshock.mag = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!can_have_aftershocks(nan_mainshock));
        QVERIFY(!in_aftershock_zone(nan_mainshock, candidate));
    }

    // An aftershock that only a rule about home would alert: alerted when within 1.5 of the
    // mainshock's magnitude or expected at level V or more.
    void aftershock_alerts_data()
    {
        QTest::addColumn<double>("main_mag");
        QTest::addColumn<double>("mag");
        QTest::addColumn<int>("level"); // 0: no level known
        QTest::addColumn<bool>("alerts");
        // The limit itself counts: 7.1 - 5.6 = 1.5 alerts at level IV, while 1.6 needs level V.
        QTest::newRow("exactly 1.5 below") << 7.1 << 5.6 << 4 << true;
        QTest::newRow("1.6 below, level IV") << 7.1 << 5.5 << 4 << false;
        QTest::newRow("1.6 below, level V") << 7.1 << 5.5 << 5 << true;
        QTest::newRow("1.6 below, no level") << 7.1 << 5.5 << 0 << false;
        QTest::newRow("larger than the mainshock") << 6.0 << 6.1 << 0 << true;
        QTest::newRow("M 6.0 mainshock, M 4.5") << 6.0 << 4.5 << 3 << true;
        QTest::newRow("M 6.0 mainshock, M 4.4") << 6.0 << 4.4 << 3 << false;
        // 6.25 - 4.74 = 1.51, which would pass if the difference were rounded to one decimal
        // first.
        QTest::newRow("two decimals, 1.51 below") << 6.25 << 4.74 << 4 << false;
        // Without a magnitude the difference says nothing, and the expected level alone brings the
        // alert.
        QTest::newRow("no magnitude, level VI")
            << 6.0 << std::numeric_limits<double>::quiet_NaN() << 6 << true;
    }
    void aftershock_alerts()
    {
        QFETCH(double, main_mag);
        QFETCH(double, mag);
        QFETCH(int, level);
        QFETCH(bool, alerts);
        // This slot has the same name as the function and hides it inside the class, so the call
        // names the namespace. Level 0 is turned into an empty optional here.
        QCOMPARE(varnholt::aftershock_alerts(main_mag, mag, level ? std::optional<int>(level) : std::nullopt),
                 alerts);
    }

    void tally_text_data()
    {
        QTest::addColumn<double>("mag");
        QTest::addColumn<QString>("place");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("many") << 7.1 << "Kahramanmaraş" << 37 << "M 7.1 Kahramanmaraş · 37 aftershocks since";
        // The magnitude is rounded to one decimal, 6.04 to 6.0 here and 5.56 to 5.6 below, and a
        // count of one takes the singular.
        QTest::newRow("one") << 6.04 << "Central Italy" << 1 << "M 6.0 Central Italy · 1 aftershock since";
        // An empty place is replaced by words, so the line never has a gap after the magnitude.
        QTest::newRow("no place") << 5.56 << "" << 2 << "M 5.6 Unknown location · 2 aftershocks since";
    }
    void tally_text()
    {
        QFETCH(double, mag);
        QFETCH(QString, place);
        QFETCH(int, count);
        QFETCH(QString, text);
        QuakeEvent mainshock = quake(mag, ORIGIN, 37.0, 37.0);
        mainshock.place = place;
        QCOMPARE(aftershock_tally_text(mainshock, count), text);
    }
};

QTEST_GUILESS_MAIN(TestAftershockZone)
#include "test_aftershock_zone.moc"
