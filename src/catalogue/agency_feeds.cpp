#include "catalogue/agency_feeds.h"

#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
#include "catalogue/usgs_answer_cache.h"
#include "platform/form_encoding.h"
#include "platform/json_reader.h"
#include "platform/number_text.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace varnholt {

const QByteArray USGS_FEED_45_DAY =
    QByteArray("https://") + USGS_HOST + "/earthquakes/feed/v1.0/summary/4.5_day.geojson";
const QByteArray USGS_FEED_25_DAY =
    QByteArray("https://") + USGS_HOST + "/earthquakes/feed/v1.0/summary/2.5_day.geojson";
const QByteArray USGS_FEED_ALL_DAY =
    QByteArray("https://") + USGS_HOST + "/earthquakes/feed/v1.0/summary/all_day.geojson";
const QByteArray EMSC_FDSN = QByteArray("https://") + SEISMIC_PORTAL_HOST + "/fdsnws/event/1/query";
const QByteArray GEONET_QUAKE = QByteArray("https://") + GEONET_API_HOST + "/quake";
const QString EMSC_EVENT_PAGE =
    QStringLiteral("https://%1/Earthquake_information/earthquake.php?id=").arg(QLatin1String(EMSC_SITE_HOST));
const QString EMSC_EVENT_DETAILS =
    QStringLiteral("https://%1/eventdetails.html?unid=").arg(QLatin1String(SEISMIC_PORTAL_HOST));
const QString GEONET_EVENT_PAGE =
    QStringLiteral("https://%1/earthquake/").arg(QLatin1String(GEONET_SITE_HOST));
const QString GEONET_MISSING_ID = QStringLiteral("unknown");

