#include "geo/great_circle.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnholt {

double haversine_km(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double DEG = std::numbers::pi / 180.0;
    const double phi1 = lat1 * DEG;
    const double phi2 = lat2 * DEG;
    const double dphi = (lat2 - lat1) * DEG;
    const double dlambda = (lon2 - lon1) * DEG;
    const double a = std::pow(std::sin(dphi / 2), 2) +
                     std::cos(phi1) * std::cos(phi2) * std::pow(std::sin(dlambda / 2), 2);
    // Near-antipodal points can round `a` just above 1, where asin has no value.
    return 2 * EARTH_RADIUS_KM * std::asin(std::sqrt(std::clamp(a, 0.0, 1.0)));
}

} // namespace varnholt
