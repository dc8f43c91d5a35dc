#pragma once

#include "catalogue/feel_alert.h"
#include "catalogue/quake_event.h"
#include "platform/http_client.h"

#include <QByteArray>
#include <optional>
#include <rapidjson/document.h>

namespace varnholt {

// Request URLs of the three agencies (scheme, host and path; queries are added per request).
extern const QByteArray USGS_FEED_45_DAY;
// USGS's day feeds that reach below M 4.5, for lower thresholds.
extern const QByteArray USGS_FEED_25_DAY;
extern const QByteArray USGS_FEED_ALL_DAY;
extern const QByteArray EMSC_FDSN;
extern const QByteArray GEONET_QUAKE;
extern const QString EMSC_EVENT_PAGE;
extern const QString EMSC_EVENT_DETAILS;
extern const QString GEONET_EVENT_PAGE;
// Stands for a missing GeoNet publicID in identifiers and links.
extern const QString GEONET_MISSING_ID;

inline constexpr int USGS_TIMEOUT_MS = 12'000;
inline constexpr int EMSC_TIMEOUT_MS = 15'000;
inline constexpr int GEONET_TIMEOUT_MS = 12'000;
// How far back the EMSC query reaches; pushed events older than this are never listed again.
inline constexpr std::int64_t EMSC_WINDOW_US = 30LL * 3600 * 1'000'000;

// The three agencies that are polled.
enum class Agency
{
    Usgs,
    Emsc,
    GeoNet
};
inline constexpr Agency AGENCIES[] = {Agency::Usgs, Agency::Emsc, Agency::GeoNet};
// "USGS", "EMSC", "GeoNet".
QString agency_name(Agency agency);

// The threshold test of every list: a magnitude that is not a finite number never passes, and one
// equal to the threshold does.
bool magnitude_passes(double mag, double min_mag);

// Current UTC time as microseconds since the epoch.
UtcMicros current_utc_micros();

// The exact URL each fetcher requests.
QByteArray emsc_request_url(double min_mag, UtcMicros now);
// The smallest of USGS's day feeds that holds every quake at `min_mag`.
QByteArray usgs_feed_url(double min_mag);

// The most events one EMSC answer lists, newest first.
inline constexpr int EMSC_LIMIT = 100;

// Read one agency answer into events at or above `min_mag`, appending to `out` in answer order.
// A failure (not JSON, unexpected shape, unreadable number) stops the walk; what was appended before
// it stays. The result tells whether the whole answer was read.
bool parse_usgs_answer(const QByteArray& body, double min_mag, QuakeEventList& out);
bool parse_emsc_answer(const QByteArray& body, double min_mag, QuakeEventList& out);
// One feature of an EMSC answer, read exactly as parse_emsc_answer reads it: `event` is absent when
// the feature has no magnitude or lies below `min_mag`. False when the feature cannot be read.
bool parse_emsc_feature(const rapidjson::Value& feature, double min_mag, std::optional<QuakeEvent>& event);
bool parse_geonet_answer(const QByteArray& body, double min_mag, QuakeEventList& out);

// Newest first by `time_ms` (absent counts as 0), stable.
void sort_newest_first(QuakeEventList& events);

// What one agency's request came to.
struct AgencyOutcome
{
    // The whole answer was read.
    bool ok = false;
    // Why not, in a few words: "timed out", "HTTP 503", "not JSON", "unexpected answer", ...
    QString error;
    // When the request ended.
    UtcMicros at = 0;
    // The answer held as many events as the request let it list: events older than its oldest one
    // (this origin time) may have been left out.
    std::optional<UtcMicros> cut_before;
};

class UsgsAnswerCache;

// One agency each; never fail: an unreachable agency gives what was read before the failure. How the
// request went is written to `outcome` when given. With a `usgs_cache`, the USGS request carries the
// validators of the last good answer and a 304 reuses it.
QuakeEventList fetch_usgs_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                  const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr,
                                  UsgsAnswerCache* usgs_cache = nullptr);
QuakeEventList fetch_emsc_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                  const StopCheck& stop = {}, std::optional<UtcMicros> now = std::nullopt,
                                  AgencyOutcome* outcome = nullptr);
QuakeEventList fetch_geonet_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                    const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr);
// One request to a USGS GeoJSON or EMSC FDSN query at `url` (the nearby circle's), read and
// reported as the fetchers above read and report theirs; the timeout is that agency's.
QuakeEventList fetch_usgs_query(HttpClient& http, const QByteArray& url, double min_mag,
                                const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr,
                                UsgsAnswerCache* usgs_cache = nullptr);
// `limit` is the query's own: an answer that holds that many events tells where it was cut.
QuakeEventList fetch_emsc_query(HttpClient& http, const QByteArray& url, double min_mag, int limit,
                                const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr);

bool _events_likely_same(const QuakeEvent& a, const QuakeEvent& b, double time_tol_sec = 90.0,
                         double dist_tol_km = 80.0);

// Joins each GeoNet event with a matching USGS (else EMSC) event; newest first. The joined event
// keeps the GeoNet report's identifiers in `absorbed_ids`.
QuakeEventList merge_agency_lists(const QuakeEventList& usgs, const QuakeEventList& emsc,
                                  const QuakeEventList& geonet);

// The three agencies' lists as each fetcher returns them, and how each request went.
struct AgencyAnswers
{
    QuakeEventList usgs, emsc, geonet;
    AgencyOutcome usgs_outcome, emsc_outcome, geonet_outcome;
    // With a home and the rule on (`FeedPoller`): the answers around home, read from
    // `nearby_min_mag` on, which GeoNet's answer is read from too.
    bool nearby = false;
    double nearby_min_mag = 0.0;
    QuakeEventList usgs_nearby, emsc_nearby;
    AgencyOutcome usgs_nearby_outcome, emsc_nearby_outcome;
};

// Asks the three agencies at the same time through the three fetchers above. Blocks: call it from a
// worker thread.
AgencyAnswers fetch_agencies(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                             const StopCheck& stop = {}, std::optional<UtcMicros> now = std::nullopt,
                             UsgsAnswerCache* usgs_cache = nullptr);

// Asks the three agencies at the same time and merges their answers. Blocks until the slowest
// agency has answered or failed: call it from a worker thread.
QuakeEventList fetch_all_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                 const StopCheck& stop = {}, std::optional<UtcMicros> now = std::nullopt);

} // namespace varnholt
