#pragma once

#include "geo/geo_point.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <span>

namespace varnholt {

/**
 * An equirectangular view of the Earth on a rectangle of pixels: straight, evenly spaced meridians
 * and parallels, with `scale` pixels per degree of latitude and `scale * lon_factor` pixels per
 * degree of longitude. A world view uses lon_factor 1 (plate carrée); a regional view uses the
 * cosine of its centre latitude, so that shapes near the centre keep their proportions.
 * Longitudes are measured from the central meridian, so the map's edges lie on the meridian
 * opposite to it: a view centred on the Pacific keeps the antimeridian in one piece.
 */
class MapFrame
{
public:
    // The whole width of the world, 360° from the meridian opposite `centre_lon`, on `size`. A
    // short rectangle shows a band of latitudes around 10° N (where most land and earthquakes
    // are) of at least 120°, with blank sides when it is shorter still; a tall one shows the whole
    // world with blank bands above and below.
    static MapFrame world(QSizeF size, double centre_lon);
    // A region of `radius_deg` degrees of latitude around `centre` each way, with the same
    // distance east and west; the longitudes shown never exceed a full turn.
    static MapFrame region(QSizeF size, GeoPoint centre, double radius_deg);

    // Pixel position of a place, its longitude taken within half a turn of the central meridian.
    QPointF project(GeoPoint point) const;
    // The same without bringing the longitude near the central meridian: 370° lies 360° east of
    // 10°. For drawing shapes that continue past ±180.
    QPointF project_unwrapped(double lat, double lon) const;
    // The place at a pixel position, longitude in [-180, 180); absent outside the drawn world:
    // beyond the poles, and in the blank sides beyond the one turn of longitudes shown.
    std::optional<GeoPoint> unproject(QPointF pixel) const;
    // The pixels of the one full turn of longitudes around the central meridian, from pole to pole.
    QRectF world_rect() const;
    // Longitudes east of the central meridian's opposite: the range [west, east] of unwrapped
    // longitudes that the pixel rectangle shows.
    double west_lon() const;
    double east_lon() const;

private:
    MapFrame(QSizeF size, GeoPoint centre, double scale, double lon_factor);

    QSizeF _size;
    GeoPoint _centre;
    double _scale = 1.0;
    double _lon_factor = 1.0;
};

// Longitude brought into [-180, 180).
double normalized_lon(double lon);

// Index of the point nearest to `at` no farther than `max_distance`, the earliest one on a tie;
// absent when none is that near.
std::optional<int> nearest_point(std::span<const QPointF> points, QPointF at, double max_distance);

} // namespace varnholt
