#pragma once

#include "stations/station_candidate.h"
#include "ui/map_canvas.h"

namespace varnholt {

/**
 * A map of one epicentre: either the whole world centred on the epicentre's meridian (the small
 * locator of the alert popup) or the region around it with the station channels found near it as
 * triangles, the selected one highlighted (the event detail dialog). The region widens to hold
 * every station given.
 */
class EpicentreMapWidget : public MapCanvas
{
    Q_OBJECT

public:
    enum class Reach
    {
        World,
        Region
    };

    explicit EpicentreMapWidget(Reach reach, QWidget* parent = nullptr);

    // The epicentre; absent for an event without coordinates, which shows the map alone.
    void set_epicentre(const std::optional<GeoPoint>& epicentre);
    const std::optional<GeoPoint>& epicentre() const;
    // Stations in table order; forgets the selected one.
    void set_stations(const StationCandidateList& stations);
    const StationCandidateList& stations() const;
    // The highlighted station by its table row; -1 for none.
    void set_selected_station(int index);
    int selected_station() const;

    // Degrees of latitude shown each way from the epicentre in the regional map.
    double region_radius_deg() const;

    QSize sizeHint() const override;

protected:
    MapFrame _make_frame(QSizeF size) const override;
    void _paint_overlay(QPainter& painter, const MapFrame& frame) override;

private:
    Reach _reach;
    std::optional<GeoPoint> _epicentre;
    StationCandidateList _stations;
    int _selected_station = -1;
};

} // namespace varnholt
