#include "event_ids.h"
#include "sources/all_agencies.h"
#include "sources/nearby_requests.h"

#include <QtTest>

using namespace varnholt;
using varnholt::test::event_ids;

namespace {

// 2024-05-01T10:20:30.5 UTC
const UtcMicros NOW = 1714558830500000;
// Wellington, given with more decimals than the requests carry.
const GeoPoint HOME{-41.28664, 174.77624};

// An event `km` north of a home on the equator, 10 km deep.
QuakeEvent north_of_equator(const QString& id, double mag, double km)
{
    QuakeEvent event;
    event.id = id;
    event.mag = mag;
    event.lat = FeedNumber{km / 111.19492664455873, false};
    event.lon = FeedNumber{0.0, false};
    event.depth_km = FeedNumber{10.0, false};
    return event;
}

} // namespace

class TestNearbyRequests : public QObject
{
    Q_OBJECT

private slots:
    void nearby_urls_are_exact()
    {
        const auto requests = nearby_requests(home_watch(HOME, FeelAlert{}), 6.2, NOW);
        QVERIFY(requests);
        QCOMPARE(requests->emsc.size(), 1);
        QCOMPARE(requests->emsc.first(), QByteArray("https://www.seismicportal.eu/fdsnws/event/1/"
                                                    "query?latitude=-41.287&longitude=174.776&maxradius=4.191"
                                                    "&minmagnitude=1.8&starttime=2024-04-30T04%3A20%3A30"
                                                    "&format=json&limit=100&orderby=time"));
        QCOMPARE(requests->usgs,
                 QByteArray("https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/all_hour.geojson"));
        QCOMPARE(requests->circle, (NearbyCircle{1.8, 466.0}));
    }

    void no_nearby_requests_without_home_or_rule()
    {
        QVERIFY(!nearby_requests(NearbyWatch{}, 6.2, NOW));
        QVERIFY(!nearby_requests(home_watch(HOME, FeelAlert{.enabled = false}), 6.2, NOW));
        QVERIFY(!nearby_requests(home_watch(HOME, FeelAlert{.level = 6}), 3.5, NOW));
    }

    void keeps_what_may_be_felt_and_counts_it()
    {
        const NearbyWatch watch = home_watch(GeoPoint{0.0, 0.0}, FeelAlert{});
        const QuakeEventList events{
            north_of_equator("emsc:near", 4.3, 20.0), north_of_equator("emsc:far", 4.3, 400.0),
            north_of_equator("usgs:big", 6.5, 9000.0), north_of_equator("emsc:small", 1.2, 30.0)};
        QCOMPARE(event_ids(felt_near_home(events, watch, 6.2)), QStringList{"emsc:near"});
        QVERIFY(felt_near_home(events, home_watch(std::nullopt, FeelAlert{}), 6.2).isEmpty());
        QVERIFY(felt_near_home(events, home_watch(GeoPoint{}, FeelAlert{.enabled = false}), 6.2).isEmpty());

        const QuakeEventList listed{events[2], events[0], north_of_equator("usgs:big2", 6.3, 8000.0),
                                    north_of_equator("usgs:big3", 7.0, 7000.0), events[0]};
        QCOMPARE(count_text(listed, watch, 6.2, "M6.2+"),
                 QStringLiteral("M6.2+ (last day): 3 · near home: 2"));
        // Without a home, or with the rule off, the label reads as it always has.
        QCOMPARE(count_text(listed.mid(2), NearbyWatch{}, 6.2, "M6.2+"),
                 QStringLiteral("M6.2+ (last day): 2"));
        QCOMPARE(count_text({}, home_watch(GeoPoint{}, FeelAlert{.enabled = false}), 6.2, "M6.2+"),
                 QStringLiteral("M6.2+ (last day): 0"));
    }

    void cycle_lists_gain_what_may_be_felt()
    {
        const NearbyWatch watch = home_watch(GeoPoint{0.0, 0.0}, FeelAlert{});
        AgencyAnswers answers;
        answers.usgs = {north_of_equator("usgs:big", 6.5, 9000.0)};
        answers.emsc = {north_of_equator("emsc:big", 6.5, 9000.0)};
        answers.geonet = {north_of_equator("geonet:big", 6.4, 8000.0),
                          north_of_equator("geonet:near", 3.9, 30.0),
                          north_of_equator("geonet:far", 3.9, 600.0)};
        answers.usgs_nearby = {north_of_equator("usgs:near", 4.3, 20.0),
                               north_of_equator("usgs:far", 4.3, 400.0),
                               north_of_equator("usgs:big", 6.5, 9000.0)};
        answers.emsc_nearby = {north_of_equator("emsc:near", 4.2, 21.0)};
        QCOMPARE(event_ids(agency_list_near_home(answers.usgs, &answers.usgs_nearby, watch, 6.2)),
                 (QStringList{"usgs:big", "usgs:near"}));
        QCOMPARE(event_ids(agency_list_near_home(answers.emsc, &answers.emsc_nearby, watch, 6.2)),
                 (QStringList{"emsc:big", "emsc:near"}));
        QCOMPARE(event_ids(agency_list_near_home(answers.geonet, nullptr, watch, 6.2)),
                 (QStringList{"geonet:big", "geonet:near"}));
        // At a threshold below USGS's worldwide feed, the answer around home holds quakes at it.
        QCOMPARE(event_ids(agency_list_near_home({}, &answers.usgs_nearby, watch, 4.0)),
                 (QStringList{"usgs:near", "usgs:far", "usgs:big"}));
    }
};

QTEST_APPLESS_MAIN(TestNearbyRequests)
#include "test_nearby_requests.moc"
