#include "geo/map_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnholt {

namespace {

constexpr double DEG = std::numbers::pi / 180.0;
// Latitude at the middle of a world view that is too short for the whole world.
constexpr double WORLD_BAND_CENTRE_LAT = 10.0;
constexpr double WORLD_MIN_LAT_SPAN = 120.0;
// Regional views near the poles stop widening here (cos 75°), else a few pixels cover a continent.
constexpr double MIN_LON_FACTOR = 0.26;

} // namespace

double normalized_lon(double lon)
{
    double wrapped = std::fmod(lon + 180.0, 360.0);
    if (wrapped < 0)
        wrapped += 360.0;
    return wrapped - 180.0;
}

MapFrame::MapFrame(QSizeF size, GeoPoint centre, double scale, double lon_factor)
    : _size(size), _centre(centre), _scale(scale), _lon_factor(lon_factor)
{
}

MapFrame MapFrame::world(QSizeF size, double centre_lon)
{
    const double width = std::max(1.0, size.width());
    const double height = std::max(1.0, size.height());
    double scale = width / 360.0;
    if (height / scale < WORLD_MIN_LAT_SPAN)
        scale = height / WORLD_MIN_LAT_SPAN;
    const double half_span = std::min(90.0, height / scale / 2.0);
    const double centre_lat = std::clamp(WORLD_BAND_CENTRE_LAT, -90.0 + half_span, 90.0 - half_span);
    return MapFrame(size, {centre_lat, normalized_lon(centre_lon)}, scale, 1.0);
}

MapFrame MapFrame::region(QSizeF size, GeoPoint centre, double radius_deg)
{
    const double width = std::max(1.0, size.width());
    const double height = std::max(1.0, size.height());
    const double radius = std::max(0.01, radius_deg);
    const double factor = std::max(MIN_LON_FACTOR, std::cos(std::clamp(centre.lat, -90.0, 90.0) * DEG));
    double scale = std::min(height, width) / (2.0 * radius);
    scale = std::max(scale, width / (360.0 * factor));
    return MapFrame(size, {std::clamp(centre.lat, -90.0, 90.0), normalized_lon(centre.lon)}, scale, factor);
}

QPointF MapFrame::project(GeoPoint point) const
{
    return project_unwrapped(point.lat, _centre.lon + normalized_lon(point.lon - _centre.lon));
}

QPointF MapFrame::project_unwrapped(double lat, double lon) const
{
    return QPointF(_size.width() / 2.0 + (lon - _centre.lon) * _scale * _lon_factor,
                   _size.height() / 2.0 - (lat - _centre.lat) * _scale);
}

std::optional<GeoPoint> MapFrame::unproject(QPointF pixel) const
{
    const double lat = _centre.lat - (pixel.y() - _size.height() / 2.0) / _scale;
    if (lat < -90.0 || lat > 90.0)
        return std::nullopt;
    const double offset = (pixel.x() - _size.width() / 2.0) / (_scale * _lon_factor);
    // A blank side would otherwise wrap to a place on the far side of the drawn world.
    if (offset < -180.0 || offset > 180.0)
        return std::nullopt;
    return GeoPoint{lat, normalized_lon(_centre.lon + offset)};
}

QRectF MapFrame::world_rect() const
{
    const QPointF north_west = project_unwrapped(90.0, _centre.lon - 180.0);
    const QPointF south_east = project_unwrapped(-90.0, _centre.lon + 180.0);
    return QRectF(north_west, south_east);
}

double MapFrame::west_lon() const
{
    return std::max(_centre.lon - 180.0, _centre.lon - _size.width() / 2.0 / (_scale * _lon_factor));
}

double MapFrame::east_lon() const
{
    return std::min(_centre.lon + 180.0, _centre.lon + _size.width() / 2.0 / (_scale * _lon_factor));
}

std::optional<int> nearest_point(std::span<const QPointF> points, QPointF at, double max_distance)
{
    std::optional<int> best;
    double best_squared = max_distance * max_distance;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF d = points[i] - at;
        const double squared = d.x() * d.x() + d.y() * d.y();
        if (squared < best_squared || (!best && squared == best_squared)) {
            best = int(i);
            best_squared = squared;
        }
    }
    return best;
}

} // namespace varnholt
