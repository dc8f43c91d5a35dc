#pragma once

#include "geo/geo_point.h"

#include <QByteArray>
#include <QString>
#include <span>
#include <vector>

namespace varnholt {

/**
 * The coast lines of the land as closed rings of longitude/latitude points, ready for a flat
 * (equirectangular) drawing: a ring that crosses the antimeridian continues past ±180 instead of
 * jumping across the map, and a ring around a pole (Antarctica) is closed along the pole's line.
 * Outer rings and holes are mixed; fill them with the odd-even rule. Each ring's westernmost
 * longitude lies in [-180, 180), so a drawing repeats a ring 360° east or west where the view
 * needs it.
 */
class LandOutlines
{
public:
    // The outlines of a TopoJSON topology (quantized or not): every Polygon and MultiPolygon of
    // every object. Empty outlines for anything that is not a well-formed topology.
    static LandOutlines from_topojson(const QByteArray& json);
    // The same from a file; empty outlines when it is missing or unreadable.
    static LandOutlines load(const QString& path);

    bool empty() const;
    int ring_count() const;
    std::span<const GeoPoint> ring(int index) const;
    // Westernmost and easternmost longitude of a ring.
    double ring_west(int index) const;
    double ring_east(int index) const;
    std::size_t point_count() const;

private:
    void _add_ring(std::vector<GeoPoint> ring);

    std::vector<GeoPoint> _points;
    // Ring i is _points[_starts[i] .. _starts[i + 1]).
    std::vector<std::size_t> _starts{0};
    std::vector<double> _west;
    std::vector<double> _east;
};

} // namespace varnholt
