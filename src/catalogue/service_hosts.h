#pragma once

// Hosts of the outside services; schemes and paths live with the code that builds each link.
namespace varnholt {

inline constexpr const char USGS_HOST[] = "earthquake.usgs.gov";
inline constexpr const char SEISMIC_PORTAL_HOST[] = "www.seismicportal.eu";
inline constexpr const char EMSC_SITE_HOST[] = "www.emsc-csem.org";
inline constexpr const char GEONET_API_HOST[] = "api.geonet.org.nz";
inline constexpr const char GEONET_SITE_HOST[] = "www.geonet.org.nz";
inline constexpr const char OSM_HOST[] = "www.openstreetmap.org";
inline constexpr const char IRIS_HOST[] = "service.iris.edu";

} // namespace varnholt
