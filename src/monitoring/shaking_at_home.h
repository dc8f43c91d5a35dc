#pragma once

#include "catalogue/quake_event.h"
#include "geo/geo_point.h"

#include <QString>
#include <optional>

namespace varnholt {

// Focal depth assumed when an event gives none, in km.
inline constexpr double DEFAULT_FOCAL_DEPTH_KM = 10.0;
// The shallowest focus the estimate takes: a shallower reported depth counts as this. A point source
// nearer than a few kilometres says nothing sensible (at no distance the estimate would grow without
// bound), and agencies report 0 or 1 km for depths they could not resolve.
inline constexpr double SHALLOWEST_FOCAL_DEPTH_KM = 5.0;

// The intensity levels shown, on the modified Mercalli scale.
inline constexpr int INTENSITY_LEVEL_MIN = 1;
inline constexpr int INTENSITY_LEVEL_MAX = 10;

// Median modified Mercalli intensity and its standard deviation.
struct IntensityPrediction
{
    double mmi = 0.0;
    double sigma = 0.0;
};

// The intensity expected at a hypocentral distance from a quake of magnitude `mag` in active crust,
// after Allen, Wald & Worden (2012), hypocentral form: a point source on average ground.
IntensityPrediction predict_intensity(double mag, double hypocentral_km);

// Straight-line distance to the focus: an absent or non-finite depth counts as 10 km, one shallower
// than the shallowest focus the estimate takes counts as that.
double hypocentral_km(double epicentral_km, std::optional<double> depth_km);

// A median intensity as a whole level: rounded to the nearest, held within I to X.
int intensity_level(double mmi);

// The shaking a quake is expected to bring to a place: the level and the range within one
// standard deviation.
struct ShakingAtHome
{
    IntensityPrediction prediction;
    int level = INTENSITY_LEVEL_MIN;
    int likely_low = INTENSITY_LEVEL_MIN;
    int likely_high = INTENSITY_LEVEL_MIN;
};

// Absent without a home, without an epicentre or with a magnitude that is not a finite number.
std::optional<ShakingAtHome> shaking_at_home(const QuakeEvent& event, const std::optional<GeoPoint>& home);

// The level at a given distance and depth, as `shaking_at_home` works it out.
ShakingAtHome shaking_at_distance(double mag, double epicentral_km, std::optional<double> depth_km);

// "IV" for 4.
QString roman_level(int level);
// The words of the USGS scale for a level: "not felt", "weak", "light", ... "extreme".
QString level_words(int level);

// "IV (light) · likely III–V"; "not felt" below II.
QString shaking_level_text(const ShakingAtHome& shaking);
// "Expected at home: " and the level text.
QString shaking_at_home_text(const ShakingAtHome& shaking);

// What the estimate leaves out, for the tooltip of every place that shows it.
extern const QString SHAKING_AT_HOME_CAVEAT;

} // namespace varnholt
