#pragma once

#include "catalogue/display_units.h"
#include "geo/geo_point.h"

#include <QString>

namespace varnholt {

// Initial great-circle bearing from `from` to `to` in degrees, 0 north, clockwise, in [0, 360).
double initial_bearing_deg(GeoPoint from, GeoPoint to);

// One of the eight compass points "N", "NE", "E", "SE", "S", "SW", "W", "NW" for a bearing.
QString compass_point(double bearing_deg);

// A whole number with "," between groups of three digits: 2340 -> "2,340".
QString grouped_number(long long value);

// Where a place lies from home: "2,340 km NW of home", the distance rounded to whole kilometres
// and the direction the initial bearing from home. "Less than 1 km from home" when it rounds to
// zero; "20,015 km from home, on the opposite side of the Earth" at the antipode, where every
// direction leads there. From a pole every place lies S (north pole) or N (south pole). In miles
// when `units` say so ("1,454 mi NW of home"); the antipode is decided in kilometres either way.
QString home_distance_text(GeoPoint home, GeoPoint place, const DisplayUnits& units = {});

} // namespace varnholt
