#include "stations/station_finder.h"

#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
#include "platform/form_encoding.h"
#include "platform/number_text.h"

#include <QStringDecoder>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <vector>

namespace varnholt {

const QByteArray IRIS_STATION = QByteArray("https://") + IRIS_HOST + "/fdsnws/station/1/query";

const QSet<QString> PREFERRED_NETS = {
    QStringLiteral("G"),  QStringLiteral("AU"), QStringLiteral("CN"), QStringLiteral("GE"),
    QStringLiteral("IC"), QStringLiteral("II"), QStringLiteral("IU"), QStringLiteral("JP"),
    QStringLiteral("NZ"), QStringLiteral("PS"), QStringLiteral("RM"), QStringLiteral("US"),
};

const QSet<QString> LOW_PRIORITY_NETS = [] {
    QSet<QString> nets = {QStringLiteral("1U"), QStringLiteral("2O"), QStringLiteral("YS"),
                          QStringLiteral("YW")};
    for (char c = 'A'; c <= 'Z'; ++c)
        nets.insert(QStringLiteral("X") + QLatin1Char(c));
    return nets;
}();

namespace {

constexpr double CHANNEL_BEST = -100.0;
constexpr double CHANNEL_BROADBAND = -50.0;
constexpr double CHANNEL_SLOW = 40.0;
constexpr double NETWORK_PREFERRED = -2500.0;
constexpr double NETWORK_TEMPORARY = 8000.0;
constexpr double NETWORK_OTHER = 200.0;

double channel_bonus(const QString& cha)
{
    if (cha == u"BHZ" || cha == u"HHZ")
        return CHANNEL_BEST;
    if (cha.startsWith(u'B') || cha.startsWith(u'H'))
        return CHANNEL_BROADBAND;
    if (cha == u"LHZ" || cha == u"SHZ")
        return CHANNEL_SLOW;
    return 0.0;
}

// FDSN gives temporary networks two-character codes beginning with X, Y, Z or a digit other than 0.
bool is_temporary_code(const QString& net)
{
    if (net.isEmpty() || !QStringView(u"123456789XYZxyz").contains(net.front()))
        return false;
    // Counted in characters, not UTF-16 units.
    return QStringView(net).toUcs4().size() == 2;
}

double network_bonus(const QString& net)
{
    if (PREFERRED_NETS.contains(net))
        return NETWORK_PREFERRED;
    if (net.startsWith(u'X') || LOW_PRIORITY_NETS.contains(net) || is_temporary_code(net))
        return NETWORK_TEMPORARY;
    return NETWORK_OTHER;
}

// A coordinate field: a finite decimal number, blanks around it allowed.
std::optional<double> coordinate(QByteArrayView field)
{
    bool ok = false;
    const double value = QString::fromUtf8(field).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString code(QByteArrayView field)
{
    return QString::fromUtf8(field).trimmed();
}

// The scored channel of one answer line, or nothing for a line the ranking cannot use. The line
// is read in place: only the few fields used become text of their own.
std::optional<ScoredStation> read_line(QByteArrayView line, double lat, double lon)
{
    if (line.isEmpty() || line.front() == '#')
        return std::nullopt;
    // The first six fields, and whether there are at least eight.
    constexpr qsizetype USED = 6;
    constexpr qsizetype NEEDED = 8;
    QByteArrayView fields[USED];
    qsizetype count = 0;
    qsizetype start = 0;
    while (count < NEEDED) {
        const qsizetype bar = line.indexOf('|', start);
        const qsizetype end = bar < 0 ? line.size() : bar;
        if (count < USED)
            fields[count] = line.sliced(start, end - start);
        ++count;
        if (bar < 0)
            break;
        start = bar + 1;
    }
    if (count < NEEDED)
        return std::nullopt;
    QString cha = code(fields[3]);
    if (!cha.endsWith(u"HZ") || cha.startsWith(u'V') || cha.startsWith(u'U'))
        return std::nullopt;
    const std::optional<double> sta_lat = coordinate(fields[4]);
    const std::optional<double> sta_lon = coordinate(fields[5]);
    if (!sta_lat || !sta_lon)
        return std::nullopt;

    ScoredStation entry;
    StationCandidate& c = entry.candidate;
    c.net = code(fields[0]);
    c.sta = code(fields[1]);
    c.loc = code(fields[2]);
    if (c.loc.isEmpty())
        c.loc = QStringLiteral("--");
    c.cha = std::move(cha);
    c.lat = *sta_lat;
    c.lon = *sta_lon;
    c.dist_km = haversine_km(lat, lon, c.lat, c.lon);
    entry.score = c.dist_km + channel_bonus(c.cha) + network_bonus(c.net);
    return entry;
}

// Nothing but white space (as QChar::isSpace sees it), judged without decoding the whole body.
bool is_blank(const QByteArray& body)
{
    qsizetype i = 0;
    for (; i < body.size(); ++i) {
        const auto b = static_cast<unsigned char>(body[i]);
        if (b >= 0x80)
            break;
        if (!QChar::isSpace(b))
            return false;
    }
    // Past the first non-ASCII byte, decode in small pieces until something is not a space.
    constexpr qsizetype PIECE = 4096;
    QStringDecoder decoder(QStringDecoder::Utf8);
    for (; i < body.size(); i += PIECE) {
        const QString piece =
            decoder.decode(QByteArrayView(body).sliced(i, std::min(PIECE, body.size() - i)));
        if (!std::all_of(piece.cbegin(), piece.cend(), [](QChar ch) { return ch.isSpace(); }))
            return false;
    }
    const QString rest = decoder.decode(QByteArrayView());
    return std::all_of(rest.cbegin(), rest.cend(), [](QChar ch) { return ch.isSpace(); });
}

// The body of a usable answer: status 200 and something besides white space; nothing for a failed
// request.
std::optional<QByteArray> answer_body(const HttpResponse& response)
{
    if (!response.ok || response.status != 200 || is_blank(response.body))
        return std::nullopt;
    return response.body;
}

qsizetype preferred_count(const ScoredStationMap& map)
{
    return map.count_in_networks(PREFERRED_NETS);
}

} // namespace

StationCandidateList _rank_stations(const ScoredStationMap& map, int limit)
{
    std::vector<qsizetype> order(static_cast<size_t>(map.size()));
    std::iota(order.begin(), order.end(), qsizetype{0});
    // NaN scores (from coordinates off the globe) rank last instead of breaking the ordering.
    std::stable_sort(order.begin(), order.end(), [&map](qsizetype a, qsizetype b) {
        const double sa = map.score(a);
        const double sb = map.score(b);
        if (std::isnan(sa))
            return false;
        return std::isnan(sb) || sa < sb;
    });
    StationCandidateList out;
    const qsizetype count = std::min<qsizetype>(map.size(), std::max(limit, 0));
    out.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        out.append(map.entry(order[static_cast<size_t>(i)]).candidate);
    return out;
}

namespace {

QString preferred_network_list()
{
    QStringList nets(PREFERRED_NETS.cbegin(), PREFERRED_NETS.cend());
    nets.sort();
    return nets.join(QLatin1Char(','));
}

// One station query; `preferred` restricts it to the preferred networks.
QByteArray station_query_url(const FeedNumber& lat, const FeedNumber& lon, double radius_deg, bool preferred)
{
    FormPairs query = {
        {QStringLiteral("latitude"), feed_number_text(lat)},
        {QStringLiteral("longitude"), feed_number_text(lon)},
        {QStringLiteral("maxradius"), number_text(radius_deg)},
    };
    if (preferred)
        query.append({QStringLiteral("network"), preferred_network_list()});
    query.append({
        {QStringLiteral("channel"), QStringLiteral("*HZ")},
        {QStringLiteral("level"), QStringLiteral("channel")},
        {QStringLiteral("format"), QStringLiteral("text")},
        {QStringLiteral("nodata"), QStringLiteral("404")},
    });
    return url_with_query(IRIS_STATION, query);
}

} // namespace

ScoredStationMap _parse_station_text(QByteArrayView text, double lat, double lon)
{
    ScoredStationMap map;
    qsizetype start = 0;
    // LF, CR LF and CR all end a line; the empty piece between CR and LF is skipped like any blank line.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        if (const auto entry = read_line(text.sliced(start, end - start), lat, lon))
            map.keep_lowest(*entry);
        start = end + 1;
    }
    return map;
}

StationCandidateList find_nearby_stations(HttpClient& http, std::optional<FeedNumber> lat,
                                          std::optional<FeedNumber> lon, double max_radius_deg, int limit,
                                          const StopCheck& stop)
{
    if (!lat || !lon)
        return {};
    const auto stopped = [&stop] { return stop && stop(); };
    const auto query = [&](double radius, bool preferred) {
        return http.get(station_query_url(*lat, *lon, radius, preferred), STATION_TIMEOUT_MS, stop);
    };

    ScoredStationMap map;
    try {
        // Enough preferred channels after the first answer spare the wider query.
        const qsizetype enough = std::max(6, limit / 2);
        for (const double radius : {std::max(max_radius_deg, 25.0), 45.0}) {
            if (stopped())
                return {};
            const std::optional<QByteArray> text = answer_body(query(radius, true));
            if (!text)
                continue;
            map.merge(_parse_station_text(*text, lat->value, lon->value));
            if (preferred_count(map) >= enough)
                break;
        }
    } catch (const std::exception&) {
        return {};
    }

    try {
        if (stopped())
            return {};
        HttpResponse response = query(max_radius_deg, false);
        std::optional<QByteArray> text = answer_body(response);
        // Only an answer without usable data is asked again; a failed request ends the pass.
        if (response.ok && !text) {
            if (stopped())
                return {};
            text = answer_body(query(std::max(max_radius_deg, 20.0), false));
        }
        if (stopped())
            return {};
        if (text)
            map.merge(_parse_station_text(*text, lat->value, lon->value));
    } catch (const std::exception&) {
        // What the preferred pass gathered is still ranked.
    }

    try {
        return _rank_stations(map, limit);
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace varnholt