namespace {

using rapidjson::Value;

// Thrown inside a parser when the answer cannot be read further; caught at the parser's edge.
struct ShapeError
{
};

const Value EMPTY_OBJECT(rapidjson::kObjectType);

// The object a member names, or an empty object when it is missing or false-like.
const Value& object_or_empty(const Value& parent, const char* name)
{
    const Value* v = json_member(parent, name);
    if (!json_truthy(v))
        return EMPTY_OBJECT;
    if (!v->IsObject())
        throw ShapeError{};
    return *v;
}

// A coordinate list: nullptr for a missing, null or empty list (three absent entries).
const Value* coordinate_list(const Value& geometry)
{
    const Value* v = json_member(geometry, "coordinates");
    if (!json_truthy(v))
        return nullptr;
    if (!v->IsArray())
        throw ShapeError{};
    return v;
}

int coordinate_count(const Value* coords)
{
    return coords ? static_cast<int>(coords->Size()) : 3;
}

double to_double_or_fail(const Value& v)
{
    const auto d = json_to_double(v);
    if (!d)
        throw ShapeError{};
    return *d;
}

// Entry n of a coordinate list; absent for null entries and missing lists. `keep_whole` keeps the
// number form of a JSON integer.
std::optional<FeedNumber> coordinate(const Value* coords, rapidjson::SizeType n, bool keep_whole)
{
    if (!coords)
        return std::nullopt;
    if (n >= coords->Size())
        throw ShapeError{};
    const Value& v = (*coords)[n];
    if (v.IsNull())
        return std::nullopt;
    const bool whole = keep_whole && (v.IsInt64() || v.IsUint64());
    return FeedNumber{to_double_or_fail(v), whole};
}

std::optional<FeedNumber> absolute(std::optional<FeedNumber> n)
{
    if (n)
        n->value = std::fabs(n->value);
    return n;
}

// Text of the first truthy member, else `fallback`.
QString text_else(const Value& object, std::initializer_list<const char*> names, const QString& fallback)
{
    for (const char* name : names) {
        const Value* v = json_member(object, name);
        if (json_truthy(v)) {
            const auto text = json_to_text(*v);
            if (!text)
                throw ShapeError{};
            return *text;
        }
    }
    return fallback;
}

std::optional<double> number_member(const Value& object, const char* name)
{
    const Value* v = json_member(object, name);
    if (!v || v->IsNull())
        return std::nullopt;
    return to_double_or_fail(*v);
}

// The magnitude of a feature, or absent when the feature is to be skipped (no magnitude, or
// below the threshold).
std::optional<double> magnitude(const Value& props, double min_mag, bool also_magnitude)
{
    const Value* v = json_member(props, "mag");
    if (also_magnitude && !json_truthy(v))
        v = json_member(props, "magnitude");
    if (!v || v->IsNull())
        return std::nullopt;
    const double mag = to_double_or_fail(*v);
    // NaN and infinities would pass any threshold and show as "Mnan": no magnitude at all.
    if (!magnitude_passes(mag, min_mag))
        return std::nullopt;
    return mag;
}

void set_iso_time(QuakeEvent& ev, const Value& props)
{
    const Value* t = json_member(props, "time");
    if (t && t->IsString())
        ev.time_dt = _parse_iso_to_dt(QString::fromUtf8(t->GetString(), t->GetStringLength()));
    if (ev.time_dt) {
        std::int64_t ms = *ev.time_dt / 1000;
        if (*ev.time_dt % 1000 < 0)
            --ms;
        ev.time_ms = ms;
    }
}

// The tsunami flag of a number: truncated toward zero and held within int; NaN and the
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

QuakeEvent emsc_event(const Value& feature, const Value& props, const Value* coords, double mag)
{
    QuakeEvent ev;
    QString unid = text_else(props, {"unid"}, QString());
    if (unid.isEmpty())
        unid = text_else(feature, {"id"}, QString());
    const QString source_id = text_else(props, {"source_id"}, QString());
    ev.raw_id = unid.isEmpty() ? source_id : unid;
    ev.id = QStringLiteral("emsc:") + ev.raw_id;
    ev.source = QStringLiteral("EMSC");
    ev.mag = mag;
    ev.place = text_else(props, {"flynn_region", "region"}, QStringLiteral("-"));
    set_iso_time(ev, props);
    const int count = coordinate_count(coords);
    if (json_member(props, "lat")) {
        if (const auto v = number_member(props, "lat"))
            ev.lat = FeedNumber{*v, false};
    } else if (coords && count >= 2) {
        ev.lat = coordinate(coords, 1, false);
    }
    if (json_member(props, "lon")) {
        if (const auto v = number_member(props, "lon"))
            ev.lon = FeedNumber{*v, false};
    } else if (coords && count >= 1) {
        ev.lon = coordinate(coords, 0, false);
    }
    if (const auto depth = number_member(props, "depth"))
        ev.depth_km = FeedNumber{std::fabs(*depth), false};
    else if (coords && count >= 3)
        ev.depth_km = absolute(coordinate(coords, 2, false));
    if (!source_id.isEmpty())
        ev.url = EMSC_EVENT_PAGE + source_id;
    else if (!unid.isEmpty())
        ev.url = EMSC_EVENT_DETAILS + unid;
    ev.magType = text_else(props, {"magtype", "magType"}, QString());
    return ev;
}

QuakeEvent geonet_event(const Value& props, const Value* coords, double mag)
{
    QuakeEvent ev;
    ev.raw_id = text_else(props, {"publicID"}, QString());
    const QString key = ev.raw_id.isEmpty() ? GEONET_MISSING_ID : ev.raw_id;
    ev.id = QStringLiteral("geonet:") + key;
    ev.source = QStringLiteral("GeoNet");
    ev.mag = mag;
    ev.place = text_else(props, {"locality"}, QStringLiteral("New Zealand"));
    set_iso_time(ev, props);
    if (coordinate_count(coords) < 2)
        throw ShapeError{};
    ev.lon = coordinate(coords, 0, false);
    ev.lat = coordinate(coords, 1, false);
    // The live service gives [lon, lat] and the depth as a property of its own; a third
    // coordinate that is missing or null (or no geometry at all) leaves the property to decide.
    if (coordinate_count(coords) >= 3)
        ev.depth_km = coordinate(coords, 2, false);
    if (!ev.depth_km) {
        if (const auto depth = number_member(props, "depth"))
            ev.depth_km = FeedNumber{*depth, false};
    }
    ev.url = GEONET_EVENT_PAGE + key;
    ev.magType = text_else(props, {"type"}, QString());
    return ev;
}

// One feature of an answer; absent when it is skipped (no magnitude, or below the threshold).
std::optional<QuakeEvent> read_feature(Agency agency, const Value& feature, double min_mag)
{
    if (!feature.IsObject())
        throw ShapeError{};
    const Value& props = object_or_empty(feature, "properties");
    const Value& geometry = object_or_empty(feature, "geometry");
    const Value* coords = coordinate_list(geometry);
    const auto mag = magnitude(props, min_mag, agency == Agency::GeoNet);
    if (!mag)
        return std::nullopt;
    switch (agency) {
    case Agency::Usgs:
        return usgs_event(feature, props, coords, *mag);
    case Agency::Emsc:
        return emsc_event(feature, props, coords, *mag);
    case Agency::GeoNet:
        return geonet_event(props, coords, *mag);
    }
    return std::nullopt;
}

enum class AnswerRead
{
    Whole,
    NotJson,
    BadShape
};

AnswerRead parse_answer(Agency agency, const QByteArray& body, double min_mag, QuakeEventList& out,
                        int* features_read = nullptr)
{
    rapidjson::Document doc;
    if (!parse_json(body, doc))
        return AnswerRead::NotJson;
    try {
        if (!doc.IsObject())
            throw ShapeError{};
        const Value* features = json_member(doc, "features");
        if (!json_truthy(features))
            return AnswerRead::Whole;
        if (!features->IsArray())
            throw ShapeError{};
        for (const Value& feature : features->GetArray()) {
            if (auto event = read_feature(agency, feature, min_mag))
                out.append(std::move(*event));
        }
        if (features_read)
            *features_read = int(features->Size());
    } catch (const ShapeError&) {
        return AnswerRead::BadShape;
    }
    return AnswerRead::Whole;
}

// A transport failure in the words of the health line.
QString failure_words(const HttpResponse& response)
{
    const QString error = response.error.trimmed();
    if (error.isEmpty())
        return QStringLiteral("no answer");
    if (error.contains(QLatin1String("timed out"), Qt::CaseInsensitive) ||
        error.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
        return QStringLiteral("timed out");
    return error.left(1).toLower() + error.mid(1);
}

// The origin of the oldest event of an answer that held `limit` features, the most it may list.
std::optional<UtcMicros> cut_before(const QuakeEventList& events, int features, int limit)
{
    if (limit <= 0 || features < limit)
        return std::nullopt;
    std::optional<UtcMicros> oldest;
    for (const QuakeEvent& event : events) {
        if (event.time_dt && (!oldest || *event.time_dt < *oldest))
            oldest = event.time_dt;
    }
    return oldest;
}

QuakeEventList fetch(HttpClient& http, Agency agency, const QByteArray& url, int timeout_ms, double min_mag,
                     const StopCheck& stop, AgencyOutcome* outcome = nullptr,
                     UsgsAnswerCache* cache = nullptr, int limit = 0)
{
    QuakeEventList events;
    AgencyOutcome result;
    // The request target stays the same; only the validators of the answer kept for it are added.
    const HttpHeaders validators = cache ? cache->validators(url) : HttpHeaders{};
    HttpResponse response = validators.isEmpty() ? http.get(url, timeout_ms, stop)
                                                 : http.get_with_headers(url, timeout_ms, validators, stop);
    const std::optional<QByteArray> kept = cache ? cache->body(url) : std::nullopt;
    const bool not_modified = response.ok && response.status == 304 && kept;
    if (not_modified)
        response.body = *kept;
    if (!response.ok) {
        result.error = failure_words(response);
    } else if (response.status >= 400) {
        result.error = QStringLiteral("HTTP %1").arg(response.status);
    } else if (response.status == 204) {
        // An FDSN service's answer to a query that finds nothing, by default: no events, and healthy.
        result.ok = true;
    } else {
        int features = 0;
        switch (parse_answer(agency, response.body, min_mag, events, &features)) {
        case AnswerRead::Whole:
            result.ok = true;
            result.cut_before = cut_before(events, features, limit);
            if (cache && !not_modified)
                cache->keep(url, response);
            break;
        case AnswerRead::NotJson:
            result.error = QStringLiteral("not JSON");
            break;
        case AnswerRead::BadShape:
            result.error = QStringLiteral("unexpected answer");
            break;
        }
    }
    result.at = current_utc_micros();
    if (outcome)
        *outcome = result;
    return events;
}

} // namespace

bool magnitude_passes(double mag, double min_mag)
{
    return std::isfinite(mag) && mag >= min_mag;
}

QString agency_name(Agency agency)
{
    switch (agency) {
    case Agency::Usgs:
        return QStringLiteral("USGS");
    case Agency::Emsc:
        return QStringLiteral("EMSC");
    case Agency::GeoNet:
        break;
    }
    return QStringLiteral("GeoNet");
}

UtcMicros current_utc_micros()
{
    return QDateTime::currentMSecsSinceEpoch() * 1000;
}

QByteArray emsc_request_url(double min_mag, UtcMicros now)
{
    const QString start = format_utc(now - EMSC_WINDOW_US, QStringLiteral("%Y-%m-%dT%H:%M:%S"));
    return url_with_query(EMSC_FDSN, {{QStringLiteral("minmagnitude"), number_text(min_mag)},
                                      {QStringLiteral("starttime"), start},
                                      {QStringLiteral("format"), QStringLiteral("json")},
                                      {QStringLiteral("limit"), QString::number(EMSC_LIMIT)},
                                      {QStringLiteral("orderby"), QStringLiteral("time")}});
}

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
    return parse_answer(Agency::Usgs, body, min_mag, out) == AnswerRead::Whole;
}

