#include "monitoring/feel_alert.h"

#include "catalogue/service_hosts.h"
#include "monitoring/shaking_at_home.h"

#include <QUrl>
#include <cmath>

namespace varnholt {

namespace {

// A median this high rounds to the level.
double level_floor(int level)
{
    return level - 0.5;
}

// At the shallowest focus the estimate takes, where a quake of a given magnitude shakes a place the
// most: the circle then holds every quake that any reported depth could make felt.
double mmi_at(double mag, double epicentral_km)
{
    return predict_intensity(mag, hypocentral_km(epicentral_km, SHALLOWEST_FOCAL_DEPTH_KM)).mmi;
}

} // namespace

QString felt_report_link(const QuakeEvent& event)
{
    // A merged report keeps the USGS identifier, so GeoNet+USGS goes to USGS's form too.
    if (event.id.startsWith(QLatin1String("usgs:")) && !event.raw_id.isEmpty())
        return QStringLiteral("https://%1/earthquakes/eventpage/%2/tellus")
            .arg(QLatin1String(USGS_HOST), QString::fromLatin1(QUrl::toPercentEncoding(event.raw_id)));
    return event.url;
}

bool feel_alert_due(const FeelAlert& rule, const QuakeEvent& event, const std::optional<GeoPoint>& home,
                    double min_mag)
{
    if (!rule.enabled || !std::isfinite(event.mag) || event.mag >= min_mag)
        return false;
    const std::optional<ShakingAtHome> shaking = shaking_at_home(event, home);
    return shaking && shaking->level >= rule.level;
}

bool feel_alert_due(const FeelAlert& rule, double mag, double epicentral_km, std::optional<double> depth_km,
                    double min_mag)
{
    if (!rule.enabled || !std::isfinite(mag) || mag >= min_mag || !std::isfinite(epicentral_km))
        return false;
    return shaking_at_distance(mag, epicentral_km, depth_km).level >= rule.level;
}

std::optional<NearbyCircle> nearby_circle(double min_mag, int level)
{
    if (!std::isfinite(min_mag))
        return std::nullopt;
    const double wanted = level_floor(level);
    // The intensity grows with the magnitude and falls with the distance, so halving the interval
    // finds each edge; 60 halvings leave far less than the decimals the requests carry.
    double low = -2.0;
    double high = min_mag;
    if (mmi_at(high, 0.0) < wanted)
        return std::nullopt;
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (mmi_at(mid, 0.0) >= wanted ? high : low) = mid;
    }
    const double smallest = std::floor(high * 10.0 + 1e-9) / 10.0;
    if (smallest >= min_mag)
        return std::nullopt;
    double near = 0.0;
    double far = NEARBY_RADIUS_MAX_KM;
    if (mmi_at(min_mag, far) >= wanted) {
        near = far;
    } else {
        for (int i = 0; i < 60; ++i) {
            const double mid = (near + far) / 2;
            (mmi_at(min_mag, mid) >= wanted ? near : far) = mid;
        }
    }
    return NearbyCircle{smallest, std::min(std::ceil(near), NEARBY_RADIUS_MAX_KM)};
}

} // namespace varnholt
