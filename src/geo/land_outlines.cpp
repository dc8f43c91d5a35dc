#include "geo/land_outlines.h"

#include "platform/json_reader.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <optional>
#include <rapidjson/document.h>

namespace varnholt {

namespace {

using Arc = std::vector<GeoPoint>;

// Nested geometry collections deeper than this are not land data.
constexpr int MAX_NESTING = 8;

// A land file's longitudes lie within a turn of the prime meridian, with room for a ring written
// past the antimeridian; its latitudes are on the globe but for the rounding of a quantized
// transform. Anything further out is no map, and a far longitude is costly to bring back.
constexpr double MAX_ABS_LON = 360.0;
constexpr double LAT_ROUNDING = 1e-6;

bool plausible(double lat, double lon)
{
    return std::isfinite(lat) && std::isfinite(lon) && std::abs(lon) <= MAX_ABS_LON &&
           std::abs(lat) <= 90.0 + LAT_ROUNDING;
}

std::optional<double> number_at(const rapidjson::Value& array, rapidjson::SizeType index)
{
    if (!array.IsArray() || array.Size() <= index || !array[index].IsNumber())
        return std::nullopt;
    const double value = array[index].GetDouble();
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

struct Transform
{
    double scale_x = 1.0, scale_y = 1.0, shift_x = 0.0, shift_y = 0.0;
};

// The arcs with absolute coordinates. A quantized topology stores each arc as integer steps from
// its previous position, starting at zero, and one transform maps the sums to degrees.
std::optional<std::vector<Arc>> decode_arcs(const rapidjson::Value& arcs, const std::optional<Transform>& t)
{
    if (!arcs.IsArray())
        return std::nullopt;
    std::vector<Arc> decoded;
    decoded.reserve(arcs.Size());
    for (const auto& arc : arcs.GetArray()) {
        if (!arc.IsArray() || arc.Size() < 2)
            return std::nullopt;
        Arc points;
        points.reserve(arc.Size());
        double x = 0.0, y = 0.0;
        for (const auto& position : arc.GetArray()) {
            const auto px = number_at(position, 0);
            const auto py = number_at(position, 1);
            if (!px || !py)
                return std::nullopt;
            double lat = *py, lon = *px;
            if (t) {
                x += *px;
                y += *py;
                lat = y * t->scale_y + t->shift_y;
                lon = x * t->scale_x + t->shift_x;
            }
            if (!plausible(lat, lon))
                return std::nullopt;
            points.push_back({std::clamp(lat, -90.0, 90.0), lon});
        }
        decoded.push_back(std::move(points));
    }
    return decoded;
}

class TopologyReader
{
public:
    explicit TopologyReader(const std::vector<Arc>& arcs) : _arcs(arcs)
    {
    }

    // Adds the rings of one geometry; false for a malformed one.
    bool read_geometry(const rapidjson::Value& geometry, int depth,
                       std::vector<std::vector<GeoPoint>>& rings) const
    {
        if (!geometry.IsObject() || depth > MAX_NESTING)
            return false;
        const auto type = geometry.FindMember("type");
        if (type == geometry.MemberEnd() || !type->value.IsString())
            return false;
        const std::string_view kind(type->value.GetString(), type->value.GetStringLength());
        if (kind == "GeometryCollection") {
            const auto members = geometry.FindMember("geometries");
            if (members == geometry.MemberEnd() || !members->value.IsArray())
                return false;
            for (const auto& member : members->value.GetArray())
                if (!read_geometry(member, depth + 1, rings))
                    return false;
            return true;
        }
        if (kind != "Polygon" && kind != "MultiPolygon")
            return true; // points and lines carry no land
        const auto arcs = geometry.FindMember("arcs");
        if (arcs == geometry.MemberEnd() || !arcs->value.IsArray())
            return false;
        if (kind == "Polygon")
            return read_polygon(arcs->value, rings);
        for (const auto& polygon : arcs->value.GetArray())
            if (!read_polygon(polygon, rings))
                return false;
        return true;
    }

private:
    bool read_polygon(const rapidjson::Value& polygon, std::vector<std::vector<GeoPoint>>& rings) const
    {
        if (!polygon.IsArray())
            return false;
        for (const auto& ring_arcs : polygon.GetArray()) {
            if (!ring_arcs.IsArray())
                return false;
            std::vector<GeoPoint> ring;
            for (const auto& index : ring_arcs.GetArray()) {
                if (!index.IsInt())
                    return false;
                // A negative index ~i means arc i walked backwards.
                const int i = index.GetInt();
                const int arc_index = i >= 0 ? i : ~i;
                if (arc_index >= int(_arcs.size()))
                    return false;
                const Arc& arc = _arcs[arc_index];
                // Consecutive arcs share their joining point.
                const std::size_t skip = ring.empty() ? 0 : 1;
                if (i >= 0)
                    ring.insert(ring.end(), arc.begin() + skip, arc.end());
                else
                    ring.insert(ring.end(), arc.rbegin() + skip, arc.rend());
            }
            rings.push_back(std::move(ring));
        }
        return true;
    }

    const std::vector<Arc>& _arcs;
};

} // namespace

LandOutlines LandOutlines::from_topojson(const QByteArray& json)
{
    rapidjson::Document doc;
    if (!parse_json(json, doc) || !doc.IsObject())
        return {};
    const auto type = doc.FindMember("type");
    if (type == doc.MemberEnd() || !type->value.IsString() ||
        std::string_view(type->value.GetString()) != "Topology")
        return {};

    std::optional<Transform> transform;
    if (const auto t = doc.FindMember("transform"); t != doc.MemberEnd()) {
        if (!t->value.IsObject())
            return {};
        const auto scale = t->value.FindMember("scale");
        const auto shift = t->value.FindMember("translate");
        if (scale == t->value.MemberEnd() || shift == t->value.MemberEnd())
            return {};
        const auto sx = number_at(scale->value, 0), sy = number_at(scale->value, 1);
        const auto tx = number_at(shift->value, 0), ty = number_at(shift->value, 1);
        if (!sx || !sy || !tx || !ty)
            return {};
        transform = Transform{*sx, *sy, *tx, *ty};
    }

    const auto arcs_member = doc.FindMember("arcs");
    const auto objects = doc.FindMember("objects");
    if (arcs_member == doc.MemberEnd() || objects == doc.MemberEnd() || !objects->value.IsObject())
        return {};
    const auto arcs = decode_arcs(arcs_member->value, transform);
    if (!arcs)
        return {};

    const TopologyReader reader(*arcs);
    std::vector<std::vector<GeoPoint>> rings;
    for (const auto& object : objects->value.GetObject())
        if (!reader.read_geometry(object.value, 0, rings))
            return {};

    LandOutlines outlines;
    for (auto& ring : rings)
        outlines._add_ring(std::move(ring));
    return outlines;
}

LandOutlines LandOutlines::load(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return from_topojson(file.readAll());
}

void LandOutlines::_add_ring(std::vector<GeoPoint> ring)
{
    if (ring.size() > 1 && ring.front() == ring.back())
        ring.pop_back();
    if (ring.size() < 3)
        return;

    // A step of more than half a turn in longitude is a short step across the antimeridian.
    double lat_sum = ring.front().lat;
    for (std::size_t k = 1; k < ring.size(); ++k) {
        // Whole turns in one step, so that the cost does not grow with the distance.
        const double step = ring[k].lon - ring[k - 1].lon;
        if (step > 180.0)
            ring[k].lon -= 360.0 * std::ceil((step - 180.0) / 360.0);
        else if (step < -180.0)
            ring[k].lon += 360.0 * std::ceil((-180.0 - step) / 360.0);
        lat_sum += ring[k].lat;
    }
    // Back at the start, the walk has gone once around the globe when the ring encloses a pole:
    // close it along that pole's line so that it fills the right side.
    double closing = ring.front().lon - ring.back().lon;
    closing -= 360.0 * std::round(closing / 360.0);
    const double end_lon = ring.back().lon + closing;
    if (std::abs(end_lon - ring.front().lon) > 180.0) {
        const double pole = lat_sum < 0 ? -90.0 : 90.0;
        ring.push_back({pole, end_lon});
        ring.push_back({pole, ring.front().lon});
    }

    double west = ring.front().lon, east = west;
    for (const GeoPoint& p : ring) {
        west = std::min(west, p.lon);
        east = std::max(east, p.lon);
    }
    const double shift = -360.0 * std::floor((west + 180.0) / 360.0);
    for (GeoPoint& p : ring)
        p.lon += shift;

    _points.insert(_points.end(), ring.begin(), ring.end());
    _starts.push_back(_points.size());
    _west.push_back(west + shift);
    _east.push_back(east + shift);
}

bool LandOutlines::empty() const
{
    return _west.empty();
}

int LandOutlines::ring_count() const
{
    return int(_west.size());
}

std::span<const GeoPoint> LandOutlines::ring(int index) const
{
    return std::span<const GeoPoint>(_points.data() + _starts[index], _starts[index + 1] - _starts[index]);
}

double LandOutlines::ring_west(int index) const
{
    return _west[index];
}

double LandOutlines::ring_east(int index) const
{
    return _east[index];
}

std::size_t LandOutlines::point_count() const
{
    return _points.size();
}

} // namespace varnholt