bool parse_emsc_answer(const QByteArray& body, double min_mag, QuakeEventList& out)
{
    return parse_answer(Agency::Emsc, body, min_mag, out) == AnswerRead::Whole;
}

bool parse_emsc_feature(const rapidjson::Value& feature, double min_mag, std::optional<QuakeEvent>& event)
{
    event.reset();
    try {
        event = read_feature(Agency::Emsc, feature, min_mag);
    } catch (const ShapeError&) {
        return false;
    }
    return true;
}

bool parse_geonet_answer(const QByteArray& body, double min_mag, QuakeEventList& out)
{
    const bool ok = parse_answer(Agency::GeoNet, body, min_mag, out) == AnswerRead::Whole;
    sort_newest_first(out);
    return ok;
}

void sort_newest_first(QuakeEventList& events)
{
    std::stable_sort(events.begin(), events.end(), [](const QuakeEvent& a, const QuakeEvent& b) {
        return a.time_ms.value_or(0) > b.time_ms.value_or(0);
    });
}

QuakeEventList fetch_usgs_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                  AgencyOutcome* outcome, UsgsAnswerCache* usgs_cache)
{
    const double threshold = min_mag.value_or(MIN_MAG);
    return fetch(http, Agency::Usgs, usgs_feed_url(threshold), USGS_TIMEOUT_MS, threshold, stop, outcome,
                 usgs_cache);
}

