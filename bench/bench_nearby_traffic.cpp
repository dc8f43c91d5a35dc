// Bytes per day at the default poll interval: today's three requests against the same with the
// requests around home, and USGS's two ways of answering for the circle. Bodies are real agency
// answers (the fixtures, their features repeated to the counts shown), compressed as the agencies
// send them to Qt (deflate at level 6 plus the gzip framing); every request adds a fixed estimate
// of its request and answer headers. A summary feed is regenerated every minute, so with the
// validators of the last answer every second poll at 30 s is a 304; a query whose start time moves
// with every poll is answered in full every time. Last, three places, each asked for its circle.
#include "catalogue/agency.h"
#include "fake_http_client.h"
#include "sources/nearby_requests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

using namespace varnholt;

namespace {

// Request line and headers (about 250 bytes) and answer headers (about 450 bytes).
constexpr double HEADER_BYTES = 700.0;
constexpr double GZIP_FRAMING = 18.0;
constexpr int POLLS_PER_DAY = 24 * 3600 / POLL_DEFAULT_SEC;

double compressed(const QByteArray& body)
{
    // qCompress puts four bytes of length before the zlib stream, whose own framing is six bytes.
    return double(qCompress(body, 6).size() - 4 - 6) + GZIP_FRAMING;
}

// An answer of `count` features taken in turn from the fixture's.
QByteArray with_features(const QByteArray& fixture, int count)
{
    QJsonObject answer = QJsonDocument::fromJson(fixture).object();
    const QJsonArray source = answer.value(QStringLiteral("features")).toArray();
    QJsonArray features;
    for (int i = 0; i < count && !source.isEmpty(); ++i)
        features.append(source[i % source.size()]);
    answer.insert(QStringLiteral("features"), features);
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

// One poll's bytes for an answer given in full every time.
double full(const QByteArray& body)
{
    return HEADER_BYTES + compressed(body);
}

// One poll's bytes, on average, for a feed regenerated every minute and asked with validators.
double feed(const QByteArray& body)
{
    const double polls_per_change = 60.0 / POLL_DEFAULT_SEC;
    return HEADER_BYTES + compressed(body) / polls_per_change;
}

double mb_per_day(double bytes_per_poll)
{
    return bytes_per_poll * POLLS_PER_DAY / 1e6;
}

} // namespace

int main()
{
    const QByteArray usgs_fixture = test::read_test_data("usgs_4.5_day_2024-02-06_mia-mmt2-2324.geojson");
    const QByteArray hour_fixture =
        test::read_test_data("usgs_all_hour_2014-02-10_legacy_tsunami_null_arkaitzgarro.geojson");
    const QByteArray emsc_fixture =
        test::read_test_data("emsc_fdsnws_json_albania_greece_2026-10-14_protestat.json");
    const QByteArray geonet_fixture = test::read_test_data("geonet_quake_mmi4_2019_aio-geonetnz-quakes.json");

    // Today: the 4.5_day feed with validators, EMSC's worldwide answer above M 6.2 (two events in
    // 30 hours, about the weekly rate) and GeoNet's list of 100.
    const double today =
        feed(usgs_fixture) + full(with_features(emsc_fixture, 2)) + full(with_features(geonet_fixture, 100));
    std::printf("poll every %d s, %d polls a day; headers counted as %.0f bytes a request\n",
                POLL_DEFAULT_SEC, POLLS_PER_DAY, HEADER_BYTES);
    std::printf("today's three requests: %6.0f bytes/poll  %6.2f MB/day\n", today, mb_per_day(today));

    // USGS for the circle: the all_hour feed holds every magnitude worldwide, about 15 events an
    // hour in today's catalogue (9 in the 2014 fixture); the query holds the circle's events only.
    const double hour_feed = feed(with_features(hour_fixture, 15));
    std::printf("USGS all_hour feed (15 events), with validators: %6.0f bytes/poll\n", hour_feed);
    for (const int events : {0, 5, 20, 100}) {
        const double query = full(with_features(usgs_fixture, events));
        const double emsc = full(with_features(emsc_fixture, events));
        const double with_feed = today + emsc + hour_feed;
        const double with_query = today + emsc + query;
        std::printf("%3d events in the circle in 30 h: EMSC %6.0f, USGS query %6.0f bytes/poll; "
                    "with all_hour %6.2f MB/day (%.2fx), with the query %6.2f MB/day (%.2fx)\n",
                    events, emsc, query, mb_per_day(with_feed), with_feed / today, mb_per_day(with_query),
                    with_query / today);
    }

    // Three places, each with a circle of its own to EMSC, and USGS's hour feed once for all.
    const int requests_today = 3;
    const int requests_three = requests_today + 1 + 3;
    std::printf("three places: %d requests a poll against %d today (%.2fx)\n", requests_three, requests_today,
                double(requests_three) / requests_today);
    for (const int events : {0, 5, 20, 100}) {
        const double three = today + hour_feed + 3 * full(with_features(emsc_fixture, events));
        std::printf("three places, %3d events in each circle in 30 h: %6.0f bytes/poll %6.2f MB/day (%.2fx)\n",
                    events, three, mb_per_day(three), three / today);
    }
    return 0;
}
