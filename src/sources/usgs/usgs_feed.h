#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "platform/http_client.h"

#include <QByteArray>
#include <optional>

namespace varnholt {

class AnswerCache;

// USGS's real-time GeoJSON summary feeds of the last day: M 4.5 and above, and the two that reach
// below it, for lower thresholds.
extern const QByteArray USGS_FEED_45_DAY;
extern const QByteArray USGS_FEED_25_DAY;
extern const QByteArray USGS_FEED_ALL_DAY;

inline constexpr int USGS_TIMEOUT_MS = 12'000;

// The smallest of USGS's day feeds that holds every quake at `min_mag`.
QByteArray usgs_feed_url(double min_mag);

// Reads a USGS answer into events at or above `min_mag`, appending to `out` in answer order. A
// failure (not JSON, unexpected shape, unreadable number) stops the walk; what was appended before
// it stays. The result tells whether the whole answer was read.
bool parse_usgs_answer(const QByteArray& body, double min_mag, QuakeEventList& out);

// Never fails: an unreachable USGS gives what was read before the failure. How the request went is
// written to `outcome` when given. With a `cache`, the request carries the validators of the last
// good answer and a 304 reuses it.
QuakeEventList fetch_usgs_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                  const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr,
                                  AnswerCache* cache = nullptr);
// One request to a USGS GeoJSON feed or query at `url` (the circle around home's), read and reported
// as above.
QuakeEventList fetch_usgs_query(HttpClient& http, const QByteArray& url, double min_mag,
                                const StopCheck& stop = {}, AgencyOutcome* outcome = nullptr,
                                AnswerCache* cache = nullptr);

} // namespace varnholt
