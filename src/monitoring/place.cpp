/*
 * Builds, searches and checks the list of watched places, keeping no state of its own. The place
 * for home is an ordinary entry recognised by its name alone, so renaming it makes it a place like
 * the others. `new_place_name` and `place_list_problem` compare names in the same loose way, while
 * `find_home` and `home_only` want the exact name.
 */
#include "monitoring/place.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace varnholt {

const QString HOME_PLACE_NAME = QStringLiteral("Home");

Place home_place(GeoPoint home, const FeelAlert& feel)
{
    // The regional rule keeps its defaults: M 4.0 within 300 km, switched off.
    return Place{.name = HOME_PLACE_NAME, .point = home, .feel = feel, .region = {}};
}

NearbyWatch home_watch(const std::optional<GeoPoint>& home, const FeelAlert& rule)
{
    return home ? NearbyWatch{{home_place(*home, rule)}} : NearbyWatch{};
}

QString new_place_name(const PlaceList& places)
{
    const auto taken = [&places](const QString& name) {
        return std::any_of(places.begin(), places.end(), [&name](const Place& place) {
            // Compares as `place_list_problem` does, so that a proposed name is not refused there
            // as a duplicate.
            return place.name.trimmed().compare(name, Qt::CaseInsensitive) == 0;
        });
    };
    if (!taken(HOME_PLACE_NAME))
        return HOME_PLACE_NAME;
    // Counts up from the new place's number: with "Home" and "Place 3" in the list it starts at 3,
    // finds that taken and gives "Place 4".
    for (qsizetype n = places.size() + 1;; ++n) {
        const QString name = QStringLiteral("Place %1").arg(n);
        if (!taken(name))
            return name;
    }
}

const Place* find_home(const PlaceList& places)
{
    const auto at = std::find_if(places.begin(), places.end(),
                                 [](const Place& place) { return place.name == HOME_PLACE_NAME; });
    return at == places.end() ? nullptr : &*at;
}

Place* find_home(PlaceList& places)
{
    // A non-const `begin()` detaches the list from its copies, so a change through the result
    // touches this list only. The pointer holds until the list is changed.
    const auto at = std::find_if(places.begin(), places.end(),
                                 [](const Place& place) { return place.name == HOME_PLACE_NAME; });
    return at == places.end() ? nullptr : &*at;
}

bool home_only(const PlaceList& places)
{
    return places.isEmpty() || (places.size() == 1 && places.first().name == HOME_PLACE_NAME);
}

bool watch_has_rules(const NearbyWatch& watch)
{
    for (const Place& place : watch.places)
        if (place.feel.enabled || place.region.enabled)
            return true;
    return false;
}

QString place_list_problem(const PlaceList& places)
{
    // The checks stop at the first problem, so the user is told of one at a time.
    if (places.size() > PLACES_MAX)
        return QStringLiteral("At most %1 places can be watched.").arg(PLACES_MAX);
    QSet<QString> names;
    for (const Place& place : places) {
        const QString name = place.name.trimmed();
        if (name.isEmpty())
            return QStringLiteral("Every place needs a name.");
        // Case folding makes "Home" and " home " the same name, the blanks having been trimmed
        // above.
        if (names.contains(name.toCaseFolded()))
            return QStringLiteral("Two places are called \u201c%1\u201d: each needs a name of its own.")
                .arg(name);
        names.insert(name.toCaseFolded());
        const GeoPoint& at = place.point;
        // NaN is below and above nothing, so the range tests alone would let it through.
        if (!std::isfinite(at.lat) || !std::isfinite(at.lon) || at.lat < -90.0 || at.lat > 90.0 ||
            at.lon < -180.0 || at.lon > 180.0)
            return QStringLiteral(
                       "\u201c%1\u201d lies off the globe: latitude -90 to 90, longitude -180 to 180.")
                .arg(name);
        if (place.feel.level < FEEL_ALERT_LEVEL_LOWEST || place.feel.level > FEEL_ALERT_LEVEL_HIGHEST)
            return QStringLiteral("\u201c%1\u201d: the level felt must be II to VI.").arg(name);
        const RegionRule& region = place.region;
        // Written as "not within" so that NaN, which fails both comparisons, is refused too. The
        // limits hold even while the rule is switched off.
        if (!(region.min_mag >= REGION_MAG_LOWEST && region.min_mag <= REGION_MAG_HIGHEST))
            return QStringLiteral("\u201c%1\u201d: the magnitude must be 0 to 9.9.").arg(name);
        if (!(region.radius_km >= REGION_RADIUS_MIN_KM && region.radius_km <= REGION_RADIUS_MAX_KM))
            return QStringLiteral("\u201c%1\u201d: the distance must be 10 to 2,000 km.").arg(name);
    }
    return {};
}

} // namespace varnholt
