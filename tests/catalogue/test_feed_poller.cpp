#include "catalogue/feed_poller.h"
#include "fake_http_client.h"

#include <QSignalSpy>
#include <QtTest>

using varnholt::FeedPoller;
using varnholt::test::FakeHttpClient;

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
        QSignalSpy fetched(&poller, &FeedPoller::fetched);
        poller.request(6.0);
        QVERIFY(poller.busy());
        poller.request(5.0);
        poller.request(4.5);
        QTRY_COMPARE(fetched.count(), 2);
        QCOMPARE(fetched[0][1].toDouble(), 6.0);
        QCOMPARE(fetched[1][1].toDouble(), 4.5);
        QVERIFY(!poller.busy());
        QVERIFY(http.requested_urls().join(' ').contains("minmagnitude=4.5"));
        QVERIFY(!http.requested_urls().join(' ').contains("minmagnitude=5.0"));
    }

    void an_abandoned_fetch_is_aborted_and_never_delivered()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::hanging());
        FeedPoller poller(http);
        QSignalSpy fetched(&poller, &FeedPoller::fetched);
        poller.request(6.0);
        poller.request(5.0); // waiting behind the first: dropped with it
        QTRY_VERIFY(http.in_flight() > 0);
        poller.abandon();
        QVERIFY(!poller.busy());
        QTRY_COMPARE(http.in_flight(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(fetched.count(), 0);
    }

    void a_stale_generation_is_dropped_and_the_new_fetch_delivered()
    {
        FakeHttpClient http;
        http.set_default_answer(refusal(400));
        FeedPoller poller(http);
        QSignalSpy fetched(&poller, &FeedPoller::fetched);
        poller.request(6.0);
        poller.abandon();
        // The new fetch starts while the abandoned one may still be ending.
        poller.request(5.5);
        QTRY_COMPARE(fetched.count(), 1);
        QCOMPARE(fetched[0][1].toDouble(), 5.5);
        QTRY_COMPARE(http.in_flight(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(fetched.count(), 1);
    }
};

QTEST_MAIN(TestFeedPoller)
#include "test_feed_poller.moc"
