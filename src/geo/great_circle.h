#pragma once

namespace varnholt {

// The radius of the sphere that every distance of the program is measured on.
inline constexpr double EARTH_RADIUS_KM = 6371.0;

// Great-circle distance in km on a sphere of radius EARTH_RADIUS_KM.
double haversine_km(double lat1, double lon1, double lat2, double lon2);

} // namespace varnholt
