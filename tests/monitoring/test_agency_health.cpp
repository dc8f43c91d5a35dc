/*
 * Checks how the answers of USGS, EMSC and GeoNet become outcomes and how those are shown to the
 * user. fetch_agencies() gets canned answers from a FakeHttpClient and returns for each agency its
 * quakes and an AgencyOutcome. Outcomes recorded in an AgencyHealth then feed the short line text,
 * the tooltip and the line about requests near home, with the state of EMSC's real-time stream
 * passed in separately. The first two tests follow the way from HTTP answer to outcome; the later
 * ones build outcomes by hand with fixed times, so the expected texts can be exact.
 */
#include "catalogue/agency.h"
#include "catalogue/agency_merge.h"
#include "fake_http_client.h"
#include "monitoring/agency_health.h"
#include "sources/all_agencies.h"
#include "sources/usgs/usgs_feed.h"

#include <QtTest>

using namespace varnholt;
using varnholt::test::FakeHttpClient;
using varnholt::test::read_test_data;

namespace {

const QByteArray GEONET_URL = "https://api.geonet.org.nz/quake?MMI=0";
// Registered as a prefix, so the tests do not depend on the query that follows it.
const QByteArray EMSC_PREFIX = "https://www.seismicportal.eu/";
// Half a second past 10:20:30. The texts expected below show 10:20:30, so the fraction is dropped
// and not rounded up.
const UtcMicros NOW = 1714558830500000;
// 2024-05-01 10:20:30 UTC and an hour later.
const UtcMicros GOOD_AT = NOW;
// The LL makes the product 64 bits wide, as 3,600,000,000 does not fit into a 32-bit int.
const UtcMicros FAILED_AT = NOW + 3600LL * 1'000'000;

// Records the outcomes in the order given, oldest first. The order matters: the last one decides
// between good and outage, while the latest good answer and the latest error are both remembered.
// An empty list stands for an agency that has not answered yet.
AgencyHealth health(const QString& name, std::initializer_list<AgencyOutcome> outcomes)
{
    AgencyHealth h;
    h.name = name;
    for (const AgencyOutcome& o : outcomes)
        h.record(o);
    return h;
}

// The fields used are whether the answer was good, the error in words, and the time.
const AgencyOutcome GOOD{true, {}, GOOD_AT, {}};
const AgencyOutcome TIMED_OUT{false, QStringLiteral("timed out"), FAILED_AT, {}};

} // namespace

class TestAgencyHealth : public QObject
{
    Q_OBJECT

private slots:
    // Each agency's outcome in words; the lists are those the merge always had.
    void outcome_words_data()
    {
        QTest::addColumn<FakeHttpClient::Answer>("usgs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::newRow("good") << FakeHttpClient::ok(
                                     read_test_data("usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson"))
                              << true << QString();
        QTest::newRow("timed out") << FakeHttpClient::failure("timed out") << false << "timed out";
        // Qt's own wording for a time-out is brought to the same short words as the row before.
        QTest::newRow("Qt time-out") << FakeHttpClient::failure("Socket operation timed out") << false
                                     << "timed out";
        // Other network errors keep their text, with a small first letter to fit into a sentence.
        QTest::newRow("refused") << FakeHttpClient::failure("Connection refused") << false
                                 << "connection refused";
        // The body is valid JSON with an empty list, yet the status decides: a 503 must not pass
        // for a day without quakes.
        QTest::newRow("status") << FakeHttpClient::status(503, "{\"features\": []}") << false << "HTTP 503";
        QTest::newRow("html") << FakeHttpClient::ok("<html></html>", "text/html") << false << "not JSON";
        // This parses as JSON, but "features" is a number where a list belongs, so the error
        // differs from "not JSON".
        QTest::newRow("wrong shape") << FakeHttpClient::ok("{\"features\": 5}") << false
                                     << "unexpected answer";
    }
    void outcome_words()
    {
        QFETCH(FakeHttpClient::Answer, usgs);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        FakeHttpClient http;
        // At M 2.0 USGS is asked for its feed of every magnitude.
        http.set_answer(usgs_feed_url(2.0), usgs);
        http.set_prefix_answer(EMSC_PREFIX, FakeHttpClient::ok(read_test_data(
                                                "emsc_fdsnws_json_pyrenees_2026-10-03_andorra-view.json")));
        // GeoNet fails in each row while EMSC answers well, which shows that one agency's failure
        // does not touch another's outcome.
        http.set_answer(GEONET_URL, FakeHttpClient::status(500));
        const AgencyAnswers answers = fetch_agencies(http, 2.0, {}, NOW);
        QCOMPARE(answers.usgs_outcome.ok, ok);
        QCOMPARE(answers.usgs_outcome.error, error);
        // Only checked to be set, not compared with a given time.
        QVERIFY(answers.usgs_outcome.at > 0);
        QVERIFY(answers.emsc_outcome.ok);
        QCOMPARE(answers.emsc.size(), 5);
        QCOMPARE(answers.geonet_outcome.error, QStringLiteral("HTTP 500"));

        // The combined fetch asks the same fake client again and must come to as many quakes as
        // merging the three lists by hand. Only the numbers are compared, not the quakes.
        QCOMPARE(merge_agency_lists(answers.usgs, answers.emsc, answers.geonet).size(),
                 fetch_all_m5_plus(http, 2.0, {}, NOW).size());
    }

