#pragma once

#include "geo/geo_point.h"
#include "monitoring/feel_alert.h"
#include "monitoring/place.h"
#include "platform/http_client.h"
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

// What to ask around the places, if anything: USGS's feed of the last hour once for all of them, and
// EMSC one circle per place that needs one. Every answer is read from the lowest magnitude of the
// circles on; what the places' rules want is then kept by `felt_near_home`.
struct NearbyRequests
{
    QByteArray usgs;
    QList<QByteArray> emsc;
    // The lowest magnitude and the widest radius of the circles.
    NearbyCircle circle;

    bool operator==(const NearbyRequests&) const = default;
};

// The circle around a place that holds every quake below the threshold `min_mag` its rules want: the
// quakes that can reach its chosen level there and those of its regional rule below the threshold
// (at and above it the worldwide answers hold them); absent when it needs none.
std::optional<NearbyCircle> place_circle(const Place& place, double min_mag);

// The events of `events` below the threshold `min_mag` that some place's rules want, in their order;
// none without places or with their rules off.
QuakeEventList felt_near_home(const QuakeEventList& events, const NearbyWatch& watch, double min_mag);

// "M6.2+ (last day): 3" for the `threshold` label "M6.2+", with " · near home: 2" while Home is the
// only place and has a rule on, " · near your places: 4" with more places: the events at or above
// the threshold and those below it (listed only for the places' rules).
QString count_text(const QuakeEventList& events, const NearbyWatch& watch, double min_mag,
                   const QString& threshold);

std::optional<NearbyRequests> nearby_requests(const NearbyWatch& watch, double min_mag, UtcMicros now);

// EMSC's circles, one after the other, as one answer: their events, each identifier once, newest
// first. Whole only when every circle was read whole (the first failure says why); cut before the
// latest origin at which any circle was cut.
QuakeEventList fetch_emsc_circles(HttpClient& http, const QList<QByteArray>& urls, double min_mag,
                                  const StopCheck& stop, AgencyOutcome* outcome);

// One agency's list for the merge: the events of its answer and of its answer around home
// (`nearby`, when one was asked) at or above the threshold or below it and wanted by a place's
// rules, each identifier once, newest first.
QuakeEventList agency_list_near_home(const QuakeEventList& answer, const QuakeEventList* nearby,
                                     const NearbyWatch& watch, double min_mag);

} // namespace varnholt
