#include "catalogue/agency.h"
#include "catalogue/agency_merge.h"
#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "platform/number_text.h"
#include "push_server.h"
#include "sources/all_agencies.h"
#include "sources/emsc/emsc_feed.h"
#include "sources/geonet/geonet_feed.h"
#include "sources/usgs/usgs_feed.h"

#include <QtTest>

using namespace varnholt;
using varnholt::test::FakeHttpClient;
using varnholt::test::read_test_data;

namespace {

const QByteArray USGS_FIXTURE = "usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson";
const QByteArray USGS_TSUNAMI_NULL = "usgs_all_hour_2014-02-10_legacy_tsunami_null_arkaitzgarro.geojson";
const QByteArray USGS_SIGNIFICANT = "usgs_significant_week_2020-03-26_tasnuvaairen.geojson";
const QByteArray EMSC_FIXTURE = "emsc_fdsnws_json_pyrenees_2026-10-03_andorra-view.json";
const QByteArray GEONET_FIXTURE = "geonet_quake_mmi4_2019_aio-geonetnz-quakes.json";

const QByteArray GEONET_URL = "https://api.geonet.org.nz/quake?MMI=0";
const QByteArray USGS_URL = "https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/4.5_day.geojson";

// 2024-05-01T10:20:30.5 UTC
const UtcMicros NOW = 1714558830500000;

QuakeEvent make_event(const QString& id, double mag, double time_sec, double lat, double lon)
{
    QuakeEvent e;
    e.id = id;
    e.raw_id = id.section(QLatin1Char(':'), 1);
    e.source = id.startsWith(QLatin1String("usgs"))   ? "USGS"
               : id.startsWith(QLatin1String("emsc")) ? "EMSC"
                                                      : "GeoNet";
    e.mag = mag;
    e.place = "somewhere";
    e.time_dt = static_cast<UtcMicros>(time_sec * 1e6);
    e.time_ms = *e.time_dt / 1000;
    e.lat = FeedNumber{lat, false};
    e.lon = FeedNumber{lon, false};
    return e;
}

// A point `km` east of (lat 0, lon 0) along the equator.
double lon_at_km(double km)
{
    return km / 111.19492664455873;
}

QStringList ids_and_sources(const QuakeEventList& events)
{
    QStringList out;
    for (const auto& e : events)
        out << e.id + QLatin1Char('/') + e.source;
    return out;
}

QByteArray feature(const QByteArray& properties, const QByteArray& coordinates = "[1.0, 2.0, 3.0]")
{
    return "{\"properties\": " + properties + ", \"geometry\": {\"coordinates\": " + coordinates + "}}";
}

QByteArray answer(const QList<QByteArray>& features)
{
    return "{\"features\": [" + features.join(",") + "]}";
}

} // namespace

class TestAgencyFeeds : public QObject
{
    Q_OBJECT

private slots:
    void usgs_fixture_fields()
    {
        QuakeEventList events;
        QVERIFY(parse_usgs_answer(read_test_data(USGS_FIXTURE), 4.5, events));
        QCOMPARE(events.size(), 13);
        const QuakeEvent& e = events[0];
        QCOMPARE(e.id, QStringLiteral("usgs:us7000lx97"));
        QCOMPARE(e.raw_id, QStringLiteral("us7000lx97"));
        QCOMPARE(e.source, QStringLiteral("USGS"));
        QCOMPARE(e.mag, 4.6);
        QCOMPARE(e.place, QStringLiteral("5 km NW of Baguinge, Philippines"));
        QCOMPARE(e.time_ms, std::optional<std::int64_t>(1707193251555));
        QCOMPARE(format_event_time(e), QStringLiteral("2024-02-06 04:20:51 UTC"));
        QCOMPARE(feed_number_text(*e.lat), QStringLiteral("16.8088"));
        QCOMPARE(feed_number_text(*e.lon), QStringLiteral("121.0701"));
        // The feed wrote the depth as the integer 10: it stays a whole number.
        QCOMPARE(feed_number_text(*e.depth_km), QStringLiteral("10"));
        QCOMPARE(e.url, QStringLiteral("https://earthquake.usgs.gov/earthquakes/eventpage/us7000lx97"));
        QCOMPARE(e.tsunami, 0);
        QCOMPARE(e.magType, QStringLiteral("mb"));
        QCOMPARE(events[1].place, QString::fromUtf8("45 km NNW of Güiria, Venezuela"));
        QCOMPARE(feed_number_text(*events[1].depth_km), QStringLiteral("85.799"));
        // "felt": null and "alert": null are absent; the second event has 24 reports.
        QCOMPARE(e.felt, std::nullopt);
        QCOMPARE(e.alert, QString());
        QCOMPARE(events[1].felt, std::optional<int>(24));
        const auto green = std::find_if(events.begin(), events.end(),
                                        [](const QuakeEvent& ev) { return ev.raw_id == "us7000lx2q"; });
        QVERIFY(green != events.end());
        QCOMPARE(green->alert, QStringLiteral("green"));
    }

