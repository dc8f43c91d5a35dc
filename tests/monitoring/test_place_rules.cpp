#include "catalogue/event_helpers.h"
#include "monitoring/place_rules.h"
#include "sources/nearby_requests.h"

#include <QtTest>

using namespace varnholt;

namespace {

constexpr double KM_PER_DEGREE = 111.19492664455873;

// Three places on the equator: Home with its rule for felt quakes at III, Office 300 km east with
// only a regional rule (M 4 within 500 km), Parents 4,000 km east with the rule for felt quakes at II.
PlaceList three_places()
{
    return {
        Place{.name = QStringLiteral("Home"), .point = GeoPoint{0.0, 0.0}, .feel = {}, .region = {}},
        Place{.name = QStringLiteral("Office"),
              .point = GeoPoint{0.0, 300.0 / KM_PER_DEGREE},
              .feel = FeelAlert{.enabled = false},
              .region = RegionRule{.enabled = true, .min_mag = 4.0, .radius_km = 500.0}},
        Place{.name = QStringLiteral("Parents"),
              .point = GeoPoint{0.0, 4000.0 / KM_PER_DEGREE},
              .feel = FeelAlert{.level = 2},
              .region = {}},
    };
}

// A quake `km` north of the place at `east_km` along the equator, 10 km deep.
QuakeEvent quake(double mag, double east_km, double km)
{
    QuakeEvent event;
    event.id = QStringLiteral("usgs:q");
    event.mag = mag;
    event.lat = FeedNumber{km / KM_PER_DEGREE, false};
    event.lon = FeedNumber{east_km / KM_PER_DEGREE, false};
    event.depth_km = FeedNumber{10.0, false};
    return event;
}

QStringList match_words(const PlaceList& places, const QuakeEvent& event)
{
    QStringList words;
    for (const PlaceMatch& m : places_matched(places, event)) {
        QString word = places[m.index].name;
        if (m.felt)
            word += QStringLiteral(" felt");
        if (m.region)
            word += QStringLiteral(" region");
        words.append(word);
    }
    return words;
}

} // namespace

class TestPlaceRules : public QObject
{
    Q_OBJECT

private slots:
    void matches_each_place_by_its_rules_data()
    {
        QTest::addColumn<QuakeEvent>("event");
        QTest::addColumn<QStringList>("matched");
        QTest::addColumn<bool>("due_below_6_2");
        QTest::newRow("M 4.3 20 km from Home: felt there, and in Office's region")
            << quake(4.3, 0.0, 20.0) << QStringList{"Home felt", "Office region"} << true;
        QTest::newRow("M 3.0 5 km from Home: felt there only")
            << quake(3.0, 0.0, 5.0) << QStringList{"Home felt"} << true;
        QTest::newRow("M 4.1 100 km from Office: its region only, not felt anywhere")
            << quake(4.1, 300.0, 100.0) << QStringList{"Office region"} << true;
        QTest::newRow("M 3.9 100 km from Office: below its magnitude")
            << quake(3.9, 300.0, 100.0) << QStringList{} << false;
        QTest::newRow("M 4.5 600 km from Office: beyond its distance")
            << quake(4.5, 300.0, 600.0) << QStringList{} << false;
        QTest::newRow("M 6.1 400 km from Parents: felt there at II")
            << quake(6.1, 4000.0, 400.0) << QStringList{"Parents felt"} << true;
        QTest::newRow("M 7.0 20 km from Home: matched, but the threshold alerts it")
            << quake(7.0, 0.0, 20.0) << QStringList{"Home felt", "Office region"} << false;
        QuakeEvent unplaced = quake(5.0, 0.0, 10.0);
        unplaced.lat.reset();
        QTest::newRow("no epicentre") << unplaced << QStringList{} << false;
        QTest::newRow("NaN magnitude") << quake(qQNaN(), 0.0, 10.0) << QStringList{} << false;
    }
    void matches_each_place_by_its_rules()
    {
        QFETCH(QuakeEvent, event);
        QFETCH(QStringList, matched);
        QFETCH(bool, due_below_6_2);
        QCOMPARE(match_words(three_places(), event), matched);
        QCOMPARE(place_rule_due(three_places(), event, 6.2), due_below_6_2);
    }

