#include "ui/epicentre_map_widget.h"

#include "catalogue/event_helpers.h"
#include "ui/map_colours.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace varnholt {

namespace {

// Without stations the region spans a few hundred kilometres each way; with them, it grows to
// hold the farthest with a margin, up to a quarter of the globe.
constexpr double MIN_REGION_DEG = 8.0;
constexpr double MAX_REGION_DEG = 60.0;
constexpr double KM_PER_DEG = EARTH_RADIUS_KM * std::numbers::pi / 180.0;
// Where a map without an epicentre looks.
constexpr double DEFAULT_CENTRE_LON = 150.0;

void paint_station(QPainter& painter, QPointF at, bool selected)
{
    const double half = selected ? 6.5 : 4.5;
    QPolygonF triangle{at + QPointF(0, -half * 1.15), at + QPointF(half, half * 0.85),
                       at + QPointF(-half, half * 0.85)};
    painter.setPen(QPen(selected ? map_colours::ACCENT : map_colours::HOME, selected ? 2.0 : 1.2));
    painter.setBrush(selected ? map_colours::ACCENT : map_colours::SEA);
    painter.drawPolygon(triangle);
}

void paint_epicentre(QPainter& painter, QPointF at, double size)
{
    painter.setPen(QPen(map_colours::EPICENTRE, 1.2));
    painter.drawLine(at - QPointF(size * 2.2, 0), at - QPointF(size * 1.1, 0));
    painter.drawLine(at + QPointF(size * 1.1, 0), at + QPointF(size * 2.2, 0));
    painter.drawLine(at - QPointF(0, size * 2.2), at - QPointF(0, size * 1.1));
    painter.drawLine(at + QPointF(0, size * 1.1), at + QPointF(0, size * 2.2));
    painter.setPen(QPen(map_colours::EPICENTRE, 2.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, size, size);
    painter.setPen(QPen(map_colours::MARKER_OUTLINE, 1.0));
    painter.setBrush(map_colours::EPICENTRE);
    painter.drawEllipse(at, size * 0.45, size * 0.45);
}

} // namespace

EpicentreMapWidget::EpicentreMapWidget(Reach reach, QWidget* parent) : MapCanvas(parent), _reach(reach)
{
    if (_reach == Reach::World)
        setFixedSize(200, 110);
    else
        setMinimumSize(160, 120);
}

QSize EpicentreMapWidget::sizeHint() const
{
    return _reach == Reach::World ? QSize(200, 110) : QSize(240, 180);
}

void EpicentreMapWidget::set_epicentre(const std::optional<GeoPoint>& epicentre)
{
    if (epicentre == _epicentre)
        return;
    _epicentre = epicentre;
    _frame_changed();
}

const std::optional<GeoPoint>& EpicentreMapWidget::epicentre() const
{
    return _epicentre;
}

void EpicentreMapWidget::set_stations(const StationCandidateList& stations)
{
    _stations = stations;
    _selected_station = -1;
    _frame_changed();
}

const StationCandidateList& EpicentreMapWidget::stations() const
{
    return _stations;
}

void EpicentreMapWidget::set_selected_station(int index)
{
    const int selected = index >= 0 && index < int(_stations.size()) ? index : -1;
    if (selected == _selected_station)
        return;
    _selected_station = selected;
    update();
}

int EpicentreMapWidget::selected_station() const
{
    return _selected_station;
}

double EpicentreMapWidget::region_radius_deg() const
{
    double farthest = 0.0;
    for (const StationCandidate& s : _stations)
        farthest = std::max(farthest, s.dist_km / KM_PER_DEG);
    return std::clamp(farthest * 1.25, MIN_REGION_DEG, MAX_REGION_DEG);
}

MapFrame EpicentreMapWidget::_make_frame(QSizeF size) const
{
    if (_reach == Reach::World || !_epicentre)
        return MapFrame::world(size, _epicentre ? _epicentre->lon : DEFAULT_CENTRE_LON);
    return MapFrame::region(size, *_epicentre, region_radius_deg());
}

void EpicentreMapWidget::_paint_overlay(QPainter& painter, const MapFrame& frame)
{
    for (int i = 0; i < int(_stations.size()); ++i)
        if (i != _selected_station)
            paint_station(painter, frame.project({_stations[i].lat, _stations[i].lon}), false);
    if (_selected_station >= 0) {
        const StationCandidate& s = _stations[_selected_station];
        paint_station(painter, frame.project({s.lat, s.lon}), true);
    }
    if (_epicentre)
        paint_epicentre(painter, frame.project(*_epicentre), _reach == Reach::World ? 4.0 : 6.0);
}

} // namespace varnholt
