#include "catalogue/agency.h"
#include "fake_http_client.h"
#include "sources/answer_cache.h"
#include "sources/answer_freshness.h"
#include "sources/usgs/usgs_feed.h"

#include <QDateTime>
#include <QLocale>
#include <QtTest>

using namespace varnholt;
using varnholt::test::FakeHttpClient;

namespace {

// The local clock of the table: 2026-05-01 12:00:00 UTC.
constexpr UtcMicros NOW = 1777636800LL * 1'000'000;
constexpr UtcMicros SECOND = 1'000'000;
constexpr int INTERVAL_MS = 30'000;

// An IMF-fixdate of `at` on the server's clock.
QByteArray http_date(UtcMicros at)
{
    return QLocale::c()
        .toString(QDateTime::fromMSecsSinceEpoch(at / 1000, QTimeZone::utc()),
                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toLatin1();
}

} // namespace

Q_DECLARE_METATYPE(varnholt::HttpHeaders)
Q_DECLARE_METATYPE(std::optional<varnholt::UtcMicros>)

class TestAnswerFreshness : public QObject
{
    Q_OBJECT

private slots:
    void delay_of_the_next_request_data()
    {
        QTest::addColumn<HttpHeaders>("headers");
        QTest::addColumn<std::optional<UtcMicros>>("generated");
        QTest::addColumn<qint64>("delay_ms");
        QTest::addColumn<bool>("at_expiry");
        const std::optional<UtcMicros> none;
        // A server clock an hour ahead of ours.
        const UtcMicros ahead = NOW + 3600 * SECOND;

        QTest::newRow("nothing stated") << HttpHeaders{} << none << qint64(INTERVAL_MS) << false;
        // Copies that outlive the interval set the pace: just after the expiry.
        QTest::newRow("max-age without Age")
            << HttpHeaders{{"Cache-Control", "public, max-age=60"}} << none << qint64(61'000) << true;
        QTest::newRow("max-age with Age")
            << HttpHeaders{{"Cache-Control", "public, max-age=60"}, {"Age", "20"}} << none << qint64(41'000)
            << true;
        QTest::newRow("max-age nearly spent")
            << HttpHeaders{{"cache-control", "max-age=60"}, {"age", "59"}} << none << qint64(2'000) << true;
        // Shorter-lived copies: the first expiry once the interval has passed (6 s, 16 s, 26 s, 36 s).
        QTest::newRow("max-age shorter than the interval")
            << HttpHeaders{{"Cache-Control", "max-age=10"}, {"Age", "4"}} << none << qint64(37'000) << true;
        // Without Age, the server's Date less the time the copy was made gives its age.
        QTest::newRow("max-age with the body's generated time")
            << HttpHeaders{{"Cache-Control", "max-age=60"}, {"Date", http_date(NOW)}}
            << std::optional(NOW - 15 * SECOND) << qint64(46'000) << true;
        QTest::newRow("max-age with Last-Modified")
            << HttpHeaders{{"Cache-Control", "max-age=60"},
                           {"Date", http_date(NOW)},
                           {"Last-Modified", http_date(NOW - 20 * SECOND)}}
            << none << qint64(41'000) << true;
        QTest::newRow("max-age, server clock far off")
            << HttpHeaders{{"Cache-Control", "max-age=60"}, {"Date", http_date(ahead)}}
            << std::optional(ahead - 15 * SECOND) << qint64(46'000) << true;
        QTest::newRow("Expires only")
            << HttpHeaders{{"Expires", http_date(NOW + 45 * SECOND)}} << none << qint64(46'000) << true;
        QTest::newRow("Expires, server clock far off")
            << HttpHeaders{{"Date", http_date(ahead)}, {"Expires", http_date(ahead + 45 * SECOND)}} << none
            << qint64(46'000) << true;
        QTest::newRow("Expires already past")
            << HttpHeaders{{"Date", http_date(NOW)}, {"Expires", http_date(NOW - SECOND)}} << none
            << qint64(INTERVAL_MS) << false;
        QTest::newRow("Expires unreadable")
            << HttpHeaders{{"Expires", "0"}} << none << qint64(INTERVAL_MS) << false;
        // Last-Modified says when the copy was made, not how long it lives.
        QTest::newRow("Last-Modified only")
            << HttpHeaders{{"Date", http_date(NOW)}, {"Last-Modified", http_date(NOW - 20 * SECOND)}}
            << std::optional(NOW - 20 * SECOND) << qint64(INTERVAL_MS) << false;
        QTest::newRow("max-age=0") << HttpHeaders{{"Cache-Control", "max-age=0"}} << none
                                   << qint64(INTERVAL_MS) << false;
        QTest::newRow("no-cache") << HttpHeaders{{"Cache-Control", "no-cache, max-age=60"}} << none
                                  << qint64(INTERVAL_MS) << false;
        QTest::newRow("negative max-age")
            << HttpHeaders{{"Cache-Control", "max-age=-60"}} << none << qint64(INTERVAL_MS) << false;
        QTest::newRow("max-age not a number")
            << HttpHeaders{{"Cache-Control", "max-age=1e2"}} << none << qint64(INTERVAL_MS) << false;
        QTest::newRow("absurd max-age") << HttpHeaders{{"Cache-Control", "max-age=99999999999999999999"}}
                                        << none << qint64(INTERVAL_MS) << false;
        QTest::newRow("negative Age ignored")
            << HttpHeaders{{"Cache-Control", "max-age=60"}, {"Age", "-30"}} << none << qint64(61'000) << true;
        QTest::newRow("Age beyond max-age") << HttpHeaders{{"Cache-Control", "max-age=60"}, {"Age", "600"}}
                                            << none << qint64(INTERVAL_MS) << false;
    }
    void delay_of_the_next_request()
    {
        QFETCH(HttpHeaders, headers);
        QFETCH(std::optional<UtcMicros>, generated);
        QFETCH(qint64, delay_ms);
        QFETCH(bool, at_expiry);
        QCOMPARE(next_request(headers, generated, NOW, INTERVAL_MS),
                 (NextRequest{.delay_ms = delay_ms, .at_expiry = at_expiry}));
    }

    // An answer that arrived a while ago: the next request is timed from its copy, not from now.
    void the_expiry_is_kept_on_the_local_clock()
    {
        const auto copy = copy_expiry({{"Cache-Control", "max-age=60"}, {"Age", "10"}}, std::nullopt, NOW);
        QVERIFY(copy);
        QCOMPARE(copy->at, NOW + 50 * SECOND);
        QCOMPARE(next_request(copy, NOW + 20 * SECOND, INTERVAL_MS).delay_ms, 31'000);
        // Past the expiry already: at once, after the margin.
        QCOMPARE(next_request(copy, NOW + 55 * SECOND, INTERVAL_MS).delay_ms, 1'000);
    }

    // A USGS answer carries its copy's expiry from its headers and the feed's own generation time,
    // whatever the server's clock says against ours.
    void a_usgs_answer_carries_its_copy()
    {
        // metadata.generated of the recorded feed: 2024-02-06.
        const QByteArray body =
            test::read_test_data(QStringLiteral("usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson"));
        const UtcMicros generated = 1707223147000LL * 1000;
        FakeHttpClient http;
        FakeHttpClient::Answer answer = FakeHttpClient::ok(body);
        answer.headers +=
            {{"Cache-Control", "public, max-age=60"}, {"Date", http_date(generated + 15 * SECOND)}};
        http.set_answer(USGS_FEED_45_DAY, answer);
        AgencyOutcome outcome;
        const UtcMicros before = current_utc_micros();
        fetch_usgs_m5_plus(http, 4.5, {}, &outcome);
        QVERIFY(outcome.ok && outcome.copy);
        QCOMPARE(outcome.copy->lifetime, 60 * SECOND);
        QVERIFY(outcome.copy->at >= before + 45 * SECOND && outcome.copy->at <= outcome.at + 45 * SECOND);

        // A failed request carries nothing.
        http.set_answer(USGS_FEED_45_DAY, FakeHttpClient::status(503));
        fetch_usgs_m5_plus(http, 4.5, {}, &outcome);
        QVERIFY(!outcome.copy);
    }
};

QTEST_GUILESS_MAIN(TestAnswerFreshness)
#include "test_answer_freshness.moc"
