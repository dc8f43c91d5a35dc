#pragma once

#include "geo/geo_point.h"

#include <QString>

namespace varnholt {

// Initial great-circle bearing from `from` to `to` in degrees, 0 north, clockwise, in [0, 360).
double initial_bearing_deg(GeoPoint from, GeoPoint to);

// One of the eight compass points "N", "NE", "E", "SE", "S", "SW", "W", "NW" for a bearing.
QString compass_point(double bearing_deg);

// A whole number with "," between groups of three digits: 2340 -> "2,340".
QString grouped_number(long long value);

// The compass point of `to` as seen from `from`: from a pole every place lies S (north pole) or N
// (south pole), where no bearing is defined.
QString direction_from(GeoPoint from, GeoPoint to);

} // namespace varnholt
