#pragma once

#include "catalogue/agency.h"
#include "catalogue/quake_event.h"
#include "platform/http_client.h"

#include <optional>

namespace varnholt {

class AnswerCache;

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

// Asks the three agencies at the same time through their fetchers. Blocks: call it from a
// worker thread.
AgencyAnswers fetch_agencies(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                             const StopCheck& stop = {}, std::optional<UtcMicros> now = std::nullopt,
                             AnswerCache* usgs_cache = nullptr);

// Asks the three agencies at the same time and merges their answers. Blocks until the slowest
// agency has answered or failed: call it from a worker thread.
QuakeEventList fetch_all_m5_plus(HttpClient& http, std::optional<double> min_mag = std::nullopt,
                                 const StopCheck& stop = {}, std::optional<UtcMicros> now = std::nullopt);

} // namespace varnholt
