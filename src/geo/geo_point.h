#pragma once

namespace varnholt {

// A place on the Earth in decimal degrees: latitude -90 to 90 (north positive), longitude east
// positive.
struct GeoPoint
{
    double lat = 0.0;
    double lon = 0.0;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

} // namespace varnholt
