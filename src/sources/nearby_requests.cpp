#include "sources/nearby_requests.h"

#include "catalogue/agency_merge.h"
#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
#include "monitoring/place_rules.h"
#include "platform/form_encoding.h"
#include "platform/number_text.h"
#include "sources/emsc/emsc_feed.h"

#include <QSet>
#include <cmath>
#include <numbers>

namespace varnholt {

const QByteArray USGS_FEED_ALL_HOUR =
    QByteArray("https://") + USGS_HOST + "/earthquakes/feed/v1.0/summary/all_hour.geojson";

namespace {

constexpr double KM_PER_DEGREE = EARTH_RADIUS_KM * std::numbers::pi / 180.0;

// Three decimals (about 100 m) are plenty for a circle hundreds of kilometres wide.
QString coordinate_text(double degrees)
{
    return fixed_text(degrees, 3);
}

// Rounded up, so that the asked circle holds the whole computed one.
QString radius_degrees_text(double radius_km)
{
    return fixed_text(std::ceil(radius_km / KM_PER_DEGREE * 1000.0) / 1000.0, 3);
}

QString start_text(UtcMicros now)
{
    return format_utc(now - EMSC_WINDOW_US, QStringLiteral("%Y-%m-%dT%H:%M:%S"));
}

} // namespace

QByteArray emsc_nearby_url(GeoPoint home, const NearbyCircle& circle, UtcMicros now)
{
    return url_with_query(EMSC_FDSN, {{QStringLiteral("latitude"), coordinate_text(home.lat)},
                                      {QStringLiteral("longitude"), coordinate_text(home.lon)},
                                      {QStringLiteral("maxradius"), radius_degrees_text(circle.radius_km)},
                                      {QStringLiteral("minmagnitude"), fixed_text(circle.min_mag, 1)},
                                      {QStringLiteral("starttime"), start_text(now)},
                                      {QStringLiteral("format"), QStringLiteral("json")},
                                      {QStringLiteral("limit"), QString::number(NEARBY_LIMIT)},
                                      {QStringLiteral("orderby"), QStringLiteral("time")}});
}

QuakeEventList felt_near_home(const QuakeEventList& events, const NearbyWatch& watch, double min_mag)
{
    QuakeEventList felt;
    for (const QuakeEvent& event : events) {
        if (place_rule_due(watch.places, event, min_mag))
            felt.append(event);
    }
    return felt;
}

QString count_text(const QuakeEventList& events, const NearbyWatch& watch, double min_mag,
                   const QString& threshold)
{
    qsizetype near_home = 0;
    for (const QuakeEvent& event : events) {
        if (event.mag < min_mag)
            ++near_home;
    }
    QString text = QStringLiteral("%1 (last day): %2").arg(threshold).arg(events.size() - near_home);
    const bool home_only = watch.places.size() == 1 && find_home(watch.places);
    if (watch_has_rules(watch))
        text += (home_only ? QStringLiteral(" · near home: %1") : QStringLiteral(" · near your places: %1"))
                    .arg(near_home);
    return text;
}

std::optional<NearbyCircle> place_circle(const Place& place, double min_mag)
{
    std::optional<NearbyCircle> circle =
        place.feel.enabled ? nearby_circle(min_mag, place.feel.level) : std::nullopt;
    const RegionRule& region = place.region;
    if (region.enabled && std::isfinite(min_mag) && region.min_mag < min_mag) {
        // As the circle for felt quakes: one decimal rounded down, whole kilometres rounded up.
        const NearbyCircle wanted{std::floor(region.min_mag * 10.0 + 1e-9) / 10.0,
                                  std::ceil(region.radius_km)};
        circle = circle ? NearbyCircle{std::min(circle->min_mag, wanted.min_mag),
                                       std::max(circle->radius_km, wanted.radius_km)}
                        : wanted;
    }
    return circle;
}

std::optional<NearbyRequests> nearby_requests(const NearbyWatch& watch, double min_mag, UtcMicros now)
{
    std::optional<NearbyRequests> requests;
    for (const Place& place : watch.places) {
        const std::optional<NearbyCircle> circle = place_circle(place, min_mag);
        if (!circle)
            continue;
        if (!requests)
            requests = NearbyRequests{USGS_FEED_ALL_HOUR, {}, *circle};
        requests->emsc.append(emsc_nearby_url(place.point, *circle, now));
        requests->circle.min_mag = std::min(requests->circle.min_mag, circle->min_mag);
        requests->circle.radius_km = std::max(requests->circle.radius_km, circle->radius_km);
    }
    return requests;
}

QuakeEventList fetch_emsc_circles(HttpClient& http, const QList<QByteArray>& urls, double min_mag,
                                  const StopCheck& stop, AgencyOutcome* outcome)
{
    QuakeEventList events;
    QSet<QString> ids;
    AgencyOutcome all{.ok = true, .error = {}, .at = 0, .cut_before = {}};
    for (const QByteArray& url : urls) {
        AgencyOutcome one;
        for (const QuakeEvent& event : fetch_emsc_query(http, url, min_mag, NEARBY_LIMIT, stop, &one)) {
            if (!ids.contains(event.id)) {
                ids.insert(event.id);
                events.append(event);
            }
        }
        if (!one.ok && all.ok) {
            all.ok = false;
            all.error = one.error;
        }
        all.at = one.at;
        if (one.cut_before && (!all.cut_before || *one.cut_before > *all.cut_before))
            all.cut_before = one.cut_before;
    }
    sort_newest_first(events);
    if (outcome)
        *outcome = all;
    return events;
}

QuakeEventList agency_list_near_home(const QuakeEventList& answer, const QuakeEventList* nearby,
                                     const NearbyWatch& watch, double min_mag)
{
    QuakeEventList list;
    QSet<QString> ids;
    const auto add = [&](const QuakeEvent& event) {
        if (ids.contains(event.id))
            return;
        ids.insert(event.id);
        list.append(event);
    };
    for (const QuakeEvent& event : answer) {
        if (magnitude_passes(event.mag, min_mag) || place_rule_due(watch.places, event, min_mag))
            add(event);
    }
    // The answer around home reaches below USGS's worldwide feed at a low threshold: what it holds
    // at the threshold is listed too.
    if (nearby) {
        for (const QuakeEvent& event : *nearby) {
            if (magnitude_passes(event.mag, min_mag) || place_rule_due(watch.places, event, min_mag))
                add(event);
        }
    }
    sort_newest_first(list);
    return list;
}

} // namespace varnholt
