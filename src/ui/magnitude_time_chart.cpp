#include "ui/magnitude_time_chart.h"

#include "catalogue/display_units.h"
#include "ui/magnitude_bands.h"
#include "ui/map_colours.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace varnholt {

namespace {

// Room inside the frame, so that the biggest dot at an edge stays within it.
constexpr double INNER_PAD = 12.0;
// Time steps of the labels, the smallest that leaves this much room for each.
constexpr int MIN_LABEL_GAP = 120;
constexpr qint64 HOUR = 3600, DAY = 86400;
constexpr qint64 TIME_STEPS[] = {HOUR,      3 * HOUR,  6 * HOUR,  12 * HOUR,  DAY,
                                 2 * DAY,   7 * DAY,   14 * DAY,  30 * DAY,   91 * DAY,
                                 182 * DAY, 365 * DAY, 730 * DAY, 1826 * DAY, 3652 * DAY};
// A dot also answers a click this far beyond its edge.
constexpr double REACH = 3.0;

const QColor COUNT_LINE = map_colours::from_theme(theme::WAVEFORM_TEXT);
const QColor GRID = map_colours::from_theme(theme::BORDER);

} // namespace

MagnitudeTimeChart::MagnitudeTimeChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chart"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

double MagnitudeTimeChart::dot_radius(double mag)
{
    return std::clamp(3.0 * std::pow(1.35, mag - 5.0), 2.0, 12.0);
}

QSize MagnitudeTimeChart::sizeHint() const
{
    return {600, 170};
}

QSize MagnitudeTimeChart::minimumSizeHint() const
{
    return {300, 110};
}

void MagnitudeTimeChart::set_quakes(std::vector<Quake> quakes)
{
    std::sort(quakes.begin(), quakes.end(), [](const Quake& a, const Quake& b) {
        return a.time_s != b.time_s ? a.time_s < b.time_s : a.row < b.row;
    });
    _quakes = std::move(quakes);
    int max_row = -1;
    double t0 = 0, t1 = 0, m0 = 5, m1 = 8;
    if (!_quakes.empty()) {
        t0 = double(_quakes.front().time_s);
        t1 = double(_quakes.back().time_s);
        m0 = m1 = _quakes.front().mag;
    }
    for (const Quake& q : _quakes) {
        max_row = std::max(max_row, q.row);
        m0 = std::min(m0, q.mag);
        m1 = std::max(m1, q.mag);
    }
    _index_of_row.assign(size_t(max_row + 1), -1);
    for (size_t i = 0; i < _quakes.size(); ++i)
        _index_of_row[size_t(_quakes[i].row)] = int(i);
    // Whole magnitudes at the edges, at least one apart; an hour either side of a single instant.
    _mag_from = std::floor(m0);
    _mag_to = std::max(std::ceil(m1), _mag_from + 1.0);
    if (t1 <= t0) {
        t0 -= HOUR;
        t1 += HOUR;
    }
    _time_from = t0;
    _time_to = t1;
    _selected_row = -1;
    _points_size = QSize();
    _layer_valid = false;
    update();
}

void MagnitudeTimeChart::set_row_text(std::function<QString(int)> text)
{
    _row_text = std::move(text);
}

void MagnitudeTimeChart::set_selected_row(int row)
{
    if (row == _selected_row)
        return;
    _selected_row = row;
    update();
}

int MagnitudeTimeChart::selected_row() const
{
    return _selected_row;
}

QRectF MagnitudeTimeChart::_plot_rect() const
{
    const QFontMetrics metrics(font());
    const double left = metrics.horizontalAdvance(QStringLiteral("10")) + 10;
    const double right = metrics.horizontalAdvance(QStringLiteral("100000")) + 10;
    const double top = metrics.height() + 8;
    const double bottom = metrics.height() + 6;
    return QRectF(left, top, std::max(1.0, width() - left - right), std::max(1.0, height() - top - bottom));
}

void MagnitudeTimeChart::_place_points() const
{
    if (_points_size == size() && _points.size() == _quakes.size())
        return;
    const QRectF inner = _plot_rect().adjusted(INNER_PAD, INNER_PAD, -INNER_PAD, -INNER_PAD);
    const double x_scale = std::max(0.0, inner.width()) / (_time_to - _time_from);
    const double y_scale = std::max(0.0, inner.height()) / (_mag_to - _mag_from);
    _points.resize(_quakes.size());
    for (size_t i = 0; i < _quakes.size(); ++i)
        _points[i] = QPointF(inner.left() + (double(_quakes[i].time_s) - _time_from) * x_scale,
                             inner.bottom() - (_quakes[i].mag - _mag_from) * y_scale);
    _points_size = size();
}

