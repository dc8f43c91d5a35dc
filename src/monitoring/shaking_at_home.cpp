#include "monitoring/shaking_at_home.h"

#include "catalogue/event_helpers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace varnholt {

const QString SHAKING_AT_HOME_CAVEAT =
    QStringLiteral("an estimate for average ground; local soil and the fault's extent can change it a lot");

namespace {

// Coefficients of the hypocentral-distance equation for active crust.
constexpr double C0 = 2.085;
constexpr double C1 = 1.428;
constexpr double C2 = -1.402;
constexpr double C4 = 0.078;
constexpr double M1 = -0.209;
constexpr double M2 = 2.042;
// Beyond this distance the attenuation flattens (the c4 term).
constexpr double FAR_KM = 50.0;
// The spread shrinks from s1 + s2 near the source to s1 far away, over a distance of about s3.
constexpr double S1 = 0.82;
constexpr double S2 = 0.37;
constexpr double S3 = 22.9;

int clamp_level(long level)
{
    return int(std::clamp<long>(level, INTENSITY_LEVEL_MIN, INTENSITY_LEVEL_MAX));
}

} // namespace

IntensityPrediction predict_intensity(double mag, double hypocentral_km)
{
    // The near-source saturation term grows with the magnitude, as a larger rupture spreads the
    // shaking over a larger area.
    const double rm = M1 + M2 * std::exp(mag - 5.0);
    const double far = hypocentral_km > FAR_KM ? C4 * std::log(hypocentral_km / FAR_KM) : 0.0;
    const double mmi =
        C0 + C1 * mag + C2 * std::log(std::sqrt(hypocentral_km * hypocentral_km + rm * rm)) + far;
    const double ratio = hypocentral_km / S3;
    return {mmi, S1 + S2 / (1.0 + ratio * ratio)};
}

double hypocentral_km(double epicentral_km, std::optional<double> depth_km)
{
    const double depth = depth_km && std::isfinite(*depth_km)
                             ? std::max(std::fabs(*depth_km), SHALLOWEST_FOCAL_DEPTH_KM)
                             : DEFAULT_FOCAL_DEPTH_KM;
    return std::hypot(epicentral_km, depth);
}

int intensity_level(double mmi)
{
    if (std::isnan(mmi))
        return INTENSITY_LEVEL_MIN;
    return clamp_level(std::lround(std::clamp(mmi, -100.0, 100.0)));
}

ShakingAtHome shaking_at_distance(double mag, double epicentral_km, std::optional<double> depth_km)
{
    ShakingAtHome shaking;
    shaking.prediction = predict_intensity(mag, hypocentral_km(epicentral_km, depth_km));
    shaking.level = intensity_level(shaking.prediction.mmi);
    shaking.likely_low = intensity_level(shaking.prediction.mmi - shaking.prediction.sigma);
    shaking.likely_high = intensity_level(shaking.prediction.mmi + shaking.prediction.sigma);
    return shaking;
}

std::optional<ShakingAtHome> shaking_at_home(const QuakeEvent& event, const std::optional<GeoPoint>& home)
{
    const std::optional<GeoPoint> epicentre = event_point(event);
    if (!home || !epicentre || !std::isfinite(event.mag))
        return std::nullopt;
    const double distance = haversine_km(home->lat, home->lon, epicentre->lat, epicentre->lon);
    if (!std::isfinite(distance))
        return std::nullopt;
    std::optional<double> depth;
    if (event.depth_km)
        depth = event.depth_km->value;
    return shaking_at_distance(event.mag, distance, depth);
}

QString roman_level(int level)
{
    static const std::array<const char*, 10> NUMERALS{"I",  "II",  "III",  "IV", "V",
                                                      "VI", "VII", "VIII", "IX", "X"};
    return QLatin1String(NUMERALS[size_t(clamp_level(level) - 1)]);
}

QString level_words(int level)
{
    static const std::array<const char*, 10> WORDS{"not felt", "weak",        "weak",   "light",   "moderate",
                                                   "strong",   "very strong", "severe", "violent", "extreme"};
    return QLatin1String(WORDS[size_t(clamp_level(level) - 1)]);
}

QString shaking_level_text(const ShakingAtHome& shaking)
{
    if (shaking.level < 2)
        return QStringLiteral("not felt");
    QString likely = roman_level(shaking.likely_low);
    if (shaking.likely_high != shaking.likely_low)
        likely += QStringLiteral("–") + roman_level(shaking.likely_high);
    return QStringLiteral("%1 (%2) · likely %3")
        .arg(roman_level(shaking.level), level_words(shaking.level), likely);
}

QString shaking_at_home_text(const ShakingAtHome& shaking)
{
    return QStringLiteral("Expected at home: ") + shaking_level_text(shaking);
}

} // namespace varnholt
