#pragma once

#include "geo/geo_point.h"
#include "geo/land_outlines.h"
#include "geo/map_frame.h"
#include "monitoring/place.h"
#include "storage/app_paths.h"

#include <QPixmap>
#include <QWidget>
#include <memory>
#include <optional>

namespace varnholt {

/**
 * What every map of the program shares: an equirectangular frame chosen by the kind of map, a
 * background of sea, a faint graticule every 30° and the land, and the home marker. The background
 * is drawn once into a pixmap and reused until the size or the frame changes, so a paint is one
 * pixmap copy plus what the map shows on top. Without land outlines (a missing or damaged map
 * file) the background is the plain sea with its graticule.
 */
class MapCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit MapCanvas(QWidget* parent = nullptr);

    // The land to draw; shared by all maps, since it never changes during a run.
    void set_land(std::shared_ptr<const LandOutlines> land);
    void set_home(const std::optional<GeoPoint>& home);
    const std::optional<GeoPoint>& home() const;
    // The places watched; each but "Home" (drawn as the home) is marked with a pin.
    void set_places(const PlaceList& places);
    const PlaceList& places() const;
    // The frame for the current size.
    MapFrame frame() const;

protected:
    virtual MapFrame _make_frame(QSizeF size) const = 0;
    // Drawn into the cached background after the land: captions and legends.
    virtual void _paint_background_extras(QPainter& painter, const MapFrame& frame);
    // Drawn on every paint above the background and below the home marker.
    virtual void _paint_overlay(QPainter& painter, const MapFrame& frame) = 0;
    // The frame or what the background shows has changed.
    void _frame_changed();

    void paintEvent(QPaintEvent* event) override;

private:
    void _draw_background(const MapFrame& frame);

    std::shared_ptr<const LandOutlines> _land;
    std::optional<GeoPoint> _home;
    PlaceList _places;
    QPixmap _background;
    bool _background_valid = false;
};

// What every map of a run shares: the land, read once, the user's home when one is set, and the
// places watched (Home among them).
struct MapContext
{
    std::shared_ptr<const LandOutlines> land;
    std::optional<GeoPoint> home;
    PlaceList places = {};
};

// The land outlines shipped as the resource "maps/land-110m.json", read once for all maps of a
// run; empty outlines when the file is missing or damaged.
std::shared_ptr<const LandOutlines> load_land_outlines(const AppPaths& paths);

// Draws the home marker, a small house, at `at`.
void paint_home_marker(QPainter& painter, QPointF at);
// Draws the marker of a place other than home, a pin whose point is at `at`.
void paint_place_marker(QPainter& painter, QPointF at);

} // namespace varnholt