std::optional<int> MagnitudeTimeChart::row_at(const QPointF& pos) const
{
    _place_points();
    std::optional<int> best;
    double best_distance = 0;
    for (size_t i = 0; i < _quakes.size(); ++i) {
        const double reach = dot_radius(_quakes[i].mag) + REACH;
        const double dx = _points[i].x() - pos.x(), dy = _points[i].y() - pos.y();
        if (std::abs(dx) > reach || std::abs(dy) > reach)
            continue;
        const double distance = std::hypot(dx, dy);
        // The later dot is drawn on top, so it wins a tie.
        if (distance <= reach && (!best || distance <= best_distance)) {
            best = _quakes[i].row;
            best_distance = distance;
        }
    }
    return best;
}

std::optional<QPointF> MagnitudeTimeChart::position_of_row(int row) const
{
    if (row < 0 || row >= int(_index_of_row.size()) || _index_of_row[size_t(row)] < 0)
        return std::nullopt;
    _place_points();
    return _points[size_t(_index_of_row[size_t(row)])];
}

void MagnitudeTimeChart::_draw_axes(QPainter& painter, const QRectF& plot)
{
    const QRectF inner = plot.adjusted(INNER_PAD, INNER_PAD, -INNER_PAD, -INNER_PAD);
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    painter.setPen(QPen(GRID, 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot.adjusted(0.5, 0.5, -0.5, -0.5));

    // Whole magnitudes on the left.
    const double y_scale = inner.height() / (_mag_to - _mag_from);
    const int step = (_mag_to - _mag_from) * 14 > inner.height() ? 2 : 1;
    for (int m = int(_mag_from); m <= int(_mag_to); m += step) {
        const double y = std::round(inner.bottom() - (m - _mag_from) * y_scale) + 0.5;
        painter.setPen(QPen(GRID, 1.0));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(map_colours::MUTED);
        painter.drawText(QRectF(0, y - line / 2.0, plot.left() - 5, line), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(m));
    }

    // Times below, on whole steps of the windows' zone.
    const QTimeZone zone = display_zone(display_units());
    const double x_scale = inner.width() / (_time_to - _time_from);
    qint64 time_step = TIME_STEPS[std::size(TIME_STEPS) - 1];
    for (const qint64 s : TIME_STEPS) {
        if (s * x_scale >= MIN_LABEL_GAP) {
            time_step = s;
            break;
        }
    }
    const qint64 offset = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(qint64(_time_from), Qt::UTC));
    const QString format = time_step >= DAY ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("MM-dd HH:mm");
    qint64 tick = qint64(std::ceil((_time_from + offset) / double(time_step))) * time_step - offset;
    const double label_width = metrics.horizontalAdvance(QStringLiteral("0000-00-00")) + 4;
    for (; tick <= _time_to; tick += time_step) {
        const double x = std::round(inner.left() + (double(tick) - _time_from) * x_scale) + 0.5;
        painter.setPen(QPen(GRID, 1.0));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 3));
        const QString label = QDateTime::fromSecsSinceEpoch(tick, zone).toString(format);
        const double left = std::clamp(x - label_width / 2, 0.0, width() - label_width);
        painter.setPen(map_colours::MUTED);
        painter.drawText(QRectF(left, plot.bottom() + 3, label_width, line), Qt::AlignCenter, label);
    }

    // The legend above: the bands' dots, then the count's line.
    painter.setPen(map_colours::MUTED);
    painter.drawText(QRectF(2, 2, plot.left() + 200, line), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Magnitude"));
    struct Chip
    {
        int band;
        QString label;
    };
    const Chip chips[] = {{3, QStringLiteral("7+")},
                          {2, QStringLiteral("6+")},
                          {1, QStringLiteral("5+")},
                          {0, QStringLiteral("below 5")}};
    const QString count_label = QStringLiteral("Cumulative count");
    const double dot = 8, gap = 12;
    double total = 18 + 4 + metrics.horizontalAdvance(count_label);
    for (const Chip& chip : chips)
        total += dot + 4 + metrics.horizontalAdvance(chip.label) + gap;
    double x = width() - total - 4;
    const double y = 2;
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Chip& chip : chips) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(band_qcolour(chip.band));
        painter.drawEllipse(QRectF(x, y + (line - dot) / 2.0, dot, dot));
        x += dot + 4;
        const double w = metrics.horizontalAdvance(chip.label);
        painter.setPen(map_colours::MUTED);
        painter.drawText(QRectF(x, y, w + 1, line), Qt::AlignLeft | Qt::AlignVCenter, chip.label);
        x += w + gap;
    }
    painter.setPen(QPen(COUNT_LINE, 2.0));
    painter.drawLine(QPointF(x, y + line / 2.0), QPointF(x + 18, y + line / 2.0));
    x += 22;
    painter.drawText(QRectF(x, y, metrics.horizontalAdvance(count_label) + 1, line),
                     Qt::AlignLeft | Qt::AlignVCenter, count_label);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void MagnitudeTimeChart::_draw_count_line(QPainter& painter, const QRectF& plot)
{
    const QRectF inner = plot.adjusted(INNER_PAD, INNER_PAD, -INNER_PAD, -INNER_PAD);
    const QFontMetrics metrics(font());
    const int line = metrics.height();
    const auto n = qsizetype(_quakes.size());
    const double count_scale = inner.height() / double(std::max<qsizetype>(1, n));
    const auto count_y = [&](qsizetype count) {
        return std::round(inner.bottom() - double(count) * count_scale) + 0.5;
    };
    // The count's scale on the right: nothing, half and all.
    painter.setPen(COUNT_LINE);
    for (const qsizetype count : {qsizetype(0), n / 2, n}) {
        if (count == n / 2 && (n < 4))
            continue;
        painter.drawText(
            QRectF(plot.right() + 5, count_y(count) - line / 2.0, width() - plot.right() - 5, line),
            Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
    }
    if (n == 0)
        return;
    // A step at each quake, one step per pixel column however many quakes share it.
    QList<QPointF> steps;
    steps.reserve(2 * int(inner.width()) + 4);
    double column = std::round(_points[0].x());
    qsizetype before = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double x = std::round(_points[size_t(i)].x());
        if (x != column) {
            steps.append(QPointF(column, count_y(before)));
            steps.append(QPointF(column, count_y(i)));
            before = i;
            column = x;
        }
    }
    steps.append(QPointF(column, count_y(before)));
    steps.append(QPointF(column, count_y(n)));
    steps.append(QPointF(plot.right() - 1, count_y(n)));
    // Only level and upright segments on whole pixels: drawn crisp without antialiasing, and twice
    // a pixel apart rather than with a wide pen, which costs a stroke outline per segment.
    painter.setPen(QPen(COUNT_LINE, 0));
    painter.drawPolyline(steps.constData(), int(steps.size()));
    painter.translate(1, 1);
    painter.drawPolyline(steps.constData(), int(steps.size()));
    painter.translate(-1, -1);
}

