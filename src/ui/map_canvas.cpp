#include "ui/map_canvas.h"

#include "ui/map_colours.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace varnholt {

namespace {

constexpr double GRATICULE_STEP_DEG = 30.0;

// The land rings as pixels, each repeated a turn east or west where the frame shows that copy.
QPainterPath land_path(const LandOutlines& land, const MapFrame& frame)
{
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    const double west = frame.west_lon(), east = frame.east_lon();
    QPolygonF polygon;
    for (int i = 0; i < land.ring_count(); ++i) {
        for (int turn = -2; turn <= 2; ++turn) {
            const double shift = 360.0 * turn;
            if (land.ring_east(i) + shift < west || land.ring_west(i) + shift > east)
                continue;
            const auto ring = land.ring(i);
            polygon.resize(qsizetype(ring.size()));
            for (std::size_t k = 0; k < ring.size(); ++k)
                polygon[qsizetype(k)] = frame.project_unwrapped(ring[k].lat, ring[k].lon + shift);
            path.addPolygon(polygon);
            path.closeSubpath();
        }
    }
    return path;
}

} // namespace

MapCanvas::MapCanvas(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void MapCanvas::set_land(std::shared_ptr<const LandOutlines> land)
{
    // A home change hands the same shared land to the maps again; that redraws nothing.
    if (land == _land)
        return;
    _land = std::move(land);
    _frame_changed();
}

void MapCanvas::set_home(const std::optional<GeoPoint>& home)
{
    if (home == _home)
        return;
    _home = home;
    update();
}

const std::optional<GeoPoint>& MapCanvas::home() const
{
    return _home;
}

MapFrame MapCanvas::frame() const
{
    return _make_frame(QSizeF(size()));
}

void MapCanvas::_paint_background_extras(QPainter&, const MapFrame&)
{
}

void MapCanvas::_frame_changed()
{
    _background_valid = false;
    update();
}

void MapCanvas::_draw_background(const MapFrame& frame)
{
    const qreal ratio = devicePixelRatioF();
    _background = QPixmap(size() * ratio);
    _background.setDevicePixelRatio(ratio);
    _background.fill(map_colours::SEA);
    QPainter painter(&_background);
    painter.setClipRect(frame.world_rect().intersected(QRectF(rect())));

    painter.setPen(QPen(map_colours::GRATICULE, 1.0));
    const QRectF world = frame.world_rect();
    const double first = std::ceil(frame.west_lon() / GRATICULE_STEP_DEG) * GRATICULE_STEP_DEG;
    for (double lon = first; lon <= frame.east_lon(); lon += GRATICULE_STEP_DEG) {
        const double x = std::round(frame.project_unwrapped(0.0, lon).x()) + 0.5;
        painter.drawLine(QPointF(x, world.top()), QPointF(x, world.bottom()));
    }
    for (double lat = -60.0; lat <= 60.0; lat += GRATICULE_STEP_DEG) {
        const double y = std::round(frame.project_unwrapped(lat, 0.0).y()) + 0.5;
        painter.drawLine(QPointF(world.left(), y), QPointF(world.right(), y));
    }

    if (_land && !_land->empty()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(map_colours::COAST, 0.8));
        painter.setBrush(map_colours::LAND);
        painter.drawPath(land_path(*_land, frame));
    }
    painter.setClipping(false);
    painter.setRenderHint(QPainter::Antialiasing);
    _paint_background_extras(painter, frame);
    _background_valid = true;
}

void MapCanvas::paintEvent(QPaintEvent*)
{
    const MapFrame current = frame();
    // A background of another size is stale, whatever resized the widget.
    if (!_background_valid || _background.deviceIndependentSize() != QSizeF(size()))
        _draw_background(current);
    QPainter painter(this);
    painter.drawPixmap(0, 0, _background);
    painter.setRenderHint(QPainter::Antialiasing);
    _paint_overlay(painter, current);
    for (const Place& place : _places) {
        if (place.name == HOME_PLACE_NAME)
            continue;
        const QPointF at = current.project(place.point);
        if (rect().adjusted(-8, -8, 8, 8).contains(at.toPoint()))
            paint_place_marker(painter, at);
    }
    if (_home) {
        const QPointF at = current.project(*_home);
        if (rect().adjusted(-8, -8, 8, 8).contains(at.toPoint()))
            paint_home_marker(painter, at);
    }
}

void MapCanvas::set_places(const PlaceList& places)
{
    if (places == _places)
        return;
    _places = places;
    update();
}

const PlaceList& MapCanvas::places() const
{
    return _places;
}

std::shared_ptr<const LandOutlines> load_land_outlines(const AppPaths& paths)
{
    return std::make_shared<const LandOutlines>(
        LandOutlines::load(paths.resource_path(QStringLiteral("maps/land-110m.json"))));
}

void paint_home_marker(QPainter& painter, QPointF at)
{
    // A house: square walls under a pointed roof, its floor's middle on the spot.
    QPainterPath house;
    house.moveTo(at + QPointF(-4.5, 0));
    house.lineTo(at + QPointF(-4.5, -6));
    house.lineTo(at + QPointF(0, -10.5));
    house.lineTo(at + QPointF(4.5, -6));
    house.lineTo(at + QPointF(4.5, 0));
    house.closeSubpath();
    painter.setPen(QPen(map_colours::MARKER_OUTLINE, 1.5));
    painter.setBrush(map_colours::HOME);
    painter.drawPath(house);
}

void paint_place_marker(QPainter& painter, QPointF at)
{
    // A pin: a round head above a point on the spot, in the colour of home.
    QPainterPath pin;
    pin.moveTo(at);
    pin.lineTo(at + QPointF(-3.5, -6.5));
    pin.arcTo(QRectF(at.x() - 4.0, at.y() - 12.5, 8.0, 8.0), 215.0, -250.0);
    pin.closeSubpath();
    painter.setPen(QPen(map_colours::MARKER_OUTLINE, 1.5));
    painter.setBrush(map_colours::HOME);
    painter.drawPath(pin);
}

} // namespace varnholt
