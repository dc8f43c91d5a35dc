#include "catalogue/display_units.h"

#include "catalogue/event_helpers.h"
#include "geo/home_direction.h"

#include <QDateTime>
#include <cmath>
#include <numbers>

namespace varnholt {

namespace {

DisplayUnits current_units;

// Milliseconds of an instant, rounded down, as the seconds of the UTC text are.
qint64 floor_ms(UtcMicros micros)
{
    return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
}

} // namespace

QString format_time_in_zone(std::optional<UtcMicros> dt, const QTimeZone& zone)
{
    if (!dt)
        return QStringLiteral("-");
    if (!zone.isValid() || zone == QTimeZone::utc())
        return format_time_utc(dt);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(floor_ms(*dt), zone);
    // Digits only, so the text is the same in every locale.
    return at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ') + zone.abbreviation(at);
}

QTimeZone display_zone(const DisplayUnits& units)
{
    return units.local_time ? QTimeZone::systemTimeZone() : QTimeZone::utc();
}

QString display_time(std::optional<UtcMicros> dt, const DisplayUnits& units)
{
    if (!units.local_time)
        return format_time_utc(dt);
    return format_time_in_zone(dt, display_zone(units));
}

QString display_event_time(const QuakeEvent& event, const DisplayUnits& units)
{
    if (!units.local_time)
        return format_event_time(event);
    if (event.time_dt)
        return display_time(event.time_dt, units);
    if (event.time_ms)
        return display_time(ms_to_dt(static_cast<double>(*event.time_ms)), units);
    return QStringLiteral("-");
}

QString display_logged_utc_time(const QString& logged, const DisplayUnits& units)
{
    if (!units.local_time || !logged.endsWith(QLatin1String(" UTC")))
        return logged;
    const std::optional<UtcMicros> dt =
        _parse_iso_to_dt(logged.chopped(4).replace(QLatin1Char(' '), QLatin1Char('T')));
    return dt ? display_time(dt, units) : logged;
}

QString time_title(const QString& base, const DisplayUnits& units)
{
    return base + (units.local_time ? QStringLiteral(" (local)") : QStringLiteral(" (UTC)"));
}

QString time_width_sample(const DisplayUnits& units)
{
    // Zone abbreviations run to five letters or a "+0530" offset.
    return units.local_time ? QStringLiteral("0000-00-00 00:00:00 +0000")
                            : QStringLiteral("0000-00-00 00:00:00 UTC");
}

QString distance_unit_text(const DisplayUnits& units)
{
    return units.miles ? QStringLiteral("mi") : QStringLiteral("km");
}

QString distance_text(double km, const DisplayUnits& units)
{
    const double value = units.miles ? km / KM_PER_MILE : km;
    return grouped_number(std::llround(value)) + QLatin1Char(' ') + distance_unit_text(units);
}

const DisplayUnits& display_units()
{
    return current_units;
}

void set_display_units(const DisplayUnits& units)
{
    current_units = units;
}

QString home_distance_text(GeoPoint home, GeoPoint place, const DisplayUnits& units)
{
    const double km = haversine_km(home.lat, home.lon, place.lat, place.lon);
    const long long rounded = std::llround(km);
    const QString unit = distance_unit_text(units);
    if (std::llround(units.miles ? km / KM_PER_MILE : km) == 0)
        return QStringLiteral("Less than 1 %1 from home").arg(unit);
    // Half the circumference, rounded: every place this far is the antipode or within 1 km of it.
    const long long half_way = std::llround(std::numbers::pi * EARTH_RADIUS_KM);
    if (rounded >= half_way)
        return distance_text(km, units) + QStringLiteral(" from home, on the opposite side of the Earth");
    return distance_text(km, units) + QLatin1Char(' ') + direction_from(home, place) +
           QStringLiteral(" of home");
}

} // namespace varnholt
