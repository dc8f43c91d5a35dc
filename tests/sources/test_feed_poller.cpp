#include "catalogue/agency.h"
#include "catalogue/agency_merge.h"
#include "catalogue/event_helpers.h"
#include "event_ids.h"
#include "fake_http_client.h"
#include "loopback_agencies.h"
#include "loopback_server.h"
#include "monitoring/place_rules.h"
#include "push_server.h"
#include "sources/all_agencies.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/feed_poller.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"
#include "usgs_features.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace varnholt;
using test::LoopbackAgencies;
using test::LoopbackServer;
using test::path_of;
using varnholt::test::FakeHttpClient;

Q_DECLARE_METATYPE(varnholt::test::LoopbackServer::Reply)

class TestFeedPoller : public QObject
{
    Q_OBJECT

private:
    // Every agency refuses, after `delay_ms` (aborted at once by a stop).
    static FakeHttpClient::Answer refusal(int delay_ms)
    {
        FakeHttpClient::Answer answer = FakeHttpClient::failure();
        answer.delay_ms = delay_ms;
        return answer;
    }

private slots:
    void requests_during_a_fetch_fold_into_one_with_the_latest_threshold()
    {
        FakeHttpClient http;
        http.set_default_answer(refusal(300));
        FeedPoller poller(http);
        QSignalSpy answered(&poller, &FeedPoller::answered);
        poller.request(6.0);
        QVERIFY(poller.busy());
        poller.request(5.0);
        poller.request(4.5);
        QTRY_COMPARE(answered.count(), 2);
        QCOMPARE(answered[0][1].toDouble(), 6.0);
        QCOMPARE(answered[1][1].toDouble(), 4.5);
        QVERIFY(!poller.busy());
        QVERIFY(http.requested_urls().join(' ').contains("minmagnitude=4.5"));
        QVERIFY(!http.requested_urls().join(' ').contains("minmagnitude=5.0"));
    }

