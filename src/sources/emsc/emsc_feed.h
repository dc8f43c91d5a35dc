#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "platform/http_client.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <rapidjson/document.h>

namespace varnholt {

// EMSC's FDSN event query (scheme, host and path; queries are added per request) and its event pages.
extern const QByteArray EMSC_FDSN;
extern const QString EMSC_EVENT_PAGE;
extern const QString EMSC_EVENT_DETAILS;

inline constexpr int EMSC_TIMEOUT_MS = 15'000;
// How far back the EMSC query reaches; pushed events older than this are never listed again.
inline constexpr std::int64_t EMSC_WINDOW_US = 30LL * 3600 * 1'000'000;
// The most events one EMSC answer lists, newest first.
inline constexpr int EMSC_LIMIT = 100;

// The exact URL of the worldwide request.
QByteArray emsc_request_url(double min_mag, UtcMicros now);

// Reads an EMSC answer as `parse_usgs_answer` reads USGS's.
bool parse_emsc_answer(const QByteArray& body, double min_mag, QuakeEventList& out);
// One feature of an EMSC answer, read exactly as parse_emsc_answer reads it: `event` is absent when
// the feature has no magnitude or lies below `min_mag`. False when the feature cannot be read.
bool parse_emsc_feature(const rapidjson::Value& feature, double min_mag, std::optional<QuakeEvent>& event);

// Never fails, as `fetch_usgs_m5_plus`.
QuakeEventList fetch_emsc_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                  const StopCheck& stop = {}, std::optional<UtcMicros> now = std::nullopt,
                                  AgencyOutcome* outcome = nullptr);
// One request to an EMSC FDSN query at `url` (the circle around home's). `limit` is the query's own:
// an answer that holds that many events tells where it was cut.
QuakeEventList fetch_emsc_query(HttpClient& http, const QByteArray& url, double min_mag, int limit,
                                const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr);

} // namespace varnholt
