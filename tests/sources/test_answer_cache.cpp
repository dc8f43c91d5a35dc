#include "catalogue/agency.h"
#include "fake_http_client.h"
#include "sources/all_agencies.h"
#include "sources/answer_cache.h"
#include "sources/usgs/usgs_feed.h"

#include <QtTest>

using namespace varnholt;
using varnholt::test::FakeHttpClient;
using varnholt::test::read_test_data;

namespace {

const QByteArray USGS_URL = "https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/4.5_day.geojson";
const QByteArray USGS_FIXTURE = "usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson";
const QByteArray ETAG = "\"65c1b7f4-6a4e\"";
const QByteArray MODIFIED = "Tue, 06 Feb 2024 04:40:20 GMT";

FakeHttpClient::Answer feed(const QByteArray& body, bool validators = true)
{
    FakeHttpClient::Answer a = FakeHttpClient::ok(body);
    if (validators)
        a.headers += {{"etag", ETAG}, {"Last-Modified", MODIFIED}};
    return a;
}

// The USGS requests of the fetches so far: their URLs and the headers sent with each.
QList<QPair<QByteArray, HttpHeaders>> usgs_requests(const FakeHttpClient& http)
{
    QList<QPair<QByteArray, HttpHeaders>> out;
    const auto with_headers = http.requested_headers();
    for (const QByteArray& url : http.requested_urls()) {
        if (!url.startsWith("https://earthquake.usgs.gov"))
            continue;
        HttpHeaders sent;
        for (const auto& [u, h] : with_headers) {
            if (u == url && !h.isEmpty())
                sent = h;
        }
        out.append({url, sent});
    }
    return out;
}

} // namespace

class TestAnswerCache : public QObject
{
    Q_OBJECT

private slots:
    // The validators of the last good answer go with the next request, whose target is unchanged;
    // a 304 lists the kept answer's events again.
    void not_modified_reuses_the_kept_answer()
    {
        FakeHttpClient http;
        AnswerCache cache;
        http.set_answer(USGS_URL, feed(read_test_data(USGS_FIXTURE)));
        const AgencyAnswers first = fetch_agencies(http, 4.5, {}, std::nullopt, &cache);
        QCOMPARE(first.usgs.size(), 13);
        QVERIFY(http.requested_headers().isEmpty());

        http.set_answer(USGS_URL, FakeHttpClient::status(304));
        const AgencyAnswers second = fetch_agencies(http, 5.0, {}, std::nullopt, &cache);
        QVERIFY(second.usgs_outcome.ok);
        // The kept answer, read at the new threshold.
        QuakeEventList expected;
        QVERIFY(parse_usgs_answer(read_test_data(USGS_FIXTURE), 5.0, expected));
        QCOMPARE(second.usgs.size(), 5);
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(second.usgs[i].id, expected[i].id);
        const auto requests = usgs_requests(http);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].first, USGS_URL);
        QCOMPARE(requests[1].second, (HttpHeaders{{"If-None-Match", ETAG}, {"If-Modified-Since", MODIFIED}}));
    }

    // Only an answer read whole is kept; one without validators clears what was kept.
    void what_is_kept()
    {
        FakeHttpClient http;
        AnswerCache cache;
        http.set_answer(USGS_URL, feed(read_test_data(USGS_FIXTURE)));
        fetch_agencies(http, 4.5, {}, std::nullopt, &cache);

        http.set_answer(USGS_URL, feed("<html>busy</html>"));
        QCOMPARE(fetch_agencies(http, 4.5, {}, std::nullopt, &cache).usgs_outcome.error,
                 QStringLiteral("not JSON"));
        QCOMPARE(cache.validators(USGS_URL).size(), 2);
        QCOMPARE(*cache.body(USGS_URL), read_test_data(USGS_FIXTURE));

        http.set_answer(USGS_URL, feed("{\"features\": []}", false));
        QVERIFY(fetch_agencies(http, 4.5, {}, std::nullopt, &cache).usgs_outcome.ok);
        QVERIFY(cache.validators(USGS_URL).isEmpty());
        QVERIFY(!cache.body(USGS_URL));

        // A 304 with nothing kept is no answer to read.
        http.set_answer(USGS_URL, FakeHttpClient::status(304));
        QVERIFY(!fetch_agencies(http, 4.5, {}, std::nullopt, &cache).usgs_outcome.ok);
    }

    // A lower threshold asks another feed: the validators of the one kept do not go with it, and a
    // 304 for it is not read as the kept feed's answer.
    void another_feed_gets_no_validators()
    {
        FakeHttpClient http;
        AnswerCache cache;
        http.set_answer(USGS_URL, feed(read_test_data(USGS_FIXTURE)));
        fetch_agencies(http, 4.5, {}, std::nullopt, &cache);
        http.set_answer(USGS_FEED_25_DAY, FakeHttpClient::status(304));
        QVERIFY(!fetch_agencies(http, 4.0, {}, std::nullopt, &cache).usgs_outcome.ok);
        const auto requests = usgs_requests(http);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[1].first, USGS_FEED_25_DAY);
        QVERIFY(requests[1].second.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAnswerCache)
#include "test_answer_cache.moc"
