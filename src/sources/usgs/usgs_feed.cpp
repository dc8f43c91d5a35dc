#include "sources/usgs/usgs_feed.h"

#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
#include "platform/json_reader.h"
#include "sources/feed_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnholt {

const QByteArray USGS_FEED_45_DAY =
    QByteArray("https://") + USGS_HOST + "/earthquakes/feed/v1.0/summary/4.5_day.geojson";
const QByteArray USGS_FEED_25_DAY =
    QByteArray("https://") + USGS_HOST + "/earthquakes/feed/v1.0/summary/2.5_day.geojson";
const QByteArray USGS_FEED_ALL_DAY =
    QByteArray("https://") + USGS_HOST + "/earthquakes/feed/v1.0/summary/all_day.geojson";

namespace {

using namespace reading;

// infinities, which no cast can turn into an int, count as no flag.
int tsunami_flag(double value)
{
    if (!std::isfinite(value))
        return 0;
    constexpr double LOW = std::numeric_limits<int>::min();
    constexpr double HIGH = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(std::trunc(value), LOW, HIGH));
}

// The count of felt reports; absent when missing, null, negative or not a whole number, which is
// no count a reader could trust.
std::optional<int> felt_reports(const Value& props)
{
    const Value* v = json_member(props, "felt");
    if (!v || !v->IsNumber())
        return std::nullopt;
    const double count = v->GetDouble();
    if (!std::isfinite(count) || count < 0 || count > std::numeric_limits<int>::max() ||
        count != std::trunc(count))
        return std::nullopt;
    return int(count);
}

// One of PAGER's four levels, else empty.
QString pager_alert(const Value& props)
{
    const Value* v = json_member(props, "alert");
    if (!v || !v->IsString())
        return {};
    const QString level = QString::fromUtf8(v->GetString(), v->GetStringLength()).toLower();
    for (const char* known : {"green", "yellow", "orange", "red"}) {
        if (level == QLatin1String(known))
            return level;
    }
    return {};
}

// Every other id USGS has given the quake (",pt1,us1," lists them all, the preferred one among them).
// Anything but text is no list of ids: nothing to read.
QStringList usgs_aliases(const Value& props, const QString& raw_id)
{
    QStringList aliases;
    const Value* v = json_member(props, "ids");
    if (!v || !v->IsString())
        return aliases;
    const QString ids = QString::fromUtf8(v->GetString(), v->GetStringLength());
    for (const QString& id : ids.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString alias = QStringLiteral("usgs:") + id;
        if (id != raw_id && !aliases.contains(alias))
            aliases.append(alias);
    }
    return aliases;
}

QuakeEvent usgs_event(const Value& feature, const Value& props, const Value* coords, double mag)
{
    QuakeEvent ev;
    ev.raw_id = text_else(feature, {"id"}, QString());
    if (ev.raw_id.isEmpty())
        ev.raw_id = text_else(props, {"code"}, QString());
    ev.id = QStringLiteral("usgs:") + ev.raw_id;
    ev.source = QStringLiteral("USGS");
    ev.mag = mag;
    ev.place = text_else(props, {"place"}, QStringLiteral("-"));
    const Value* t = json_member(props, "time");
    if (t && t->IsInt64()) {
        ev.time_ms = t->GetInt64();
        ev.time_dt = ms_to_dt(static_cast<double>(*ev.time_ms));
    } else if (t && t->IsNumber() && std::isfinite(t->GetDouble()) && std::fabs(t->GetDouble()) < 9.2e18) {
        ev.time_ms = static_cast<std::int64_t>(t->GetDouble());
        ev.time_dt = ms_to_dt(t->GetDouble());
    }
    if (coordinate_count(coords) < 2)
        throw ShapeError{};
    ev.lon = coordinate(coords, 0, true);
    ev.lat = coordinate(coords, 1, true);
    if (coordinate_count(coords) >= 3)
        ev.depth_km = absolute(coordinate(coords, 2, true));
    ev.url = text_else(props, {"url"}, QString());
    const Value* tsunami = json_member(props, "tsunami");
    if (json_truthy(tsunami))
        ev.tsunami = tsunami_flag(to_double_or_fail(*tsunami));
    ev.magType = text_else(props, {"magType"}, QString());
    ev.felt = felt_reports(props);
    ev.alert = pager_alert(props);
    ev.aliases = usgs_aliases(props, ev.raw_id);
    return ev;
}

const FeatureReader USGS_READER{&usgs_event};

} // namespace

QByteArray usgs_feed_url(double min_mag)
{
    if (min_mag >= 4.5)
        return USGS_FEED_45_DAY;
    if (min_mag >= 2.5)
        return USGS_FEED_25_DAY;
    return USGS_FEED_ALL_DAY;
}

bool parse_usgs_answer(const QByteArray& body, double min_mag, QuakeEventList& out)
{
    return read_answer(USGS_READER, body, min_mag, out) == AnswerRead::Whole;
}

QuakeEventList fetch_usgs_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                  AgencyOutcome* outcome, AnswerCache* cache)
{
    const double threshold = min_mag.value_or(MIN_MAG);
    return fetch_answer(http, USGS_READER, usgs_feed_url(threshold), USGS_TIMEOUT_MS, threshold, stop,
                        outcome, cache);
}

QuakeEventList fetch_usgs_query(HttpClient& http, const QByteArray& url, double min_mag,
                                const StopCheck& stop, AgencyOutcome* outcome, AnswerCache* cache)
{
    return fetch_answer(http, USGS_READER, url, USGS_TIMEOUT_MS, min_mag, stop, outcome, cache);
}

} // namespace varnholt
