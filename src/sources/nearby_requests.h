#pragma once

#include "geo/geo_point.h"
#include "monitoring/feel_alert.h"
#include "sources/usgs/usgs_feed.h"

#include <QByteArray>
#include <optional>

namespace varnholt {

// USGS's summary feed of the last hour, every magnitude, read for the circle here: regenerated every
// minute like the feed in use (its query service may answer from a cache minutes old), one
// address whose validators turn most polls into a 304, and a file rather than a query for the
// agency to serve.
extern const QByteArray USGS_FEED_ALL_HOUR;

// The most events one nearby answer lists, newest first.
inline constexpr int NEARBY_LIMIT = 100;

// The circle's request to EMSC, from 30 hours before `now`.
QByteArray emsc_nearby_url(GeoPoint home, const NearbyCircle& circle, UtcMicros now);

// What to ask around home, if anything: only with a home and the rule on, and when some quake
// below the threshold can reach the chosen level there. Both answers are read from the circle's
// magnitude on; what may be felt is then kept by `felt_near_home`.
struct NearbyRequests
{
    QByteArray usgs;
    QByteArray emsc;
    NearbyCircle circle;

    bool operator==(const NearbyRequests&) const = default;
};

// The events of `events` below the threshold `min_mag` that may be felt at home at the rule's
// level, in their order; none without a home or with the rule off.
QuakeEventList felt_near_home(const QuakeEventList& events, const NearbyWatch& watch, double min_mag);

// "M6.2+ (last day): 3" for the `threshold` label "M6.2+", with " · near home: 2" while the watch
// is on: the events at or above the threshold and those below it (listed only when they may be
// felt at home).
QString count_text(const QuakeEventList& events, const NearbyWatch& watch, double min_mag,
                   const QString& threshold);

std::optional<NearbyRequests> nearby_requests(const std::optional<GeoPoint>& home, const FeelAlert& rule,
                                              double min_mag, UtcMicros now);

// One agency's list for the merge: the events of its answer and of its answer around home
// (`nearby`, when one was asked) at or above the threshold or below it and likely to be felt at
// home, each identifier once, newest first.
QuakeEventList agency_list_near_home(const QuakeEventList& answer, const QuakeEventList* nearby,
                                     const NearbyWatch& watch, double min_mag);

} // namespace varnholt