    // FDSN services answer a query that finds nothing with 204 and no body: an empty, healthy answer.
    void emsc_outcome_data()
    {
        QTest::addColumn<FakeHttpClient::Answer>("emsc");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("text");
        // The expected error is empty for a good answer. An empty body is fine with 204, but with
        // 200, in the last row, it is an error.
        QTest::newRow("no data") << FakeHttpClient::status(204) << QString() << QString::fromUtf8("EMSC ✓");
        QTest::newRow("no events") << FakeHttpClient::ok(
                                          "{\"type\": \"FeatureCollection\", \"features\": []}")
                                   << QString() << QString::fromUtf8("EMSC ✓");
        QTest::newRow("empty 200") << FakeHttpClient::ok({}) << "not JSON" << QString::fromUtf8("EMSC ✗");
    }
    void emsc_outcome()
    {
        QFETCH(FakeHttpClient::Answer, emsc);
        QFETCH(QString, error);
        QFETCH(QString, text);
        FakeHttpClient http;
        http.set_prefix_answer(EMSC_PREFIX, emsc);
        // Only EMSC has an answer set up here, so nothing is checked about the other two.
        const AgencyAnswers answers = fetch_agencies(http, 6.2, {}, NOW);
        // The error column serves twice: an empty text also means that the outcome must be good.
        QCOMPARE(answers.emsc_outcome.ok, error.isEmpty());
        QCOMPARE(answers.emsc_outcome.error, error);
        // The list is empty for a good answer without quakes and for a failed one alike; only the
        // outcome tells them apart.
        QVERIFY(answers.emsc.isEmpty());
        QCOMPARE(agency_health_text(health("EMSC", {answers.emsc_outcome})), text);
    }

    void line_texts_data()
    {
        QTest::addColumn<AgencyHealth>("usgs");
        QTest::addColumn<AgencyHealth>("emsc");
        // Carried as an int and cast back in the test, so the enum need not be known to Qt's type
        // system.
        QTest::addColumn<int>("stream");
        QTest::addColumn<AgencyHealth>("geonet");
        QTest::addColumn<QString>("line");
        // An agency without an outcome gets neither tick nor cross but an ellipsis.
        QTest::newRow("before any answer")
            << health("USGS", {}) << health("EMSC", {}) << int(StreamState::Connecting)
            << health("GeoNet", {}) << QString::fromUtf8("USGS … · EMSC … connecting · GeoNet …");
        QTest::newRow("all good, live")
            << health("USGS", {GOOD}) << health("EMSC", {GOOD}) << int(StreamState::Live)
            << health("GeoNet", {GOOD}) << QString::fromUtf8("USGS ✓ · EMSC ✓ live · GeoNet ✓");
        // The mark follows the last outcome: good and then timed out gives a cross. In the next
        // row USGS has the reverse order and gets a tick.
        QTest::newRow("one failed") << health("USGS", {GOOD}) << health("EMSC", {GOOD})
                                    << int(StreamState::Live) << health("GeoNet", {GOOD, TIMED_OUT})
                                    << QString::fromUtf8("USGS ✓ · EMSC ✓ live · GeoNet ✗");
        // The mark and the stream's word are independent, as one speaks of the requests and the
        // other of the stream.
        QTest::newRow("reconnecting") << health("USGS", {TIMED_OUT, GOOD}) << health("EMSC", {TIMED_OUT})
                                      << int(StreamState::Reconnecting) << health("GeoNet", {GOOD})
                                      << QString::fromUtf8("USGS ✓ · EMSC ✗ reconnecting · GeoNet ✓");
        // A stream that is off adds no word at all, so EMSC then reads like the other two.
        QTest::newRow("stream off") << health("USGS", {GOOD}) << health("EMSC", {GOOD})
                                    << int(StreamState::Off) << health("GeoNet", {GOOD})
                                    << QString::fromUtf8("USGS ✓ · EMSC ✓ · GeoNet ✓");
    }
    void line_texts()
    {
        QFETCH(AgencyHealth, usgs);
        QFETCH(AgencyHealth, emsc);
        QFETCH(int, stream);
        QFETCH(AgencyHealth, geonet);
        QFETCH(QString, line);
        // Laid out as the health line lays out its labels.
        const StreamHealth live{StreamState(stream), {}, {}};
        // Only EMSC is given a stream, so the other two never show a stream word.
        QCOMPARE(agency_health_text(usgs) + HEALTH_SEPARATOR + agency_health_text(emsc, &live) +
                     HEALTH_SEPARATOR + agency_health_text(geonet),
                 line);
    }