    void usgs_threshold_and_tsunami()
    {
        QuakeEventList events;
        QVERIFY(parse_usgs_answer(read_test_data(USGS_FIXTURE), 5.0, events));
        // 5.1, 5, 5, 5.3, 5.4: a magnitude equal to the threshold passes.
        QCOMPARE(events.size(), 5);

        events.clear();
        QVERIFY(parse_usgs_answer(read_test_data(USGS_TSUNAMI_NULL), 0.0, events));
        QCOMPARE(events.size(), 9);
        QCOMPARE(events[0].tsunami, 0);
        QCOMPARE(feed_number_text(*events[0].depth_km), QStringLiteral("0"));

        events.clear();
        QVERIFY(parse_usgs_answer(read_test_data(USGS_SIGNIFICANT), MIN_MAG, events));
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].tsunami, 1);
        QCOMPARE(events[0].mag, 7.5);
        // USGS took the quake over from the tsunami centres' ids: they name it too.
        QCOMPARE(events[0].id, QStringLiteral("usgs:us70008fi4"));
        QCOMPARE(events[0].aliases, (QStringList{"usgs:at00q7qai7", "usgs:pt20085000"}));

        // Ids that are not text name nothing more, and the answer is still read whole.
        events.clear();
        QVERIFY(parse_usgs_answer(answer({feature("{\"mag\": 7, \"ids\": 5}")}), MIN_MAG, events));
        QCOMPARE(events.size(), 1);
        QVERIFY(events[0].aliases.isEmpty());
    }

    // Below M 4.5, the day feed that reaches the threshold.
    void usgs_feed_follows_the_threshold_data()
    {
        QTest::addColumn<double>("min_mag");
        QTest::addColumn<QByteArray>("feed");
        QTest::newRow("6.2") << 6.2 << QByteArray("4.5_day.geojson");
        QTest::newRow("4.5") << 4.5 << QByteArray("4.5_day.geojson");
        QTest::newRow("4.4") << 4.4 << QByteArray("2.5_day.geojson");
        QTest::newRow("2.5") << 2.5 << QByteArray("2.5_day.geojson");
        QTest::newRow("2.4") << 2.4 << QByteArray("all_day.geojson");
        QTest::newRow("0.0") << 0.0 << QByteArray("all_day.geojson");
    }
    void usgs_feed_follows_the_threshold()
    {
        QFETCH(double, min_mag);
        QFETCH(QByteArray, feed);
        FakeHttpClient http;
        fetch_usgs_m5_plus(http, min_mag);
        QCOMPARE(http.requested_urls(),
                 QList<QByteArray>{"https://earthquake.usgs.gov/earthquakes/feed/v1.0/summary/" + feed});
    }

    // An EMSC answer that holds as many events as it may list tells where it was cut.
    void emsc_answer_cut_at_its_limit()
    {
        for (const int count : {EMSC_LIMIT - 1, EMSC_LIMIT}) {
            QList<QByteArray> features;
            for (int i = 0; i < count; ++i) {
                const QDateTime time = QDateTime::fromMSecsSinceEpoch(NOW / 1000, Qt::UTC).addSecs(-60 * i);
                features.append(
                    test::emsc_feature(QByteArray::number(i), 6.5, time.toString(Qt::ISODate).toUtf8()));
            }
            FakeHttpClient http;
            http.set_prefix_answer("https://www.seismicportal.eu/", FakeHttpClient::ok(answer(features)));
            AgencyOutcome outcome;
            QCOMPARE(fetch_emsc_m5_plus(http, 6.2, {}, NOW, &outcome).size(), count);
            QVERIFY(outcome.ok);
            if (count < EMSC_LIMIT)
                QCOMPARE(outcome.cut_before, std::nullopt);
            else
                QCOMPARE(outcome.cut_before,
                         std::optional<UtcMicros>(NOW / 1'000'000 * 1'000'000 - 99 * 60'000'000LL));
        }
    }

    void emsc_fixture_fields()
    {
        QuakeEventList events;
        QVERIFY(parse_emsc_answer(read_test_data(EMSC_FIXTURE), 0.0, events));
        QCOMPARE(events.size(), 11);
        const QuakeEvent& e = events[0];
        QCOMPARE(e.id, QStringLiteral("emsc:20261003_0000034"));
        QCOMPARE(e.source, QStringLiteral("EMSC"));
        QCOMPARE(e.place, QStringLiteral("PYRENEES"));
        QCOMPARE(format_event_time(e), QStringLiteral("2026-10-03 02:02:32 UTC"));
        QCOMPARE(*e.time_ms % 1000, qint64(710));
        QCOMPARE(feed_number_text(*e.lat), QStringLiteral("42.6018"));
        QCOMPARE(feed_number_text(*e.depth_km), QStringLiteral("0.0"));
        QCOMPARE(feed_number_text(*events[1].depth_km), QStringLiteral("7.1"));
        QCOMPARE(e.url, QStringLiteral(
                            "https://www.emsc-csem.org/Earthquake_information/earthquake.php?id=2068841"));
        QCOMPARE(e.magType, QStringLiteral("ml"));
        QCOMPARE(e.tsunami, 0);
    }

    void geonet_fixture_fields()
    {
        QuakeEventList events;
        QVERIFY(parse_geonet_answer(read_test_data(GEONET_FIXTURE), 5.0, events));
        QCOMPARE(events.size(), 7);
        for (qsizetype i = 1; i < events.size(); ++i)
            QVERIFY(*events[i - 1].time_ms >= *events[i].time_ms);
        const auto found = std::find_if(events.begin(), events.end(), [](const QuakeEvent& e) {
            return e.raw_id == QLatin1String("2019p545576");
        });
        QCOMPARE(found, events.end()); // magnitude 3.9 stays out
        const QuakeEvent& e = events[0];
        QVERIFY(e.id.startsWith(QLatin1String("geonet:")));
        QCOMPARE(e.source, QStringLiteral("GeoNet"));
        QCOMPARE(e.url, QStringLiteral("https://www.geonet.org.nz/earthquake/") + e.raw_id);
        QVERIFY(e.depth_km);
        QVERIFY(e.lat && e.lat->value < -30);
    }

    // Field rules that the real answers do not show.
    void mapping_rules_data()
    {
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QByteArray>("feature");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("usgs depth made positive")
            << "usgs" << feature("{\"mag\": 7}", "[1, 2, -1.2]") << "depth"
            << "1.2";
        QTest::newRow("usgs id falls back to code")
            << "usgs" << feature("{\"mag\": 7, \"code\": \"abc\"}") << "id"
            << "usgs:abc";
        QTest::newRow("usgs no place") << "usgs" << feature("{\"mag\": 7, \"place\": \"\"}") << "place"
                                       << "-";
        QTest::newRow("usgs two coordinates") << "usgs" << feature("{\"mag\": 7}", "[1, 2]") << "depth"
                                              << "absent";
        QTest::newRow("usgs null coordinate") << "usgs" << feature("{\"mag\": 7}", "[1, null, 3]") << "lat"
                                              << "absent";
        QTest::newRow("usgs no coordinates") << "usgs" << feature("{\"mag\": 7}", "null") << "lon"
                                             << "absent";
        QTest::newRow("usgs mag as text") << "usgs" << feature("{\"mag\": \" 7.25 \"}") << "mag"
                                          << "7.25";
        QTest::newRow("emsc lat missing uses coordinates")
            << "emsc" << feature("{\"mag\": 7, \"lon\": 5.5}") << "lat"
            << "2.0";
        QTest::newRow("emsc lat null is absent") << "emsc" << feature("{\"mag\": 7, \"lat\": null}") << "lat"
                                                 << "absent";
        QTest::newRow("emsc depth absolute") << "emsc" << feature("{\"mag\": 7, \"depth\": -4}") << "depth"
                                             << "4.0";
        QTest::newRow("emsc depth null uses coordinates")
            << "emsc" << feature("{\"mag\": 7, \"depth\": null}", "[1, 2, -3]") << "depth"
            << "3.0";
        QTest::newRow("emsc id from unid, link from source_id")
            << "emsc" << feature("{\"mag\": 7, \"unid\": \"U1\", \"source_id\": \"S1\"}") << "id+url"
            << "emsc:U1 https://www.emsc-csem.org/Earthquake_information/earthquake.php?id=S1";
        QTest::newRow("emsc unid link") << "emsc" << feature("{\"mag\": 7, \"unid\": \"U1\"}") << "id+url"
                                        << "emsc:U1 https://www.seismicportal.eu/eventdetails.html?unid=U1";
        QTest::newRow("emsc only source_id")
            << "emsc" << feature("{\"mag\": 7, \"source_id\": \"S1\"}") << "id+url"
            << "emsc:S1 https://www.emsc-csem.org/Earthquake_information/earthquake.php?id=S1";
        QTest::newRow("emsc feature id")
            << "emsc" << QByteArray("{\"id\": \"F1\", \"properties\": {\"mag\": 7}}") << "id+url"
            << "emsc:F1 https://www.seismicportal.eu/eventdetails.html?unid=F1";
        QTest::newRow("emsc nothing") << "emsc" << feature("{\"mag\": 7}") << "id+url"
                                      << "emsc: ";
        QTest::newRow("emsc region fallback")
            << "emsc" << feature("{\"mag\": 7, \"region\": \"R\"}") << "place"
            << "R";
        QTest::newRow("emsc magType fallback")
            << "emsc" << feature("{\"mag\": 7, \"magType\": \"mw\"}") << "magType"
            << "mw";
        QTest::newRow("geonet depth keeps sign")
            << "geonet" << feature("{\"mag\": 7, \"publicID\": \"p\"}", "[1, 2, -3]") << "depth"
            << "-3.0";
        QTest::newRow("geonet depth property")
            << "geonet" << feature("{\"magnitude\": 7, \"depth\": -2.5}", "[1, 2]") << "depth"
            << "-2.5";
        QTest::newRow("geonet no publicID") << "geonet" << feature("{\"mag\": 7}") << "id+url"
                                            << "geonet:unknown https://www.geonet.org.nz/earthquake/unknown";
        QTest::newRow("geonet place fallback") << "geonet" << feature("{\"mag\": 7}") << "place"
                                               << "New Zealand";
        QTest::newRow("geonet type") << "geonet" << feature("{\"mag\": 7, \"type\": \"M\"}") << "magType"
                                     << "M";
        QTest::newRow("geonet null depth coordinate uses property")
            << "geonet" << feature("{\"mag\": 7, \"depth\": 12.5}", "[1, 2, null]") << "depth"
            << "12.5";
        QTest::newRow("geonet no geometry uses property")
            << "geonet" << QByteArray("{\"properties\": {\"mag\": 7, \"depth\": 12.5}}") << "depth"
            << "12.5";
        QTest::newRow("geonet null geometry uses property")
            << "geonet" << QByteArray("{\"properties\": {\"mag\": 7, \"depth\": -1}, \"geometry\": null}")
            << "depth"
            << "-1.0";
        QTest::newRow("usgs tsunami fraction")
            << "usgs" << feature("{\"mag\": 7, \"tsunami\": 2.9}") << "tsunami"
            << "2";
        QTest::newRow("usgs tsunami NaN") << "usgs" << feature("{\"mag\": 7, \"tsunami\": NaN}") << "tsunami"
                                          << "0";
        QTest::newRow("usgs tsunami Infinity")
            << "usgs" << feature("{\"mag\": 7, \"tsunami\": Infinity}") << "tsunami"
            << "0";
        QTest::newRow("usgs tsunami -Infinity text")
            << "usgs" << feature("{\"mag\": 7, \"tsunami\": \"-inf\"}") << "tsunami"
            << "0";
        QTest::newRow("usgs tsunami beyond double")
            << "usgs" << feature("{\"mag\": 7, \"tsunami\": 1e400}") << "tsunami"
            << "0";
        QTest::newRow("usgs tsunami above int")
            << "usgs" << feature("{\"mag\": 7, \"tsunami\": 1e10}") << "tsunami"
            << "2147483647";
        QTest::newRow("usgs tsunami below int")
            << "usgs" << feature("{\"mag\": 7, \"tsunami\": -3e9}") << "tsunami"
            << "-2147483648";
        QTest::newRow("usgs lone surrogate in place")
            << "usgs" << feature("{\"mag\": 7, \"place\": \"a\\ud800b\\udfffc\"}") << "place"
            << QStringLiteral(u"a\uFFFDb\uFFFDc");
        QTest::newRow("usgs surrogate pair in place")
            << "usgs" << feature("{\"mag\": 7, \"place\": \"\\uD83D\\uDE00\"}") << "place"
            << QStringLiteral(u"\U0001F600");
        QTest::newRow("usgs zero with a far exponent")
            << "usgs" << feature("{\"mag\": 7}", "[1, -0e40, 3]") << "lat"
            << "-0.0";
        QTest::newRow("usgs felt and alert")
            << "usgs" << feature("{\"mag\": 7, \"felt\": 312, \"alert\": \"orange\"}") << "felt+alert"
            << "312 orange";
        QTest::newRow("usgs felt null, alert unknown")
            << "usgs" << feature("{\"mag\": 7, \"felt\": null, \"alert\": \"pink\"}") << "felt+alert"
            << "absent ";
        QTest::newRow("usgs felt negative or fractional")
            << "usgs" << feature("{\"mag\": 7, \"felt\": -2, \"alert\": 3}") << "felt+alert"
            << "absent ";
        QTest::newRow("usgs felt fraction")
            << "usgs" << feature("{\"mag\": 7, \"felt\": 2.5}") << "felt+alert"
            << "absent ";
        QTest::newRow("emsc has neither")
            << "emsc" << feature("{\"mag\": 7, \"felt\": 4, \"alert\": \"red\"}") << "felt+alert"
            << "absent ";
        QTest::newRow("usgs coordinate beyond double")
            << "usgs" << feature("{\"mag\": 7}", "[1, -2.5e999, 3]") << "lat"
            << "-inf";
    }
    void mapping_rules()
    {
        QFETCH(QString, agency);
        QFETCH(QByteArray, feature);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QuakeEventList events;
        const QByteArray body = answer({feature});
        const bool ok = agency == "usgs"   ? parse_usgs_answer(body, 6.0, events)
                        : agency == "emsc" ? parse_emsc_answer(body, 6.0, events)
                                           : parse_geonet_answer(body, 6.0, events);
        QVERIFY(ok);
        QCOMPARE(events.size(), 1);
        const QuakeEvent& e = events[0];
        const auto text = [](const std::optional<FeedNumber>& n) {
            return n ? feed_number_text(*n) : QStringLiteral("absent");
        };
        QString actual;
        if (field == "depth")
            actual = text(e.depth_km);
        else if (field == "lat")
            actual = text(e.lat);
        else if (field == "lon")
            actual = text(e.lon);
        else if (field == "id")
            actual = e.id;
        else if (field == "id+url")
            actual = e.id + ' ' + e.url;
        else if (field == "place")
            actual = e.place;
        else if (field == "mag")
            actual = number_text(e.mag);
        else if (field == "magType")
            actual = e.magType;
        else if (field == "felt+alert")
            actual = (e.felt ? QString::number(*e.felt) : QStringLiteral("absent")) + ' ' + e.alert;
        else if (field == "tsunami")
            actual = QString::number(e.tsunami);
        QCOMPARE(actual, expected);
    }

    // A magnitude that is not a finite number would pass every threshold: it counts as absent, and
    // the feature is skipped like one without magnitude.
    void non_finite_magnitude_is_absent_data()
    {
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QByteArray>("mag");
        for (const char* agency : {"usgs", "emsc", "geonet"}) {
            for (const char* mag : {"NaN", "Infinity", "-Infinity", "1E+400"})
                QTest::addRow("%s %s", agency, mag) << QString::fromLatin1(agency) << QByteArray(mag);
        }
    }
    void non_finite_magnitude_is_absent()
    {
        QFETCH(QString, agency);
        QFETCH(QByteArray, mag);
        QuakeEventList events;
        const QByteArray body = answer({feature("{\"mag\": " + mag + "}"), feature("{\"mag\": 7}")});
        const bool ok = agency == "usgs"   ? parse_usgs_answer(body, 6.0, events)
                        : agency == "emsc" ? parse_emsc_answer(body, 6.0, events)
                                           : parse_geonet_answer(body, 6.0, events);
        QVERIFY(ok);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].mag, 7.0);
    }

    // Every bad answer ends the walk: what was read before it is kept, nothing crashes.
    void bad_answers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kept");
        const QByteArray good = feature("{\"mag\": 7}");
        QTest::newRow("html") << QByteArray("<html><body>502 Bad Gateway</body></html>") << 0;
        QTest::newRow("truncated") << answer({good, good}).left(60) << 0;
        QTest::newRow("empty body") << QByteArray() << 0;
        QTest::newRow("top level list") << QByteArray("[1, 2]") << 0;
        QTest::newRow("features an object") << QByteArray("{\"features\": {\"a\": 1}}") << 0;
        QTest::newRow("features null") << QByteArray("{\"features\": null}") << 0;
        QTest::newRow("no features") << QByteArray("{\"type\": \"FeatureCollection\"}") << 0;
        QTest::newRow("properties a string") << answer({good, "{\"properties\": \"x\"}", good}) << 1;
        QTest::newRow("feature a number") << answer({good, "42", good}) << 1;
        QTest::newRow("coordinates of text")
            << answer({good, feature("{\"mag\": 7}", "[\"a\", \"b\", \"c\"]"), good}) << 1;
        QTest::newRow("coordinates a string")
            << answer({good, feature("{\"mag\": 7}", "\"1,2\""), good}) << 1;
        QTest::newRow("one coordinate") << answer({good, feature("{\"mag\": 7}", "[1]"), good}) << 1;
        QTest::newRow("mag a list") << answer({good, feature("{\"mag\": [7]}"), good}) << 1;
        QTest::newRow("mag junk text") << answer({good, feature("{\"mag\": \"big\"}"), good}) << 1;
        QTest::newRow("mag missing skipped") << answer({good, feature("{\"place\": \"x\"}"), good}) << 2;
        QTest::newRow("mag null skipped") << answer({good, feature("{\"mag\": null}"), good}) << 2;
        QTest::newRow("no geometry") << answer({"{\"properties\": {\"mag\": 7}}"}) << 1;
        QTest::newRow("nan and huge")
            << answer({feature("{\"mag\": 1e308, \"time\": NaN}", "[Infinity, -Infinity, NaN]")}) << 1;
        QTest::newRow("deep nesting")
            << "{\"features\": " + QByteArray(200000, '[') + QByteArray(200000, ']') + "}" << 0;
        QTest::newRow("huge time") << answer({feature("{\"mag\": 7, \"time\": 1e300}")}) << 1;
        QTest::newRow("mag text with two signs") << answer({good, feature("{\"mag\": \"+-7\"}"), good}) << 1;
        QTest::newRow("coordinate text with two signs")
            << answer({good, feature("{\"mag\": 7}", "[\"+-0.7\", 1, 2]"), good}) << 1;
        // Valid JSON that a plain RapidJSON parse refuses, in members nobody reads.
        QTest::newRow("number beyond double elsewhere")
            << answer({good, "{\"x\": [1e400, -" + QByteArray(400, '9') + "], \"properties\": {\"mag\": 7}}"})
            << 2;
        QTest::newRow("lone surrogate elsewhere")
            << "{\"note\\udc00\": \"\\ud800\", \"features\": " + answer({good, good}).mid(13) << 2;
        QTest::newRow("Inf is not a literal") << answer({good, feature("{\"mag\": Inf}")}) << 0;
        QTest::newRow("number beyond double before an exponent")
            << answer({good, feature("{\"mag\": 158.8e800200e43}")}) << 0;
        QTest::newRow("NaN with an exponent") << answer({good, feature("{\"mag\": NaNe5}")}) << 0;
    }
    void bad_answers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kept);
        QuakeEventList events;
        parse_usgs_answer(body, 6.0, events);
        QCOMPARE(events.size(), kept);
    }

    void request_urls_are_exact()
    {
        FakeHttpClient http;
        fetch_all_m5_plus(http, 6.2, {}, NOW);
        QList<QByteArray> urls = http.requested_urls();
        std::sort(urls.begin(), urls.end());
        const QList<QByteArray> expected = {
            GEONET_URL,
            USGS_URL,
            "https://www.seismicportal.eu/fdsnws/event/1/"
            "query?minmagnitude=6.2&starttime=2024-04-30T04%3A20%3A30"
            "&format=json&limit=100&orderby=time",
        };
        QCOMPARE(urls, expected);
        QCOMPARE(emsc_request_url(5.0, NOW).mid(49, 20), QByteArray("?minmagnitude=5.0&st"));
    }

    void fetch_all_merges_fixtures()
    {
        FakeHttpClient http;
        http.set_answer(USGS_URL, FakeHttpClient::ok(read_test_data(USGS_FIXTURE)));
        http.set_prefix_answer("https://www.seismicportal.eu/",
                               FakeHttpClient::ok(read_test_data(EMSC_FIXTURE)));
        http.set_answer(GEONET_URL, FakeHttpClient::ok(read_test_data(GEONET_FIXTURE)));
        const QuakeEventList events = fetch_all_m5_plus(http, 5.0, {}, NOW);
        // 5 USGS and 7 GeoNet events of 2019 and 2024 that cannot match; EMSC has none at 5.0.
        QCOMPARE(events.size(), 12);
        for (qsizetype i = 1; i < events.size(); ++i)
            QVERIFY(*events[i - 1].time_ms >= *events[i].time_ms);
        QCOMPARE(events[0].source, QStringLiteral("USGS"));
        QCOMPARE(events.last().source, QStringLiteral("GeoNet"));
    }

    // One agency down: the other two are listed; an error status counts as down.
    void failing_agency_data()
    {
        QTest::addColumn<FakeHttpClient::Answer>("usgs");
        QTest::newRow("refused") << FakeHttpClient::failure("Connection refused");
        QTest::newRow("timed out") << FakeHttpClient::failure("timed out");
        QTest::newRow("status 500") << FakeHttpClient::status(500, "{\"features\": []}");
        QTest::newRow("status 404 with events")
            << FakeHttpClient::status(404, answer({feature("{\"mag\": 7}")}));
        QTest::newRow("html") << FakeHttpClient::ok("<html></html>", "text/html");
    }
    void failing_agency()
    {
        QFETCH(FakeHttpClient::Answer, usgs);
        FakeHttpClient http;
        http.set_answer(USGS_URL, usgs);
        http.set_prefix_answer("https://www.seismicportal.eu/",
                               FakeHttpClient::ok(read_test_data(EMSC_FIXTURE)));
        http.set_answer(GEONET_URL, FakeHttpClient::ok(read_test_data(GEONET_FIXTURE)));
        const QuakeEventList events = fetch_all_m5_plus(http, 2.0, {}, NOW);
        QCOMPARE(events.size(), 5 + 88); // EMSC at 2.0 and above, all of GeoNet
        QVERIFY(std::none_of(events.begin(), events.end(),
                             [](const QuakeEvent& e) { return e.source == "USGS"; }));
    }

    void large_answer()
    {
        // About 20 MB of features below the threshold, then one above it.
        QList<QByteArray> features(120000,
                                   feature("{\"mag\": 1.5, \"place\": \"" + QByteArray(120, 'x') + "\"}"));
        features.append(feature("{\"mag\": 7.1}"));
        const QByteArray body = answer(features);
        QVERIFY(body.size() > 20'000'000);
        FakeHttpClient http;
        http.set_answer(USGS_URL, FakeHttpClient::ok(body));
        const QuakeEventList events = fetch_usgs_m5_plus(http, 6.0);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].mag, 7.1);
    }

    void stop_aborts_all_agencies()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::hanging());
        std::atomic<bool> stop{false};
        QElapsedTimer timer;
        timer.start();
        std::thread stopper([&] {
            QThread::msleep(50);
            stop = true;
        });
        const QuakeEventList events = fetch_all_m5_plus(
            http, 6.2, [&] { return stop.load(); }, NOW);
        stopper.join();
        QVERIFY(events.isEmpty());
        QVERIFY(timer.elapsed() < 5000); // far below the 12 s time-outs
    }

    void likely_same_data()
    {
        QTest::addColumn<double>("mag_a");
        QTest::addColumn<double>("mag_b");
        QTest::addColumn<double>("dt_sec");
        QTest::addColumn<double>("dist_km");
        QTest::addColumn<bool>("same");
        QTest::newRow("close pair") << 6.3 << 6.5 << 60.0 << 50.0 << true;
        QTest::newRow("90 s exactly") << 6.3 << 6.3 << 90.0 << 0.0 << true;
        QTest::newRow("90.000001 s") << 6.3 << 6.3 << 90.000001 << 0.0 << false;
        QTest::newRow("79.99 km") << 6.3 << 6.3 << 0.0 << 79.99 << true;
        QTest::newRow("80.01 km") << 6.3 << 6.3 << 0.0 << 80.01 << false;
        QTest::newRow("6.2 vs 7.0") << 6.2 << 7.0 << 0.0 << 0.0 << true;
        QTest::newRow("6.1 vs 6.9") << 6.1 << 6.9 << 0.0 << 0.0 << false;
    }
    void likely_same()
    {
        QFETCH(double, mag_a);
        QFETCH(double, mag_b);
        QFETCH(double, dt_sec);
        QFETCH(double, dist_km);
        QFETCH(bool, same);
        const QuakeEvent a = make_event("geonet:a", mag_a, 1000.0, 0.0, 0.0);
        const QuakeEvent b = make_event("usgs:b", mag_b, 1000.0 + dt_sec, 0.0, lon_at_km(dist_km));
        QCOMPARE(_events_likely_same(a, b), same);
        QCOMPARE(_events_likely_same(b, a), same);
    }

    // NaN in a feed must never make two events "the same".
    void likely_same_refuses_nan_data()
    {
        QTest::addColumn<double>("lat_a");
        QTest::addColumn<double>("lon_a");
        QTest::addColumn<double>("mag_a");
        QTest::addColumn<double>("lat_b");
        QTest::addColumn<double>("lon_b");
        const double nan = std::nan("");
        QTest::newRow("NaN magnitude") << 0.0 << 0.0 << nan << 0.0 << 0.0;
        QTest::newRow("NaN latitude") << 0.0 << 0.0 << 6.5 << nan << 0.0;
        QTest::newRow("NaN longitude") << nan << 0.0 << 6.5 << 0.0 << 0.0;
        QTest::newRow("infinite longitude") << 0.0 << qInf() << 6.5 << 0.0 << 0.0;
        QTest::newRow("antipodes") << 82.0 << 0.0 << 6.5 << -82.0 << 180.0;
    }
    void likely_same_refuses_nan()
    {
        QFETCH(double, lat_a);
        QFETCH(double, lon_a);
        QFETCH(double, mag_a);
        QFETCH(double, lat_b);
        QFETCH(double, lon_b);
        const QuakeEvent g = make_event("geonet:g", mag_a, 1000.0, lat_a, lon_a);
        const QuakeEvent u = make_event("usgs:u", 6.5, 1000.0, lat_b, lon_b);
        QVERIFY(!_events_likely_same(g, u));
        QVERIFY(!_events_likely_same(u, g));
        QCOMPARE(ids_and_sources(merge_agency_lists({u}, {}, {g})),
                 (QStringList{"geonet:g/GeoNet", "usgs:u/USGS"}));
    }

    void likely_same_needs_time_and_place()
    {
        const QuakeEvent a = make_event("geonet:a", 6.5, 1000.0, 0.0, 0.0);
        QuakeEvent b = a;
        QVERIFY(_events_likely_same(a, b));
        b.time_dt.reset(); // time_ms alone is never compared
        QVERIFY(!_events_likely_same(a, b));
        b = a;
        b.lon.reset();
        QVERIFY(!_events_likely_same(a, b));
    }

    void exactly_80_km_matches()
    {
        // 80 km is reached within rounding only for points laid out exactly; build one from the formula.
        const QuakeEvent a = make_event("geonet:a", 6.5, 1000.0, 0.0, 0.0);
        QuakeEvent b = make_event("usgs:b", 6.5, 1000.0, 0.0, 0.0);
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 200; ++i) {
            const double mid = (lo + hi) / 2;
            (haversine_km(0, 0, 0, mid) <= 80.0 ? lo : hi) = mid;
        }
        b.lon = FeedNumber{lo, false};
        QVERIFY(haversine_km(0, 0, 0, lo) <= 80.0);
        QVERIFY(_events_likely_same(a, b));
    }

    void merge_data()
    {
        QTest::addColumn<QuakeEventList>("usgs");
        QTest::addColumn<QuakeEventList>("emsc");
        QTest::addColumn<QuakeEventList>("geonet");
        QTest::addColumn<QStringList>("expected");

        const QuakeEvent g = make_event("geonet:g", 6.3, 1000.0, 0.0, 0.0);
        const QuakeEvent u = make_event("usgs:u", 6.5, 1060.0, 0.0, lon_at_km(50));
        const QuakeEvent u_far = make_event("usgs:u", 6.5, 1100.0, 0.0, 0.0);
        const QuakeEvent e = make_event("emsc:e", 6.4, 1010.0, 0.0, lon_at_km(10));
        const QuakeEvent g2 = make_event("geonet:g2", 6.4, 1030.0, 0.0, lon_at_km(20));

        QTest::newRow("geonet joins usgs") << QuakeEventList{u} << QuakeEventList{} << QuakeEventList{g}
                                           << QStringList{"usgs:u/GeoNet+USGS"};
        QTest::newRow("geonet joins emsc when usgs is too late")
            << QuakeEventList{u_far} << QuakeEventList{e} << QuakeEventList{g}
            << QStringList{"usgs:u/USGS", "emsc:e/GeoNet+EMSC"};
        QTest::newRow("usgs wins over emsc") << QuakeEventList{u} << QuakeEventList{e} << QuakeEventList{g}
                                             << QStringList{"usgs:u/GeoNet+USGS", "emsc:e/EMSC"};
        QTest::newRow("two geonet events, one usgs")
            << QuakeEventList{u} << QuakeEventList{} << QuakeEventList{g2, g}
            << QStringList{"usgs:u/GeoNet+USGS", "usgs:u/GeoNet+USGS"};
        QTest::newRow("usgs and emsc never compared")
            << QuakeEventList{u} << QuakeEventList{e} << QuakeEventList{}
            << QStringList{"usgs:u/USGS", "emsc:e/EMSC"};
        QTest::newRow("lone geonet") << QuakeEventList{u_far} << QuakeEventList{} << QuakeEventList{g}
                                     << QStringList{"usgs:u/USGS", "geonet:g/GeoNet"};

        QuakeEvent untimed = make_event("usgs:n", 6.5, 0.0, 1.0, 1.0);
        untimed.time_ms.reset();
        untimed.time_dt.reset();
        const QuakeEvent same_time_emsc = make_event("emsc:s", 6.5, 1100.0, 50.0, 50.0);
        QTest::newRow("untimed last, ties keep order")
            << QuakeEventList{untimed, u_far} << QuakeEventList{same_time_emsc} << QuakeEventList{}
            << QStringList{"usgs:u/USGS", "emsc:s/EMSC", "usgs:n/USGS"};
    }
    void merge()
    {
        QFETCH(QuakeEventList, usgs);
        QFETCH(QuakeEventList, emsc);
        QFETCH(QuakeEventList, geonet);
        QFETCH(QStringList, expected);
        QCOMPARE(ids_and_sources(merge_agency_lists(usgs, emsc, geonet)), expected);
    }

    void merged_copy_takes_partner_data()
    {
        const QuakeEvent g = make_event("geonet:g", 6.3, 1000.0, 0.0, 0.0);
        QuakeEvent u = make_event("usgs:u", 6.5, 1060.0, 0.0, lon_at_km(50));
        u.place = "USGS place";
        u.url = "https://example.org/u";
        const QuakeEventList merged = merge_agency_lists({u}, {}, {g});
        QCOMPARE(merged.size(), 1);
        QCOMPARE(merged[0].place, u.place);
        QCOMPARE(merged[0].url, u.url);
        QCOMPARE(merged[0].mag, 6.5);
        QCOMPARE(merged[0].time_ms, u.time_ms);
        // The GeoNet report it absorbed is named in it.
        QCOMPARE(merged[0].absorbed_ids, QStringList{"geonet:g"});
    }
};

QTEST_GUILESS_MAIN(TestAgencyFeeds)
#include "test_agency_feeds.moc"
