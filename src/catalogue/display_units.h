#pragma once

#include "catalogue/quake_event.h"
#include "geo/geo_point.h"

#include <QString>
#include <QTimeZone>
#include <optional>

namespace varnholt {

// How the windows show times and distances. The quake log and its export are not displays: they
// keep UTC and kilometres whatever is chosen here.
struct DisplayUnits
{
    // Times in the system's zone with its abbreviation instead of UTC.
    bool local_time = false;
    // Distances in statute miles instead of kilometres.
    bool miles = false;

    bool operator==(const DisplayUnits&) const = default;
};

inline constexpr double KM_PER_MILE = 1.609344;

// "%Y-%m-%d %H:%M:%S" of the instant in `zone`, then a blank and the zone's abbreviation at that
// instant ("2024-05-01 14:05:00 NZST"); in UTC the text of `format_time_utc`. "-" when absent.
QString format_time_in_zone(std::optional<UtcMicros> dt, const QTimeZone& zone);

// The zone the windows show times in: UTC, or the system's zone.
QTimeZone display_zone(const DisplayUnits& units);

// An instant, or an event's time (`time_dt`, else `time_ms`), as the windows show it.
QString display_time(std::optional<UtcMicros> dt, const DisplayUnits& units);
QString display_event_time(const QuakeEvent& event, const DisplayUnits& units);

// A time as the quake log writes it ("2024-05-01 02:05:00 UTC") in the windows' zone; any other
// text unchanged.
QString display_logged_utc_time(const QString& logged, const DisplayUnits& units);

// A column or row title for times: "{base} (UTC)" or "{base} (local)".
QString time_title(const QString& base, const DisplayUnits& units);

// The widest time text the windows may show, for sizing columns.
QString time_width_sample(const DisplayUnits& units);

// "km" or "mi".
QString distance_unit_text(const DisplayUnits& units);
// A distance in whole units with "," between thousands: "2,340 km", "1,454 mi".
QString distance_text(double km, const DisplayUnits& units);

// The choice the windows follow, made at start from the settings and on every Apply of the
// settings dialog. Read and set on the GUI thread only.
const DisplayUnits& display_units();
void set_display_units(const DisplayUnits& units);

// Where a place lies from home: "2,340 km NW of home", the distance rounded to whole kilometres
// and the direction the initial bearing from home. "Less than 1 km from home" when it rounds to
// zero; "20,015 km from home, on the opposite side of the Earth" at the antipode, where every
// direction leads there. From a pole every place lies S (north pole) or N (south pole). In miles
// when `units` say so ("1,454 mi NW of home"); the antipode is decided in kilometres either way.
QString home_distance_text(GeoPoint home, GeoPoint place, const DisplayUnits& units = {});

} // namespace varnholt
