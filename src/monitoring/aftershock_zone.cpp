/*
 * Decides from origin time, distance and magnitude whether a quake belongs to an earlier
 * mainshock, and whether it still earns its own alert. The magnitude gives a rupture length and
 * from it a radius, which is compared with the distance between the epicentres. Nothing is stored
 * here: each result depends on the arguments alone.
 */
#include "monitoring/aftershock_zone.h"

#include "geo/great_circle.h"
#include "platform/number_text.h"

#include <algorithm>
#include <cmath>

namespace varnholt {

namespace {

// Magnitudes are given in tenths or hundredths: a difference of exactly 1.5 is within the gap
// even where the decimals have no exact binary form.
constexpr double MAGNITUDE_TOLERANCE = 1e-9;

bool located(const QuakeEvent& quake)
{
    return quake.time_dt && quake.lat && quake.lon;
}

} // namespace

double rupture_length_km(double mag)
{
    return std::pow(10.0, -2.44 + 0.59 * mag);
}

double aftershock_zone_km(double mag)
{
    // M 7.0 gives a rupture of about 49 km and a zone of 98 km; M 5.5 gives 12.8 km, so the
    // minimum of 20 km applies.
    return std::max(AFTERSHOCK_ZONE_MIN_KM, 2.0 * rupture_length_km(mag));
}

bool can_have_aftershocks(const QuakeEvent& quake)
{
    // An infinite magnitude would pass the comparison and make the zone endless.
    return std::isfinite(quake.mag) && quake.mag >= MAINSHOCK_MIN_MAG && located(quake);
}

bool in_aftershock_zone(const QuakeEvent& mainshock, const QuakeEvent& quake)
{
    // These checks must come first, because the optionals are dereferenced below.
    if (!can_have_aftershocks(mainshock) || !located(quake))
        return false;
    const UtcMicros origin = *mainshock.time_dt;
    // The strict lower bound keeps a mainshock out of its own zone.
    if (!(*quake.time_dt > origin && *quake.time_dt <= origin + AFTERSHOCK_WINDOW_US))
        return false;
    return haversine_km(mainshock.lat->value, mainshock.lon->value, quake.lat->value, quake.lon->value) <=
           aftershock_zone_km(mainshock.mag);
}

bool aftershock_alerts(double mainshock_mag, double mag, std::optional<int> strongest_level)
{
    // After M 7.0 this means M 5.5 and up; without a finite magnitude only the expected level
    // decides.
    if (std::isfinite(mag) && mag >= mainshock_mag - AFTERSHOCK_ALERT_MAG_GAP - MAGNITUDE_TOLERANCE)
        return true;
    return strongest_level && *strongest_level >= AFTERSHOCK_ALERT_LEVEL;
}

QString aftershock_tally_text(const QuakeEvent& mainshock, int count)
{
    const QString place = mainshock.place.isEmpty() ? QStringLiteral("Unknown location") : mainshock.place;
    return QStringLiteral("M %1 %2 \u00b7 %3 %4 since")
        .arg(fixed_text(mainshock.mag, 1), place, QString::number(count),
             count == 1 ? QStringLiteral("aftershock") : QStringLiteral("aftershocks"));
}

} // namespace varnholt
