#pragma once

#include "ui/marker_sprites.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace varnholt {

/**
 * The quakes of the history as a picture: time across, magnitude up, each quake a dot sized and
 * coloured by its magnitude band as on the maps, and the cumulative count as a line against the
 * right-hand scale. Each dot stands for a row of the history table; a click on one asks for its
 * row, and the selected row's dot is ringed.
 *
 * Axes, dots and line are drawn once into a pixmap per size and list of quakes; a paint copies it
 * and adds the ring, so hovering and selecting stay cheap with ten thousand quakes.
 */
class MagnitudeTimeChart : public QWidget
{
    Q_OBJECT

public:
    struct Quake
    {
        qint64 time_s; // origin time, seconds since 1970 (UTC)
        double mag;
        int row; // the table row it stands for
    };

    explicit MagnitudeTimeChart(QWidget* parent = nullptr);

    // Replaces the quakes, in any order; rows must be distinct. The selection is dropped.
    void set_quakes(std::vector<Quake> quakes);
    // The text naming the quake of a row, shown when the mouse rests on its dot.
    void set_row_text(std::function<QString(int row)> text);
    // Rings the dot of `row`; -1 (or a row without a dot) rings none.
    void set_selected_row(int row);
    int selected_row() const;

    // The row of the dot under `pos` (the nearest within reach when dots overlap); none off the dots.
    std::optional<int> row_at(const QPointF& pos) const;
    // Where the dot of `row` is drawn at the present size.
    std::optional<QPointF> position_of_row(int row) const;
    // Dot radius in pixels: the map's markers' growth, 1.8 times the area per magnitude unit.
    static double dot_radius(double mag);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void row_clicked(int row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class TestMagnitudeTimeChart;

    QRectF _plot_rect() const;
    void _place_points() const;
    void _draw_layer();
    void _draw_axes(QPainter& painter, const QRectF& plot);
    void _draw_count_line(QPainter& painter, const QRectF& plot);

    // Sorted by time, then row.
    std::vector<Quake> _quakes;
    // Index in `_quakes` of each row's dot, by row; -1 for a row without one.
    std::vector<int> _index_of_row;
    std::function<QString(int)> _row_text;
    int _selected_row = -1;

    // Scales: seconds and magnitudes at the plot's edges.
    double _time_from = 0, _time_to = 1, _mag_from = 5, _mag_to = 8;

    mutable std::vector<QPointF> _points;
    mutable QSize _points_size;
    QPixmap _layer;
    bool _layer_valid = false;
    MarkerSprites _sprites;
};

} // namespace varnholt
