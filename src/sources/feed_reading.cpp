#include "sources/feed_reading.h"

#include "catalogue/event_helpers.h"
#include "platform/json_reader.h"
#include "sources/answer_cache.h"
#include "sources/answer_freshness.h"

#include <cmath>

namespace varnholt {

namespace reading {

namespace {

const Value EMPTY_OBJECT(rapidjson::kObjectType);

} // namespace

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

} // namespace reading

namespace {

using namespace reading;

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

// The time an answer says it was made, in milliseconds since the epoch: USGS's `metadata.generated`.
std::optional<UtcMicros> generated_time(const Value& doc)
{
    const Value* metadata = json_member(doc, "metadata");
    if (!metadata || !metadata->IsObject())
        return std::nullopt;
    const Value* generated = json_member(*metadata, "generated");
    if (!generated || !generated->IsNumber())
        return std::nullopt;
    const double ms = generated->GetDouble();
    // Between the epoch and the year 10000.
    if (!std::isfinite(ms) || ms < 0 || ms > 253402300800000.0)
        return std::nullopt;
    return UtcMicros(ms * 1000.0);
}

} // namespace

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

std::optional<QuakeEvent> read_feature(const FeatureReader& reader, const Value& feature, double min_mag)
{
    if (!feature.IsObject())
        throw ShapeError{};
    const Value& props = object_or_empty(feature, "properties");
    const Value& geometry = object_or_empty(feature, "geometry");
    const Value* coords = coordinate_list(geometry);
    const auto mag = magnitude(props, min_mag, reader.magnitude_also_named_magnitude);
    if (!mag)
        return std::nullopt;
    return reader.build(feature, props, coords, *mag);
}

AnswerRead read_answer(const FeatureReader& reader, const QByteArray& body, double min_mag,
                       QuakeEventList& out, int* features_read, std::optional<UtcMicros>* generated)
{
    rapidjson::Document doc;
    if (!parse_json(body, doc))
        return AnswerRead::NotJson;
    try {
        if (!doc.IsObject())
            throw ShapeError{};
        if (generated)
            *generated = generated_time(doc);
        const Value* features = json_member(doc, "features");
        if (!json_truthy(features))
            return AnswerRead::Whole;
        if (!features->IsArray())
            throw ShapeError{};
        for (const Value& feature : features->GetArray()) {
            if (auto event = read_feature(reader, feature, min_mag))
                out.append(std::move(*event));
        }
        if (features_read)
            *features_read = int(features->Size());
    } catch (const ShapeError&) {
        return AnswerRead::BadShape;
    }
    return AnswerRead::Whole;
}

QuakeEventList fetch_answer(HttpClient& http, const FeatureReader& reader, const QByteArray& url,
                            int timeout_ms, double min_mag, const StopCheck& stop, AgencyOutcome* outcome,
                            AnswerCache* cache, int limit)
{
    QuakeEventList events;
    AgencyOutcome result;
    // The request target stays the same; only the validators of the answer kept for it are added.
    const HttpHeaders validators = cache ? cache->validators(url) : HttpHeaders{};
    HttpResponse response = validators.isEmpty() ? http.get(url, timeout_ms, stop)
                                                 : http.get_with_headers(url, timeout_ms, validators, stop);
    const UtcMicros received_at = current_utc_micros();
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
        std::optional<UtcMicros> generated;
        switch (read_answer(reader, response.body, min_mag, events, &features, &generated)) {
        case AnswerRead::Whole:
            result.ok = true;
            result.copy = copy_expiry(response.headers, generated, received_at);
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

} // namespace varnholt
