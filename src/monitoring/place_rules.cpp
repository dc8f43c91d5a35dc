/*
 * Works out which watched places a quake concerns and puts that into words. `places_matched`
 * applies each place's own rules, while `shaking_at_places` estimates the shaking whether or not a
 * rule is switched on, and the texts are built from the latter. Results name a place by its index,
 * so they are good only with the list they were made from. A quake without a position or a finite
 * magnitude matches no place and gives no text.
 */
#include "monitoring/place_rules.h"

#include "catalogue/agency.h"
#include "catalogue/event_helpers.h"
#include "geo/great_circle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace varnholt {

namespace {

// The lowest level that is felt at all.
constexpr int FELT_LEVEL = 2;

} // namespace

QList<PlaceMatch> places_matched(const PlaceList& places, const QuakeEvent& event)
{
    QList<PlaceMatch> matches;
    const std::optional<GeoPoint> epicentre = event_point(event);
    if (!epicentre || !std::isfinite(event.mag))
        return matches;
    // A missing depth is passed on as missing rather than as zero, which would mean a quake at the
    // surface.
    const std::optional<double> depth =
        event.depth_km ? std::optional<double>(event.depth_km->value) : std::nullopt;
    for (int i = 0; i < places.size(); ++i) {
        const Place& place = places[i];
        const double km = haversine_km(place.point.lat, place.point.lon, epicentre->lat, epicentre->lon);
        PlaceMatch match{.index = i, .felt = false, .region = false};
        // The worldwide threshold plays no part here: every magnitude is below infinity.
        match.felt =
            feel_alert_due(place.feel, event.mag, km, depth, std::numeric_limits<double>::infinity());
        // Both limits count as inside. With M 4.0 within 300 km, an M 4.2 at 250 km matches and
        // one at 310 km does not. This rule is tested apart from the felt one, so a match can
        // carry both.
        match.region = place.region.enabled && magnitude_passes(event.mag, place.region.min_mag) &&
                       km <= place.region.radius_km;
        if (match.felt || match.region)
            matches.append(match);
    }
    return matches;
}

bool place_rule_due(const PlaceList& places, const QuakeEvent& event, double min_mag)
{
    // Only quakes below the worldwide threshold need a place's rule. At a threshold of 5.0 an M
    // 4.2 that matches a place is due, while an M 5.0 is not, however near. The magnitude is
    // tested first, which spares the distances for larger quakes.
    return std::isfinite(event.mag) && event.mag < min_mag && !places_matched(places, event).isEmpty();
}

QList<ShakingAtPlace> shaking_at_places(const PlaceList& places, const QuakeEvent& event)
{
    QList<ShakingAtPlace> felt;
    const std::optional<GeoPoint> epicentre = event_point(event);
    if (!epicentre || !std::isfinite(event.mag))
        return felt;
    const std::optional<double> depth =
        event.depth_km ? std::optional<double>(event.depth_km->value) : std::nullopt;
    for (int i = 0; i < places.size(); ++i) {
        const double km =
            haversine_km(places[i].point.lat, places[i].point.lon, epicentre->lat, epicentre->lon);
        const ShakingAtHome shaking = shaking_at_distance(event.mag, km, depth);
        if (shaking.level >= FELT_LEVEL)
            felt.append(ShakingAtPlace{.index = i, .km = km, .shaking = shaking});
    }
    // Strongest first, then nearest: IV at 80 km, V at 120 km and IV at 40 km become V, IV at 40
    // km, IV at 80 km. Full ties keep the order of the user's list.
    std::stable_sort(felt.begin(), felt.end(), [](const ShakingAtPlace& a, const ShakingAtPlace& b) {
        if (a.shaking.level != b.shaking.level)
            return a.shaking.level > b.shaking.level;
        return a.km < b.km;
    });
    return felt;
}

std::optional<int> strongest_level_at_places(const PlaceList& places, const QuakeEvent& event)
{
    const QList<ShakingAtPlace> felt = shaking_at_places(places, event);
    // Relies on the order of `shaking_at_places`, whose first entry has the highest level.
    return felt.isEmpty() ? std::nullopt : std::optional<int>(felt.first().shaking.level);
}

QStringList place_reach_texts(const PlaceList& places, const QuakeEvent& event, const DisplayUnits& units)
{
    QStringList texts;
    for (const ShakingAtPlace& at : shaking_at_places(places, event))
        texts.append(places[at.index].name + QLatin1Char(' ') + distance_text(at.km, units) +
                     QStringLiteral(" \u00b7 ") + roman_level(at.shaking.level));
    return texts;
}

QString felt_at_places_line(const PlaceList& places, const QuakeEvent& event)
{
    // An empty line means that nothing can be said, which has to stay distinct from the "not felt"
    // below, a result of the estimate.
    if (places.isEmpty() || !event_point(event) || !std::isfinite(event.mag))
        return {};
    const QList<ShakingAtPlace> felt = shaking_at_places(places, event);
    if (felt.isEmpty())
        return QStringLiteral("not felt at your places");
    QStringList names;
    for (const ShakingAtPlace& at : felt)
        names.append(places[at.index].name + QStringLiteral(" (") + roman_level(at.shaking.level) +
                     QLatin1Char(')'));
    return QStringLiteral("May be felt at ") + names.join(QStringLiteral(", "));
}

QString place_heading(const Place& place)
{
    // A place called "Home" gives "EARTHQUAKE NEAR HOME" after the warning sign.
    return QStringLiteral("\u26a0 EARTHQUAKE NEAR ") + place.name.toUpper();
}

} // namespace varnholt
