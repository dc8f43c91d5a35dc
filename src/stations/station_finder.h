#pragma once

#include "catalogue/quake_event.h"
#include "platform/http_client.h"
#include "stations/scored_station_map.h"
#include "stations/station_candidate.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <optional>

namespace varnholt {

// The FDSN station query endpoint (scheme, host and path).
extern const QByteArray IRIS_STATION;

// Global networks whose channels rank first.
extern const QSet<QString> PREFERRED_NETS;
// Temporary deployments, ranked last.
extern const QSet<QString> LOW_PRIORITY_NETS;

inline constexpr int STATION_TIMEOUT_MS = 18'000;

/**
 * Vertical channels ("*HZ") around an epicentre, best first, at most `limit`. Sends two to four
 * blocking queries: a preferred-network pass at max(`max_radius_deg`, 25) then 45 degrees (ended
 * early once enough preferred channels are held), then a general pass at `max_radius_deg` with one
 * retry. Never fails: failures give fewer or no candidates. Once `stop` returns true the request in
 * flight is aborted, nothing more is sent and the result is empty.
 */
StationCandidateList find_nearby_stations(HttpClient& http, std::optional<FeedNumber> lat,
                                          std::optional<FeedNumber> lon, double max_radius_deg = 12.0,
                                          int limit = 12, const StopCheck& stop = {});

// Scored channels of one station-service answer (UTF-8 text format, channel level); unusable lines
// are skipped. Of several lines of one channel the lowest score stays, at the place of the first.
// The answer is read in place, line by line, so reading costs little beyond the entries kept.
ScoredStationMap _parse_station_text(QByteArrayView text, double lat, double lon);

// The entries of `map` by ascending score (stable; NaN last), at most `limit` of them.
StationCandidateList _rank_stations(const ScoredStationMap& map, int limit);

} // namespace varnholt