QuakeEventList fetch_emsc_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                  std::optional<UtcMicros> now, AgencyOutcome* outcome)
{
    const double threshold = min_mag.value_or(MIN_MAG);
    return fetch(http, Agency::Emsc, emsc_request_url(threshold, now.value_or(current_utc_micros())),
                 EMSC_TIMEOUT_MS, threshold, stop, outcome, nullptr, EMSC_LIMIT);
}

QuakeEventList fetch_geonet_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                    AgencyOutcome* outcome)
{
    QuakeEventList events = fetch(http, Agency::GeoNet, GEONET_QUAKE + "?MMI=0", GEONET_TIMEOUT_MS,
                                  min_mag.value_or(MIN_MAG), stop, outcome);
    sort_newest_first(events);
    return events;
}

QuakeEventList fetch_usgs_query(HttpClient& http, const QByteArray& url, double min_mag,
                                const StopCheck& stop, AgencyOutcome* outcome, UsgsAnswerCache* usgs_cache)
{
    return fetch(http, Agency::Usgs, url, USGS_TIMEOUT_MS, min_mag, stop, outcome, usgs_cache);
}

QuakeEventList fetch_emsc_query(HttpClient& http, const QByteArray& url, double min_mag, int limit,
                                const StopCheck& stop, AgencyOutcome* outcome)
{
    return fetch(http, Agency::Emsc, url, EMSC_TIMEOUT_MS, min_mag, stop, outcome, nullptr, limit);
}

