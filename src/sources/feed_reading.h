#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "platform/http_client.h"

#include <QByteArray>
#include <initializer_list>
#include <optional>
#include <rapidjson/document.h>

namespace varnholt {

class AnswerCache;

/**
 * What the agencies' GeoJSON answers have in common: a "features" list of objects with
 * "properties" and a "geometry", read one feature at a time by the source's own `FeatureReader`,
 * and the fetch that turns one request into a list and an `AgencyOutcome`.
 */
namespace reading {

using rapidjson::Value;

// Thrown inside a feature reader when the answer cannot be read further; caught at the answer's edge.
struct ShapeError
{
};

// The object a member names, or an empty object when it is missing or false-like.
const Value& object_or_empty(const Value& parent, const char* name);
// A coordinate list: nullptr for a missing, null or empty list (three absent entries).
const Value* coordinate_list(const Value& geometry);
int coordinate_count(const Value* coords);
double to_double_or_fail(const Value& v);
// Entry n of a coordinate list; absent for null entries and missing lists. `keep_whole` keeps the
// number form of a JSON integer.
std::optional<FeedNumber> coordinate(const Value* coords, rapidjson::SizeType n, bool keep_whole);
std::optional<FeedNumber> absolute(std::optional<FeedNumber> n);
// Text of the first truthy member, else `fallback`.
QString text_else(const Value& object, std::initializer_list<const char*> names, const QString& fallback);
std::optional<double> number_member(const Value& object, const char* name);
// An ISO 8601 "time" property into `time_dt` and `time_ms`.
void set_iso_time(QuakeEvent& ev, const Value& props);

} // namespace reading

// How one source reads a feature whose magnitude passed: the feature, its properties, its
// coordinate list and the magnitude.
struct FeatureReader
{
    QuakeEvent (*build)(const rapidjson::Value& feature, const rapidjson::Value& props,
                        const rapidjson::Value* coords, double mag) = nullptr;
    // The magnitude may be named "magnitude" where "mag" is missing (GeoNet).
    bool magnitude_also_named_magnitude = false;
};

// One feature; absent when it is skipped (no magnitude, or below the threshold). Throws
// `reading::ShapeError` when it cannot be read.
std::optional<QuakeEvent> read_feature(const FeatureReader& reader, const rapidjson::Value& feature,
                                       double min_mag);

// A transport failure in the words of the health line: "timed out", "no answer", or the transport's
// own words.
QString failure_words(const HttpResponse& response);

enum class AnswerRead
{
    Whole,
    NotJson,
    BadShape
};

// Reads an answer's features at or above `min_mag` into `out`, in answer order; what was appended
// before a failure stays. `features_read` gets the number of features of a whole answer, and
// `generated` the time the answer says it was made (USGS's `metadata.generated`), when it says so.
AnswerRead read_answer(const FeatureReader& reader, const QByteArray& body, double min_mag,
                       QuakeEventList& out, int* features_read = nullptr,
                       std::optional<UtcMicros>* generated = nullptr);

// One request, read as an answer of `reader`'s source and reported in `outcome`: never fails. With
// a `cache`, the request carries the validators kept for the URL and a 304 reuses the kept answer.
// The outcome of a whole answer carries the expiry of its copy, when the answer states it.
// `limit` is the query's own: an answer that holds that many features tells where it was cut.
QuakeEventList fetch_answer(HttpClient& http, const FeatureReader& reader, const QByteArray& url,
                            int timeout_ms, double min_mag, const StopCheck& stop,
                            AgencyOutcome* outcome = nullptr, AnswerCache* cache = nullptr, int limit = 0);

} // namespace varnholt
