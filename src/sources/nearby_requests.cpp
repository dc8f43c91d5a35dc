#include "sources/nearby_requests.h"

#include "catalogue/agency_merge.h"
#include "catalogue/event_helpers.h"
#include "catalogue/service_hosts.h"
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
        if (feel_alert_due(watch.rule, event, watch.home, min_mag))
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
    if (watch.home && watch.rule.enabled)
        text += QStringLiteral(" · near home: %1").arg(near_home);
    return text;
}

std::optional<NearbyRequests> nearby_requests(const std::optional<GeoPoint>& home, const FeelAlert& rule,
                                              double min_mag, UtcMicros now)
{
    if (!home || !rule.enabled)
        return std::nullopt;
    const std::optional<NearbyCircle> circle = nearby_circle(min_mag, rule.level);
    if (!circle)
        return std::nullopt;
    return NearbyRequests{USGS_FEED_ALL_HOUR, emsc_nearby_url(*home, *circle, now), *circle};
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
        if (magnitude_passes(event.mag, min_mag) || feel_alert_due(watch.rule, event, watch.home, min_mag))
            add(event);
    }
    // The answer around home reaches below USGS's worldwide feed at a low threshold: what it holds
    // at the threshold is listed too.
    if (nearby) {
        for (const QuakeEvent& event : *nearby) {
            if (magnitude_passes(event.mag, min_mag) ||
                feel_alert_due(watch.rule, event, watch.home, min_mag))
                add(event);
        }
    }
    sort_newest_first(list);
    return list;
}

} // namespace varnholt
