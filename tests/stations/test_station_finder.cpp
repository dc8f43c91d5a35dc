/*
 * Checks a station search that asks a web service for channels near an epicentre, reads the text
 * answers, scores each channel and returns the lowest scores first. The tests enter at three
 * levels: the text parser, the map that keeps one entry per channel, and the whole search over a
 * fake HTTP client that records which URLs were asked. Control in a search runs from wide queries
 * for preferred networks to general ones, and an earlier answer decides whether a later query is
 * sent. The last test runs the same search on a worker thread and interrupts it.
 */
#include "catalogue/event_helpers.h"
#include "fake_http_client.h"
#include "platform/number_text.h"
#include "stations/station_finder.h"
#include "stations/station_search_worker.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

using namespace varnholt;
using varnholt::test::FakeHttpClient;
using varnholt::test::read_test_data;

namespace {

// The leading '#' is what makes the parser skip this line. The 17 column names match, in order,
// the 17 fields that line() writes.
const QByteArray HEADER =
    "#Network | Station | Location | Channel | Latitude | Longitude | Elevation | Depth | "
    "Azimuth | Dip | SensorDescription | Scale | ScaleFreq | ScaleUnits | SampleRate | "
    "StartTime | EndTime\n";

// Joins the fields as raw bytes, without trimming or checking, so a test can pass in blanks,
// broken numbers or bytes that are not UTF-8.
QByteArray line(const QByteArray& net, const QByteArray& sta, const QByteArray& loc, const QByteArray& cha,
                const QByteArray& lat, const QByteArray& lon)
{
    // Ends in a line feed, so results can be joined with + to form a longer answer.
    return net + '|' + sta + '|' + loc + '|' + cha + '|' + lat + '|' + lon +
           "|1470.0|0.0|0.0|-90.0|STS-2|4.88E8|0.02|M/S|40.0|2013-01-01T00:00:00|2599-12-31T23:59:59\n";
}

// An answer of `count` BHZ channels of one network around (0, 0).
QByteArray channels(const QByteArray& net, int count)
{
    QByteArray body = HEADER;
    // Station Si sits at latitude 0.1 * (i + 1), so S0 is at 0.1 and S2 at 0.3. Seen from LAT/LON,
    // which lies further north, the highest number is the nearest. A count of 0 leaves the header
    // alone.
    for (int i = 0; i < count; ++i)
        body += line(net, "S" + QByteArray::number(i), "00", "BHZ", QByteArray::number(0.1 * (i + 1)), "0.0");
    return body;
}

// The coordinates and the radius come as text because the URL is matched byte by byte: "10" and
// "10.0" are different requests.
QByteArray station_url(const QByteArray& lat, const QByteArray& lon, const QByteArray& radius, bool preferred)
{
    QByteArray url = "https://service.iris.edu/fdsnws/station/1/query?latitude=" + lat + "&longitude=" + lon +
                     "&maxradius=" + radius;
    if (preferred)
        url += "&network=AU%2CCN%2CG%2CGE%2CIC%2CII%2CIU%2CJP%2CNZ%2CPS%2CRM%2CUS";
    // Parameter order and escapes are part of the comparison too: %2A is the '*' of the channel
    // pattern, %2C above the comma between networks.
    return url + "&channel=%2AHZ&level=channel&format=text&nodata=404";
}

// "P25.0" for a preferred query at 25 degrees, "G12.0" for a general one.
QString query_tokens(const QList<QByteArray>& urls)
{
    // Captures up to the next '&', which leaves the number as it was sent, "25.0" and not "25".
    static const QRegularExpression RADIUS(QStringLiteral("maxradius=([^&]*)"));
    QStringList tokens;
    for (const QByteArray& url : urls) {
        const QString text = QString::fromLatin1(url);
        // The network list is the one thing that tells the two sorts of query apart, so its
        // presence picks the letter.
        tokens.append((text.contains(u"&network=") ? u'P' : u'G') + RADIUS.match(text).captured(1));
    }
    return tokens.join(u' ');
}

// Turns the short words of the test tables into answers. "blank", "empty" and "header" are
// successful answers that carry no station, unlike "404" and "fail". The fixed words have to be
// tested first, because whatever is left over is cut into a two-letter network and a count: "IU10"
// gives ten channels of IU.
FakeHttpClient::Answer answer_of_kind(const QByteArray& kind)
{
    if (kind == "404")
        return FakeHttpClient::status(404, "Error 204: No data\n");
    if (kind == "fail")
        return FakeHttpClient::failure();
    if (kind == "blank")
        return FakeHttpClient::ok(" \r\n\t \n", "text/plain");
    if (kind == "empty")
        return FakeHttpClient::ok("", "text/plain");
    if (kind == "header")
        return FakeHttpClient::ok(HEADER, "text/plain");
    if (kind == "data")
        return FakeHttpClient::ok(channels("AB", 3), "text/plain");
    // "IU6": six channels of a preferred network; "AB6": six of another one.
    return FakeHttpClient::ok(channels(kind.left(2), kind.mid(2).toInt()), "text/plain");
}

// Keeps the order of the list, so comparing the result checks the ranking as well as the contents.
QStringList names(const StationCandidateList& list)
{
    QStringList out;
    for (const StationCandidate& c : list)
        out.append(c.net + u'.' + c.sta + u'.' + c.loc + u'.' + c.cha);
    return out;
}

// Lists the entries in the order the map holds them, which is the order of first finding and not
// of score.
QStringList names(const ScoredStationMap& map)
{
    StationCandidateList list;
    for (const ScoredStation& e : map.entries())
        list.append(e.candidate);
    return names(list);
}

// The second field decides how the number is written: with true, 10.0 is expected in the URL as
// "10", while with false a later test expects 0.0 as "0.0".
const FeedNumber LAT{10.0, true};
const FeedNumber LON{-20.5, false};

} // namespace