    // Where a quake may be felt, strongest first, in the popup's line and the detail's rows.
    void names_the_places_where_it_may_be_felt()
    {
        const PlaceList places = three_places();
        const QuakeEvent near_home = quake(4.3, 0.0, 20.0);
        QCOMPARE(felt_at_places_line(places, near_home), QStringLiteral("May be felt at Home (IV)"));
        const QuakeEvent between = quake(5.6, 200.0, 0.0);
        // Nearer to Office, it shakes Office the most.
        QCOMPARE(felt_at_places_line(places, between),
                 QStringLiteral("May be felt at Office (IV), Home (III)"));
        QCOMPARE(place_reach_texts(places, between, DisplayUnits{}),
                 (QStringList{"Office 100 km \u00b7 IV", "Home 200 km \u00b7 III"}));
        QCOMPARE(place_reach_texts(places, between, DisplayUnits{.local_time = false, .miles = true}),
                 (QStringList{"Office 62 mi \u00b7 IV", "Home 124 mi \u00b7 III"}));
        QCOMPARE(felt_at_places_line(places, quake(4.1, 2000.0, 0.0)),
                 QStringLiteral("not felt at your places"));
        QCOMPARE(felt_at_places_line({}, near_home), QString());
        QCOMPARE(place_heading(places[1]), QStringLiteral("\u26a0 EARTHQUAKE NEAR OFFICE"));
    }

    // One circle to EMSC per place that needs one, USGS's hour feed once for all of them.
    void asks_around_each_place()
    {
        // 2024-05-01T10:20:30.5 UTC
        const UtcMicros now = 1714558830500000;
        const auto requests = nearby_requests(NearbyWatch{three_places()}, 6.2, now);
        QVERIFY(requests);
        QCOMPARE(requests->usgs,
                 QByteArray("https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/all_hour.geojson"));
        const QByteArray tail = "&starttime=2024-04-30T04%3A20%3A30&format=json&limit=100&orderby=time";
        QCOMPARE(requests->emsc,
                 (QList<QByteArray>{
                     "https://www.seismicportal.eu/fdsnws/event/1/query?latitude=0.000&longitude=0.000"
                     "&maxradius=4.191&minmagnitude=1.8" +
                         tail,
                     "https://www.seismicportal.eu/fdsnws/event/1/query?latitude=0.000&longitude=2.698"
                     "&maxradius=4.497&minmagnitude=4.0" +
                         tail,
                     "https://www.seismicportal.eu/fdsnws/event/1/query?latitude=0.000&longitude=35.973"
                     "&maxradius=8.913&minmagnitude=1.1" +
                         tail}));
        QCOMPARE(requests->circle, (NearbyCircle{1.1, 991.0}));

        // A regional rule at or above the threshold needs no circle: the worldwide answers hold it.
        PlaceList office_only{three_places()[1]};
        QVERIFY(!nearby_requests(NearbyWatch{office_only}, 4.0, now));
        office_only[0].region.radius_km = 1500.0;
        QCOMPARE(nearby_requests(NearbyWatch{office_only}, 4.5, now)->circle, (NearbyCircle{4.0, 1500.0}));
        // A place with both rules asks one circle that holds both.
        Place both = three_places()[0];
        both.region = RegionRule{.enabled = true, .min_mag = 3.05, .radius_km = 800.4};
        QCOMPARE(place_circle(both, 6.2), (NearbyCircle{1.8, 801.0}));
    }

    void counts_what_the_places_list()
    {
        const QList<QuakeEvent> listed{quake(6.5, 9000.0, 0.0), quake(4.3, 0.0, 20.0),
                                       quake(4.1, 300.0, 100.0)};
        QCOMPARE(count_text(listed, NearbyWatch{three_places()}, 6.2, "M6.2+"),
                 QStringLiteral("M6.2+ (last day): 1 \u00b7 near your places: 2"));
        QCOMPARE(count_text(listed, home_watch(GeoPoint{}, FeelAlert{}), 6.2, "M6.2+"),
                 QStringLiteral("M6.2+ (last day): 1 \u00b7 near home: 2"));
    }
};

QTEST_APPLESS_MAIN(TestPlaceRules)
#include "test_place_rules.moc"
