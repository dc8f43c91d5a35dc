#include "catalogue/agency_feeds.h"
#include "catalogue/feed_poller.h"
#include "fake_http_client.h"
#include "loopback_agencies.h"
#include "loopback_server.h"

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