class TestStationFinder : public QObject
{
    Q_OBJECT

private slots:
    // Pins the complete URLs as literals. The table test below looks only at query type and
    // radius, and builds its radius text with number_text, so a change in formatting or escaping
    // shows up here.
    void query_bytes()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::status(404));
        find_nearby_stations(http, LAT, LON, 12.0, 8);
        QCOMPARE(http.requested_urls(), (QList<QByteArray>{station_url("10", "-20.5", "25.0", true),
                                                           station_url("10", "-20.5", "45.0", true),
                                                           station_url("10", "-20.5", "12.0", false),
                                                           station_url("10", "-20.5", "20.0", false)}));
    }

    // The first preferred query uses the larger of the radius and 25, the second a fixed 45. The
    // second is skipped once the first brought enough channels: six for a limit of 8 or 12, ten
    // for a limit of 20, which fits half the limit but no fewer than six. The general query uses
    // the radius itself and, if it brings back no text, is repeated at the larger of the radius
    // and 20.
    void query_sequence_data()
    {
        QTest::addColumn<double>("radius");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("first_preferred");
        QTest::addColumn<QByteArray>("first_general");
        QTest::addColumn<QString>("expected");
        QTest::newRow("12/8 nothing anywhere")
            << 12.0 << 8 << QByteArray("404") << QByteArray("404") << "P25.0 P45.0 G12.0 G20.0";
        QTest::newRow("12/8 six preferred end early")
            << 12.0 << 8 << QByteArray("IU6") << QByteArray("data") << "P25.0 G12.0";
        QTest::newRow("12/8 five preferred")
            << 12.0 << 8 << QByteArray("IU5") << QByteArray("data") << "P25.0 P45.0 G12.0";
        // Six channels would be enough, but AB is not a preferred network, so they do not count
        // and the query at 45 still goes out.
        QTest::newRow("12/8 six of other networks")
            << 12.0 << 8 << QByteArray("AB6") << QByteArray("data") << "P25.0 P45.0 G12.0";
        QTest::newRow("12/12 six preferred end early")
            << 12.0 << 12 << QByteArray("IU6") << QByteArray("data") << "P25.0 G12.0";
        // Nine is one short of the ten needed for a limit of 20. The general 404 then leads to a
        // repeat at 20.0, since 18 is smaller.
        QTest::newRow("18/20 nine preferred")
            << 18.0 << 20 << QByteArray("IU9") << QByteArray("404") << "P25.0 P45.0 G18.0 G20.0";
        QTest::newRow("18/20 ten preferred end early")
            << 18.0 << 20 << QByteArray("IU10") << QByteArray("data") << "P25.0 G18.0";
        // 30 is above both lower bounds, so the first preferred query asks 30 instead of 25 and
        // the general repeat has the same radius as the first try.
        QTest::newRow("30 retries at 30")
            << 30.0 << 12 << QByteArray("404") << QByteArray("404") << "P30.0 P45.0 G30.0 G30.0";
        // The second preferred radius stays 45 even when the first was larger.
        QTest::newRow("50 asks 50 before 45")
            << 50.0 << 12 << QByteArray("404") << QByteArray("data") << "P50.0 P45.0 G50.0";
        QTest::newRow("general retry at 20.0 after blank")
            << 20.0 << 12 << QByteArray("404") << QByteArray("blank") << "P25.0 P45.0 G20.0 G20.0";
        QTest::newRow("general retry after empty 200")
            << 12.0 << 8 << QByteArray("404") << QByteArray("empty") << "P25.0 P45.0 G12.0 G20.0";
        QTest::newRow("failed preferred goes on")
            << 12.0 << 8 << QByteArray("fail") << QByteArray("data") << "P25.0 P45.0 G12.0";
        // A failed request differs from an empty answer here: 404, blank text and an empty body
        // bring the repeat at 20, a failure does not.
        QTest::newRow("failed general is not retried")
            << 12.0 << 8 << QByteArray("404") << QByteArray("fail") << "P25.0 P45.0 G12.0";
        QTest::newRow("header-only preferred merges nothing")
            << 12.0 << 8 << QByteArray("header") << QByteArray("data") << "P25.0 P45.0 G12.0";
        QTest::newRow("blank preferred")
            << 12.0 << 8 << QByteArray("blank") << QByteArray("data") << "P25.0 P45.0 G12.0";
    }
    void query_sequence()
    {
        QFETCH(double, radius);
        QFETCH(int, limit);
        QFETCH(QByteArray, first_preferred);
        QFETCH(QByteArray, first_general);
        QFETCH(QString, expected);

        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::status(404, "nodata"));
        const QByteArray r = number_text(radius).toLatin1();
        // The first preferred query has at least 25 degrees, so this key must apply the same lower
        // bound. The queries at 45 and at the widened general radius get the default 404, unless
        // the widened radius equals the first one: then the same URL gets the same answer twice.
        http.set_answer(station_url("10", "-20.5", number_text(std::max(radius, 25.0)).toLatin1(), true),
                        answer_of_kind(first_preferred));
        http.set_answer(station_url("10", "-20.5", r, false), answer_of_kind(first_general));
        find_nearby_stations(http, LAT, LON, radius, limit);
        QCOMPARE(query_tokens(http.requested_urls()), expected);
    }

    void absent_coordinates_send_nothing_data()
    {
        QTest::addColumn<bool>("has_lat");
        QTest::addColumn<bool>("has_lon");
        QTest::newRow("no latitude") << false << true;
        QTest::newRow("no longitude") << true << false;
    }
    void absent_coordinates_send_nothing()
    {
        QFETCH(bool, has_lat);
        QFETCH(bool, has_lon);
        FakeHttpClient http;
        // Zero is a real coordinate, used as the epicentre in later tests; only nullopt means
        // absent. One missing half is enough to stop the search before its first request.
        const auto lat = has_lat ? std::optional<FeedNumber>(FeedNumber{0.0, false}) : std::nullopt;
        const auto lon = has_lon ? std::optional<FeedNumber>(FeedNumber{0.0, false}) : std::nullopt;
        QVERIFY(find_nearby_stations(http, lat, lon).isEmpty());
        QVERIFY(http.requested_urls().isEmpty());
    }

    void every_request_failing_gives_nothing()
    {
        // No answer is set, so each request fails. The failed preferred queries do not end the
        // search, but the failed general one is not repeated, hence no G20.0 at the end.
        FakeHttpClient http;
        QVERIFY(find_nearby_stations(http, LAT, LON).isEmpty());
        QCOMPARE(query_tokens(http.requested_urls()), QStringLiteral("P25.0 P45.0 G12.0"));
    }

    // A score is the distance in km plus a channel part plus a network part, and lower is better.
    // BHZ of network AB at distance 0 gives -100 + 200 = 100, LHZ gives 40 + 200 = 240, and EHZ
    // adds nothing and gives 200.
    void score_data()
    {
        QTest::addColumn<QByteArray>("net");
        QTest::addColumn<QByteArray>("cha");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<double>("score");
        // Channel bonus, with a permanent network (+200).
        QTest::newRow("BHZ") << QByteArray("AB") << QByteArray("BHZ") << true << 100.0;
        QTest::newRow("HHZ") << QByteArray("AB") << QByteArray("HHZ") << true << 100.0;
        QTest::newRow("other B..HZ") << QByteArray("AB") << QByteArray("BXHZ") << true << 150.0;
        QTest::newRow("HZ alone") << QByteArray("AB") << QByteArray("HZ") << true << 150.0;
        QTest::newRow("LHZ") << QByteArray("AB") << QByteArray("LHZ") << true << 240.0;
        QTest::newRow("SHZ") << QByteArray("AB") << QByteArray("SHZ") << true << 240.0;
        QTest::newRow("EHZ") << QByteArray("AB") << QByteArray("EHZ") << true << 200.0;
        // In the rows that are not kept the score is only a filler, as score() does not compare
        // it.
        QTest::newRow("VHZ dropped") << QByteArray("AB") << QByteArray("VHZ") << false << 0.0;
        QTest::newRow("UHZ dropped") << QByteArray("AB") << QByteArray("UHZ") << false << 0.0;
        QTest::newRow("HNZ dropped") << QByteArray("AB") << QByteArray("HNZ") << false << 0.0;
        QTest::newRow("BHN dropped") << QByteArray("AB") << QByteArray("BHN") << false << 0.0;
        QTest::newRow("bhz dropped") << QByteArray("AB") << QByteArray("bhz") << false << 0.0;
        // Network bonus, with a channel without bonus.
        QTest::newRow("IU") << QByteArray("IU") << QByteArray("EHZ") << true << -2500.0;
        QTest::newRow("G") << QByteArray("G") << QByteArray("EHZ") << true << -2500.0;
        QTest::newRow("US") << QByteArray("US") << QByteArray("EHZ") << true << -2500.0;
        QTest::newRow("XO") << QByteArray("XO") << QByteArray("EHZ") << true << 8000.0;
        // These rows mark out where the +8000 applies: X123 and x1 get it, so neither length nor
        // small letters prevent it, while 0A, ABC and xa1 stay at the ordinary +200.
        QTest::newRow("X123") << QByteArray("X123") << QByteArray("EHZ") << true << 8000.0;
        QTest::newRow("1U") << QByteArray("1U") << QByteArray("EHZ") << true << 8000.0;
        QTest::newRow("2O") << QByteArray("2O") << QByteArray("EHZ") << true << 8000.0;
        QTest::newRow("YS") << QByteArray("YS") << QByteArray("EHZ") << true << 8000.0;
        QTest::newRow("ZA") << QByteArray("ZA") << QByteArray("EHZ") << true << 8000.0;
        QTest::newRow("9C") << QByteArray("9C") << QByteArray("EHZ") << true << 8000.0;
        QTest::newRow("x1") << QByteArray("x1") << QByteArray("EHZ") << true << 8000.0;
        QTest::newRow("0A") << QByteArray("0A") << QByteArray("EHZ") << true << 200.0;
        QTest::newRow("AB") << QByteArray("AB") << QByteArray("EHZ") << true << 200.0;
        QTest::newRow("ABC") << QByteArray("ABC") << QByteArray("EHZ") << true << 200.0;
        QTest::newRow("xa1") << QByteArray("xa1") << QByteArray("EHZ") << true << 200.0;
        // Preferred codes are matched with their case: "iu" gets +200 where "IU" gets -2500.
        QTest::newRow("iu") << QByteArray("iu") << QByteArray("EHZ") << true << 200.0;
        QTest::newRow("empty") << QByteArray("") << QByteArray("EHZ") << true << 200.0;
    }
    void score()
    {
        QFETCH(QByteArray, net);
        QFETCH(QByteArray, cha);
        QFETCH(bool, kept);
        QFETCH(double, score);
        // The station sits on the epicentre, so the score is the bonuses alone.
        const ScoredStationMap map =
            _parse_station_text(line(net, "STA", "", cha, "35.0", "139.0"), 35.0, 139.0);
        // QCOMPARE leaves the function on a mismatch, so front() below is not reached with an
        // empty map.
        QCOMPARE(map.size(), kept ? 1 : 0);
        if (kept)
            QCOMPARE(map.entries().front().score, score);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");
        const QByteArray ok = line("IU", "ANMO", "00", "BHZ", "34.9", "-106.4");
        QTest::newRow("header only") << HEADER << QStringList{};
        // Fields are trimmed first, and a location that is then empty becomes "--". Both spellings
        // therefore end up under the same key.
        QTest::newRow("blank location")
            << line("IU", " ANMO ", "  ", "BHZ", "1", "2") << QStringList{"IU.ANMO.--.BHZ"};
        QTest::newRow("empty location")
            << line(" IU", "ANMO", "", " BHZ ", "1", "2") << QStringList{"IU.ANMO.--.BHZ"};
        // Eight fields are the fewest that make a station line, and the last line needs no line
        // end. The seven-field row below is dropped without harm to the line after it.
        QTest::newRow("eight fields")
            << QByteArray("IU|ANMO|10|BHZ|1.5|2|0|0") << QStringList{"IU.ANMO.10.BHZ"};
        QTest::newRow("seven fields")
            << QByteArray("IU|ANMO|10|BHZ|1.5|2|0\n") + ok << QStringList{"IU.ANMO.00.BHZ"};
        QTest::newRow("coordinates with blanks")
            << QByteArray("IU|ANMO|10|BHZ| 1.5 |\t-2e1 |0|0") << QStringList{"IU.ANMO.10.BHZ"};
        // Each of the five lines has one bad coordinate: a word, nothing, a decimal comma, nan and
        // inf. The last two count as numbers to many converters but give no usable distance. The
        // good line at the end shows that reading goes on after them.
        QTest::newRow("unreadable coordinates")
            << line("IU", "A", "", "BHZ", "north", "2") + line("IU", "B", "", "BHZ", "1", "") +
                   line("IU", "C", "", "BHZ", "1,5", "2") + line("IU", "D", "", "BHZ", "nan", "2") +
                   line("IU", "E", "", "BHZ", "1", "inf") + ok
            << QStringList{"IU.ANMO.00.BHZ"};
        QTest::newRow("CR LF and CR line ends")
            << QByteArray("IU|A||BHZ|1|2|0|0\r\nIU|B||BHZ|1|2|0|0\rIU|C||BHZ|1|2|0|0\n\n")
            << QStringList{"IU.A.--.BHZ", "IU.B.--.BHZ", "IU.C.--.BHZ"};
        // The '#' line would be a full station without its first character, and the row of bars
        // has eight fields, each of them empty. The explicit length 4 is needed because the last
        // piece begins with a zero byte, where a plain C string would end.
        QTest::newRow("junk lines") << QByteArray(
                                           "<html>\n|||||||\n\n  \n#IU|X||BHZ|1|2|0|0\nnot|a|station\n") +
                                           ok + QByteArray("\x00\x01|\xff", 4)
                                    << QStringList{"IU.ANMO.00.BHZ"};
        // A broken byte does not cost the station: it becomes the replacement character U+FFFD.
        // The second code ends in a lead byte whose continuation is absent.
        QTest::newRow("non-UTF-8 bytes")
            << line("IU", "AN\xffMO", "", "BHZ", "1", "2") + line("I\xc3", "B", "", "BHZ", "1", "2")
            << QStringList{QStringLiteral(u"IU.AN\uFFFDMO.--.BHZ"), QStringLiteral(u"I\uFFFD.B.--.BHZ")};
    }
    void parse()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, expected);
        // Only the codes are compared, so the coordinate rows show whether a line was kept, not
        // which value was read.
        QCOMPARE(names(_parse_station_text(body, 0.0, 0.0)), expected);
    }

    void epochs_keep_the_nearest()
    {
        // 0.09 and 0.0917 degrees are about 10.0 and 10.2 km from the epicentre.
        const QByteArray body =
            line("IU", "A", "", "BHZ", "0.0917", "0") + line("IU", "B", "", "BHZ", "1", "0") +
            line("IU", "A", "", "BHZ", "0.09", "0") + line("IU", "B", "", "BHZ", "-1", "0");
        // Lines with the same network, station, location and channel share one entry, and inside a
        // single answer the lowest score wins.
        const ScoredStationMap map = _parse_station_text(body, 0.0, 0.0);
        QCOMPARE(names(map), (QStringList{"IU.A.--.BHZ", "IU.B.--.BHZ"}));
        // The nearer line took over the slot of the first, so A still stands before B.
        QCOMPARE(map.entries()[0].candidate.lat, 0.09);
        // dist_km is the bare distance; the channel and network parts go into the score alone.
        QCOMPARE(map.entries()[0].candidate.dist_km, haversine_km(0, 0, 0.09, 0));
        // Equal distances: the first line stays.
        QCOMPARE(map.entries()[1].candidate.lat, 1.0);
    }

    void real_answers()
    {
        const ScoredStationMap alaska = _parse_station_text(
            read_test_data("iris_station_text_channel_AK_AZ_LHZ_obspy_clients_fdsn.txt"), 61.0, -147.5);
        QCOMPARE(names(alaska), (QStringList{"AK.BAGL.--.LHZ", "AK.BWN.--.LHZ", "AZ.BZN.--.LHZ"}));
        const StationCandidate bagl = alaska.entry(0).candidate;
        QCOMPARE(bagl.lat, 60.4896);
        QCOMPARE(bagl.lon, -142.0915);
        QCOMPARE(bagl.dist_km, haversine_km(61.0, -147.5, 60.4896, -142.0915));
        // 40 for the LHZ channel and 200 for the AK network, on top of the distance.
        QCOMPARE(alaska.entries()[0].score, bagl.dist_km + 40.0 + 200.0);

        // Three epochs of one channel, and no line end after the last.
        const ScoredStationMap florida = _parse_station_text(
            read_test_data("iris_station_text_channel_TA_857A_multiple_epochs_obspy_clients_fdsn.txt"), 28.0,
            -82.0);
        // The time span is not part of the key, so the epochs fall together into one entry.
        QCOMPARE(names(florida), QStringList{"TA.857A.--.LHZ"});
        QCOMPARE(florida.entries()[0].candidate.lon, -82.229103);
    }

    // Between answers the rule differs from that inside one: an entry from a later answer replaces
    // the earlier one whatever its score, but keeps its place in the order.
    void later_answers_replace_in_place()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::status(404, "nodata"));
        // Three preferred channels are fewer than six, so the query at 45 follows and gets the
        // default 404 before the general answer is merged.
        http.set_answer(station_url("0.0", "0.0", "25.0", true),
                        FakeHttpClient::ok(HEADER + line("IU", "AAA", "", "BHZ", "1.0", "0.0") +
                                           line("IU", "BBB", "", "BHZ", "-1.0", "0.0") +
                                           line("IU", "CCC", "", "BHZ", "0.5", "0.0")));
        http.set_answer(station_url("0.0", "0.0", "12.0", false),
                        FakeHttpClient::ok(HEADER + line("IU", "BBB", "", "BHZ", "0.0", "1.0") +
                                           line("IU", " AAA ", "--", "BHZ", "0.0", "-1.0") +
                                           line("IU", "CCC", "", "BHZ", "5.0", "0.0") +
                                           line("GE", "DDD", "", "BHZ", "0.0", "2.0")));
        const StationCandidateList found =
            find_nearby_stations(http, FeedNumber{0.0, false}, FeedNumber{0.0, false}, 12.0, 8);
        // Equal scores keep the order of first finding; a worse later entry still replaces.
        QCOMPARE(names(found),
                 (QStringList{"IU.AAA.--.BHZ", "IU.BBB.--.BHZ", "GE.DDD.--.BHZ", "IU.CCC.--.BHZ"}));
        // AAA moved from latitude 1 to longitude -1 although the second answer wrote it with
        // blanks and "--", so both forms gave one key. CCC went from 0.5 degrees, about 56 km, to
        // 5 degrees, about 556 km, and so from first place to last.
        QCOMPARE(found[0].lon, -1.0);
        QCOMPARE(found[1].lon, 1.0);
        QCOMPARE(found[3].lat, 5.0);
    }

    // The map against a plain list-and-hash model, over enough keys to grow its tables and blocks
    // many times, with repeated keys, ties, NaN scores and codes outside ASCII.
    void map_matches_a_plain_model()
    {
        // The list holds the entries in order of first finding, and the hash leads from a key to
        // its place in the list. Entries are not removed, so these places stay valid.
        QList<ScoredStation> model;
        QHash<QString, qsizetype> model_index;
        // Covers both rules of the map: with only_if_lower it acts like keep_lowest, without it
        // like merge.
        const auto model_store = [&](const ScoredStation& e, bool only_if_lower) {
            const StationCandidate& c = e.candidate;
            // The separator keeps codes from running together: without it "AB" + "C" and "A" +
            // "BC" would be one key.
            const QString key = c.net + u'\x1f' + c.sta + u'\x1f' + c.loc + u'\x1f' + c.cha;
            const auto it = model_index.constFind(key);
            if (it == model_index.constEnd()) {
                // The size is read before the append, so it is the index the new entry is about to
                // get.
                model_index.insert(key, model.size());
                model.append(e);
            } else if (!only_if_lower || e.score < model[*it].score) {
                // A comparison with NaN is false, so under only_if_lower a NaN does not replace a
                // number, and a NaN stored first is not replaced by one.
                model[*it] = e;
            }
        };
        // Keys repeat every 9000 numbers unless the network changes: 1 and 9001 are both IU S1,
        // but 0 and 9000 differ because only 0 is a multiple of 7. The latitude carries i itself,
        // so the comparison shows which of the repeats was kept.
        const auto station = [](int i, double score) {
            ScoredStation e;
            e.candidate.net = i % 7 == 0 ? QStringLiteral(u"\u00c5X") : QStringLiteral("IU");
            e.candidate.sta = QStringLiteral("S%1").arg(i % 9000);
            e.candidate.loc = i % 5 == 0 ? QString() : QStringLiteral("--");
            e.candidate.cha = i % 2 ? QStringLiteral("BHZ") : QStringLiteral("HHZ");
            e.candidate.lat = i;
            e.candidate.lon = -i;
            e.candidate.dist_km = score + 1;
            e.score = score;
            return e;
        };
        ScoredStationMap first;
        ScoredStationMap later;
        for (int i = 0; i < 30000; ++i) {
            // Number 1 and its repeat 9001 both score 919, a tie in which the first stays. Number
            // 11 is NaN and its repeat 9011 scores 109, yet the NaN stays.
            const double score = i % 11 == 0 ? std::nan("") : static_cast<double>((i * 7919) % 1000);
            first.keep_lowest(station(i, score));
            model_store(station(i, score), true);
        }
        // Doubling i reaches numbers up to 59994, so this map both repeats keys of the first and
        // adds new ones. For i = 24003 the number is 48006, a multiple of 7, and its S3006 under
        // that network does not occur in the first map.
        for (int i = 0; i < 30000; i += 3)
            later.keep_lowest(station(i * 2, i % 13));
        QList<ScoredStation> later_model;
        for (qsizetype i = 0; i < later.size(); ++i)
            later_model.append(later.entry(i));
        // Goes through the entries in the map's own order, so new keys are appended to the model
        // in the same order in which merge has to append them.
        for (const ScoredStation& e : later_model)
            model_store(e, false);
        // Size and last station are noted before the merge, to compare with the copy afterwards.
        const qsizetype first_size = first.size();
        const QString first_last = first.entry(first_size - 1).candidate.sta;
        // The copy has to be taken before the merge and must not change with it, even if the two
        // maps share storage.
        ScoredStationMap copy = first;
        first.merge(later);
        ScoredStationMap empty;
        empty.merge(std::move(copy));

        QCOMPARE(first.size(), model.size());
        // Compares by position, so a right entry in the wrong place fails as well.
        for (qsizetype i = 0; i < model.size(); ++i) {
            const ScoredStation e = first.entry(i);
            QCOMPARE(e.candidate.net, model[i].candidate.net);
            QCOMPARE(e.candidate.sta, model[i].candidate.sta);
            QCOMPARE(e.candidate.loc, model[i].candidate.loc);
            QCOMPARE(e.candidate.cha, model[i].candidate.cha);
            QCOMPARE(e.candidate.lat, model[i].candidate.lat);
            QCOMPARE(e.candidate.dist_km, model[i].candidate.dist_km);
            QCOMPARE(std::isnan(e.score), std::isnan(model[i].score));
            if (!std::isnan(e.score))
                QCOMPARE(e.score, model[i].score);
        }
        // A copy, moved into an empty map, is the map as it was before the merge.
        QCOMPARE(empty.size(), first_size);
        QCOMPARE(empty.entry(first_size - 1).candidate.sta, first_last);
        // Counts entries, that is channels and not distinct stations, here for a network code
        // outside ASCII.
        QCOMPARE(first.count_in_networks({QStringLiteral(u"\u00c5X")}),
                 std::count_if(model.cbegin(), model.cend(), [](const ScoredStation& e) {
                     return e.candidate.net == QStringLiteral(u"\u00c5X");
                 }));
    }

    void ranks_and_limits()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::status(404, "nodata"));
        // Worked example: preferred far away, permanent near, temporary nearest.
        http.set_answer(station_url("0.0", "0.0", "12.0", false),
                        FakeHttpClient::ok(line("XO", "TMP", "", "BHZ", "0.0", "0.09") +
                                           line("AB", "PRM", "", "HHZ", "0.0", "0.9") +
                                           line("IU", "FAR", "", "BHZ", "0.0", "18.0") +
                                           line("AB", "LOW", "", "EHZ", "0.0", "0.9")));
        const auto origin = std::optional<FeedNumber>(FeedNumber{0.0, false});
        // FAR is about 2000 km away and scores 2000 - 2500 - 100 = -600. PRM gets 100 + 200 - 100
        // = 200, LOW 100 + 200 = 300, and TMP 10 + 8000 - 100 = 7910. FAR lies at 18 degrees,
        // outside the 12 that were asked for, and is still kept: the radius goes to the server and
        // is not applied again to the answer.
        QCOMPARE(names(find_nearby_stations(http, origin, origin, 12.0, 8)),
                 (QStringList{"IU.FAR.--.BHZ", "AB.PRM.--.HHZ", "AB.LOW.--.EHZ", "XO.TMP.--.BHZ"}));
        // The limit cuts after the sorting, so the best two remain and not the first two of the
        // answer.
        QCOMPARE(names(find_nearby_stations(http, origin, origin, 12.0, 2)),
                 (QStringList{"IU.FAR.--.BHZ", "AB.PRM.--.HHZ"}));
        QVERIFY(find_nearby_stations(http, origin, origin, 12.0, 0).isEmpty());
    }

    void large_answer()
    {
        // About 5 MB of lines, most of them junk of one kind or another.
        QByteArray body = HEADER;
        // The S lines are dropped for their unreadable longitude, whatever their channel. The T
        // lines are kept, with latitudes that repeat every 90 stations.
        for (int i = 0; body.size() < 5 * 1024 * 1024; ++i) {
            const QByteArray n = QByteArray::number(i);
            body += line("AB", "S" + n, "", (i % 3 ? "BHN" : "BHZ"), "0." + n, "x" + n);
            body += line("AB", "T" + n, "", "EHZ", QByteArray::number(i % 90), "1");
        }
        FakeHttpClient http;
        // The same body answers each query. AB is not a preferred network, so the search does not
        // end early and the large text is read and merged more than once.
        http.set_default_answer(FakeHttpClient::ok(body, "text/plain"));
        const auto origin = std::optional<FeedNumber>(FeedNumber{0.0, false});
        const StationCandidateList found = find_nearby_stations(http, origin, origin, 12.0, 8);
        QCOMPARE(found.size(), 8);
        // T0, T90, T180 and so on share one position and one score, so T0 comes first only because
        // equal scores keep the order of finding.
        QCOMPARE(found.front().sta, QStringLiteral("T0"));
    }

    void stop_aborts_the_search()
    {
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::hanging());
        // The stop comes while the first query is waiting for its answer.
        bool stopped = false;
        // The result is latched: aborting the request brings in_flight back to 0, and without the
        // stored flag the check would then turn false and let the search go on.
        const StopCheck stop = [&] { return stopped = stopped || http.in_flight() > 0; };
        QVERIFY(find_nearby_stations(http, LAT, LON, 12.0, 8, stop).isEmpty());
        // A single URL shows that the stop ended the whole search and not just the query that was
        // waiting.
        QCOMPARE(http.requested_urls().size(), 1);
    }

    void search_worker_data()
    {
        QTest::addColumn<bool>("interrupt");
        QTest::newRow("answered") << false;
        QTest::newRow("interrupted") << true;
    }
    void search_worker()
    {
        QFETCH(bool, interrupt);
        FakeHttpClient http;
        http.set_default_answer(FakeHttpClient::status(404, "nodata"));
        FakeHttpClient::Answer general = FakeHttpClient::ok(channels("IU", 3), "text/plain");
        // Only the general query hangs; the preferred ones before it get their 404. The
        // interruption is thus meant for a search that is already under way.
        general.hang = interrupt;
        http.set_answer(station_url("10", "-20.5", "12.0", false), general);

        QObject window;
        QList<StationCandidateList> lists;
        // The QPointer becomes null when the worker is deleted, which the test uses below to see
        // that the worker is gone.
        QPointer<StationSearchWorker> worker = new StationSearchWorker(LAT, LON, 12.0, 2, http);
        // With window as the context object the lambda runs in the thread of the test, so the list
        // is not touched from the worker's thread.
        connect(worker, &StationSearchWorker::stations_found, &window,
                [&lists](const StationCandidateList& found) { lists.append(found); });
        connect(worker, &PoolWorker::ended, worker, &QObject::deleteLater);
        worker->start();
        if (interrupt) {
            // Waits until a request is open, so that the interruption does not come before the
            // search has begun.
            QTRY_COMPARE(http.in_flight(), 1);
            worker->requestInterruption();
            // The open request would not end by itself, so finishing within 100 ms shows that the
            // interruption reached it.
            QVERIFY(worker->wait(100));
        }
        QTRY_VERIFY(worker.isNull());
        // An interrupted worker also reports once, with an empty list, so a receiver can count on
        // one answer per search.
        QCOMPARE(lists.size(), 1);
        // The three stations lie at latitudes 0.1 to 0.3 and the epicentre at 10, so S2 is
        // nearest, then S1, and the limit of 2 cuts off S0.
        QCOMPARE(names(lists[0]), interrupt ? QStringList() : (QStringList{"IU.S2.00.BHZ", "IU.S1.00.BHZ"}));
    }
};

// Runs the tests under a QCoreApplication, which needs no display but still gives the event loop
// that queued signals and deleteLater depend on.
QTEST_GUILESS_MAIN(TestStationFinder)
#include "test_station_finder.moc"