    void an_abandoned_fetch_is_aborted_and_never_delivered()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::hanging());
        FeedPoller poller(http);
        QSignalSpy answered(&poller, &FeedPoller::answered);
        poller.request(6.0);
        poller.request(5.0); // waiting behind the first: dropped with it
        QTRY_VERIFY(http.in_flight() > 0);
        poller.abandon();
        QVERIFY(!poller.busy());
        QTRY_COMPARE(http.in_flight(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(answered.count(), 0);
    }

    void a_stale_generation_is_dropped_and_the_new_fetch_delivered()
    {
        FakeHttpClient http;
        http.set_default_answer(refusal(400));
        FeedPoller poller(http);
        QSignalSpy answered(&poller, &FeedPoller::answered);
        poller.request(6.0);
        poller.abandon();
        // The new fetch starts while the abandoned one may still be ending.
        poller.request(5.5);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(answered[0][1].toDouble(), 5.5);
        QTRY_COMPARE(http.in_flight(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(answered.count(), 1);
    }

    // An agency asked on its own does not wait for another agency's request, nor does the cycle wait
    // for it beyond its own end: the agency joins the cycle afterwards.
    void an_agency_asked_on_its_own_waits_for_nobody()
    {
        FakeHttpClient http;
        http.set_prefix_answer(GEONET_QUAKE, FakeHttpClient::ok("{\"features\": []}"));
        http.set_answer(USGS_FEED_45_DAY, FakeHttpClient::ok("{\"features\": []}"));
        http.hold(GEONET_QUAKE, FakeHttpClient::Hold::stoppable);
        FeedPoller poller(http);
        QSignalSpy agency(&poller, &FeedPoller::agency_answered);
        QSignalSpy answered(&poller, &FeedPoller::answered);
        poller.request_agency(Agency::GeoNet, 6.2);
        QTRY_COMPARE(http.holding(), 1);
        poller.request_agency(Agency::Usgs, 6.2);
        QTRY_COMPARE(agency.count(), 1);
        QCOMPARE(agency[0][0].value<Agency>(), Agency::Usgs);
        QVERIFY(agency[0][1].value<AgencyAnswer>().outcome.ok);

        // A cycle now: GeoNet's part starts once its own request has ended.
        poller.request(6.2);
        QTRY_COMPARE(agency.count(), 3);
        QCOMPARE(answered.count(), 0);
        QCOMPARE(http.requested_urls().size(), 4);
        http.release();
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(agency.count(), 5);
        QCOMPARE(http.requested_urls().size(), 5);
        QVERIFY(answered[0][0].value<AgencyAnswers>().geonet_outcome.ok);
        QVERIFY(!poller.busy());
    }

    // With a home and the rule on, two more requests join the three, which stay as they are;
    // GeoNet's answer is read from the circle's magnitude on.
    void requests_around_home_join_the_cycle()
    {
        const QByteArray geonet_url = GEONET_QUAKE + QByteArray("?MMI=0");
        const QByteArray geonet_body =
            test::read_test_data(QStringLiteral("geonet_quake_mmi4_2019_aio-geonetnz-quakes.json"));
        FakeHttpClient http;
        http.set_answer(geonet_url, FakeHttpClient::ok(geonet_body));
        const NearbyWatch watch = home_watch(GeoPoint{-41.28664, 174.77624}, FeelAlert{});
        FeedPoller poller(http);
        poller.set_nearby_watch(watch);
        QSignalSpy answered(&poller, &FeedPoller::answered);
        // The cycle's start time lies between these two; the requests carry it to the second.
        const UtcMicros before = current_utc_micros();
        poller.request(6.2);
        const UtcMicros after = current_utc_micros();
        QTRY_COMPARE(answered.count(), 1);
        QList<QByteArray> urls = http.requested_urls();
        std::sort(urls.begin(), urls.end());
        const auto expected = [&](UtcMicros now) {
            QList<QByteArray> list = {
                geonet_url, USGS_FEED_45_DAY,
                "https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/all_hour.geojson",
                "https://www.seismicportal.eu/fdsnws/event/1/"
                "query?latitude=-41.287&longitude=174.776&maxradius=4.191&minmagnitude=1.8"
                "&starttime=" +
                    QUrl::toPercentEncoding(
                        format_utc(now - EMSC_WINDOW_US, QStringLiteral("%Y-%m-%dT%H:%M:%S"))) +
                    "&format=json&limit=100&orderby=time",
                emsc_request_url(6.2, now)};
            std::sort(list.begin(), list.end());
            return list;
        };
        QVERIFY2(urls == expected(before) || urls == expected(after), urls.join('\n').constData());
        const auto answers = answered[0][0].value<AgencyAnswers>();
        QVERIFY(answers.nearby);
        QCOMPARE(answers.nearby_min_mag, 1.8);
        QVERIFY(!answers.usgs_nearby_outcome.ok && !answers.emsc_nearby_outcome.ok);
        QuakeEventList at_threshold;
        parse_geonet_answer(geonet_body, 6.2, at_threshold);
        QVERIFY(answers.geonet.size() > at_threshold.size());
        for (const QuakeEvent& event : answers.geonet)
            QVERIFY(event.mag >= 2.5);

        // No home, or the rule off: the three requests of always, and nothing read below the threshold.
        for (const NearbyWatch& off :
             {NearbyWatch{}, home_watch(watch.places.first().point, FeelAlert{.enabled = false})}) {
            FakeHttpClient plain;
            plain.set_answer(geonet_url, FakeHttpClient::ok(geonet_body));
            FeedPoller three(plain);
            three.set_nearby_watch(off);
            QSignalSpy done(&three, &FeedPoller::answered);
            three.request(6.2);
            QTRY_COMPARE(done.count(), 1);
            QCOMPARE(plain.requested_urls().size(), 3);
            const auto lists = done[0][0].value<AgencyAnswers>();
            QVERIFY(!lists.nearby);
            QCOMPARE(lists.geonet.size(), at_threshold.size());
        }
    }

    // With a home and the rule on, the requests around home go out beside the three, each agency is
    // handed over once its requests have all ended, with the small quakes that may be felt at home.
    void requests_around_home_join_their_agencies()
    {
        const qint64 now_ms = QDateTime::currentMSecsSinceEpoch();
        const QByteArray time = QDateTime::currentDateTimeUtc().addSecs(-120).toString(Qt::ISODate).toUtf8();
        FakeHttpClient http;
        http.set_answer(USGS_FEED_45_DAY, test::usgs_answer({}));
        // An M 4.3 near a home in Marlborough is felt there, one at the other end of the country is
        // not.
        http.set_answer(
            "https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/all_hour.geojson",
            test::usgs_answer({test::usgs_feature("near", 4.3, now_ms - 60'000, "[174.3,-41.6,12]"),
                               test::usgs_feature("far", 4.3, now_ms - 60'000, "[166.5,-46.0,12]")}));
        // Both EMSC requests get this answer; the threshold's keeps the large quake only.
        http.set_prefix_answer(EMSC_FDSN,
                               FakeHttpClient::ok("{\"features\": [" +
                                                  test::emsc_feature("NEAR", 4.0, time, -41.6, 174.3) + ", " +
                                                  test::emsc_feature("BIG", 6.5, time) + "]}"));
        http.set_answer(
            GEONET_QUAKE + QByteArray("?MMI=0"),
            FakeHttpClient::ok(test::read_test_data("geonet_quake_mmi4_2019_aio-geonetnz-quakes.json")));
        FeedPoller poller(http);
        const NearbyWatch watch = home_watch(GeoPoint{-41.63, 174.25}, FeelAlert{});
        poller.set_nearby_watch(watch);
        QSignalSpy agency(&poller, &FeedPoller::agency_answered);
        QSignalSpy answered(&poller, &FeedPoller::answered);
        poller.request(6.2);
        QTRY_COMPARE(answered.count(), 1);
        QCOMPARE(http.requested_urls().size(), 5);
        // Each agency's last hand-over of the cycle is whole; an agency whose own request ended
        // first was handed over before that too.
        QMap<Agency, AgencyAnswer> by_agency;
        for (const QList<QVariant>& args : std::as_const(agency))
            by_agency.insert(args[0].value<Agency>(), args[1].value<AgencyAnswer>());
        QCOMPARE(by_agency.size(), 3);
        for (const AgencyAnswer& last : std::as_const(by_agency))
            QVERIFY(!last.nearby_pending);
        QCOMPARE(test::event_ids(by_agency[Agency::Usgs].events), QStringList{"usgs:near"});
        QVERIFY(by_agency[Agency::Usgs].nearby && by_agency[Agency::Usgs].nearby->ok);
        QCOMPARE(test::event_ids(by_agency[Agency::Emsc].events), (QStringList{"emsc:BIG", "emsc:NEAR"}));
        QVERIFY(by_agency[Agency::Emsc].nearby && by_agency[Agency::Emsc].nearby->ok);
        QVERIFY(by_agency[Agency::Emsc].watch == watch);
        // GeoNet's small quakes are kept only where they may be felt at home: its M 3.6 of 2019 there.
        const QuakeEventList geonet = by_agency[Agency::GeoNet].events;
        QVERIFY(!by_agency[Agency::GeoNet].nearby);
        QVERIFY(std::any_of(geonet.begin(), geonet.end(), [](const QuakeEvent& e) { return e.mag < 6.2; }));
        for (const QuakeEvent& e : geonet)
            QVERIFY(e.mag >= 6.2 || place_rule_due(watch.places, e, 6.2));

        // A slow request around home holds back nothing at the threshold: EMSC is handed over at once
        // with the small quakes of its last answer around home, and again when the request ends.
        http.hold("latitude=");
        agency.clear();
        poller.request(6.2);
        QTRY_VERIFY(std::any_of(agency.begin(), agency.end(), [](const QList<QVariant>& args) {
            return args[0].value<Agency>() == Agency::Emsc;
        }));
        QTRY_COMPARE(http.holding(), 1);
        QCOMPARE(answered.count(), 1);
        AgencyAnswer early;
        for (const QList<QVariant>& args : std::as_const(agency)) {
            if (args[0].value<Agency>() == Agency::Emsc)
                early = args[1].value<AgencyAnswer>();
        }
        QVERIFY(early.nearby_pending && !early.nearby);
        QCOMPARE(test::event_ids(early.events), (QStringList{"emsc:BIG", "emsc:NEAR"}));
        http.release();
        QTRY_COMPARE(answered.count(), 2);
        // Each agency is handed over on its own, so another's hand-over may come after EMSC's.
        AgencyAnswer late;
        for (const QList<QVariant>& args : std::as_const(agency)) {
            if (args[0].value<Agency>() == Agency::Emsc)
                late = args[1].value<AgencyAnswer>();
        }
        QVERIFY(!late.nearby_pending && late.nearby && late.nearby->ok);

        // The rule switched off: the three requests of always.
        const qsizetype asked = http.requested_urls().size();
        poller.set_nearby_watch(
            home_watch(watch.places.first().point, FeelAlert{.enabled = false, .level = 3}));
        poller.request(6.2);
        QTRY_COMPARE(answered.count(), 3);
        QCOMPARE(http.requested_urls().size() - asked, 3);
        QVERIFY(!agency.last()[1].value<AgencyAnswer>().nearby);
    }

    // A slow USGS must not hold back the events of the other two agencies beyond its time-out.
    void slow_agency_holds_the_others_only_for_its_time_out_data()
    {
        QTest::addColumn<LoopbackServer::Reply>("usgs");
        // Each byte comes well inside the per-wait time-out, so only a bound on the whole request
        // ends it.
        QTest::newRow("dripping") << LoopbackServer::drip(100, 100);
        QTest::newRow("silent after connecting") << LoopbackServer::silent();
    }
    void slow_agency_holds_the_others_only_for_its_time_out()
    {
        QFETCH(LoopbackServer::Reply, usgs);
        LoopbackServer server;
        server.route(path_of(USGS_FEED_45_DAY), usgs);
        server.route(path_of(EMSC_FDSN),
                     LoopbackServer::answer(200, "application/json",
                                            test::read_test_data(QStringLiteral(
                                                "emsc_fdsnws_json_pyrenees_2026-10-03_andorra-view.json"))));
        server.route(path_of(GEONET_QUAKE),
                     LoopbackServer::answer(200, "application/json",
                                            test::read_test_data(QStringLiteral(
                                                "geonet_quake_mmi4_2019_aio-geonetnz-quakes.json"))));
        LoopbackAgencies http(server.base());
        FeedPoller poller(http);
        QSignalSpy answered(&poller, &FeedPoller::answered);

        QElapsedTimer timer;
        timer.start();
        poller.request(2.0);
        QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 20000);
        const qint64 elapsed = timer.elapsed();

        const int slowest =
            std::max({USGS_TIMEOUT_MS, EMSC_TIMEOUT_MS, GEONET_TIMEOUT_MS}) / test::LOOPBACK_TIME_SCALE;
        QVERIFY2(elapsed < slowest + 2000, qPrintable(QString::number(elapsed)));
        const auto answers = answered.at(0).at(0).value<AgencyAnswers>();
        const QuakeEventList events = merge_agency_lists(answers.usgs, answers.emsc, answers.geonet);
        QCOMPARE(events.size(), 5 + 88); // EMSC at 2.0 and above, all of GeoNet
        QVERIFY(std::none_of(events.begin(), events.end(),
                             [](const QuakeEvent& e) { return e.source == "USGS"; }));
    }
};

QTEST_GUILESS_MAIN(TestFeedPoller)
#include "test_feed_poller.moc"
