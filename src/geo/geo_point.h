#pragma once

#include "catalogue/quake_event.h"

#include <cmath>
#include <optional>

namespace varnholt {

// A place on the Earth in decimal degrees: latitude -90 to 90 (north positive), longitude east
// positive.
struct GeoPoint
{
    double lat = 0.0;
    double lon = 0.0;

    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

// The epicentre of an event; absent unless both coordinates are there and finite, since feeds can
// carry NaN or Infinity and no distance, bearing or pixel can be made of those.
inline std::optional<GeoPoint> event_point(const QuakeEvent& event)
{
    if (!event.lat || !event.lon || !std::isfinite(event.lat->value) || !std::isfinite(event.lon->value))
        return std::nullopt;
    return GeoPoint{event.lat->value, event.lon->value};
}

} // namespace varnholt