void MagnitudeTimeChart::_draw_layer()
{
    const qreal ratio = devicePixelRatioF();
    if (_layer.size() != size() * ratio) {
        _layer = QPixmap(size() * ratio);
        _layer.setDevicePixelRatio(ratio);
    }
    _layer.fill(map_colours::SEA);
    QPainter painter(&_layer);
    painter.setFont(font());
    const QRectF plot = _plot_rect();
    _place_points();
    _draw_axes(painter, plot);
    if (_quakes.empty()) {
        painter.setPen(map_colours::MUTED);
        painter.drawText(plot, Qt::AlignCenter,
                         QStringLiteral("No quakes with a time and magnitude to show"));
    }
    // Thousands of quakes crowd a few hundred pixel columns: a dot that lands exactly where the
    // same dot was drawn already would change nothing that shows, and is not drawn again.
    QSet<quint64> drawn;
    drawn.reserve(qsizetype(_quakes.size()));
    for (size_t i = 0; i < _quakes.size(); ++i) {
        const int band = magnitude_band(_quakes[i].mag);
        const double radius = dot_radius(_quakes[i].mag);
        const QPixmap& sprite = _sprites.get(band, radius, devicePixelRatioF());
        const double half = sprite.deviceIndependentSize().width() / 2.0;
        const QPointF at(std::round(_points[i].x() - half), std::round(_points[i].y() - half));
        const quint64 key = (quint64(quint32(qint32(at.x()))) << 32) |
                            (quint64(quint16(qint16(at.y()))) << 16) | (quint64(band) << 8) |
                            quint64(std::lround(radius * 2.0));
        if (drawn.contains(key))
            continue;
        drawn.insert(key);
        painter.drawPixmap(at, sprite);
    }
    _draw_count_line(painter, plot);
    _layer_valid = true;
}

void MagnitudeTimeChart::paintEvent(QPaintEvent*)
{
    if (!_layer_valid || _layer.deviceIndependentSize().toSize() != size())
        _draw_layer();
    QPainter painter(this);
    painter.drawPixmap(0, 0, _layer);
    if (const std::optional<QPointF> centre = position_of_row(_selected_row)) {
        const int index = _index_of_row[size_t(_selected_row)];
        const double r = dot_radius(_quakes[size_t(index)].mag) + 4.0;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(map_colours::ACCENT, 2.0));
        painter.drawEllipse(*centre, r, r);
        painter.drawLine(*centre + QPointF(r, 0), *centre + QPointF(r + 5.0, 0));
        painter.drawLine(*centre - QPointF(r, 0), *centre - QPointF(r + 5.0, 0));
        painter.drawLine(*centre + QPointF(0, r), *centre + QPointF(0, r + 5.0));
        painter.drawLine(*centre - QPointF(0, r), *centre - QPointF(0, r + 5.0));
    }
}

void MagnitudeTimeChart::resizeEvent(QResizeEvent* event)
{
    _layer_valid = false;
    QWidget::resizeEvent(event);
}

void MagnitudeTimeChart::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        _layer_valid = false;
        _points_size = QSize();
    }
    QWidget::changeEvent(event);
}

void MagnitudeTimeChart::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<int> row = row_at(event->position())) {
            emit row_clicked(*row);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

bool MagnitudeTimeChart::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<int> row = row_at(help->pos());
        if (row && _row_text)
            QToolTip::showText(help->globalPos(), _row_text(*row), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

} // namespace varnholt
