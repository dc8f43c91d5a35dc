#pragma once

#include "catalogue/quake_event.h"
#include "sources/tsunami/tsunami_message.h"
#include "ui/map_canvas.h"
#include "ui/marker_sprites.h"

#include <QHash>
#include <QList>
#include <vector>

class QMenu;

namespace varnholt {

/**
 * The world map of the main window: every listed event as a circle whose area grows with its
 * magnitude, in the colour of its magnitude band, newest on top; the latest event ringed, the
 * selected one highlighted. A click selects the event under the mouse, a double-click opens it,
 * and the context menu centres the map on the Pacific or the Atlantic, adds a place or clears home.
 * Events are known by their index in the list given, which is the row of the events table.
 * A quake whose latest tsunami message is a warning, advisory, watch or threat message is framed by
 * a white triangle; a message that no listed quake matches is drawn on its own as a triangle at its
 * epicentre (filled when it alerts). The map's accessible description names them all.
 */
class WorldMapWidget : public MapCanvas
{
    Q_OBJECT

public:
    enum class Centre
    {
        Pacific,
        Atlantic
    };

    explicit WorldMapWidget(QWidget* parent = nullptr);

    // The events, newest first, and the threshold they were listed at. Keeps no selection.
    void set_events(const QuakeEventList& events, double min_mag);
    // The highlighted event; -1 (or any index outside the list) for none.
    void set_selected(int index);
    int selected() const;
    // The latest message of each listed quake that has one (by quake id), and the latest message of
    // each centre's event that no listed quake matches. Only actual warnings, advisories, watches and
    // threat messages mark a quake.
    void set_tsunami(const QHash<QString, TsunamiMessage>& of_quakes, const QList<TsunamiMessage>& unmatched);
    void set_centre(Centre centre);
    Centre centre() const;

    // The event drawn nearest to a point of the widget, within a few pixels.
    std::optional<int> event_at(QPointF pos) const;
    // The tooltip of an event: place, magnitude, time, source and, with a home set, its distance and
    // the shaking expected there; with more places than Home, the distance and shaking for each place
    // where it may be felt.
    QString tooltip_text(int index) const;
    // The watched place drawn nearest to a point, within a few pixels: an index into `places()`.
    std::optional<int> place_at(QPointF pos) const;
    // The message drawn on its own nearest to a point, within a few pixels: an index into the
    // unmatched messages given.
    std::optional<int> tsunami_message_at(QPointF pos) const;
    // The tooltip of a message drawn on its own: the centre's words, its place and magnitude.
    QString tsunami_tooltip_text(int index) const;
    // Radius in pixels of an event's circle.
    static double marker_radius(double mag);

    // Clicks within this many pixels of a circle's centre hit it.
    static constexpr double HIT_DISTANCE = 8.0;

signals:
    void event_clicked(int index);
    void event_double_clicked(int index);
    // "Clear home" from the context menu: always absent.
    void home_chosen(std::optional<varnholt::GeoPoint> home);
    // "Add place here…" from the context menu, at the point clicked.
    void place_wanted(varnholt::GeoPoint at);
    void centre_chosen(varnholt::WorldMapWidget::Centre centre);

protected:
    MapFrame _make_frame(QSizeF size) const override;
    void _paint_background_extras(QPainter& painter, const MapFrame& frame) override;
    void _paint_overlay(QPainter& painter, const MapFrame& frame) override;

    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TestWorldMapWidget;

    // The context menu for a click at `pos`, its actions connected; the caller owns it.
    QMenu* _context_menu(QPoint pos);
    // Pixel positions of the drawn events for the current frame, worked out once per frame.
    void _place_markers() const;
    // The accessible description: every tsunami mark in words.
    void _describe_tsunami_marks();
    // The message that marks the event at `index`, if it marks one.
    const TsunamiMessage* _tsunami_mark(int index) const;

    QuakeEventList _events;
    double _min_mag = 0.0;
    int _selected = -1;
    Centre _centre = Centre::Pacific;

    // Events with both coordinates, in list order, and where they are drawn.
    std::vector<int> _drawn;
    std::vector<GeoPoint> _drawn_at;
    mutable std::vector<QPointF> _points;
    mutable bool _points_valid = false;
    QHash<QString, TsunamiMessage> _tsunami_of_quakes;
    // Unmatched messages with an epicentre, and where they are drawn.
    QList<TsunamiMessage> _tsunami_alone;
    mutable std::vector<QPointF> _tsunami_points;
    MarkerSprites _sprites;
};

} // namespace varnholt