    void tooltips()
    {
        // Before the first answer the heading has no "outage", since nothing has failed yet.
        QCOMPARE(agency_health_tooltip(health("USGS", {})),
                 QStringLiteral("USGS\nWaiting for the first answer\nLast good answer: none yet"));
        // A failure keeps the time of the last good answer, so the reader can see how old the data
        // is.
        QCOMPARE(agency_health_tooltip(health("GeoNet", {GOOD, TIMED_OUT})),
                 QStringLiteral("GeoNet: outage\nLast good answer: 2024-05-01 10:20:30 UTC\n"
                                "Last error: timed out (2024-05-01 11:20:30 UTC)"));
        // A later good answer keeps the last error in view until the next one.
        QCOMPARE(agency_health_tooltip(health("USGS", {TIMED_OUT, AgencyOutcome{true, {}, FAILED_AT, {}}})),
                 QStringLiteral("USGS\nLast good answer: 2024-05-01 11:20:30 UTC\n"
                                "Last error: timed out (2024-05-01 11:20:30 UTC)"));
        // This agency has failed without ever answering well, so the last good answer reads "none
        // yet" beside the error.
        const AgencyHealth emsc =
            health("EMSC", {AgencyOutcome{false, QStringLiteral("HTTP 503"), GOOD_AT, {}}});
        // The last field is the time since when the stream has been live. The lost stream below
        // has a reason in its second field instead, which is shown in brackets.
        StreamHealth live{StreamState::Live, {}, GOOD_AT};
        QCOMPARE(
            agency_health_tooltip(emsc, &live),
            QStringLiteral(
                "EMSC: outage\nLast good answer: none yet\nLast error: HTTP 503 (2024-05-01 10:20:30 UTC)\n"
                "Real-time stream: live since 2024-05-01 10:20:30 UTC"));
        StreamHealth lost{StreamState::Reconnecting, QStringLiteral("Connection refused"), {}};
        QVERIFY(agency_health_tooltip(emsc, &lost)
                    .endsWith("\nReal-time stream: reconnecting (Connection refused)"));
        // A StreamHealth made without values is off, and the tooltip says so although the short
        // line leaves it out.
        StreamHealth off{};
        QVERIFY(agency_health_tooltip(emsc, &off).endsWith("\nReal-time stream: off"));
    }

    void nearby_lines()
    {
        // The same AgencyHealth type serves the requests around home, but it is put on a single
        // line and an outage is not named as such.
        QCOMPARE(nearby_health_line(health("USGS", {})),
                 QStringLiteral("Near home: waiting for the first answer"));
        QCOMPARE(nearby_health_line(health("USGS", {GOOD})),
                 QStringLiteral("Near home: last good answer 2024-05-01 10:20:30 UTC"));
        // After a failure the error and its time follow the last good answer, separated by a
        // semicolon.
        QCOMPARE(nearby_health_line(health("EMSC", {GOOD, TIMED_OUT})),
                 QStringLiteral("Near home: last good answer 2024-05-01 10:20:30 UTC; "
                                "timed out (2024-05-01 11:20:30 UTC)"));
        // In the agency's tooltip, before the stream's state.
        StreamHealth live{StreamState::Live, {}, GOOD_AT};
        // The agency's general requests went well and only those near home failed, so the heading
        // must not say "outage".
        const AgencyHealth nearby = health("EMSC", {TIMED_OUT});
        QCOMPARE(agency_health_tooltip(health("EMSC", {GOOD}), &live, &nearby),
                 QStringLiteral("EMSC\nLast good answer: 2024-05-01 10:20:30 UTC\n"
                                "Near home: last good answer none yet; timed out (2024-05-01 11:20:30 UTC)\n"
                                "Real-time stream: live since 2024-05-01 10:20:30 UTC"));
    }

    // While an agency is asked when its copy expires, its tooltip says when, in whole seconds rounded
    // up, before the requests around home and the stream.
    void next_request_line()
    {
        // The time left is in milliseconds: 12,000 gives exactly 12 s. The null pointers leave out
        // the lines for the stream and for home.
        QCOMPARE(agency_health_tooltip(health("USGS", {GOOD}), nullptr, nullptr, 12'000),
                 QStringLiteral("USGS\nLast good answer: 2024-05-01 10:20:30 UTC\n"
                                "next request in 12 s, when its copy expires"));
        StreamHealth live{StreamState::Live, {}, GOOD_AT};
        const AgencyHealth nearby = health("EMSC", {GOOD});
        // 11,001 ms is just over 11 s and is rounded up to 12, so the text does not promise the
        // request too early.
        QCOMPARE(agency_health_tooltip(health("EMSC", {GOOD}), &live, &nearby, 11'001),
                 QStringLiteral("EMSC\nLast good answer: 2024-05-01 10:20:30 UTC\n"
                                "next request in 12 s, when its copy expires\n"
                                "Near home: last good answer 2024-05-01 10:20:30 UTC\n"
                                "Real-time stream: live since 2024-05-01 10:20:30 UTC"));
    }
};

// Runs without a display, as the tests compare strings and make no widgets.
QTEST_GUILESS_MAIN(TestAgencyHealth)
#include "test_agency_health.moc"
