#pragma once

#include "catalogue/quake_event.h"
#include "geo/geo_point.h"

#include <QString>
#include <optional>

namespace varnholt {

// The levels a user can choose to be alerted at.
inline constexpr int FEEL_ALERT_LEVEL_LOWEST = 2;
inline constexpr int FEEL_ALERT_LEVEL_HIGHEST = 6;

// Whether quakes below the worldwide threshold are alerted when they may be felt at home, and
// from which expected level on. Only ever in force with a home.
struct FeelAlert
{
    bool enabled = true;
    int level = 3;

    bool operator==(const FeelAlert&) const = default;
};

// Where to tell the agency the quake was felt: USGS's "Did you feel it?" form for a USGS event,
// else the event's own page. Outside data: open it only as a web link.
QString felt_report_link(const QuakeEvent& event);

// Whether a quake below the worldwide threshold `min_mag` is expected to reach the chosen level at
// home; false at and above the threshold, which alerts on its own, and without a home, an
// epicentre or a finite magnitude.
bool feel_alert_due(const FeelAlert& rule, const QuakeEvent& event, const std::optional<GeoPoint>& home,
                    double min_mag);
// The same for a quake of `mag` at `epicentral_km` from home; an absent depth counts as 10 km.
bool feel_alert_due(const FeelAlert& rule, double mag, double epicentral_km, std::optional<double> depth_km,
                    double min_mag);

// The area in which a quake below the threshold can reach the level at home: from `min_mag` (one
// decimal, rounded down) up, within `radius_km` (whole kilometres, rounded up) of home.
struct NearbyCircle
{
    double min_mag = 0.0;
    double radius_km = 0.0;

    bool operator==(const NearbyCircle&) const = default;
};

// At most this far: farther quakes below any sensible threshold are not felt.
inline constexpr double NEARBY_RADIUS_MAX_KM = 1000.0;

// The smallest magnitude that reaches `level` right above home at the shallowest focus the estimate
// takes, and the largest distance at which a quake of the threshold's magnitude at that focus still
// reaches it; absent when no quake below the threshold can reach the level.
std::optional<NearbyCircle> nearby_circle(double min_mag, int level);

} // namespace varnholt