bool _events_likely_same(const QuakeEvent& a, const QuakeEvent& b, double time_tol_sec, double dist_tol_km)
{
    if (!a.time_dt || !b.time_dt)
        return false;
    const double dt_sec = static_cast<double>(*a.time_dt - *b.time_dt) / 1e6;
    if (std::fabs(dt_sec) > time_tol_sec)
        return false;
    if (!a.lat || !a.lon || !b.lat || !b.lon)
        return false;
    // Written so that a NaN distance or magnitude difference (NaN in the feed) is "not the same".
    if (!(haversine_km(a.lat->value, a.lon->value, b.lat->value, b.lon->value) <= dist_tol_km))
        return false;
    // Magnitudes are always present on events; the tolerance is compared in double precision.
    return std::fabs(a.mag - b.mag) <= 0.8;
}

QuakeEventList merge_agency_lists(const QuakeEventList& usgs, const QuakeEventList& emsc,
                                  const QuakeEventList& geonet)
{
    QuakeEventList merged;
    std::vector<bool> usgs_matched(static_cast<size_t>(usgs.size()), false);
    std::vector<bool> emsc_matched(static_cast<size_t>(emsc.size()), false);
    // The GeoNet report is hidden in the joined one, but it is a report all the same: whoever keeps
    // track of reports must know that it has been listed.
    const auto joined = [](QuakeEvent copy, const QuakeEvent& g, const char* source) {
        copy.source = QLatin1String(source);
        copy.absorbed_ids << g.id << g.aliases << g.absorbed_ids;
        return copy;
    };
    const auto find_match = [](const QuakeEvent& g, const QuakeEventList& list) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (_events_likely_same(g, list[i]))
                return i;
        }
        return -1;
    };
    for (const QuakeEvent& g : geonet) {
        if (const qsizetype u = find_match(g, usgs); u >= 0) {
            merged.append(joined(usgs[u], g, "GeoNet+USGS"));
            usgs_matched[static_cast<size_t>(u)] = true;
        } else if (const qsizetype e = find_match(g, emsc); e >= 0) {
            merged.append(joined(emsc[e], g, "GeoNet+EMSC"));
            emsc_matched[static_cast<size_t>(e)] = true;
        } else {
            merged.append(g);
        }
    }
    for (qsizetype i = 0; i < usgs.size(); ++i) {
        if (!usgs_matched[static_cast<size_t>(i)])
            merged.append(usgs[i]);
    }
    for (qsizetype i = 0; i < emsc.size(); ++i) {
        if (!emsc_matched[static_cast<size_t>(i)])
            merged.append(emsc[i]);
    }
    sort_newest_first(merged);
    return merged;
}

AgencyAnswers fetch_agencies(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                             std::optional<UtcMicros> now, UsgsAnswerCache* usgs_cache)
{
    // The three agencies are independent: asking them at once makes a cycle as long as the
    // slowest one instead of the sum of all three.
    AgencyAnswers answers;
    const UtcMicros at = now.value_or(current_utc_micros());
    std::thread usgs_thread(
        [&] { answers.usgs = fetch_usgs_m5_plus(http, min_mag, stop, &answers.usgs_outcome, usgs_cache); });
    std::thread emsc_thread(
        [&] { answers.emsc = fetch_emsc_m5_plus(http, min_mag, stop, at, &answers.emsc_outcome); });
    answers.geonet = fetch_geonet_m5_plus(http, min_mag, stop, &answers.geonet_outcome);
    usgs_thread.join();
    emsc_thread.join();
    return answers;
}

QuakeEventList fetch_all_m5_plus(HttpClient& http, std::optional<double> min_mag, const StopCheck& stop,
                                 std::optional<UtcMicros> now)
{
    const AgencyAnswers answers = fetch_agencies(http, min_mag, stop, now);
    return merge_agency_lists(answers.usgs, answers.emsc, answers.geonet);
}

} // namespace varnholt
