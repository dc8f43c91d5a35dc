#include "ui/world_map_widget.h"

#include "catalogue/agency.h"
#include "catalogue/display_units.h"
#include "catalogue/event_helpers.h"
#include "geo/home_direction.h"
#include "monitoring/place_rules.h"
#include "monitoring/shaking_at_home.h"
#include "monitoring/tsunami_alert_rules.h"
#include "monitoring/tsunami_texts.h"
#include "platform/number_text.h"
#include "ui/event_texts.h"
#include "ui/magnitude_bands.h"
#include "ui/map_colours.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace varnholt {

namespace {

constexpr double PACIFIC_LON = 150.0;
constexpr double ATLANTIC_LON = 0.0;
// A message drawn on its own: the triangle's corners lie this far from its centre.
constexpr double LONE_TSUNAMI_RADIUS = 8.0;

// An upright triangle around `centre` with its corners `r` from it; a circle of radius r / 2 fits
// inside.
QPolygonF triangle(QPointF centre, double r)
{
    const double half_side = r * 0.8660254;
    return QPolygonF{{centre + QPointF(0.0, -r), centre + QPointF(half_side, r / 2.0),
                      centre + QPointF(-half_side, r / 2.0)}};
}

// White over a dark edge, so that the mark reads on the sea, the land and the circles alike.
void paint_tsunami_triangle(QPainter& painter, const QPolygonF& corners, bool filled)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(map_colours::MARKER_OUTLINE, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolygon(corners);
    painter.setBrush(filled ? QBrush(map_colours::TSUNAMI) : QBrush(Qt::NoBrush));
    painter.setPen(QPen(map_colours::TSUNAMI, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolygon(corners);
}

QString or_dash_text(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

WorldMapWidget::WorldMapWidget(QWidget* parent) : MapCanvas(parent)
{
    setMinimumSize(200, 100);
}

double WorldMapWidget::marker_radius(double mag)
{
    // The area grows by a factor of 1.8 per magnitude unit: M5 3 px, M6 4 px, M7 5.5 px, M8 7.4 px.
    return std::clamp(3.0 * std::pow(1.35, mag - 5.0), 2.0, 12.0);
}

void WorldMapWidget::set_events(const QuakeEventList& events, double min_mag)
{
    _events = events;
    _drawn.clear();
    _drawn_at.clear();
    for (int i = 0; i < int(_events.size()); ++i) {
        if (const auto at = event_point(_events[i])) {
            _drawn.push_back(i);
            _drawn_at.push_back(*at);
        }
    }
    _points_valid = false;
    _selected = -1;
    _describe_tsunami_marks();
    if (min_mag != _min_mag) {
        _min_mag = min_mag;
        _frame_changed(); // the caption names the threshold
    }
    update();
}

void WorldMapWidget::set_selected(int index)
{
    const int selected = index >= 0 && index < int(_events.size()) ? index : -1;
    if (selected == _selected)
        return;
    _selected = selected;
    update();
}

int WorldMapWidget::selected() const
{
    return _selected;
}

void WorldMapWidget::set_tsunami(const QHash<QString, TsunamiMessage>& of_quakes,
                                 const QList<TsunamiMessage>& unmatched)
{
    _tsunami_of_quakes = of_quakes;
    _tsunami_alone.clear();
    for (const TsunamiMessage& message : unmatched)
        if (message.lat && message.lon)
            _tsunami_alone.append(message);
    _points_valid = false;
    _describe_tsunami_marks();
    update();
}

const TsunamiMessage* WorldMapWidget::_tsunami_mark(int index) const
{
    const auto found = _tsunami_of_quakes.constFind(_events[index].id);
    return found != _tsunami_of_quakes.constEnd() && tsunami_message_warns(*found) ? &*found : nullptr;
}

void WorldMapWidget::_describe_tsunami_marks()
{
    QStringList marks;
    for (int i = 0; i < int(_events.size()); ++i)
        if (const TsunamiMessage* message = _tsunami_mark(i))
            marks.append(QStringLiteral("Tsunami ") + tsunami_category_words(message->category) +
                         QStringLiteral(": ") + or_dash_text(_events[i].place));
    for (const TsunamiMessage& message : _tsunami_alone)
        marks.append(QStringLiteral("Tsunami ") + tsunami_category_words(message.category) +
                     QStringLiteral(": ") + or_dash_text(message.place) +
                     QStringLiteral(", no listed quake"));
    setAccessibleDescription(marks.join(QStringLiteral("; ")));
}

void WorldMapWidget::set_centre(Centre centre)
{
    if (centre == _centre)
        return;
    _centre = centre;
    _points_valid = false;
    _frame_changed();
}

WorldMapWidget::Centre WorldMapWidget::centre() const
{
    return _centre;
}

MapFrame WorldMapWidget::_make_frame(QSizeF size) const
{
    return MapFrame::world(size, _centre == Centre::Pacific ? PACIFIC_LON : ATLANTIC_LON);
}

void WorldMapWidget::resizeEvent(QResizeEvent* event)
{
    _points_valid = false;
    MapCanvas::resizeEvent(event);
}

void WorldMapWidget::_place_markers() const
{
    if (_points_valid)
        return;
    const MapFrame current = frame();
    _points.resize(_drawn_at.size());
    for (std::size_t k = 0; k < _drawn_at.size(); ++k)
        _points[k] = current.project(_drawn_at[k]);
    _tsunami_points.resize(std::size_t(_tsunami_alone.size()));
    for (std::size_t k = 0; k < _tsunami_points.size(); ++k) {
        const TsunamiMessage& message = _tsunami_alone[qsizetype(k)];
        _tsunami_points[k] = current.project(GeoPoint{*message.lat, *message.lon});
    }
    _points_valid = true;
}

std::optional<int> WorldMapWidget::event_at(QPointF pos) const
{
    // Markers are clipped to the drawn world; a blank band beside it shows none.
    if (!frame().world_rect().contains(pos))
        return std::nullopt;
    _place_markers();
    const auto hit = nearest_point(_points, pos, HIT_DISTANCE);
    return hit ? std::optional<int>(_drawn[*hit]) : std::nullopt;
}

QString WorldMapWidget::tooltip_text(int index) const
{
    if (index < 0 || index >= int(_events.size()))
        return {};
    const QuakeEvent& e = _events[index];
    QString text = (e.place.isEmpty() ? QStringLiteral("-") : e.place) + QLatin1Char('\n') +
                   QStringLiteral("M ") + fixed_text(e.mag, 1) + SEPARATOR +
                   display_event_time(e, display_units()) + SEPARATOR +
                   (e.source.isEmpty() ? QStringLiteral("-") : e.source);
    if (!home_only(places())) {
        for (const QString& reach : place_reach_texts(places(), e, display_units()))
            text += QLatin1Char('\n') + reach;
    } else {
        if (const auto at = event_point(e); home() && at)
            text += QLatin1Char('\n') + home_distance_text(*home(), *at, display_units());
        if (const auto shaking = shaking_at_home(e, home()))
            text += QLatin1Char('\n') + shaking_at_home_text(*shaking);
    }
    if (const auto message = _tsunami_of_quakes.constFind(e.id); message != _tsunami_of_quakes.constEnd())
        text += QLatin1Char('\n') + tsunami_popup_line(*message, current_utc_micros());
    return text;
}

std::optional<int> WorldMapWidget::place_at(QPointF pos) const
{
    if (!frame().world_rect().contains(pos))
        return std::nullopt;
    std::vector<QPointF> points;
    const MapFrame current = frame();
    for (const Place& place : places())
        points.push_back(current.project(place.point));
    return nearest_point(points, pos, HIT_DISTANCE);
}

std::optional<int> WorldMapWidget::tsunami_message_at(QPointF pos) const
{
    if (!frame().world_rect().contains(pos))
        return std::nullopt;
    _place_markers();
    return nearest_point(_tsunami_points, pos, HIT_DISTANCE);
}

QString WorldMapWidget::tsunami_tooltip_text(int index) const
{
    if (index < 0 || index >= _tsunami_alone.size())
        return {};
    const TsunamiMessage& message = _tsunami_alone[index];
    QString text =
        tsunami_popup_line(message, current_utc_micros()) + QLatin1Char('\n') + or_dash_text(message.place);
    if (message.magnitude)
        text += SEPARATOR + QStringLiteral("M ") + fixed_text(*message.magnitude, 1) +
                QStringLiteral(" (preliminary)");
    return text + QStringLiteral("\nNo listed quake matches this message");
}

void WorldMapWidget::_paint_background_extras(QPainter& painter, const MapFrame&)
{
    // Caption above a row of band chips, in the lower left corner.
    QFont font = this->font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QString caption = QStringLiteral("Events of the last day, ") + mag_label(_min_mag);

    struct Chip
    {
        QString label;
        int band;
    };
    std::vector<Chip> chips{
        {QStringLiteral("M7+"), 3}, {QStringLiteral("M6+"), 2}, {QStringLiteral("M5+"), 1}};
    if (_min_mag < 5.0)
        chips.push_back({QStringLiteral("below M5"), 0});
    const int chip_gap = 10, dot = 8, pad = 6;
    int chips_width = 0;
    for (const Chip& chip : chips)
        chips_width += dot + 4 + metrics.horizontalAdvance(chip.label) + chip_gap;
    chips_width -= chip_gap;
    const int line = metrics.height();
    const int box_width = std::max(metrics.horizontalAdvance(caption), chips_width) + 2 * pad;
    const QRect box(4, height() - 4 - (2 * line + 2 * pad + 2), box_width, 2 * line + 2 * pad + 2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(map_colours::LEGEND_BACKGROUND);
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(map_colours::TEXT);
    painter.drawText(QRect(box.left() + pad, box.top() + pad, box.width() - 2 * pad, line),
                     Qt::AlignLeft | Qt::AlignVCenter, caption);
    int x = box.left() + pad;
    const int y = box.top() + pad + line + 2;
    for (const Chip& chip : chips) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(band_qcolour(chip.band));
        painter.drawEllipse(QRectF(x, y + (line - dot) / 2.0, dot, dot));
        x += dot + 4;
        painter.setPen(map_colours::MUTED);
        const int w = metrics.horizontalAdvance(chip.label);
        painter.drawText(QRect(x, y, w + 1, line), Qt::AlignLeft | Qt::AlignVCenter, chip.label);
        x += w + chip_gap;
    }
}

void WorldMapWidget::_paint_overlay(QPainter& painter, const MapFrame&)
{
    _place_markers();
    // Oldest first, so that the newest lies on top.
    for (std::size_t k = _drawn.size(); k-- > 0;) {
        const QuakeEvent& e = _events[_drawn[k]];
        const QPixmap& sprite =
            _sprites.get(magnitude_band(e.mag), marker_radius(e.mag), devicePixelRatioF());
        const QSizeF half = sprite.deviceIndependentSize() / 2.0;
        painter.drawPixmap(
            QPointF(std::round(_points[k].x() - half.width()), std::round(_points[k].y() - half.height())),
            sprite);
    }
    for (std::size_t k = 0; k < _drawn.size(); ++k)
        if (_tsunami_mark(_drawn[k]))
            paint_tsunami_triangle(
                painter, triangle(_points[k], 2.0 * (marker_radius(_events[_drawn[k]].mag) + 2.0)), false);
    for (std::size_t k = 0; k < _tsunami_points.size(); ++k)
        paint_tsunami_triangle(painter, triangle(_tsunami_points[k], LONE_TSUNAMI_RADIUS),
                               tsunami_message_warns(_tsunami_alone[qsizetype(k)]));
    painter.setBrush(Qt::NoBrush);
    // The latest event is the first of the list.
    if (!_drawn.empty() && _drawn.front() == 0) {
        const double r = marker_radius(_events[0].mag) + 3.5;
        painter.setPen(QPen(map_colours::TEXT, 1.5));
        painter.drawEllipse(_points[0], r, r);
    }
    if (_selected >= 0) {
        const auto at = std::find(_drawn.begin(), _drawn.end(), _selected);
        if (at != _drawn.end()) {
            const QPointF centre = _points[std::size_t(at - _drawn.begin())];
            const double r = marker_radius(_events[_selected].mag);
            painter.setPen(QPen(map_colours::ACCENT, 2.0));
            painter.drawEllipse(centre, r + 6.0, r + 6.0);
            painter.drawLine(centre + QPointF(r + 6.0, 0), centre + QPointF(r + 11.0, 0));
            painter.drawLine(centre - QPointF(r + 6.0, 0), centre - QPointF(r + 11.0, 0));
            painter.drawLine(centre + QPointF(0, r + 6.0), centre + QPointF(0, r + 11.0));
            painter.drawLine(centre - QPointF(0, r + 6.0), centre - QPointF(0, r + 11.0));
        }
    }
}

bool WorldMapWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const auto hit = event_at(help->pos());
        const auto message = hit ? std::nullopt : tsunami_message_at(help->pos());
        const auto place = hit || message ? std::nullopt : place_at(help->pos());
        if (hit)
            QToolTip::showText(help->globalPos(), tooltip_text(*hit), this);
        else if (place)
            QToolTip::showText(help->globalPos(), places()[*place].name, this);
        else if (message)
            QToolTip::showText(help->globalPos(), tsunami_tooltip_text(*message), this);
        else
            QToolTip::hideText();
        return true;
    }
    return MapCanvas::event(event);
}

void WorldMapWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (const auto hit = event_at(event->position()))
            emit event_clicked(*hit);
    MapCanvas::mousePressEvent(event);
}

void WorldMapWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        if (const auto hit = event_at(event->position()))
            emit event_double_clicked(*hit);
    MapCanvas::mouseDoubleClickEvent(event);
}

void WorldMapWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = _context_menu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu* WorldMapWidget::_context_menu(QPoint pos)
{
    auto* menu = new QMenu(this);
    auto* centres = new QActionGroup(menu);
    QAction* pacific = menu->addAction(QStringLiteral("Centre on the Pacific"));
    QAction* atlantic = menu->addAction(QStringLiteral("Centre on the Atlantic"));
    for (QAction* action : {pacific, atlantic}) {
        action->setCheckable(true);
        centres->addAction(action);
    }
    (_centre == Centre::Pacific ? pacific : atlantic)->setChecked(true);
    connect(pacific, &QAction::triggered, this, [this] {
        set_centre(Centre::Pacific);
        emit centre_chosen(Centre::Pacific);
    });
    connect(atlantic, &QAction::triggered, this, [this] {
        set_centre(Centre::Atlantic);
        emit centre_chosen(Centre::Atlantic);
    });
    menu->addSeparator();
    // Two decimals are about a kilometre: enough for a home, and short in the settings file.
    auto place = frame().unproject(QPointF(pos));
    if (place)
        place = GeoPoint{std::round(place->lat * 100.0) / 100.0, std::round(place->lon * 100.0) / 100.0};
    // Outside the drawn world there is no place to offer.
    if (place) {
        QAction* add_place = menu->addAction(QStringLiteral("Add place here\u2026"));
        add_place->setEnabled(places().size() < PLACES_MAX);
        connect(add_place, &QAction::triggered, this, [this, place] { emit place_wanted(*place); });
    }
    QAction* clear_home = menu->addAction(QStringLiteral("Clear home"));
    clear_home->setEnabled(home().has_value());
    connect(clear_home, &QAction::triggered, this, [this] { emit home_chosen(std::nullopt); });
    return menu;
}

} // namespace varnholt
