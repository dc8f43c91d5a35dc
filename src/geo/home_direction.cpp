#include "geo/home_direction.h"

#include <cmath>
#include <numbers>

namespace varnholt {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;
constexpr double POLE_LAT = 90.0 - 1e-9;

} // namespace

double initial_bearing_deg(GeoPoint from, GeoPoint to)
{
    const double phi1 = from.lat * DEG, phi2 = to.lat * DEG;
    const double dlambda = (to.lon - from.lon) * DEG;
    const double y = std::sin(dlambda) * std::cos(phi2);
    const double x = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dlambda);
    const double bearing = std::atan2(y, x) / DEG;
    return bearing < 0 ? bearing + 360.0 : bearing;
}

QString compass_point(double bearing_deg)
{
    static const char* const POINTS[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    double b = std::fmod(bearing_deg, 360.0);
    if (b < 0)
        b += 360.0;
    return QLatin1String(POINTS[int(std::floor((b + 22.5) / 45.0)) % 8]);
}

QString grouped_number(long long value)
{
    const QString digits = QString::number(value < 0 ? -value : value);
    QString text;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            text += QLatin1Char(',');
        text += digits[i];
    }
    return value < 0 ? QLatin1Char('-') + text : text;
}

QString direction_from(GeoPoint from, GeoPoint to)
{
    if (from.lat >= POLE_LAT)
        return QStringLiteral("S");
    if (from.lat <= -POLE_LAT)
        return QStringLiteral("N");
    return compass_point(initial_bearing_deg(from, to));
}

} // namespace varnholt
