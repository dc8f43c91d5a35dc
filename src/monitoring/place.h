#pragma once

#include "geo/geo_point.h"
#include "monitoring/feel_alert.h"

#include <QList>
#include <QString>
#include <optional>

namespace varnholt {

// At most this many places are watched.
inline constexpr int PLACES_MAX = 10;
// Limits of a place's regional rule (both ends included).
inline constexpr double REGION_MAG_LOWEST = 0.0;
inline constexpr double REGION_MAG_HIGHEST = 9.9;
inline constexpr double REGION_RADIUS_MIN_KM = 10.0;
inline constexpr double REGION_RADIUS_MAX_KM = 2000.0;

// "Any quake of M ≥ x within R km" of a place.
struct RegionRule
{
    bool enabled = false;
    double min_mag = 4.0;
    double radius_km = 300.0;

    bool operator==(const RegionRule&) const = default;
};

// A place the user cares about, with its own rules: the quakes that may be felt there from a
// chosen level on, and the quakes of a magnitude within a distance.
struct Place
{
    QString name;
    GeoPoint point;
    FeelAlert feel{};
    RegionRule region{};

    bool operator==(const Place&) const = default;
};

using PlaceList = QList<Place>;

// The places watched for quakes below the worldwide threshold, each with its rules; no places, no
// looking.
struct NearbyWatch
{
    PlaceList places;

    bool operator==(const NearbyWatch&) const = default;
};

// The watch of a single home and its rule for felt quakes, as earlier versions kept them: the one
// place "Home", or no place without a home.
NearbyWatch home_watch(const std::optional<GeoPoint>& home, const FeelAlert& rule);

// A name for a new place that no place of `places` has, regardless of case: "Home" while no place
// has it, else "Place {n}" from the number the new place would have in the list.
QString new_place_name(const PlaceList& places);

// The place called "Home" in the list, if there is one.
const Place* find_home(const PlaceList& places);
Place* find_home(PlaceList& places);

// Whether the list says no more than a home of earlier versions did: no place, or "Home" alone. The
// windows then show what they always showed about home.
bool home_only(const PlaceList& places);

// Whether any place has a rule switched on.
bool watch_has_rules(const NearbyWatch& watch);

// The name of the place that a single home of earlier versions becomes.
extern const QString HOME_PLACE_NAME;

// The one place that a home and its rule for felt quakes stand for: "Home".
Place home_place(GeoPoint home, const FeelAlert& feel);

// Why a list of places cannot be kept, in words for the user; empty when it can. Names must be
// non-empty (blanks around them do not count) and unique regardless of case, positions on the
// globe, the regional rule within its limits, and at most `PLACES_MAX` places.
QString place_list_problem(const PlaceList& places);

} // namespace varnholt
